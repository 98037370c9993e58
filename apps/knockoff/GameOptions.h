#pragma once
// The command line of the game (see `knockoff --help`).

#include <cstdint>
#include <optional>
#include <string>

#include "platform/runtime/Log.h"

struct GameOptions {
    bool headless = false;
    std::string server;           // HOST:PORT; empty: a server on this machine (ServerKeeper.h)
    std::string listen;           // the embedded server's address; empty: loopback only
    std::optional<uint16_t> port; // the embedded server's port; 0: any free one
    std::string mode;             // pvp | royale | practice | fighting
    bool privateRoom = false;     // with mode: a private room of it, its join code printed
    std::string joinCode;         // join the private room of this code (its mode is the room's)
    std::string nickname;         // the room nickname for this run; empty: the stored one
    bool joinLan = false;         // join the first game heard on the local network
    int startWith = 0;            // with --mode: the host starts the match once this many are in
    std::string scene;            // start in this scene, offline
    std::optional<float> seconds; // stop after this much real time (simulated time with --simulated)
    std::optional<unsigned> seed;
    std::string bot;              // built-in pointer driver
    std::string bots;             // with --mode: N bots, or "fill", join the room this game is in
    std::string botSkill;         // easy | normal | hard: the bots' play and --bot's; empty: normal
    bool simulated = false;       // with --headless and --mode: the room in-process on simulated time
    std::string events;           // FILE or "-"
    std::string until;            // with --events: end the run a little after this event
    std::string dataDir;          // where the settings store lives
    std::string screenshot;       // FILE.png
    float screenshotAfter = 1.0f;
    std::string contentDir;       // content root; defaults to the source tree's content/
    std::string analyticsEndpoint;  // product-analytics uploads go here; empty: the settings asset's
    std::string analyticsApiKey;    // their key; empty: the environment's, else the settings'
    Engine::LogLevel logLevel = Engine::LogLevel::Info;  // what the console shows
    Engine::LogFormat logFormat = Engine::LogFormat::Text;
    std::string metrics;          // [ADDRESS:]PORT of the embedded server's metrics; empty: none
};
