#include "game/feedback/FeedbackTypes.h"

#include "game/feedback/AudioSliders.h"
#include "game/feedback/FeedbackSettings.h"
#include "game/feedback/HitFeedback.h"
#include "platform/assets/ComponentRegistry.h"

namespace Game::Feedback {

void RegisterFeedbackTypes(Engine::ComponentRegistry& registry) {
    registry.Register<AudioSliders>("AudioSliders");
    registry.Register<HitFeedback>("HitFeedback");
    registry.RegisterSettings<SoundEffectSettings>("SoundEffectSettings");
    registry.RegisterSettings<HitFeedbackSettings>("HitFeedbackSettings");
}

}  // namespace Game::Feedback
