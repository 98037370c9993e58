#pragma once
// Handles to tweens and sequences, with chainable settings:
//
//   Move(transform, {1, 2, 0}, 0.5f).SetEase(Ease::InOutQuad).SetLoops(2, LoopType::Yoyo).SetId(this);
//   Sequence s = Tweens::Sequence();
//   s.AppendInterval(0.5f).Append(fade).Join(recolour).OnComplete([this] { Done(); });
//
// A tween is owned by the runtime's TweenRunner and advanced once per frame (step 7 of the
// frame) by scaled game time, or unscaled time after SetUpdate(true). A tween made before the
// runner's pass of a frame advances in that pass by the frame's whole delta; one made during
// the pass (in a tween callback) starts in the next frame. Settings apply when made before the
// tween first advances. A handle to a tween that was killed (or completed and auto-killed)
// reads as inactive, and every call on it does nothing.
//
// Timing: a tween waits `delay`, then plays `loops` loops of `duration` seconds (-1: forever).
// Restart loops jump back to the start, Yoyo loops play every second loop backwards,
// Incremental loops go on from where the last loop ended. Callbacks: OnStart (first play after
// the delay), OnUpdate (every advance), OnStepComplete (every loop end), OnComplete (last
// loop end; never for endless loops), OnKill (when it is killed, also after completing).
//
// A tween tied to a target (the shortcuts tie to their transform; SetTarget / SetLink do so by
// hand) is killed silently, with no callback, as soon as a pass finds the target destroyed;
// it never reads or writes a destroyed object. Inside a sequence such a tween is skipped.

#include <cstdint>
#include <functional>

#include "platform/tween/Ease.h"
#include "platform/tween/TweenId.h"

namespace Engine {

class GameObject;
class TweenCore;
class TweenRunner;

enum class LoopType { Restart, Yoyo, Incremental };

// How a rotation tween turns from the start to the end orientation (Euler angles in degrees):
//   Fast           each angle takes the shorter way round (never more than 180 degrees)
//   FastBeyond360  each angle turns the full difference (720 = two turns)
//   WorldAxisAdd   the end value is added about the world axes
//   LocalAxisAdd   the end value is added about the object's own axes
enum class RotateMode { Fast, FastBeyond360, WorldAxisAdd, LocalAxisAdd };

class Tween {
public:
    Tween() = default;

    bool IsActive() const { return Core() != nullptr; }
    explicit operator bool() const { return IsActive(); }
    bool IsPlaying() const;
    bool IsComplete() const;
    // Seconds, without the delay; with loops infinite for endless tweens.
    float Duration(bool includeLoops = true) const;
    float Elapsed(bool includeLoops = true) const;
    float ElapsedPercentage(bool includeLoops = true) const;
    int CompletedLoops() const;
    int Loops() const;
    const TweenId& Id() const;

    // Calls on a tween inside a sequence are ignored (the sequence drives it).
    void Kill(bool complete = false);
    // Jumps to the end (OnComplete runs; auto-kill follows). Does nothing to endless tweens.
    void Complete();
    void Pause();
    void Play();
    void TogglePause();
    // Back to the start and playing; the delay runs again if includeDelay.
    void Restart(bool includeDelay = true);
    // Back to the start, paused.
    void Rewind();
    // To `seconds` since the start (across loops, without the delay).
    void Goto(float seconds, bool andPlay = false);

    Tween& SetEase(Ease ease, float overshootOrAmplitude = DEFAULT_OVERSHOOT, float period = 0);
    // A curve of its own: progress 0..1 in, eased value out.
    Tween& SetEase(std::function<float(float)> curve);
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    Tween& SetDelay(float seconds);
    Tween& SetId(TweenId id);
    // Ties the tween to an object (also what Kill / Complete by target find).
    Tween& SetTarget(TweenId target);
    // Ties the tween's life to an object without changing its target.
    Tween& SetLink(const GameObject& object);
    // The end value is taken relative to the start value (start + end).
    Tween& SetRelative(bool relative = true);
    // Keep the tween after it completes (so it can be restarted); on by default.
    Tween& SetAutoKill(bool autoKill = true);
    // true: advance by unscaled time, ignoring the game's time scale.
    Tween& SetUpdate(bool unscaledTime);
    Tween& SetTimeScale(float scale);

    Tween& OnStart(std::function<void()> callback);
    Tween& OnUpdate(std::function<void()> callback);
    Tween& OnStepComplete(std::function<void()> callback);
    Tween& OnComplete(std::function<void()> callback);
    Tween& OnKill(std::function<void()> callback);

    bool operator==(const Tween& other) const = default;

protected:
    friend class TweenRunner;
    friend class Sequence;
    Tween(TweenRunner* runner, uint32_t slot, uint32_t generation)
        : m_runner(runner), m_slot(slot), m_generation(generation) {}
    TweenCore* Core() const;
    // The core if it is a root tween that may be controlled.
    TweenCore* ControllableCore() const;

    TweenRunner* m_runner = nullptr;
    uint32_t m_slot = 0;
    uint32_t m_generation = 0;
};

// Tweens, intervals and callbacks on one timeline. A tween added to a sequence is driven by it
// (its own delay shifts it on the timeline; endless loops count as one); add tweens right
// after making them, before they first advance. Sequences ease linearly by default.
class Sequence : public Tween {
public:
    Sequence() = default;

    // At the end of the timeline.
    Sequence& Append(const Tween& tween);
    // At the start time of the last tween, interval or callback added.
    Sequence& Join(const Tween& tween);
    Sequence& Insert(float atSeconds, const Tween& tween);
    // At the start, moving everything else later by its length.
    Sequence& Prepend(const Tween& tween);
    Sequence& AppendInterval(float seconds);
    Sequence& PrependInterval(float seconds);
    Sequence& AppendCallback(std::function<void()> callback);
    Sequence& InsertCallback(float atSeconds, std::function<void()> callback);
    Sequence& PrependCallback(std::function<void()> callback);

    Sequence& SetEase(Ease ease, float overshootOrAmplitude = DEFAULT_OVERSHOOT, float period = 0) { Tween::SetEase(ease, overshootOrAmplitude, period); return *this; }
    Sequence& SetLoops(int loops, LoopType type = LoopType::Restart) { Tween::SetLoops(loops, type); return *this; }
    Sequence& SetDelay(float seconds) { Tween::SetDelay(seconds); return *this; }
    Sequence& SetId(TweenId id) { Tween::SetId(std::move(id)); return *this; }
    Sequence& SetTarget(TweenId target) { Tween::SetTarget(std::move(target)); return *this; }
    Sequence& SetLink(const GameObject& object) { Tween::SetLink(object); return *this; }
    Sequence& SetAutoKill(bool autoKill = true) { Tween::SetAutoKill(autoKill); return *this; }
    Sequence& SetUpdate(bool unscaledTime) { Tween::SetUpdate(unscaledTime); return *this; }
    Sequence& SetTimeScale(float scale) { Tween::SetTimeScale(scale); return *this; }
    Sequence& OnStart(std::function<void()> callback) { Tween::OnStart(std::move(callback)); return *this; }
    Sequence& OnUpdate(std::function<void()> callback) { Tween::OnUpdate(std::move(callback)); return *this; }
    Sequence& OnStepComplete(std::function<void()> callback) { Tween::OnStepComplete(std::move(callback)); return *this; }
    Sequence& OnComplete(std::function<void()> callback) { Tween::OnComplete(std::move(callback)); return *this; }
    Sequence& OnKill(std::function<void()> callback) { Tween::OnKill(std::move(callback)); return *this; }

private:
    friend class TweenRunner;
    Sequence(TweenRunner* runner, uint32_t slot, uint32_t generation) : Tween(runner, slot, generation) {}
};

}  // namespace Engine
