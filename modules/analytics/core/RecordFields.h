#pragma once
// Stored records list their persisted fields once, in declaration order, through a
// RecordFields visitor; the same list writes the record's JSON text and reads it back.
//
// Writing appends compact JSON to a caller-owned buffer, so a record saved again and again
// reuses one buffer and allocates nothing once warm. Reading is strict about member types (a
// member of the wrong type makes the whole text unusable) and lenient about absent members
// (they keep the values the record had), and accepts the former names a field lists.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/runtime/JsonText.h"

namespace QModules::Analytics {

using Json = nlohmann::ordered_json;

class JsonRecord;

// Access to a stored list of records (the pending queue's entries).
class RecordListAccess {
public:
    virtual ~RecordListAccess() = default;
    virtual size_t Count() const = 0;
    virtual JsonRecord& At(size_t index) = 0;
    virtual void Clear() = 0;
    virtual JsonRecord& Append() = 0;
};

class RecordFields {
public:
    using Names = std::initializer_list<std::string_view>;

    virtual ~RecordFields() = default;
    virtual void Text(std::string_view name, std::string& value) = 0;
    // A text that may be absent in memory. Stored as a JSON string like every text (absent as
    // ""); a stored null, as older records hold, reads as the empty text.
    virtual void OptionalText(std::string_view name, std::optional<std::string>& value) = 0;
    virtual void Int(std::string_view name, int32_t& value) = 0;
    virtual void Long(std::string_view name, int64_t& value) = 0;
    virtual void Bool(std::string_view name, bool& value) = 0;
    virtual void Double(std::string_view name, double& value) = 0;
    virtual void TextList(std::string_view name, std::vector<std::string>& value, Names formerNames = {}) = 0;
    virtual void Object(std::string_view name, JsonRecord& value) = 0;
    virtual void RecordList(std::string_view name, RecordListAccess& list) = 0;
};

class JsonRecord {
public:
    virtual ~JsonRecord() = default;
    virtual void VisitFields(RecordFields& fields) = 0;
};

// Appends the record's JSON object to `out`.
void WriteRecord(JsonRecord& record, std::string& out);
std::string RecordToJson(JsonRecord& record);

// Reads `object` (a JSON object) into the record. False, with `error` naming the member, when
// a member has the wrong type; the record may then be partly overwritten.
bool ReadRecord(const Json& object, JsonRecord& record, std::string& error);
// Parses `text` and reads it. False when the text is not JSON, not an object, or mistyped.
bool ReadRecordText(std::string_view text, JsonRecord& record, std::string& error);

// JSON text pieces for writers that assemble text themselves.
using Engine::AppendJsonString;
void AppendJsonDouble(std::string& out, double value);

}  // namespace QModules::Analytics
