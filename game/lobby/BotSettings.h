#pragma once
// When the menu fills a waiting room's empty seats with bots by itself: off unless the content
// turns it on, and then only for the room's host, once it has waited that long.
//   {"type": "BotSettings", "fields": {"FillEmptySeats": false, "FillAfterSeconds": 20}}

#include "platform/assets/FieldVisitor.h"
#include "platform/assets/SettingsAsset.h"

class BotSettings : public Engine::SettingsAsset {
public:
    bool FillEmptySeats = false;
    float FillAfterSeconds = 20;  // game seconds since this participant came into the room

    void VisitFields(Engine::FieldVisitor& v) {
        v.Field("FillEmptySeats", FillEmptySeats);
        v.Field("FillAfterSeconds", FillAfterSeconds);
    }
};
