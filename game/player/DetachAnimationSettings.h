#pragma once
// How detached body parts look while they go: they turn to DatachedColor and their sprites'
// "_Amount" fades to 0. One asset per program, settings/DetachAnimationSettings.json; when the
// file is missing the defaults below apply (with one warning).

#include "platform/assets/FieldVisitor.h"
#include "platform/assets/SettingsAsset.h"
#include "platform/runtime/Math.h"

class DetachAnimationSettings : public Engine::SettingsAsset {
public:
    static constexpr const char* ASSET_PATH = "DetachAnimationSettings";

    float FadeTime = 4;                                    // seconds of the "_Amount" fade
    float FadeDelay = 0.5f;                                // seconds before the fade starts
    float ChangeColorDuration = 0.5f;                      // seconds of the colour change
    Engine::Color DatachedColor{0.5f, 0.5f, 0.5f, 1.0f};   // colour the sprites turn to

    // The current runtime's asset, loaded on first use.
    static DetachAnimationSettings& Instance();

    void VisitFields(Engine::FieldVisitor& v) {
        v.Field("FadeTime", FadeTime, {.min = 0, .max = 600});
        v.Field("FadeDelay", FadeDelay, {.min = 0, .max = 600});
        v.Field("ChangeColorDuration", ChangeColorDuration, {.min = 0, .max = 600});
        v.Field("DatachedColor", DatachedColor);
    }
};
