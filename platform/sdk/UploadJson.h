#pragma once
// JSON text of upload records, written straight into a reused buffer: the frame thread builds
// one record per event and must not allocate or walk a document tree to do it.

#include <string>
#include <string_view>

#include "platform/runtime/JsonText.h"
#include "platform/sdk/ValueDictionary.h"

namespace Engine::UploadJson {

// A JSON string literal (quotes included); whatever a caller logs, the record stays valid JSON.
inline void AppendString(std::string& out, std::string_view text) { AppendJsonString(out, text); }
// A value: null, true/false, an integer, a number (non-finite numbers become null) or a string.
void AppendValue(std::string& out, const AnyValue& value);
// An object of the map's entries, in their order.
void AppendObject(std::string& out, const ValueDictionary& map);
void AppendInteger(std::string& out, int64_t value);
void AppendNumber(std::string& out, double value);

}  // namespace Engine::UploadJson
