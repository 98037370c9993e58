#pragma once
// A headless knockoff process for tests: its data and its event lines in files of the child's
// own folder, its output read back from the child process; killed and cleaned up when the
// object goes.

#include <signal.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace KnockoffTest {

class Game {
public:
    bool Start(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"--headless", "--data-dir", Dir() + "/data", "--events", EventsPath()};
        all.insert(all.end(), args.begin(), args.end());
        return m_child.Spawn(KNOCKOFF_EXECUTABLE, all);
    }

    // Generous: a loaded machine running the whole suite in parallel is slow.
    static constexpr std::chrono::milliseconds TIMEOUT = ::Testing::ChildProcess::DEFAULT_TIMEOUT;

    // The exit code, or -1 when still running at the deadline (or killed).
    int Wait(std::chrono::milliseconds timeout = TIMEOUT) { return CodeOf(m_child.Wait(timeout)); }
    // Asks the game to quit as a person closing it would; the exit code as Wait gives it.
    int Stop() { return CodeOf(m_child.Stop(SIGTERM, TIMEOUT)); }
    // Ends the game at once, as a crash or a pulled plug would: no goodbye to the room server.
    void Kill() { m_child.Kill(); }

    // Waits until CONDITION holds; false at the deadline or when the game has ended without it.
    bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = TIMEOUT) {
        return m_child.WaitUntil(condition, timeout);
    }
    // Waits until the event lines hold these fragments in order (see EventsInOrder).
    bool WaitForEvents(const std::vector<std::string>& fragments, std::chrono::milliseconds timeout = TIMEOUT) {
        return WaitUntil([&] { return EventsInOrder(fragments); }, timeout);
    }

    // The process's own folder (its data, its files).
    const std::string& Dir() const { return m_child.Directory(); }
    // Everything it printed, both streams.
    std::string Log() const { return m_child.Transcript() + m_child.Error(); }
    std::string Events() const {
        std::ifstream in(EventsPath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Whether the event lines hold these fragments, each on a later line than the one before.
    bool EventsInOrder(const std::vector<std::string>& fragments) const {
        std::istringstream lines(Events());
        std::string line;
        size_t next = 0;
        while (next < fragments.size() && std::getline(lines, line))
            if (line.find(fragments[next]) != std::string::npos) ++next;
        return next == fragments.size();
    }

private:
    static int CodeOf(const std::optional<::Testing::ChildProcess::Status>& status) {
        return status && status->Exited() ? status->code : -1;
    }
    std::string EventsPath() const { return Dir() + "/events.jsonl"; }

    ::Testing::ChildProcess m_child;
};

// The game_ended line's winner view and whether it says won, or none yet.
struct Ending {
    std::string view;
    bool won = false;
};
inline std::optional<Ending> EndingOf(const Game& game) {
    static const std::regex ended("\"event\":\"game_ended\",\"winner\":\"[^\"]*\",\"view\":(\\d+),\"won\":(true|false)");
    std::smatch match;
    std::string events = game.Events();
    if (!std::regex_search(events, match, ended)) return std::nullopt;
    return Ending{match[1].str(), match[2].str() == "true"};
}

}  // namespace KnockoffTest
