#pragma once
// Base of everything the renderer draws in the world: sprites, lines, trails, particles.
// A renderer is drawn while it is enabled and its object is active; lower sorting orders
// are drawn first, equal orders in the order the renderers were first enabled.

#include <cstdint>

#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/Component.h"

namespace Engine {

// The sorting orders a file may give, to renderers and canvases alike.
inline constexpr Limits SORTING_ORDER_LIMITS{.min = -32768, .max = 32767};

class Renderer : public Component {
public:
    int sortingOrder = 0;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    uint64_t Sequence() const { return m_sequence; }

private:
    uint64_t m_sequence = 0;
    bool m_registered = false;
};

}  // namespace Engine
