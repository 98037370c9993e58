#pragma once
// Checks on property maps that fail by key name when an entry is missing, instead of reading
// through a null lookup and taking the whole test program down.
//
//   EXPECT_TRUE(HasEntry(event.userProperties, "session", AnyValue(1)));
//   EXPECT_TRUE(HasNullEntry(d, "media_source"));
//   EXPECT_DOUBLE_EQ(DoubleEntry(event.properties, "session_time"), 10);

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/sdk/ValueDictionary.h"

namespace Testing {

inline std::string DescribeValue(const Engine::AnyValue& value) {
    if (value.IsNull()) return "null";
    if (value.Is<std::string>()) return "\"" + value.ToText() + "\"";
    return value.ToText();
}

// The entry `key` is present and equals `expected` (kind and value).
inline ::testing::AssertionResult HasEntry(const Engine::ValueDictionary& d, std::string_view key,
                                           const Engine::AnyValue& expected) {
    const Engine::AnyValue* value = d.Find(key);
    if (!value) return ::testing::AssertionFailure() << "no entry \"" << key << "\"";
    if (!(*value == expected))
        return ::testing::AssertionFailure() << "\"" << key << "\" is " << DescribeValue(*value) << ", expected "
                                             << DescribeValue(expected);
    return ::testing::AssertionSuccess();
}

// The entry `key` is present and holds no value.
inline ::testing::AssertionResult HasNullEntry(const Engine::ValueDictionary& d, std::string_view key) {
    return HasEntry(d, key, Engine::AnyValue());
}

// The double held under `key`; a missing entry or another kind is a test failure and reads as
// NaN, so any comparison with it fails too.
inline double DoubleEntry(const Engine::ValueDictionary& d, std::string_view key) {
    const Engine::AnyValue* value = d.Find(key);
    if (!value) {
        ADD_FAILURE() << "no entry \"" << key << "\"";
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (const double* number = value->Get<double>()) return *number;
    ADD_FAILURE() << "\"" << key << "\" is " << DescribeValue(*value) << ", not a double";
    return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace Testing
