#pragma once
// The rooms of one server node, by id (in creation order) and by name. The server changes them;
// the matchmaker only reads them.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/net/ServerRoom.h"

namespace Engine {

class RoomTable {
public:
    using ById = std::map<uint64_t, std::unique_ptr<ServerRoom>>;

    // Takes the room; returns its id (never 0).
    uint64_t Add(std::unique_ptr<ServerRoom> room);
    void Remove(uint64_t id);

    // Null or 0 when there is none.
    ServerRoom* Find(uint64_t id) const;
    uint64_t IdNamed(const std::string& name) const;
    ServerRoom* Named(const std::string& name) const { return Find(IdNamed(name)); }
    // The oldest open, visible room of exactly that capacity with a free seat.
    uint64_t FindOpen(uint32_t capacity) const;

    size_t Count() const { return m_rooms.size(); }
    const ById& All() const { return m_rooms; }
    // The players present in all the rooms: the node's load, as the directory weighs it.
    int ActivePlayers() const;

private:
    ById m_rooms;
    std::unordered_map<std::string, uint64_t> m_idByName;
    uint64_t m_nextId = 1;
};

}  // namespace Engine
