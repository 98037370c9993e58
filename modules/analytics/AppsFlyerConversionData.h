#pragma once
// Conversion data in a mobile-measurement service's key vocabulary, as an earlier integration
// stored it under "Analytics_Conversion_Data" (read only, once, when the install-parameters
// record is created). Values equal to the null marker stand for no value.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "modules/analytics/core/RecordFields.h"
#include "platform/sdk/ValueDictionary.h"

namespace QModules::Analytics {

class AppsFlyerConversionData final : public JsonRecord {
public:
    std::vector<std::string> m_keys;
    std::vector<std::string> m_values;
    bool exists = false;

    static AppsFlyerConversionData Load();
    // Adds the pairs when both lists are equally long and not empty.
    void Populate(Engine::ValueDictionary& dictionary) const;

    void VisitFields(RecordFields& fields) override;

private:
    static constexpr std::string_view STORE_KEY = "Analytics_Conversion_Data";
};

}  // namespace QModules::Analytics
