#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/Harness.h"

using namespace Engine;

namespace {

// Records every hook it receives into a shared journal.
struct Recorder : Behaviour {
    // Null until AddRecorder sets it, which happens after AddComponent has returned; a hook that
    // runs inside AddComponent therefore goes unrecorded instead of crashing.
    std::vector<std::string>* journal = nullptr;
    std::string tag;
    void Note(const std::string& hook) {
        if (journal) journal->push_back(tag + "." + hook);
    }
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void OnDisable() override { Note("OnDisable"); }
    void Start() override { Note("Start"); }
    void Update() override { Note("Update"); }
    void LateUpdate() override { Note("LateUpdate"); }
    void FixedUpdate() override { Note("FixedUpdate"); }
    void OnDestroy() override { Note("OnDestroy"); }
};

// Overrides no hook, for tests where only the presence of a component counts.
struct NoFrameHooks : Component {};

// Keeps the address of the journal, not a copy, so the journal must outlive the component,
// including the hooks that run while the runtime is torn down.
Recorder& AddRecorder(GameObject& g, std::vector<std::string>& journal, std::string tag) {
    auto& r = g.AddComponent<Recorder>();
    r.journal = &journal;
    r.tag = std::move(tag);
    return r;
}

}  // namespace

TEST(Lifecycle, CreationHookBeforeEnableBeforeFirstFrame) {
    std::vector<std::string> journal;  // outlives the runtime, whose teardown still writes to it
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    {
        // Holds back Awake and OnEnable until the closing brace. By then AddRecorder has set the
        // journal, so both hooks are recorded.
        Runtime::CreationBatch batch(*rt);
        GameObject& g = rt->CreateGameObject("a");
        AddRecorder(g, journal, "a");
        EXPECT_TRUE(journal.empty()) << "no hook runs while the batch is open";
    }
    EXPECT_EQ(journal, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
    // Frame one gives Start, Update, LateUpdate; frame two gives FixedUpdate, Update, LateUpdate.
    // The fixed step comes ahead of Update within a frame.
    rt.Step(2, 0.02f);
    EXPECT_EQ(journal, (std::vector<std::string>{"a.Awake", "a.OnEnable", "a.Start", "a.Update", "a.LateUpdate",
                                                 "a.FixedUpdate", "a.Update", "a.LateUpdate"}))
        << "Start runs before the first Update, and the first frame's fixed step waits for Start";
}

TEST(Lifecycle, ActivationTransitionsCallEnableAndDisableOnTheWholeSubtree) {
    std::vector<std::string> journal;  // outlives the runtime, whose teardown still writes to it
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    GameObject& parent = rt->CreateGameObject("p");
    GameObject& child = rt->CreateGameObject("c", &parent.GetTransform());
    AddRecorder(parent, journal, "p");
    AddRecorder(child, journal, "c");
    // Drops anything noted during setup, so the comparisons below see only the activation changes.
    journal.clear();

    // The child keeps its own active flag; it is inactive merely through its parent. Its recorder
    // is still told, after the parent's.
    parent.SetActive(false);
    EXPECT_FALSE(child.IsActiveInHierarchy());
    EXPECT_TRUE(child.IsActiveSelf());
    EXPECT_EQ(journal, (std::vector<std::string>{"p.OnDisable", "c.OnDisable"}));

    journal.clear();
    // This clears the child's own flag, so reactivating the parent enables the parent alone. The
    // child's OnEnable waits until its own flag is set again.
    child.SetActive(false);  // no transition: already inactive in hierarchy
    parent.SetActive(true);
    EXPECT_EQ(journal, (std::vector<std::string>{"p.OnEnable"}));
    journal.clear();
    child.SetActive(true);
    EXPECT_EQ(journal, (std::vector<std::string>{"c.OnEnable"}));
}

TEST(Lifecycle, InactiveObjectIsAwokenOnFirstActivation) {
    std::vector<std::string> journal;  // outlives the runtime, whose teardown still writes to it
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    GameObject* g;
    {
        Runtime::CreationBatch batch(*rt);
        g = &rt->CreateGameObject("a");
        // Deactivating inside the batch gets in before Awake could run. Closing the batch and
        // stepping a frame must then leave the journal empty.
        g->SetActive(false);
        AddRecorder(*g, journal, "a");
    }
    rt.Step();
    EXPECT_TRUE(journal.empty());
    // The first activation supplies the Awake that was withheld, then OnEnable; Start and the
    // frame hooks follow as for an object that was active from the beginning.
    g->SetActive(true);
    rt.Step();
    EXPECT_EQ(journal, (std::vector<std::string>{"a.Awake", "a.OnEnable", "a.Start", "a.Update", "a.LateUpdate"}));
}

TEST(Lifecycle, DisabledBehaviourGetsNoFrameHooksAndStartsWhenEnabled) {
    std::vector<std::string> journal;  // outlives the runtime, whose teardown still writes to it
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    GameObject& g = rt->CreateGameObject("a");
    auto& r = AddRecorder(g, journal, "a");
    // Disabled before its first frame, so Start is still owed when the journal is cleared.
    r.SetEnabled(false);
    journal.clear();
    rt.Step(3);
    EXPECT_EQ(journal, (std::vector<std::string>{}));
    // Awake is not repeated. Start comes now, in the first frame the component spends enabled,
    // just ahead of its first Update.
    r.SetEnabled(true);
    rt.Step();
    EXPECT_EQ(journal, (std::vector<std::string>{"a.OnEnable", "a.Start", "a.Update", "a.LateUpdate"}));
}

TEST(Lifecycle, DestructionIsDeferredToTheEndOfTheFrameAndRefsReadNone) {
    std::vector<std::string> journal;  // outlives the runtime, whose teardown still writes to it
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    GameObject& g = rt->CreateGameObject("a");
    GameObject& child = rt->CreateGameObject("child", &g.GetTransform());
    AddRecorder(g, journal, "a");
    AddRecorder(child, journal, "c");
    rt->Time().fixedDeltaTime = 0;  // no fixed steps: this test is about the frame's end
    // A Ref does not keep its target alive: it reads as false once the target has been destroyed,
    // which the checks after the step rely on.
    Ref<GameObject> ref(&g);
    Ref<Recorder> childRecorder(child.GetComponent<Recorder>());
    // Gets Start out of the way, so the journal below holds one ordinary frame followed by the
    // destruction.
    rt.Step();
    journal.clear();

    // Only the parent is named, but the child goes with it. Both still receive a full Update and
    // LateUpdate in the next step. After that every OnDisable comes before the first OnDestroy,
    // parent ahead of child in each pass.
    rt->Destroy(g);
    EXPECT_TRUE(ref) << "still alive until the end of the frame";
    rt.Step();
    EXPECT_FALSE(ref);
    EXPECT_FALSE(childRecorder);
    EXPECT_EQ(journal, (std::vector<std::string>{"a.Update", "c.Update", "a.LateUpdate", "c.LateUpdate", "a.OnDisable",
                                                 "c.OnDisable", "a.OnDestroy", "c.OnDestroy"}));
    EXPECT_EQ(rt->ObjectCount(), 0u);
}

TEST(Lifecycle, DestroyingAComponentLeavesTheObject) {
    std::vector<std::string> journal;  // outlives the runtime, whose teardown still writes to it
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    GameObject& g = rt->CreateGameObject("a");
    auto& r = AddRecorder(g, journal, "a");
    g.AddComponent<NoFrameHooks>();
    // Names the component, not its object, so the object and its other component must survive the
    // step that carries out the removal.
    rt->Destroy(r);
    rt.Step();
    EXPECT_EQ(g.GetComponent<Recorder>(), nullptr);
    EXPECT_NE(g.GetComponent<NoFrameHooks>(), nullptr);
}

TEST(Lifecycle, TimedDestroyWaitsForGameTime) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    Ref<GameObject> g(&rt->CreateGameObject("a"));
    // The delay is counted in game time: after 0.4 s the object is still there, and after 0.4 +
    // 0.2 = 0.6 s the 0.5 s have passed.
    rt->Destroy(*g, 0.5f);
    rt.StepSeconds(0.4f);
    EXPECT_TRUE(g);
    rt.StepSeconds(0.2f);
    EXPECT_FALSE(g);
}

TEST(Lifecycle, ExceptionInAHookIsLoggedAndTheFrameGoesOn) {
    struct Throws : Behaviour {
        void Update() override { throw std::runtime_error("boom"); }
    };
    struct Counts : Behaviour {
        int updates = 0;
        void Update() override { ++updates; }
    };
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    // Created ahead of the good object, so that its exception is thrown before the other Update is
    // due in the frame.
    rt->CreateGameObject("bad").AddComponent<Throws>();
    auto& counts = rt->CreateGameObject("good").AddComponent<Counts>();
    rt.Step(2);
    EXPECT_EQ(counts.updates, 2);
    // Two frames, two entries: a component that throws is not switched off and is called again in
    // the next frame.
    EXPECT_EQ(rt.Log().Count(LogLevel::Exception), 2);
    EXPECT_TRUE(rt.LogContains("boom"));
}

TEST(Lifecycle, PauseAndQuitReachActiveComponents) {
    struct Listens : Behaviour {
        std::vector<std::string> seen;
        void OnApplicationPause(bool paused) override { seen.push_back(paused ? "pause" : "resume"); }
        void OnApplicationQuit() override { seen.push_back("quit"); }
    };
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    auto& l = rt->CreateGameObject("a").AddComponent<Listens>();
    rt->SetPaused(true);
    rt->SetPaused(false);
    rt->Quit();
    // A second request must not repeat the hook; the listener sees a single quit.
    rt->Quit();
    EXPECT_EQ(l.seen, (std::vector<std::string>{"pause", "resume", "quit"}));
    EXPECT_TRUE(rt->IsQuitRequested());
}

TEST(Find, ComponentsOverActiveObjectsInCreationOrder) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    auto& a = rt->CreateGameObject("a").AddComponent<NoFrameHooks>();
    GameObject& hidden = rt->CreateGameObject("hidden");
    auto& h = hidden.AddComponent<NoFrameHooks>();
    // Hidden by its own flag. It is left out by default, and passing true brings it back at its
    // place in creation order, between a and b.
    hidden.SetActive(false);
    auto& b = rt->CreateGameObject("b").AddComponent<NoFrameHooks>();
    EXPECT_EQ(rt->FindObjectsOfType<NoFrameHooks>(), (std::vector<NoFrameHooks*>{&a, &b}));
    EXPECT_EQ(rt->FindObjectsOfType<NoFrameHooks>(true), (std::vector<NoFrameHooks*>{&a, &h, &b}));
    EXPECT_EQ(rt->FindObjectOfType<NoFrameHooks>(), &a);
}

TEST(Find, AncestorsNearestFirstAndDescendantsDepthFirst) {
    struct Marker : Component {};
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    GameObject& root = rt->CreateGameObject("root");
    GameObject& mid = rt->CreateGameObject("mid", &root.GetTransform());
    GameObject& leafA = rt->CreateGameObject("leafA", &mid.GetTransform());
    GameObject& other = rt->CreateGameObject("other", &root.GetTransform());
    auto& mRoot = root.AddComponent<Marker>();
    auto& mMid = mid.AddComponent<Marker>();
    auto& mLeaf = leafA.AddComponent<Marker>();
    auto& mOther = other.AddComponent<Marker>();

    EXPECT_EQ(leafA.GetComponentInParent<Marker>(), &mLeaf) << "the object itself comes first";
    leafA.GetComponents<Marker>();
    // Starts the search from mid, the parent of leafA, so mid's own marker is the nearest.
    EXPECT_EQ(leafA.GetTransform().GetParent()->GetGameObject().GetComponentInParent<Marker>(), &mMid);
    // Depth first puts leafA, a grandchild below mid, ahead of other, a direct child of root.
    EXPECT_EQ(root.GetComponentsInChildren<Marker>(), (std::vector<Marker*>{&mRoot, &mMid, &mLeaf, &mOther}));

    // This makes leafA inactive in the hierarchy as well, so the default search below root loses
    // both markers. Searching upwards from leafA passes over leafA itself and mid, and ends at
    // root.
    mid.SetActive(false);
    EXPECT_EQ(root.GetComponentsInChildren<Marker>(), (std::vector<Marker*>{&mRoot, &mOther}));
    EXPECT_EQ(root.GetComponentsInChildren<Marker>(true), (std::vector<Marker*>{&mRoot, &mMid, &mLeaf, &mOther}));
    EXPECT_EQ(leafA.GetComponentInParent<Marker>(), &mRoot) << "inactive ancestors are skipped";
    EXPECT_EQ(leafA.GetComponentInParent<Marker>(true), &mLeaf);
}

TEST(Statics, OnePerRuntimeCreatedOnFirstUse) {
    struct Counter {
        int value = 0;
    };
    Testing::TestRuntime a("a"), b("b");
    // Static creates the counter in runtime a on first use and returns the same one afterwards.
    // Runtime b gets its own, still at 0.
    a->Static<Counter>().value = 3;
    EXPECT_EQ(a->Static<Counter>().value, 3);
    EXPECT_EQ(b->Static<Counter>().value, 0);
    // FindStatic looks without creating, so it can answer null where Static would build an
    // instance.
    EXPECT_EQ(b->FindStatic<Runtime>(), nullptr);
}

namespace {
template <int N>
struct LateSystem : RuntimeSystem {
    LateSystem() : RuntimeSystem(SystemSlot::InputSample) {}
    int samples = 0;
    void OnInputSample() override { ++samples; }
};
// Creates sixteen more systems during its first input sample, which grows the system list
// while the runtime walks it.
struct SpawningSystem : RuntimeSystem {
    explicit SpawningSystem(Runtime& rt) : RuntimeSystem(SystemSlot::InputSample), rt(rt) {}
    Runtime& rt;
    bool spawned = false;
    void OnInputSample() override {
        if (std::exchange(spawned, true)) return;
        [&]<int... I>(std::integer_sequence<int, I...>) { (rt.Static<LateSystem<I>>(), ...); }
        (std::make_integer_sequence<int, 16>{});
    }
};
}  // namespace

TEST(Statics, SystemsCreatedDuringAPassJoinThatPass) {
    Testing::TestRuntime rt;
    rt->Static<SpawningSystem>();
    rt.Step();
    // The new systems use the same Input slot as their creator and must be sampled in the pass
    // that created them, once and not twice. The first and last are checked, so neither end of the
    // grown list is missed.
    EXPECT_EQ(rt->Static<LateSystem<0>>().samples, 1);
    EXPECT_EQ(rt->Static<LateSystem<15>>().samples, 1);
    rt.Step();
    EXPECT_EQ(rt->Static<LateSystem<15>>().samples, 2);
}

// Finds between changes of every kind answer as a walk of every object would: asked for again
// and again (as the drivers of bots do every frame), never an answer from before the change.
TEST(Find, EachAnswerFollowsTheChangesBeforeIt) {
    struct Base : Component {};
    struct Derived : Base {};
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    using List = std::vector<Base*>;
    // Repeats the same query after every change, so an answer remembered from an earlier call
    // would show up as a mismatch.
    auto find = [&] { return rt->FindObjectsOfType<Base>(); };

    GameObject& first = rt->CreateGameObject("first");
    Base& a = first.AddComponent<Base>();
    EXPECT_EQ(find(), (List{&a}));
    // Nothing has changed since the previous call, so this covers asking again without a change
    // between.
    EXPECT_EQ(find(), (List{&a}));

    GameObject& second = rt->CreateGameObject("second");
    EXPECT_EQ(find(), (List{&a})) << "an object without one changes nothing";
    Derived& d = second.AddComponent<Derived>();
    EXPECT_EQ(find(), (List{&a, &d})) << "a derived type is one too";
    // Added after d but listed before it, because the order goes by object first and by component
    // within the object second.
    Base& a2 = first.AddComponent<Base>();
    EXPECT_EQ(find(), (List{&a, &a2, &d})) << "objects in creation order, components in their order";
    EXPECT_EQ(rt->FindObjectOfType<Derived>(), &d);

    second.SetActive(false);
    EXPECT_EQ(find(), (List{&a, &a2}));
    EXPECT_EQ(rt->FindObjectsOfType<Base>(true), (List{&a, &a2, &d}));
    EXPECT_EQ(rt->FindObjectOfType<Derived>(), nullptr);
    second.SetActive(true);
    EXPECT_EQ(find(), (List{&a, &a2, &d}));

    GameObject& child = rt->CreateGameObject("child", &second.GetTransform());
    Base& c = child.AddComponent<Base>();
    EXPECT_EQ(find(), (List{&a, &a2, &d, &c}));
    // The child's own flag stays true, so the activation of its parent below is enough to make it
    // findable again.
    second.SetActive(false);
    EXPECT_EQ(find(), (List{&a, &a2})) << "a child of an inactive parent is not found";
    second.SetActive(true);

    // Destroys one component of the first object; a2 on the same object must remain after the
    // step.
    rt->Destroy(a);
    EXPECT_EQ(find(), (List{&a, &a2, &d, &c})) << "destruction waits for the end of the frame";
    rt.Step();
    EXPECT_EQ(find(), (List{&a2, &d, &c}));
    // Takes d with the object and c with its child, leaving a2 as the sole match.
    rt->Destroy(second);
    rt.Step();
    EXPECT_EQ(find(), (List{&a2})) << "a freed object's components are gone, its children's too";

    {
        Runtime::CreationBatch batch(*rt);
        rt->CreateGameObject("dropped").AddComponent<Base>();
        EXPECT_EQ(find(), (List{&a2})) << "not while its batch is open";
        // Discards the object when the batch closes, instead of releasing it into the runtime.
        batch.Abandon();
    }
    EXPECT_EQ(find(), (List{&a2})) << "an abandoned batch leaves nothing behind";
    // Declared outside the batch so the pointer can still be compared once the batch has closed.
    Base* kept = nullptr;
    {
        Runtime::CreationBatch batch(*rt);
        kept = &rt->CreateGameObject("kept").AddComponent<Base>();
        EXPECT_EQ(find(), (List{&a2}));
    }
    EXPECT_EQ(find(), (List{&a2, kept})) << "found once its batch is closed";
}
