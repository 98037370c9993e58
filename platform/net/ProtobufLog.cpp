#include "platform/net/internal/ProtobufLog.h"

#include <cstdio>
#include <mutex>

#include <google/protobuf/stubs/logging.h>

#include "platform/runtime/Log.h"

namespace Engine {

namespace {

// The capture of the code parsing on this thread. Protobuf's hook carries no context of its own.
thread_local ProtobufLogCapture* t_capture = nullptr;

const char* LevelName(google::protobuf::LogLevel level) {
    switch (level) {
        case google::protobuf::LOGLEVEL_INFO: return "INFO";
        case google::protobuf::LOGLEVEL_WARNING: return "WARNING";
        case google::protobuf::LOGLEVEL_ERROR: return "ERROR";
        default: return "FATAL";
    }
}

void Route(google::protobuf::LogLevel level, const char* file, int line, const std::string& message) {
    if (ProtobufLogCapture* capture = t_capture) {
        capture->Keep(message);
        return;
    }
    if (Logger* log = Logger::Current()) {
        log->Write(level >= google::protobuf::LOGLEVEL_ERROR ? LogLevel::Error : LogLevel::Warning,
                   "protobuf: " + message);
        return;
    }
    // No log of ours on this thread: what protobuf itself would have printed.
    std::fprintf(stderr, "[libprotobuf %s %s:%d] %s\n", LevelName(level), file, line, message.c_str());
}

}  // namespace

void RouteProtobufLog() {
    // The hook is the library's, process-wide: set once, before any thread parses through it.
    static std::once_flag installed;
    std::call_once(installed, [] { google::protobuf::SetLogHandler(&Route); });
}

ProtobufLogCapture::ProtobufLogCapture() : m_previous(t_capture) { t_capture = this; }

ProtobufLogCapture::~ProtobufLogCapture() { t_capture = m_previous; }

void ProtobufLogCapture::Keep(const std::string& line) {
    if (m_count++ > 0) return;
    m_first = line;
    while (!m_first.empty() && (m_first.back() == ' ' || m_first.back() == '\n')) m_first.pop_back();
}

}  // namespace Engine
