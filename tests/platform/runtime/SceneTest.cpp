/*
 * Checks which objects outlive a scene change and when the change takes place. A builder callback
 * stands in for scene content, noting the names it is asked for, so the tests can tell which loads
 * really ran. Requests made with LoadScene wait for a step, while LoadSceneNow builds at once.
 */
#include <gtest/gtest.h>

#include "tests/support/Harness.h"

using namespace Engine;

namespace {

struct Survivor : Behaviour {};
struct Temporary : Behaviour {
    bool* destroyed = nullptr;
    void OnDestroy() override {
        if (destroyed) *destroyed = true;
    }
};

}  // namespace

TEST(Scene, LoadKeepsSurvivorsAndReplacesTheRest) {
    std::vector<std::string> built;
    bool tempDestroyed = false;
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    // Returning false reports a failed load, even though the builder has already created an object
    // by then.
    rt->SetSceneBuilder([&](Runtime& r, const std::string& name) {
        built.push_back(name);
        r.CreateGameObject(name + "-object");
        return name != "Broken";
    });
    ASSERT_TRUE(rt->LoadSceneNow("First"));
    GameObject& keeper = rt->CreateGameObject("keeper");
    keeper.AddComponent<Survivor>();
    rt->CreateGameObject("child", &keeper.GetTransform());
    // Marks the keeper alone; its child is kept through the hierarchy, without a call of its own.
    rt->DontDestroyOnLoad(keeper);
    rt->CreateGameObject("temp").AddComponent<Temporary>().destroyed = &tempDestroyed;

    rt->LoadScene("Second");
    EXPECT_NE(rt->FindGameObject("temp"), nullptr) << "the load waits for the end of the frame";
    rt.Step();
    EXPECT_EQ(rt->ActiveScene().name, "Second");
    EXPECT_TRUE(tempDestroyed);
    EXPECT_EQ(rt->FindGameObject("temp"), nullptr);
    EXPECT_EQ(rt->FindGameObject("First-object"), nullptr);
    EXPECT_NE(rt->FindGameObject("Second-object"), nullptr);
    EXPECT_NE(rt->FindGameObject("keeper"), nullptr);
    EXPECT_NE(rt->FindGameObject("child"), nullptr) << "children of a survivor survive with it";

    rt->LoadScene("Broken");
    // The builder does run for the broken scene, so its name appears in the list as well as in the
    // log.
    rt.Step();
    EXPECT_TRUE(rt.LogContains("Scene 'Broken' failed to load"));
    EXPECT_EQ(built, (std::vector<std::string>{"First", "Second", "Broken"}));
}

TEST(Scene, LastRequestOfAFrameWins) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    std::vector<std::string> built;
    rt->SetSceneBuilder([&](Runtime&, const std::string& name) {
        built.push_back(name);
        return true;
    });
    // The second request replaces the first before the step, so the builder is never asked for A.
    rt->LoadScene("A");
    rt->LoadScene("B");
    rt.Step();
    EXPECT_EQ(built, (std::vector<std::string>{"B"}));
}

TEST(Scene, AbandonedBatchLeavesNothingBehind) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    bool awoke = false;
    struct Wakes : Behaviour {
        bool* flag = nullptr;
        void Awake() override { *flag = true; }
    };
    {
        Runtime::CreationBatch batch(*rt);
        GameObject& a = rt->CreateGameObject("a");
        // The flag is set while the batch is open and hooks are held back, so Awake could not meet
        // a null pointer.
        rt->CreateGameObject("b", &a.GetTransform()).AddComponent<Wakes>().flag = &awoke;
        batch.Abandon();
    }
    rt.Step();
    EXPECT_FALSE(awoke);
    // Neither the parent nor its child may remain, even after a full frame.
    EXPECT_EQ(rt->ObjectCount(), 0u);
}
