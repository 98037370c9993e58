// The parts of the HTTP product-analytics SDK that need no network: endpoint URLs, how secrets
// are shown, the JSON text of records, the settings asset, and the outbox on its own.

#include <gtest/gtest.h>

#include <limits>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "platform/sdk/AnalyticsOutbox.h"
#include "platform/sdk/HttpEndpoint.h"
#include "platform/sdk/ProductAnalyticsUploadSettings.h"
#include "platform/sdk/UploadJson.h"
#include "tests/platform/store/TempDirectory.h"
#include "tests/support/Harness.h"

namespace Engine {
namespace {

using Json = nlohmann::json;

TEST(HttpEndpoint, TakesHttpAndHttpsUrlsApartAndRefusesTheRest) {
    struct Case {
        std::string url;
        bool valid;
        std::string origin, path, shown, error;
    } cases[] = {
        {"http://127.0.0.1:8125/2/httpapi", true, "http://127.0.0.1:8125", "/2/httpapi", "http://127.0.0.1:8125/2/httpapi", ""},
        {"https://api2.example.com/2/httpapi", true, "https://api2.example.com:443", "/2/httpapi",
         "https://api2.example.com:443/2/httpapi", ""},
        {"HTTP://localhost", true, "http://localhost:80", "/", "http://localhost:80/", ""},
        {"http://[::1]:9000/x?y=1", true, "http://[::1]:9000", "/x?y=1", "http://[::1]:9000/x?y=1", ""},
        {"http://user:hunter2@127.0.0.1:81/up", true, "http://127.0.0.1:81", "/up", "http://127.0.0.1:81/up", ""},
        {"127.0.0.1:8125/2/httpapi", false, "", "", "", "no scheme"},
        {"ftp://127.0.0.1/2/httpapi", false, "", "", "", "neither http nor https"},
        {"http:///2/httpapi", false, "", "", "", "no host"},
        {"http://127.0.0.1:0/", false, "", "", "", "is not a port"},
        {"http://127.0.0.1:70000/", false, "", "", "", "is not a port"},
        {"http://127.0.0.1:80x/", false, "", "", "", "is not a port"},
        {"http://[::1/", false, "", "", "", "closing ']'"},
        {"http://bad host/", false, "", "", "", "a character a host name cannot"},
        {"", false, "", "", "", "no scheme"},
    };
    for (const Case& c : cases) {
        std::string error;
        auto endpoint = HttpEndpoint::Parse(c.url, error);
        ASSERT_EQ(endpoint.has_value(), c.valid) << c.url << ": " << error;
        if (!c.valid) {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.url << ": " << error;
            continue;
        }
        EXPECT_EQ(endpoint->Origin(), c.origin) << c.url;
        EXPECT_EQ(endpoint->path, c.path) << c.url;
        EXPECT_EQ(endpoint->Shown(), c.shown) << c.url;
        EXPECT_EQ(endpoint->Shown().find("hunter2"), std::string::npos) << c.url;
    }
}

TEST(HttpEndpoint, ShowsAtMostTheLastFourCharactersOfASecretAndNeverMoreThanAQuarter) {
    struct Case {
        std::string secret, shown;
    } cases[] = {
        {"0123456789abcdef0123456789abcdef", "…cdef"},
        {"12345678", "…78"},
        {"1234567", "…7"},
        {"abc", "(hidden)"},
        {"", "(none)"},
    };
    for (const Case& c : cases) EXPECT_EQ(SecretTail(c.secret), c.shown) << c.secret;
}

TEST(UploadJson, WritesValuesAsValidJsonWhateverTheText) {
    struct Case {
        AnyValue value;
        Json expected;
    } cases[] = {
        {AnyValue(), nullptr},
        {AnyValue(true), true},
        {AnyValue(false), false},
        {AnyValue(int32_t(-7)), -7},
        {AnyValue(int64_t(1) << 53), int64_t(1) << 53},
        {AnyValue(0.1f), 0.1},
        {AnyValue(12.5), 12.5},
        {AnyValue(std::numeric_limits<double>::infinity()), nullptr},
        {AnyValue(std::numeric_limits<double>::quiet_NaN()), nullptr},
        {AnyValue("plain"), "plain"},
        {AnyValue("quote \" backslash \\ newline \n tab \t bell \x07"), "quote \" backslash \\ newline \n tab \t bell \x07"},
        {AnyValue("ünïcødé ✓ 😀"), "ünïcødé ✓ 😀"},
        // Bytes that are not UTF-8 (a lone continuation byte, a truncated sequence, an overlong
        // slash, a surrogate) become the replacement character instead of breaking the record.
        {AnyValue(std::string("a\x80z")), "a\xEF\xBF\xBDz"},
        {AnyValue(std::string("a\xE2\x82")), "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        {AnyValue(std::string("\xC0\xAF")), "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {AnyValue(std::string("\xED\xA0\x80")), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        std::string text;
        UploadJson::AppendValue(text, c.value);
        Json parsed = Json::parse(text, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << text;
        if (c.expected.is_number_float())
            EXPECT_DOUBLE_EQ(parsed.get<double>(), c.expected.get<double>()) << text;
        else
            EXPECT_EQ(parsed, c.expected) << text;
    }
    ValueDictionary map{{"b", 1}, {"a", "x"}, {"k\"ey", nullptr}};
    std::string text;
    UploadJson::AppendObject(text, map);
    EXPECT_EQ(text, R"({"b":1,"a":"x","k\"ey":null})");
}

TEST(ProductAnalyticsUploadSettings, GivesTheDefaultsAndReplacesValuesOutOfRangeWithAWarning) {
    ::Testing::TestRuntime rt;
    ProductAnalyticsUploadSettings defaults;
    HttpUploadConfig config = defaults.ToConfig(rt.Log());
    EXPECT_EQ(config.endpoint, "");
    EXPECT_EQ(config.batchSize, 30);
    EXPECT_DOUBLE_EQ(config.flushIntervalSeconds, 30);
    EXPECT_EQ(config.outboxMaxRecords, 10000);
    EXPECT_EQ(config.outboxMaxBytes, 20 * 1024 * 1024);
    EXPECT_DOUBLE_EQ(config.quitWaitSeconds, 2);
    EXPECT_DOUBLE_EQ(config.backoffInitialSeconds, 1);
    EXPECT_DOUBLE_EQ(config.backoffMaxSeconds, 300);
    // The service's documented advice and limit.
    EXPECT_DOUBLE_EQ(config.throttlePauseSeconds, 30);
    EXPECT_DOUBLE_EQ(config.eventsPerSecondPerDevice, 30);
    EXPECT_EQ(rt.Log().Count(LogLevel::Warning), 0);

    struct Case {
        std::function<void(ProductAnalyticsUploadSettings&)> set;
        std::string field;
        std::function<bool(const HttpUploadConfig&)> kept;
    } cases[] = {
        {[](auto& s) { s.batchSize = 0; }, "batchSize", [](auto& c) { return c.batchSize == 30; }},
        {[](auto& s) { s.batchSize = 2001; }, "batchSize", [](auto& c) { return c.batchSize == 30; }},
        {[](auto& s) { s.throttlePauseSeconds = 0; }, "throttlePauseSeconds",
         [](auto& c) { return c.throttlePauseSeconds == 30; }},
        {[](auto& s) { s.eventsPerSecondPerDevice = -1; }, "eventsPerSecondPerDevice",
         [](auto& c) { return c.eventsPerSecondPerDevice == 30; }},
        {[](auto& s) { s.flushIntervalSeconds = -1; }, "flushIntervalSeconds",
         [](auto& c) { return c.flushIntervalSeconds == 30; }},
        {[](auto& s) { s.outboxMaxEvents = -5; }, "outboxMaxEvents", [](auto& c) { return c.outboxMaxRecords == 10000; }},
        {[](auto& s) { s.outboxMaxMegabytes = std::numeric_limits<float>::infinity(); }, "outboxMaxMegabytes",
         [](auto& c) { return c.outboxMaxBytes == 20 * 1024 * 1024; }},
        {[](auto& s) { s.quitWaitSeconds = std::numeric_limits<float>::quiet_NaN(); }, "quitWaitSeconds",
         [](auto& c) { return c.quitWaitSeconds == 2; }},
        {[](auto& s) { s.retryInitialSeconds = 0; }, "retryInitialSeconds",
         [](auto& c) { return c.backoffInitialSeconds == 1; }},
    };
    for (const auto& c : cases) {
        rt.Log().ClearCaptured();
        ProductAnalyticsUploadSettings settings;
        c.set(settings);
        HttpUploadConfig changed = settings.ToConfig(rt.Log());
        EXPECT_TRUE(c.kept(changed)) << c.field;
        EXPECT_EQ(rt.Log().Count(LogLevel::Warning), 1) << c.field;
        EXPECT_TRUE(rt.LogContains("'" + c.field + "'")) << c.field << rt.CapturedLog();
    }
    ProductAnalyticsUploadSettings custom;
    custom.batchSize = 5;
    custom.outboxMaxMegabytes = 0.5f;
    custom.throttlePauseSeconds = 0.25f;
    HttpUploadConfig small = custom.ToConfig(rt.Log());
    EXPECT_EQ(small.batchSize, 5);
    EXPECT_DOUBLE_EQ(small.throttlePauseSeconds, 0.25);
    EXPECT_EQ(small.outboxMaxBytes, 512 * 1024);
}

std::vector<std::string> Records(int from, int to) {
    std::vector<std::string> records;
    for (int i = from; i < to; ++i) records.push_back(fmt::format(R"({{"n":{:03}}})", i));
    return records;
}

std::vector<std::string> Texts(const std::vector<AnalyticsOutbox::Row>& rows) {
    std::vector<std::string> texts;
    for (const auto& row : rows) texts.push_back(row.record);
    return texts;
}

TEST(AnalyticsOutbox, KeepsRecordsInOrderAcrossReopeningAndDeletesOnlyWhatItIsTold) {
    Engine::Testing::TempDirectory dir;
    ::Testing::TestRuntime rt;
    auto file = dir.Path() / "sub" / "outbox.db";
    {
        AnalyticsOutbox outbox(file, rt.Log(), 100, 1 << 20);
        ASSERT_TRUE(outbox.IsPersistent());
        int64_t dropped = -1;
        ASSERT_TRUE(outbox.Append(Records(0, 5), dropped));
        EXPECT_EQ(dropped, 0);
        auto rows = outbox.Oldest(2);
        EXPECT_EQ(Texts(rows), Records(0, 2));
        ASSERT_TRUE(outbox.Delete({rows[0].id, rows[0].id, 999999}));  // repeats and strangers are skipped
        EXPECT_EQ(outbox.Count(), 4);
        EXPECT_EQ(outbox.Bytes(), 4 * int64_t(Records(0, 1)[0].size()));
    }
    AnalyticsOutbox reopened(file, rt.Log(), 100, 1 << 20);
    EXPECT_EQ(Texts(reopened.Oldest(10)), Records(1, 5));
    EXPECT_EQ(reopened.Count(), 4);
    EXPECT_EQ(reopened.Bytes(), 4 * int64_t(Records(0, 1)[0].size()));
    EXPECT_EQ(rt.Log().Count(LogLevel::Error), 0) << rt.CapturedLog();
}

TEST(AnalyticsOutbox, DropsTheOldestPastEitherBound) {
    const int64_t size = int64_t(Records(0, 1)[0].size());
    struct Case {
        int64_t maxRecords, maxBytes;
        int kept;
    } cases[] = {
        {10, 1 << 20, 10},
        {100, 7 * size, 7},
        {100, 7 * size - 1, 6},
        {3, 7 * size, 3},
        {100, 1 << 20, 25},
    };
    for (const Case& c : cases) {
        Engine::Testing::TempDirectory dir;
        ::Testing::TestRuntime rt;
        AnalyticsOutbox outbox(dir.Path() / "outbox.db", rt.Log(), c.maxRecords, c.maxBytes);
        int64_t dropped = 0, total = 0;
        for (int i = 0; i < 25; i += 5) {
            ASSERT_TRUE(outbox.Append(Records(i, i + 5), dropped));
            total += dropped;
        }
        EXPECT_EQ(total, 25 - c.kept) << c.maxRecords << " / " << c.maxBytes;
        EXPECT_EQ(Texts(outbox.Oldest(100)), Records(25 - c.kept, 25)) << c.maxRecords << " / " << c.maxBytes;
        EXPECT_EQ(outbox.Count(), c.kept);
        EXPECT_EQ(outbox.Bytes(), c.kept * size);
    }
}

TEST(AnalyticsOutbox, AnUnreadableFileIsMovedAsideAndAFreshOneStarted) {
    Engine::Testing::TempDirectory dir;
    ::Testing::TestRuntime rt;
    auto file = dir.Path() / "outbox.db";
    Engine::Testing::WriteFile(file, std::string(8192, 'x'));
    AnalyticsOutbox outbox(file, rt.Log(), 100, 1 << 20);
    EXPECT_TRUE(outbox.IsPersistent());
    EXPECT_EQ(outbox.Count(), 0);
    EXPECT_EQ(rt.Log().Count(LogLevel::Error), 1) << rt.CapturedLog();
    EXPECT_TRUE(rt.LogContains("moved it aside")) << rt.CapturedLog();
    int asides = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        if (entry.path().filename().string().rfind("outbox.db.corrupt-", 0) == 0) {
            ++asides;
            EXPECT_EQ(Engine::Testing::ReadFile(entry.path()), std::string(8192, 'x'));
        }
    EXPECT_EQ(asides, 1);
    int64_t dropped = 0;
    EXPECT_TRUE(outbox.Append(Records(0, 1), dropped));
}

}  // namespace
}  // namespace Engine
