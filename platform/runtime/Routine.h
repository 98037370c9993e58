#pragma once
// Timed routines: coroutines owned by a component that wait in game time or frames. The runtime
// resumes them once per frame after the per-frame hooks; they stop, without running further,
// when their owner is destroyed or its object deactivated.
//
//   Routine Blink(SpriteRenderer& sprite) {
//       for (;;) { sprite.SetVisible(!sprite.IsVisible()); co_await WaitForSeconds{0.5f}; }
//   }
//   StartRoutine(Blink(sprite));

#include <coroutine>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

#include "platform/runtime/Task.h"

namespace Engine {

// What a suspended routine waits for.
struct RoutineWait {
    enum class Kind { NextFrame, Frame, GameTime, RealTime, Until };
    Kind kind = Kind::NextFrame;
    int frame = 0;         // Frame: resume when the frame count reaches it
    double time = 0;       // GameTime / RealTime: resume once the clock reaches it
    std::function<bool()> until;
};

template <class T> inline constexpr bool IsTask = false;
template <class T> inline constexpr bool IsTask<Task<T>> = true;

class Routine {
public:
    struct promise_type {
        RoutineWait wait;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        // Awaiting a task inside a routine polls it each frame, so a routine stopped meanwhile
        // is never resumed by the task.
        template <class T>
        auto await_transform(const Task<T>& task);
        template <class A>
            requires(!IsTask<std::remove_cvref_t<A>>)
        A&& await_transform(A&& awaiter) { return std::forward<A>(awaiter); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : m_handle(h) {}
    Routine(Routine&& o) noexcept : m_handle(std::exchange(o.m_handle, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (m_handle) m_handle.destroy();
            m_handle = std::exchange(o.m_handle, {});
        }
        return *this;
    }
    ~Routine() {
        if (m_handle) m_handle.destroy();
    }

    Handle Release() { return std::exchange(m_handle, {}); }

private:
    Handle m_handle;
};

// The awaitables a routine yields on. Each sets the routine's wait condition.
struct WaitForSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

struct WaitForSecondsRealtime {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

struct WaitFrames {
    int frames = 1;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

struct NextFrame : WaitFrames {
    NextFrame() : WaitFrames{1} {}
};

struct WaitUntil {
    std::function<bool()> condition;
    bool await_ready() const { return condition(); }
    void await_suspend(Routine::Handle h) const {
        h.promise().wait = {RoutineWait::Kind::Until, 0, 0, condition};
    }
    void await_resume() const noexcept {}
};

template <class T>
auto Routine::promise_type::await_transform(const Task<T>& task) {
    struct TaskWait {
        Task<T> task;
        bool await_ready() const { return task.IsCompleted(); }
        void await_suspend(Handle h) const {
            Task<T> t = task;
            h.promise().wait = {RoutineWait::Kind::Until, 0, 0, [t] { return t.IsCompleted(); }};
        }
        decltype(auto) await_resume() const { return task.Result(); }
    };
    return TaskWait{task};
}

}  // namespace Engine
