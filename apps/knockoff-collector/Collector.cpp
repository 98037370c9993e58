#include "apps/knockoff-collector/Collector.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <vector>

#include <fmt/format.h>

namespace Collector {

namespace {

using Json = nlohmann::ordered_json;

// Positions of events per field, in the form the service answers with.
using FieldIndices = std::map<std::string, std::vector<int64_t>>;

Json IndicesJson(const FieldIndices& fields) {
    Json out = Json::object();
    for (const auto& [field, indices] : fields) out[field] = indices;
    return out;
}

// The service takes objects and arrays nested up to this depth.
constexpr int MAX_DEPTH = 40;
// Ids shorter than this are refused, and so are these values (in any case).
constexpr size_t MIN_ID_LENGTH = 5;
constexpr std::array REFUSED_IDS = {
    "anonymous", "null", "none", "nil", "undefined", "unknown", "<hidden>", "-1", "0",
    "00000000-0000-0000-0000-000000000000", "02:00:00:00:00:00", "lmy47d", "{}", "[]",
};
// `time` is in milliseconds since the epoch: seconds (or microseconds) fall outside these years.
constexpr int64_t EARLIEST_TIME_MS = 946684800000;    // 2000-01-01
constexpr int64_t LATEST_TIME_MS = 32503680000000;    // 3000-01-01
// The identify operations the service knows; any other "$" key in user_properties is refused.
constexpr std::array USER_PROPERTY_OPERATIONS = {"$set", "$setOnce", "$add", "$append", "$prepend",
                                                 "$unset", "$preInsert", "$postInsert", "$remove"};

// The event itself is level one: a limit of 1 accepts {"a": 1} but not {"a": {}}, because the
// inner object is reached with depth 0 and even an empty one counts. The walk stops at the limit,
// which bounds its own recursion too.
bool DeeperThan(const Json& v, int depth) {
    if (depth <= 0) return v.is_structured();
    if (!v.is_structured()) return false;
    for (const Json& child : v)
        if (DeeperThan(child, depth - 1)) return true;
    return false;
}

bool IsNonEmptyString(const Json& v) { return v.is_string() && !v.get_ref<const std::string&>().empty(); }

bool IsRefusedId(const std::string& id) {
    if (id.size() < MIN_ID_LENGTH) return true;
    std::string lower = id;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    return std::find(REFUSED_IDS.begin(), REFUSED_IDS.end(), lower) != REFUSED_IDS.end();
}

bool HasUnknownOperation(const Json& userProperties) {
    for (const auto& [key, value] : userProperties.items())
        if (!key.empty() && key.front() == '$' &&
            std::find(USER_PROPERTY_OPERATIONS.begin(), USER_PROPERTY_OPERATIONS.end(), key) == USER_PROPERTY_OPERATIONS.end())
            return true;
    return false;
}

// Checks one event; what is wrong with it goes into the two lists under its position.
void CheckEvent(const Json& event, int64_t index, FieldIndices& missing, FieldIndices& invalid) {
    if (!event.is_object() || DeeperThan(event, MAX_DEPTH)) {
        invalid["event"].push_back(index);
        return;
    }
    if (!event.contains("event_type"))
        missing["event_type"].push_back(index);
    else if (!IsNonEmptyString(event["event_type"]))
        invalid["event_type"].push_back(index);
    bool hasUser = event.contains("user_id") && !event["user_id"].is_null();
    bool hasDevice = event.contains("device_id") && !event["device_id"].is_null();
    if (!hasUser && !hasDevice) missing["device_id"].push_back(index);
    for (const char* id : {"user_id", "device_id"}) {
        if (!event.contains(id) || event[id].is_null()) continue;
        if (!event[id].is_string() || IsRefusedId(event[id].get_ref<const std::string&>())) invalid[id].push_back(index);
    }
    if (event.contains("time")) {
        const Json& time = event["time"];
        if (!time.is_number_integer() || time.get<int64_t>() < EARLIEST_TIME_MS || time.get<int64_t>() >= LATEST_TIME_MS)
            invalid["time"].push_back(index);
    }
    auto integer = [&](const char* field) {
        if (event.contains(field) && !event[field].is_number_integer()) invalid[field].push_back(index);
    };
    integer("session_id");
    integer("quantity");
    for (const char* number : {"price", "revenue"})
        if (event.contains(number) && !event[number].is_number()) invalid[number].push_back(index);
    if (event.contains("insert_id") && !IsNonEmptyString(event["insert_id"])) invalid["insert_id"].push_back(index);
    for (const char* map : {"event_properties", "user_properties"})
        if (event.contains(map) && !event[map].is_object()) invalid[map].push_back(index);
    if (event.contains("user_properties") && event["user_properties"].is_object() &&
        HasUnknownOperation(event["user_properties"]))
        invalid["user_properties"].push_back(index);
}

// Whom the service counts an event against: its device, else its user.
std::string DeviceOf(const Json& event) {
    if (event.contains("device_id") && event["device_id"].is_string()) return event["device_id"].get<std::string>();
    if (event.contains("user_id") && event["user_id"].is_string()) return event["user_id"].get<std::string>();
    return {};
}

}  // namespace

Server::Server(Options options)
    : m_options(std::move(options)),
      m_seen(int64_t(m_options.dedupeWindowSeconds * 1000), m_options.maxSeenIds) {
    m_random.seed(m_options.seed ? *m_options.seed : std::random_device{}());
    m_options.limits.maxBodyBytes = m_options.maxBodyBytes;
}

Server::~Server() {
    // Stop() joins the thread from Start() first, so no handler there is still writing when the
    // file is closed. m_ownsOut keeps standard output from being closed.
    Stop();
    if (m_ownsOut && m_out) std::fclose(m_out);
}

std::string Server::Url() const { return fmt::format("http://{}:{}{}", m_options.bind, m_port, UPLOAD_PATH); }

int64_t Server::NowMs() const {
    if (m_options.nowMs) return m_options.nowMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void Server::Status(const std::string& line) {
    if (m_options.quiet) return;
    std::fprintf(stderr, "knockoff-collector: %s\n", line.c_str());
    std::fflush(stderr);
}

void Server::LoadSeen() {
    std::ifstream in(m_options.out);
    std::string line;
    int64_t unreadable = 0, seen = 0;
    int64_t now = NowMs();
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        Json event = Json::parse(line, nullptr, false);
        if (!event.is_object()) {
            ++unreadable;
            continue;
        }
        if (event.contains("insert_id") && event["insert_id"].is_string() &&
            m_seen.Take(DeviceOf(event), event["insert_id"].get<std::string>(), now))
            ++seen;
    }
    if (seen > 0 || unreadable > 0)
        Status(fmt::format("{} events already in {} count as seen{}", seen, m_options.out,
                           unreadable ? fmt::format(" ({} unreadable lines skipped)", unreadable) : ""));
}

bool Server::Bind(std::string& error) {
    if (m_options.out.empty()) {
        m_out = stdout;
    } else {
        LoadSeen();
        m_out = std::fopen(m_options.out.c_str(), "a");
        if (!m_out) {
            error = fmt::format("cannot write to '{}': {}", m_options.out, std::strerror(errno));
            return false;
        }
        m_ownsOut = true;
    }
    m_listener = std::make_unique<HttpListener>(m_options.limits, [this](const HttpRequest& request) { return Handle(request); });
    if (!m_listener->Bind(m_options.bind, m_options.port, error)) return false;
    m_port = m_listener->Port();
    return true;
}

void Server::Serve() {
    if (m_listener) m_listener->Run();
    m_served = true;
}

bool Server::Start(std::string& error) {
    if (!Bind(error)) return false;
    m_thread = std::thread([this] { Serve(); });
    return true;
}

void Server::Stop() {
    if (m_listener) m_listener->Stop();
    if (m_thread.joinable()) m_thread.join();
}

Stats Server::GetStats() const {
    std::lock_guard lock(m_mutex);
    Stats stats = m_stats;
    if (m_listener) stats.connections = m_listener->Counters();
    return stats;
}

HttpReply Server::Refuse(int status, const Json& body, int64_t Stats::*counter) {
    if (counter) ++(m_stats.*counter);
    Status(fmt::format("{}, {}", status, body["error"].get<std::string>()));
    return {status, body.dump(), m_options.slowMs};
}

HttpReply Server::Handle(const HttpRequest& request) {
    std::lock_guard lock(m_mutex);
    ++m_stats.requests;
    if (request.path != UPLOAD_PATH || request.method != "POST")
        return Refuse(400, {{"code", 400}, {"error", fmt::format("Not found: {} {}", request.method.substr(0, 16),
                                                                  request.path.substr(0, 64))}},
                      &Stats::malformed);
    if (m_options.failRate > 0 && std::uniform_real_distribution<double>(0, 1)(m_random) < m_options.failRate) {
        bool tooMany = std::uniform_int_distribution<int>(0, 1)(m_random) == 0;
        if (tooMany) return Refuse(429, {{"code", 429}, {"error", "Too many requests (--fail-rate)"}}, &Stats::failed);
        return Refuse(503, {{"code", 503}, {"error", "Service unavailable (--fail-rate)"}}, &Stats::failed);
    }
    if (request.bodyTooLarge || request.body.size() > m_options.maxBodyBytes) {
        Status(fmt::format("413, a body of {} bytes is over the limit of {}", request.declaredLength, m_options.maxBodyBytes));
        ++m_stats.tooLarge;
        return {413, Json{{"code", 413}, {"error", "Payload too large"}}.dump(), m_options.slowMs};
    }
    return Upload(request.body, request.body.size());
}

std::optional<HttpReply> Server::Throttle(const Json& events, int64_t nowMs) {
    double rate = std::max(1e-3, m_options.eventsPerSecond);
    std::map<std::string, int64_t> counts;
    for (const Json& event : events) ++counts[DeviceOf(event)];
    Json devices = Json::object(), users = Json::object(), indices = Json::array();
    for (const auto& [device, count] : counts) {
        Bucket& bucket = m_buckets.try_emplace(device, Bucket{rate, nowMs}).first->second;
        bucket.tokens = std::min(rate, bucket.tokens + rate * double(nowMs - bucket.atMs) / 1000.0);
        bucket.atMs = nowMs;
        if (double(count) > bucket.tokens + 1e-9) devices[device] = count;
    }
    if (devices.empty()) {
        for (const auto& [device, count] : counts) m_buckets[device].tokens -= double(count);
        if (m_buckets.size() > 100000)  // full buckets hold nothing worth keeping
            std::erase_if(m_buckets, [&](const auto& entry) { return entry.second.tokens >= rate; });
        return std::nullopt;
    }
    for (size_t i = 0; i < events.size(); ++i) {
        if (!devices.contains(DeviceOf(events[i]))) continue;
        indices.push_back(i);
        if (events[i].contains("user_id") && events[i]["user_id"].is_string()) {
            std::string user = events[i]["user_id"].get<std::string>();
            users[user] = users.value(user, 0) + 1;
        }
    }
    Json body{{"code", 429},
              {"error", "Too many requests for some devices and users"},
              {"eps_threshold", rate},
              {"throttled_devices", devices},
              {"throttled_users", users},
              {"throttled_events", indices},
              {"exceeded_daily_quota_devices", Json::object()},
              {"exceeded_daily_quota_users", Json::object()}};
    ++m_stats.throttled;
    Status(fmt::format("429, {} devices over {} events a second", devices.size(), rate));
    return HttpReply{429, body.dump(), m_options.slowMs};
}

HttpReply Server::Upload(const std::string& text, size_t bodySize) {
    auto malformed = [&](const Json& body) { return Refuse(400, body, &Stats::malformed); };
    Json batch = Json::parse(text, nullptr, false);
    if (batch.is_discarded() || !batch.is_object())
        return malformed({{"code", 400}, {"error", "Invalid JSON request body"}});
    if (!batch.contains("api_key"))
        return malformed({{"code", 400}, {"error", "Request missing required field"}, {"missing_field", "api_key"}});
    if (!IsNonEmptyString(batch["api_key"]) ||
        (!m_options.apiKey.empty() && batch["api_key"].get<std::string>() != m_options.apiKey))
        return malformed({{"code", 400}, {"error", "Invalid API key"}});
    if (!batch.contains("events") || !batch["events"].is_array() || batch["events"].empty())
        return malformed({{"code", 400}, {"error", "Request missing required field"}, {"missing_field", "events"}});
    const Json& events = batch["events"];
    if (events.size() > size_t(m_options.maxEventsPerBatch)) {
        Status(fmt::format("413, {} events are over the limit of {} a request", events.size(), m_options.maxEventsPerBatch));
        ++m_stats.tooLarge;
        return {413, Json{{"code", 413}, {"error", "Payload too large"}}.dump(), m_options.slowMs};
    }

    FieldIndices missing, invalid;
    for (size_t i = 0; i < events.size(); ++i) CheckEvent(events[i], int64_t(i), missing, invalid);
    if (!missing.empty() || !invalid.empty()) {
        Json body{{"code", 400}, {"error", "Request contains invalid events"}};
        if (!missing.empty()) body["events_with_missing_fields"] = IndicesJson(missing);
        if (!invalid.empty()) body["events_with_invalid_fields"] = IndicesJson(invalid);
        return malformed(body);
    }
    int64_t now = NowMs();
    if (m_options.enforceRate)
        if (auto refused = Throttle(events, now)) return *refused;

    int64_t taken = 0, duplicates = 0;
    std::string lines;
    for (const Json& event : events) {
        if (event.contains("insert_id") && !m_seen.Take(DeviceOf(event), event["insert_id"].get<std::string>(), now)) {
            ++duplicates;
            continue;
        }
        lines += event.dump();
        lines += '\n';
        ++taken;
    }
    if (!lines.empty()) {
        std::fwrite(lines.data(), 1, lines.size(), m_out);
        std::fflush(m_out);
    }
    m_stats.accepted += taken;
    m_stats.duplicates += duplicates;
    Status(fmt::format("200, {} events taken{}", taken,
                       duplicates ? fmt::format(" ({} duplicates dropped)", duplicates) : ""));
    Json answer{{"code", 200}, {"events_ingested", taken}, {"payload_size_bytes", bodySize}, {"server_upload_time", now}};
    return {200, answer.dump(), m_options.slowMs};
}

}  // namespace Collector
