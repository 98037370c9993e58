#pragma once
// How well a bot plays: how late it reacts, how fast its finger slides, how far its attacks
// miss, how near the hazards it dares to go, and how keenly it hunts a figure that stands still.
// The levels (easy, normal, hard) are data, in content/settings/BotSettings.json; the defaults
// here are normal's.
//   {"MinReaction": 0.15, "MaxReaction": 0.35, "FingerSpeed": 1, "Aim": 0, "Boldness": 1, "Rest": 0, "Care": 1, "Hunt": 16}

#include <string>

#include "platform/assets/FieldVisitor.h"

namespace Game::Bots {

struct BotSkill {
    float MinReaction = 0.15f;  // seconds: how old the scene is that a stroke reads, drawn per stroke
    float MaxReaction = 0.35f;
    float FingerSpeed = 1;      // times the drivers' own finger speeds
    float Aim = 0;              // world units: how far an attack's aim may be off, drawn per stroke
    float Boldness = 1;         // times the driver's boldness (0: always timid)
    float Rest = 0;             // seconds: the longest extra pause between strokes, drawn per stroke
    float Care = 1;             // times the room to the hazards the finger's way keeps and that
                                // makes the figure pull out (0: only a touching hazard; over 1: wary)
    float Hunt = 16;            // world units: how much nearer a figure that stands still seems when
                                // choosing whom to ram (an easy target)

    void VisitFields(Engine::FieldVisitor& v) {
        v.Field("MinReaction", MinReaction, {.min = 0, .max = 0.9});
        v.Field("MaxReaction", MaxReaction, {.min = 0, .max = 0.9});
        v.Field("FingerSpeed", FingerSpeed, {.min = 0.1, .max = 10});
        v.Field("Aim", Aim, {.min = 0, .max = 10});
        v.Field("Boldness", Boldness, {.min = 0, .max = 1});
        v.Field("Rest", Rest, {.min = 0, .max = 10});
        v.Field("Care", Care, {.min = 0, .max = 3});
        v.Field("Hunt", Hunt, {.min = 0, .max = 100});
    }
};

}  // namespace Game::Bots

namespace Engine {
// In files: an object of the fields above; a field left out keeps normal's value.
template <>
struct FieldCodec<Game::Bots::BotSkill> {
    static bool Read(const Json& j, Game::Bots::BotSkill& v, AssetContext& context, std::string& error) {
        if (!j.is_object()) return error = "expected a skill object {\"MinReaction\": ..., ...}", false;
        FieldVisitor fields(j, context);
        v.VisitFields(fields);
        if (!fields.Error().empty()) return error = fields.Error(), false;
        if (auto unknown = fields.UnknownFields(); !unknown.empty()) return error = "no field '" + unknown[0] + "'", false;
        if (v.MinReaction > v.MaxReaction) return error = "MinReaction is over MaxReaction", false;
        return true;
    }
    static Json Write(const Game::Bots::BotSkill& v, AssetContext& context) {
        Json out = Json::object();
        Game::Bots::BotSkill copy = v;
        FieldVisitor fields(out, context, true);
        copy.VisitFields(fields);
        return out;
    }
};
}  // namespace Engine
