// The game's choice of the upload key: the command line's, else the environment's, else the
// analytics settings' (which the module hands to the SDK's Init). The choice shows in the SDK's
// log line, as the last characters of the key.

#include <gtest/gtest.h>

#include <cstdlib>

#include "game/analytics/AnalyticsTypes.h"
#include "game/analytics/ProductAnalyticsUpload.h"
#include "platform/assets/Assets.h"
#include "platform/sdk/HttpEndpoint.h"
#include "platform/sdk/HttpProductAnalyticsSdk.h"
#include "platform/sdk/Sdks.h"
#include "tests/support/Harness.h"

namespace {

TEST(ProductAnalyticsUpload, TheKeyComesFromTheFlagElseTheEnvironmentElseTheSettings) {
    struct Case {
        const char* flag;
        const char* environment;  // null: not set
        const char* used;
    } cases[] = {
        {"flag-key-00001111", "environment-key-2222", "flag-key-00001111"},
        {"", "environment-key-2222", "environment-key-2222"},
        {"", nullptr, "settings-key-3333"},
        {"", "", "settings-key-3333"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.used);
        if (c.environment) ::setenv(Game::API_KEY_VARIABLE, c.environment, 1);
        else ::unsetenv(Game::API_KEY_VARIABLE);
        Testing::TestRuntime rt;
        Engine::Runtime::Scope scope{*rt};
        auto registry = std::make_shared<Engine::ComponentRegistry>();
        Game::RegisterAnalyticsTypes(*registry);
        ASSERT_TRUE(rt->Static<Engine::Assets>().Configure(KNOCKOFF_CONTENT_DIR, registry));
        // Nothing listens there: the test reads only which key the SDK took.
        ASSERT_TRUE(Game::SetupProductAnalyticsUpload(*rt, "http://127.0.0.1:9/2/httpapi", {}, c.flag));
        auto* sdk = dynamic_cast<Engine::HttpProductAnalyticsSdk*>(&rt->Static<Engine::Sdks>().ProductAnalytics());
        ASSERT_TRUE(sdk);
        sdk->Init("settings-key-3333");
        EXPECT_TRUE(rt.LogContains("(API key " + Engine::SecretTail(c.used) + ")")) << rt.CapturedLog();
        rt->Quit();
    }
    ::unsetenv(Game::API_KEY_VARIABLE);
}

}  // namespace
