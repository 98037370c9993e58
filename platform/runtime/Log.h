#pragma once
// The log: info, warning, error (with an optional context object) and exception entries.
// One Logger belongs to each runtime (and to each server); tests capture its entries.

#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class Object;

enum class LogLevel { Info, Warning, Error, Exception };

const char* LogLevelName(LogLevel level);

struct LogEntry {
    LogLevel level = LogLevel::Info;
    std::string text;
    std::string context;  // name of the context object, empty when none was given
};

class Logger {
public:
    using Sink = std::function<void(const LogEntry&)>;

    Logger();

    void Info(std::string_view text, const Object* context = nullptr);
    void Warning(std::string_view text, const Object* context = nullptr);
    void Error(std::string_view text, const Object* context = nullptr);
    void Exception(const std::exception& error, const Object* context = nullptr);
    void Write(LogLevel level, std::string_view text, const Object* context = nullptr);

    // Console echo to standard error (on by default). A tag prefixes console lines only.
    void SetConsole(bool enabled);
    void SetConsoleTag(std::string tag);
    void SetMinimumConsoleLevel(LogLevel level);

    // Capture keeps every entry in memory until cleared; tests read it.
    void SetCapture(bool enabled);
    std::vector<LogEntry> Captured() const;
    void ClearCaptured();
    bool Contains(std::string_view fragment) const;
    int Count(LogLevel level) const;

    // Extra sinks (event files, tools). Called under the logger's lock: keep them short.
    void AddSink(Sink sink);

    // The logger of the runtime (or server) running on this thread; null when none.
    static Logger* Current();
    static void SetCurrent(Logger* logger);

private:
    void WriteConsole(const LogEntry& entry);

    mutable std::mutex m_mutex;
    bool m_console = true;
    bool m_capture = false;
    LogLevel m_minConsoleLevel = LogLevel::Info;
    std::string m_tag;
    std::vector<LogEntry> m_captured;
    std::vector<Sink> m_sinks;
};

// Renders "<color=#RRGGBB>text</color>" markup as terminal colours (or strips it).
std::string RenderColorTags(std::string_view text, bool ansi);

// The static log the game and modules write to: the current runtime's logger, or standard
// error when no runtime is current on this thread.
struct Debug {
    static void Log(std::string_view text, const Object* context = nullptr);
    static void LogWarning(std::string_view text, const Object* context = nullptr);
    static void LogError(std::string_view text, const Object* context = nullptr);
    static void LogException(const std::exception& error, const Object* context = nullptr);
};

}  // namespace Engine
