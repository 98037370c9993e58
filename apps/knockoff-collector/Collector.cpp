/*
 * Serves the upload endpoint: it checks each posted batch, drops events already seen and appends
 * the rest to the output. Bind() loads known insert_ids, opens the output and registers the
 * handler; Start() runs Serve() on a thread, and Stop() ends and joins it. Handle() may run on
 * several httplib threads at once, so it uses the counters, random engine, seen ids and output
 * under m_mutex, and releases that before logging and answering. A batch is checked whole before
 * its first id is recorded, so a refused batch can be corrected and resent with the same
 * insert_ids.
 */
#include "apps/knockoff-collector/Collector.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <vector>

#include <fmt/format.h>
#include <httplib.h>

namespace Collector {

namespace {

using Json = nlohmann::ordered_json;

// Positions of events per field, in the form the services answer with.
using FieldIndices = std::map<std::string, std::vector<int64_t>>;

Json IndicesJson(const FieldIndices& fields) {
    Json out = Json::object();
    for (const auto& [field, indices] : fields) out[field] = indices;
    return out;
}

// Events nested deeper than this are refused: writing them back out would recurse that deep.
constexpr int MAX_DEPTH = 32;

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

// Checks one event; what is wrong with it goes into the three lists under its position.
void CheckEvent(const Json& event, int64_t index, FieldIndices& missing, FieldIndices& invalid, FieldIndices& idLengths) {
    // The early return gives an event that is no object, or is too deep, one entry under "event"
    // instead of further entries for its fields.
    if (!event.is_object() || DeeperThan(event, MAX_DEPTH)) {
        invalid["event"].push_back(index);
        return;
    }
    if (!event.contains("event_type"))
        missing["event_type"].push_back(index);
    else if (!IsNonEmptyString(event["event_type"]))
        invalid["event_type"].push_back(index);
    // A null id counts as absent: {"user_id": null} alone is reported as a missing device_id, and
    // the loop below passes over it.
    bool hasUser = event.contains("user_id") && !event["user_id"].is_null();
    bool hasDevice = event.contains("device_id") && !event["device_id"].is_null();
    if (!hasUser && !hasDevice) missing["device_id"].push_back(index);
    for (const char* id : {"user_id", "device_id"}) {
        if (!event.contains(id) || event[id].is_null()) continue;
        // Length is counted in bytes: "abcd" lands in idLengths and "abcde" passes, while an id
        // that is not a string is invalid rather than short.
        if (!event[id].is_string())
            invalid[id].push_back(index);
        else if (event[id].get_ref<const std::string&>().size() < 5)
            idLengths[id].push_back(index);
    }
    auto integer = [&](const char* field) {
        if (event.contains(field) && !event[field].is_number_integer()) invalid[field].push_back(index);
    };
    integer("time");
    integer("session_id");
    integer("quantity");
    if (event.contains("price") && !event["price"].is_number()) invalid["price"].push_back(index);
    // Handle() later reads insert_id as a string without checking again, so an event may pass only
    // with it absent or a non-empty string.
    if (event.contains("insert_id") && !IsNonEmptyString(event["insert_id"])) invalid["insert_id"].push_back(index);
    for (const char* map : {"event_properties", "user_properties"})
        if (event.contains(map) && !event[map].is_object()) invalid[map].push_back(index);
}

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

Server::Server(Options options) : m_options(std::move(options)) {
    m_random.seed(m_options.seed ? *m_options.seed : std::random_device{}());
}

Server::~Server() {
    // Stop() joins the thread from Start() first, so no handler there is still writing when the
    // file is closed. m_ownsOut keeps standard output from being closed.
    Stop();
    if (m_ownsOut && m_out) std::fclose(m_out);
}

std::string Server::Url() const { return fmt::format("http://{}:{}{}", m_options.bind, m_port, UPLOAD_PATH); }

void Server::Status(const std::string& line) {
    if (m_options.quiet) return;
    std::fprintf(stderr, "knockoff-collector: %s\n", line.c_str());
    std::fflush(stderr);
}

void Server::LoadSeen() {
    // A file that does not exist yet fails the first getline, so a first run starts with nothing
    // seen. No lock is taken, as Bind() calls this before the server accepts requests.
    std::ifstream in(m_options.out);
    std::string line;
    int64_t unreadable = 0;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // Parsing without exceptions turns a broken line, such as one cut off halfway, into a
        // discarded value, which is no object and so is counted instead of ending the load.
        Json event = Json::parse(line, nullptr, false);
        if (!event.is_object()) {
            ++unreadable;
            continue;
        }
        if (event.contains("insert_id") && event["insert_id"].is_string())
            m_seen.insert(event["insert_id"].get<std::string>());
    }
    if (!m_seen.empty() || unreadable > 0)
        Status(fmt::format("{} events already in {} count as seen{}", m_seen.size(), m_options.out,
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
    m_server = std::make_unique<httplib::Server>();
    m_server->set_tcp_nodelay(true);
    // Bodies past the limit are answered 413 by the handler; far larger ones are not even read.
    m_server->set_payload_max_length(std::max<size_t>(m_options.maxBodyBytes * 4, 64 * 1024 * 1024));
    m_server->Post(UPLOAD_PATH, [this](const httplib::Request& request, httplib::Response& response) {
        Handle(request, response);
    });
    // The two calls report failure differently, one with a negative port and one with false; both
    // end as a port below 1 for the single check that follows.
    if (m_options.port == 0)
        m_port = m_server->bind_to_any_port(m_options.bind);
    else
        m_port = m_server->bind_to_port(m_options.bind, m_options.port) ? m_options.port : -1;
    if (m_port <= 0) {
        error = fmt::format("cannot listen on {}:{}", m_options.bind, m_options.port);
        return false;
    }
    return true;
}

void Server::Serve() {
    if (m_server) m_server->listen_after_bind();
    // Set when listening fails as well, which is what frees Start() from its wait.
    m_served = true;
}

bool Server::Start(std::string& error) {
    if (!Bind(error)) return false;
    m_thread = std::thread([this] { Serve(); });
    // A stop before the server runs would be missed (it only closes a running server's socket),
    // so Start returns once it runs.
    while (!m_server->is_running() && !m_served) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (m_served) {
        error = "the server ended at once";
        return false;
    }
    return true;
}

void Server::Stop() {
    // A repeated call finds the server stopped and the thread joined, so it does nothing; main()
    // relies on this, since the destructor calls Stop() again.
    if (m_server && m_server->is_running()) m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

Stats Server::GetStats() const {
    std::lock_guard lock(m_mutex);
    return m_stats;
}

void Server::Answer(httplib::Response& response, int status, const Json& body) {
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

void Server::Handle(const httplib::Request& request, httplib::Response& response) {
    // Sleeping before the lock is taken lets delayed requests wait side by side instead of one
    // after another.
    if (m_options.slowMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_options.slowMs));
    std::unique_lock lock(m_mutex);
    ++m_stats.requests;
    // Draws lie in [0, 1), so a rate of 1 fails every request and 0.25 about a quarter of them; at
    // 0 nothing is drawn.
    if (m_options.failRate > 0 && std::uniform_real_distribution<double>(0, 1)(m_random) < m_options.failRate) {
        ++m_stats.failed;
        bool tooMany = std::uniform_int_distribution<int>(0, 1)(m_random) == 0;
        lock.unlock();
        Status(tooMany ? "429 (--fail-rate)" : "503 (--fail-rate)");
        if (tooMany)
            Answer(response, 429, {{"code", 429}, {"error", "Too many requests (--fail-rate)"}});
        else
            Answer(response, 503, {{"code", 503}, {"error", "Service unavailable (--fail-rate)"}});
        return;
    }
    if (request.body.size() > m_options.maxBodyBytes) {
        ++m_stats.tooLarge;
        lock.unlock();
        Status(fmt::format("413, a body of {} bytes is over the limit of {}", request.body.size(), m_options.maxBodyBytes));
        Answer(response, 413, {{"code", 413}, {"error", "Payload too large"}});
        return;
    }
    // Releases the lock itself, so each use must return at once and touch no shared state
    // afterwards.
    auto malformed = [&](const Json& body) {
        ++m_stats.malformed;
        lock.unlock();
        Status(fmt::format("400, {}", body["error"].get<std::string>()));
        Answer(response, 400, body);
    };
    Json batch = Json::parse(request.body, nullptr, false);
    if (batch.is_discarded() || !batch.is_object())
        return malformed({{"code", 400}, {"error", "Invalid JSON request body"}});
    if (!batch.contains("api_key") || !batch["api_key"].is_string())
        return malformed({{"code", 400}, {"error", "Request missing required field"}, {"missing_field", "api_key"}});
    if (!m_options.apiKey.empty() && batch["api_key"].get<std::string>() != m_options.apiKey)
        return malformed({{"code", 400}, {"error", "Invalid API key"}});
    if (!batch.contains("events") || !batch["events"].is_array() || batch["events"].empty())
        return malformed({{"code", 400}, {"error", "Request missing required field"}, {"missing_field", "events"}});

    FieldIndices missing, invalid, idLengths;
    const Json& events = batch["events"];
    for (size_t i = 0; i < events.size(); ++i) CheckEvent(events[i], int64_t(i), missing, invalid, idLengths);
    if (!missing.empty() || !invalid.empty() || !idLengths.empty()) {
        Json body{{"code", 400}, {"error", "Request contains invalid events"}};
        if (!missing.empty()) body["events_with_missing_fields"] = IndicesJson(missing);
        if (!invalid.empty()) body["events_with_invalid_fields"] = IndicesJson(invalid);
        if (!idLengths.empty()) body["events_with_invalid_id_lengths"] = IndicesJson(idLengths);
        return malformed(body);
    }

    int64_t taken = 0, duplicates = 0;
    std::string lines;
    for (const Json& event : events) {
        // insert() tests and records in one step, so repeats inside a batch count too: ids a, a, b
        // give two events taken and one duplicate. Events without an insert_id are always taken.
        if (event.contains("insert_id") && !m_seen.insert(event["insert_id"].get<std::string>()).second) {
            ++duplicates;
            continue;
        }
        lines += event.dump();
        lines += '\n';
        ++taken;
    }
    // One write under the lock keeps the lines of concurrent batches apart, and the flush comes
    // before the 200 is sent. A batch of duplicates alone writes nothing and is still answered
    // 200.
    if (!lines.empty()) {
        std::fwrite(lines.data(), 1, lines.size(), m_out);
        std::fflush(m_out);
    }
    m_stats.accepted += taken;
    m_stats.duplicates += duplicates;
    lock.unlock();
    Status(fmt::format("200, {} events taken{}", taken,
                       duplicates ? fmt::format(" ({} duplicates dropped)", duplicates) : ""));
    Answer(response, 200,
           {{"code", 200}, {"events_ingested", taken}, {"payload_size_bytes", request.body.size()},
            {"server_upload_time", NowMs()}});
}

}  // namespace Collector
