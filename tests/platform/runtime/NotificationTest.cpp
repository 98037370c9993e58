/*
 * Checks that a notification identifies a callback by object and method, and that its list may
 * change while it is being invoked. The first test adds and removes through differently typed
 * pointers to one object; the second lets callbacks remove themselves from inside the call.
 */
#include <gtest/gtest.h>

#include "platform/runtime/Notification.h"

namespace {

// Has a virtual destructor and a field, so it takes up room at the front of Derived and pushes
// Listener to a later address.
struct Padding {
    virtual ~Padding() = default;
    int pad = 0;
};
struct Listener {
    virtual ~Listener() = default;
    int calls = 0;
    void OnValue(int v) { calls += v; }
};
// Listener sits after another base, so a Listener* differs from the object's own address.
struct Derived : Padding, Listener {};

}  // namespace

TEST(Notification, TheSameObjectAndMethodIsOneCallbackHoweverThePointerIsSpelt) {
    Derived object;
    Listener* asBase = &object;
    // The test means something only if the two raw addresses differ, so it stops here if they do
    // not.
    ASSERT_NE(static_cast<void*>(asBase), static_cast<void*>(&object));

    struct Case {
        const char* name;
        bool addThroughDerived;
    };
    for (Case c : {Case{"add derived, remove base", true}, Case{"add base, remove derived", false}}) {
        SCOPED_TRACE(c.name);
        // Both cases share the object, so the count starts afresh.
        object.calls = 0;
        Engine::Notification<int> notification;
        if (c.addThroughDerived) notification.Add<&Listener::OnValue>(&object);
        else notification.Add<&Listener::OnValue>(asBase);
        notification.Invoke(1);
        EXPECT_EQ(object.calls, 1);

        if (c.addThroughDerived) notification.Remove<&Listener::OnValue>(asBase);
        else notification.Remove<&Listener::OnValue>(&object);
        EXPECT_TRUE(notification.Empty());
        notification.Invoke(1);
        EXPECT_EQ(object.calls, 1);
    }
}

TEST(Notification, ACallbackRemovedDuringInvokeStillRunsThisTimeOnly) {
    struct Remover {
        Engine::Notification<int>* list = nullptr;
        int calls = 0;
        void OnValue(int) {
            ++calls;
            list->Remove<&Remover::OnValue>(this);
        }
    };
    Engine::Notification<int> notification;
    Remover a{&notification}, b{&notification};
    notification.Add<&Remover::OnValue>(&a);
    notification.Add<&Remover::OnValue>(&b);
    // Removing a while the list is being walked must not make the walk skip b.
    notification.Invoke(0);
    notification.Invoke(0);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 1);
    EXPECT_TRUE(notification.Empty());
}
