#pragma once
// What tweens are tagged with and found by: a number, a text, or an object. An object id
// (a component, a game object, a transform) stops matching once that object is destroyed, so a
// new object at the same address is never mistaken for it.

#include <cstdint>
#include <memory>
#include <string>

namespace Engine {

class Object;
class Transform;

class TweenId {
public:
    TweenId() = default;
    TweenId(int number) : m_kind(Kind::Number), m_number(number) {}  // NOLINT: ids convert implicitly
    TweenId(int64_t number) : m_kind(Kind::Number), m_number(number) {}  // NOLINT
    TweenId(const char* text) : m_kind(Kind::Text), m_text(text ? text : "") {}  // NOLINT
    TweenId(std::string text) : m_kind(Kind::Text), m_text(std::move(text)) {}  // NOLINT
    TweenId(const Object* object);     // NOLINT
    TweenId(const Object& object) : TweenId(&object) {}  // NOLINT
    TweenId(const Transform* transform);  // NOLINT: the transform's object decides its life
    TweenId(const Transform& transform) : TweenId(&transform) {}  // NOLINT
    // Any other pointer, compared by address only.
    static TweenId Pointer(const void* pointer);

    bool IsSet() const { return m_kind != Kind::None; }
    // False for an object id whose object is gone.
    bool IsAlive() const { return m_kind != Kind::Pointer || !m_life || *m_life; }
    bool operator==(const TweenId& other) const;

private:
    enum class Kind { None, Number, Text, Pointer };
    Kind m_kind = Kind::None;
    int64_t m_number = 0;
    std::string m_text;
    const void* m_pointer = nullptr;
    std::shared_ptr<Object*> m_life;  // the object's life cell, for object ids
};

}  // namespace Engine
