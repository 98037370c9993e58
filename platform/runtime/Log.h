#pragma once
// The log: debug, info, warning, error (with an optional context object) and exception entries.
// One Logger belongs to each runtime (and to each server); tests capture its entries.
//
// The console is for people: it shows entries from a chosen level up, renders colour tags as
// terminal colours (or strips them off a terminal), and shows the modules' informational lines
// at debug. What is captured and what sinks receive is always the entry exactly as written.

#include <cstdio>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class Object;

enum class LogLevel { Debug, Info, Warning, Error, Exception };

const char* LogLevelName(LogLevel level);

// The levels a person can choose for the console, most severe first: "error", "warning",
// "info", "debug".
std::vector<std::string> ConsoleLevelNames();
// One of ConsoleLevelNames(); none for anything else.
std::optional<LogLevel> ParseLogLevel(std::string_view name);

struct LogEntry {
    LogLevel level = LogLevel::Info;
    std::string text;
    std::string context;  // name of the context object, empty when none was given
};

// True when the text opens with a module's colour-tagged name, such as
// "<color=#00B6FF>[Analytics Module] </color>".
bool HasModuleTag(std::string_view text);

// The level the console shows an entry at: its own, except a module's informational lines,
// which are detail for developers and shown at debug. Module warnings and errors keep theirs.
LogLevel ConsoleLevelOf(const LogEntry& entry);

// How the console writes entries: for people (optionally with a timestamp in front, for
// output that goes to a file or a journal), or one JSON object a line for log shippers.
enum class LogFormat { Text, Json };
// "text" or "json"; none for anything else.
std::optional<LogFormat> ParseLogFormat(std::string_view name);

// The UTC time as "2027-01-04T13:40:05.123Z".
std::string LogTimestamp();

// One JSON line (with its newline): {"time", "level", "message", then what the message names:
// "peer", "address", "room", "cause", "context", "program" (the tag without its brackets)}.
std::string FormatJsonLine(const LogEntry& entry, LogLevel shownAt, std::string_view tag, std::string_view time);

// One console line (with its newline) for an entry shown at `shownAt`.
std::string FormatConsoleLine(const LogEntry& entry, LogLevel shownAt, std::string_view tag, bool ansi);

class Logger {
public:
    using Sink = std::function<void(const LogEntry&)>;

    Logger();

    void Debug(std::string_view text, const Object* context = nullptr);
    void Info(std::string_view text, const Object* context = nullptr);
    void Warning(std::string_view text, const Object* context = nullptr);
    void Error(std::string_view text, const Object* context = nullptr);
    void Exception(const std::exception& error, const Object* context = nullptr);
    void Write(LogLevel level, std::string_view text, const Object* context = nullptr);

    // Console echo (on by default, to standard error). A tag prefixes console lines only.
    void SetConsole(bool enabled);
    void SetConsoleTag(std::string tag);
    // Entries shown below this level (see ConsoleLevelOf) stay off the console. Default: info.
    void SetMinimumConsoleLevel(LogLevel level);
    LogLevel MinimumConsoleLevel() const;
    // Where console lines go; colours are used when the stream is a terminal.
    void SetConsoleStream(std::FILE* stream);
    // What a program's console wants: the format asked for, and timestamps on text lines
    // when the console is not a terminal (a file, a pipe, the journal).
    void ConfigureConsole(LogFormat format);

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
    std::FILE* m_consoleStream = stderr;
    bool m_ansi = false;
    LogFormat m_format = LogFormat::Text;
    bool m_timestamps = false;
    std::string m_tag;
    std::vector<LogEntry> m_captured;
    std::vector<Sink> m_sinks;
};

// Renders "<color=#RRGGBB>text</color>" markup (also #RRGGBBAA) as terminal colours, or strips
// it. Anything that is not a well-formed tag stays as written; control characters other than
// newline and tab become '?', so logged input cannot drive the terminal.
std::string RenderColorTags(std::string_view text, bool ansi);

// The static log game code and the modules write to: the current runtime's logger, or
// standard error when no runtime is current on this thread.
struct Debug {
    static void LogDebug(std::string_view text, const Object* context = nullptr);
    static void Log(std::string_view text, const Object* context = nullptr);
    static void LogWarning(std::string_view text, const Object* context = nullptr);
    static void LogError(std::string_view text, const Object* context = nullptr);
    static void LogException(const std::exception& error, const Object* context = nullptr);
};

}  // namespace Engine
