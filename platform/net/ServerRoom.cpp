#include "platform/net/ServerRoom.h"

#include <algorithm>

namespace Engine {

ServerRoom::ServerRoom(std::string name, uint32_t capacity, bool open, bool visible)
    : m_name(std::move(name)), m_capacity(capacity), m_open(open), m_visible(visible) {}

// Empties the objects, the buffer and its accounts along with the old scene; participants, host
// and actor numbers carry over.
void ServerRoom::SetScene(std::string scene) {
    m_scene = std::move(scene);
    m_objects.clear();
    m_objectOfView.clear();
    m_buffer.clear();
    m_bufferedBytes = 0;
    m_usage.clear();
    m_overShare.clear();
}

// Capacity 0 means no limit. Inactive participants take no seat here.
bool ServerRoom::IsFull() const { return m_capacity != 0 && uint32_t(m_active) >= m_capacity; }

// Actor numbers are handed out once and not reused, so even a room with free seats takes no
// newcomers after MAX_ACTOR_NUMBER.
bool ServerRoom::CanJoin() const { return !IsFull() && m_nextActor <= MAX_ACTOR_NUMBER; }

// Doesn't check CanJoin itself. The first participant becomes host.
const RoomParticipant& ServerRoom::Add(PeerId peer, std::string name, uint64_t rejoinToken) {
    RoomParticipant participant;
    participant.actor = m_nextActor++;
    participant.peer = peer;
    participant.name = std::move(name);
    participant.rejoinToken = rejoinToken;
    m_participants.push_back(std::move(participant));
    ++m_active;
    if (m_host == 0) m_host = m_participants.back().actor;
    return m_participants.back();
}

// Returns the new host's actor number, or 0 when the host did not change or nobody active is left.
// With actors 1, 2 and 3 present and 1 as host, the leaving of 1 returns 2.
uint32_t ServerRoom::Deactivate(uint32_t actor, double now) {
    bool wasHost = false;
    for (auto& p : m_participants) {
        if (p.actor != actor || !p.active) continue;
        p.active = false;
        p.leftAt = now;
        --m_active;
        wasHost = m_host == actor;
    }
    if (!wasHost) return 0;
    // The longest-present active participant: the earliest arrival still here.
    m_host = 0;
    for (auto& p : m_participants) {
        if (p.active) {
            m_host = p.actor;
            break;
        }
    }
    return m_host;
}

bool ServerRoom::KeepsInactive(uint32_t actor, uint64_t rejoinToken) const {
    const RoomParticipant* p = Find(actor);
    return p && !p->active && rejoinToken != 0 && p->rejoinToken == rejoinToken;
}

const RoomParticipant* ServerRoom::Reactivate(uint32_t actor, uint64_t rejoinToken, PeerId peer, uint64_t nextToken) {
    if (!KeepsInactive(actor, rejoinToken)) return nullptr;
    for (auto& p : m_participants) {
        if (p.actor != actor) continue;
        p.active = true;
        p.peer = peer;
        p.rejoinToken = nextToken;
        ++m_active;
        return &p;
    }
    return nullptr;
}

std::vector<uint32_t> ServerRoom::ExpireInactive(double now, double ttl, size_t maxInactive) {
    std::vector<uint32_t> expired;
    size_t inactive = InactiveCount();
    std::vector<const RoomParticipant*> byLeaving;  // the longest gone first
    for (auto& p : m_participants)
        if (!p.active) byLeaving.push_back(&p);
    std::stable_sort(byLeaving.begin(), byLeaving.end(),
                     [](const RoomParticipant* a, const RoomParticipant* b) { return a->leftAt < b->leftAt; });
    for (const RoomParticipant* p : byLeaving) {
        // Later entries left more recently, so the first one within both limits ends the search.
        // At time 100 with ttl 60 and a bound of 2, leavers from 30, 50, 70 and 90 lose 30 for its
        // age and 50 for the bound; 70 and 90 stay.
        if (now - p->leftAt < ttl && inactive <= maxInactive) break;
        expired.push_back(p->actor);
        --inactive;
    }
    std::erase_if(m_participants, [&](const RoomParticipant& p) {
        return !p.active && std::find(expired.begin(), expired.end(), p.actor) != expired.end();
    });
    return expired;
}

const RoomParticipant* ServerRoom::Find(uint32_t actor) const {
    for (auto& p : m_participants)
        if (p.actor == actor) return &p;
    return nullptr;
}

void ServerRoom::ActivePeers(std::vector<PeerId>& out, uint32_t exceptActor) const {
    for (auto& p : m_participants)
        if (p.active && p.actor != exceptActor) out.push_back(p.peer);
}

const RoomObject* ServerRoom::ObjectOfView(uint32_t view) const {
    auto it = m_objectOfView.find(view);
    if (it == m_objectOfView.end()) return nullptr;
    return &m_objects.at(it->second);
}

// Views 7 and 8 both lead to the object stored under 7, so any view of an object finds it.
void ServerRoom::AddObject(uint32_t owner, std::vector<uint32_t> views) {
    if (views.empty()) return;
    uint32_t first = views.front();
    for (uint32_t v : views) m_objectOfView[v] = first;
    m_objects[first] = RoomObject{owner, std::move(views)};
}

// Any of its views removes the whole object. The result keeps the view order, which
// RemoveBufferedFor relies on; an unknown view gives an object without views.
RoomObject ServerRoom::RemoveObject(uint32_t view) {
    auto it = m_objectOfView.find(view);
    if (it == m_objectOfView.end()) return {};
    auto object = m_objects.find(it->second);
    RoomObject removed = std::move(object->second);
    m_objects.erase(object);
    for (uint32_t v : removed.views) m_objectOfView.erase(v);
    return removed;
}

// Returns a copy of the keys, so the caller can remove those objects while going through them.
std::vector<uint32_t> ServerRoom::ObjectsOwnedBy(uint32_t actor) const {
    std::vector<uint32_t> out;
    for (auto& [first, object] : m_objects)
        if (object.owner == actor) out.push_back(first);
    return out;
}

BufferUsage ServerRoom::UsageOf(uint32_t actor) const {
    auto it = m_usage.find(actor);
    return it == m_usage.end() ? BufferUsage{} : it->second;
}

// True only the first time, until the sender's last buffered entry is removed or the scene
// changes.
bool ServerRoom::MarkOverShare(uint32_t actor) {
    if (std::find(m_overShare.begin(), m_overShare.end(), actor) != m_overShare.end()) return false;
    m_overShare.push_back(actor);
    return true;
}

void ServerRoom::Buffer(BufferedMessage message) {
    m_bufferedBytes += message.bytes.size();
    BufferUsage& usage = m_usage[message.sender];
    ++usage.entries;
    usage.bytes += message.bytes.size();
    m_buffer.push_back(std::move(message));
}

template <class Pred>
void ServerRoom::RemoveBufferedIf(Pred pred) {
    for (auto& m : m_buffer) {
        if (!pred(m)) continue;
        m_bufferedBytes -= m.bytes.size();
        BufferUsage& usage = m_usage[m.sender];
        --usage.entries;
        usage.bytes -= m.bytes.size();
        if (usage.entries == 0) {
            // The usage reference dangles after this erase, so it must not be touched below.
            m_usage.erase(m.sender);
            std::erase(m_overShare, m.sender);
        }
    }
    m_buffer.erase(std::remove_if(m_buffer.begin(), m_buffer.end(), pred), m_buffer.end());
}

void ServerRoom::RemoveBufferedFor(const std::vector<uint32_t>& views) {
    if (views.empty()) return;
    RemoveBufferedIf([&](const BufferedMessage& m) {
        // An object's creation message is matched by its first view alone, a buffered call by any
        // of the views.
        if (m.isObject) return m.view == views.front();
        return std::find(views.begin(), views.end(), m.view) != views.end();
    });
}

void ServerRoom::RemoveBufferedFrom(uint32_t sender) {
    RemoveBufferedIf([&](const BufferedMessage& m) { return m.sender == sender; });
}

}  // namespace Engine
