#pragma once
// The bots' settings: when the menu fills a waiting room's empty seats with bots by itself (off
// unless the content turns it on, and then only for the room's host, once it has waited that
// long), and the three skill levels bots play at (game/bots/BotSkill.h).
//   {"type": "BotSettings", "fields": {"FillEmptySeats": false, "FillAfterSeconds": 20,
//    "Easy": {...}, "Normal": {...}, "Hard": {...}}}

#include <string>
#include <vector>

#include "game/bots/BotSkill.h"
#include "platform/assets/FieldVisitor.h"
#include "platform/assets/SettingsAsset.h"

class BotSettings : public Engine::SettingsAsset {
public:
    // The level bots play at unless someone chose another.
    static constexpr const char* DEFAULT_SKILL = "normal";

    bool FillEmptySeats = false;
    float FillAfterSeconds = 20;  // game seconds since this participant came into the room
    Game::Bots::BotSkill Easy;
    Game::Bots::BotSkill Normal;
    Game::Bots::BotSkill Hard;

    // The level names, easiest first.
    static std::vector<std::string> SkillNames() { return {"easy", "normal", "hard"}; }
    // The level of that name; null for another name.
    const Game::Bots::BotSkill* SkillNamed(const std::string& name) const {
        if (name == "easy") return &Easy;
        if (name == "normal") return &Normal;
        if (name == "hard") return &Hard;
        return nullptr;
    }

    void VisitFields(Engine::FieldVisitor& v) {
        v.Field("FillEmptySeats", FillEmptySeats);
        v.Field("FillAfterSeconds", FillAfterSeconds);
        v.Field("Easy", Easy);
        v.Field("Normal", Normal);
        v.Field("Hard", Hard);
    }
};
