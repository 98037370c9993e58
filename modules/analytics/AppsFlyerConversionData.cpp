/*
 * Reads stored conversion data as two parallel lists, keys and values, and adds them pair by pair
 * to a dictionary. Blank or unreadable text leaves both lists empty, so Populate then adds
 * nothing.
 */
#include "modules/analytics/AppsFlyerConversionData.h"

#include "modules/analytics/AnalyticsModule.h"
#include "modules/analytics/core/AnalyticsDebug.h"
#include "modules/analytics/core/WhiteSpace.h"
#include "platform/runtime/Runtime.h"
#include "platform/store/StoreService.h"

namespace QModules::Analytics {

AppsFlyerConversionData AppsFlyerConversionData::Load() {
    AppsFlyerConversionData data;
    std::string text = Engine::CurrentRuntime().Static<Engine::StoreService>().Get().GetString(STORE_KEY, "");
    data.exists = !IsNullOrWhiteSpace(text);
    if (data.exists) {
        std::string error;
        // Parsing fills a copy, so a read that fails halfway leaves no partial lists behind. In
        // that case exists stays true, as it was set from the presence of text.
        AppsFlyerConversionData read = data;
        if (ReadRecordText(text, read, error)) data = std::move(read);
        else AnalyticsDebug::LogError("Stored conversion data is not readable and adds nothing: " + error);
    }
    return data;
}

void AppsFlyerConversionData::Populate(Engine::ValueDictionary& dictionary) const {
    if (m_keys.size() != m_values.size() || m_keys.empty()) return;
    for (size_t i = 0; i < m_keys.size(); ++i) {
        // The marker lets a list of strings carry a null: the key is still added, but without a
        // value.
        if (m_values[i] == AnalyticsModule::STRING_NULL_VALUE) dictionary.Add(m_keys[i], nullptr);
        else dictionary.Add(m_keys[i], m_values[i]);
    }
}

void AppsFlyerConversionData::VisitFields(RecordFields& f) {
    f.TextList("m_keys", m_keys, {"m_cachedConversionDataKeys", "cachedConversionDataKeys"});
    f.TextList("m_values", m_values, {"m_cachedConversionDataValues", "cachedConversionDataValues"});
    f.Bool("exists", exists);
}

}  // namespace QModules::Analytics
