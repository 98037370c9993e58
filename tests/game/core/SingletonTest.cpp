/*
 * Pins down who holds the static instance slot when several objects claim it, and what a scene
 * load does to them. With the scene singletons the first instance keeps the slot and a later one
 * loses its whole object at the end of the frame; with the network callbacks variant the latest
 * takes the slot and both live on. Loads requested through LoadScene complete during later steps,
 * so those tests step until the new scene is active before they look at the slots.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/core/NetCallbacksSingleton.h"
#include "game/core/SceneSingleton.h"
#include "tests/support/Harness.h"

using namespace Engine;

namespace {
// Steps until the scene load asked for has happened; false if it has not within a few seconds.
bool StepUntilLoaded(Testing::TestRuntime& rt, const std::string& scene) {
    // Both conditions matter: right after the request the old scene is still active, and the name
    // alone says nothing about a load still pending. The cap of 300 steps turns a stuck load into
    // a failure instead of a hang.
    for (int i = 0; i < 300 && (rt->IsSceneLoadPending() || rt->ActiveScene().name != scene); ++i) rt.Step();
    return !rt->IsSceneLoadPending() && rt->ActiveScene().name == scene;
}

struct PvpLike : Patterns::SceneSingleton<PvpLike> {};
struct RoyalLike : Patterns::SceneSingleton<RoyalLike> {};
struct Keeper : Patterns::PersistentSceneSingleton<Keeper> {};
struct Net : NetCallbacksSingleton<Net> {};
}  // namespace

TEST(SceneSingleton, SecondInstanceIsGoneAtTheEndOfTheFrameAndTheFirstStays) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    GameObject* first;
    GameObject* second;
    {
        Runtime::CreationBatch batch(*rt);
        first = &rt->CreateGameObject("first");
        first->AddComponent<PvpLike>();
        second = &rt->CreateGameObject("second");
        second->AddComponent<PvpLike>();
        second->AddComponent<RoyalLike>();
    }
    // The raw pointer dangles once the object is destroyed, so the check after the step goes
    // through this reference.
    Ref<GameObject> secondRef(second);
    EXPECT_EQ(PvpLike::Instance(), first->GetComponent<PvpLike>());
    EXPECT_EQ(RoyalLike::Instance(), second->GetComponent<RoyalLike>()) << "each class has its own slot";
    EXPECT_TRUE(secondRef);
    rt.Step();
    EXPECT_FALSE(secondRef) << "the whole second object goes, with every component on it";
    EXPECT_EQ(PvpLike::Instance(), first->GetComponent<PvpLike>());
}

TEST(SceneSingleton, NewSceneInstanceClaimsTheSlotOfADestroyedOne) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    // The builder runs for each load, so scene B brings a manager of its own while the one from A
    // goes away.
    rt->SetSceneBuilder([](Runtime& r, const std::string&) {
        r.CreateGameObject("manager").AddComponent<PvpLike>();
        return true;
    });
    rt->LoadSceneNow("A");
    PvpLike* old = PvpLike::Instance();
    ASSERT_NE(old, nullptr);
    rt->LoadScene("B");
    ASSERT_TRUE(StepUntilLoaded(rt, "B"));
    // The new pointer is not compared with the old one, since a freed address may be used again.
    // The count below shows that one manager is left.
    EXPECT_NE(PvpLike::Instance(), nullptr);
    EXPECT_EQ(rt->FindObjectsOfType<PvpLike>().size(), 1u);
}

TEST(SceneSingleton, PersistentOneBecomesARootThatSurvivesLoads) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    // This builder creates nothing, so whatever is found after the load must have survived it.
    rt->SetSceneBuilder([](Runtime&, const std::string&) { return true; });
    GameObject& parent = rt->CreateGameObject("parent");
    GameObject& child = rt->CreateGameObject("keeper", &parent.GetTransform());
    child.AddComponent<Keeper>();
    // Already detached before any step; as a child it would be destroyed along with its parent.
    EXPECT_EQ(child.GetTransform().GetParent(), nullptr);
    rt->LoadScene("Next");
    ASSERT_TRUE(StepUntilLoaded(rt, "Next"));
    EXPECT_NE(Keeper::Instance(), nullptr);
    EXPECT_EQ(rt->FindGameObject("parent"), nullptr);
}

TEST(NetCallbacksSingleton, LaterInstanceReplacesTheFirstWhichKeepsRunning) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    auto& first = rt->CreateGameObject("a").AddComponent<Net>();
    auto& second = rt->CreateGameObject("b").AddComponent<Net>();
    rt.Step();
    EXPECT_EQ(Net::Instance(), &second);
    EXPECT_TRUE(first.IsActiveAndEnabled());
    rt->SetSceneBuilder([](Runtime&, const std::string&) { return true; });
    rt->LoadScene("Next");
    ASSERT_TRUE(StepUntilLoaded(rt, "Next"));
    EXPECT_EQ(rt->FindObjectsOfType<Net>().size(), 2u) << "permanent: both survive the load";
}
