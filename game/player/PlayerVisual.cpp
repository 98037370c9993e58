/*
 * Colours a figure's sprites from one base colour. Awake turns the owner's actor number into a
 * palette index and hands the result to SetColor, which stores it and paints the head, torso, left
 * limbs and right limbs as separate groups. SetColor can be called again later to repaint the
 * whole figure.
 */
#include "game/player/PlayerVisual.h"

#include <initializer_list>

#include "game/core/MyUtils.h"
#include "game/player/VisualSettings.h"
#include "platform/net/NetworkView.h"
#include "platform/render/SpriteRenderer.h"

using namespace Engine;

namespace Game::Scripts {

namespace {

// Takes pointers to the references so that the list copies none of them; a sprite that is unset is
// skipped, so a figure may lack parts.
void Paint(std::initializer_list<const Ref<SpriteRenderer>*> sprites, Engine::Color color) {
    for (const Ref<SpriteRenderer>* sprite : sprites)
        if (SpriteRenderer* s = sprite->Get()) s->color = color;
}

}  // namespace

void PlayerVisual::VisitFields(FieldVisitor& v) {
    v.Field("behindDarkness", behindDarkness, {.min = 0, .max = 10});
    v.Field("frontBrightness", frontBrightness, {.min = 0, .max = 10});
    v.Field("paintHead", paintHead);
    v.Field("paintHeadWithSkinColor", paintHeadWithSkinColor);
    v.Field("head", head);
    v.Field("nose", nose);
    v.Field("neck", neck);
    v.Field("upperTorso", upperTorso);
    v.Field("lowerTorso", lowerTorso);
    v.Field("upperArmLeft", upperArmLeft);
    v.Field("lowerArmLeft", lowerArmLeft);
    v.Field("handLeft", handLeft);
    v.Field("upperArmRight", upperArmRight);
    v.Field("lowerArmRight", lowerArmRight);
    v.Field("handRight", handRight);
    v.Field("upperLegLeft", upperLegLeft);
    v.Field("lowerLegLeft", lowerLegLeft);
    v.Field("footLeft", footLeft);
    v.Field("upperLegRight", upperLegRight);
    v.Field("lowerLegRight", lowerLegRight);
    v.Field("footRight", footRight);
}

void PlayerVisual::Awake() {
    NetworkView* view = NetworkView::Get(*this);
    // Actor number 1 gives index 0, the first palette colour. Without a view the index is -1,
    // which GetColor answers with a random colour.
    int index = (view ? view->OwnerActorNr() : 0) - 1;
    SetColor(VisualSettings::Instance().GetColor(index));
}

void PlayerVisual::SetColor(Engine::Color c) {
    // Stored before any shading, so Color() returns the base colour and not a darkened or
    // brightened one.
    _color = c;
    // The skin tone is drawn once per call, so head, nose and neck match; another SetColor draws
    // again and may change it.
    if (paintHead)
        Paint({&head, &nose, &neck}, paintHeadWithSkinColor ? VisualSettings::Instance().GetRandomSkinTone() : c);
    Paint({&upperTorso, &lowerTorso}, c);
    Paint({&upperArmLeft, &lowerArmLeft, &handLeft, &upperLegLeft, &lowerLegLeft, &footLeft},
          ColorExtensions::Multiply(c, behindDarkness));
    Paint({&upperArmRight, &lowerArmRight, &handRight, &upperLegRight, &lowerLegRight, &footRight},
          ColorExtensions::Multiply(c, frontBrightness));
}

}  // namespace Game::Scripts
