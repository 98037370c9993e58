/*
 * Hands each value to the StateWriter and counts it. A reading stream has no writer, so call these
 * only when IsWriting().
 */
#include "platform/net/NetStream.h"

namespace Engine {

void NetStream::SendNext(bool value) {
    m_writer->WriteBool(value);
    ++m_written;
}
void NetStream::SendNext(int value) {
    m_writer->WriteInt(value);
    ++m_written;
}
void NetStream::SendNext(float value) {
    m_writer->WriteFloat(value);
    ++m_written;
}
void NetStream::SendNext(Vec2 value) {
    m_writer->WriteVec2(value.x, value.y);
    ++m_written;
}
// Two writes but one counted value; Read(Vec3&) takes the parts in the same order.
void NetStream::SendNext(Vec3 value) {
    m_writer->WriteVec2(value.x, value.y);
    m_writer->WriteFloat(value.z);
    ++m_written;
}

}  // namespace Engine
