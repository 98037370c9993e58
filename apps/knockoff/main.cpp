// knockoff: the game. Every option is optional; --help lists them.

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <limits>

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "apps/knockoff/GameApp.h"
#include "apps/knockoff/NetSetup.h"
#include "apps/knockoff/NumberOption.h"
#include "game/bots/BotDrivers.h"
#include "platform/net/Protocol.h"

namespace {
// A signal handler gets no context pointer, hence the static call. It only requests the end, so
// the loop stops at a frame boundary and Run still shuts down.
void OnSignal(int) { GameApp::RequestQuit(); }

// --bots: "fill" or a whole number of bots; whether the mode's room has seats for them is
// known once the game has its network manager.
CLI::Validator BotCount() {
    // Uses the same ParseBots as the later setup, so both accept the same texts. Only the form is
    // checked: "0" and "999" pass here and are judged against the room's capacity later, while
    // "1000" (more than three digits) and "-1" are refused. FILL_SEATS can therefore be reached
    // only by the word fill.
    return CLI::Validator(
        [](std::string& text) -> std::string {
            if (NetSetup::ParseBots(text)) return {};
            return fmt::format("'{}' is neither a number of bots nor fill", text);
        },
        "N|fill");
}
}  // namespace

// An installed game keeps its content and sounds under PREFIX/share/knockoff beside PREFIX/bin;
// a build runs from the source tree's content and the build's sounds (empty: those defaults).
static std::string Installed(const char* argv0, const char* folder) {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) exe = std::filesystem::absolute(argv0, error);
    std::filesystem::path dir = exe.parent_path().parent_path() / "share" / "knockoff" / folder;
    return std::filesystem::is_directory(dir, error) ? dir.string() : std::string();
}

int main(int argc, char** argv) {
    GameOptions options;
    CLI::App app{"Knockoff: a multiplayer ragdoll physics game"};
    app.add_flag("--headless", options.headless, "No window and no audio; exits after --seconds or when told to");
    app.add_option("--server", options.server,
                   "Room server HOST:PORT (default: the one another game on this machine runs, or one embedded here)");
    app.add_option("--listen", options.listen,
                   "Address the embedded room server listens on, e.g. 0.0.0.0 for the network (default: 127.0.0.1)")
        ->check(CLI::ValidIPV4)
        ->excludes("--server");
    app.add_option("--port", options.port,
                   fmt::format("Port of the embedded room server (default: {}; 0: any free port)", Engine::DEFAULT_PORT))
        ->check(NumberOption::Whole(0, std::numeric_limits<uint16_t>::max()))
        ->excludes("--server");
    app.add_option("--mode", options.mode, "Choose a mode after connecting, as the menu's button would")
        ->check(CLI::IsMember({"pvp", "royale", "practice", "fighting"}));
    std::string privateMode;
    auto* privateRoom = app.add_option("--private", privateMode,
                   "Make a private room of this mode (pvp, royale, practice, fighting) and print its join code")
        ->check(CLI::IsMember({"pvp", "royale", "practice", "fighting"}))
        ->excludes("--mode");
    app.add_option("--join", options.joinCode,
                   "Join the private room of this code (K7PQ-2MXD, in any case, with or without the dash); the "
                   "room's mode is played")
        ->excludes("--mode")
        ->excludes(privateRoom);
    app.add_flag("--join-lan", options.joinLan,
                 "Join the first game heard on the local network, as the menu's first network game button would")
        ->excludes("--mode")
        ->excludes("--join")
        ->excludes(privateRoom)
        ->excludes("--server");
    app.add_option("--nickname", options.nickname,
                   "The name the others see for this run (default: the one chosen on the menu, kept in the settings)");
    app.add_option("--start-with", options.startWith,
                   "With --mode: as the room's host, start the match once this many players are in (the menu's start "
                   "button), without waiting for a full room")
        ->check(NumberOption::Whole(2, 255));
    app.add_option("--scene", options.scene, "Start in this scene (offline) instead of the boot scene");
    app.add_option("--seconds", options.seconds, "Stop after this many seconds")->check(NumberOption::Seconds(false));
    app.add_option("--seed", options.seed, "Seed of the game's randomness")
        ->check(NumberOption::Whole(0, std::numeric_limits<unsigned>::max()));
    app.add_option("--bot", options.bot,
                   fmt::format("A built-in pointer driver plays the local figure ({})",
                               fmt::join(Game::Bots::DriverNames(), ", ")));
    app.add_option("--bots", options.bots,
                   "With --mode: N bots (1 to the room's capacity less one), or fill for every free seat, join the "
                   "room this game makes or joins; each is a participant of its own, run in this process (their log lines "
                   "show from --log-level debug on)")
        ->check(BotCount())
        ->excludes("--scene");
    app.add_option("--bot-skill", options.botSkill,
                   "How well the bots play, and the --bot driver: easy, normal or hard (default: normal; the levels "
                   "are in content/settings/BotSettings.json)")
        ->check(CLI::IsMember({"easy", "normal", "hard"}));
    auto* events =
        app.add_option("--events", options.events, "Write one JSON line per game event to FILE, or - for standard output");
    app.add_option("--until", options.until,
                   "End the run 2 s of game time after the first event of this name (with --events; --seconds still bounds it)")
        ->needs(events);
    app.add_option("--data-dir", options.dataDir, "Where the settings store lives");
    app.add_option("--screenshot", options.screenshot, "Write the frame to FILE.png and exit (with --after)");
    app.add_option("--after", options.screenshotAfter, "Seconds before the screenshot")->check(NumberOption::Seconds(true));
    app.add_flag("--simulated", options.simulated,
                 "With --headless and --mode: play the room in this process on simulated time, the room server, this "
                 "game and its bots stepped together frame by frame as fast as the CPU allows; one --seed plays the "
                 "same match every time, and --seconds counts simulated seconds")
        ->needs("--headless")
        ->needs("--mode")
        ->excludes("--server")
        ->excludes("--listen")
        ->excludes("--port")
        ->excludes("--scene")
        ->excludes("--screenshot");
    app.add_option("--content", options.contentDir, "Content directory (scenes, templates, settings)");
    app.add_option("--analytics-endpoint", options.analyticsEndpoint,
                   "Upload the product-analytics events to this URL, e.g. http://127.0.0.1:8125/2/httpapi "
                   "(knockoff-collector); default: the upload settings' endpoint, none: events are dropped");
    app.add_option("--analytics-api-key", options.analyticsApiKey,
                   "The product-analytics API key; default: $KNOCKOFF_ANALYTICS_API_KEY, else the analytics settings' "
                   "amplitudeApiKey; none: no uploads");
    std::string logLevel = "info";
    app.add_option("--log-level", logLevel, "What the console shows: error, warning, info or debug")
        ->check(CLI::IsMember(Engine::ConsoleLevelNames()))
        ->capture_default_str();
    std::string logFormat = "text";
    app.add_option("--log-format", logFormat,
                   "text (for people; timestamped when not a terminal) or json (one object a line, for log shippers)")
        ->check(CLI::IsMember({"text", "json"}))
        ->capture_default_str();
    app.add_option("--metrics", options.metrics,
                   "The embedded room server serves /metrics (Prometheus), /healthz and /readyz on [ADDRESS:]PORT; "
                   "a PORT alone listens on loopback, any other address must be named (e.g. 0.0.0.0:9100)")
        ->excludes("--server");
    CLI11_PARSE(app, argc, argv);
    options.logLevel = *Engine::ParseLogLevel(logLevel);
    options.logFormat = *Engine::ParseLogFormat(logFormat);
    if (options.contentDir.empty()) options.contentDir = Installed(argv[0], "content");
    if (std::string sounds = Installed(argv[0], "audio"); !sounds.empty()) setenv("KNOCKOFF_TRACKS_DIR", sounds.c_str(), 0);
    if (!privateMode.empty()) {
        options.mode = privateMode;
        options.privateRoom = true;
    }

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    GameApp game(options);
    return game.Run();
}
