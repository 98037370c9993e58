#pragma once
// The feedback types for scenes and settings assets.

namespace Engine {
class ComponentRegistry;
}

namespace Game::Feedback {
void RegisterFeedbackTypes(Engine::ComponentRegistry& registry);
}
