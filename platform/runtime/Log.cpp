#include "platform/runtime/Log.h"

#include <cstdio>
#include <unistd.h>

#include "platform/runtime/Object.h"

namespace Engine {

namespace {
thread_local Logger* t_currentLogger = nullptr;

const char* AnsiForLevel(LogLevel level) {
    switch (level) {
        case LogLevel::Warning: return "\x1b[33m";
        case LogLevel::Error:
        case LogLevel::Exception: return "\x1b[31m";
        default: return "";
    }
}
}  // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
        case LogLevel::Exception: return "exception";
    }
    return "?";
}

Logger::Logger() = default;

Logger* Logger::Current() { return t_currentLogger; }
void Logger::SetCurrent(Logger* logger) { t_currentLogger = logger; }

void Logger::Info(std::string_view text, const Object* context) { Write(LogLevel::Info, text, context); }
void Logger::Warning(std::string_view text, const Object* context) { Write(LogLevel::Warning, text, context); }
void Logger::Error(std::string_view text, const Object* context) { Write(LogLevel::Error, text, context); }
void Logger::Exception(const std::exception& error, const Object* context) {
    Write(LogLevel::Exception, error.what(), context);
}

void Logger::Write(LogLevel level, std::string_view text, const Object* context) {
    LogEntry entry{level, std::string(text), context ? context->GetName() : std::string()};
    std::lock_guard lock(m_mutex);
    if (m_console && level >= m_minConsoleLevel) WriteConsole(entry);
    if (m_capture) m_captured.push_back(entry);
    for (auto& sink : m_sinks) sink(entry);
}

void Logger::WriteConsole(const LogEntry& entry) {
    static const bool tty = isatty(fileno(stderr)) != 0;
    std::string line = RenderColorTags(entry.text, tty);
    const char* colour = tty ? AnsiForLevel(entry.level) : "";
    const char* reset = (tty && *colour) ? "\x1b[0m" : "";
    std::string context = entry.context.empty() ? "" : " (" + entry.context + ")";
    std::fprintf(stderr, "%s%s[%s] %s%s%s\n", m_tag.c_str(), colour, LogLevelName(entry.level),
                 line.c_str(), context.c_str(), reset);
}

void Logger::SetConsole(bool enabled) {
    std::lock_guard lock(m_mutex);
    m_console = enabled;
}
void Logger::SetConsoleTag(std::string tag) {
    std::lock_guard lock(m_mutex);
    m_tag = std::move(tag);
}
void Logger::SetMinimumConsoleLevel(LogLevel level) {
    std::lock_guard lock(m_mutex);
    m_minConsoleLevel = level;
}
void Logger::SetCapture(bool enabled) {
    std::lock_guard lock(m_mutex);
    m_capture = enabled;
}
std::vector<LogEntry> Logger::Captured() const {
    std::lock_guard lock(m_mutex);
    return m_captured;
}
void Logger::ClearCaptured() {
    std::lock_guard lock(m_mutex);
    m_captured.clear();
}
bool Logger::Contains(std::string_view fragment) const {
    std::lock_guard lock(m_mutex);
    for (auto& e : m_captured)
        if (e.text.find(fragment) != std::string::npos) return true;
    return false;
}
int Logger::Count(LogLevel level) const {
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (auto& e : m_captured) n += e.level == level;
    return n;
}
void Logger::AddSink(Sink sink) {
    std::lock_guard lock(m_mutex);
    m_sinks.push_back(std::move(sink));
}

std::string RenderColorTags(std::string_view text, bool ansi) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, 8, "<color=#") == 0) {
            size_t close = text.find('>', i);
            if (close != std::string_view::npos && close - i == 15) {
                if (ansi) {
                    auto hex = text.substr(i + 8, 6);
                    unsigned rgb = std::stoul(std::string(hex), nullptr, 16);
                    out += "\x1b[38;2;" + std::to_string((rgb >> 16) & 255) + ";" +
                           std::to_string((rgb >> 8) & 255) + ";" + std::to_string(rgb & 255) + "m";
                }
                i = close + 1;
                continue;
            }
        }
        if (text.compare(i, 8, "</color>") == 0) {
            if (ansi) out += "\x1b[0m";
            i += 8;
            continue;
        }
        out += text[i++];
    }
    return out;
}

namespace {
void WriteCurrent(LogLevel level, std::string_view text, const Object* context) {
    if (Logger* logger = Logger::Current()) {
        logger->Write(level, text, context);
        return;
    }
    std::fprintf(stderr, "[%s] %.*s\n", LogLevelName(level), int(text.size()), text.data());
}
}  // namespace

void Debug::Log(std::string_view text, const Object* context) { WriteCurrent(LogLevel::Info, text, context); }
void Debug::LogWarning(std::string_view text, const Object* context) {
    WriteCurrent(LogLevel::Warning, text, context);
}
void Debug::LogError(std::string_view text, const Object* context) {
    WriteCurrent(LogLevel::Error, text, context);
}
void Debug::LogException(const std::exception& error, const Object* context) {
    WriteCurrent(LogLevel::Exception, error.what(), context);
}

}  // namespace Engine
