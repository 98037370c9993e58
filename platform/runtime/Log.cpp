#include "platform/runtime/Log.h"

#include <charconv>
#include <chrono>
#include <ctime>
#include <regex>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/runtime/JsonText.h"
#include "platform/runtime/Object.h"

namespace Engine {

namespace {
// Each thread has its own pointer, so setting it on one thread does not affect another. It does
// not own the logger, so it must be cleared or replaced before that logger is destroyed.
thread_local Logger* t_currentLogger = nullptr;

constexpr std::string_view COLOR_OPEN = "<color=#";
constexpr std::string_view COLOR_CLOSE = "</color>";
constexpr std::string_view ANSI_DEFAULT_COLOUR = "\x1b[39m";

const char* AnsiForLevel(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "\x1b[90m";
        case LogLevel::Warning: return "\x1b[33m";
        case LogLevel::Error:
        case LogLevel::Exception: return "\x1b[31m";
        // Info gets an empty string, which FormatConsoleLine takes as no colour and no reset.
        default: return "";
    }
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Length of the well-formed opening tag that `text` starts with ("<color=#" then 6 or 8 hex
// digits then ">"), or 0 when it starts with none.
size_t OpeningTagLength(std::string_view text) {
    if (!text.starts_with(COLOR_OPEN)) return 0;
    size_t end = COLOR_OPEN.size();
    while (end < text.size() && IsHexDigit(text[end])) ++end;
    size_t digits = end - COLOR_OPEN.size();
    // The digit count is checked exactly, so a tag with 7 digits stays plain text. For
    // "<color=#00B6FF>" the prefix is 8 characters and the digits 6, so end is 14 and the length
    // 15.
    if ((digits != 6 && digits != 8) || end >= text.size() || text[end] != '>') return 0;
    return end + 1;
}

// A 24-bit foreground colour from the tag's RRGGBB digits (any alpha digits are ignored).
std::string AnsiColour(std::string_view tag) {
    unsigned rgb = 0;
    // Relies on the tag having passed OpeningTagLength, so six hex digits are present. 00B6FF
    // gives red 0, green 182, blue 255.
    std::string_view hex = tag.substr(COLOR_OPEN.size(), 6);
    std::from_chars(hex.data(), hex.data() + hex.size(), rgb, 16);
    return fmt::format("\x1b[38;2;{};{};{}m", (rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255);
}

char Printable(char c) {
    // Plain char may be signed, so without the cast bytes from 0x80 up could compare below 0x20
    // and break UTF-8 text.
    auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7f) return '?';
    return c;
}
}  // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "debug";
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
        case LogLevel::Exception: return "exception";
    }
    return "?";
}

std::vector<std::string> ConsoleLevelNames() { return {"error", "warning", "info", "debug"}; }

std::optional<LogLevel> ParseLogLevel(std::string_view name) {
    // Exception is not a choice here, so "exception" gives none, as does a name in another letter
    // case.
    for (LogLevel level : {LogLevel::Error, LogLevel::Warning, LogLevel::Info, LogLevel::Debug})
        if (name == LogLevelName(level)) return level;
    return std::nullopt;
}

bool HasModuleTag(std::string_view text) {
    size_t tag = OpeningTagLength(text);
    // The bracket must follow the tag directly; a colour tag around ordinary text does not count
    // as a module name.
    return tag > 0 && tag < text.size() && text[tag] == '[';
}

LogLevel ConsoleLevelOf(const LogEntry& entry) {
    if (entry.level == LogLevel::Info && HasModuleTag(entry.text)) return LogLevel::Debug;
    return entry.level;
}

std::string RenderColorTags(std::string_view text, bool ansi) {
    std::string out;
    out.reserve(text.size());
    // Colours of the tags still open, innermost last: closing one restores the one around it.
    std::vector<std::string> open;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<') {
            std::string_view rest = text.substr(i);
            // Only a complete tag is consumed. Otherwise the '<' falls through to the plain
            // character path below.
            if (size_t length = OpeningTagLength(rest)) {
                if (ansi) {
                    open.push_back(AnsiColour(rest));
                    out += open.back();
                }
                i += length;
                continue;
            }
            if (rest.starts_with(COLOR_CLOSE)) {
                if (ansi) {
                    if (!open.empty()) open.pop_back();
                    // A terminal has no way to return to the previous colour, so the outer one is
                    // sent again. With red around blue, closing blue resends red, and closing red
                    // sends the default. A stray closing tag also sends the default.
                    out += open.empty() ? std::string(ANSI_DEFAULT_COLOUR) : open.back();
                }
                i += COLOR_CLOSE.size();
                continue;
            }
        }
        // Text outside the tags passes through here one byte at a time, so raw escape characters
        // are replaced even when colours are on.
        out += Printable(text[i++]);
    }
    // An unclosed tag must not colour the lines after this one.
    if (ansi && !open.empty()) out += ANSI_DEFAULT_COLOUR;
    return out;
}

std::optional<LogFormat> ParseLogFormat(std::string_view name) {
    if (name == "text") return LogFormat::Text;
    if (name == "json") return LogFormat::Json;
    return std::nullopt;
}

std::string LogTimestamp() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    return fmt::format("{}.{:03d}Z", text, int(millis));
}

namespace {
void AppendField(std::string& out, std::string_view key, std::string_view value) {
    out += ',';
    AppendJsonString(out, key);
    out += ':';
    AppendJsonString(out, value);
}

// The fields our log lines name in their text: "peer 3 (127.0.0.1:5000)", "room 'r1'",
// "disconnected: Timeout" or "by the server (Flooding)".
struct NamedFields {
    std::string peer, address, room, cause;
};

NamedFields FieldsOf(const std::string& text) {
    static const std::regex PEER(R"(\bpeer (\d+)(?: \(([^()\s]+:\d+)\))?)");
    static const std::regex ADDRESS(R"(\b(?:from|on) (\[?[0-9A-Fa-f.:]+\]?:\d+)\b)");
    static const std::regex ROOM(R"(\broom '([^']*)')");
    static const std::regex CAUSE(R"((?:disconnected: |by the server \()([A-Z][A-Za-z]+))");
    NamedFields fields;
    std::smatch match;
    if (std::regex_search(text, match, PEER)) {
        fields.peer = match[1];
        if (match[2].matched) fields.address = match[2];
    }
    if (fields.address.empty() && std::regex_search(text, match, ADDRESS)) fields.address = match[1];
    if (std::regex_search(text, match, ROOM)) fields.room = match[1];
    if (std::regex_search(text, match, CAUSE)) fields.cause = match[1];
    return fields;
}
}  // namespace

std::string FormatJsonLine(const LogEntry& entry, LogLevel shownAt, std::string_view tag, std::string_view time) {
    std::string line = "{";
    AppendJsonString(line, "time");
    line += ':';
    AppendJsonString(line, time);
    AppendField(line, "level", LogLevelName(shownAt));
    std::string message = RenderColorTags(entry.text, false);
    AppendField(line, "message", message);
    NamedFields fields = FieldsOf(message);
    if (!fields.peer.empty()) {
        line += ",\"peer\":" + fields.peer;
    }
    if (!fields.address.empty()) AppendField(line, "address", fields.address);
    if (!fields.room.empty()) AppendField(line, "room", fields.room);
    if (!fields.cause.empty()) AppendField(line, "cause", fields.cause);
    if (!entry.context.empty()) AppendField(line, "context", RenderColorTags(entry.context, false));
    std::string_view program = tag;
    while (!program.empty() && (program.back() == ' ' || program.back() == ']')) program.remove_suffix(1);
    while (!program.empty() && program.front() == '[') program.remove_prefix(1);
    if (!program.empty()) AppendField(line, "program", program);
    line += "}\n";
    return line;
}

std::string FormatConsoleLine(const LogEntry& entry, LogLevel shownAt, std::string_view tag, bool ansi) {
    std::string line(tag);
    const char* colour = ansi ? AnsiForLevel(shownAt) : "";
    if (*colour) line += colour;
    line += '[';
    line += LogLevelName(shownAt);
    line += ']';
    if (*colour) line += "\x1b[0m";
    line += ' ';
    line += RenderColorTags(entry.text, ansi);
    // The context name has its tags stripped in either mode, so it does not bring its own colours.
    if (!entry.context.empty()) line += " (" + RenderColorTags(entry.context, false) + ")";
    line += '\n';
    return line;
}

// Checks standard error because that is the initial console stream; SetConsoleStream repeats the
// check for a new one.
Logger::Logger() : m_ansi(isatty(fileno(stderr)) != 0) {}

Logger* Logger::Current() { return t_currentLogger; }
void Logger::SetCurrent(Logger* logger) { t_currentLogger = logger; }

void Logger::Debug(std::string_view text, const Object* context) { Write(LogLevel::Debug, text, context); }
void Logger::Info(std::string_view text, const Object* context) { Write(LogLevel::Info, text, context); }
void Logger::Warning(std::string_view text, const Object* context) { Write(LogLevel::Warning, text, context); }
void Logger::Error(std::string_view text, const Object* context) { Write(LogLevel::Error, text, context); }
void Logger::Exception(const std::exception& error, const Object* context) {
    Write(LogLevel::Exception, error.what(), context);
}

void Logger::Write(LogLevel level, std::string_view text, const Object* context) {
    // The context's name is copied now, so a captured entry stays valid after the object is gone.
    // This happens before locking, which keeps GetName outside the mutex.
    LogEntry entry{level, std::string(text), context ? context->GetName() : std::string()};
    std::lock_guard lock(m_mutex);
    if (m_console) WriteConsole(entry);
    if (m_capture) m_captured.push_back(entry);
    // Sinks run while the mutex is held, so a sink must not call this logger: the mutex is not
    // recursive.
    for (auto& sink : m_sinks) sink(entry);
}

void Logger::WriteConsole(const LogEntry& entry) {
    LogLevel shownAt = ConsoleLevelOf(entry);
    if (shownAt < m_minConsoleLevel) return;
    std::string line;
    if (m_format == LogFormat::Json) line = FormatJsonLine(entry, shownAt, m_tag, LogTimestamp());
    else if (m_timestamps) line = LogTimestamp() + " " + FormatConsoleLine(entry, shownAt, m_tag, m_ansi);
    else line = FormatConsoleLine(entry, shownAt, m_tag, m_ansi);
    std::fwrite(line.data(), 1, line.size(), m_consoleStream);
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
LogLevel Logger::MinimumConsoleLevel() const {
    std::lock_guard lock(m_mutex);
    return m_minConsoleLevel;
}
void Logger::SetConsoleStream(std::FILE* stream) {
    std::lock_guard lock(m_mutex);
    m_consoleStream = stream;
    m_ansi = isatty(fileno(stream)) != 0;
}
void Logger::ConfigureConsole(LogFormat format) {
    std::lock_guard lock(m_mutex);
    m_format = format;
    m_timestamps = format == LogFormat::Text && isatty(fileno(m_consoleStream)) == 0;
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

namespace {
// With no runtime on this thread the line still reaches a person, shown as a default
// console would show it.
void WriteCurrent(LogLevel level, std::string_view text, const Object* context) {
    if (Logger* logger = Logger::Current()) {
        logger->Write(level, text, context);
        return;
    }
    LogEntry entry{level, std::string(text), context ? context->GetName() : std::string()};
    LogLevel shownAt = ConsoleLevelOf(entry);
    // There is no logger to ask for a minimum level, so info is fixed here, matching a new
    // Logger's default.
    if (shownAt < LogLevel::Info) return;
    std::string line = FormatConsoleLine(entry, shownAt, "", isatty(fileno(stderr)) != 0);
    std::fwrite(line.data(), 1, line.size(), stderr);
}
}  // namespace

void Debug::LogDebug(std::string_view text, const Object* context) { WriteCurrent(LogLevel::Debug, text, context); }
void Debug::Log(std::string_view text, const Object* context) { WriteCurrent(LogLevel::Info, text, context); }
void Debug::LogWarning(std::string_view text, const Object* context) {
    WriteCurrent(LogLevel::Warning, text, context);
}
void Debug::LogError(std::string_view text, const Object* context) {
    WriteCurrent(LogLevel::Error, text, context);
}
void Debug::LogException(const std::exception& error, const Object* context) {
    // Only the what() text is kept; the exception's type is not recorded.
    WriteCurrent(LogLevel::Exception, error.what(), context);
}

}  // namespace Engine
