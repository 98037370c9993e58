#pragma once
// Lookups in tests that may come back empty (a found object, a loaded asset, an optional
// field): Require turns an empty one into a failure of the running test, named by what was
// looked for, instead of a crash that takes the whole test program down. The test framework
// reports the thrown error as that test's failure and goes on with the next test.
//
//   Require(rt->FindObjectOfType<Popup>(), "the open popup").Close(EConsent::ACCEPT);
//   EXPECT_EQ(Last(sdk->events, "sent events").name, "LAUNCH_SESSION_STARTED");

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Testing {

template <class T>
T& Require(T* found, std::string_view what) {
    if (!found) throw std::runtime_error("missing: " + std::string(what));
    return *found;
}

template <class T>
const T& Require(const std::optional<T>& found, std::string_view what) {
    if (!found) throw std::runtime_error("missing: " + std::string(what));
    return *found;
}

// The last element; an empty container fails the test the same way.
template <class Container>
auto& Last(Container& container, std::string_view what) {
    if (container.empty()) throw std::runtime_error("empty: " + std::string(what));
    return container.back();
}

}  // namespace Testing
