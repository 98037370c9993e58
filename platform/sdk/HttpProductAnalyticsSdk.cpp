#include "platform/sdk/HttpProductAnalyticsSdk.h"

#include <algorithm>
#include <atomic>

#include <fmt/format.h>

#include "platform/runtime/Dispatcher.h"
#include "platform/runtime/Log.h"
#include "platform/sdk/UploadJson.h"

namespace Engine {

namespace {

// Binary megabytes: 20971520 bytes give 20.0.
double Megabytes(int64_t bytes) { return double(bytes) / (1024.0 * 1024.0); }

}  // namespace

// Records pushed out by the outbox's bound, gathered into one warning line: the writer's
// thread adds to the count, and the first addition since the last line asks the main thread
// to write the next one.
struct HttpProductAnalyticsSdk::DropReport {
    Logger& log;
    int64_t maxRecords;
    int64_t maxBytes;
    // Held weakly, so a report does not keep the queue alive. With no queue left, or none given,
    // Add writes the line on the calling thread.
    std::weak_ptr<DispatchQueue> mainThread;
    std::atomic<int64_t> pending{0};

    DropReport(Logger& log, int64_t maxRecords, int64_t maxBytes, std::weak_ptr<DispatchQueue> mainThread)
        : log(log), maxRecords(maxRecords), maxBytes(maxBytes), mainThread(std::move(mainThread)) {}

    static void Add(const std::shared_ptr<DropReport>& self, int64_t dropped) {
        // fetch_add returns the count before the addition. If 5 come first, they find 0 and ask
        // for a line; 3 more before it is written find 5 and return, and the line then says 8.
        if (self->pending.fetch_add(dropped) != 0) return;  // a line is already on its way
        if (auto queue = self->mainThread.lock())
            queue->Post([self] { self->Write(); });
        else
            self->Write();
    }
    void Write() {
        // Reading and zeroing is one atomic step: a later addition finds 0 and asks for a new
        // line, so no drop is lost or counted twice.
        int64_t dropped = pending.exchange(0);
        // Another call may have taken the count already, as when Shutdown writes before a posted
        // call runs.
        if (dropped <= 0) return;
        log.Warning(fmt::format("Product analytics outbox: over its bound of {} events / {:.1f} MB; dropped the {} "
                                "oldest events",
                                maxRecords, Megabytes(maxBytes), dropped));
    }
};

// Members are built in the order the class declares them, and this list relies on it: the config
// and the report come before the outbox, the outbox before the uploader, and the uploader before
// the writer whose callback notifies it. Destruction runs the other way, so the writer goes first.
// The parameters are moved from at the start; later members must read m_config and m_endpoint
// instead.
HttpProductAnalyticsSdk::HttpProductAnalyticsSdk(HttpUploadConfig config, HttpEndpoint endpoint, Logger& log,
                                                 std::shared_ptr<DispatchQueue> mainThread)
    : m_config(std::move(config)), m_endpoint(std::move(endpoint)), m_log(log),
      m_dropReport(std::make_shared<DropReport>(log, m_config.outboxMaxRecords, m_config.outboxMaxBytes, mainThread)),
      m_outbox(m_config.outboxFile, log, m_config.outboxMaxRecords, m_config.outboxMaxBytes),
      m_uploader(m_config, m_endpoint, m_outbox, log),
      m_writer(
          m_outbox, size_t(std::max<int64_t>(1, m_config.outboxMaxRecords)), [this] { m_uploader.NotifyStored(); },
          [report = m_dropReport](int64_t dropped) { DropReport::Add(report, dropped); }),
      m_random(std::random_device{}()) {
    // These records were dropped while the outbox opened, before the writer's callback existed, so
    // they are added by hand and reported at once on the constructing thread.
    if (m_outbox.DroppedAtOpen() > 0) {
        m_dropReport->pending += m_outbox.DroppedAtOpen();
        m_dropReport->Write();
    }
    // The construction time in milliseconds serves as the session id of every record this object
    // builds.
    m_sessionId = NowMs();
    m_record.reserve(2048);
}

HttpProductAnalyticsSdk::~HttpProductAnalyticsSdk() { Shutdown(); }

int64_t HttpProductAnalyticsSdk::NowMs() const {
    auto now = m_config.utcNow ? m_config.utcNow() : std::chrono::system_clock::now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
}

void HttpProductAnalyticsSdk::SetLogging(bool enabled) { m_logging = enabled; }

void HttpProductAnalyticsSdk::Init(std::string_view apiKey) {
    // A key from the command line or the environment goes before the settings'.
    std::string key = m_config.apiKey.empty() ? std::string(apiKey) : m_config.apiKey;
    m_log.Info(fmt::format("Product analytics: events go to {} (API key {}); {} waiting in the outbox{}",
                           m_endpoint.Shown(), SecretTail(key), m_outbox.Count(),
                           m_outbox.IsPersistent() ? "" : " (kept in memory only)"));
    m_uploader.SetApiKey(std::move(key));
}

void HttpProductAnalyticsSdk::SetUserId(std::string_view userId) { m_userId = std::string(userId); }

void HttpProductAnalyticsSdk::SetTrackingOptions(const TrackingOptions& options) {
    // Records carry no IP address, city, carrier or advertising id, whatever the options say.
    if (!m_logging) return;
    std::string text;
    for (const auto& [name, value] : options) text += fmt::format(" {}={}", name, value);
    m_log.Debug("Product analytics: tracking options" + text);
}

void HttpProductAnalyticsSdk::ClearUserProperties() {
    // Clearing an empty set is no change, so it does not cause an identify record.
    if (m_userProperties.Empty()) return;
    m_userProperties.Clear();
    m_userPropertiesChanged = true;
}

void HttpProductAnalyticsSdk::SetUserProperties(const ValueDictionary& properties) {
    // After a clear (what the module's adapter does for every event) nothing needs replacing.
    if (m_userProperties.Empty())
        m_userProperties.CopyFrom(properties);
    else
        for (const auto& entry : properties) m_userProperties.Set(entry.key, entry.value);
    // Values are not compared: setting the same property again counts as a change. An empty
    // argument leaves the flag as it was.
    if (!properties.Empty()) m_userPropertiesChanged = true;
}

void HttpProductAnalyticsSdk::AppendInsertId() {
    static constexpr char HEX[] = "0123456789abcdef";
    uint64_t high = m_random(), low = m_random();
    // A version 4 UUID: 122 random bits.
    high = (high & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull;
    // The top two bits become 10, so the fourth group starts with 8, 9, a or b.
    low = (low & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;
    // Holds 32 hex digits and 4 dashes with no terminator, which is why the append below passes
    // the size.
    char text[36];
    int at = 0;
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) text[at++] = '-';
        uint64_t word = i < 16 ? high : low;
        // The highest four bits come first: i = 0 shifts by 60 and i = 15 by 0, then i = 16 starts
        // again at 60 in the low word.
        int shift = (15 - (i % 16)) * 4;
        text[at++] = HEX[(word >> shift) & 0xF];
    }
    m_record += '"';
    m_record.append(text, sizeof text);
    m_record += '"';
}

void HttpProductAnalyticsSdk::BeginRecord(std::string_view eventType, const EventMoment& moment) {
    int64_t now = moment.timeMs > 0 ? moment.timeMs : NowMs();
    // The newest session given is the one revenue and identify records join.
    if (moment.sessionId > m_sessionId) m_sessionId = moment.sessionId;
    int64_t session = moment.sessionId > 0 ? moment.sessionId : m_sessionId;
    m_record.clear();
    m_record += "{\"event_type\":";
    UploadJson::AppendString(m_record, eventType);
    if (!m_userId.empty()) {
        m_record += ",\"user_id\":";
        UploadJson::AppendString(m_record, m_userId);
    }
    m_record += ",\"device_id\":";
    UploadJson::AppendString(m_record, m_config.deviceId);
    m_record += ",\"time\":";
    UploadJson::AppendInteger(m_record, now);
    m_record += ",\"session_id\":";
    UploadJson::AppendInteger(m_record, session);
    m_record += ",\"insert_id\":";
    AppendInsertId();
}

// Logging comes before Hand, which may exchange the buffer. Clearing the flag is right only
// because every kind of record writes the user properties between BeginRecord and here; a new kind
// without them would lose a pending change.
void HttpProductAnalyticsSdk::EndRecord() {
    m_record += ",\"app_version\":";
    UploadJson::AppendString(m_record, m_config.appVersion);
    m_record += ",\"platform\":";
    UploadJson::AppendString(m_record, m_config.platform);
    m_record += ",\"os_name\":";
    UploadJson::AppendString(m_record, m_config.osName);
    m_record += '}';
    if (m_logging) m_log.Debug("Product analytics: " + m_record);
    m_writer.Hand(m_record);
    m_userPropertiesChanged = false;
}

void HttpProductAnalyticsSdk::RememberSentKeys() {
    m_sentKeys.clear();
    for (const auto& entry : m_userProperties) m_sentKeys.emplace_back(entry.key);
}

void HttpProductAnalyticsSdk::LogEvent(std::string_view eventName, const ValueDictionary& properties) {
    LogEventAt(eventName, properties, {});
}

void HttpProductAnalyticsSdk::LogEventAt(std::string_view eventName, const ValueDictionary& properties,
                                         const EventMoment& moment) {
    BeginRecord(eventName, moment);
    m_record += ",\"event_properties\":";
    UploadJson::AppendObject(m_record, properties);
    m_record += ",\"user_properties\":";
    UploadJson::AppendObject(m_record, m_userProperties);
    RememberSentKeys();
    EndRecord();
}

void HttpProductAnalyticsSdk::LogRevenue(std::string_view productId, int quantity, double price) {
    BeginRecord(REVENUE_EVENT);
    m_record += ",\"price\":";
    UploadJson::AppendNumber(m_record, price);
    m_record += ",\"quantity\":";
    UploadJson::AppendInteger(m_record, quantity);
    m_record += ",\"productId\":";
    UploadJson::AppendString(m_record, productId);
    m_record += ",\"event_properties\":{},\"user_properties\":";
    UploadJson::AppendObject(m_record, m_userProperties);
    RememberSentKeys();
    EndRecord();
}

// User properties reach the endpoint with the next event; a change that no event carried
// before an upload goes as an identify record of its own. Cleared properties are unset one by
// one: the endpoint's operations have no "clear everything".
void HttpProductAnalyticsSdk::IdentifyIfChanged() {
    if (!m_userPropertiesChanged) return;
    if (m_userProperties.Empty() && m_sentKeys.empty()) {
        m_userPropertiesChanged = false;
        return;
    }
    BeginRecord(IDENTIFY_EVENT);
    m_record += ",\"user_properties\":";
    if (m_userProperties.Empty()) {
        m_record += "{\"$unset\":{";
        for (size_t i = 0; i < m_sentKeys.size(); ++i) {
            if (i > 0) m_record += ',';
            UploadJson::AppendString(m_record, m_sentKeys[i]);
            m_record += ":\"-\"";
        }
        m_record += "}}";
        m_sentKeys.clear();
    } else {
        RememberSentKeys();
        m_record += "{\"$set\":";
        UploadJson::AppendObject(m_record, m_userProperties);
        m_record += '}';
    }
    EndRecord();
}

void HttpProductAnalyticsSdk::UploadEvents() {
    IdentifyIfChanged();
    m_uploader.RequestUpload();
}

// The order matters. The identify record must be handed over before the writer stops, and the
// writer must stop before Finish so that its last records can still be uploaded. The deadline is
// taken before Stop, so time spent committing shortens the upload wait. The drop report is written
// here because a posted line might no longer run.
void HttpProductAnalyticsSdk::Shutdown() {
    if (m_shutDown) return;
    // Set before the work, so the destructor's call after an explicit Shutdown returns at once.
    m_shutDown = true;
    IdentifyIfChanged();
    auto deadline = AnalyticsUploader::Clock::now() +
                    std::chrono::duration_cast<AnalyticsUploader::Clock::duration>(
                        std::chrono::duration<double>(std::max(0.0, m_config.quitWaitSeconds)));
    m_writer.Stop();
    bool emptied = m_uploader.Finish(deadline);
    m_dropReport->Write();
    if (!emptied && m_outbox.Count() > 0)
        m_log.Info(fmt::format("Product analytics: {} events wait in the outbox for the next launch", m_outbox.Count()));
}

bool HttpProductAnalyticsSdk::WaitUntilStored(std::chrono::milliseconds timeout) {
    // Handed() is read at the call, so records logged later are not waited for.
    return m_writer.WaitStored(m_writer.Handed(), std::chrono::steady_clock::now() + timeout);
}

bool HttpProductAnalyticsSdk::WaitUntilDelivered(std::chrono::milliseconds timeout) {
    // One deadline covers both waits: if storing takes 2 of 5 seconds, delivery has 3 left.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    if (!m_writer.WaitStored(m_writer.Handed(), deadline)) return false;
    return m_uploader.WaitUntilDelivered(deadline);
}

}  // namespace Engine
