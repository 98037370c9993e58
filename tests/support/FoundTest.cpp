// A lookup that finds nothing fails the test that needed it, names what was missing, and leaves
// the test program running for the next test.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/support/Found.h"
#include "tests/support/Harness.h"

namespace Testing {
namespace {

struct Marker : Engine::Behaviour {};

TEST(Found, AMissingLookupFailsNamingItAndEndsTheTestWithoutACrash) {
    TestRuntime rt;
    Engine::Runtime::Scope scope(*rt);
    Engine::GameObject& root = rt->CreateGameObject("Root");
    Engine::GameObject& arm = rt->CreateGameObject("Arm", &root.GetTransform());
    Marker& marker = arm.AddComponent<Marker>();

    struct Case {
        const char* missing;
        std::function<void()> lookup;
    };
    const Case cases[] = {
        {"not found: the spring", [] { Found(static_cast<int*>(nullptr), "the spring"); }},
        {"not found: the layer Lava", [] { Found(std::optional<int>(), "the layer Lava"); }},
        {"'Arm/Hand' below 'Root'", [&] { ObjectAt(root.GetTransform(), "Arm/Hand"); }},
        {"an object named 'Nobody'", [&] { ObjectNamed(*rt, "Nobody"); }},
        {"Testing::(anonymous namespace)::Marker on 'Root'", [&] { ComponentOf<Marker>(root); }},
        {"'Leg' below 'Root'", [&] { ComponentAt<Marker>(root.GetTransform(), "Leg"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        EXPECT_NONFATAL_FAILURE(EXPECT_THROW(c.lookup(), NotFound), c.missing);
    }

    // What is there is handed back as it is.
    int value = 3;
    EXPECT_EQ(&Found(&value, "a value"), &value);
    EXPECT_EQ(Found(std::optional<int>(7), "a number"), 7);
    EXPECT_EQ(&ObjectAt(root.GetTransform(), "Arm"), &arm);
    EXPECT_EQ(&ObjectNamed(*rt, "Arm"), &arm);
    EXPECT_EQ(&ComponentAt<Marker>(root.GetTransform(), "Arm"), &marker);
    EXPECT_EQ(&ComponentOf<Marker>(marker), &marker);
}

}  // namespace
}  // namespace Testing
