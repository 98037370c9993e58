#pragma once
// The waiting panel's choice of how well the bots play, beside "Play with bots": each click
// moves the level on (easy, normal, hard, then easy again) for the bots this participant asks
// for next (BotSeats), and the label names the level.

#include <string>

#include "platform/assets/FieldVisitor.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiEvent.h"

class BotSkillChoice : public Engine::Behaviour, public Engine::UiCallTarget {
public:
    Engine::Ref<Engine::Text> _label;

    // The next level, after the hardest the easiest.
    void NextSkill();

    void Start() override;
    bool InvokeUiCall(const std::string& method, const std::string& argument) override;
    void VisitFields(Engine::FieldVisitor& v) { v.Field("_label", _label); }

private:
    void ShowSkill();
};
