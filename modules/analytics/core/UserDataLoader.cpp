#include "modules/analytics/core/UserDataLoader.h"

#include <fmt/format.h>

#include "modules/analytics/core/AnalyticsDebug.h"
#include "platform/runtime/Runtime.h"
#include "platform/store/StoreService.h"

namespace QModules::Analytics {

UserDataLoader::Stored UserDataLoader::ReadStored(std::string_view storeKey, AUserData& record) {
    std::string text = Engine::CurrentRuntime().Static<Engine::StoreService>().Get().GetString(storeKey, "");
    if (text.empty()) return Stored::Missing;
    std::string error;
    if (!ReadRecordText(text, record, error)) {
        AnalyticsDebug::LogError("Old user, but serialization failed!");
        return Stored::Rejected;
    }
    // The record is saved under its own key later; a stored key that differs from the entry
    // it came from (damaged or copied text) would send every later save elsewhere.
    record.storeKey = std::string(storeKey);
    record.OnAfterLoad();
    if (!record.IsValid()) {
        AnalyticsDebug::LogError("Old user, but data is not valid!\nuserData: " + record.ToString());
        return Stored::Rejected;
    }
    return Stored::Usable;
}

void UserDataLoader::Announce(AUserData& record) {
    AnalyticsDebug::Log(fmt::format("Creating new user ({})\n{}", record.storeKey, record.ToString()));
}

}  // namespace QModules::Analytics
