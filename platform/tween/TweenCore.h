#pragma once
// The state behind a tween handle (internal to platform/tween). TweenRunner owns the cores;
// handles find them by slot and generation.
//
// Time model: `elapsed` is the time since the start, across loops, without the delay. Goto
// puts a tween at any elapsed time and renders it there: value tweens compute their value,
// sequences move their children from where the timeline was to where it is now (forward in
// insertion order, backward in reverse order), so going back over a stretch undoes it.

#include <functional>
#include <memory>
#include <vector>

#include "platform/runtime/Math.h"
#include "platform/tween/Tween.h"

namespace Engine {

class SequenceCore;

class TweenCore {
public:
    virtual ~TweenCore() = default;

    // --- settings ---
    float duration = 0;
    float delay = 0;
    int loops = 1;  // -1: endless
    LoopType loopType = LoopType::Restart;
    Ease ease = DEFAULT_EASE;
    float overshoot = DEFAULT_OVERSHOOT;
    float period = 0;  // seconds; 0: the curve's default
    std::function<float(float)> customEase;
    bool relative = false;
    bool autoKill = true;
    bool unscaled = false;
    float timeScale = 1;
    TweenId id;
    TweenId target;
    std::shared_ptr<Object*> link;
    std::function<void()> onStart, onUpdate, onStepComplete, onComplete, onKill;

    // --- state ---
    uint32_t slot = 0;
    uint32_t generation = 0;
    bool killed = false;
    bool playing = true;
    bool started = false;     // start values taken
    bool startFired = false;  // OnStart ran
    bool complete = false;
    SequenceCore* parent = nullptr;  // set while nested in a sequence
    double elapsed = 0;
    float elapsedDelay = 0;

    bool IsSequence() const { return m_isSequence; }
    // Whether the target and link still live (always true without them).
    bool Alive() const { return target.IsAlive() && (!link || *link); }
    double FullDuration() const;
    int CompletedLoops() const;
    // Puts the tween at `to` seconds (clamped to its length) and renders it there.
    void Goto(double to, bool callbacks);
    // Advances a playing root tween by dt seconds (after its delay).
    void Advance(float dt);

protected:
    explicit TweenCore(bool isSequence = false) : m_isSequence(isSequence) {}
    float EaseValue(float t) const;
    // Takes the start values; the first time the tween is rendered.
    virtual void Startup() {}
    // Renders the tween at progress t (0..1, already mirrored for backward yoyo loops) of
    // loop `loopIndex`; `loopChanged` tells that the previous render was in another loop.
    virtual void Render(float t, int loopIndex, bool loopChanged, bool callbacks) = 0;

private:
    bool m_isSequence;
    int m_lastLoopIndex = -1;
};

// Start + change * eased progress, for float, Vec2, Vec3 and Color.
template <class T>
class ValueTweenCore final : public TweenCore {
public:
    ValueTweenCore(std::function<T()> get, std::function<void(T)> set, T endValue)
        : getter(std::move(get)), setter(std::move(set)), end(endValue) {}

    std::function<T()> getter;
    std::function<void(T)> setter;
    T end;
    T start{};
    T change{};

protected:
    void Startup() override;
    void Render(float t, int loopIndex, bool loopChanged, bool callbacks) override;
};

// Changes only the alpha of a colour, keeping whatever colour the getter reads each time.
class AlphaTweenCore final : public TweenCore {
public:
    AlphaTweenCore(std::function<Color()> get, std::function<void(Color)> set, float endAlpha)
        : getter(std::move(get)), setter(std::move(set)), end(endAlpha) {}

    std::function<Color()> getter;
    std::function<void(Color)> setter;
    float end;
    float start = 0;

protected:
    void Startup() override { start = getter().a; }
    void Render(float t, int loopIndex, bool loopChanged, bool callbacks) override;
};

// Rotation by Euler angles (degrees) in one of the rotate modes.
class RotationTweenCore final : public TweenCore {
public:
    RotationTweenCore(std::function<Quat()> get, std::function<void(Quat)> set, Vec3 endEuler, RotateMode rotateMode)
        : getter(std::move(get)), setter(std::move(set)), end(endEuler), mode(rotateMode) {}

    std::function<Quat()> getter;
    std::function<void(Quat)> setter;
    Vec3 end;
    RotateMode mode;
    Quat startRotation;
    Vec3 startEuler;
    Vec3 change;

protected:
    void Startup() override;
    void Render(float t, int loopIndex, bool loopChanged, bool callbacks) override;
};

// A punch: the value jolts along a direction and springs back to where it started, through
// keys of decreasing strength (every second one backwards, scaled by elasticity).
class PunchTweenCore final : public TweenCore {
public:
    PunchTweenCore(std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 direction, float duration,
                   int vibrato, float elasticity);

    std::function<Vec3()> getter;
    std::function<void(Vec3)> setter;
    Vec3 start;
    std::vector<Vec3> keys;       // offsets from the start
    std::vector<float> keyEnds;   // end of each key's segment, as a fraction of the duration

protected:
    void Startup() override { start = getter(); }
    void Render(float t, int loopIndex, bool loopChanged, bool callbacks) override;
};

class SequenceCore final : public TweenCore {
public:
    SequenceCore() : TweenCore(true) { ease = DEFAULT_SEQUENCE_EASE; }

    struct Item {
        float start = 0;
        float length = 0;
        TweenCore* tween = nullptr;  // owned by the runner; null for a callback
        std::function<void()> callback;
    };
    std::vector<Item> items;
    float lastInsert = 0;  // start of the last item added, for Join

    void Add(Item item);
    void Shift(float seconds);

protected:
    void Render(float t, int loopIndex, bool loopChanged, bool callbacks) override;

private:
    void RunTo(double local, bool callbacks);
    double m_local = -1;  // where the timeline was last rendered; -1 before the start
    bool m_lastBackward = false;
};

}  // namespace Engine
