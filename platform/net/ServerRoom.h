#pragma once
// One room on the server: its flags, participants (actor numbers, host, inactive leavers), the
// network-created objects with their view ids, and the buffer replayed to later arrivals.

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/net/Protocol.h"
#include "platform/net/RateLimiter.h"

namespace Engine {

struct RoomParticipant {
    uint32_t actor = 0;
    PeerId peer = 0;
    bool active = true;
    std::string name;
    uint64_t rejoinToken = 0;  // what it needs to come back after leaving, once (then a new one)
    double leftAt = 0;         // while inactive: when it left
};

// A message kept for later arrivals, stored as sent so replay is a plain send.
struct BufferedMessage {
    bool isObject = false;  // a created object; otherwise a buffered remote call
    uint32_t sender = 0;
    uint32_t view = 0;      // the object's first view id, or the call's target view
    std::string bytes;
};

// What one participant holds of the room's buffer.
struct BufferUsage {
    size_t entries = 0;
    size_t bytes = 0;
};

struct RoomObject {
    uint32_t owner = 0;
    std::vector<uint32_t> views;  // views.front() names the object
};

class ServerRoom {
public:
    ServerRoom(std::string name, uint32_t capacity, bool open, bool visible);

    const std::string& Name() const { return m_name; }
    uint32_t Capacity() const { return m_capacity; }
    bool IsOpen() const { return m_open; }
    bool IsVisible() const { return m_visible; }
    void SetOpen(bool open) { m_open = open; }
    void SetVisible(bool visible) { m_visible = visible; }
    uint32_t Host() const { return m_host; }
    const std::string& Scene() const { return m_scene; }
    const std::map<std::string, std::string>& Properties() const { return m_properties; }
    void SetProperties(std::map<std::string, std::string> properties) { m_properties = std::move(properties); }
    // A new scene replaces every object of the old one, so the objects and the buffer go too.
    void SetScene(std::string scene);

    // ---- participants ----
    bool IsFull() const;
    bool CanJoin() const;  // not full and actor numbers left
    const RoomParticipant& Add(PeerId peer, std::string name, uint64_t rejoinToken);
    // Keeps the participant as inactive. Returns the new host's actor number when the host left
    // (0 when the host did not change or nobody active is left).
    uint32_t Deactivate(uint32_t actor, double now);
    // The inactive participant `actor`, back as `peer`, when the token is the one it holds; its
    // token becomes `nextToken`, so each token brings its leaver back once. Null when there is
    // no such leaver or the token is not its.
    const RoomParticipant* Reactivate(uint32_t actor, uint64_t rejoinToken, PeerId peer, uint64_t nextToken);
    // Whether the inactive participant `actor` is kept and holds that token.
    bool KeepsInactive(uint32_t actor, uint64_t rejoinToken) const;
    // Drops inactive participants that left `ttl` seconds ago or more, and the longest gone
    // while more than `maxInactive` are kept. Returns their actor numbers.
    std::vector<uint32_t> ExpireInactive(double now, double ttl, size_t maxInactive);
    int ActiveCount() const { return m_active; }
    size_t InactiveCount() const { return m_participants.size() - size_t(m_active); }
    const std::vector<RoomParticipant>& Participants() const { return m_participants; }
    const RoomParticipant* Find(uint32_t actor) const;
    // Appends the peers of the active participants except `exceptActor` (0: nobody excepted).
    void ActivePeers(std::vector<PeerId>& out, uint32_t exceptActor) const;

    // ---- views and objects ----
    bool HasView(uint32_t view) const { return m_objectOfView.count(view) != 0; }
    const RoomObject* ObjectOfView(uint32_t view) const;
    void AddObject(uint32_t owner, std::vector<uint32_t> views);
    // Removes the object holding `view`; returns it (empty views when there was none).
    RoomObject RemoveObject(uint32_t view);
    std::vector<uint32_t> ObjectsOwnedBy(uint32_t actor) const;  // first view ids

    // ---- the room's messages, all participants together ----
    void SetLimiter(RateLimiter limiter) { m_limiter = limiter; }
    bool TakeMessage(double now) { return m_limiter.Take(now); }

    // ---- buffer ----
    size_t BufferedCount() const { return m_buffer.size(); }
    size_t BufferedBytes() const { return m_bufferedBytes; }
    const std::deque<BufferedMessage>& Buffered() const { return m_buffer; }
    BufferUsage UsageOf(uint32_t actor) const;
    // Marks that `actor` was refused for being over its share of the buffer; false when it was
    // marked already (so that is logged once while it holds entries).
    bool MarkOverShare(uint32_t actor);
    void Buffer(BufferedMessage message);
    // Drops the object's creation and every call to one of its views.
    void RemoveBufferedFor(const std::vector<uint32_t>& views);
    void RemoveBufferedFrom(uint32_t sender);

private:
    template <class Pred>
    void RemoveBufferedIf(Pred pred);

    std::string m_name;
    uint32_t m_capacity;
    bool m_open;
    bool m_visible;
    uint32_t m_host = 0;
    uint32_t m_nextActor = 1;
    int m_active = 0;
    std::string m_scene;
    std::map<std::string, std::string> m_properties;
    std::vector<RoomParticipant> m_participants;  // in order of arrival
    std::map<uint32_t, RoomObject> m_objects;      // by first view id
    std::unordered_map<uint32_t, uint32_t> m_objectOfView;
    RateLimiter m_limiter;
    std::deque<BufferedMessage> m_buffer;
    size_t m_bufferedBytes = 0;
    std::unordered_map<uint32_t, BufferUsage> m_usage;  // by sender
    std::vector<uint32_t> m_overShare;                  // senders told they are over their share
};

}  // namespace Engine
