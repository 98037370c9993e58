#pragma once
// The UI of one runtime: its root canvases, layout before hit tests and drawing, the pointer's
// press, drag, release and click on buttons and sliders, the fonts, and the painter that draws
// every canvas as a render overlay.
//
// Pointer events follow the primary pointer at each input sample: a press goes to the element
// that handles the topmost raycast target under the pointer (its nearest active, enabled
// button or slider up the hierarchy); a release on the same element clicks it. Elements under
// a canvas group with blocksRaycasts off are passed through; interactable off (on the element
// or a group above) keeps the element from responding; inactive objects are never hit. A press
// on an element that takes the keyboard focuses it; its typing (text, Backspace, Return) goes
// to it each frame until a press elsewhere, or it is disabled or no longer interactable.

#include <memory>
#include <vector>

#include "platform/runtime/Notification.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/CanvasGroup.h"

namespace Engine {

class Canvas;
class Graphic;
class Selectable;
class UiFonts;
class UiPainter;

struct UiDrawItem {
    Graphic* graphic = nullptr;
    GroupState groups;
};

class UiSystem final : public RuntimeSystem {
public:
    static constexpr int OVERLAY_ORDER = 100;

    explicit UiSystem(Runtime& runtime);
    ~UiSystem() override;
    UiSystem(const UiSystem&) = delete;
    UiSystem& operator=(const UiSystem&) = delete;

    // The screen in pixels (the device's, kept in step with the drawn frame).
    Vec2 ScreenSize() const;

    void AddCanvas(Canvas& canvas);
    void RemoveCanvas(Canvas& canvas);
    void AddSelectable(Selectable& selectable);
    void RemoveSelectable(Selectable& selectable);

    // Counts changes that can resize rectangles (anchors, pivots, sizes, the screen, scalers,
    // and every layout pass, which also covers re-parented trees); read, it notices the screen.
    uint64_t LayoutVersion();
    void InvalidateLayout() { ++m_layoutVersion; }

    // Enabled root canvases in drawing order (the bottom one first).
    std::vector<Canvas*> RootCanvases() const;
    // The drawn graphics of one canvas tree in drawing order, with their groups' state.
    void CollectGraphics(Canvas& root, std::vector<UiDrawItem>& out) const;
    // Places every canvas tree, runs layout groups and refreshes button tints.
    void UpdateLayout();
    // The topmost raycast target at a screen point (pixels, origin lower-left), or null.
    Graphic* Raycast(Vec2 screenPoint);
    // The element that takes the pointer for a hit graphic, or null.
    static Selectable* HandlerFor(Graphic* hit);
    // The element the pointer went down on, while it is held.
    Selectable* PressedSelectable() const { return m_pressed.Get(); }
    // The element that takes typing (a text field), or null; a press elsewhere ends its focus.
    Selectable* FocusedSelectable() const { return m_focused.Get(); }
    void SetFocus(Selectable* selectable);

    // Raised by every button that is clicked, after its own listeners: for what answers any
    // click of the runtime's UI at all (the click sound).
    Notification<> ButtonClicked;

    UiFonts& Fonts();
    UiPainter& Painter();

    void OnInputSample() override;

private:
    void CollectFrom(Transform& transform, GroupState state, std::vector<UiDrawItem>& out) const;
    void PlaceTree(Transform& transform);
    bool HasLayoutGroup(const GameObject& object);
    void PlaceAll();
    void RefreshTints();
    void HandlePointer();
    void HandleTyping();

    Runtime& m_runtime;
    std::vector<Ref<Canvas>> m_canvases;
    std::vector<Ref<Selectable>> m_selectables;
    Ref<Selectable> m_pressed;
    Ref<Selectable> m_focused;
    std::unique_ptr<UiFonts> m_fonts;
    std::unique_ptr<UiPainter> m_painter;
    std::vector<UiDrawItem> m_items;
    // The objects that hold a layout group, sorted, as of the runtime's component generation:
    // the layout walk asks every element, and a failed cast through the whole hierarchy of
    // each of its components was most of the walk.
    std::vector<const GameObject*> m_groupOwners;
    uint64_t m_groupOwnersGeneration = 0;
    int m_overlayId = 0;
    uint64_t m_layoutVersion = 1;
    Vec2 m_lastScreen;
};


}  // namespace Engine
