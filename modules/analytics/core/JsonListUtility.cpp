/*
 * Reports stored list text that could not be read, cutting it after 200 bytes so that a large
 * entry does not fill the log.
 */
#include "modules/analytics/core/JsonListUtility.h"

#include "modules/analytics/core/AnalyticsDebug.h"

namespace QModules::Analytics {

void JsonListUtility::LogUnreadable(std::string_view json) {
    constexpr size_t SHOWN = 200;
    std::string shown(json.substr(0, SHOWN));
    if (json.size() > SHOWN) shown += "...";
    AnalyticsDebug::LogError("Stored list is not readable, using an empty list: " + shown);
}

}  // namespace QModules::Analytics
