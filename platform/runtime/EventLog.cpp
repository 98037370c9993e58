/*
 * Writes each event as one JSON line, flushed at once so a reader can follow the output while the
 * program runs.
 */
#include "platform/runtime/EventLog.h"

#include "platform/runtime/Runtime.h"

namespace Engine {

EventLog::~EventLog() {
    if (m_ownsFile && m_out) std::fclose(m_out);
}

bool EventLog::Open(const std::string& target) {
    if (target == "-") {
        m_out = stdout;
        return true;
    }
    m_out = std::fopen(target.c_str(), "w");
    // Standard output leaves this flag false, so the destructor does not close it.
    m_ownsFile = m_out != nullptr;
    return m_out != nullptr;
}

void EventLog::Emit(const std::string& event, const nlohmann::ordered_json& fields) {
    if (!m_out) return;
    if (!m_watchedAt && !m_watched.empty() && event == m_watched) m_watchedAt = m_runtime.Time().time;
    nlohmann::ordered_json line;
    // Rounds to milliseconds: 12.34567 becomes 12.346.
    line["t"] = std::round(double(m_runtime.Time().time) * 1000.0) / 1000.0;
    line["actor"] = m_actor;
    line["event"] = event;
    if (fields.is_object())
        for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
    // Invalid UTF-8 is replaced here; the library's default handler would throw.
    std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    std::fprintf(m_out, "%s\n", text.c_str());
    std::fflush(m_out);
}

}  // namespace Engine
