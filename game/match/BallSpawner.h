#pragma once
// A ball to play with in a scene whose rules are not the ball mode (practice): the host creates
// it over the network at this object's position on its first frame, as the ball mode's manager
// does. Without a BallGameManager the ball only rolls: touches keep no possession.

#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/GameObject.h"

namespace Game::Scripts {

class BallSpawner : public Engine::Behaviour {
public:
    void Start() override;
    void VisitFields(Engine::FieldVisitor& v);

private:
    Engine::TemplateRef _ballTemplate;
};

}  // namespace Game::Scripts
