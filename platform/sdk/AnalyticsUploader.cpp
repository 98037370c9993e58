#include "platform/sdk/AnalyticsUploader.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include <fmt/format.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "platform/runtime/Log.h"

namespace Engine {

namespace {

using Json = nlohmann::json;

// The service's own words, made safe for one log line.
std::string Message(const std::string& body) {
    std::string text = body;
    // With exceptions off, a body that is not JSON parses to a discarded value; it is no object,
    // so the raw text is kept.
    Json answer = Json::parse(body, nullptr, false);
    if (answer.is_object() && answer.contains("error") && answer["error"].is_string())
        text = answer["error"].get<std::string>();
    if (text.size() > 200) text = text.substr(0, 200) + "…";
    // The cast keeps bytes above 0x7F, such as those of the ellipsis, from comparing as negative
    // and being blanked.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return text.empty() ? "no message" : text;
}

// The positions (in the batch sent) of the events a 400 answer names, from its members
// "events_with_invalid_fields", "events_with_missing_fields" (field -> [index...]) and
// "silenced_events" ([index...]), and of the events of the devices it lists as silenced.
std::set<size_t> NamedEvents(const std::string& body, const std::vector<AnalyticsOutbox::Row>& rows) {
    std::set<size_t> named;
    size_t batchSize = rows.size();
    Json answer = Json::parse(body, nullptr, false);
    if (!answer.is_object()) return named;
    if (answer.contains("silenced_devices") && answer["silenced_devices"].is_array()) {
        std::set<std::string> silenced;
        for (const Json& device : answer["silenced_devices"])
            if (device.is_string()) silenced.insert(device.get<std::string>());
        for (size_t i = 0; i < rows.size() && !silenced.empty(); ++i) {
            Json record = Json::parse(rows[i].record, nullptr, false);
            if (record.is_object() && record.contains("device_id") && record["device_id"].is_string() &&
                silenced.count(record["device_id"].get<std::string>()))
                named.insert(i);
        }
    }
    if (answer.contains("silenced_events") && answer["silenced_events"].is_array())
        for (const Json& index : answer["silenced_events"])
            if (index.is_number_integer() && index.get<int64_t>() >= 0 && size_t(index.get<int64_t>()) < batchSize)
                named.insert(size_t(index.get<int64_t>()));
    auto take = [&](const Json& list) {
        if (!list.is_array()) return;
        for (const Json& index : list)
            if (index.is_number_integer() && index.get<int64_t>() >= 0 && size_t(index.get<int64_t>()) < batchSize)
                named.insert(size_t(index.get<int64_t>()));
    };
    for (const auto& [key, value] : answer.items()) {
        if (key.rfind("events_with_", 0) != 0) continue;
        if (value.is_object())
            for (const auto& [field, list] : value.items()) take(list);
        else
            take(value);
    }
    return named;
}

// The endpoint's own answer to a batch it took: {"code": 200, "events_ingested": n, ...}.
bool IsServiceAcceptance(const std::string& body) {
    Json answer = Json::parse(body, nullptr, false);
    return answer.is_object() && answer.contains("events_ingested") && answer["events_ingested"].is_number_integer();
}

bool IsInvalidKey(const std::string& body) { return Message(body).rfind("Invalid API key", 0) == 0; }

// Retry-After in seconds (the form the services use); nothing for a date or a bad value.
std::optional<double> RetryAfter(const httplib::Response& response) {
    if (!response.has_header("Retry-After")) return std::nullopt;
    std::string text = response.get_header_value("Retry-After");
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return double(std::stol(text));
}

AnalyticsUploader::Clock::duration FromSeconds(double seconds) {
    return std::chrono::duration_cast<AnalyticsUploader::Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

AnalyticsUploader::AnalyticsUploader(const HttpUploadConfig& config, HttpEndpoint endpoint, AnalyticsOutbox& outbox,
                                     Logger& log)
    : m_config(config), m_endpoint(std::move(endpoint)), m_outbox(outbox), m_log(log),
      m_limit(size_t(std::max(1, config.batchSize))), m_random(std::random_device{}()) {
    m_client = std::make_unique<httplib::Client>(m_endpoint.Origin());
    auto timeout = std::chrono::duration<double>(std::max(0.05, m_config.requestTimeoutSeconds));
    time_t sec = time_t(timeout.count());
    time_t usec = time_t((timeout.count() - double(sec)) * 1e6);
    m_client->set_connection_timeout(sec, usec);
    m_client->set_read_timeout(sec, usec);
    m_client->set_write_timeout(sec, usec);
    m_client->set_keep_alive(true);
    // Headers and body go in separate writes: without this, Nagle and delayed acknowledgements
    // hold every request for tens of milliseconds.
    m_client->set_tcp_nodelay(true);
    if (!m_endpoint.userInfo.empty()) {
        size_t colon = m_endpoint.userInfo.find(':');
        m_client->set_basic_auth(m_endpoint.userInfo.substr(0, colon),
                                 colon == std::string::npos ? "" : m_endpoint.userInfo.substr(colon + 1));
    }
    m_lastUpload = Clock::now();
    m_retryAt = m_lastUpload;
    m_pacedUntil = m_lastUpload;
    m_thread = std::thread([this] { Run(); });
}

AnalyticsUploader::~AnalyticsUploader() { Stop(); }

void AnalyticsUploader::SetApiKey(std::string key) {
    {
        std::lock_guard lock(m_mutex);
        if (key.empty()) {
            m_apiKey.clear();
            if (!m_toldNoKey)
                m_log.Warning("Product analytics upload: no API key (the analytics settings' amplitudeApiKey, "
                              "KNOCKOFF_ANALYTICS_API_KEY or --analytics-api-key); events stay in the outbox and are "
                              "not uploaded");
            m_toldNoKey = true;
            return;
        }
        // Another key may be the right one: the endpoint is asked again.
        if (key != m_apiKey) m_keyRefused = false;
        m_apiKey = std::move(key);
    }
    m_wake.notify_one();
}

// The request stays set across several batches; Run clears it once a batch was accepted and the
// outbox is empty.
void AnalyticsUploader::RequestUpload() {
    {
        std::lock_guard lock(m_mutex);
        m_requested = true;
    }
    m_wake.notify_one();
}

void AnalyticsUploader::NotifyStored() { m_wake.notify_one(); }

bool AnalyticsUploader::ReadyLocked(Clock::time_point now, Clock::time_point& wakeAt) {
    wakeAt = Clock::time_point::max();
    if (m_apiKey.empty() || m_keyRefused || m_stopping) return false;
    int64_t waiting = m_outbox.Count();
    if (waiting == 0) return false;
    bool now_wanted = m_requested || m_finishing || m_continuing || waiting >= int64_t(std::max(1, m_config.batchSize));
    Clock::time_point due = now_wanted ? now : m_lastUpload + FromSeconds(m_config.flushIntervalSeconds);
    due = std::max({due, m_retryAt, m_pacedUntil});
    if (due <= now) return true;
    wakeAt = due;
    return false;
}

// Needs m_mutex held. An empty outbox is not enough: after the last delete the request still
// counts as in flight until Run has recorded its outcome.
bool AnalyticsUploader::IdleLocked() const { return !m_inFlight && m_outbox.Count() == 0; }

void AnalyticsUploader::Run() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        Clock::time_point wakeAt;
        if (!ReadyLocked(Clock::now(), wakeAt)) {
            if (wakeAt == Clock::time_point::max())
                m_wake.wait(lock);
            else
                m_wake.wait_until(lock, wakeAt);
            // Every wake leads back to ReadyLocked, so a spurious one costs just a recheck.
            continue;
        }
        // Set before the unlock, so that whoever takes the mutex next sees that a request is under
        // way.
        m_inFlight = true;
        lock.unlock();
        Outcome outcome = SendBatch();
        lock.lock();
        m_inFlight = false;
        // What was refused in part, failed, or went as part of a split batch goes on at once (or
        // after the retry wait), not at the next flush interval.
        m_continuing = outcome != Outcome::Sent || m_limitUsed < size_t(std::max(1, m_config.batchSize));
        // A request is done once everything that waited has gone. One made while the writer still
        // held the records (nothing in the outbox yet) stays until then.
        if (outcome == Outcome::Sent && m_outbox.Count() == 0) m_requested = false;
        m_progress.notify_all();
    }
    m_inFlight = false;
    m_progress.notify_all();
}

// One device's events of a second at most: a larger request would be throttled as a whole.
size_t AnalyticsUploader::RequestLimitLocked() const {
    size_t perSecond = size_t(std::max(1.0, std::floor(m_config.eventsPerSecondPerDevice)));
    return std::max<size_t>(1, std::min(m_limit, perSecond));
}

AnalyticsUploader::Outcome AnalyticsUploader::SendBatch() {
    size_t limit;
    std::string key;
    {
        std::lock_guard lock(m_mutex);
        limit = RequestLimitLocked();
        m_limitUsed = limit;
        key = m_apiKey;
    }
    std::vector<AnalyticsOutbox::Row> rows = m_outbox.Oldest(limit);
    // A row that is not a JSON object would make the endpoint refuse the whole request, forever.
    std::vector<int64_t> unreadable;
    std::erase_if(rows, [&](const AnalyticsOutbox::Row& row) {
        if (Json::accept(row.record) && !row.record.empty() && row.record.front() == '{') return false;
        unreadable.push_back(row.id);
        return true;
    });
    if (!unreadable.empty()) {
        m_log.Error(fmt::format("Product analytics upload: dropped {} unreadable records from the outbox", unreadable.size()));
        m_outbox.Delete(unreadable);
    }
    if (rows.empty()) return Outcome::Again;
    // The endpoint's size limit: what does not fit goes in the next request.
    size_t bytes = 64 + key.size();
    for (size_t i = 0; i < rows.size(); ++i) {
        bytes += rows[i].record.size() + 1;
        if (i > 0 && int64_t(bytes) > m_config.maxRequestBytes) {
            rows.resize(i);
            break;
        }
    }

    std::string body;
    body.reserve(64 + key.size() + rows.size() * 1024);
    body += "{\"api_key\":";
    body += Json(key).dump();
    body += ",\"events\":[";
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) body += ',';
        body += rows[i].record;
    }
    body += "]}";

    httplib::Result result = m_client->Post(m_endpoint.path, body, "application/json");
    Clock::time_point now = Clock::now();
    {
        std::lock_guard lock(m_mutex);
        ++m_stats.requests;
        m_lastUpload = now;
        // Counted from the answer, which came after the endpoint counted these events.
        m_pacedUntil = now + FromSeconds(double(rows.size()) / std::max(1e-3, m_config.eventsPerSecondPerDevice));
    }
    std::vector<int64_t> ids;
    for (const auto& row : rows) ids.push_back(row.id);
    int64_t waiting = m_outbox.Count();

    if (!result) {
        Fail(httplib::to_string(result.error()), waiting);
        return Outcome::Failed;
    }
    int status = result->status;
    if (status >= 200 && status < 300 && !IsServiceAcceptance(result->body)) {
        Fail(fmt::format("answer {} that is not the endpoint's: {}; the events are kept", status, Message(result->body)),
             waiting);
        return Outcome::Failed;
    }
    if (status >= 200 && status < 300) {
        m_outbox.Delete(ids);
        std::lock_guard lock(m_mutex);
        m_stats.delivered += int64_t(ids.size());
        m_failuresInARow = 0;
        m_retryAt = now;
        m_limit = std::min(size_t(std::max(1, m_config.batchSize)), m_limit * 2);
        m_log.Debug(fmt::format("Product analytics upload: {} accepted {} events", m_endpoint.Shown(), ids.size()));
        return Outcome::Sent;
    }
    if (status == 413) {
        std::lock_guard lock(m_mutex);
        if (rows.size() == 1) {
            m_outbox.Delete(ids);
            ++m_stats.refused;
            m_log.Error(fmt::format("Product analytics upload: the endpoint refuses a single event of {} bytes as too "
                                    "large (413); dropped it",
                                    rows.front().record.size()));
        } else {
            m_limit = std::max<size_t>(1, rows.size() / 2);
            ++m_stats.splits;
            m_log.Info(fmt::format("Product analytics upload: a batch of {} events is too large for the endpoint (413); "
                                   "sending {} at a time",
                                   rows.size(), m_limit));
        }
        return Outcome::Again;
    }
    if (status == 429) {
        std::optional<double> after = RetryAfter(*result);
        Pause(after ? *after : m_config.throttlePauseSeconds, Message(result->body), waiting);
        return Outcome::Failed;
    }
    if (status == 400 && IsInvalidKey(result->body)) {
        std::lock_guard lock(m_mutex);
        ++m_stats.failures;
        m_keyRefused = true;
        m_log.Error(fmt::format("Product analytics upload: {} refuses the API key {} (400 Invalid API key); no more "
                                "uploads this run, {} events stay in the outbox",
                                m_endpoint.Shown(), SecretTail(key), waiting));
        return Outcome::Failed;
    }
    if (status == 400) {
        std::set<size_t> named = NamedEvents(result->body, rows);
        if (!named.empty()) {
            std::vector<int64_t> refused;
            for (size_t index : named) refused.push_back(rows[index].id);
            m_outbox.Delete(refused);
            std::lock_guard lock(m_mutex);
            m_stats.refused += int64_t(refused.size());
            m_log.Warning(fmt::format("Product analytics upload: the endpoint refused {} of {} events ({}); dropped them "
                                      "and sending the other {} again",
                                      refused.size(), rows.size(), Message(result->body), rows.size() - refused.size()));
            return Outcome::Again;
        }
    }
    Fail(fmt::format("answer {}: {}", status, Message(result->body)), waiting);
    return Outcome::Failed;
}

// Locks m_mutex itself, so SendBatch must call it with the mutex free.
void AnalyticsUploader::Fail(const std::string& reason, int64_t waiting) {
    std::lock_guard lock(m_mutex);
    ++m_stats.failures;
    ++m_failuresInARow;
    // With an initial 1 s, the third failure in a row gives 1 * 2^2 = 4 s, which jitter turns into
    // 2 to 4 s. The exponent stops at 30, and the maximum is applied before the jitter.
    double delay = m_config.backoffInitialSeconds * std::pow(2.0, double(std::min(m_failuresInARow - 1, 30)));
    delay = std::min(delay, m_config.backoffMaxSeconds);
    // Jitter keeps many games that lost the endpoint together from coming back together.
    delay *= std::uniform_real_distribution<double>(0.5, 1.0)(m_random);
    m_retryAt = Clock::now() + FromSeconds(delay);
    m_log.Warning(fmt::format("Product analytics upload to {} failed ({}); {} events wait, next try in {:.1f} s",
                              m_endpoint.Shown(), reason, waiting, delay));
}

void AnalyticsUploader::Pause(double seconds, const std::string& reason, int64_t waiting) {
    std::lock_guard lock(m_mutex);
    ++m_stats.failures;
    ++m_stats.throttled;
    // An endpoint's Retry-After is taken up to the longest wait this side would choose itself.
    seconds = std::clamp(seconds, 0.0, std::max(m_config.backoffMaxSeconds, m_config.throttlePauseSeconds));
    m_retryAt = Clock::now() + FromSeconds(seconds);
    m_log.Warning(fmt::format("Product analytics upload to {} throttled (answer 429: {}); {} events wait, next try in "
                              "{:.1f} s",
                              m_endpoint.Shown(), reason, waiting, seconds));
}

bool AnalyticsUploader::Finish(Clock::time_point deadline) {
    std::unique_lock lock(m_mutex);
    m_finishing = true;
    m_retryAt = std::min(m_retryAt, Clock::now());
    m_wake.notify_one();
    // Done when the outbox is empty, or when the next try would come after the deadline anyway.
    bool emptied = m_progress.wait_until(lock, deadline, [&] {
        if (IdleLocked()) return true;
        return !m_inFlight && (m_apiKey.empty() || m_keyRefused || std::max(m_retryAt, m_pacedUntil) > deadline);
    });
    emptied = emptied && IdleLocked();
    lock.unlock();
    Stop();
    return emptied;
}

void AnalyticsUploader::Stop() {
    {
        std::lock_guard lock(m_mutex);
        // Lets the destructor call Stop again after Finish has already joined the thread.
        if (m_stopping && !m_thread.joinable()) return;
        m_stopping = true;
    }
    m_wake.notify_one();
    // Cuts off a request in flight: its records stay in the outbox. A request may be just about
    // to start when the first cut comes, so cut until the thread has left it.
    std::unique_lock lock(m_mutex);
    while (m_inFlight) {
        m_client->stop();
        // Waiting releases the mutex so Run can clear m_inFlight; the 10 ms limit brings the next
        // cut if the request is still there.
        m_progress.wait_for(lock, std::chrono::milliseconds(10));
    }
    // Run needs the mutex to leave its loop, so joining while holding it would deadlock.
    lock.unlock();
    if (m_thread.joinable()) m_thread.join();
}

// Skips the flush interval but not a retry wait. With records waiting and no key set, it lasts
// until the deadline.
bool AnalyticsUploader::WaitUntilDelivered(Clock::time_point deadline) {
    std::unique_lock lock(m_mutex);
    m_requested = true;
    m_wake.notify_one();
    return m_progress.wait_until(lock, deadline, [&] { return IdleLocked(); });
}

AnalyticsUploader::Stats AnalyticsUploader::GetStats() const {
    std::lock_guard lock(m_mutex);
    return m_stats;
}

}  // namespace Engine
