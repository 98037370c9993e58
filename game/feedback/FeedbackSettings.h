#pragma once
// The tuning of the game's sound effects and hit feedback, as settings assets:
// settings/SoundEffectSettings.json and settings/HitFeedbackSettings.json. A missing file
// leaves the defaults below (with one warning).

#include "platform/assets/FieldVisitor.h"
#include "platform/assets/SettingsAsset.h"
#include "platform/runtime/Math.h"

namespace Game::Feedback {

class SoundEffectSettings : public Engine::SettingsAsset {
public:
    static constexpr const char* ASSET_PATH = "SoundEffectSettings";

    // Thuds: the impulse of a contact (N·s along the contact normal) from which it sounds, the
    // impulse that sounds at full gain, and the gain of the softest thud.
    float ThudMinImpulse = 2;
    float ThudFullImpulse = 8;
    float ThudMinGain = 0.25f;
    // A limb that thudded sounds again only after this many seconds (a limb chattering on a
    // spinner would buzz otherwise).
    float ThudRepeatSeconds = 0.25f;
    // A pile-up: at most this many thuds start in one frame (the hardest), and their gains add
    // up to at most MaxThudGainPerFrame.
    int MaxThudsPerFrame = 3;
    float MaxThudGainPerFrame = 1.5f;
    // Each effect's gain, 0..1, before the effects volume.
    float PopGain = 0.9f;
    float BallTouchGain = 0.6f;
    float CountdownStepGain = 0.7f;
    float CountdownGoGain = 0.8f;
    float WinGain = 0.9f;
    float LoseGain = 0.9f;
    float ClickGain = 0.5f;
    // Volumes a new player starts with (the settings store keeps the player's own).
    float DefaultMusicVolume = 0.7f;
    float DefaultEffectsVolume = 0.8f;

    static SoundEffectSettings& Instance();

    void VisitFields(Engine::FieldVisitor& v) {
        v.Field("ThudMinImpulse", ThudMinImpulse, {.min = 0, .max = 1e6});
        v.Field("ThudFullImpulse", ThudFullImpulse, {.min = 1e-3, .max = 1e6});
        v.Field("ThudMinGain", ThudMinGain, {.min = 0, .max = 1});
        v.Field("ThudRepeatSeconds", ThudRepeatSeconds, {.min = 0, .max = 60});
        v.Field("MaxThudsPerFrame", MaxThudsPerFrame, {.min = 0, .max = 64});
        v.Field("MaxThudGainPerFrame", MaxThudGainPerFrame, {.min = 0, .max = 64});
        v.Field("PopGain", PopGain, {.min = 0, .max = 1});
        v.Field("BallTouchGain", BallTouchGain, {.min = 0, .max = 1});
        v.Field("CountdownStepGain", CountdownStepGain, {.min = 0, .max = 1});
        v.Field("CountdownGoGain", CountdownGoGain, {.min = 0, .max = 1});
        v.Field("WinGain", WinGain, {.min = 0, .max = 1});
        v.Field("LoseGain", LoseGain, {.min = 0, .max = 1});
        v.Field("ClickGain", ClickGain, {.min = 0, .max = 1});
        v.Field("DefaultMusicVolume", DefaultMusicVolume, {.min = 0, .max = 1});
        v.Field("DefaultEffectsVolume", DefaultEffectsVolume, {.min = 0, .max = 1});
    }
};

class HitFeedbackSettings : public Engine::SettingsAsset {
public:
    static constexpr const char* ASSET_PATH = "HitFeedbackSettings";

    // A hit limb's sprites jump toward FlashColor by FlashStrength and come back over FlashSeconds.
    float FlashSeconds = 0.15f;
    float FlashStrength = 0.8f;
    Engine::Color FlashColor = Engine::Color::White();
    // A limb coming off shakes the camera by up to ShakeAmplitude world units, dying out over
    // ShakeSeconds, ShakeFrequency times a second. CameraShake off (or the player's
    // "Feedback_CameraShake" set to 0) keeps the camera still.
    bool CameraShake = true;
    float ShakeAmplitude = 0.12f;
    float ShakeSeconds = 0.25f;
    float ShakeFrequency = 22;

    static HitFeedbackSettings& Instance();

    void VisitFields(Engine::FieldVisitor& v) {
        v.Field("FlashSeconds", FlashSeconds, {.min = 0, .max = 10});
        v.Field("FlashStrength", FlashStrength, {.min = 0, .max = 1});
        v.Field("FlashColor", FlashColor);
        v.Field("CameraShake", CameraShake);
        v.Field("ShakeAmplitude", ShakeAmplitude, {.min = 0, .max = 10});
        v.Field("ShakeSeconds", ShakeSeconds, {.min = 0, .max = 10});
        v.Field("ShakeFrequency", ShakeFrequency, {.min = 0, .max = 200});
    }
};

}  // namespace Game::Feedback
