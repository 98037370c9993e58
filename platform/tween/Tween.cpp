/*
 * Implements the handles as thin fronts for cores held by the TweenRunner. Each call resolves slot
 * and generation to a core first and falls back to a neutral result when there is none. Settings
 * are written straight into the core, also for a tween inside a sequence, while control calls need
 * a root tween and mostly pass on to the runner. Sequence calls place children, gaps and callbacks
 * on a timeline and are accepted only until the sequence has started.
 */
#include "platform/tween/Tween.h"

#include <algorithm>
#include <limits>

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/tween/TweenCore.h"
#include "platform/tween/TweenRunner.h"

namespace Engine {

namespace {
// Id() returns a reference, so a dead handle needs an empty id that outlives the call.
const TweenId NO_ID;
}

TweenCore* Tween::Core() const { return m_runner ? m_runner->Resolve(m_slot, m_generation) : nullptr; }

// A child gets its time from the sequence's playhead, so pausing or moving it by hand would put it
// out of step; for a child this gives null and the control calls do nothing.
TweenCore* Tween::ControllableCore() const {
    TweenCore* core = Core();
    return core && !core->parent ? core : nullptr;
}

// Reaching the end sets complete but leaves the playing flag alone, so both have to be checked. A
// tween still waiting out its delay counts as playing.
bool Tween::IsPlaying() const {
    TweenCore* c = Core();
    return c && c->playing && !c->complete;
}

bool Tween::IsComplete() const {
    TweenCore* c = Core();
    return c && c->complete;
}

float Tween::Duration(bool includeLoops) const {
    TweenCore* c = Core();
    if (!c) return 0;
    return includeLoops ? float(c->FullDuration()) : c->duration;
}

float Tween::Elapsed(bool includeLoops) const {
    TweenCore* c = Core();
    if (!c) return 0;
    // Elapsed time runs on across loops. With a duration of 2 and 5 seconds elapsed, two loops are
    // done and the current one is at 5 - 2 * 2 = 1.
    if (includeLoops || c->duration <= 0) return float(c->elapsed);
    // At the very end all loops count as done and the subtraction below would give 0, so the full
    // loop length is returned instead.
    if (c->complete) return c->duration;
    return float(c->elapsed - double(c->duration) * c->CompletedLoops());
}

float Tween::ElapsedPercentage(bool includeLoops) const {
    float d = Duration(includeLoops);
    // A zero or infinite length cannot be divided by meaningfully, so only the states finished (1)
    // and not finished (0) are told apart.
    if (!(d > 0) || d == std::numeric_limits<float>::infinity()) return IsComplete() ? 1.0f : 0.0f;
    return std::clamp(Elapsed(includeLoops) / d, 0.0f, 1.0f);
}

int Tween::CompletedLoops() const {
    TweenCore* c = Core();
    return c ? c->CompletedLoops() : 0;
}

int Tween::Loops() const {
    TweenCore* c = Core();
    return c ? c->loops : 0;
}

// The reference points into the core, so copy the id before doing anything that may kill the
// tween.
const TweenId& Tween::Id() const {
    TweenCore* c = Core();
    return c ? c->id : NO_ID;
}

// ---------------------------------------------------------------- control

void Tween::Kill(bool complete) {
    if (TweenCore* c = ControllableCore()) m_runner->KillCore(*c, complete);
}

void Tween::Complete() {
    if (TweenCore* c = ControllableCore()) m_runner->CompleteCore(*c);
}

void Tween::Pause() {
    // Advance returns at once while this flag is off, so a pause also stops the delay from running
    // down.
    if (TweenCore* c = ControllableCore()) c->playing = false;
}

void Tween::Play() {
    // This does not replay a completed tween, because Advance stops at the complete flag; use
    // Restart for that.
    if (TweenCore* c = ControllableCore()) c->playing = true;
}

void Tween::TogglePause() {
    if (TweenCore* c = ControllableCore()) c->playing = !c->playing;
}

void Tween::Restart(bool includeDelay) {
    if (TweenCore* c = ControllableCore()) m_runner->RestartCore(*c, includeDelay);
}

void Tween::Rewind() {
    if (TweenCore* c = ControllableCore()) m_runner->RewindCore(*c);
}

void Tween::Goto(float seconds, bool andPlay) {
    if (TweenCore* c = ControllableCore()) m_runner->GotoCore(*c, seconds, andPlay);
}

// ---------------------------------------------------------------- settings

Tween& Tween::SetEase(Ease ease, float overshootOrAmplitude, float period) {
    if (TweenCore* c = Core()) {
        c->ease = ease;
        c->overshoot = overshootOrAmplitude;
        c->period = period;
        // EaseValue prefers a custom curve, so one left in place would hide the ease chosen here.
        c->customEase = nullptr;
    }
    return *this;
}

Tween& Tween::SetEase(std::function<float(float)> curve) {
    // An empty function brings the named ease back into use.
    if (TweenCore* c = Core()) c->customEase = std::move(curve);
    return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
    if (TweenCore* c = Core()) {
        // An endless child would have infinite length, and nothing after it on the timeline could
        // be reached.
        if (c->parent && loops < 0) {
            Debug::LogWarning("Endless loops are not possible inside a sequence; the tween plays once there");
            loops = 1;
        }
        // Any negative count is stored as -1 for endless, and 0 is raised to 1.
        c->loops = loops < 0 ? -1 : std::max(loops, 1);
        c->loopType = type;
        if (c->parent) {
            // Keep the sequence's timeline in step with the new length.
            for (auto& item : c->parent->items)
                if (item.tween == c) item.length = float(c->FullDuration());
            c->parent->duration = 0;
            for (auto& item : c->parent->items) c->parent->duration = std::max(c->parent->duration, item.start + item.length);
        }
    }
    return *this;
}

Tween& Tween::SetDelay(float seconds) {
    // Ignored inside a sequence, where Goto drives the child by its place on the timeline and
    // never looks at the delay.
    if (TweenCore* c = Core(); c && !c->parent) c->delay = std::max(seconds, 0.0f);
    return *this;
}

Tween& Tween::SetId(TweenId id) {
    if (TweenCore* c = Core()) c->id = std::move(id);
    return *this;
}

Tween& Tween::SetTarget(TweenId target) {
    if (TweenCore* c = Core()) c->target = std::move(target);
    return *this;
}

Tween& Tween::SetLink(const GameObject& object) {
    if (TweenCore* c = Core()) c->link = object.LifeCell();
    return *this;
}

// The flag is read in Startup, when the distance to the end is worked out, so it has to be set
// before the tween first moves.
Tween& Tween::SetRelative(bool relative) {
    if (TweenCore* c = Core()) c->relative = relative;
    return *this;
}

Tween& Tween::SetAutoKill(bool autoKill) {
    if (TweenCore* c = Core()) c->autoKill = autoKill;
    return *this;
}

Tween& Tween::SetUpdate(bool unscaledTime) {
    if (TweenCore* c = Core()) c->unscaled = unscaledTime;
    return *this;
}

Tween& Tween::SetTimeScale(float scale) {
    // A negative scale becomes 0, which freezes the tween; time cannot run backwards this way. The
    // scale covers the delay too: at 2, a delay of 1 second passes in half a second.
    if (TweenCore* c = Core()) c->timeScale = std::max(scale, 0.0f);
    return *this;
}

// Each of these callbacks has room for one function, so a second call replaces the first.
Tween& Tween::OnStart(std::function<void()> callback) {
    if (TweenCore* c = Core()) c->onStart = std::move(callback);
    return *this;
}

Tween& Tween::OnUpdate(std::function<void()> callback) {
    if (TweenCore* c = Core()) c->onUpdate = std::move(callback);
    return *this;
}

Tween& Tween::OnStepComplete(std::function<void()> callback) {
    if (TweenCore* c = Core()) c->onStepComplete = std::move(callback);
    return *this;
}

Tween& Tween::OnComplete(std::function<void()> callback) {
    if (TweenCore* c = Core()) c->onComplete = std::move(callback);
    return *this;
}

Tween& Tween::OnKill(std::function<void()> callback) {
    if (TweenCore* c = Core()) c->onKill = std::move(callback);
    return *this;
}

// ---------------------------------------------------------------- sequences

namespace {
// The child of an Append / Join / Insert / Prepend; a handle that no longer leads to a tween is
// most likely a mistake (a tween that already completed), so it is logged.
TweenCore* ChildOf(TweenCore* child) {
    if (!child) Debug::LogWarning("Tween not added to the sequence: it is no longer active (completed or killed)");
    return child;
}

SequenceCore* Editable(TweenCore* core) {
    if (!core || !core->IsSequence()) return nullptr;
    // Either flag is enough, as a Goto sets started without firing OnStart. By then the playhead
    // may have passed items that a change would move.
    if (core->started || core->startFired) {
        Debug::LogWarning("A sequence cannot change once it has started");
        return nullptr;
    }
    return static_cast<SequenceCore*>(core);
}
}  // namespace

Sequence& Sequence::Append(const Tween& tween) {
    SequenceCore* s = Editable(Core());
    // The child is looked at only when the sequence can be edited, so a failed call logs one
    // warning and not two.
    if (TweenCore* child = s ? ChildOf(tween.Core()) : nullptr) m_runner->Nest(*s, *child, s->duration, false);
    return *this;
}

Sequence& Sequence::Join(const Tween& tween) {
    SequenceCore* s = Editable(Core());
    if (TweenCore* child = s ? ChildOf(tween.Core()) : nullptr) {
        float at = s->lastInsert;
        // Put back so that a further Join lines up with this one, whatever start Nest recorded for
        // a child with a delay.
        if (m_runner->Nest(*s, *child, at, false)) s->lastInsert = at;
    }
    return *this;
}

Sequence& Sequence::Insert(float atSeconds, const Tween& tween) {
    SequenceCore* s = Editable(Core());
    if (TweenCore* child = s ? ChildOf(tween.Core()) : nullptr) m_runner->Nest(*s, *child, std::max(atSeconds, 0.0f), false);
    return *this;
}

Sequence& Sequence::Prepend(const Tween& tween) {
    SequenceCore* s = Editable(Core());
    if (TweenCore* child = s ? ChildOf(tween.Core()) : nullptr) m_runner->Nest(*s, *child, 0, true);
    return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
    if (SequenceCore* s = Editable(Core())) {
        // The gap is no item, only extra length. On a timeline of 1 second, a gap of 0.5 makes a
        // following Join start at 1 and a following Append at 1.5.
        s->lastInsert = s->duration;
        s->duration += std::max(seconds, 0.0f);
    }
    return *this;
}

Sequence& Sequence::PrependInterval(float seconds) {
    if (SequenceCore* s = Editable(Core())) {
        s->Shift(std::max(seconds, 0.0f));
        s->lastInsert = 0;
    }
    return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> callback) {
    if (SequenceCore* s = Editable(Core())) s->Add({s->duration, 0, nullptr, std::move(callback)});
    return *this;
}

Sequence& Sequence::InsertCallback(float atSeconds, std::function<void()> callback) {
    if (SequenceCore* s = Editable(Core())) {
        // Add moves lastInsert to the callback's time; restoring it keeps a later Join with the
        // item it was meant for. A callback beyond the end still lengthens the sequence: at 3 in a
        // 2 second sequence, the duration becomes 3.
        float last = s->lastInsert;
        s->Add({std::max(atSeconds, 0.0f), 0, nullptr, std::move(callback)});
        s->lastInsert = last;
    }
    return *this;
}

Sequence& Sequence::PrependCallback(std::function<void()> callback) {
    if (SequenceCore* s = Editable(Core())) {
        // Going to the front of the list makes it run before other items at time 0, since RunTo
        // walks forward in list order. It has no length, so nothing needs shifting.
        s->items.insert(s->items.begin(), SequenceCore::Item{0, 0, nullptr, std::move(callback)});
        s->lastInsert = 0;
    }
    return *this;
}

}  // namespace Engine
