#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/Log.h"

using namespace Engine;

namespace {

// Builds the ANSI sequence for a 24-bit foreground colour: Rgb(255, 0, 0) gives escape, then
// [38;2;255;0;0m.
std::string Rgb(int r, int g, int b) { return "\x1b[38;2;" + std::to_string(r) + ";" + std::to_string(g) + ";" + std::to_string(b) + "m"; }
// Code 39 resets the foreground colour alone and leaves other text attributes as they are.
const std::string DEFAULT_COLOUR = "\x1b[39m";

struct TagCase {
    std::string input;
    std::string stripped;  // a file or a pipe
    std::string ansi;      // a terminal
};

}  // namespace

TEST(RenderColorTags, RendersOrStripsWellFormedTagsAndLeavesEverythingElseAsWritten) {
    const std::string blue = Rgb(0, 182, 255), rose = Rgb(219, 140, 131), red = Rgb(255, 0, 0);
    // Closing a nested tag returns to the enclosing colour: in the red and blue case, red is
    // written again before the last r, and the default comes after the outermost close. A closing
    // tag without an opening one is still removed. The input with a zero byte passes its length of
    // 4, as the string would otherwise end at that byte.
    const TagCase cases[] = {
        // The two modules' prefixes.
        {"<color=#00B6FF>[Analytics Module] </color>abc", "[Analytics Module] abc",
         blue + "[Analytics Module] " + DEFAULT_COLOUR + "abc"},
        {"<color=#DB8C83>[User Consent] </color>abc", "[User Consent] abc",
         rose + "[User Consent] " + DEFAULT_COLOUR + "abc"},
        {"<color=#00b6ff>x</color>", "x", blue + "x" + DEFAULT_COLOUR},
        {"<color=#FF000080>x</color>", "x", red + "x" + DEFAULT_COLOUR},  // alpha digits ignored
        {"<color=#FF0000>r<color=#0000FF>b</color>r</color>", "rbr",
         red + "r" + Rgb(0, 0, 255) + "b" + red + "r" + DEFAULT_COLOUR},
        // Unclosed: the colour ends with the line.
        {"<color=#00FF00>open", "open", Rgb(0, 255, 0) + "open" + DEFAULT_COLOUR},
        {"a</color>b", "ab", "a" + DEFAULT_COLOUR + "b"},
        // Not a tag: shown as written.
        {"<color=#GGHHII>x</color>", "<color=#GGHHII>x", "<color=#GGHHII>x" + DEFAULT_COLOUR},
        {"<color=#GGHHIIJ>x", "<color=#GGHHIIJ>x", "<color=#GGHHIIJ>x"},
        {"<color=#00B6FZ>x", "<color=#00B6FZ>x", "<color=#00B6FZ>x"},
        {"<color=#00B6FF0>x", "<color=#00B6FF0>x", "<color=#00B6FF0>x"},
        {"<color=red>x", "<color=red>x", "<color=red>x"},
        {"<color=#00B6FF", "<color=#00B6FF", "<color=#00B6FF"},
        {"<color=#00B6F", "<color=#00B6F", "<color=#00B6F"},
        {"<color=#", "<color=#", "<color=#"},
        {"</colo", "</colo", "</colo"},
        {"<", "<", "<"},
        {"a < b > c", "a < b > c", "a < b > c"},
        {"", "", ""},
        // Logged input cannot drive the terminal; lines and tabs stay.
        {"a\x1b[2Jb", "a?[2Jb", "a?[2Jb"},
        {std::string("a\0b\r", 4), "a?b?", "a?b?"},
        {"one\ntwo\tthree", "one\ntwo\tthree", "one\ntwo\tthree"},
    };
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(RenderColorTags(c.input, false), c.stripped);
        EXPECT_EQ(RenderColorTags(c.input, true), c.ansi);
    }
}

namespace {

// A logger whose console writes into memory (not a terminal, so without colours).
struct ConsoleCapture {
    ConsoleCapture() : stream(open_memstream(&buffer, &size)) {
        log.SetConsoleStream(stream);
        log.SetCapture(true);
    }
    ~ConsoleCapture() {
        // The stream must be closed before its buffer is freed, since closing can still write to
        // it; the buffer then belongs to the caller.
        std::fclose(stream);
        std::free(buffer);
    }
    std::string Printed() {
        // The buffer pointer and the size are brought up to date by a flush or a close, so reading
        // them without this could give old values.
        std::fflush(stream);
        return std::string(buffer, size);
    }

    // Buffer and size are declared ahead of the stream because members are initialised in
    // declaration order: they must hold null and zero before open_memstream is given their
    // addresses.
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* stream;
    Logger log;
};

const std::string ANALYTICS = "<color=#00B6FF>[Analytics Module] </color>";
const std::string CONSENT = "<color=#DB8C83>[User Consent] </color>";

// Covers module-prefixed and plain entries at several levels, and one with a tag in mid-text,
// which must not count as a module prefix.
const std::vector<LogEntry> WRITTEN = {
    {LogLevel::Info, ANALYTICS + "Getting Trackers", ""},
    {LogLevel::Info, CONSENT + "popup shown", ""},
    {LogLevel::Warning, ANALYTICS + "Initialization Canceled!", ""},
    {LogLevel::Error, CONSENT + "no identifier", ""},
    {LogLevel::Info, "Connected to master", ""},
    {LogLevel::Debug, "content from /content", ""},
    {LogLevel::Info, "in brackets <color=#00B6FF>[tagged]</color> later", ""},
};

}  // namespace

TEST(LoggerConsole, ShowsModuleInformationAtDebugAndCapturesEveryEntryAsWritten) {
    struct Case {
        LogLevel minimum;
        std::string printed;
    };
    // Written at Info but printed as debug because of the module prefix, so these lines vanish
    // once the minimum is Info. Prefixed warnings and errors keep their level.
    const std::string moduleInfo = "[debug] [Analytics Module] Getting Trackers\n"
                                   "[debug] [User Consent] popup shown\n";
    const std::string warning = "[warning] [Analytics Module] Initialization Canceled!\n";
    const std::string error = "[error] [User Consent] no identifier\n";
    const std::string info = "[info] Connected to master\n";
    const std::string debug = "[debug] content from /content\n";
    const std::string midTag = "[info] in brackets [tagged] later\n";
    const Case cases[] = {
        {LogLevel::Debug, moduleInfo + warning + error + info + debug + midTag},
        {LogLevel::Info, warning + error + info + midTag},
        {LogLevel::Warning, warning + error},
        {LogLevel::Error, error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(LogLevelName(c.minimum));
        ConsoleCapture console;
        console.log.SetMinimumConsoleLevel(c.minimum);
        for (const LogEntry& entry : WRITTEN) console.log.Write(entry.level, entry.text);
        EXPECT_EQ(console.Printed(), c.printed);
        // Capture ignores both the minimum level and the console's changes: "Getting Trackers" is
        // printed as debug without its tag, yet captured as Info with the tag in place.
        auto captured = console.log.Captured();
        ASSERT_EQ(captured.size(), WRITTEN.size());
        for (size_t i = 0; i < WRITTEN.size(); ++i) {
            EXPECT_EQ(captured[i].level, WRITTEN[i].level) << WRITTEN[i].text;
            EXPECT_EQ(captured[i].text, WRITTEN[i].text);
        }
    }
}

TEST(ParseLogLevel, TakesTheFourConsoleLevelsOnly) {
    // Matching is exact, so capitals, short forms and trailing spaces are refused. The name
    // "exception" is refused too, although LogLevel has such a value.
    const std::pair<std::string, std::optional<LogLevel>> cases[] = {
        {"error", LogLevel::Error}, {"warning", LogLevel::Warning}, {"info", LogLevel::Info},
        {"debug", LogLevel::Debug}, {"exception", std::nullopt},    {"Info", std::nullopt},
        {"warn", std::nullopt},     {"", std::nullopt},             {"info ", std::nullopt},
    };
    for (const auto& [name, level] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ParseLogLevel(name), level);
    }
    // Keeps the list of names in step with the parser: a name offered there must also parse.
    for (const std::string& name : ConsoleLevelNames()) EXPECT_TRUE(ParseLogLevel(name)) << name;
}

TEST(JsonLogLine, CarriesTimeLevelMessageAndTheFieldsTheMessageNames) {
    struct Case {
        LogEntry entry;
        std::string tag;
        std::string line;
    } cases[] = {
        {{LogLevel::Info, "peer 3 connected from 127.0.0.1:5000", ""}, "[server] ",
         R"x({"time":"T","level":"info","message":"peer 3 connected from 127.0.0.1:5000","peer":3,"address":"127.0.0.1:5000","program":"server"})x"},
        {{LogLevel::Warning, "peer 7 (10.0.0.2:41) disconnected by the server (Flooding): flooding", ""}, "",
         R"x({"time":"T","level":"warning","message":"peer 7 (10.0.0.2:41) disconnected by the server (Flooding): flooding","peer":7,"address":"10.0.0.2:41","cause":"Flooding"})x"},
        {{LogLevel::Info, "peer 2 (127.0.0.1:9) disconnected: Timeout", ""}, "",
         R"x({"time":"T","level":"info","message":"peer 2 (127.0.0.1:9) disconnected: Timeout","peer":2,"address":"127.0.0.1:9","cause":"Timeout"})x"},
        {{LogLevel::Info, "room 'a\"b' created by peer 1 (capacity 5)", ""}, "",
         R"x({"time":"T","level":"info","message":"room 'a\"b' created by peer 1 (capacity 5)","peer":1,"room":"a\"b"})x"},
        // Colour tags stripped, control characters and backslashes escaped, the context kept.
        {{LogLevel::Error, ANALYTICS + "bad\\path\tnow\nnext", "Camera"}, "",
         R"x({"time":"T","level":"error","message":"[Analytics Module] bad\\path\tnow\nnext","context":"Camera"})x"},
        // A line may quote what a peer sent: invalid UTF-8 would make the line unreadable to a
        // shipper, so it becomes U+FFFD.
        {{LogLevel::Info, "room 'a\xff' closed: nobody left", ""}, "",
         "{\"time\":\"T\",\"level\":\"info\",\"message\":\"room 'a\xEF\xBF\xBD' closed: nobody left\",\"room\":\"a\xEF\xBF\xBD\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.text);
        EXPECT_EQ(FormatJsonLine(c.entry, c.entry.level, c.tag, "T"), c.line + "\n");
    }
}

TEST(LoggerConsole, WritesJsonLinesOrTimestampedTextAsConfigured) {
    ConsoleCapture json;
    json.log.ConfigureConsole(LogFormat::Json);
    json.log.Info("Connected to master");
    std::string line = json.Printed();
    EXPECT_EQ(line.rfind(R"({"time":")", 0), 0u) << line;
    EXPECT_NE(line.find(R"(,"level":"info","message":"Connected to master"})"), std::string::npos) << line;

    // A console that is not a terminal gets the UTC time in front of each text line.
    ConsoleCapture text;
    text.log.ConfigureConsole(LogFormat::Text);
    text.log.Info("Connected to master");
    std::string printed = text.Printed();
    static const std::regex stamped(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z \[info\] Connected to master\n)");
    EXPECT_TRUE(std::regex_match(printed, stamped)) << printed;

    EXPECT_EQ(ParseLogFormat("json"), LogFormat::Json);
    EXPECT_EQ(ParseLogFormat("text"), LogFormat::Text);
    EXPECT_FALSE(ParseLogFormat("JSON"));
}
