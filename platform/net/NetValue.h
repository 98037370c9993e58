#pragma once
// A value carried by the room service: an event's content, a remote call's argument, an
// object's creation data. Typed like the protocol's boxed values.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/runtime/Math.h"

namespace knockoff::net {
class Value;
}

namespace Engine {

class NetValue;
using NetList = std::vector<NetValue>;
using NetMap = std::vector<std::pair<std::string, NetValue>>;  // in order of insertion

class NetValue {
public:
    NetValue() = default;
    NetValue(bool v) : m_value(v) {}               // NOLINT: values box implicitly
    NetValue(int v) : m_value(int32_t(v)) {}       // NOLINT
    NetValue(int64_t v) : m_value(v) {}            // NOLINT
    NetValue(float v) : m_value(v) {}              // NOLINT
    NetValue(double v) : m_value(v) {}             // NOLINT
    NetValue(const char* v) : m_value(std::string(v)) {}  // NOLINT
    NetValue(std::string v) : m_value(std::move(v)) {}    // NOLINT
    NetValue(Vec2 v) : m_value(v) {}               // NOLINT
    NetValue(NetList v) : m_value(std::make_shared<NetList>(std::move(v))) {}  // NOLINT
    NetValue(NetMap v) : m_value(std::make_shared<NetMap>(std::move(v))) {}    // NOLINT

    bool IsNull() const { return m_value.index() == 0; }
    template <class T>
    bool Is() const { return std::holds_alternative<T>(m_value); }

    // Conversions a receiver may ask for; false when the value is of another kind. Integers
    // widen, and a number reads as float or double.
    bool Get(bool& out) const;
    bool Get(int32_t& out) const;
    bool Get(int64_t& out) const;
    bool Get(float& out) const;
    bool Get(double& out) const;
    bool Get(std::string& out) const;
    bool Get(Vec2& out) const;
    bool Get(NetList& out) const;
    bool Get(NetMap& out) const;

    // The map entry of `key`, or null.
    const NetValue* Find(const std::string& key) const;
    // "int", "float", ... for log lines.
    const char* KindName() const;

    bool operator==(const NetValue& other) const;

    void ToProto(knockoff::net::Value& out) const;
    static NetValue FromProto(const knockoff::net::Value& value);

private:
    std::variant<std::monostate, bool, int32_t, int64_t, float, double, std::string, Vec2, std::shared_ptr<NetList>,
                 std::shared_ptr<NetMap>>
        m_value;
};

}  // namespace Engine
