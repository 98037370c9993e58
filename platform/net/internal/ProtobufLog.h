#pragma once
// Protobuf writes its own complaints to standard error, one line per message: above all a text
// field that is not UTF-8, which any peer can send. Routed here, those lines go to whoever is
// parsing on this thread (a ProtobufLogCapture: the room server counts the message as a
// malformed drop, under its per-peer cap on log lines), or else to the thread's current logger.

#include <string>

namespace Engine {

// Installs the routing; once per process, later calls do nothing.
void RouteProtobufLog();

// While one lives on this thread, protobuf's lines are kept in it instead of logged.
class ProtobufLogCapture {
public:
    ProtobufLogCapture();
    ~ProtobufLogCapture();
    ProtobufLogCapture(const ProtobufLogCapture&) = delete;
    ProtobufLogCapture& operator=(const ProtobufLogCapture&) = delete;

    // The first line protobuf wrote meanwhile (without its trailing blanks); empty when none.
    const std::string& First() const { return m_first; }
    int Count() const { return m_count; }
    // For the routing: one more line.
    void Keep(const std::string& line);

private:
    ProtobufLogCapture* m_previous;
    std::string m_first;
    int m_count = 0;
};

}  // namespace Engine
