#pragma once
// One JSON line per game event for tools and tests ("--events FILE|-"): the game clock `t`, the
// participant's actor number `actor` (0 offline) and the `event` name, then its own fields.

#include <cstdio>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace Engine {

class Runtime;

class EventLog {
public:
    explicit EventLog(Runtime& runtime) : m_runtime(runtime) {}
    ~EventLog();

    // "-" writes to standard output. Returns false (and stays closed) when the file cannot be opened.
    bool Open(const std::string& target);
    bool IsOpen() const { return m_out != nullptr; }
    void SetActor(int actor) { m_actor = actor; }
    int Actor() const { return m_actor; }

    void Emit(const std::string& event, const nlohmann::ordered_json& fields = nlohmann::ordered_json::object());

    // Remembers when the event of that name is first written (a run that ends on it asks).
    void Watch(std::string event) { m_watched = std::move(event); }
    // The game time of the watched event's first line; none before it.
    std::optional<float> WatchedAt() const { return m_watchedAt; }

private:
    Runtime& m_runtime;
    std::FILE* m_out = nullptr;
    bool m_ownsFile = false;
    int m_actor = 0;
    std::string m_watched;
    std::optional<float> m_watchedAt;
};

}  // namespace Engine
