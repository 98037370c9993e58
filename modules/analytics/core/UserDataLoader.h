#pragma once
// Loads a tracker's record from the settings store, or creates (and saves) a new one when the
// entry is empty, unreadable or holds a record that is not valid.

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "modules/analytics/core/AUserData.h"

namespace QModules::Analytics {

class UserDataLoader {
public:
    template <class T>
    static std::shared_ptr<T> Load(std::string_view storeKey) {
        static_assert(std::is_base_of_v<AUserData, T> && std::is_default_constructible_v<T>);
        auto record = std::make_shared<T>();
        switch (ReadStored(storeKey, *record)) {
            case Stored::Usable: return record;
            case Stored::Missing:
            case Stored::Rejected: break;
        }
        return CreateNew<T>(storeKey);
    }

private:
    enum class Stored { Missing, Usable, Rejected };

    // Reads the entry into `record` and validates it, logging why a stored record is rejected.
    static Stored ReadStored(std::string_view storeKey, AUserData& record);
    static void Announce(AUserData& record);

    template <class T>
    static std::shared_ptr<T> CreateNew(std::string_view storeKey) {
        auto record = std::make_shared<T>();
        record->InitializeUserData();
        record->storeKey = std::string(storeKey);
        record->Save();
        Announce(*record);
        return record;
    }
};

}  // namespace QModules::Analytics
