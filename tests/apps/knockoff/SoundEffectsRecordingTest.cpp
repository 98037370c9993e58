// The game's sound effects as the device plays them: the windowed program (on SDL's offscreen
// video driver) plays a Sandbox hazard run through SDL's disk audio driver, which writes the
// mixer's output to a file, with the music volume at 0. Each effect the game starts is on its
// event line with the mixer's sample frame at that moment, so the recording is lined up by what
// the device was handed, not by the wall clock: the disk driver only paces itself with sleeps,
// and on a loaded machine it falls behind the game's clock.
//
// What must hold: every limb coming off pops in the same frame; every effect's start has the
// effect's energy in the recording; and between effects the recording is silent.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/runtime/Log.h"
#include "platform/store/SqliteStore.h"
#include "tests/support/ChildProcess.h"

namespace {

using Json = nlohmann::json;

struct Recording {
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;  // interleaved
    int64_t Frames() const { return channels ? int64_t(samples.size()) / channels : 0; }
    // The loudest sample of the frames [from, to), every channel.
    int Peak(int64_t from, int64_t to) const {
        int peak = 0;
        for (int64_t f = std::max<int64_t>(0, from); f < std::min(to, Frames()); ++f)
            for (int c = 0; c < channels; ++c) peak = std::max(peak, std::abs(int(samples[size_t(f * channels + c)])));
        return peak;
    }
};

// Seconds of a synthesised effect, from its WAV header.
double EffectSeconds(const std::string& name) {
    std::ifstream in(std::filesystem::path(KNOCKOFF_BINARY_DIR) / "audio" / (name + ".wav"), std::ios::binary);
    unsigned char h[44] = {};
    if (!in.read(reinterpret_cast<char*>(h), 44)) return 0;
    auto u32 = [&](int at) { return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8 | uint32_t(h[at + 2]) << 16 | uint32_t(h[at + 3]) << 24; };
    uint32_t byteRate = u32(28);
    return byteRate ? double(u32(40)) / byteRate : 0;
}

struct SoundLine {
    double t;
    std::string effect;
    int64_t frame;
};

class SoundEffectsRecording : public ::testing::Test {
protected:
    // Frames the mixer hands the device at once (SDL2_mixer's buffer as the game opens it): an
    // effect starts at the buffer after its event line, or the one before when the audio thread
    // took its frame count in between.
    static constexpr int64_t BUFFER_FRAMES = 2048;
    static constexpr int LOUD = 400;   // an effect's first moments peak far above this
    static constexpr int QUIET = 16;   // silence: nothing but rounding

    void Run() {
        std::string dir = child.Directory();
        {
            // The player's music volume at 0, as the menu's slider would leave it.
            Engine::Logger log;
            Engine::SqliteStore store(dir + "/data", log);
            store.SetInt("Audio_MusicVolume", 0);
            store.Flush();
        }
        audioFile = dir + "/out.raw";
        eventsFile = dir + "/events.jsonl";
        ASSERT_TRUE(child.Spawn(KNOCKOFF_EXECUTABLE,
                                {"--scene", "Sandbox", "--bot", "hazard", "--seed", "3", "--until", "player_death",
                                 "--seconds", "200", "--events", eventsFile, "--data-dir", dir + "/data", "--log-level", "debug"},
                                // The software renderer: the window needs no graphics driver. The audio
                                // device's libraries, loaded and unloaded at run time, leave allocations
                                // that a sanitizer build's leak checker cannot trace to a module, so this
                                // one child does not check for leaks (the code it plays is leak-checked
                                // by the unit tests of the effects).
                                {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_RENDER_DRIVER", "software"},
                                 {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", audioFile}, {"DISPLAY", ""},
                                 {"LSAN_OPTIONS", "detect_leaks=0"}}))
            << child.Error();
        auto status = child.Wait(std::chrono::minutes(4));
        ASSERT_TRUE(status && status->Exited() && status->code == 0) << child.Transcript();
        std::smatch m;
        std::string out = child.Transcript();
        ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(Audio mixer: (\d+) Hz, (\d+) channels, 16-bit signed)")))
            << "the mixer did not open as expected:\n" << out;
        recording.rate = std::stoi(m[1]);
        recording.channels = std::stoi(m[2]);
        std::ifstream raw(audioFile, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
        recording.samples.resize(bytes.size() / 2);
        std::memcpy(recording.samples.data(), bytes.data(), recording.samples.size() * 2);
        std::ifstream events(eventsFile);
        for (std::string line; std::getline(events, line);) {
            Json e = Json::parse(line, nullptr, false);
            if (e.is_discarded()) continue;
            if (e["event"] == "sound_played") sounds.push_back({e["t"], e["effect"], e["frame"]});
            if (e["event"] == "limb_detached") detachedAt.push_back(e["t"]);
        }
    }

    Testing::ChildProcess child;
    std::string audioFile, eventsFile;
    Recording recording;
    std::vector<SoundLine> sounds;
    std::vector<double> detachedAt;
};

}  // namespace

TEST_F(SoundEffectsRecording, HitsSoundWhereTheyHappenAndNothingElseDoes) {
    ASSERT_NO_FATAL_FAILURE(Run());
    ASSERT_GE(detachedAt.size(), 4u) << "the hazard bot knocks every limb off";
    ASSERT_FALSE(sounds.empty());

    // Each limb that comes off pops by the end of its frame (detachments happen in the frame's
    // physics steps, the frame's sounds start at its end); the limbs one hit takes off pop once.
    constexpr double FRAME = 0.1;  // generous: a frame of a loaded machine
    std::vector<double> pops;
    for (const SoundLine& s : sounds)
        if (s.effect == "Pop") pops.push_back(s.t);
    for (double t : detachedAt)
        EXPECT_EQ(std::count_if(pops.begin(), pops.end(), [t](double p) { return p >= t && p < t + FRAME; }), 1)
            << "pops for the limbs that came off at " << t;
    for (double p : pops)
        EXPECT_TRUE(std::any_of(detachedAt.begin(), detachedAt.end(), [p](double t) { return p >= t && p < t + FRAME; }))
            << "a pop at " << p << " without a limb coming off";
    EXPECT_GT(std::count_if(sounds.begin(), sounds.end(), [](const SoundLine& s) { return s.effect == "Thud"; }), 0);

    // Every effect's energy is where its line says it began.
    const int64_t last = recording.Frames();
    std::vector<std::pair<int64_t, int64_t>> busy;  // frames an effect may sound in
    for (const SoundLine& s : sounds) {
        int64_t length = int64_t(EffectSeconds(s.effect) * recording.rate);
        ASSERT_GT(length, 0) << s.effect;
        ASSERT_LT(s.frame + length, last) << "the recording ends before the " << s.effect << " at " << s.t;
        EXPECT_GT(recording.Peak(s.frame - BUFFER_FRAMES, s.frame + 2 * BUFFER_FRAMES), LOUD)
            << s.effect << " at t=" << s.t << " (frame " << s.frame << ") is not in the recording";
        busy.push_back({s.frame - 2 * BUFFER_FRAMES, s.frame + length + 2 * BUFFER_FRAMES});
    }

    // Everywhere else: silence, and enough of it that the check means something.
    std::sort(busy.begin(), busy.end());
    int64_t quietFrames = 0, cursor = 0;
    auto checkQuiet = [&](int64_t from, int64_t to) {
        if (to <= from) return;
        EXPECT_LE(recording.Peak(from, to), QUIET) << "sound between frames " << from << " and " << to
                                                   << " where no effect was started";
        quietFrames += to - from;
    };
    for (auto [from, to] : busy) {
        checkQuiet(cursor, from);
        cursor = std::max(cursor, to);
    }
    checkQuiet(cursor, last);
    EXPECT_GT(quietFrames, recording.rate * 2) << "under two seconds of silence to check";
}
