/*
 * Keeps tween cores in reusable slots and steps the roots among them. Make stores a core and lists
 * it as a root, and a handle's slot and generation lead back to it through Resolve. Update
 * advances the roots and kills finished ones that have autoKill set. Killing only marks a core;
 * its memory goes when Compact runs at the end of a pass, so a callback can kill tweens while the
 * list is being walked. Nest takes a child off the root list and leaves it to its sequence,
 * through which it is later released.
 */
#include "platform/tween/TweenRunner.h"

#include <algorithm>

#include "platform/runtime/Log.h"
#include "platform/tween/TweenCore.h"

namespace Engine {

namespace {
constexpr size_t ROOT_RESERVE = 64;
}

TweenRunner::TweenRunner(Runtime& runtime) : RuntimeSystem(SystemSlot::Tweens), m_runtime(runtime) { m_roots.reserve(ROOT_RESERVE); }

TweenRunner::~TweenRunner() = default;

template <class T>
T TweenRunner::Make(std::unique_ptr<TweenCore> core) {
    uint32_t slot;
    // A freed slot is reused with its generation raised, so old handles miss the new tween. If
    // slot 3 held generation 1, its next tween gets 2, and a handle with 3 and 1 resolves to null.
    if (!m_freeSlots.empty()) {
        slot = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        slot = uint32_t(m_slots.size());
        m_slots.emplace_back();
        m_slotGenerations.push_back(0);
    }
    core->slot = slot;
    core->generation = ++m_slotGenerations[slot];
    TweenCore* raw = core.get();
    m_slots[slot] = std::move(core);
    m_roots.push_back(raw);
    return T(this, slot, raw->generation);
}

template <class T>
Tween TweenRunner::To(std::function<T()> getter, std::function<void(T)> setter, T end, float duration) {
    auto core = std::make_unique<ValueTweenCore<T>>(std::move(getter), std::move(setter), end);
    core->duration = std::max(duration, 0.0f);
    return Make<Tween>(std::move(core));
}

// The template body is visible only here, so callers elsewhere link against these four
// instantiations. Another value type needs a line here and an extern line in the header.
template Tween TweenRunner::To<float>(std::function<float()>, std::function<void(float)>, float, float);
template Tween TweenRunner::To<Vec2>(std::function<Vec2()>, std::function<void(Vec2)>, Vec2, float);
template Tween TweenRunner::To<Vec3>(std::function<Vec3()>, std::function<void(Vec3)>, Vec3, float);
template Tween TweenRunner::To<Color>(std::function<Color()>, std::function<void(Color)>, Color, float);

Tween TweenRunner::ToAlpha(std::function<Color()> getter, std::function<void(Color)> setter, float endAlpha, float duration) {
    auto core = std::make_unique<AlphaTweenCore>(std::move(getter), std::move(setter), endAlpha);
    core->duration = std::max(duration, 0.0f);
    return Make<Tween>(std::move(core));
}

Tween TweenRunner::ToRotation(std::function<Quat()> getter, std::function<void(Quat)> setter, Vec3 endEuler,
                              float duration, RotateMode mode) {
    auto core = std::make_unique<RotationTweenCore>(std::move(getter), std::move(setter), endEuler, mode);
    core->duration = std::max(duration, 0.0f);
    return Make<Tween>(std::move(core));
}

Tween TweenRunner::Punch(std::function<Vec3()> getter, std::function<void(Vec3)> setter, Vec3 direction,
                         float duration, int vibrato, float elasticity) {
    auto core = std::make_unique<PunchTweenCore>(std::move(getter), std::move(setter), direction,
                                                 std::max(duration, 0.0f), vibrato, elasticity);
    return Make<Tween>(std::move(core));
}

Sequence TweenRunner::NewSequence() { return Make<Sequence>(std::make_unique<SequenceCore>()); }

// ---------------------------------------------------------------- lookup

TweenCore* TweenRunner::Resolve(uint32_t slot, uint32_t generation) const {
    if (slot >= m_slots.size()) return nullptr;
    TweenCore* core = m_slots[slot].get();
    // A killed core stays in its slot until Compact, so the flag is tested too and a handle goes
    // dead at the moment of the kill.
    if (!core || core->generation != generation || core->killed) return nullptr;
    return core;
}

bool TweenRunner::Matches(const TweenCore& core, const TweenId& idOrTarget) const {
    if (core.killed || core.parent || !idOrTarget.IsSet()) return false;
    return (core.id.IsSet() && core.id == idOrTarget) || (core.target.IsSet() && core.target == idOrTarget);
}

int TweenRunner::Kill(const TweenId& idOrTarget, bool complete) {
    int count = 0;
    // Walks by index and reads the size anew, because OnKill and the completion callbacks may make
    // tweens and reallocate m_roots. Tweens added that way are visited by this loop as well.
    for (size_t i = 0; i < m_roots.size(); ++i) {
        TweenCore* core = m_roots[i];
        if (!Matches(*core, idOrTarget)) continue;
        KillCore(*core, complete);
        ++count;
    }
    return count;
}

int TweenRunner::KillAll(bool complete) {
    int count = 0;
    for (size_t i = 0; i < m_roots.size(); ++i) {
        TweenCore* core = m_roots[i];
        if (core->killed || core->parent) continue;
        KillCore(*core, complete);
        ++count;
    }
    return count;
}

int TweenRunner::Complete(const TweenId& idOrTarget) {
    int count = 0;
    for (size_t i = 0; i < m_roots.size(); ++i) {
        TweenCore* core = m_roots[i];
        if (!Matches(*core, idOrTarget) || core->loops < 0) continue;
        CompleteCore(*core);
        ++count;
    }
    return count;
}

int TweenRunner::Pause(const TweenId& idOrTarget) {
    int count = 0;
    // Counts only tweens whose state changes, so pausing the same id twice in a row returns 0 the
    // second time.
    for (TweenCore* core : m_roots)
        if (Matches(*core, idOrTarget) && core->playing) core->playing = false, ++count;
    return count;
}

int TweenRunner::Play(const TweenId& idOrTarget) {
    int count = 0;
    for (TweenCore* core : m_roots)
        if (Matches(*core, idOrTarget) && !core->playing) core->playing = true, ++count;
    return count;
}

bool TweenRunner::IsTweening(const TweenId& idOrTarget, bool alsoCheckIfPlaying) const {
    for (TweenCore* core : m_roots)
        if (Matches(*core, idOrTarget) && (!alsoCheckIfPlaying || (core->playing && !core->complete))) return true;
    return false;
}

int TweenRunner::ActiveCount() const {
    return int(std::count_if(m_roots.begin(), m_roots.end(), [](TweenCore* c) { return !c->killed && !c->parent; }));
}

int TweenRunner::PlayingCount() const {
    return int(std::count_if(m_roots.begin(), m_roots.end(),
                             [](TweenCore* c) { return !c->killed && !c->parent && c->playing && !c->complete; }));
}

// ---------------------------------------------------------------- control

void TweenRunner::KillCore(TweenCore& core, bool complete) {
    if (core.killed) return;
    // Jumping to the end renders the tween and runs callbacks, so it is skipped when the target or
    // link is gone, for endless tweens and for those already complete.
    if (complete && core.loops >= 0 && !core.complete && core.Alive()) core.Goto(core.FullDuration(), true);
    if (core.killed) return;  // its OnComplete killed it
    // Set before OnKill runs, so killing the same tween from inside that callback returns at the
    // top and OnKill does not run again.
    core.killed = true;
    m_dirty = true;
    if (core.onKill) core.onKill();
}

void TweenRunner::CompleteCore(TweenCore& core) {
    if (core.killed || core.loops < 0 || !core.Alive()) return;
    if (!core.complete) core.Goto(core.FullDuration(), true);
    if (core.autoKill) KillCore(core, false);
}

void TweenRunner::RestartCore(TweenCore& core, bool includeDelay) {
    if (core.killed || !core.Alive()) return;
    // An elapsedDelay equal to the delay counts as waited out: with a delay of 2, including it
    // starts the wait again from 0, and leaving it out puts the counter at 2.
    core.elapsedDelay = includeDelay ? 0.0f : core.delay;
    core.Goto(0, false);
    core.playing = true;
}

void TweenRunner::RewindCore(TweenCore& core) {
    if (core.killed || !core.Alive()) return;
    core.elapsedDelay = 0;
    core.Goto(0, false);
    core.playing = false;
}

void TweenRunner::GotoCore(TweenCore& core, float seconds, bool andPlay) {
    if (core.killed || !core.Alive()) return;
    core.elapsedDelay = core.delay;
    // Counts OnStart as already run. Nest reads this flag too, so after a jump a tween can no
    // longer be nested and a sequence takes no more children.
    core.startFired = true;
    core.Goto(seconds, false);
    core.playing = andPlay;
}

bool TweenRunner::Nest(SequenceCore& sequence, TweenCore& child, float at, bool prepend) {
    const char* problem = nullptr;
    if (&child == &sequence) problem = "a sequence cannot contain itself";
    else if (sequence.started || sequence.startFired) problem = "a sequence cannot change once it has started";
    else if (child.parent) problem = "the tween is already in a sequence";
    else if (child.started || child.startFired || child.killed) problem = "the tween has already started";
    // Climbs through the sequences around this one. If an outer sequence holds an inner one,
    // adding the outer to the inner would close a ring, and this climb or Release would then never
    // end.
    for (SequenceCore* s = sequence.parent; s && !problem; s = s->parent)
        if (s == &child) problem = "a sequence cannot contain itself";
    if (problem) {
        m_runtime.Log().Warning(std::string("Tween not added to the sequence: ") + problem);
        return false;
    }
    if (child.loops < 0) {
        m_runtime.Log().Warning("Tween with endless loops added to a sequence: it plays one loop there");
        child.loops = 1;
    }
    float length = float(child.FullDuration());
    // The delay becomes part of the child's place on the timeline and is then cleared on the
    // child, or it would count twice. Added at 1 with a delay of 0.5, the item starts at 1.5.
    float delay = std::max(child.delay, 0.0f);
    child.delay = 0;
    child.elapsedDelay = 0;
    child.parent = &sequence;
    child.startFired = true;
    std::erase(m_roots, &child);
    // Prepending makes room first: with delay 0.5 and length 2 the older items are shifted by 2.5,
    // and the child fills 0.5 to 2.5.
    if (prepend) {
        sequence.Shift(delay + length);
        sequence.items.insert(sequence.items.begin(), SequenceCore::Item{delay, length, &child, {}});
        sequence.lastInsert = 0;
    } else {
        sequence.Add({at + delay, length, &child, {}});
    }
    return true;
}

// ---------------------------------------------------------------- stepping

void TweenRunner::OnTweens(float deltaTime) { Update(deltaTime, m_runtime.Time().unscaledDeltaTime); }

void TweenRunner::Update(float scaledDelta, float unscaledDelta) {
    m_updating = true;
    const size_t count = m_roots.size();  // tweens made during the pass start next frame
    for (size_t i = 0; i < count; ++i) {
        TweenCore* core = m_roots[i];
        if (core->killed || core->parent) continue;
        if (!core->Alive()) {
            // Its target is gone: drop it without touching anything or calling back.
            core->killed = true;
            m_dirty = true;
            continue;
        }
        core->Advance(core->unscaled ? unscaledDelta : scaledDelta);
        if (core->complete && core->autoKill && !core->killed) KillCore(*core, false);
    }
    m_updating = false;
    Compact();
}

void TweenRunner::Release(TweenCore& core) {
    // Children left m_roots when they were nested, so Compact does not meet them there. They go
    // first, while the sequence that holds their pointers still exists.
    if (core.IsSequence())
        for (auto& item : static_cast<SequenceCore&>(core).items)
            if (item.tween) Release(*item.tween);
    uint32_t slot = core.slot;
    m_slots[slot].reset();
    m_freeSlots.push_back(slot);
}

void TweenRunner::Compact() {
    if (!m_dirty) return;
    m_dirty = false;
    // Closes the gaps in place and keeps the order: of three roots with the second killed, the
    // third moves to index 1 and the size becomes 2.
    size_t out = 0;
    for (size_t i = 0; i < m_roots.size(); ++i) {
        TweenCore* core = m_roots[i];
        if (core->killed) Release(*core);
        else m_roots[out++] = core;
    }
    m_roots.resize(out);
}

}  // namespace Engine
