/*
 * Folds the enabled groups on an object and its ancestors into one alpha and two flags, walking up
 * to collect them and back down to combine them.
 */
#include "platform/ui/CanvasGroup.h"

#include <vector>

#include "platform/runtime/GameObject.h"

namespace Engine {

GroupState GroupState::With(const CanvasGroup& group) const {
    // A group that ignores its parents starts from full alpha and both flags true.
    GroupState base = group.GetIgnoreParentGroups() ? GroupState{} : *this;
    return {base.alpha * group.GetAlpha(), base.interactable && group.IsInteractable(),
            base.blocksRaycasts && group.GetBlocksRaycasts()};
}

GroupState GroupStateOf(const GameObject& object) {
    // Collected bottom-up, applied top-down, stopping at a group that ignores its parents.
    std::vector<const CanvasGroup*> groups;
    for (const Transform* t = &object.GetTransform(); t; t = t->GetParent()) {
        const CanvasGroup* group = t->GetGameObject().GetComponent<CanvasGroup>();
        if (!group || !group->IsEnabled()) continue;
        groups.push_back(group);
        if (group->GetIgnoreParentGroups()) break;
    }
    GroupState state;
    // Alphas multiply, so 0.5 above 0.5 gives 0.25; a flag turned off stays off below.
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) state = state.With(**it);
    return state;
}

}  // namespace Engine
