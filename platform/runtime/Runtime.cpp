#include "platform/runtime/Runtime.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace Engine {

namespace {
// One per thread, so runtimes on different threads don't see each other; on one thread, nested
// Scopes switch it.
thread_local Runtime* t_current = nullptr;

enum ListIndex { LIST_UPDATE = 0, LIST_LATE = 1, LIST_FIXED = 2 };
// Indexed by ListIndex, as are m_lists and a component's m_slot, so the order has to match the
// enum.
constexpr uint32_t LIST_BITS[3] = {HOOK_UPDATE, HOOK_LATE_UPDATE, HOOK_FIXED_UPDATE};
// Bounds the catch-up work after a slow frame, which could otherwise make the next frame slower
// still; Step drops the rest.
constexpr int MAX_FIXED_STEPS_PER_FRAME = 16;
// Destroy hooks can queue more destruction. The cap ends a chain that keeps feeding itself, and
// what remains stays queued for the next DestroyPending.
constexpr int MAX_DESTROY_ROUNDS = 32;
}  // namespace

namespace detail {
int NextStaticTypeId() {
    // Atomic, so threads that ask at the same moment get different ids.
    static std::atomic<int> next{0};
    return next++;
}
}  // namespace detail

// By index, not by iterator: a system may be created while the systems run (its first use in
// a hook), which inserts into m_systems. RegisterSystem moves the index of every walk under
// way past an insertion before it, so no system runs twice in a pass and one inserted after
// the running system joins the pass. Nothing here allocates.
template <class F>
void Runtime::ForEachSystem(F&& call) {
    struct Guard {
        Runtime& runtime;
        SystemWalk walk;
        ~Guard() { runtime.m_systemWalks = walk.outer; }  // also when a hook throws
    } guard{*this, {0, m_systemWalks}};
    // Walks nest when a system's callback starts another pass. The nodes live on the call stack
    // and link through outer, so RegisterSystem can reach them.
    m_systemWalks = &guard.walk;
    while (guard.walk.next < m_systems.size()) call(*m_systems[guard.walk.next++]);
}

void Runtime::RegisterSystem(RuntimeSystem& system) {
    // After every system of the same or an earlier slot: stable within a slot.
    auto at = std::upper_bound(m_systems.begin(), m_systems.end(), system.Slot(),
                               [](SystemSlot slot, const RuntimeSystem* s) { return slot < s->Slot(); });
    const size_t index = size_t(at - m_systems.begin());
    m_systems.insert(at, &system);
    // With system 2 running, next is 3. An insertion at index 1 moves the running system to 3, so
    // next becomes 4; an insertion at 3 leaves next alone and the new system is called.
    for (SystemWalk* walk = m_systemWalks; walk; walk = walk->outer)
        if (index < walk->next) ++walk->next;
}

Runtime* Runtime::Current() { return t_current; }

Runtime& CurrentRuntime() {
    if (!t_current) throw std::logic_error("no runtime is current on this thread");
    return *t_current;
}

// Remembers the runtime that was current, so scopes can nest; they must end in the reverse order
// of their start.
Runtime::Scope::Scope(Runtime& runtime) : m_previous(t_current) {
    t_current = &runtime;
    Logger::SetCurrent(&runtime.m_log);
    DispatchQueue::SetCurrent(runtime.m_dispatch);
}

Runtime::Scope::~Scope() {
    t_current = m_previous;
    // The logger and the dispatch queue follow the runtime back, or are cleared when none was
    // current before.
    Logger::SetCurrent(m_previous ? &m_previous->m_log : nullptr);
    DispatchQueue::SetCurrent(m_previous ? m_previous->m_dispatch : std::weak_ptr<DispatchQueue>());
}

// m_dispatch is built from m_realClock, and members initialise in declaration order, so the class
// must declare the clock first.
Runtime::Runtime(std::string participantName)
    : m_participant(std::move(participantName)),
      m_utcClock(SystemUtcClock()),
      m_realClock(SteadyRealClock()),
      m_dispatch(std::make_shared<DispatchQueue>(m_realClock)) {
    if (!m_participant.empty()) m_log.SetConsoleTag("[" + m_participant + "] ");
    m_activeScene = {m_nextSceneHandle++, "Untitled"};
}

Runtime::~Runtime() {
    // Destroy hooks and destructors may ask for the current runtime, so it stays current
    // throughout the teardown.
    Scope scope(*this);
    DestroyEverything();
    // Statics go after the objects, whose destroy hooks may still use them, and in reverse of
    // m_staticOrder, so a later one can still reach an earlier one.
    for (auto it = m_staticOrder.rbegin(); it != m_staticOrder.rend(); ++it) m_statics[size_t(*it)].value.reset();
}

void Runtime::DestroyEverything() {
    // Tasks still waiting go first, never resumed: their locals may reach objects and statics.
    m_dispatch->DestroySuspended();
    // Queueing the roots is enough, because DestroyObjectTree takes their descendants along.
    for (auto& object : m_objects)
        if (object && !object->m_transform.GetParent()) Destroy(*object);
    DestroyPending();
    // Routines still listed are destroyed while suspended, without running another step.
    for (auto& entry : m_routines)
        if (entry->handle) entry->handle.destroy();
    m_routines.clear();
    m_dispatch->Drain();
    // And those that the destroy hooks or the last work set waiting.
    m_dispatch->DestroySuspended();
}

void Runtime::SetRealClock(RealClock clock) {
    // The queue holds a clock of its own, so both are set together; otherwise task waits and
    // RealNow would read different clocks.
    m_realClock = clock;
    m_dispatch->SetClock(std::move(clock));
}

// ---------------------------------------------------------------- objects

GameObject& Runtime::CreateGameObject(std::string name, Transform* parent) {
    // A child joins its parent's scene, not the active one, so a child of an object kept across
    // loads is kept too.
    int scene = parent ? parent->GetGameObject().SceneHandle() : m_activeScene.handle;
    auto object = std::make_unique<GameObject>(*this, std::move(name), scene);
    GameObject& ref = *object;
    ref.m_id = m_nextObjectId++;
    m_objects.push_back(std::move(object));
    // Attached before OnObjectCreated, which reads the parent to decide whether the object is
    // active.
    if (parent) ref.m_transform.AttachNew(*parent);
    OnObjectCreated(ref);
    return ref;
}

void Runtime::OnObjectCreated(GameObject& object) {
    Transform* parent = object.m_transform.GetParent();
    bool parentActive = parent ? parent->GetGameObject().m_activeInHierarchy : true;
    // In a batch the object gets its active state but no hooks yet. CloseCreationBatch runs them
    // once the batch is complete, so an Awake can reach objects created after its own.
    if (m_batchDepth > 0) {
        object.m_hooksDeferred = true;
        object.m_activeInHierarchy = parentActive && object.m_activeSelf;
        m_deferred.push_back(&object);
        return;
    }
    object.RefreshActivation(parentActive);
}

// m_first marks where this batch begins in m_deferred, so Abandon drops what was created since
// then and leaves an enclosing batch's earlier objects alone.
Runtime::CreationBatch::CreationBatch(Runtime& runtime) : m_runtime(runtime), m_first(runtime.m_deferred.size()) {
    ++m_runtime.m_batchDepth;
}

Runtime::CreationBatch::~CreationBatch() {
    --m_runtime.m_batchDepth;
    if (m_abandoned) return;
    // An inner batch leaves its objects to the outermost one, which starts at 0 and so takes the
    // whole list.
    if (m_runtime.m_batchDepth == 0) m_runtime.CloseCreationBatch(0);
}

void Runtime::CreationBatch::Abandon() {
    if (m_abandoned) return;
    m_abandoned = true;
    m_runtime.AbandonCreated(m_first);
}

void Runtime::AbandonCreated(size_t first) {
    // Free the abandoned objects without hooks: they were never awoken.
    std::vector<GameObject*> dropped(m_deferred.begin() + long(first), m_deferred.end());
    m_deferred.resize(first);
    // The marks go on before the detach loop, which uses them to tell a surviving parent from one
    // that is dropped as well. Only a surviving parent needs its child link removed.
    for (GameObject* g : dropped) g->m_destroyPending = true;
    for (GameObject* g : dropped) {
        if (Transform* parent = g->m_transform.GetParent(); parent && !parent->GetGameObject().m_destroyPending)
            parent->DetachChild(&g->m_transform);
    }
    for (auto& slot : m_objects) {
        if (slot && slot->m_destroyPending && slot->m_hooksDeferred &&
            std::find(dropped.begin(), dropped.end(), slot.get()) != dropped.end()) {
            slot->m_transform.m_children.clear();
            slot.reset();
            ComponentsChanged();
            m_objectsDirty = true;
        }
    }
}

void Runtime::CloseCreationBatch(size_t first) {
    std::vector<GameObject*> created(m_deferred.begin() + long(first), m_deferred.end());
    m_deferred.resize(first);
    for (GameObject* g : created) g->m_hooksDeferred = false;
    // Their components become findable now: what was kept from the generation before misses them.
    if (!created.empty()) ComponentsChanged();
    for (GameObject* g : created) {
        Ref<GameObject> alive(g);
        if (alive && g->m_activeInHierarchy && !g->m_destroyPending) ActivateComponents(*g);
    }
}

// The object stays in memory until DestroyPending. The flag makes a repeated call do nothing, so
// an object is not queued twice.
void Runtime::Destroy(GameObject& object) {
    if (object.m_destroyPending) return;
    object.m_destroyPending = true;
    m_destroyObjects.push_back(&object);
}

void Runtime::Destroy(GameObject& object, float delaySeconds) {
    if (delaySeconds <= 0) return Destroy(object);
    // Counts in game time, so timeScale stretches the delay. The Ref covers an object that is
    // destroyed earlier by other means.
    m_timedDestroys.push_back({Ref<GameObject>(&object), m_clock.time + delaySeconds});
}

void Runtime::Destroy(Component& component) {
    if (component.m_destroyPending) return;
    component.m_destroyPending = true;
    m_destroyComponents.push_back(&component);
}

void Runtime::DontDestroyOnLoad(GameObject& object) {
    // The scene handle is set on the whole tree from its root, because ReplaceScene picks what to
    // destroy by the handle of the root objects.
    GameObject& root = object.GetTransform().GetRoot()->GetGameObject();
    std::vector<GameObject*> stack{&root};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        g->m_scene = DONT_DESTROY_ON_LOAD_SCENE;
        for (Transform* c : g->m_transform.Children()) stack.push_back(&c->GetGameObject());
    }
}

// Scans the objects in order and returns the first active match, so duplicate names resolve to the
// earliest in m_objects.
GameObject* Runtime::FindGameObject(const std::string& name) const {
    for (auto& object : m_objects)
        if (object && object->IsActiveInHierarchy() && object->Name() == name) return object.get();
    return nullptr;
}

std::vector<GameObject*> Runtime::RootObjects(int sceneHandle) const {
    std::vector<GameObject*> out;
    for (auto& object : m_objects)
        if (object && !object->m_transform.GetParent() && object->m_scene == sceneHandle) out.push_back(object.get());
    return out;
}

size_t Runtime::ObjectCount() const {
    size_t n = 0;
    for (auto& object : m_objects) n += object != nullptr;
    return n;
}

// ---------------------------------------------------------------- component hooks

void Runtime::AwakeComponent(Component& c) {
    if (c.m_awake) return;
    // Set before the hook, so an Awake that leads back here does not run twice. Destruction also
    // reads it: OnDestroy is skipped for a component that was not awoken.
    c.m_awake = true;
    Invoke(c, [&] { c.Awake(); });
}

void Runtime::ActivateComponents(GameObject& object) {
    // Goes by index and reads the size again each turn, because a hook may add components and
    // reallocate the list.
    for (size_t i = 0; i < object.m_components.size(); ++i) {
        if (!object.m_activeInHierarchy) return;  // a hook deactivated the object again
        Component& c = *object.m_components[i];
        if (c.m_destroyPending) continue;
        AwakeComponent(c);
        // Checked after Awake, which may have disabled the component or deactivated the object.
        if (c.m_enabled && object.m_activeInHierarchy) EnableComponent(c);
    }
}

void Runtime::DeactivateComponents(GameObject& object) {
    for (size_t i = 0; i < object.m_components.size(); ++i) {
        Component& c = *object.m_components[i];
        // DisableComponent leaves routines alone, so they are stopped here, also for components
        // that are not enabled.
        StopRoutines(c);
        if (c.m_enabledCalled) DisableComponent(c);
    }
}

// The flag, lists and start queue are updated before OnEnable runs, so a hook that disables the
// component at once finds a state that DisableComponent can undo.
void Runtime::EnableComponent(Component& c) {
    if (c.m_enabledCalled) return;
    c.m_enabledCalled = true;
    for (int list = 0; list < 3; ++list)
        if (c.m_hooks & LIST_BITS[list]) ListAdd(list, c);
    // Start runs once in a component's life, and m_startQueued keeps quick off-and-on switching
    // from queueing it twice.
    if (!c.m_started && !c.m_startQueued) {
        c.m_startQueued = true;
        m_startQueue.push_back(&c);
    }
    Invoke(c, [&] { c.OnEnable(); });
}

void Runtime::DisableComponent(Component& c) {
    if (!c.m_enabledCalled) return;
    c.m_enabledCalled = false;
    for (int list = 0; list < 3; ++list) ListRemove(list, c);
    Invoke(c, [&] { c.OnDisable(); });
}

// m_slot remembers the position in the list, with a negative value for absent, so ListRemove needs
// no search.
void Runtime::ListAdd(int list, Component& c) {
    if (c.m_slot[list] >= 0) return;
    c.m_slot[list] = int32_t(m_lists[list].size());
    m_lists[list].push_back(&c);
}

void Runtime::ListRemove(int list, Component& c) {
    if (c.m_slot[list] < 0) return;
    // The entry is nulled, not erased, because RunList may be walking this list; erasing would
    // shift the rest and make the walk skip a component.
    m_lists[list][size_t(c.m_slot[list])] = nullptr;
    c.m_slot[list] = -1;
    m_listsDirty = true;
}

// Moves entries, so it must not run during a RunList pass. Order is kept and slots are rewritten:
// [A, null, B] becomes [A, B], and B's slot goes from 2 to 1.
void Runtime::CompactLists() {
    if (!m_listsDirty) return;
    m_listsDirty = false;
    for (int list = 0; list < 3; ++list) {
        auto& v = m_lists[list];
        size_t out = 0;
        for (size_t i = 0; i < v.size(); ++i) {
            if (!v[i]) continue;
            v[i]->m_slot[list] = int32_t(out);
            v[out++] = v[i];
        }
        v.resize(out);
    }
}

void Runtime::RunList(int list, void (Component::*hook)()) {
    auto& v = m_lists[list];
    const size_t count = v.size();  // components enabled during the pass wait for the next one
    for (size_t i = 0; i < count; ++i) {
        Component* c = v[i];
        // Null means disabled since the last compaction. A component enabled after this frame's
        // RunStarts is not started yet and waits, so no update comes before its Start. Fixed steps
        // run before RunStarts, so they skip a new component in its first frame.
        if (!c || !c->m_started) continue;
        // Caught per component, so one that throws does not keep the rest from running.
        try {
            (c->*hook)();
        } catch (const std::exception& e) {
            m_log.Exception(e, c);
        } catch (...) {
            m_log.Error("unknown exception in a component hook", c);
        }
    }
}

void Runtime::RunStarts() {
    // Components enabled by a Start also start before this frame's updates.
    for (size_t i = 0; i < m_startQueue.size(); ++i) {
        Component* c = m_startQueue[i];
        // Freeing a component nulls its entry here, which keeps the indexes of this walk valid.
        if (!c) continue;
        // Cleared even when Start is skipped below, so that EnableComponent can queue the
        // component again.
        c->m_startQueued = false;
        if (!c->m_enabledCalled || c->m_started) continue;
        c->m_started = true;
        Invoke(*c, [&] { c->Start(); });
    }
    // Components disabled before their Start stay queued: they start when next enabled.
    m_startQueue.clear();
}

// ---------------------------------------------------------------- destruction

void Runtime::RunEndOfFrame() {
    for (auto& timed : m_timedDestroys)
        if (timed.object && timed.due <= m_clock.time) Destroy(*timed.object);
    // Drops the entries just marked above as well as those whose object went some other way.
    std::erase_if(m_timedDestroys, [&](const TimedDestroy& t) { return !t.object || t.object->m_destroyPending; });
    DestroyPending();
    CompactLists();
    if (!m_pendingScene.empty()) {
        // Emptied before the load, so a LoadScene call made while the new scene is built is kept
        // for a later frame end.
        std::string name = std::exchange(m_pendingScene, {});
        ReplaceScene(name);
    }
}

void Runtime::DestroyPending() {
    for (int round = 0; round < MAX_DESTROY_ROUNDS; ++round) {
        if (m_destroyObjects.empty() && m_destroyComponents.empty()) break;
        // Takes the queue away first, so destruction requested by the hooks collects in a fresh
        // one and is handled in the next round.
        auto components = std::exchange(m_destroyComponents, {});
        for (Component* c : components)
            if (!c->m_gameObject->m_destroyPending) DestroyComponentNow(*c);
        auto objects = std::exchange(m_destroyObjects, {});
        // A child whose ancestor also goes is handled with that ancestor's tree.
        std::vector<GameObject*> roots;
        // With a parent and its child both queued, only the parent becomes a root; otherwise the
        // child would get its hooks and be freed twice.
        for (GameObject* g : objects) {
            bool ancestorGoes = false;
            for (Transform* t = g->m_transform.GetParent(); t; t = t->GetParent())
                if (t->GetGameObject().m_destroyPending) ancestorGoes = true;
            if (!ancestorGoes) roots.push_back(g);
        }
        // The hooks of these trees run before the first of them is freed, so an OnDestroy can
        // still reach objects of another tree. Stopped routines go in between, while the objects
        // their locals may refer to still exist.
        for (GameObject* g : roots) DestroyObjectTree(*g);
        CompactRoutines();
        for (GameObject* g : roots) FreeObjectTree(*g);
    }
    if (m_objectsDirty) {
        // Freed objects leave empty slots until this point, which is why loops over m_objects test
        // for null.
        std::erase_if(m_objects, [](const std::unique_ptr<GameObject>& o) { return o == nullptr; });
        m_objectsDirty = false;
    }
}

void Runtime::DestroyObjectTree(GameObject& root) {
    std::vector<GameObject*> tree;
    std::vector<GameObject*> stack{&root};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        // Marks descendants too, so a hook that calls Destroy on one of them does not queue it
        // again.
        g->m_destroyPending = true;
        tree.push_back(g);
        auto& children = g->m_transform.Children();
        // Pushed in reverse, so the stack yields the first child first and hooks run parent before
        // child, in sibling order.
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(&(*it)->GetGameObject());
    }
    for (GameObject* g : tree) {
        // Objects still in a creation batch were not awoken, so they get no hooks.
        if (g->m_hooksDeferred) continue;
        for (auto& c : g->m_components) {
            StopRoutines(*c);
            if (c->m_enabledCalled) DisableComponent(*c);
        }
    }
    // A second pass, so OnDestroy runs once the whole tree has been disabled.
    for (GameObject* g : tree) {
        if (g->m_hooksDeferred) continue;
        for (auto& c : g->m_components)
            if (c->m_awake) Invoke(*c, [&] { c->OnDestroy(); });
    }
}

void Runtime::FreeObjectTree(GameObject& root) {
    if (Transform* parent = root.m_transform.GetParent()) parent->DetachChild(&root.m_transform);
    root.m_transform.m_parent = nullptr;
    // Collected again, because the destroy hooks may have changed the hierarchy.
    std::vector<GameObject*> tree;
    std::vector<GameObject*> stack{&root};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        tree.push_back(g);
        for (Transform* c : g->m_transform.Children()) stack.push_back(&c->GetGameObject());
    }
    for (GameObject* g : tree) {
        for (auto& c : g->m_components) {
            // Nulled in place, since RunStarts may be walking the queue by index.
            if (c->m_startQueued) std::replace(m_startQueue.begin(), m_startQueue.end(), c.get(), (Component*)nullptr);
        }
        std::erase(m_deferred, g);
    }
    // Leaves first, so no object outlives its parent.
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
        GameObject* g = *it;
        // The children were freed in earlier turns of this loop, so these links no longer point at
        // live objects.
        g->m_transform.m_children.clear();
        for (auto& slot : m_objects)
            if (slot.get() == g) {
                slot.reset();
                break;
            }
    }
    ComponentsChanged();
    m_objectsDirty = true;
}

void Runtime::DestroyComponentNow(Component& c) {
    StopRoutines(c);
    if (c.m_enabledCalled) DisableComponent(c);
    if (c.m_awake) Invoke(c, [&] { c.OnDestroy(); });
    // Destroys the frames of the stopped routines before the component goes, as their locals may
    // refer to it.
    CompactRoutines();
    if (c.m_startQueued) std::replace(m_startQueue.begin(), m_startQueue.end(), &c, (Component*)nullptr);
    auto& list = c.m_gameObject->m_components;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &c; });
    // c must not be used after this erase.
    if (it != list.end()) list.erase(it);
    ComponentsChanged();
}

// ---------------------------------------------------------------- scenes

void Runtime::LoadScene(std::string name) { m_pendingScene = std::move(name); }

// Loads at once instead of at the end of the frame, and cancels a pending request. The result
// compares names after the callbacks have run, so it is false if one of them switched to another
// scene.
bool Runtime::LoadSceneNow(const std::string& name) {
    Scope scope(*this);
    m_pendingScene.clear();
    ReplaceScene(name);
    return m_activeScene.name == name;
}

void Runtime::ReplaceScene(const std::string& name) {
    int old = m_activeScene.handle;
    // Systems hear of the unload while the old objects still exist.
    ForEachSystem([&](RuntimeSystem& s) { s.OnSceneUnloading(old); });
    // Roots with another handle, such as those moved by DontDestroyOnLoad, are not in this list
    // and survive.
    for (GameObject* root : RootObjects(old)) Destroy(*root);
    DestroyPending();
    CompactLists();
    // Loading the same name again still gets a new handle, so the old and new contents stay
    // distinct.
    m_activeScene = {m_nextSceneHandle++, name};
    if (!m_sceneBuilder) {
        m_log.Error("Scene '" + name + "' cannot be loaded: no scene builder is installed");
    } else if (!m_sceneBuilder(*this, name)) {
        m_log.Error("Scene '" + name + "' failed to load; the scene stays empty");
    }
    // Sent after a failed build too, so systems and listeners also learn of a scene that stayed
    // empty.
    ForEachSystem([&](RuntimeSystem& s) { s.OnSceneLoaded(m_activeScene.handle, name); });
    auto listeners = m_sceneListeners;  // a listener may unsubscribe itself
    for (auto& [id, listener] : listeners) listener(m_activeScene);
}

int Runtime::AddSceneLoadedListener(SceneLoadedListener listener) {
    int id = m_nextListenerId++;
    m_sceneListeners.emplace_back(id, std::move(listener));
    return id;
}

void Runtime::RemoveSceneLoadedListener(int id) {
    std::erase_if(m_sceneListeners, [id](auto& entry) { return entry.first == id; });
}

// ---------------------------------------------------------------- frame


void Runtime::Step(float realDeltaSeconds) {
    Scope scope(*this);
    GameClock& clock = m_clock;
    realDeltaSeconds = std::max(realDeltaSeconds, 0.0f);
    clock.unscaledDeltaTime = realDeltaSeconds;
    clock.unscaledTime += realDeltaSeconds;
    // The cap comes before the scale: with a maximum of 0.1 and a timeScale of 2, a 0.5 s stall
    // advances game time by 0.2, while the unscaled time gets the full 0.5.
    const float delta = std::min(realDeltaSeconds, clock.maximumDeltaTime) * clock.timeScale;
    clock.deltaTime = delta;
    clock.time += delta;
    // Counted before the hooks run, so waits set during this frame compare against its own number.
    ++clock.frameCount;

    ForEachSystem([&](RuntimeSystem& s) { s.OnNetworkDispatch(); });

    m_fixedAccumulator += delta;
    const float frameTime = clock.time;
    // The remainder carries over: a delta of 0.05 at a fixed step of 0.02 runs two steps and keeps
    // 0.01. The small tolerance stops rounding from delaying a step that is due, and a
    // fixedDeltaTime of zero or less runs none.
    for (int steps = 0; clock.fixedDeltaTime > 0 && m_fixedAccumulator + 1e-7 >= clock.fixedDeltaTime &&
                        steps < MAX_FIXED_STEPS_PER_FRAME;
         ++steps) {
        m_fixedAccumulator -= clock.fixedDeltaTime;
        clock.fixedTime += clock.fixedDeltaTime;
        // Inside a fixed step the clock shows fixed time; the frame's own values are put back
        // after the loop.
        clock.inFixedStep = true;
        clock.deltaTime = clock.fixedDeltaTime;
        clock.time = clock.fixedTime;
        RunList(LIST_FIXED, &Component::FixedUpdate);
        ForEachSystem([&](RuntimeSystem& s) { s.OnFixedStep(clock.fixedDeltaTime); });
    }
    // For example 0.5 s at 0.02 makes 25 steps due: 16 run, and the other 0.18 s is dropped.
    if (m_fixedAccumulator > clock.fixedDeltaTime) m_fixedAccumulator = 0;  // dropped steps after a stall
    clock.inFixedStep = false;
    clock.deltaTime = delta;
    clock.time = frameTime;

    ForEachSystem([&](RuntimeSystem& s) { s.OnInputSample(); });
    RunStarts();
    RunList(LIST_UPDATE, &Component::Update);
    ResumeRoutines();
    m_dispatch->Drain();
    ForEachSystem([&](RuntimeSystem& s) { s.OnTweens(delta); });
    RunList(LIST_LATE, &Component::LateUpdate);
    ForEachSystem([&](RuntimeSystem& s) { s.OnStateSend(); });
    ForEachSystem([&](RuntimeSystem& s) { s.OnRender(); });
    RunEndOfFrame();
}

void Runtime::SetPaused(bool paused) {
    Scope scope(*this);
    m_paused = paused;
    // Indexes instead of iterators, because a pause hook may create objects and grow m_objects.
    for (size_t i = 0; i < m_objects.size(); ++i) {
        GameObject* g = m_objects[i].get();
        if (!g || !g->IsActiveInHierarchy() || g->m_hooksDeferred) continue;
        for (size_t k = 0; k < g->m_components.size(); ++k) {
            Component& c = *g->m_components[k];
            Invoke(c, [&] { c.OnApplicationPause(paused); });
        }
    }
    ForEachSystem([&](RuntimeSystem& s) { s.OnPause(paused); });
}

void Runtime::Quit() {
    if (m_quitRequested) return;
    Scope scope(*this);
    // Set before the hooks, so a Quit called from one of them returns at once.
    m_quitRequested = true;
    for (size_t i = 0; i < m_objects.size(); ++i) {
        GameObject* g = m_objects[i].get();
        if (!g || !g->IsActiveInHierarchy() || g->m_hooksDeferred) continue;
        for (size_t k = 0; k < g->m_components.size(); ++k) {
            Component& c = *g->m_components[k];
            Invoke(c, [&] { c.OnApplicationQuit(); });
        }
    }
    ForEachSystem([&](RuntimeSystem& s) { s.OnQuit(); });
}

// ---------------------------------------------------------------- routines

RoutineHandle Runtime::StartRoutine(Component& owner, Routine routine) {
    // From here the coroutine frame belongs to this function, then to its entry in m_routines, so
    // a path that does not store it has to destroy it.
    Routine::Handle h = routine.Release();
    if (!h) return {};
    if (!owner.GetGameObject().IsActiveInHierarchy() || owner.m_destroyPending) {
        m_log.Warning("Coroutine couldn't be started because the game object is inactive", &owner);
        h.destroy();
        return {};
    }
    auto entry = std::make_unique<RoutineEntry>(RoutineEntry{m_nextRoutineId++, h, &owner});
    // Entries live on the heap, so this reference survives growth of m_routines when the first
    // step starts another routine.
    RoutineEntry& e = *entry;
    m_routines.push_back(std::move(entry));
    // Tells CompactRoutines which frame is executing, since destroying a coroutine that is not
    // suspended is undefined. The old id is put back because routines can start routines.
    uint64_t previous = std::exchange(m_runningRoutine, e.id);
    h.resume();  // the first step runs now, in the current frame
    m_runningRoutine = previous;
    RoutineHandle handle{e.id};
    if (h.done()) FinishRoutine(e);
    return handle;
}

void Runtime::FinishRoutine(RoutineEntry& entry) {
    if (entry.handle && entry.handle.done()) {
        // An exception that escaped the routine was stored in its promise; it is rethrown here to
        // read its message, logged, and goes no further.
        if (auto error = entry.handle.promise().error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& ex) {
                m_log.Exception(ex, entry.owner);
            } catch (...) {
                m_log.Error("unknown exception in a routine", entry.owner);
            }
        }
    }
    entry.stopped = true;
}

// Marks the entry and leaves the frame to CompactRoutines, so a routine may stop itself. An
// unknown id does nothing.
void Runtime::StopRoutine(RoutineHandle handle) {
    for (auto& e : m_routines)
        if (e->id == handle.id) e->stopped = true;
}

void Runtime::StopRoutines(const Component& owner) {
    for (auto& e : m_routines)
        if (e->owner == &owner) e->stopped = true;
}

size_t Runtime::RunningRoutineCount() const {
    size_t n = 0;
    for (auto& e : m_routines) n += !e->stopped;
    return n;
}

bool Runtime::RoutineReady(const RoutineWait& wait) const {
    switch (wait.kind) {
        case RoutineWait::Kind::NextFrame: return m_clock.frameCount > wait.frame;
        case RoutineWait::Kind::Frame: return m_clock.frameCount >= wait.frame;
        // Time waits always last into a later frame, even for zero seconds.
        case RoutineWait::Kind::GameTime: return m_clock.frameCount > wait.frame && m_clock.time >= wait.time;
        case RoutineWait::Kind::RealTime: return m_clock.frameCount > wait.frame && RealNow() >= wait.time;
        // An empty condition counts as met. Otherwise it is evaluated once per frame while the
        // routine waits, so it should be cheap.
        case RoutineWait::Kind::Until: return !wait.until || wait.until();
    }
    return true;
}

void Runtime::ResumeRoutines() {
    // Fixed up front: routines started during this pass have already run their first step and wait
    // for the next frame.
    const size_t count = m_routines.size();
    for (size_t i = 0; i < count; ++i) {
        RoutineEntry& e = *m_routines[i];
        if (e.stopped || e.id == m_runningRoutine) continue;
        if (!RoutineReady(e.handle.promise().wait)) continue;
        uint64_t previous = std::exchange(m_runningRoutine, e.id);
        e.handle.resume();
        m_runningRoutine = previous;
        if (e.handle.done()) FinishRoutine(e);
    }
    CompactRoutines();
}

void Runtime::CompactRoutines() {
    std::erase_if(m_routines, [&](const std::unique_ptr<RoutineEntry>& e) {
        // A stopped routine that is still executing is kept until a later compaction.
        if (!e->stopped || e->id == m_runningRoutine) return false;
        e->handle.destroy();
        return true;
    });
}

// Awaiters read the current runtime's clock to set their wake-up.
void WaitForSeconds::await_suspend(Routine::Handle h) const {
    Runtime& rt = CurrentRuntime();
    // The wake-up is measured in game time, so the wait stands still while timeScale is 0.
    h.promise().wait = {RoutineWait::Kind::GameTime, rt.Time().frameCount, double(rt.Time().time) + seconds, {}};
}

void WaitForSecondsRealtime::await_suspend(Routine::Handle h) const {
    Runtime& rt = CurrentRuntime();
    // Uses the real clock, so this wait goes on while game time stands still.
    h.promise().wait = {RoutineWait::Kind::RealTime, rt.Time().frameCount, rt.RealNow() + seconds, {}};
}

void WaitFrames::await_suspend(Routine::Handle h) const {
    Runtime& rt = CurrentRuntime();
    // Zero or negative counts still wait one frame. At frame 10, frames = 3 resumes at frame 13.
    int n = std::max(frames, 1);
    h.promise().wait = {RoutineWait::Kind::Frame, rt.Time().frameCount + n, 0, {}};
}

}  // namespace Engine
