#pragma once
// Base of everything that lives in a runtime and can be destroyed: game objects and components.

#include <string>

namespace Engine {

class Object {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    // Name shown in log lines that name this object as their context.
    virtual std::string GetName() const = 0;
};

}  // namespace Engine
