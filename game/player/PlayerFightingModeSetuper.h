#pragma once
// The fighting mode's setup step: hands its force to the punchers on the figure's punching
// bodies, which also tells each puncher the figure it belongs to, so it never pushes it.

#include <vector>

#include "game/player/IPlayerSetuper.h"
#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/GameObject.h"

namespace Engine {
class Rigidbody2D;
}

namespace Game::Scripts::AdditionalPlayerSetup {

class PlayerFightingModeSetuper : public Engine::Behaviour, public IPlayerSetuper {
public:
    std::vector<Engine::Ref<Engine::Rigidbody2D>> _punchingRbs;
    float _additionalForce = 10;

    // Init(_additionalForce) on every Puncher of the punching bodies' objects.
    void Setup() override;

    void VisitFields(Engine::FieldVisitor& v) {
        v.Field("_punchingRbs", _punchingRbs);
        v.Field("_additionalForce", _additionalForce, {.min = 0, .max = 1e6});
    }
};

}  // namespace Game::Scripts::AdditionalPlayerSetup
