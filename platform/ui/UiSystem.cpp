#include "platform/ui/UiSystem.h"

#include <algorithm>

#include "platform/device/Device.h"
#include "platform/input/Input.h"
#include "platform/render/Overlay.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/UiFonts.h"
#include "platform/ui/UiPainter.h"

namespace Engine {

UiSystem::UiSystem(Runtime& runtime) : RuntimeSystem(SystemSlot::UiEvents), m_runtime(runtime) {
    m_overlayId = runtime.Static<RenderOverlays>().Add([this](OverlayCanvas& canvas) { Painter().Paint(canvas); },
                                                 OVERLAY_ORDER);
}

UiSystem::~UiSystem() {
    // FindStatic may return null here, in which case there is no hook left to remove.
    if (auto* overlays = m_runtime.FindStatic<RenderOverlays>()) overlays->Remove(m_overlayId);
}

Vec2 UiSystem::ScreenSize() const {
    Device& device = m_runtime.Static<Device>();
    // Each side is at least 1, so a device that reports 0 by 0 gives a 1 by 1 screen.
    return {float(std::max(1, device.ScreenWidth())), float(std::max(1, device.ScreenHeight()))};
}

uint64_t UiSystem::LayoutVersion() {
    Vec2 screen = ScreenSize();
    // A resize is noticed when someone asks for the version, not when it happens.
    if (screen != m_lastScreen) {
        m_lastScreen = screen;
        ++m_layoutVersion;
    }
    return m_layoutVersion;
}

UiFonts& UiSystem::Fonts() {
    if (!m_fonts) m_fonts = std::make_unique<UiFonts>(m_runtime.Log());
    return *m_fonts;
}

UiPainter& UiSystem::Painter() {
    if (!m_painter) m_painter = std::make_unique<UiPainter>(*this, m_runtime);
    return *m_painter;
}

void UiSystem::AddCanvas(Canvas& canvas) {
    InvalidateLayout();
    // Dead entries are cleared out on each registration, and the search below keeps a canvas from
    // being listed twice.
    std::erase_if(m_canvases, [](const Ref<Canvas>& c) { return !c; });
    if (std::find(m_canvases.begin(), m_canvases.end(), &canvas) == m_canvases.end()) m_canvases.emplace_back(&canvas);
}

void UiSystem::RemoveCanvas(Canvas& canvas) {
    InvalidateLayout();
    std::erase_if(m_canvases, [&](const Ref<Canvas>& c) { return !c || c == &canvas; });
}

void UiSystem::AddSelectable(Selectable& selectable) {
    std::erase_if(m_selectables, [](const Ref<Selectable>& s) { return !s; });
    if (std::find(m_selectables.begin(), m_selectables.end(), &selectable) == m_selectables.end())
        m_selectables.emplace_back(&selectable);
}

void UiSystem::RemoveSelectable(Selectable& selectable) {
    std::erase_if(m_selectables, [&](const Ref<Selectable>& s) { return !s || s == &selectable; });
    // Forgetting the press here means a selectable removed while held gets no drag, up or click
    // afterwards.
    if (m_pressed == &selectable) m_pressed.Reset();
}

std::vector<Canvas*> UiSystem::RootCanvases() const {
    std::vector<Canvas*> roots;
    for (const Ref<Canvas>& ref : m_canvases)
        if (Canvas* c = ref.Get(); c && c->IsActiveAndEnabled() && c->IsRootCanvas()) roots.push_back(c);
    // Back to front: lower sorting order first, then lower object id. Orders 0, 5, 0 with ids 7,
    // 3, 2 come out as ids 2, 7, 3.
    std::stable_sort(roots.begin(), roots.end(), [](Canvas* a, Canvas* b) {
        if (a->GetSortingOrder() != b->GetSortingOrder()) return a->GetSortingOrder() < b->GetSortingOrder();
        return a->GetGameObject().Id() < b->GetGameObject().Id();
    });
    return roots;
}

void UiSystem::CollectFrom(Transform& transform, GroupState state, std::vector<UiDrawItem>& out) const {
    GameObject& object = transform.GetGameObject();
    if (!object.IsActiveInHierarchy()) return;
    // The state is passed by value, so a group affects its own object and everything below it but
    // not its siblings. A disabled group changes nothing, and its children are still visited.
    if (auto* group = object.GetComponent<CanvasGroup>(); group && group->IsEnabled()) state = state.With(*group);
    for (auto& component : object.Components())
        if (auto* graphic = dynamic_cast<Graphic*>(component.get()); graphic && graphic->IsActiveAndEnabled())
            out.push_back({graphic, state});
    // Children follow their parent's graphics and are therefore drawn over them, later siblings
    // over earlier ones.
    for (Transform* child : transform.Children()) CollectFrom(*child, state, out);
}

void UiSystem::CollectGraphics(Canvas& root, std::vector<UiDrawItem>& out) const {
    CollectFrom(root.GetTransform(), GroupState{}, out);
}

void UiSystem::PlaceTree(Transform& transform) {
    GameObject& object = transform.GetGameObject();
    if (!object.IsActiveInHierarchy()) return;
    // Parents first, so that each element and layout group sees its parent's final rectangle.
    if (RectTransform* rect = object.GetComponent<RectTransform>()) rect->Sync();
    if (HasLayoutGroup(object))
        for (auto* group : object.GetComponents<LayoutGroup>())
            if (group->IsEnabled()) m_runtime.Invoke(*group, [group] { group->Apply(); });
    for (size_t i = 0; i < transform.Children().size(); ++i) PlaceTree(*transform.Children()[i]);
}

bool UiSystem::HasLayoutGroup(const GameObject& object) {
    if (m_groupOwnersGeneration != m_runtime.ComponentsGeneration()) {
        m_groupOwners.clear();
        for (LayoutGroup* group : m_runtime.FindObjectsOfType<LayoutGroup>(true)) m_groupOwners.push_back(&group->GetGameObject());
        std::sort(m_groupOwners.begin(), m_groupOwners.end());
        m_groupOwnersGeneration = m_runtime.ComponentsGeneration();
    }
    return std::binary_search(m_groupOwners.begin(), m_groupOwners.end(), &object);
}

void UiSystem::PlaceAll() {
    InvalidateLayout();
    for (Canvas* canvas : RootCanvases()) {
        RequireRectTransform(canvas->GetGameObject());
        PlaceTree(canvas->GetTransform());
    }
}

void UiSystem::RefreshTints() {
    // Walks a copy, so selectables that are added or removed during a refresh cannot disturb the
    // loop.
    for (const Ref<Selectable>& ref : std::vector<Ref<Selectable>>(m_selectables))
        if (Selectable* s = ref.Get()) s->RefreshTint();
}

void UiSystem::UpdateLayout() {
    PlaceAll();
    RefreshTints();
}

Graphic* UiSystem::Raycast(Vec2 screenPoint) {
    std::vector<Canvas*> canvases = RootCanvases();
    // Searches from the topmost canvas and, within it, from the last drawn graphic. It uses the
    // rectangles as they stand, so the layout must have been placed before.
    for (auto canvas = canvases.rbegin(); canvas != canvases.rend(); ++canvas) {
        m_items.clear();
        CollectGraphics(**canvas, m_items);
        for (auto item = m_items.rbegin(); item != m_items.rend(); ++item) {
            Graphic* graphic = item->graphic;
            // Such a graphic lets the pointer through, and the search goes on with whatever lies
            // beneath it.
            if (!graphic->IsRaycastTarget() || !item->groups.blocksRaycasts) continue;
            if (graphic->GetRectTransform().ContainsWorldPoint(screenPoint)) return graphic;
        }
    }
    return nullptr;
}

Selectable* UiSystem::HandlerFor(Graphic* hit) {
    if (!hit) return nullptr;
    // Climbs from the graphic to the nearest active selectable, so a hit on a button's label
    // reaches the button. A selectable that is not interactable is still returned and so keeps the
    // press from reaching one further up.
    for (Transform* t = &hit->GetTransform(); t; t = t->GetParent())
        for (auto* selectable : t->GetGameObject().GetComponents<Selectable>())
            if (selectable->IsActiveAndEnabled()) return selectable;
    return nullptr;
}

void UiSystem::OnInputSample() {
    PlaceAll();
    HandlePointer();
    HandleTyping();
    RefreshTints();
}

void UiSystem::SetFocus(Selectable* selectable) {
    Selectable* old = m_focused.Get();
    if (old == selectable) return;
    m_focused.Reset(selectable);
    if (old && old->IsActiveAndEnabled()) m_runtime.Invoke(*old, [&] { old->OnFocusLost(); });
}

void UiSystem::HandleTyping() {
    Input* input = m_runtime.FindStatic<Input>();
    Selectable* focused = m_focused.Get();
    if (focused && (!focused->IsActiveAndEnabled() || !focused->IsInteractable())) {
        SetFocus(nullptr);
        focused = nullptr;
    }
    if (!input) return;
    input->SetTextEntry(focused != nullptr);
    if (!focused) return;
    int backspaces = input->Backspaces();
    bool submitted = input->GetKeyDown(Key::Return);
    if (input->TypedText().empty() && backspaces == 0 && !submitted) return;
    m_runtime.Invoke(*focused, [&] { focused->OnTyped(input->TypedText(), backspaces, submitted); });
}

void UiSystem::HandlePointer() {
    Input* input = m_runtime.FindStatic<Input>();
    if (!input) return;
    const PointerState pointer = input->Pointer();
    if (pointer.pressed) {
        Selectable* handler = HandlerFor(Raycast(pointer.position));
        m_pressed.Reset(handler);
        SetFocus(handler && handler->TakesFocus() && handler->IsInteractable() ? handler : nullptr);
        if (handler && handler->IsInteractable())
            m_runtime.Invoke(*handler, [&] { handler->OnPointerDown(pointer.position); });
    } else if (pointer.held) {
        Selectable* pressed = m_pressed.Get();
        if (pressed && pressed->IsActiveAndEnabled() && pressed->IsInteractable())
            m_runtime.Invoke(*pressed, [&] { pressed->OnPointerDrag(pointer.position); });
    }
    if (pointer.released) {
        Selectable* pressed = m_pressed.Get();
        m_pressed.Reset();
        if (!pressed || !pressed->IsActiveAndEnabled()) return;
        m_runtime.Invoke(*pressed, [&] { pressed->OnPointerUp(pointer.position); });
        if (HandlerFor(Raycast(pointer.position)) == pressed && pressed->IsInteractable())
            m_runtime.Invoke(*pressed, [&] { pressed->OnPointerClick(); });
    }
}

}  // namespace Engine
