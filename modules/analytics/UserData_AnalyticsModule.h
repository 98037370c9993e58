/*
 * Gathers the property keys as compile-time constants, so that code that writes a property and
 * code that looks it up can share one spelling.
 */
#pragma once
// The keys of the analytics module's own user properties.

#include <string_view>

namespace QModules::Analytics {

// Needs no instance. Static constexpr members are implicitly inline, so many sources can include
// this header without duplicate definitions.
struct UserData_AnalyticsModule {
    static constexpr std::string_view APP_NAME = "app";
    // The key differs from the constant's name here, as it does for APP_NAME and SESSION_COUNT.
    // Changing the text starts a new property rather than renaming the existing one.
    static constexpr std::string_view DEVICE_ID = "uuid";
    static constexpr std::string_view IDFA_GAID = "idfa_gaid";
    static constexpr std::string_view COHORT_DAY = "cohort_day";
    static constexpr std::string_view COHORT_DAY_NUMBER = "cohort_day_number";
    static constexpr std::string_view COHORT_YEAR_NUMBER = "cohort_year_number";
    static constexpr std::string_view COHORT_WEEKDAY = "cohort_weekday";
    static constexpr std::string_view COHORT_WEEK_NUMBER = "cohort_week_number";
    static constexpr std::string_view START_VERSION = "start_version";
    static constexpr std::string_view DEVICE_TYPE = "device_type";
    static constexpr std::string_view APP_VERSION = "app_version";
    static constexpr std::string_view SESSION_COUNT = "session";
    static constexpr std::string_view DAYS_AFTER_INSTALL = "days_after_install";
    static constexpr std::string_view ACTIVE_DAYS_AFTER_INSTALL = "active_days_after_install";
    static constexpr std::string_view TIME_SPENT_IN_GAME = "time_spent_in_game";
    static constexpr std::string_view INSTALL_PARAMETERS_UPDATED = "install_parameters_updated";
    static constexpr std::string_view ANALYTICS_MODULE_VERSION = "analytics_module_version";
};

}  // namespace QModules::Analytics
