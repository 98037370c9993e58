#pragma once
// Names a detach group of the group-based detachment: the body this part hangs from and the
// transforms that go with it.

#include <vector>

#include "platform/assets/FieldVisitor.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/runtime/GameObject.h"

namespace Game::Scripts {

class RagdollPartLinker : public Engine::Behaviour {
public:
    bool HasParent() const { return bool(_limbParent); }
    Engine::Rigidbody2D* GetParent() const { return _limbParent.Get(); }
    const std::vector<Engine::TransformRef>& GetGroup() const { return _limbsGroup; }
    bool HasGroup() const { return !_limbsGroup.empty(); }

    void VisitFields(Engine::FieldVisitor& v) {
        v.Field("_limbParent", _limbParent);
        v.Field("_limbsGroup", _limbsGroup);
    }

    Engine::Ref<Engine::Rigidbody2D> _limbParent;
    std::vector<Engine::TransformRef> _limbsGroup;
};

}  // namespace Game::Scripts
