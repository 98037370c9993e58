/*
 * Moves records to and from JSON through one field list: a record's VisitFields names its fields,
 * and the visitor passed in decides whether they are written or read. Writer appends each field to
 * a string, while Reader looks each up by name in a parsed object. Nested records go back through
 * WriteRecord or ReadRecord with a visitor of their own. When reading, a missing member leaves the
 * field as it was, so defaults set beforehand survive, and a failed read can leave a record partly
 * filled.
 */
#include "modules/analytics/core/RecordFields.h"

#include <cmath>
#include <iterator>
#include <limits>

#include <fmt/format.h>

namespace QModules::Analytics {

namespace {

// Appends to the caller's string and leaves what is already there. The fields arrive as non-const
// references because Reader shares the interface; nothing here changes them.
class Writer final : public RecordFields {
public:
    explicit Writer(std::string& out) : m_out(out) {}

    void Begin() { m_out += '{'; m_first = true; }
    void End() { m_out += '}'; }

    void Text(std::string_view name, std::string& value) override {
        Name(name);
        AppendJsonString(m_out, value);
    }
    void OptionalText(std::string_view name, std::optional<std::string>& value) override {
        Name(name);
        // Unset and empty look the same in the JSON, so the difference does not survive a save.
        AppendJsonString(m_out, value ? std::string_view(*value) : std::string_view());
    }
    void Int(std::string_view name, int32_t& value) override {
        Name(name);
        fmt::format_int text(value);
        m_out.append(text.data(), text.size());
    }
    void Long(std::string_view name, int64_t& value) override {
        Name(name);
        fmt::format_int text(value);
        m_out.append(text.data(), text.size());
    }
    void Bool(std::string_view name, bool& value) override {
        Name(name);
        m_out += value ? "true" : "false";
    }
    void Double(std::string_view name, double& value) override {
        Name(name);
        AppendJsonDouble(m_out, value);
    }
    void TextList(std::string_view name, std::vector<std::string>& value, Names) override {
        Name(name);
        m_out += '[';
        for (size_t i = 0; i < value.size(); ++i) {
            if (i) m_out += ',';
            AppendJsonString(m_out, value[i]);
        }
        m_out += ']';
    }
    void Object(std::string_view name, JsonRecord& value) override {
        Name(name);
        // The nested record gets a new Writer on the same string, so its comma state starts afresh
        // and this object's stays untouched.
        WriteRecord(value, m_out);
    }
    void RecordList(std::string_view name, RecordListAccess& list) override {
        Name(name);
        m_out += '[';
        for (size_t i = 0; i < list.Count(); ++i) {
            if (i) m_out += ',';
            WriteRecord(list.At(i), m_out);
        }
        m_out += ']';
    }

private:
    // Member names are the records' own field names: plain identifiers, written as they are.
    void Name(std::string_view name) {
        if (!m_first) m_out += ',';
        m_first = false;
        m_out += '"';
        m_out.append(name);
        m_out += "\":";
    }

    std::string& m_out;
    // True until the first member is written; it decides whether a comma goes before the next
    // name.
    bool m_first = true;
};

// Fills fields from one parsed object, which must outlive the reader. A mismatch does not stop the
// visit: later fields are still read, but Ok() stays false and the error keeps the first problem
// found.
class Reader final : public RecordFields {
public:
    Reader(const Json& object, std::string& error) : m_object(object), m_error(error) {}
    bool Ok() const { return m_ok; }

    void Text(std::string_view name, std::string& value) override {
        const Json* j = Member(name);
        if (!j) return;
        if (j->is_null()) value.clear();
        else if (j->is_string()) value = j->get_ref<const std::string&>();
        else Fail(name, "a text");
    }
    void OptionalText(std::string_view name, std::optional<std::string>& value) override {
        const Json* j = Member(name);
        if (!j) return;
        // A stored null becomes a set but empty text; only a missing member can leave the value
        // unset.
        if (j->is_null()) value.emplace();
        else if (j->is_string()) value = j->get_ref<const std::string&>();
        else Fail(name, "a text");
    }
    void Int(std::string_view name, int32_t& value) override {
        // Read in 64 bits first so that the range check happens before narrowing; 3000000000 is
        // refused instead of wrapping to a negative number.
        int64_t wide = value;
        if (ReadInteger(name, wide, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()))
            value = int32_t(wide);
    }
    void Long(std::string_view name, int64_t& value) override {
        ReadInteger(name, value, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
    }
    void Bool(std::string_view name, bool& value) override {
        const Json* j = Member(name);
        if (!j) return;
        if (j->is_boolean()) value = j->get<bool>();
        else Fail(name, "true or false");
    }
    void Double(std::string_view name, double& value) override {
        const Json* j = Member(name);
        if (!j) return;
        if (j->is_number()) value = j->get<double>();
        else if (j->is_null()) value = 0;  // how a value that is not a number was written
        else Fail(name, "a number");
    }
    void TextList(std::string_view name, std::vector<std::string>& value, Names formerNames) override {
        const Json* j = Member(name);
        // Older names are tried in order, and only when the current name is absent. A current
        // member that holds null still wins and empties the list.
        for (auto it = formerNames.begin(); !j && it != formerNames.end(); ++it) j = Member(*it);
        if (!j) return;
        if (j->is_null()) {
            value.clear();
            return;
        }
        if (!j->is_array()) return Fail(name, "a list of texts");
        value.resize(j->size());
        for (size_t i = 0; i < j->size(); ++i) {
            const Json& element = (*j)[i];
            if (!element.is_string()) return Fail(name, "a list of texts");
            value[i] = element.get_ref<const std::string&>();
        }
    }
    void Object(std::string_view name, JsonRecord& value) override {
        const Json* j = Member(name);
        // Unlike a list, a nested record is left as it was when its member is null.
        if (!j || j->is_null()) return;
        if (!j->is_object()) return Fail(name, "an object");
        std::string inner;
        if (!ReadRecord(*j, value, inner)) {
            m_ok = false;
            // The path grows outward as nested reads return, so a bad "count" inside "session"
            // reads "session.count: expected an integer in range". An earlier error is kept.
            if (m_error.empty()) m_error = std::string(name) + "." + inner;
        }
    }
    void RecordList(std::string_view name, RecordListAccess& list) override {
        const Json* j = Member(name);
        if (!j) return;
        // Cleared once the member is known to exist, so null gives an empty list and elements are
        // not appended to old ones.
        list.Clear();
        if (j->is_null()) return;
        if (!j->is_array()) return Fail(name, "a list of objects");
        for (size_t i = 0; i < j->size(); ++i) {
            const Json& element = (*j)[i];
            if (!element.is_object()) return Fail(name, "a list of objects");
            std::string inner;
            // The element is appended before it is read, so a failing one stays in the list,
            // partly filled, and the ones after it are not read.
            if (!ReadRecord(element, list.Append(), inner)) {
                m_ok = false;
                if (m_error.empty()) m_error = fmt::format("{}[{}].{}", name, i, inner);
                return;
            }
        }
    }

private:
    const Json* Member(std::string_view name) const {
        auto it = m_object.find(name);
        return it == m_object.end() ? nullptr : &*it;
    }

    bool ReadInteger(std::string_view name, int64_t& value, int64_t low, int64_t high) {
        const Json* j = Member(name);
        if (!j) return false;
        // The parser stores non-negative whole numbers as unsigned, and is_number_integer() is
        // true for those too, so this test has to come first. Comparing as unsigned keeps values
        // above the signed range from turning negative.
        if (j->is_number_unsigned()) {
            uint64_t n = j->get<uint64_t>();
            if (n <= uint64_t(high)) {
                value = int64_t(n);
                return true;
            }
        } else if (j->is_number_integer()) {
            int64_t n = j->get<int64_t>();
            if (n >= low && n <= high) {
                value = n;
                return true;
            }
        } else if (j->is_number_float()) {
            double d = j->get<double>();
            // A number written with a fraction or exponent is accepted when it is whole: 3.0 reads
            // as 3, while 3.5 is refused.
            if (std::isfinite(d) && d == std::trunc(d) && d >= double(low) && d <= double(high)) {
                value = int64_t(d);
                return true;
            }
        }
        Fail(name, "an integer in range");
        return false;
    }

    void Fail(std::string_view name, std::string_view expected) {
        // Only the first failure is worded; later ones would hide the cause.
        if (m_ok) m_error = fmt::format("{}: expected {}", name, expected);
        m_ok = false;
    }

    const Json& m_object;
    std::string& m_error;
    bool m_ok = true;
};

}  // namespace

void AppendJsonDouble(std::string& out, double value) {
    // JSON has no form for infinity or not-a-number. Reader turns the null back into 0.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The string may already hold other members, so the search below for a point or exponent must
    // begin at this number.
    size_t start = out.size();
    fmt::format_to(std::back_inserter(out), "{}", value);
    // Keep the number a float in the text ("3" would read back as an integer elsewhere).
    if (out.find_first_of(".eE", start) == std::string::npos) out += ".0";
}

// Adds one complete object to the end of the string, which lets lists and nested records build
// their text in place.
void WriteRecord(JsonRecord& record, std::string& out) {
    Writer writer(out);
    writer.Begin();
    record.VisitFields(writer);
    writer.End();
}

std::string RecordToJson(JsonRecord& record) {
    std::string out;
    WriteRecord(record, out);
    return out;
}

// The error text is written only on failure, so the result, not an empty error, tells whether the
// read worked.
bool ReadRecord(const Json& object, JsonRecord& record, std::string& error) {
    if (!object.is_object()) {
        error = "not a JSON object";
        return false;
    }
    Reader reader(object, error);
    record.VisitFields(reader);
    return reader.Ok();
}

bool ReadRecordText(std::string_view text, JsonRecord& record, std::string& error) {
    // With exceptions turned off, malformed text comes back as a discarded value. The parsed tree
    // lives until the return, which is long enough because Reader copies texts out of it.
    Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded()) {
        error = "not valid JSON";
        return false;
    }
    return ReadRecord(parsed, record, error);
}

}  // namespace QModules::Analytics
