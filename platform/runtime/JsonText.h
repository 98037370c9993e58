#pragma once
// A text as a JSON string, quotes included, for writers that assemble JSON text themselves (stored
// records, upload bodies): quotes, backslashes and controls escaped, invalid UTF-8 replaced by
// U+FFFD so that the whole text stays readable.

#include <string>
#include <string_view>

namespace Engine {

void AppendJsonString(std::string& out, std::string_view text);

}  // namespace Engine
