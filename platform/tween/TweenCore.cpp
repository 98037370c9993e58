/*
 * Turns elapsed time into property values. Advance uses up the delay, fires OnStart and passes the
 * new time to Goto, which works out the loop and the progress within it, calls the core's Render
 * and then runs the callbacks. Value, alpha, rotation and punch cores write through their setter,
 * while a sequence moves a playhead and calls Goto on the children it touches. Since a callback
 * can kill the tween, the killed flag is checked again after each step that may run one.
 */
#include "platform/tween/TweenCore.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Engine {

namespace {
// Loops crossed in one advance that each get an OnStepComplete; more (a huge step) count once.
constexpr int MAX_STEP_CALLBACKS = 16;
// Frame deltas and durations are floats: a tween that is this close to its end has reached it,
// instead of taking one more frame for a rounding error.
constexpr double END_TOLERANCE = 1e-6;

template <class T> T Minus(T a, T b) { return a - b; }
// Overload resolution prefers this plain function to the template, so Color is subtracted channel
// by channel.
Color Minus(Color a, Color b) { return {a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a}; }
}  // namespace

// ---------------------------------------------------------------- TweenCore

double TweenCore::FullDuration() const {
    // With an infinite length the end test in Goto can never succeed for an endless tween.
    if (loops < 0) return std::numeric_limits<double>::infinity();
    return double(duration) * std::max(loops, 1);
}

int TweenCore::CompletedLoops() const {
    int loopCount = std::max(loops, 1);
    // A zero length cannot be divided by, so either no loop is done or all are. Otherwise whole
    // loops are counted: 1.2 seconds at a duration of 0.5 gives 2.
    if (duration <= 0) return complete ? loopCount : 0;
    if (loops >= 0 && elapsed >= FullDuration()) return loopCount;
    return int(std::floor(elapsed / duration));
}

float TweenCore::EaseValue(float t) const {
    if (customEase) return customEase(t);
    // The period is set in seconds, but Evaluate wants a fraction of the duration: 0.6 over a
    // duration of 2 gives 0.3. Passing 0 selects the default there.
    float fraction = period > 0 && duration > 0 ? period / duration : 0.0f;
    return Evaluate(ease, t, overshoot, fraction);
}

void TweenCore::Goto(double to, bool callbacks) {
    if (killed || !Alive()) return;
    // The start value is read at the first move and not at creation, so the tween leaves from
    // wherever the property is by then.
    if (!started) {
        started = true;
        Startup();
    }
    int loopCount = std::max(loops, 1);
    double total = FullDuration();
    to = std::max(to, 0.0);
    bool atEnd = loops >= 0 && to >= total - END_TOLERANCE;
    if (atEnd) to = total;
    // Must be taken before elapsed and complete change, because CompletedLoops reads both.
    int before = CompletedLoops();
    elapsed = to;

    // These defaults stand for an endless tween of zero length, which stays at the end of its
    // first loop.
    int loopIndex = 0;
    float t = 1;
    if (duration > 0 && !atEnd) {
        double done = std::floor(to / duration);
        loopIndex = int(done);
        t = float((to - done * duration) / duration);
    } else if (atEnd) {
        // The exact end belongs to the last loop at progress 1. With 2 loops of 1 second, dividing
        // 2 by 1 would name a third loop at progress 0 and show the start value.
        loopIndex = loopCount - 1;
    }
    bool backward = loopType == LoopType::Yoyo && (loopIndex % 2) == 1;
    // Only a step forward into a later loop counts, so the first render and a jump back do not
    // make a sequence finish its previous loop.
    bool loopChanged = m_lastLoopIndex >= 0 && loopIndex > m_lastLoopIndex;
    m_lastLoopIndex = loopIndex;
    // OnComplete fires on arriving at the end, so another Goto to the end while already there
    // stays quiet.
    bool wasComplete = complete;
    complete = atEnd;
    Render(backward ? 1 - t : t, loopIndex, loopChanged, callbacks);
    if (!callbacks || killed) return;

    int after = CompletedLoops();
    // Going from 0 to 3 finished loops makes 3 calls; a leap over 100 loops makes 16.
    for (int i = before; i < after && i < before + MAX_STEP_CALLBACKS && !killed; ++i)
        if (onStepComplete) onStepComplete();
    if (onUpdate && !killed) onUpdate();
    if (atEnd && !wasComplete && onComplete && !killed) onComplete();
}

void TweenCore::Advance(float dt) {
    if (killed || !playing) return;
    dt *= timeScale;
    if (elapsedDelay < delay) {
        elapsedDelay += dt;
        if (elapsedDelay < delay) return;
        // Time left over after the delay goes into the tween: with a delay of 0.5, 0.4 already
        // waited and a step of 0.3, it moves on by 0.2 in this same call.
        dt = elapsedDelay - delay;
        elapsedDelay = delay;
    }
    if (!startFired) {
        startFired = true;
        // An earlier Goto may have run Startup already, and running it again would take a half-way
        // value as the start. OnStart still fires then.
        if (!started) {
            started = true;
            Startup();
        }
        if (onStart) onStart();
        if (killed) return;
    }
    if (complete) return;
    Goto(elapsed + dt, true);
}

// ---------------------------------------------------------------- value tweens

template <class T>
void ValueTweenCore<T>::Startup() {
    start = getter();
    // From 2 to an end of 5 the change is 3; with relative set, the target is 7 and the change 5.
    T target = relative ? start + end : end;
    change = Minus(target, start);
}

template <class T>
void ValueTweenCore<T>::Render(float t, int loopIndex, bool, bool) {
    float e = EaseValue(t);
    // Each finished loop adds one whole change: from 0 by 10, half way through the third loop with
    // linear ease, e is 2.5 and the value 25.
    if (loopType == LoopType::Incremental) e += float(loopIndex);
    setter(start + change * e);
}

template class ValueTweenCore<float>;
template class ValueTweenCore<Vec2>;
template class ValueTweenCore<Vec3>;
template class ValueTweenCore<Color>;

void AlphaTweenCore::Render(float t, int, bool, bool) {
    // The colour is read afresh each time, so something else may change red, green and blue while
    // the alpha fades.
    Color c = getter();
    c.a = start + (end - start) * EaseValue(t);
    setter(c);
}

void RotationTweenCore::Startup() {
    startRotation = getter();
    startEuler = startRotation.EulerAngles();
    switch (mode) {
        case RotateMode::Fast: {
            Vec3 target = relative ? startEuler + end : end;
            change = target - startEuler;
            // remainder brings each angle into -180..180: from 350 to 10 the difference of -340
            // becomes 20.
            change = {std::remainder(change.x, 360.0f), std::remainder(change.y, 360.0f), std::remainder(change.z, 360.0f)};
            break;
        }
        case RotateMode::FastBeyond360:
            change = (relative ? startEuler + end : end) - startEuler;
            break;
        case RotateMode::WorldAxisAdd:
        case RotateMode::LocalAxisAdd:
            // The axis modes add the end value by themselves, so the relative flag plays no part.
            change = end;
            break;
    }
}

void RotationTweenCore::Render(float t, int loopIndex, bool, bool) {
    float e = EaseValue(t);
    if (loopType == LoopType::Incremental) e += float(loopIndex);
    switch (mode) {
        case RotateMode::Fast:
        case RotateMode::FastBeyond360: setter(Quat::Euler(startEuler + change * e)); break;
        // Multiplying on the right turns about the object's own axes, on the left about the
        // world's. Both start from startRotation each time, so rounding errors do not build up
        // over frames.
        case RotateMode::LocalAxisAdd: setter(startRotation * Quat::Euler(change * e)); break;
        case RotateMode::WorldAxisAdd: setter(Quat::Euler(change * e) * startRotation); break;
    }
}

// Punch keys: vibrato * duration segments (at least 2), growing longer, alternating direction
// with decaying strength, the last one back at zero.
PunchTweenCore::PunchTweenCore(std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 direction,
                               float punchDuration, int vibrato, float elasticity)
    : getter(std::move(get)), setter(std::move(set)) {
    duration = punchDuration;
    elasticity = std::clamp(elasticity, 0.0f, 1.0f);
    float strength = direction.Length();
    // Vibrato counts swings per second: 10 over 0.5 seconds gives 5 segments. Their lengths 0.2 to
    // 1 add up to 3, and dividing by that sum fits them into progress 0..1.
    int count = std::max(2, int(float(vibrato) * punchDuration));
    float decay = strength / float(count);
    std::vector<float> lengths(static_cast<size_t>(count));
    float sum = 0;
    for (int i = 0; i < count; ++i) {
        lengths[size_t(i)] = float(i + 1) / float(count);
        sum += lengths[size_t(i)];
    }
    auto clampMagnitude = [](Vec3 v, float max) {
        float len = v.Length();
        return len > max && len > 0 ? v * (max / len) : v;
    };
    float at = 0;
    for (int i = 0; i < count; ++i) {
        at += lengths[size_t(i)] / sum;
        // The last end is exactly 1, so rounding in the running sum cannot leave it short of or
        // past the end.
        keyEnds.push_back(i == count - 1 ? 1.0f : at);
        if (i == count - 1) {
            keys.push_back(Vec3::Zero());
        } else {
            // With 5 segments, a punch of length 1 and elasticity 1 the keys have lengths 1, 0.8,
            // 0.6, 0.4 and 0, every second one pointing backwards. Elasticity scales only the
            // backward ones; at 0 they shrink to the start value.
            if (i == 0) keys.push_back(direction);
            else if (i % 2 != 0) keys.push_back(-clampMagnitude(direction, strength * elasticity));
            else keys.push_back(clampMagnitude(direction, strength));
            strength -= decay;
        }
    }
}

void PunchTweenCore::Render(float t, int, bool, bool) {
    size_t i = 0;
    while (i + 1 < keyEnds.size() && t > keyEnds[i]) ++i;
    float segStart = i == 0 ? 0.0f : keyEnds[i - 1];
    float segLength = keyEnds[i] - segStart;
    float local = segLength > 0 ? std::clamp((t - segStart) / segLength, 0.0f, 1.0f) : 1.0f;
    Vec3 from = i == 0 ? Vec3::Zero() : keys[i - 1];
    // The ease shapes each swing separately and not the punch as a whole.
    setter(start + Vec3::Lerp(from, keys[i], EaseValue(local)));
}

// ---------------------------------------------------------------- sequences

void SequenceCore::Add(Item item) {
    lastInsert = item.start;
    duration = std::max(duration, item.start + item.length);
    items.push_back(std::move(item));
}

void SequenceCore::Shift(float seconds) {
    for (Item& item : items) item.start += seconds;
    duration += seconds;
}

void SequenceCore::Render(float t, int loopIndex, bool loopChanged, bool callbacks) {
    // The ease bends the sequence's time, so children run faster or slower along with it on top of
    // their own eases.
    double local = double(EaseValue(t)) * duration;
    bool backward = loopType == LoopType::Yoyo && (loopIndex % 2) == 1;
    if (loopChanged && m_local >= 0) {
        if (loopType == LoopType::Yoyo) {
            // Finish the previous loop in its own direction.
            RunTo(m_lastBackward ? 0.0 : double(duration), callbacks);
            if (m_lastBackward) m_local = -1;
        } else {
            RunTo(duration, callbacks);
            // For a playhead going from 1.8 into the next loop at 0.1 with a duration of 2, the
            // line above runs 1.8 to 2. This one puts the children back to their start without
            // callbacks, and the final RunTo plays up to 0.1.
            RunTo(0, false);
            // A playhead below 0 lets callbacks placed at time 0 fire again in the new loop.
            m_local = -1;
        }
        if (killed) return;
    }
    m_lastBackward = backward;
    RunTo(local, callbacks);
}

void SequenceCore::RunTo(double target, bool callbacks) {
    double from = m_local;
    m_local = target;
    if (target >= from) {
        for (size_t i = 0; i < items.size() && !killed; ++i) {
            const Item& item = items[i];
            if (!item.tween) {
                // The start of the span is left out and its end included, so a callback lying on
                // the border between two steps fires in one of them only.
                if (callbacks && item.callback && from < item.start && item.start <= target) item.callback();
                continue;
            }
            if (target < item.start || from > double(item.start) + item.length) continue;
            // A step that passes the child's end is clamped to it, so the child lands on its final
            // value: a child from 1 to 2 gets Goto(1) when the playhead jumps from 0.9 to 2.3.
            item.tween->Goto(std::clamp(target - item.start, 0.0, double(item.length)), callbacks);
        }
    } else {
        // Walking back in reverse means that if two children drive one property, the earlier item
        // writes its start value last.
        for (size_t i = items.size(); i-- > 0 && !killed;) {
            const Item& item = items[i];
            if (!item.tween) {
                if (callbacks && item.callback && target < item.start && item.start <= from) item.callback();
                continue;
            }
            if (from < item.start || target > double(item.start) + item.length) continue;
            item.tween->Goto(std::clamp(target - item.start, 0.0, double(item.length)), callbacks);
        }
    }
}

}  // namespace Engine
