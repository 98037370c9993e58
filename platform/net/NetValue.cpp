/*
 * Reads, compares and converts the boxed value held in m_value, a variant whose active alternative
 * is the value's kind. The Get overloads leave out untouched and return false when the kind
 * doesn't fit. ToProto and FromProto walk lists and maps recursively, one call per nested value. A
 * new kind has to be added to the variant, KindName and both conversions together.
 */
#include "platform/net/NetValue.h"

#include "platform/net/proto/room.pb.h"

namespace Engine {

namespace pb = knockoff::net;

bool NetValue::Get(bool& out) const {
    // The comma expression assigns out and then returns true.
    if (auto* v = std::get_if<bool>(&m_value)) return out = *v, true;
    return false;
}
bool NetValue::Get(int32_t& out) const {
    if (auto* v = std::get_if<int32_t>(&m_value)) return out = *v, true;
    return false;
}
// Widens an int, but Get(int32_t&) does not narrow a long, so no digits are lost either way.
bool NetValue::Get(int64_t& out) const {
    if (auto* v = std::get_if<int64_t>(&m_value)) return out = *v, true;
    if (auto* v = std::get_if<int32_t>(&m_value)) return out = *v, true;
    return false;
}
// Accepts float, double and int, not long. The result may be rounded: the int 16777217 reads as
// 16777216, because a float holds 24 significant bits.
bool NetValue::Get(float& out) const {
    if (auto* v = std::get_if<float>(&m_value)) return out = *v, true;
    if (auto* v = std::get_if<double>(&m_value)) return out = float(*v), true;
    if (auto* v = std::get_if<int32_t>(&m_value)) return out = float(*v), true;
    return false;
}
bool NetValue::Get(double& out) const {
    if (auto* v = std::get_if<double>(&m_value)) return out = *v, true;
    if (auto* v = std::get_if<float>(&m_value)) return out = *v, true;
    if (auto* v = std::get_if<int32_t>(&m_value)) return out = *v, true;
    return false;
}
bool NetValue::Get(std::string& out) const {
    if (auto* v = std::get_if<std::string>(&m_value)) return out = *v, true;
    return false;
}
bool NetValue::Get(Vec2& out) const {
    if (auto* v = std::get_if<Vec2>(&m_value)) return out = *v, true;
    return false;
}
// Copies the outer list, but lists and maps nested in it are still shared with the original
// through their shared_ptr. The same holds for maps below.
bool NetValue::Get(NetList& out) const {
    if (auto* v = std::get_if<std::shared_ptr<NetList>>(&m_value)) return out = **v, true;
    return false;
}
bool NetValue::Get(NetMap& out) const {
    if (auto* v = std::get_if<std::shared_ptr<NetMap>>(&m_value)) return out = **v, true;
    return false;
}

// Searches from the front, so the first entry wins when a key occurs twice. The pointer leads into
// the stored map and is good only while that map lives and isn't changed. A value that is no map
// gives null, as a missing key does.
const NetValue* NetValue::Find(const std::string& key) const {
    auto* map = std::get_if<std::shared_ptr<NetMap>>(&m_value);
    if (!map) return nullptr;
    for (auto& [k, v] : **map)
        if (k == key) return &v;
    return nullptr;
}

const char* NetValue::KindName() const {
    // Indexed by the variant's alternative, so the names must keep the order of the types in
    // m_value: int32_t is index 2 and gives "int".
    static const char* names[] = {"nothing", "bool", "int", "long", "float", "double", "text", "vector", "list", "map"};
    return names[m_value.index()];
}

bool NetValue::operator==(const NetValue& other) const {
    // Kinds must match exactly: int 1 and long 1 are unequal, although Get(int64_t&) reads 1 from
    // both.
    if (m_value.index() != other.m_value.index()) return false;
    // Lists and maps are compared by content; comparing the variants would compare the pointers.
    // Maps are vectors of pairs, so the same entries in another order are unequal.
    if (auto* list = std::get_if<std::shared_ptr<NetList>>(&m_value))
        return **list == **std::get_if<std::shared_ptr<NetList>>(&other.m_value);
    if (auto* map = std::get_if<std::shared_ptr<NetMap>>(&m_value))
        return **map == **std::get_if<std::shared_ptr<NetMap>>(&other.m_value);
    return m_value == other.m_value;
}

void NetValue::ToProto(pb::Value& out) const {
    // A null value matches no branch below, so after the clear the message has no kind set, which
    // FromProto turns back into null.
    out.Clear();
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>) out.set_bool_value(v);
            else if constexpr (std::is_same_v<T, int32_t>) out.set_int_value(v);
            else if constexpr (std::is_same_v<T, int64_t>) out.set_long_value(v);
            else if constexpr (std::is_same_v<T, float>) out.set_float_value(v);
            else if constexpr (std::is_same_v<T, double>) out.set_double_value(v);
            else if constexpr (std::is_same_v<T, std::string>) out.set_string_value(v);
            else if constexpr (std::is_same_v<T, Vec2>) {
                out.mutable_vec2_value()->set_x(v.x);
                out.mutable_vec2_value()->set_y(v.y);
            } else if constexpr (std::is_same_v<T, std::shared_ptr<NetList>>) {
                // Selects the list kind even when there are no items, so an empty list arrives as
                // an empty list and not as null. The map branch does the same.
                auto* list = out.mutable_list_value();
                for (auto& item : *v) item.ToProto(*list->add_items());
            } else if constexpr (std::is_same_v<T, std::shared_ptr<NetMap>>) {
                auto* map = out.mutable_map_value();
                for (auto& [key, item] : *v) {
                    auto* entry = map->add_entries();
                    entry->set_key(key);
                    item.ToProto(*entry->mutable_value());
                }
            }
        },
        m_value);
}

NetValue NetValue::FromProto(const pb::Value& value) {
    switch (value.kind_case()) {
        case pb::Value::kBoolValue: return value.bool_value();
        case pb::Value::kIntValue: return int(value.int_value());
        case pb::Value::kLongValue: return int64_t(value.long_value());
        case pb::Value::kFloatValue: return value.float_value();
        case pb::Value::kDoubleValue: return value.double_value();
        case pb::Value::kStringValue: return value.string_value();
        // Bytes become a std::string like text, so ToProto would send them on as string_value.
        case pb::Value::kBytesValue: return value.bytes_value();
        case pb::Value::kVec2Value: return Vec2{value.vec2_value().x(), value.vec2_value().y()};
        case pb::Value::kListValue: {
            NetList list;
            for (auto& item : value.list_value().items()) list.push_back(FromProto(item));
            return list;
        }
        case pb::Value::kMapValue: {
            NetMap map;
            // Entries keep their order, and repeated keys are all kept.
            for (auto& entry : value.map_value().entries()) map.emplace_back(entry.key(), FromProto(entry.value()));
            return map;
        }
        case pb::Value::KIND_NOT_SET: break;
    }
    return {};
}

}  // namespace Engine
