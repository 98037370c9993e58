#pragma once
// The game program: one runtime for the local participant, its content and store, and the
// frame loop that steps it in real time until the player quits or --seconds have passed (or, with
// --simulated, on simulated time as fast as it goes).

#include <memory>

#include "apps/knockoff/GameOptions.h"
#include "apps/knockoff/SimulatedRoom.h"
#include "platform/runtime/Runtime.h"

class GameApp {
public:
    explicit GameApp(GameOptions options);
    ~GameApp();

    // Sets everything up, runs the loop, shuts down; the process exit code.
    int Run();

    Engine::Runtime& GetRuntime() { return *m_runtime; }

    // Set from a signal handler: ends the loop at the next frame.
    static void RequestQuit();

private:
    bool Setup();
    bool SetupRenderer();
    void Loop();
    void SimulatedLoop();
    bool UntilEventPassed() const;
    void Report();
    int ExitCode();

    GameOptions m_options;
    std::unique_ptr<Engine::Runtime> m_runtime;
    std::unique_ptr<SimulatedRoom> m_simulated;  // --simulated
    std::string m_firstScene;
    int m_frames = 0;
    double m_elapsed = 0;
};
