/*
 * Checks the event bus by subscribing listeners that write their names into a shared journal, so
 * one comparison shows who was called, how often and in what order. The bus is taken from
 * EventManager::Instance(), which answers for the runtime whose scope is entered, so a runtime and
 * a scope must exist first. Delegates are built afresh for both adding and removing, which makes
 * the tests depend on receiver and method as identity. Later tests act from inside a running
 * raise, through pointers to different base classes, and across two runtimes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/GameEvents.h"
#include "modules/event_manager/EventManager.h"
#include "tests/support/Harness.h"

using QEventManager::EventManager;
using QEventManager::GameEvent;

namespace {

// A listener that notes its name in a shared journal and can be told to act during a raise.
struct Listener {
    std::string name;
    // Borrowed, and dereferenced without a check in Note(), so it must be set before the listener
    // can be called.
    std::vector<std::string>* journal = nullptr;
    // Runs after the name is written, so a listener that raises, unsubscribes or throws here
    // already stands in the journal.
    std::function<void()> during = nullptr;
    void OnEnded(const GameEnded&) { Note(); }
    void OnSpawned(const PlayerSpawned&) { Note(); }
    void OnAny(const GameEvent&) { Note(); }
    void Note() {
        journal->push_back(name);
        if (during) during();
    }
};

// Member order matters: the runtime is built first, then its scope is entered, and only then can
// the bus be fetched. Destruction runs backwards, so the scope is left before the runtime goes.
struct EventBus : ::testing::Test {
    Testing::TestRuntime rt;
    Engine::Runtime::Scope scope{*rt};
    EventManager& bus = EventManager::Instance();
    std::vector<std::string> journal;
    Listener a{"A", &journal}, b{"B", &journal}, c{"C", &journal}, x{"X", &journal}, y{"Y", &journal};
};

}  // namespace

TEST_F(EventBus, SameReceiverAndMethodRegistersOnceAndOneRemovalUnsubscribes) {
    bus.AddListener(EventManager::Delegate<&Listener::OnEnded>(&a));
    bus.AddListener(EventManager::Delegate<&Listener::OnEnded>(&b));
    bus.AddListener(EventManager::Delegate<&Listener::OnEnded>(&a));  // a fresh callback, same identity
    bus.Raise(GameEnded(nullptr));
    EXPECT_EQ(journal, (std::vector<std::string>{"A", "B"})) << "the first subscription keeps its place";

    journal.clear();
    bus.RemoveListener(EventManager::Delegate<&Listener::OnEnded>(&a));
    bus.Raise(GameEnded(nullptr));
    EXPECT_EQ(journal, (std::vector<std::string>{"B"}));
}

TEST_F(EventBus, ExactTypeOnlyAndEmptyTypesDisappear) {
    bus.AddListener(EventManager::Delegate<&Listener::OnEnded>(&a));
    bus.AddListener(EventManager::Delegate<&Listener::OnAny>(&b));
    bus.Raise(GameEnded(nullptr));
    bus.Raise(GameEvent());
    bus.Raise(PlayerSpawned(nullptr));  // nobody listens: nothing happens
    // GameEnded gives A and the plain GameEvent gives B. Had GameEnded also reached the GameEvent
    // listener, there would be a third entry.
    EXPECT_EQ(journal, (std::vector<std::string>{"A", "B"}));

    bus.RemoveListener(EventManager::Delegate<&Listener::OnEnded>(&a));
    // a was the only listener for GameEnded. b is still subscribed, but to GameEvent, and does not
    // count here.
    EXPECT_FALSE(bus.HasListenersFor(typeid(GameEnded)));
    bus.RemoveListener(EventManager::Delegate<&Listener::OnEnded>(&c));  // never added: ignored
    bus.AddListener(EventManager::EventDelegate<GameEnded>());          // null: ignored
    bus.Raise(GameEnded(nullptr));
    EXPECT_EQ(journal.size(), 2u);
}

TEST_F(EventBus, ListenerSetIsFixedWhenTheRaiseBegins) {
    // Runs in the middle of the first raise, after A is noted and before B's turn, so both changes
    // hit a raise under way.
    a.during = [&] {
        bus.RemoveListener(EventManager::Delegate<&Listener::OnEnded>(&b));
        bus.AddListener(EventManager::Delegate<&Listener::OnEnded>(&c));
    };
    bus.AddListener(EventManager::Delegate<&Listener::OnEnded>(&a));
    bus.AddListener(EventManager::Delegate<&Listener::OnEnded>(&b));
    bus.Raise(GameEnded(nullptr));
    EXPECT_EQ(journal, (std::vector<std::string>{"A", "B"})) << "B removed too late, C added too late";
    journal.clear();
    // Without this the second raise would change the subscriptions again. The list now holds a and
    // c, as the first raise left it.
    a.during = nullptr;
    bus.Raise(GameEnded(nullptr));
    EXPECT_EQ(journal, (std::vector<std::string>{"A", "C"}));
}

TEST_F(EventBus, InnerRaiseIsDeliveredBeforeTheOuterGoesOn) {
    // A is noted before the inner raise starts, X and Y are noted within it, and B follows only
    // when it has returned.
    a.during = [&] { bus.Raise(PlayerSpawned(nullptr)); };
    bus.AddListener(EventManager::Delegate<&Listener::OnEnded>(&a));
    bus.AddListener(EventManager::Delegate<&Listener::OnEnded>(&b));
    bus.AddListener(EventManager::Delegate<&Listener::OnSpawned>(&x));
    bus.AddListener(EventManager::Delegate<&Listener::OnSpawned>(&y));
    bus.Raise(GameEnded(nullptr));
    EXPECT_EQ(journal, (std::vector<std::string>{"A", "X", "Y", "B"}));
}

TEST_F(EventBus, AFailingListenerEndsTheRaiseButNotTheBus) {
    a.during = [] { throw std::runtime_error("listener failed"); };
    bus.AddListener(EventManager::Delegate<&Listener::OnEnded>(&a));
    bus.AddListener(EventManager::Delegate<&Listener::OnEnded>(&b));
    // The exception passes out of Raise to the caller and b is not reached. The second raise below
    // shows that both subscriptions outlive it.
    EXPECT_THROW(bus.Raise(GameEnded(nullptr)), std::runtime_error);
    EXPECT_EQ(journal, (std::vector<std::string>{"A"}));
    a.during = nullptr;
    journal.clear();
    bus.Raise(GameEnded(nullptr));
    EXPECT_EQ(journal, (std::vector<std::string>{"A", "B"}));
}

namespace {

// A listener base that is reached through derived objects; in `Mixed` it is not the first base,
// so a pointer to it differs from a pointer to the whole object.
struct Hearing {
    virtual ~Hearing() = default;
    std::string name;
    std::vector<std::string>* journal = nullptr;
    void OnEnded(const GameEnded&) { journal->push_back(name); }
};
struct Single : Hearing {};
// Its virtual destructor and data take up room at the front of Mixed, which moves the Hearing part
// to another address.
struct Padding {
    virtual ~Padding() = default;
    int unused[4] = {};
};
struct Mixed : Padding, Hearing {};

}  // namespace

TEST_F(EventBus, TheSameObjectAndMethodIsOneCallbackHoweverThePointerIsSpelt) {
    Single single;
    Mixed mixed;
    // Guards the premise: with equal addresses the "second base" case would pass without testing
    // any pointer adjustment.
    ASSERT_NE(static_cast<void*>(static_cast<Hearing*>(&mixed)), static_cast<void*>(&mixed));
    struct Case {
        const char* name;
        // Adds or removes a fresh callback, built from a pointer to the listener base or to
        // the receiver's own class.
        std::function<void(bool add, bool throughBase)> subscribe;
    };
    // Taking the receiver as auto& keeps its own class, so whole is a Single* or a Mixed* and the
    // cast to Hearing* below is a real conversion for Mixed.
    auto caseFor = [&](const char* name, auto& receiver) {
        receiver.name = name;
        receiver.journal = &journal;
        auto* whole = &receiver;
        // whole is captured by value because the callback outlives this call. The receivers
        // themselves live until the test ends.
        return Case{name, [this, whole](bool add, bool throughBase) {
                        auto del = throughBase ? EventManager::Delegate<&Hearing::OnEnded>(static_cast<Hearing*>(whole))
                                               : EventManager::Delegate<&Hearing::OnEnded>(whole);
                        if (add) bus.AddListener(del);
                        else bus.RemoveListener(del);
                    }};
    };
    for (const Case& c : {caseFor("single", single), caseFor("second base", mixed)}) {
        SCOPED_TRACE(c.name);
        // Both orders are tried: added through the own class and removed through the base, then
        // the other way round.
        for (bool addThroughBase : {false, true}) {
            journal.clear();
            c.subscribe(true, addThroughBase);
            c.subscribe(true, !addThroughBase);  // the other spelling: already there
            bus.Raise(GameEnded(nullptr));
            EXPECT_EQ(journal, std::vector<std::string>{c.name}) << "called once, on the right object";
            c.subscribe(false, !addThroughBase);  // removed through the other spelling
            EXPECT_EQ(bus.ListenerCount(), 0u);
            bus.Raise(GameEnded(nullptr));
            EXPECT_EQ(journal, std::vector<std::string>{c.name}) << "nothing left to call";
        }
    }
}

TEST(EventBusRuntime, EachRuntimeHasItsOwnBus) {
    Testing::TestRuntime one("one"), two("two");
    std::vector<std::string> journal;
    Listener a{"A", &journal};
    {
        // The inner scope ends before the second runtime's is entered. The subscription stays with
        // the first bus, so the raise on the second finds nobody.
        Engine::Runtime::Scope scope(*one);
        EventManager::Instance().AddListener(EventManager::Delegate<&Listener::OnEnded>(&a));
    }
    Engine::Runtime::Scope scope(*two);
    EventManager::Instance().Raise(GameEnded(nullptr));
    EXPECT_TRUE(journal.empty());
}
