#include "game/lobby/BotSkillChoice.h"

#include <algorithm>

#include <fmt/format.h>

#include "game/lobby/BotSeats.h"
#include "game/lobby/BotSettings.h"

void BotSkillChoice::Start() { ShowSkill(); }

void BotSkillChoice::NextSkill() {
    BotSeats& seats = GetRuntime().Static<BotSeats>();
    std::vector<std::string> names = BotSettings::SkillNames();
    auto at = std::find(names.begin(), names.end(), seats.Skill());
    size_t next = at == names.end() ? 0 : (size_t(at - names.begin()) + 1) % names.size();
    seats.SetSkill(names[next]);
    ShowSkill();
}

void BotSkillChoice::ShowSkill() {
    if (!_label) return;
    _label->SetText(fmt::format("Bots\n{}", GetRuntime().Static<BotSeats>().Skill()));
}

bool BotSkillChoice::InvokeUiCall(const std::string& method, const std::string&) {
    if (method != "NextSkill") return false;
    NextSkill();
    return true;
}
