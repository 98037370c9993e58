#pragma once
// Two editor helpers of the module maker's editor library. They carry authored text only and
// do nothing at run time.

#include <string>

#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/Component.h"

namespace QModules::EditorGoodies {

// A note placed on an object in a scene (multi-line text shown in the editor).
class Comment final : public Engine::Behaviour {
public:
    std::string text;
    void VisitFields(Engine::FieldVisitor& v) { v.Field("text", text); }
};

// A field annotation that shows a tooltip with an icon in the editor.
struct TooltipWithIconAttribute {
    explicit TooltipWithIconAttribute(std::string tooltipText) : tooltip(std::move(tooltipText)) {}
    std::string tooltip;
};

}  // namespace QModules::EditorGoodies
