#include "platform/net/RoomTable.h"

namespace Engine {

uint64_t RoomTable::Add(std::unique_ptr<ServerRoom> room) {
    uint64_t id = m_nextId++;
    m_idByName[room->Name()] = id;
    m_rooms[id] = std::move(room);
    return id;
}

void RoomTable::Remove(uint64_t id) {
    auto it = m_rooms.find(id);
    if (it == m_rooms.end()) return;
    m_idByName.erase(it->second->Name());
    m_rooms.erase(it);
}

ServerRoom* RoomTable::Find(uint64_t id) const {
    if (!id) return nullptr;
    auto it = m_rooms.find(id);
    return it == m_rooms.end() ? nullptr : it->second.get();
}

uint64_t RoomTable::IdNamed(const std::string& name) const {
    auto it = m_idByName.find(name);
    return it == m_idByName.end() ? 0 : it->second;
}

uint64_t RoomTable::FindOpen(uint32_t capacity) const {
    for (auto& [id, room] : m_rooms)
        if (room->Capacity() == capacity && room->IsOpen() && room->IsVisible() && room->CanJoin()) return id;
    return 0;
}

int RoomTable::ActivePlayers() const {
    int active = 0;
    for (auto& [id, room] : m_rooms) active += room->ActiveCount();
    return active;
}

}  // namespace Engine
