#pragma once
// The figures' palette: one colour per participant (by actor number − 1) and the skin tones a
// head may be painted with, and the name a player reads for each colour ("You are yellow"). One asset per program, settings/VisualSettings.json; when the file
// is missing every figure gets a random colour (with one warning).
//   {"type": "VisualSettings", "fields": {"colors": ["#3F86E8", ...], "colorNames": ["Blue", ...],
//    "skinTones": [...]}}

#include <string>
#include <vector>

#include "platform/assets/FieldVisitor.h"
#include "platform/assets/SettingsAsset.h"
#include "platform/runtime/Math.h"

class VisualSettings : public Engine::SettingsAsset {
public:
    static constexpr const char* ASSET_PATH = "VisualSettings";

    std::vector<Engine::Color> colors;
    std::vector<Engine::Color> skinTones;
    std::vector<std::string> colorNames;  // beside colors, index for index

    // The current runtime's asset, loaded on first use.
    static VisualSettings& Instance();

    // colors[index]; outside the palette a random opaque colour (hue, saturation and value
    // uniform in [0, 1]), drawn from the current runtime's randomness.
    Engine::Color GetColor(int index) const;
    // The name of colors[index] ("Yellow"); empty outside the names given.
    std::string GetColorName(int index) const;
    // A uniformly chosen skin tone; white (with a warning) when there are none.
    Engine::Color GetRandomSkinTone() const;

    void VisitFields(Engine::FieldVisitor& v) {
        v.Field("colors", colors, {.maxCount = 256});
        v.Field("skinTones", skinTones, {.maxCount = 256});
        v.Field("colorNames", colorNames, {.maxCount = 256});
    }
};
