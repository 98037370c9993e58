#pragma once
// Progression milestones sent to the attribution service under their member names.

#include <optional>
#include <string_view>

namespace QModules::Analytics {

enum class EProgressionEvent : int {
    D3PROGRESSION_TOP_5 = 3005,
    D3PROGRESSION_TOP_20 = 3020,
    D3PROGRESSION_TOP_50 = 3050,
};

std::string_view ProgressionEventName(EProgressionEvent progressionEvent);

// The standard case-sensitive enumeration parse: a member name, a decimal integer (any value),
// or a comma-separated list of member names (combined), each part allowing surrounding blanks.
std::optional<int> ParseProgressionEvent(std::string_view text);

}  // namespace QModules::Analytics
