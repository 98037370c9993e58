#pragma once
// Lookups a test needs to succeed (an object at a path, a component, a log entry): a missing one
// fails the test at the caller's line, names what was missing and ends the test with an
// exception, instead of a null dereference that crashes the whole test program.

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/Transform.h"

namespace Testing {

// Thrown by a lookup that found nothing; the test runner reports it under the test's name.
struct NotFound : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace detail {
template <class T>
std::string TypeName() {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? name.get() : typeid(T).name();
}
}  // namespace detail

// *FOUND, or a failure naming WHAT.
template <class T>
T& Found(T* found, std::string_view what, std::source_location at = std::source_location::current()) {
    if (!found) {
        std::string message = "not found: " + std::string(what);
        ADD_FAILURE_AT(at.file_name(), int(at.line())) << message;
        throw NotFound(message);
    }
    return *found;
}

// The value of FOUND (a copy: the optional is often a temporary), or a failure naming WHAT.
template <class T>
T Found(std::optional<T> found, std::string_view what, std::source_location at = std::source_location::current()) {
    return Found(found ? &*found : nullptr, what, at);
}

// The object at PATH below ROOT.
inline Engine::GameObject& ObjectAt(const Engine::Transform& root, const std::string& path,
                                    std::source_location at = std::source_location::current()) {
    return Found(root.Find(path), "'" + path + "' below '" + root.GetGameObject().Name() + "'", at).GetGameObject();
}

// The active object named NAME in the runtime.
inline Engine::GameObject& ObjectNamed(const Engine::Runtime& rt, const std::string& name,
                                       std::source_location at = std::source_location::current()) {
    return Found(rt.FindGameObject(name), "an object named '" + name + "'", at);
}

// OBJECT's T.
template <class T>
T& ComponentOf(const Engine::GameObject& object, std::source_location at = std::source_location::current()) {
    return Found(object.GetComponent<T>(), detail::TypeName<T>() + " on '" + object.Name() + "'", at);
}

// The T on COMPONENT's object.
template <class T>
T& ComponentOf(const Engine::Component& component, std::source_location at = std::source_location::current()) {
    return ComponentOf<T>(component.GetGameObject(), at);
}

// The T on the object at PATH below ROOT.
template <class T>
T& ComponentAt(const Engine::Transform& root, const std::string& path,
               std::source_location at = std::source_location::current()) {
    return ComponentOf<T>(ObjectAt(root, path, at), at);
}

}  // namespace Testing
