#include "platform/net/RedisDirectory.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include <fmt/format.h>
#include <hiredis/hiredis.h>

#include "platform/net/SecureRandom.h"
#include "platform/runtime/Log.h"

namespace Engine {

namespace {

// Helpers every script starts with. Keys are built from arguments inside the script, never
// by splicing text into it.
constexpr const char* PRELUDE = R"lua(
local P = 'knockoff:'
local function nowms()
  local t = redis.call('TIME')
  return tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
end
local function alive(node) return redis.call('EXISTS', P .. 'node:' .. node) == 1 end
local function room(name)
  local f = redis.call('HGETALL', P .. 'room:' .. name)
  if #f == 0 then return nil end
  local r = {}
  for i = 1, #f, 2 do r[f[i]] = f[i + 1] end
  return r
end
local function openKey(capacity) return P .. 'open:' .. tostring(tonumber(capacity)) end
local function drop(name, node)
  local cap = redis.call('HGET', P .. 'room:' .. name, 'capacity')
  if cap then redis.call('ZREM', openKey(cap), name) end
  redis.call('ZREM', P .. 'refill', name)
  redis.call('DEL', P .. 'room:' .. name, P .. 'tickets:' .. name)
  redis.call('ZREM', P .. 'rooms', name)
  if node then redis.call('SREM', P .. 'node:' .. node .. ':rooms', name) end
end
local function held(name, now)
  local k = P .. 'tickets:' .. name
  redis.call('ZREMRANGEBYSCORE', k, '-inf', now)
  return redis.call('ZCARD', k)
end
local function free(name, r, now)
  local cap = tonumber(r.capacity)
  if cap == 0 then return 1 end
  return cap - tonumber(r.players) - held(name, now)
end
-- A seek reads open:<capacity> (the rooms a random seat may go to, oldest first), never every
-- room. A room whose free seats are all held for players on their way waits in refill, by the
-- expiry of its first hold, and goes back into its index once that hold expires.
local function reindex(name, r, now)
  if not r then
    redis.call('ZREM', P .. 'refill', name)
    return
  end
  local cap, key = tonumber(r.capacity), openKey(r.capacity)
  if r.open ~= '1' or r.visible ~= '1' or (cap > 0 and tonumber(r.players) >= cap) then
    redis.call('ZREM', key, name)
    redis.call('ZREM', P .. 'refill', name)
  elseif free(name, r, now) > 0 then
    redis.call('ZADD', key, tonumber(r.created) or now, name)
    redis.call('ZREM', P .. 'refill', name)
  else
    redis.call('ZREM', key, name)
    local first = redis.call('ZRANGE', P .. 'tickets:' .. name, 0, 0, 'WITHSCORES')
    redis.call('ZADD', P .. 'refill', tonumber(first[2]) or now, name)
  end
end
local function refill(now, limit)
  for _, n in ipairs(redis.call('ZRANGEBYSCORE', P .. 'refill', '-inf', now, 'LIMIT', 0, limit)) do
    reindex(n, room(n), now)
  end
end
)lua";

// ARGV: kind (random|named|create|rejoin), node, capacity, name, open, visible, matchFirst, ticket,
// ticket ms, seek limit, the new room's properties (encoded). Every seat handed out is held in tickets:<room> under the ticket until the
// room's node publishes a count that includes its player (or the hold expires): a count published
// meanwhile never makes the seat free again. A room placed on a node waits there for its creator
// (the holder of its first ticket): a join by name is refused until it opens, and a seek may take
// a seat in it, which its node keeps until the creator has opened it. Answers
// {local, room, ticket, waiting, capacity, open, visible, properties} or {placed, room, ticket} or {ticket,
// room, address, ticket, created} or {none|closed|full|taken|unlisted|waiting}.
constexpr const char* SEAT = R"lua(
local kind, self, cap, name = ARGV[1], ARGV[2], tonumber(ARGV[3]), ARGV[4]
local ticket, ttl, seek = ARGV[8], tonumber(ARGV[9]), tonumber(ARGV[10])
local now = nowms()
local function take(n, node, created)
  redis.call('ZADD', P .. 'tickets:' .. n, now + ttl, ticket)
  reindex(n, room(n), now)
  if node == self then
    if created then return {'placed', n, ticket} end
    local r = room(n)
    return {'local', n, ticket, r.waiting or '0', r.capacity, r.open, r.visible, r.properties or ''}
  end
  redis.call('SET', P .. 'ticket:' .. ticket, n, 'PX', ttl)
  local address = redis.call('HGET', P .. 'node:' .. node, 'address') or ''
  return {'ticket', n, address, ticket, created and '1' or '0'}
end
-- At most `seek` rooms read: each one that cannot take the seat leaves the index on the way.
local function random()
  refill(now, seek)
  local key = openKey(cap)
  for _, n in ipairs(redis.call('ZRANGE', key, 0, seek - 1)) do
    local r = room(n)
    if not r or tonumber(r.capacity) ~= cap then
      redis.call('ZREM', key, n)
    elseif not alive(r.node) then
      drop(n, r.node)
    elseif r.open == '1' and r.visible == '1' and free(n, r, now) > 0 then
      return take(n, r.node, false)
    else
      reindex(n, r, now)
    end
  end
  return nil
end
if kind == 'random' then return random() or {'none'} end
if kind == 'named' then
  local r = room(name)
  if not r or not alive(r.node) then return {'none'} end
  if r.waiting == '1' then return {'waiting'} end
  if r.open ~= '1' then return {'closed'} end
  if free(name, r, now) <= 0 then return {'full'} end
  return take(name, r.node, false)
end
if kind == 'rejoin' then
  local r = room(name)
  if not r or r.node ~= self then return {'unlisted'} end
  if free(name, r, now) <= 0 then return {'full'} end
  return take(name, self, false)
end
if ARGV[7] == '1' then
  local found = random()
  if found then return found end
end
local r = room(name)
if r and alive(r.node) then return {'taken'} end
if r then drop(name, r.node) end
local best, bestLoad = nil, nil
for _, node in ipairs(redis.call('SMEMBERS', P .. 'nodes')) do
  local load = redis.call('HGET', P .. 'node:' .. node, 'load')
  if load then
    load = tonumber(load)
    if best == nil or load < bestLoad or (load == bestLoad and node == self) then best, bestLoad = node, load end
  end
end
if best == nil then best = self end
-- Counted at once, so a burst of creates spreads before the next heartbeat says the truth.
redis.call('HINCRBY', P .. 'node:' .. best, 'load', 1)
-- Waiting until its node opens it: a seat found there meanwhile opens it on that node.
redis.call('HSET', P .. 'room:' .. name, 'node', best, 'capacity', cap, 'players', 0, 'open', ARGV[5],
           'visible', ARGV[6], 'created', now, 'waiting', '1', 'creator', ticket, 'properties', ARGV[11])
redis.call('ZADD', P .. 'rooms', now, name)
redis.call('SADD', P .. 'node:' .. best .. ':rooms', name)
return take(name, best, true)
)lua";

// ARGV: node, room, ticket, ticket ms. Answers {ok, capacity, open, visible, opens, properties} or {invalid,
// why}; opens is 1 unless the room waits for its creator and this is another's ticket.
// The ticket is used up, but its seat stays held until the node publishes the player counted.
// A ticket shown at another node than its room's is refused there and stays good for its own.
constexpr const char* CLAIM = R"lua(
local key = P .. 'ticket:' .. ARGV[3]
if redis.call('GET', key) ~= ARGV[2] then return {'invalid', 'unknown'} end
local r = room(ARGV[2])
if not r or r.node ~= ARGV[1] then return {'invalid', 'elsewhere'} end
redis.call('DEL', key)
local holds = P .. 'tickets:' .. ARGV[2]
local now = nowms()
local expiry = redis.call('ZSCORE', holds, ARGV[3])
if not expiry or tonumber(expiry) <= now then
  redis.call('ZREM', holds, ARGV[3])
  reindex(ARGV[2], r, now)
  return {'invalid', 'expired'}
end
redis.call('ZADD', holds, now + tonumber(ARGV[4]), ARGV[3])
local opens = (r.waiting ~= '1' or r.creator == ARGV[3]) and '1' or '0'
return {'ok', r.capacity, r.open, r.visible, opens, r.properties or ''}
)lua";

// ARGV: node, room, capacity, players, open, visible, the hold of a seat now counted in players
// (or empty). Answers ok, or taken (another live node's).
constexpr const char* PUBLISH = R"lua(
local self, name = ARGV[1], ARGV[2]
local key = P .. 'room:' .. name
local r = room(name)
if r and r.node ~= self and alive(r.node) then return 'taken' end
if not r or r.node ~= self then
  local now = nowms()
  redis.call('DEL', key, P .. 'tickets:' .. name)
  redis.call('HSET', key, 'created', now)
  redis.call('ZADD', P .. 'rooms', now, name)
end
redis.call('HSET', key, 'node', self, 'capacity', ARGV[3], 'players', ARGV[4], 'open', ARGV[5], 'visible', ARGV[6])
redis.call('HDEL', key, 'waiting')
if ARGV[7] ~= '' then redis.call('ZREM', P .. 'tickets:' .. name, ARGV[7]) end
redis.call('SADD', P .. 'node:' .. self .. ':rooms', name)
reindex(name, room(name), nowms())
return 'ok'
)lua";

// ARGV: room, ticket. A seat held for a player who asked for another since: free again, and its
// ticket no longer good anywhere.
constexpr const char* RELEASE = R"lua(
local name, ticket = ARGV[1], ARGV[2]
redis.call('ZREM', P .. 'tickets:' .. name, ticket)
if redis.call('GET', P .. 'ticket:' .. ticket) == name then redis.call('DEL', P .. 'ticket:' .. ticket) end
reindex(name, room(name), nowms())
return 'ok'
)lua";

// ARGV: node, room.
constexpr const char* REMOVE = R"lua(
local r = room(ARGV[2])
if r and r.node == ARGV[1] then drop(ARGV[2], ARGV[1]) end
redis.call('SREM', P .. 'node:' .. ARGV[1] .. ':rooms', ARGV[2])
return 'ok'
)lua";

// ARGV: node, address, load, heartbeat ms, ticket ms. Renews this node, removes the rooms of
// nodes whose key expired and this node's placements nobody came to. Answers the rooms removed.
constexpr const char* HEARTBEAT = R"lua(
local self = ARGV[1]
local nk = P .. 'node:' .. self
redis.call('HSET', nk, 'address', ARGV[2], 'load', ARGV[3])
redis.call('PEXPIRE', nk, ARGV[4])
redis.call('SADD', P .. 'nodes', self)
local gone = 0
for _, node in ipairs(redis.call('SMEMBERS', P .. 'nodes')) do
  if not alive(node) then
    for _, n in ipairs(redis.call('SMEMBERS', P .. 'node:' .. node .. ':rooms')) do
      local r = room(n)
      if r and r.node == node then
        drop(n, nil)
        gone = gone + 1
      end
    end
    redis.call('DEL', P .. 'node:' .. node .. ':rooms')
    redis.call('SREM', P .. 'nodes', node)
  end
end
local now = nowms()
refill(now, 256)
for _, n in ipairs(redis.call('SMEMBERS', P .. 'node:' .. self .. ':rooms')) do
  local r = room(n)
  if not r or r.node ~= self then
    redis.call('SREM', P .. 'node:' .. self .. ':rooms', n)
  elseif tonumber(r.players) == 0 and held(n, now) == 0 and now - tonumber(r.created) > tonumber(ARGV[5]) then
    drop(n, self)
  end
end
return gone
)lua";

// ARGV: node. A node that stops cleanly takes its rooms with it at once.
constexpr const char* UNREGISTER = R"lua(
local self = ARGV[1]
for _, n in ipairs(redis.call('SMEMBERS', P .. 'node:' .. self .. ':rooms')) do
  local r = room(n)
  if r and r.node == self then drop(n, nil) end
end
redis.call('DEL', P .. 'node:' .. self, P .. 'node:' .. self .. ':rooms')
redis.call('SREM', P .. 'nodes', self)
return 'ok'
)lua";

// Redis takes expiry times as whole milliseconds: 1.5 becomes 1500. Rounding keeps a product that
// lands just under a whole number from losing a millisecond.
long Millis(double seconds) { return long(std::lround(seconds * 1000.0)); }

// Reads one element of a script's array answer as text. A missing element, a nil or another type
// gives an empty string, so short answers such as {none} can be read at any index without a check
// first.
std::string ReplyString(const redisReply* reply, size_t index) {
    if (!reply || reply->type != REDIS_REPLY_ARRAY || index >= reply->elements) return {};
    const redisReply* item = reply->element[index];
    if (item->type == REDIS_REPLY_STRING || item->type == REDIS_REPLY_STATUS) return std::string(item->str, item->len);
    if (item->type == REDIS_REPLY_INTEGER) return std::to_string(item->integer);
    return {};
}

// A room's properties in one field of its hash: names and texts are printable, so two control
// characters part them.
constexpr char PROPERTY_PART = '\x1f', PROPERTY_END = '\x1e';

std::string EncodeProperties(const std::map<std::string, std::string>& properties) {
    std::string out;
    for (const auto& [key, value] : properties) out += key + PROPERTY_PART + value + PROPERTY_END;
    return out;
}

std::map<std::string, std::string> DecodeProperties(const std::string& text) {
    std::map<std::string, std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find(PROPERTY_END, start)) != std::string::npos; start = end + 1) {
        size_t part = text.find(PROPERTY_PART, start);
        if (part == std::string::npos || part > end) continue;
        out[text.substr(start, part - start)] = text.substr(part + 1, end - part - 1);
    }
    return out;
}

// Frees a hiredis reply on every way out of a scope, including the early returns in Execute.
struct ReplyDeleter {
    void operator()(redisReply* reply) const {
        if (reply) freeReplyObject(reply);
    }
};
using Reply = std::unique_ptr<redisReply, ReplyDeleter>;

}  // namespace

bool ParseRedisUrl(const std::string& url, std::string& host, uint16_t& port, std::string& error) {
    const std::string scheme = "redis://";
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    if (url.rfind(scheme, 0) != 0) {
        error = fmt::format("'{}' is not a redis://HOST:PORT address", url);
        return false;
    }
    std::string rest = url.substr(scheme.size());
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    size_t colon = rest.rfind(':');
    host = colon == std::string::npos ? rest : rest.substr(0, colon);
    port = 6379;
    if (colon != std::string::npos) {
        std::string digits = rest.substr(colon + 1);
        // The length and digit checks come before stoi, which would throw on text or on a number
        // too large for int. Five digits always fit, and the range test then turns away values
        // such as 70000.
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(digits) < 1 || std::stoi(digits) > 65535) {
            error = fmt::format("'{}': the port must be a number from 1 to 65535", url);
            return false;
        }
        port = uint16_t(std::stoi(digits));
    }
    if (host.empty()) {
        error = fmt::format("'{}' names no host", url);
        return false;
    }
    return true;
}

RedisDirectory::RedisDirectory(Logger& log, RedisDirectoryOptions options)
    : m_log(log), m_options(std::move(options)), m_nodeId(RandomHex(SecureRandom64, 64)) {}

RedisDirectory::~RedisDirectory() {
    {
        // Setting the flag under the mutex keeps it from slipping in between the worker's check of
        // its wait condition and its going to sleep, which would lose the wake-up.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    // The join waits until the worker has answered the jobs left over and unregistered the node.
    // It must end before the members that the worker uses are destroyed.
    if (m_worker.joinable()) m_worker.join();
}

// A second call does nothing. Jobs queued before the start wait in m_jobs until the worker runs.
void RedisDirectory::Start() {
    if (m_worker.joinable()) return;
    m_worker = std::thread([this] { Run(); });
}

// ---- the server's side ----

uint64_t RedisDirectory::Enqueue(Job job) {
    uint64_t id;
    {
        std::lock_guard lock(m_mutex);
        bool answered = job.type == Job::Type::Seat || job.type == Job::Type::Claim;
        if (answered && m_inFlight.load() >= m_options.maxQueued) return Refuse(std::move(job));
        id = job.id = m_nextId++;
        if (job.type == Job::Type::Publish) {
            m_published[job.room.name] = job.room;
            m_published[job.room.name].seated.clear();  // a hold is released once
        }
        if (job.type == Job::Type::Remove) m_published.erase(job.name);
        if (job.type == Job::Type::Seat || job.type == Job::Type::Claim) ++m_inFlight;
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
    return id;
}

// Called with the mutex held.
uint64_t RedisDirectory::Refuse(Job job) {
    uint64_t id = job.id = m_nextId++;
    const std::string busy = fmt::format("the room directory has {} requests of this node waiting; try again shortly",
                                         m_options.maxQueued);
    if (job.type == Job::Type::Seat) {
        SeatAnswer answer;
        answer.request = id;
        answer.kind = SeatAnswer::Kind::Busy;
        answer.room = job.seat.name;
        answer.message = busy;
        m_seatAnswers.push_back(std::move(answer));
    } else {
        ClaimAnswer answer;
        answer.request = id;
        answer.room = job.name;
        answer.message = busy;
        m_claimAnswers.push_back(std::move(answer));
    }
    return id;
}

// The job id is dropped because a publish produces no answer; a refusal by the directory only
// shows up in the log.
void RedisDirectory::PublishRoom(const DirectoryRoom& room) {
    Job job;
    job.type = Job::Type::Publish;
    job.room = room;
    Enqueue(std::move(job));
}

void RedisDirectory::RemoveRoom(const std::string& name) {
    Job job;
    job.type = Job::Type::Remove;
    job.name = name;
    Enqueue(std::move(job));
}

void RedisDirectory::SetLoad(int participants) {
    // The exchange stores the new load and returns the old one, so an unchanged count costs
    // neither a lock nor an extra heartbeat.
    if (m_load.exchange(participants) == participants) return;
    {
        std::lock_guard lock(m_mutex);
        // Makes the worker send a heartbeat now instead of at the next interval. Several changes
        // before it wakes collapse into one, since the heartbeat reads the latest m_load.
        m_loadChanged = true;
    }
    m_wake.notify_one();
}

uint64_t RedisDirectory::RequestSeat(const SeatRequest& request) {
    Job job;
    job.type = Job::Type::Seat;
    job.seat = request;
    job.ticket = RandomHex(SecureRandom64, 128);  // unguessable: it is all a redirected player shows
    return Enqueue(std::move(job));
}

// Asks whether a ticket shown by an arriving player is good for that room. The reply comes through
// PollClaim with this id.
uint64_t RedisDirectory::Claim(const std::string& room, const std::string& ticket) {
    Job job;
    job.type = Job::Type::Claim;
    job.name = room;
    job.ticket = ticket;
    return Enqueue(std::move(job));
}

void RedisDirectory::ReleaseSeat(const std::string& room, const std::string& ticket) {
    Job job;
    job.type = Job::Type::Release;
    job.name = room;
    job.ticket = ticket;
    Enqueue(std::move(job));
}

// Takes the oldest answer without blocking; when there is none it returns false and leaves out
// untouched.
bool RedisDirectory::PollSeat(SeatAnswer& out) {
    std::lock_guard lock(m_mutex);
    if (m_seatAnswers.empty()) return false;
    out = std::move(m_seatAnswers.front());
    m_seatAnswers.pop_front();
    return true;
}

bool RedisDirectory::PollClaim(ClaimAnswer& out) {
    std::lock_guard lock(m_mutex);
    if (m_claimAnswers.empty()) return false;
    out = std::move(m_claimAnswers.front());
    m_claimAnswers.pop_front();
    return true;
}

// Runs on the worker thread. Queueing the answer and lowering the count under one lock means that
// no request is seen as neither in flight nor answered.
void RedisDirectory::AnswerSeat(SeatAnswer answer) {
    std::lock_guard lock(m_mutex);
    m_seatAnswers.push_back(std::move(answer));
    --m_inFlight;
}

void RedisDirectory::AnswerClaim(ClaimAnswer answer) {
    std::lock_guard lock(m_mutex);
    m_claimAnswers.push_back(std::move(answer));
    --m_inFlight;
}

// ---- the worker ----

void RedisDirectory::Run() {
    using Clock = std::chrono::steady_clock;
    auto heartbeatInterval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_options.heartbeatInterval));
    auto nextHeartbeat = Clock::now();
    auto nextAttempt = Clock::now();
    double retryDelay = 0.25;
    for (;;) {
        if (!m_context && Clock::now() >= nextAttempt) {
            if (Connect()) {
                retryDelay = 0.25;
                if (!m_withdrawn) {
                    Heartbeat();
                    Republish();
                }
                nextHeartbeat = Clock::now() + heartbeatInterval;
            } else {
                nextAttempt = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(retryDelay));
                retryDelay = std::min(retryDelay * 2, m_options.maxRetryDelay);
            }
        }
        Job job;
        bool haveJob = false;
        bool beat = false;
        {
            std::unique_lock lock(m_mutex);
            auto until = m_context ? nextHeartbeat : std::min(nextAttempt, nextHeartbeat);
            m_wake.wait_until(lock, until, [&] { return m_stop || !m_jobs.empty() || m_loadChanged; });
            if (m_stop) break;
            if (!m_jobs.empty()) {
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
                haveJob = true;
            }
            beat = m_loadChanged || Clock::now() >= nextHeartbeat;
            if (beat) m_loadChanged = false;
        }
        if (haveJob) {
            if (m_context) Execute(job);
            else AnswerUnavailable(job);
        }
        if (beat) {
            if (m_context && !m_withdrawn) Heartbeat();
            nextHeartbeat = Clock::now() + heartbeatInterval;
        }
    }
    // Whatever still waits gets its answer: the server is going away, but keep it consistent.
    std::deque<Job> left;
    {
        std::lock_guard lock(m_mutex);
        left.swap(m_jobs);
    }
    for (Job& job : left) {
        if (m_context && (job.type == Job::Type::Publish || job.type == Job::Type::Remove ||
                          job.type == Job::Type::Release))
            continue;
        AnswerUnavailable(job);
    }
    if (m_context) {
        Unregister();
        redisFree(m_context);
        m_context = nullptr;
    }
}

bool RedisDirectory::Connect() {
    timeval timeout{long(m_options.timeout), long(std::fmod(m_options.timeout, 1.0) * 1e6)};
    redisContext* context = redisConnectWithTimeout(m_options.host.c_str(), m_options.port, timeout);
    if (!context || context->err) {
        Unreachable(context ? context->errstr : "out of memory");
        if (context) redisFree(context);
        return false;
    }
    redisSetTimeout(context, timeout);
    // Reachable means a directory that answers: a connection can open and still lead nowhere
    // (on loopback a reconnect to a dead server's port may even meet itself).
    auto* pong = static_cast<redisReply*>(redisCommand(context, "PING"));
    bool answers = pong && pong->type == REDIS_REPLY_STATUS && std::string_view(pong->str, pong->len) == "PONG";
    if (pong) freeReplyObject(pong);
    if (!answers) {
        Unreachable(context->err ? context->errstr : "no answer to PING");
        redisFree(context);
        return false;
    }
    m_context = context;
    m_available = true;
    if (m_warned) m_log.Info(fmt::format("room directory redis://{}:{} reachable again", m_options.host, m_options.port));
    else m_log.Info(fmt::format("room directory redis://{}:{}: node {} at {}", m_options.host, m_options.port, m_nodeId,
                                m_options.publicAddress));
    m_warned = false;
    return true;
}

void RedisDirectory::Unreachable(const std::string& why) {
    if (m_metrics) m_metrics->errors.fetch_add(1, std::memory_order_relaxed);
    if (m_warned) return;
    m_warned = true;
    m_log.Warning(fmt::format("room directory redis://{}:{} unreachable ({}): this node serves and matchmakes its own "
                              "rooms only, and keeps trying",
                              m_options.host, m_options.port, why));
}

// Drops a broken connection, after which Run starts reconnecting. The reason arrives as its own
// string, so it outlives the context whose error buffer it came from.
void RedisDirectory::Lost(const std::string& why) {
    if (m_context) redisFree(m_context);
    m_context = nullptr;
    m_available = false;
    if (!m_warned) {
        m_warned = true;
        m_log.Warning(fmt::format("room directory redis://{}:{} lost ({}): this node serves and matchmakes its own "
                                  "rooms only, and keeps trying",
                                  m_options.host, m_options.port, why));
    }
}

redisReply* RedisDirectory::Eval(const char* script, const std::vector<std::string>& args) {
    if (!m_context) return nullptr;
    std::string text = std::string(PRELUDE) + script;
    std::vector<const char*> argv = {"EVAL", text.c_str(), "0"};
    std::vector<size_t> lengths = {4, text.size(), 1};
    for (auto& a : args) {
        argv.push_back(a.data());
        lengths.push_back(a.size());
    }
    auto sent = std::chrono::steady_clock::now();
    auto* reply = static_cast<redisReply*>(redisCommandArgv(m_context, int(argv.size()), argv.data(), lengths.data()));
    if (m_metrics) m_metrics->roundTrip.Observe(std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count());
    if (m_metrics && (!reply || reply->type == REDIS_REPLY_ERROR)) m_metrics->errors.fetch_add(1, std::memory_order_relaxed);
    if (!reply) {
        Lost(m_context->errstr);
        return nullptr;
    }
    if (reply->type == REDIS_REPLY_ERROR) {
        m_log.Error(fmt::format("room directory: script failed: {}", std::string(reply->str, reply->len)));
        freeReplyObject(reply);
        return nullptr;
    }
    return reply;
}

void RedisDirectory::Execute(Job& job) {
    const std::string b[] = {"0", "1"};
    switch (job.type) {
        case Job::Type::Publish: {
            Reply reply(Eval(PUBLISH, {m_nodeId, job.room.name, std::to_string(job.room.capacity),
                                       std::to_string(job.room.players), b[job.room.open], b[job.room.visible], job.room.seated}));
            if (reply && reply->type == REDIS_REPLY_STRING && std::string(reply->str, reply->len) == "taken")
                m_log.Warning(fmt::format("room directory: room '{}' belongs to another node; this node's room of that "
                                          "name stays out of the directory",
                                          job.room.name));
            return;
        }
        case Job::Type::Remove: {
            Reply reply(Eval(REMOVE, {m_nodeId, job.name}));
            return;
        }
        case Job::Type::Release: {
            Reply reply(Eval(RELEASE, {job.name, job.ticket}));
            return;
        }
        case Job::Type::Withdraw:
            Unregister();
            m_log.Info(fmt::format("room directory: node {} withdrawn: its rooms are unlisted and no new room comes here",
                                   m_nodeId));
            return;
        case Job::Type::Seat: {
            const SeatRequest& s = job.seat;
            const char* kind = s.kind == SeatRequest::Kind::Random   ? "random"
                               : s.kind == SeatRequest::Kind::Named  ? "named"
                               : s.kind == SeatRequest::Kind::Rejoin ? "rejoin"
                                                                     : "create";
            Reply reply(Eval(SEAT, {kind, m_nodeId, std::to_string(s.capacity), s.name, b[s.open], b[s.visible],
                                    b[s.matchFirst], job.ticket, std::to_string(Millis(m_options.ticketTtl)),
                                    std::to_string(std::max(1, m_options.seekLimit)), EncodeProperties(s.properties)}));
            if (!reply) return AnswerUnavailable(job);
            SeatAnswer answer;
            answer.request = job.id;
            std::string status = ReplyString(reply.get(), 0);
            answer.room = ReplyString(reply.get(), 1);
            if (status == "local" || status == "placed") answer.ticket = ReplyString(reply.get(), 2);
            if (status == "local") {
                answer.kind = SeatAnswer::Kind::Local;
                answer.waiting = ReplyString(reply.get(), 3) == "1";
                answer.capacity = uint32_t(std::stoul(ReplyString(reply.get(), 4)));
                answer.open = ReplyString(reply.get(), 5) == "1";
                answer.visible = ReplyString(reply.get(), 6) == "1";
                answer.properties = DecodeProperties(ReplyString(reply.get(), 7));
            } else if (status == "placed") answer.kind = SeatAnswer::Kind::Placed;
            else if (status == "unlisted") answer.kind = SeatAnswer::Kind::Unlisted;
            else if (status == "ticket") {
                answer.kind = SeatAnswer::Kind::Ticket;
                answer.address = ReplyString(reply.get(), 2);
                answer.ticket = ReplyString(reply.get(), 3);
                answer.created = ReplyString(reply.get(), 4) == "1";
            } else {
                answer.kind = SeatAnswer::Kind::None;
                if (status == "closed") answer.message = fmt::format("room '{}' is closed", s.name);
                else if (status == "full") answer.message = fmt::format("room '{}' is full", s.name);
                else if (status == "taken") answer.message = fmt::format("a room named '{}' already exists", s.name);
                else if (status == "waiting")
                    answer.message = fmt::format("room '{}' is not open yet (its creator is on the way)", s.name);
                else if (s.kind == SeatRequest::Kind::Named) answer.message = fmt::format("there is no room '{}'", s.name);
            }
            return AnswerSeat(std::move(answer));
        }
        case Job::Type::Claim: {
            Reply reply(Eval(CLAIM, {m_nodeId, job.name, job.ticket, std::to_string(Millis(m_options.ticketTtl))}));
            ClaimAnswer answer;
            answer.request = job.id;
            answer.room = job.name;
            answer.ticket = job.ticket;
            if (!reply) {
                answer.message = "the room directory cannot be reached to check the seat ticket";
            } else if (ReplyString(reply.get(), 0) == "ok") {
                answer.ok = true;
                answer.capacity = uint32_t(std::stoul(ReplyString(reply.get(), 1)));
                answer.open = ReplyString(reply.get(), 2) == "1";
                answer.visible = ReplyString(reply.get(), 3) == "1";
                answer.opens = ReplyString(reply.get(), 4) == "1";
                answer.properties = DecodeProperties(ReplyString(reply.get(), 5));
            } else {
                answer.message = fmt::format("the seat ticket is unknown, used or expired ({})", ReplyString(reply.get(), 1));
            }
            return AnswerClaim(std::move(answer));
        }
    }
}

// Gives seat and claim requests an answer without asking Redis, so that m_inFlight returns to
// zero. Publishes and removals pass through without effect, as nobody waits for them.
void RedisDirectory::AnswerUnavailable(const Job& job) {
    if (job.type == Job::Type::Seat) {
        SeatAnswer answer;
        answer.request = job.id;
        answer.kind = SeatAnswer::Kind::Unavailable;
        AnswerSeat(std::move(answer));
    } else if (job.type == Job::Type::Claim) {
        ClaimAnswer answer;
        answer.request = job.id;
        answer.room = job.name;
        answer.message = "the room directory cannot be reached to check the seat ticket";
        AnswerClaim(std::move(answer));
    }
}

// Renews the node's key, address and load, and clears out dead nodes. The key lives for
// heartbeatTtl, which has to be longer than the heartbeat interval or the node would count as dead
// between two beats.
void RedisDirectory::Heartbeat() {
    Reply reply(Eval(HEARTBEAT, {m_nodeId, m_options.publicAddress, std::to_string(m_load.load()),
                                 std::to_string(Millis(m_options.heartbeatTtl)), std::to_string(Millis(m_options.ticketTtl))}));
    // The number covers rooms of expired nodes only; unused placements on this node are dropped by
    // the same script without being counted.
    if (reply && reply->type == REDIS_REPLY_INTEGER && reply->integer > 0)
        m_log.Info(fmt::format("room directory: {} rooms of nodes that stopped answering removed", reply->integer));
}

// Restores this node's rooms after a reconnect, as Redis may have lost them or other nodes may
// have removed them meanwhile.
void RedisDirectory::Republish() {
    std::vector<DirectoryRoom> rooms;
    {
        std::lock_guard lock(m_mutex);
        // Copied under the lock so that the scripts below run without holding it.
        for (auto& [name, room] : m_published) rooms.push_back(room);
    }
    for (auto& room : rooms) {
        Job job;
        job.type = Job::Type::Publish;
        job.room = room;
        Execute(job);
        // Nothing is lost by stopping here: m_published is unchanged, and the next connection
        // sends the whole list again.
        if (!m_context) return;
    }
}

// The result is not checked. If the call fails, the node's key expires by itself and another
// node's heartbeat removes its rooms.
void RedisDirectory::Unregister() { Reply reply(Eval(UNREGISTER, {m_nodeId})); }

void RedisDirectory::Withdraw() {
    if (m_withdrawn.exchange(true)) return;
    Job job;
    job.type = Job::Type::Withdraw;
    Enqueue(std::move(job));
}

}  // namespace Engine
