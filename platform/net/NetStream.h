#pragma once
// The state stream of one network view in one direction: its owner writes the observed
// components' values at the send rate; everyone else reads them back in the same order.

#include <string>
#include <string_view>

#include "platform/net/NetTypes.h"
#include "platform/net/StateStream.h"
#include "platform/runtime/Math.h"

namespace Engine {

class NetStream {
public:
    explicit NetStream(StateWriter& writer) : m_writer(&writer) {}
    explicit NetStream(std::string_view payload) : m_reader(payload) {}

    bool IsWriting() const { return m_writer != nullptr; }
    bool IsReading() const { return m_writer == nullptr; }

    void SendNext(bool value);
    void SendNext(int value);
    void SendNext(float value);
    void SendNext(Vec2 value);
    void SendNext(Vec3 value);  // as x, y and z

    // The next value; a default one (and Failed()) when the record holds no such value next.
    template <class T>
    T ReceiveNext() {
        T value{};
        Read(value);
        return value;
    }
    bool Failed() const { return m_reader.Failed(); }
    // Values written into this view's record so far.
    size_t Written() const { return m_written; }

private:
    void Read(bool& value) { m_reader.ReadBool(value); }
    void Read(int& value) { m_reader.ReadInt(value); }
    void Read(float& value) { m_reader.ReadFloat(value); }
    void Read(Vec2& value) { m_reader.ReadVec2(value.x, value.y); }
    void Read(Vec3& value) {
        m_reader.ReadVec2(value.x, value.y);
        m_reader.ReadFloat(value.z);
    }

    StateWriter* m_writer = nullptr;
    StateRecordReader m_reader;
    size_t m_written = 0;
};

// A component whose state a network view streams.
class INetObservable {
public:
    virtual ~INetObservable() = default;
    virtual void OnSerializeNetworkView(NetStream& stream, const NetMessageInfo& info) = 0;
};

}  // namespace Engine
