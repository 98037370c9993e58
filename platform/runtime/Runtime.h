#pragma once
// One participant of the game: its scenes and objects, clocks, randomness, log, main-thread
// queue, timed routines, and every per-participant "static" (services and singletons).
// A process normally holds one runtime; tests hold several and step them in turn. While a
// runtime steps (or a Runtime::Scope is open) it is the current runtime of its thread.
//
// Frame order of Step():
//   1 room-service dispatch      2 fixed steps (fixed hooks, then systems' fixed step)
//   3 input sampling             4 first-frame hooks (Start)
//   5 per-frame hooks (Update)   6 routines and main-thread continuations
//   7 tweens                     8 after-per-frame hooks (LateUpdate)
//   9 state-stream sends         10 render
//   11 deferred destruction, then a pending scene load
//
// Runtime systems take part in phases 1, 2, 3, 7, 9 and 10 and in the scene, pause and quit
// notifications. Each system declares its SystemSlot; every phase walks the systems in slot
// order, systems of one slot in the order they were created, whatever order the systems were
// created in. A system created while the systems are walked (its first use inside a hook)
// joins in its slot: if the slot comes after the running system's, or is the same, it runs
// in the pass under way; an earlier slot's system first runs in the next pass.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/runtime/Clock.h"
#include "platform/runtime/Dispatcher.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Routine.h"

namespace Engine {

// Where a system runs, named after the frame phase its work belongs to (the number is the frame
// step, see above); slots run in this order within every phase, systems of one slot in the order
// they were made. Phases a system does not take part in skip it.
enum class SystemSlot : uint8_t {
    Dispatch,      // 1 room-service dispatch (the room client, what keeps its server); 9 its state sends
    Participants,  // 9 other participants this process plays (bots), after this one's own sends
    FixedStep,     // 2 the physics world, after the components' fixed hooks
    InputSample,   // 3 the pointer samples (the window's event pump is one of its sources)
    UiEvents,      // 3 layout and pointer events, reading the pointer sampled just before
    Tweens,        // 7
    Render,        // 10 the world, then the render overlays (the UI's among them)
    Quit,          // quit: last, once every other system has had its quit notification
};

// A per-participant service with a part in the frame. Created through Runtime::Static<T>().
class RuntimeSystem {
public:
    explicit RuntimeSystem(SystemSlot slot) : m_slot(slot) {}
    virtual ~RuntimeSystem() = default;
    SystemSlot Slot() const { return m_slot; }

    virtual void OnNetworkDispatch() {}
    virtual void OnFixedStep(float /*fixedDelta*/) {}  // after the components' fixed hooks
    virtual void OnInputSample() {}
    virtual void OnTweens(float /*deltaTime*/) {}
    virtual void OnStateSend() {}
    virtual void OnRender() {}
    virtual void OnSceneUnloading(int /*sceneHandle*/) {}
    virtual void OnSceneLoaded(int /*sceneHandle*/, const std::string& /*name*/) {}
    virtual void OnPause(bool /*paused*/) {}
    virtual void OnQuit() {}

private:
    const SystemSlot m_slot;
};

struct Scene {
    int handle = 0;
    std::string name;
};

inline constexpr int DONT_DESTROY_ON_LOAD_SCENE = -1;

namespace detail {
int NextStaticTypeId();
template <class T>
int StaticTypeId() {
    static const int id = NextStaticTypeId();
    return id;
}
}  // namespace detail

class Runtime {
public:
    explicit Runtime(std::string participantName = {});
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The runtime running on this thread; null outside any step or scope.
    static Runtime* Current();
    // Makes a runtime current on this thread for the scope's lifetime.
    class Scope {
    public:
        explicit Scope(Runtime& runtime);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Runtime* m_previous;
    };

    const std::string& ParticipantName() const { return m_participant; }

    // --- services and statics ---
    Logger& Log() { return m_log; }
    GameClock& Time() { return m_clock; }
    const GameClock& Time() const { return m_clock; }
    Random& Rand() { return m_random; }
    DispatchQueue& Dispatcher() { return *m_dispatch; }
    void SetUtcClock(UtcClock clock) { m_utcClock = std::move(clock); }
    std::chrono::system_clock::time_point UtcNow() const { return m_utcClock(); }
    void SetRealClock(RealClock clock);
    double RealNow() const { return m_realClock(); }

    // The runtime's one T, created on first use (from Runtime& when T takes it). A T that is a
    // RuntimeSystem also joins the frame, in its slot. Statics are destroyed with the runtime,
    // last first. This is the one way to reach a service: runtime.Static<RoomClient>(),
    // CurrentRuntime().Static<TweenRunner>(); the game's singletons keep their Instance().
    template <class T> T& Static();
    template <class T> T* FindStatic() const;
    // Installs a ready-made static (for example a test double); replaces none that exists.
    template <class T> T& InstallStatic(std::unique_ptr<T> value);

    // --- objects ---
    GameObject& CreateGameObject(std::string name, Transform* parent = nullptr);
    void Destroy(GameObject& object);
    void Destroy(GameObject& object, float delaySeconds);
    void Destroy(Component& component);
    void DontDestroyOnLoad(GameObject& object);
    template <class T> T* FindObjectOfType(bool includeInactive = false) const;
    template <class T> std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
    // Counts attachments and frees of components anywhere: what a type's finds were made at.
    uint64_t ComponentsGeneration() const { return m_componentsGeneration; }
    GameObject* FindGameObject(const std::string& name) const;  // active objects only
    std::vector<GameObject*> RootObjects(int sceneHandle) const;
    size_t ObjectCount() const;

    // While a creation batch is open, new objects get no hooks; when the outermost batch
    // closes, each (in creation order) is awoken and enabled. Loaders use it so that all
    // fields and references are set before any creation hook runs.
    class CreationBatch {
    public:
        explicit CreationBatch(Runtime& runtime);
        ~CreationBatch();
        CreationBatch(const CreationBatch&) = delete;
        CreationBatch& operator=(const CreationBatch&) = delete;
        // Drops everything created in this batch without running hooks (a load that failed).
        void Abandon();

    private:
        Runtime& m_runtime;
        size_t m_first;
        bool m_abandoned = false;
    };

    // --- scenes ---
    // Builds a scene by name into the (new, active) scene; false when the scene cannot be built.
    using SceneBuilder = std::function<bool(Runtime&, const std::string& name)>;
    void SetSceneBuilder(SceneBuilder builder) { m_sceneBuilder = std::move(builder); }
    // Replaces the active scene at the end of this frame (the last request wins).
    void LoadScene(std::string name);
    // Replaces the active scene now; for start-up and tools, never from inside a hook.
    bool LoadSceneNow(const std::string& name);
    bool IsSceneLoadPending() const { return !m_pendingScene.empty(); }
    const Scene& ActiveScene() const { return m_activeScene; }
    using SceneLoadedListener = std::function<void(const Scene&)>;
    int AddSceneLoadedListener(SceneLoadedListener listener);
    void RemoveSceneLoadedListener(int id);

    // --- frame ---
    void Step(float realDeltaSeconds);
    void SetPaused(bool paused);
    bool IsPaused() const { return m_paused; }
    void Quit();
    bool IsQuitRequested() const { return m_quitRequested; }

    // --- routines (used through Component) ---
    RoutineHandle StartRoutine(Component& owner, Routine routine);
    void StopRoutine(RoutineHandle handle);
    void StopRoutines(const Component& owner);
    size_t RunningRoutineCount() const;

    // Calls a hook, logging (not propagating) what it throws, with the component as context.
    template <class F>
    void Invoke(const Component& component, F&& hook);

private:
    friend class GameObject;
    friend class Component;
    friend class Transform;

    struct StaticSlot {
        std::shared_ptr<void> value;
    };
    struct RoutineEntry {
        uint64_t id;
        Routine::Handle handle;
        Component* owner;
        bool stopped = false;
    };
    struct TimedDestroy {
        Ref<GameObject> object;
        float due;
    };

    template <class T> T& StoreStatic(int id, std::shared_ptr<T> value);
    void RegisterSystem(RuntimeSystem& system);
    template <class F>
    void ForEachSystem(F&& call);

    // Component hook lists.
    void EnableComponent(Component& c);
    void DisableComponent(Component& c);
    void ActivateComponents(GameObject& object);
    void DeactivateComponents(GameObject& object);
    void AwakeComponent(Component& c);
    void ListAdd(int list, Component& c);
    void ListRemove(int list, Component& c);
    void CompactLists();
    void RunList(int list, void (Component::*hook)());
    void RunStarts();

    void OnObjectCreated(GameObject& object);
    void CloseCreationBatch(size_t first);
    void AbandonCreated(size_t first);
    void RunEndOfFrame();
    void DestroyPending();
    void DestroyObjectTree(GameObject& root);
    void FreeObjectTree(GameObject& root);
    void DestroyComponentNow(Component& c);
    void ReplaceScene(const std::string& name);
    void ResumeRoutines();
    bool RoutineReady(const RoutineWait& wait) const;
    void FinishRoutine(RoutineEntry& entry);
    void CompactRoutines();
    void DestroyEverything();

    std::string m_participant;
    Logger m_log;
    GameClock m_clock;
    Random m_random;
    UtcClock m_utcClock;
    RealClock m_realClock;
    std::shared_ptr<DispatchQueue> m_dispatch;

    std::vector<StaticSlot> m_statics;          // by static type id
    std::vector<int> m_staticOrder;             // creation order, for destruction
    // A walk over the systems under way; walks nest (a quit or a pause from inside a hook).
    struct SystemWalk {
        size_t next;  // index of the next system to call
        SystemWalk* outer;
    };
    std::vector<RuntimeSystem*> m_systems;      // by slot, then creation order
    SystemWalk* m_systemWalks = nullptr;        // the innermost walk under way

    std::vector<std::unique_ptr<GameObject>> m_objects;  // creation order; null once freed

    // Finding objects by type is the same few types asked for every frame (the drivers of bots
    // look at the figures and hazards among hundreds of objects): per type asked for, the
    // components that are one, in find order and whatever their object's state, kept until a
    // component is attached or freed anywhere. A find then filters the few by activation.
    struct TypeMatches {
        uint64_t generation = 0;
        std::vector<std::pair<const Component*, void*>> found;  // the component and it as the T
    };
    template <class T> const std::vector<std::pair<const Component*, void*>>& MatchesOf() const;
    void ComponentsChanged() { ++m_componentsGeneration; }
    mutable std::unordered_map<std::type_index, TypeMatches> m_typeMatches;
    uint64_t m_componentsGeneration = 1;
    std::vector<GameObject*> m_deferred;        // created inside an open creation batch
    int m_batchDepth = 0;
    uint64_t m_nextObjectId = 1;
    bool m_objectsDirty = false;

    std::vector<Component*> m_lists[3];         // Update, LateUpdate, FixedUpdate
    bool m_listsDirty = false;
    std::vector<Component*> m_startQueue;

    std::vector<GameObject*> m_destroyObjects;
    std::vector<Component*> m_destroyComponents;
    std::vector<TimedDestroy> m_timedDestroys;

    std::vector<std::unique_ptr<RoutineEntry>> m_routines;
    uint64_t m_nextRoutineId = 1;
    uint64_t m_runningRoutine = 0;

    SceneBuilder m_sceneBuilder;
    Scene m_activeScene;
    int m_nextSceneHandle = 1;
    std::string m_pendingScene;
    std::vector<std::pair<int, SceneLoadedListener>> m_sceneListeners;
    int m_nextListenerId = 1;

    double m_fixedAccumulator = 0;
    bool m_paused = false;
    bool m_quitRequested = false;
    bool m_destroying = false;
};

// The current runtime; the caller must be inside a step or scope.
Runtime& CurrentRuntime();

// --- templates ---

template <class T>
T& Runtime::Static() {
    int id = detail::StaticTypeId<T>();
    if (size_t(id) < m_statics.size() && m_statics[size_t(id)].value)
        return *static_cast<T*>(m_statics[size_t(id)].value.get());
    std::shared_ptr<T> value;
    if constexpr (std::is_constructible_v<T, Runtime&>) value = std::make_shared<T>(*this);
    else value = std::make_shared<T>();
    return StoreStatic<T>(id, std::move(value));
}

template <class T>
T& Runtime::InstallStatic(std::unique_ptr<T> value) {
    int id = detail::StaticTypeId<T>();
    if (size_t(id) < m_statics.size() && m_statics[size_t(id)].value)
        return *static_cast<T*>(m_statics[size_t(id)].value.get());
    return StoreStatic<T>(id, std::shared_ptr<T>(std::move(value)));
}

template <class T>
T& Runtime::StoreStatic(int id, std::shared_ptr<T> value) {
    if (m_statics.size() <= size_t(id)) m_statics.resize(size_t(id) + 1);
    T& ref = *value;
    m_statics[size_t(id)].value = std::move(value);
    m_staticOrder.push_back(id);
    if constexpr (std::is_base_of_v<RuntimeSystem, T>) RegisterSystem(ref);
    return ref;
}

template <class T>
T* Runtime::FindStatic() const {
    int id = detail::StaticTypeId<T>();
    if (size_t(id) < m_statics.size()) return static_cast<T*>(m_statics[size_t(id)].value.get());
    return nullptr;
}

template <class T>
const std::vector<std::pair<const Component*, void*>>& Runtime::MatchesOf() const {
    TypeMatches& matches = m_typeMatches[std::type_index(typeid(T))];
    if (matches.generation != m_componentsGeneration) {
        matches.found.clear();
        for (auto& object : m_objects) {
            if (!object) continue;
            for (auto& c : object->Components())
                if (auto* t = dynamic_cast<T*>(c.get())) matches.found.emplace_back(c.get(), t);
        }
        matches.generation = m_componentsGeneration;
    }
    return matches.found;
}

template <class T>
std::vector<T*> Runtime::FindObjectsOfType(bool includeInactive) const {
    std::vector<T*> out;
    for (const auto& [component, t] : MatchesOf<T>()) {
        const GameObject& object = component->GetGameObject();
        if (object.m_hooksDeferred) continue;
        if (!includeInactive && !object.IsActiveInHierarchy()) continue;
        out.push_back(static_cast<T*>(t));
    }
    return out;
}

template <class T>
T* Runtime::FindObjectOfType(bool includeInactive) const {
    for (const auto& [component, t] : MatchesOf<T>()) {
        const GameObject& object = component->GetGameObject();
        if (object.m_hooksDeferred) continue;
        if (!includeInactive && !object.IsActiveInHierarchy()) continue;
        return static_cast<T*>(t);
    }
    return nullptr;
}

template <class F>
void Runtime::Invoke(const Component& component, F&& hook) {
    try {
        hook();
    } catch (const std::exception& e) {
        m_log.Exception(e, &component);
    } catch (...) {
        m_log.Error("unknown exception in a component hook", &component);
    }
}

}  // namespace Engine
