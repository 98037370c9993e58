#pragma once
// A list stored as a JSON object whose single member "list" holds the array.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace QModules::Analytics {

class JsonListUtility {
public:
    template <class T>
    static std::string ToJson(const std::vector<T>& list, bool prettyPrint) {
        nlohmann::ordered_json wrapper;
        wrapper["list"] = list;
        return wrapper.dump(prettyPrint ? 4 : -1);
    }

    // The "list" member of the object in `json`; empty when the object has none ("{}"). Text
    // that is not such an object, or a list with elements of another type, is logged and
    // read as an empty list.
    template <class T>
    static std::vector<T> FromJson(std::string_view json) {
        auto parsed = nlohmann::ordered_json::parse(json.begin(), json.end(), nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object()) {
            LogUnreadable(json);
            return {};
        }
        auto it = parsed.find("list");
        if (it == parsed.end() || it->is_null()) return {};
        try {
            return it->template get<std::vector<T>>();
        } catch (const nlohmann::json::exception&) {
            LogUnreadable(json);
            return {};
        }
    }

private:
    static void LogUnreadable(std::string_view json);
};

}  // namespace QModules::Analytics
