#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/Harness.h"

using namespace Engine;

namespace {

// What the systems of one runtime were called for, in call order.
struct Journal {
    std::vector<std::pair<std::string, std::string>> calls;  // phase, system

    // The systems called in one phase, space-separated.
    std::string Order(const std::string& phase) const {
        // Repeated calls are kept, so a phase that ran twice lists its systems twice, and a phase
        // that never ran gives an empty string.
        std::string out;
        for (auto& [p, who] : calls)
            if (p == phase) out += (out.empty() ? "" : " ") + who;
        return out;
    }
};

const char* SlotName(SystemSlot slot) {
    switch (slot) {
        case SystemSlot::Dispatch: return "room";
        case SystemSlot::Participants: return "bots";
        case SystemSlot::FixedStep: return "physics";
        case SystemSlot::InputSample: return "input";
        case SystemSlot::UiEvents: return "ui";
        case SystemSlot::Tweens: return "tweens";
        case SystemSlot::Render: return "renderer";
        case SystemSlot::Quit: return "last";
    }
    return "?";
}

// A system in slot S that notes every call into the runtime's journal; N tells apart several
// systems of one slot. Hooks run the test's actions, if any, after noting the call.
template <SystemSlot S, int N = 0>
struct Probe : RuntimeSystem {
    // N = 0 leaves the bare slot name, so the second tween probe is "tweens#2" while a lone one is
    // "tweens".
    explicit Probe(Runtime& rt)
        : RuntimeSystem(S),
          rt(rt),
          journal(rt.Static<Journal>()),
          name(std::string(SlotName(S)) + (N ? "#" + std::to_string(N) : "")) {}
    Runtime& rt;
    Journal& journal;
    std::string name;
    std::function<void(Runtime&)> onInput, onPause;

    void Note(const char* phase) { journal.calls.emplace_back(phase, name); }
    void OnNetworkDispatch() override { Note("dispatch"); }
    void OnFixedStep(float) override { Note("fixed"); }
    // Noting before the hook runs puts the creator's own entry ahead of those of the systems it
    // creates.
    void OnInputSample() override {
        Note("input");
        if (onInput) onInput(rt);
    }
    void OnTweens(float) override { Note("tweens"); }
    void OnStateSend() override { Note("send"); }
    void OnRender() override { Note("render"); }
    void OnSceneUnloading(int) override { Note("unloading"); }
    void OnSceneLoaded(int, const std::string&) override { Note("loaded"); }
    void OnPause(bool) override {
        Note("pause");
        if (onPause) onPause(rt);
    }
    void OnQuit() override { Note("quit"); }
};

}  // namespace

TEST(SystemOrder, EveryPhaseRunsTheSystemsInSlotOrderWhateverTheCreationOrder) {
    Testing::TestRuntime rt;
    rt->SetSceneBuilder([](Runtime&, const std::string&) { return true; });
    // Last slot first; the two tween systems in the order of their numbers.
    rt->Static<Probe<SystemSlot::Quit>>();
    rt->Static<Probe<SystemSlot::Render>>();
    rt->Static<Probe<SystemSlot::Tweens, 1>>();
    rt->Static<Probe<SystemSlot::UiEvents>>();
    rt->Static<Probe<SystemSlot::Tweens, 2>>();
    rt->Static<Probe<SystemSlot::InputSample>>();
    rt->Static<Probe<SystemSlot::FixedStep>>();
    rt->Static<Probe<SystemSlot::Participants>>();
    rt->Static<Probe<SystemSlot::Dispatch>>();

    const float fixed = rt->Time().fixedDeltaTime;
    rt.Step(1, fixed);  // one frame with exactly one fixed step
    rt->LoadSceneNow("Next");
    rt->SetPaused(true);
    rt->Quit();

    const std::string all = "room bots physics input ui tweens#1 tweens#2 renderer last";
    const Journal& journal = rt->Static<Journal>();
    for (const char* phase :
         {"dispatch", "fixed", "input", "tweens", "send", "render", "unloading", "loaded", "pause", "quit"}) {
        SCOPED_TRACE(phase);
        EXPECT_EQ(journal.Order(phase), all);
    }
}

TEST(SystemOrder, ASystemCreatedDuringAPassJoinsItInItsSlot) {
    using Creator = Probe<SystemSlot::InputSample>;    // creates the new system in its input sample
    using Bystander = Probe<SystemSlot::UiEvents>;     // runs after the creator
    struct Case {
        const char* name;
        std::function<void(Creator&, Bystander&)> arrange;
        const char* firstFrame;  // the input sample in the frame of the creation
        const char* nextFrame;
    };
    const Case cases[] = {
        {"later slot: runs in this pass",
         [](Creator& c, Bystander&) { c.onInput = [](Runtime& r) { r.Static<Probe<SystemSlot::Tweens>>(); }; },
         "input ui tweens", "input ui tweens"},
        {"creator's slot: runs in this pass, after the creator",
         [](Creator& c, Bystander&) { c.onInput = [](Runtime& r) { r.Static<Probe<SystemSlot::InputSample, 1>>(); }; },
         "input input#1 ui", "input input#1 ui"},
        {"earlier slot: first runs in the next pass",
         [](Creator& c, Bystander&) { c.onInput = [](Runtime& r) { r.Static<Probe<SystemSlot::Dispatch>>(); }; },
         "input ui", "room input ui"},
        {"earlier slot, from a walk nested in the pass: first runs in the next pass",
         [](Creator& c, Bystander& b) {
             c.onInput = [](Runtime& r) { r.SetPaused(!r.IsPaused()); };
             b.onPause = [](Runtime& r) { r.Static<Probe<SystemSlot::Dispatch>>(); };
         },
         "input ui", "room input ui"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::TestRuntime rt;
        Creator& creator = rt->Static<Creator>();
        Bystander& bystander = rt->Static<Bystander>();
        c.arrange(creator, bystander);
        Journal& journal = rt->Static<Journal>();
        rt.Step();
        EXPECT_EQ(journal.Order("input"), c.firstFrame);
        journal.calls.clear();
        rt.Step();
        EXPECT_EQ(journal.Order("input"), c.nextFrame);
    }
}
