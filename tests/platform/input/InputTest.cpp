#include <gtest/gtest.h>

#include "platform/input/Input.h"
#include "tests/support/Harness.h"

using namespace Engine;

namespace {

// Records what an Update saw of the pointer, frame by frame.
struct PointerProbe : Behaviour {
    std::vector<PointerState> seen;
    void Update() override { seen.push_back(GetRuntime().Static<Input>().Pointer()); }
};

struct InputFixture : ::testing::Test {
    Testing::TestRuntime rt;
    // Asking for Input here creates it before the first Step and gives the tests the same instance
    // that the probe reads.
    Input& input = rt->Static<Input>();
    PointerProbe& probe = rt->CreateGameObject("probe").AddComponent<PointerProbe>();
};

}  // namespace

TEST_F(InputFixture, PressHoldReleaseAcrossFrames) {
    input.InjectPress({10, 20});
    rt.Step();
    rt.Step();
    input.InjectRelease({30, 40});
    rt.Step();
    rt.Step();

    struct Expected { bool pressed, held, released; Vec2 position; };
    // One row per Step. The press shows as pressed and held, the idle frame as held alone, the
    // release frame as released and no longer held, and the last frame keeps just the position.
    const Expected expected[] = {
        {true, true, false, {10, 20}},
        {false, true, false, {10, 20}},
        {false, false, true, {30, 40}},
        {false, false, false, {30, 40}},
    };
    ASSERT_EQ(probe.seen.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(probe.seen[i].pressed, expected[i].pressed);
        EXPECT_EQ(probe.seen[i].held, expected[i].held);
        EXPECT_EQ(probe.seen[i].released, expected[i].released);
        EXPECT_EQ(probe.seen[i].position, expected[i].position);
    }
}

TEST_F(InputFixture, TapWithinOneFrameIsSeenAsBothDownAndUp) {
    input.InjectPress({5, 5});
    input.InjectPosition({6, 7});
    input.InjectRelease();
    rt.Step();
    EXPECT_TRUE(input.PointerDown());
    EXPECT_TRUE(input.PointerUp());
    // Both edges are reported although the button is already up when Update runs, so a quick tap
    // is not lost to code that watches PointerDown.
    EXPECT_FALSE(input.PointerHeld());
    // InjectRelease without a position leaves the pointer at the last injected move.
    EXPECT_EQ(input.PointerPosition(), Vec2(6, 7));
}

TEST_F(InputFixture, RepeatedPressAndStrayReleaseChangeNothing) {
    // A release with no press before it must not produce a released edge.
    input.InjectRelease();
    rt.Step();
    EXPECT_FALSE(input.PointerUp());
    input.InjectPress();
    rt.Step();
    input.InjectPress();
    rt.Step();
    EXPECT_FALSE(input.PointerDown()) << "a second press while held is no new press";
    EXPECT_TRUE(input.PointerHeld());
}

TEST_F(InputFixture, EventsInjectedDuringAFrameApplyAtTheNextSample) {
    struct PressInUpdate : Behaviour {
        bool done = false;
        void Update() override {
            // The frame's sample is over by the time Update runs, so this press stays queued until
            // the next Step. The done flag limits it to one injection.
            if (!done) GetRuntime().Static<Input>().InjectPress({1, 1});
            done = true;
        }
    };
    rt->CreateGameObject("presser").AddComponent<PressInUpdate>();
    rt.Step();
    EXPECT_FALSE(input.PointerDown());
    rt.Step();
    EXPECT_TRUE(input.PointerDown());
}

TEST_F(InputFixture, DriverAndSourcesRunEverySampleBeforeTheQueueApplies) {
    struct Scripted : PointerDriver {
        int calls = 0;
        void Drive(Runtime&, Input& in) override {
            ++calls;
            // The call count doubles as the x coordinate, so the position checks also prove one
            // call per Step.
            in.InjectPosition({float(calls), 0});
            if (calls == 2) in.InjectPress();
        }
    };
    auto driver = std::make_unique<Scripted>();
    // Kept because ownership moves into input on the next line. It may be used until
    // SetDriver(nullptr) below.
    Scripted* scripted = driver.get();
    input.SetDriver(std::move(driver));
    std::vector<std::string> order;
    int id = input.AddSource([&] { order.push_back("source"); });

    rt.Step();
    EXPECT_EQ(input.PointerPosition(), Vec2(1, 0));
    EXPECT_FALSE(input.PointerDown());
    rt.Step();
    EXPECT_EQ(input.PointerPosition(), Vec2(2, 0));
    EXPECT_TRUE(input.PointerDown()) << "what the driver injects is seen in the same frame";
    EXPECT_EQ(scripted->calls, 2);
    EXPECT_EQ(order.size(), 2u);

    input.RemoveSource(id);
    input.SetDriver(nullptr);
    rt.Step();
    EXPECT_EQ(order.size(), 2u);
    // With the driver and source gone, nothing new is injected and the last position stays.
    EXPECT_EQ(input.PointerPosition(), Vec2(2, 0));
}

TEST(Input, EachRuntimeHasItsOwnPointer) {
    Testing::TestRuntime a("a"), b("b");
    a->Static<Input>().InjectPress({3, 4});
    b->Static<Input>();
    a.Step();
    b.Step();
    EXPECT_TRUE(a->Static<Input>().PointerHeld());
    EXPECT_FALSE(b->Static<Input>().PointerHeld());
    EXPECT_EQ(b->Static<Input>().PointerPosition(), Vec2(0, 0));
}
