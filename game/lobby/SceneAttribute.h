#pragma once
// Marks a text field that holds a scene name, so an editor can offer a scene picker. It has no
// data; a field is marked by listing it through SceneAttribute::Field.

#include <string>

#include "platform/assets/FieldVisitor.h"

struct SceneAttribute {
    static void Field(Engine::FieldVisitor& visitor, const char* name, std::string& sceneName) {
        visitor.Field(name, sceneName);
    }
};
