#pragma once
// Base of everything that lives in a runtime and can be destroyed: game objects and components.
// Each object owns a life cell that weak references share; the cell empties when the object is
// destroyed, so a Ref<T> to it reads as none instead of dangling.

#include <memory>
#include <string>

namespace Engine {

class Object {
public:
    Object() : m_life(std::make_shared<Object*>(this)) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() { *m_life = nullptr; }

    // Name shown in log lines that name this object as their context.
    virtual std::string GetName() const = 0;

    const std::shared_ptr<Object*>& LifeCell() const { return m_life; }

private:
    std::shared_ptr<Object*> m_life;
};

// A weak reference to an object that reads as none after the object is destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}  // NOLINT: reads like a null pointer
    Ref(T* object) { Reset(object); }  // NOLINT: taking a reference is implicit on purpose

    template <class U>
    Ref(const Ref<U>& other) : m_cell(other.Cell()), m_ptr(other.Raw()) {}  // NOLINT: upcast

    void Reset(T* object = nullptr) {
        m_ptr = object;
        m_cell = object ? static_cast<const Object*>(object)->LifeCell() : nullptr;
    }

    T* Get() const { return (m_cell && *m_cell) ? m_ptr : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& o) const { return Get() == o.Get(); }
    bool operator==(const T* o) const { return Get() == o; }

    // Whether this reference was ever set (even if the object is gone now).
    bool WasSet() const { return m_cell != nullptr; }

    const std::shared_ptr<Object*>& Cell() const { return m_cell; }
    T* Raw() const { return m_ptr; }

private:
    std::shared_ptr<Object*> m_cell;
    T* m_ptr = nullptr;
};

// True when the object exists and has not been destroyed: the engine's "is not null" test.
template <class T>
bool IsAlive(const Ref<T>& ref) { return bool(ref); }

}  // namespace Engine
