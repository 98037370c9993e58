#pragma once
// Blank texts, as the modules' checks of keys, tokens, stored records and identifiers mean it:
// empty, or made only of Unicode white space (the no-break space, the ideographic space, the
// line separator and the rest, not only the ASCII blanks). Texts are UTF-8; a byte that does not
// decode is a character, not white space.

#include <string_view>

namespace QModules::Analytics {

// The Unicode White_Space code points.
bool IsWhiteSpace(char32_t codePoint);

// True for the empty text and for a text of white space only.
bool IsNullOrWhiteSpace(std::string_view utf8);

}  // namespace QModules::Analytics
