#pragma once
// Small scenes for the figure's tests: an offline runtime (host and owner of everything) with
// the project's layers, figures assembled part by part in code, hazards, a main camera and the
// pointer's catch collider. One physics step per frame unless a test says otherwise.

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/CoreTypes.h"
#include "game/core/GameEvents.h"
#include "game/hud/HudTypes.h"
#include "game/match/MatchTypes.h"
#include "game/lobby/NetworkManager.h"
#include "game/player/Limb.h"
#include "game/player/LimbController.h"
#include "game/player/LimbDetacher.h"
#include "game/player/Player.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerTypes.h"
#include "modules/event_manager/EventManager.h"
#include "platform/assets/Assets.h"
#include "platform/input/Input.h"
#include "platform/net/NetTypesRegistry.h"
#include "platform/net/NetworkView.h"
#include "platform/net/RoomClient.h"
#include "platform/physics/BoxCollider2D.h"
#include "platform/physics/CircleCollider2D.h"
#include "platform/physics/HingeJoint2D.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/physics/PhysicsWorld2D.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/render/Camera.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/RenderTypes.h"
#include "platform/render/SpriteRenderer.h"
#include "tests/support/Found.h"
#include "tests/support/Harness.h"

namespace FigureKit {

using namespace Engine;
using Game::Scripts::LimbController;
using Game::Scripts::Player;

inline constexpr float STEP = 0.02f;

inline std::shared_ptr<ComponentRegistry> Registry() {
    auto registry = std::make_shared<ComponentRegistry>();
    RegisterPhysicsTypes(*registry);
    RegisterRenderTypes(*registry);
    RegisterNetTypes(*registry);
    Game::RegisterCoreTypes(*registry);
    Game::RegisterHudTypes(*registry);
    Game::RegisterMatchTypes(*registry);  // the arena
    RegisterPlayerTypes(*registry);
    return registry;
}

// Sets up a runtime with the project's content and types, and the game's table of remote calls.
inline void Configure(Runtime& rt) {
    Runtime::Scope scope(rt);
    rt.Static<Assets>().Configure(KNOCKOFF_CONTENT_DIR, Registry());
    NetworkManager::DeclareRemoteCalls(rt.Static<RoomClient>());
}

// A figure assembled in code: a root with Player, PlayerController and a network view, a
// "Ragdoll" container of bodies (each a box body with a sprite; limbs also carry a network
// view and Limb) and a "LimbController" child. Parts hang on their parent part by a hinge at
// the edge between them.
class FigureBuilder {
public:
    FigureBuilder(Runtime& rt, std::string name, Vec2 at = {}) : m_rt(rt), m_batch(std::make_unique<Runtime::CreationBatch>(rt)) {
        root = &rt.CreateGameObject(std::move(name));
        root->GetTransform().SetPosition(at);
        m_at = at;
        root->AddComponent<NetworkView>();
        ragdoll = &rt.CreateGameObject("Ragdoll", &root->GetTransform());
        controllerObject = &rt.CreateGameObject("LimbController", &root->GetTransform());
        line = &rt.CreateGameObject("DragLine", &root->GetTransform()).AddComponent<LineRenderer>();
        line->SetEnabled(false);
    }

    // A body part centred at `offset` from the figure, hung on `parent` (none: free).
    GameObject& Part(const std::string& name, Vec2 offset, Vec2 size, const std::string& parent = "", bool limb = false,
                     Vec2 jointOffset = {}) {
        GameObject& g = m_rt.CreateGameObject(name, &ragdoll->GetTransform());
        g.GetTransform().SetPosition(m_at + offset);
        auto& body = g.AddComponent<Rigidbody2D>();
        body.SetGravityScale(0);
        body.SetMass(0.5f);
        g.AddComponent<BoxCollider2D>().SetSize(size);
        auto& sprite = g.AddComponent<SpriteRenderer>();
        sprite.size = size;
        if (!parent.empty()) {
            auto& hinge = g.AddComponent<HingeJoint2D>();
            hinge.SetConnectedBody(&BodyOf(parent));
            hinge.SetAnchor(jointOffset);
        }
        if (limb) {
            g.AddComponent<NetworkView>();
            g.AddComponent<Limb>();
        }
        parts[name] = &g;
        return g;
    }
    GameObject& LimbPart(const std::string& name, Vec2 offset, Vec2 size, const std::string& parent, Vec2 jointOffset = {}) {
        return Part(name, offset, size, parent, true, jointOffset);
    }
    void Dependents(const std::string& limb, const std::vector<std::string>& dependents) {
        Limb& l = LimbOf(limb);
        for (auto& d : dependents) l.dependents.emplace_back(&LimbOf(d));
    }

    // Closes the creation batch: every creation hook runs now, with all references set.
    Player& Finish(const std::string& cameraTarget = "") {
        auto& limbs = controllerObject->AddComponent<LimbController>();
        auto& controller = root->AddComponent<PlayerController>();
        controller.ragdollContainer = &ragdoll->GetTransform();
        controller.lineRenderer = line;
        controller.limbController = &limbs;
        auto& player = root->AddComponent<Player>();
        player.Assemble(cameraTarget.empty() ? nullptr : &PartOf(cameraTarget).GetTransform(), &controller, &limbs);
        m_batch.reset();
        return player;
    }

    GameObject& PartOf(const std::string& name) const {
        auto it = parts.find(name);
        return Testing::Found(it == parts.end() ? nullptr : it->second, "a part named '" + name + "'");
    }
    Limb& LimbOf(const std::string& name) const { return Testing::ComponentOf<Limb>(PartOf(name)); }
    Rigidbody2D& BodyOf(const std::string& name) const { return Testing::ComponentOf<Rigidbody2D>(PartOf(name)); }

    GameObject* root = nullptr;
    GameObject* ragdoll = nullptr;
    GameObject* controllerObject = nullptr;
    LineRenderer* line = nullptr;
    std::map<std::string, GameObject*> parts;

private:
    Runtime& m_rt;
    std::unique_ptr<Runtime::CreationBatch> m_batch;
    Vec2 m_at;
};

// The standard test figure: torso with a neck and head, and one arm upper -> lower -> hand
// on each side (limbs; the hands are leaves).
inline Player& BuildStandardFigure(FigureBuilder& f) {
    f.Part("Torso", {0, 0}, {0.6f, 1.0f});
    f.Part("Head", {0, 0.8f}, {0.4f, 0.4f}, "Torso", false, {0, -0.2f});
    for (const char* side : {"Left", "Right"}) {
        float x = std::string(side) == "Left" ? -0.45f : 0.45f;
        std::string s(side);
        f.LimbPart("UpperArm" + s, {x, 0.25f}, {0.2f, 0.5f}, "Torso", {0, 0.25f});
        f.LimbPart("LowerArm" + s, {x, -0.3f}, {0.18f, 0.5f}, "UpperArm" + s, {0, 0.25f});
        f.LimbPart("Hand" + s, {x, -0.65f}, {0.18f, 0.18f}, "LowerArm" + s, {0, 0.09f});
        f.Dependents("UpperArm" + s, {"LowerArm" + s});
        f.Dependents("LowerArm" + s, {"Hand" + s});
    }
    return f.Finish("Torso");
}

// Records the bus's player events.
struct BusRecorder {
    std::vector<Player*> spawned, deaths, ended;
    void OnSpawned(const PlayerSpawned& e) { spawned.push_back(e.player); }
    void OnDeath(const PlayerDeath& e) { deaths.push_back(e.player); }
    void Subscribe() {
        auto& bus = QEventManager::EventManager::Instance();
        bus.AddListener(QEventManager::EventManager::Delegate<&BusRecorder::OnSpawned>(this));
        bus.AddListener(QEventManager::EventManager::Delegate<&BusRecorder::OnDeath>(this));
    }
};

// Records OnDetached of the limbs it listens to, in order.
struct DetachLog : Behaviour {
    std::vector<std::string> names;
    void OnDetached(Limb& limb) { names.push_back(limb.GetGameObject().Name()); }
    void Listen(Limb& limb) { limb.OnDetached.Add<&DetachLog::OnDetached>(this); }
    int Count(const std::string& name) const { return int(std::count(names.begin(), names.end(), name)); }
};

// Counts the contacts that begin on its object.
struct EnterCounter : Behaviour {
    int count = 0;
    void OnCollisionEnter2D(const Collision2D&) override { ++count; }
};

// An offline runtime with the project's content.
struct OfflineScene : ::testing::Test {
    Testing::TestRuntime rt;
    Runtime::Scope scope{*rt};
    PhysicsWorld2D* world = nullptr;

    OfflineScene() {
        Configure(*rt);
        rt->Static<RoomClient>().SetOfflineMode(true);
        world = &rt->Static<PhysicsWorld2D>();
        world->SetGravity({0, 0});
        rt->Time().fixedDeltaTime = STEP;
    }

    void Steps(int count) { rt.Step(count, STEP); }

    Camera& MainCamera(float size = 5) {
        GameObject& g = rt->CreateGameObject("Main Camera");
        g.GetTransform().SetPosition({0, 0, -10});
        auto& camera = g.AddComponent<Camera>();
        camera.orthographicSize = size;
        return camera;
    }
    // The collider behind the play plane that tells where the pointer is.
    GameObject& PointerCatcher() {
        GameObject& g = rt->CreateGameObject("Pointer Catcher");
        g.SetLayer(LayerOf("Pointer"));
        g.GetTransform().SetPosition({0, 0, 1});
        auto& box = g.AddComponent<BoxCollider2D>();
        box.SetSize({200, 200});
        box.SetIsTrigger(true);
        return g;
    }
    GameObject& Hazard(const std::string& name, Vec2 at, float radius = 0.5f) {
        GameObject& g = rt->CreateGameObject(name);
        g.SetLayer(LayerOf("Hazard"));
        g.GetTransform().SetPosition(at);
        g.AddComponent<CircleCollider2D>().SetRadius(radius);
        g.AddComponent<LimbDetacher>();
        return g;
    }
    int LayerOf(const char* name) {
        return Testing::Found(rt->Static<Assets>().Project().NameToLayer(name), std::string("the layer ") + name);
    }
};

}  // namespace FigureKit
