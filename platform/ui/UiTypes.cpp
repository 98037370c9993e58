/*
 * Splits an anchor's value into column and row: LowerCenter, 7, gives 0.5 and 1.
 */
#include "platform/ui/UiTypes.h"

namespace Engine {

float HorizontalFraction(TextAnchor anchor) {
    return float(int(anchor) % 3) * 0.5f;
}

float VerticalFractionFromTop(TextAnchor anchor) {
    return float(int(anchor) / 3) * 0.5f;
}

}  // namespace Engine
