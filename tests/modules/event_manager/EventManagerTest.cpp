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
    std::vector<std::string>* journal = nullptr;
    std::function<void()> during = nullptr;
    void OnEnded(const GameEnded&) { Note(); }
    void OnSpawned(const PlayerSpawned&) { Note(); }
    void OnAny(const GameEvent&) { Note(); }
    void Note() {
        journal->push_back(name);
        if (during) during();
    }
};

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
    EXPECT_EQ(journal, (std::vector<std::string>{"A", "B"}));

    bus.RemoveListener(EventManager::Delegate<&Listener::OnEnded>(&a));
    EXPECT_FALSE(bus.HasListenersFor(typeid(GameEnded)));
    bus.RemoveListener(EventManager::Delegate<&Listener::OnEnded>(&c));  // never added: ignored
    bus.AddListener(EventManager::EventDelegate<GameEnded>());          // null: ignored
    bus.Raise(GameEnded(nullptr));
    EXPECT_EQ(journal.size(), 2u);
}

TEST_F(EventBus, ListenerSetIsFixedWhenTheRaiseBegins) {
    a.during = [&] {
        bus.RemoveListener(EventManager::Delegate<&Listener::OnEnded>(&b));
        bus.AddListener(EventManager::Delegate<&Listener::OnEnded>(&c));
    };
    bus.AddListener(EventManager::Delegate<&Listener::OnEnded>(&a));
    bus.AddListener(EventManager::Delegate<&Listener::OnEnded>(&b));
    bus.Raise(GameEnded(nullptr));
    EXPECT_EQ(journal, (std::vector<std::string>{"A", "B"})) << "B removed too late, C added too late";
    journal.clear();
    a.during = nullptr;
    bus.Raise(GameEnded(nullptr));
    EXPECT_EQ(journal, (std::vector<std::string>{"A", "C"}));
}

TEST_F(EventBus, InnerRaiseIsDeliveredBeforeTheOuterGoesOn) {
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
    EXPECT_THROW(bus.Raise(GameEnded(nullptr)), std::runtime_error);
    EXPECT_EQ(journal, (std::vector<std::string>{"A"}));
    a.during = nullptr;
    journal.clear();
    bus.Raise(GameEnded(nullptr));
    EXPECT_EQ(journal, (std::vector<std::string>{"A", "B"}));
}

TEST(EventBusRuntime, EachRuntimeHasItsOwnBus) {
    Testing::TestRuntime one("one"), two("two");
    std::vector<std::string> journal;
    Listener a{"A", &journal};
    {
        Engine::Runtime::Scope scope(*one);
        EventManager::Instance().AddListener(EventManager::Delegate<&Listener::OnEnded>(&a));
    }
    Engine::Runtime::Scope scope(*two);
    EventManager::Instance().Raise(GameEnded(nullptr));
    EXPECT_TRUE(journal.empty());
}
