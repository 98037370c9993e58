/*
 * Packs view state into bytes and reads it back. While writing, values collect in m_payload
 * between BeginView and EndView, and EndView appends them to m_records behind an id delta and a
 * byte length. While reading, StateRecordsReader cuts a message into payloads and
 * StateRecordReader takes typed values out of one of them. Both readers stay stopped after their
 * first error, so a caller may read on and check once at the end.
 */
#include "platform/net/StateStream.h"

#include <cmath>
#include <cstring>

namespace Engine {

void PutVarint(std::string& out, uint64_t value) {
    // The low seven bits go first, and a set top bit means more bytes follow: 300 becomes 0xAC,
    // 0x02.
    while (value >= 0x80) {
        out.push_back(char(uint8_t(value) | 0x80));
        value >>= 7;
    }
    out.push_back(char(value));
}

bool GetVarint(const uint8_t*& at, const uint8_t* end, uint64_t& value) {
    value = 0;
    // The shifts run from 0 to 63, so no shift reaches the value's 64 bits and an eleventh byte is
    // never read.
    for (int shift = 0; shift < 70; shift += 7) {
        if (at == end) return false;
        uint8_t byte = *at++;
        value |= uint64_t(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0) return true;
    }
    return false;
}

namespace {
// NaN and infinity must go raw, as llround has no usable result for them.
bool Quantisable(float value) { return std::isfinite(value) && std::fabs(value) < STATE_FLOAT_QUANTISED_LIMIT; }

void PutQuantised(std::string& out, float value) {
    // Rounds to the nearest step: -0.5 becomes -512, zigzag 1023, which takes two varint bytes.
    PutVarint(out, ZigZag(std::llround(double(value) * STATE_FLOAT_SCALE)));
}

void PutRaw(std::string& out, float value) {
    char bytes[4];
    std::memcpy(bytes, &value, 4);
    out.append(bytes, 4);
}
}  // namespace

// ---- writer ----

void StateWriter::Clear() {
    m_records.clear();
    m_payload.clear();
    // Each message's first id counts from 0 in the reader, so the writer must start there too.
    m_previousId = 0;
    m_views = 0;
    m_inView = false;
}

void StateWriter::BeginView(uint32_t viewId) {
    // A view still open is finished and kept, not dropped.
    if (m_inView) EndView();
    m_viewId = viewId;
    m_payload.clear();
    m_inView = true;
}

void StateWriter::EndView() {
    if (!m_inView) return;
    m_inView = false;
    // Widened to 64 bits so that a falling id gives a negative delta instead of wrapping: ids 5
    // then 3 are stored as zigzag 10 and 3.
    PutVarint(m_records, ZigZag(int64_t(m_viewId) - int64_t(m_previousId)));
    PutVarint(m_records, m_payload.size());
    m_records += m_payload;
    m_previousId = m_viewId;
    ++m_views;
}

// m_previousId stays as it was, so the next delta still counts from the last view really written.
void StateWriter::CancelView() {
    m_inView = false;
    m_payload.clear();
}

void StateWriter::WriteBool(bool value) {
    m_payload.push_back(char(value ? StateTag::TRUE_VALUE : StateTag::FALSE_VALUE));
}

void StateWriter::WriteInt(int32_t value) {
    m_payload.push_back(char(StateTag::INT));
    PutVarint(m_payload, ZigZag(value));
}

void StateWriter::WriteFloat(float value) {
    if (Quantisable(value)) {
        m_payload.push_back(char(StateTag::FLOAT_QUANTISED));
        PutQuantised(m_payload, value);
    } else {
        m_payload.push_back(char(StateTag::FLOAT_RAW));
        PutRaw(m_payload, value);
    }
}

void StateWriter::WriteVec2(float x, float y) {
    // One tag covers both components, so a single one out of range sends both raw.
    if (Quantisable(x) && Quantisable(y)) {
        m_payload.push_back(char(StateTag::VEC2_QUANTISED));
        PutQuantised(m_payload, x);
        PutQuantised(m_payload, y);
    } else {
        m_payload.push_back(char(StateTag::VEC2_RAW));
        PutRaw(m_payload, x);
        PutRaw(m_payload, y);
    }
}

// ---- one record ----

StateRecordReader::StateRecordReader(std::string_view payload)
    : m_at(reinterpret_cast<const uint8_t*>(payload.data())), m_end(m_at + payload.size()) {}

bool StateRecordReader::Fail() {
    m_failed = true;
    // Leaves nothing to read, so AtEnd is true after a failure as well; only Failed tells the two
    // apart.
    m_at = m_end;
    return false;
}

bool StateRecordReader::ReadScalar(float& value, bool quantised) {
    if (quantised) {
        uint64_t raw;
        if (!GetVarint(m_at, m_end, raw)) return Fail();
        int64_t q = UnZigZag(raw);
        // The bound is 2^30 steps either way, checked before the conversion to float.
        if (q > int64_t(STATE_FLOAT_QUANTISED_LIMIT * STATE_FLOAT_SCALE) ||
            q < -int64_t(STATE_FLOAT_QUANTISED_LIMIT * STATE_FLOAT_SCALE))
            return Fail();
        value = float(double(q) / STATE_FLOAT_SCALE);
        return true;
    }
    if (m_end - m_at < 4) return Fail();
    std::memcpy(&value, m_at, 4);
    m_at += 4;
    // The writer does send non-finite values raw, but reading one fails, with `value` already
    // overwritten.
    if (!std::isfinite(value)) return Fail();
    return true;
}

bool StateRecordReader::ReadBool(bool& value) {
    if (m_failed || m_at == m_end) return Fail();
    uint8_t tag = *m_at++;
    if (tag != StateTag::TRUE_VALUE && tag != StateTag::FALSE_VALUE) return Fail();
    value = tag == StateTag::TRUE_VALUE;
    return true;
}

bool StateRecordReader::ReadInt(int32_t& value) {
    if (m_failed || m_at == m_end || *m_at++ != StateTag::INT) return Fail();
    uint64_t raw;
    if (!GetVarint(m_at, m_end, raw)) return Fail();
    int64_t wide = UnZigZag(raw);
    // The varint can hold 64 bits, so the range is checked before narrowing.
    if (wide > INT32_MAX || wide < INT32_MIN) return Fail();
    value = int32_t(wide);
    return true;
}

bool StateRecordReader::ReadFloat(float& value) {
    if (m_failed || m_at == m_end) return Fail();
    uint8_t tag = *m_at++;
    if (tag != StateTag::FLOAT_QUANTISED && tag != StateTag::FLOAT_RAW) return Fail();
    return ReadScalar(value, tag == StateTag::FLOAT_QUANTISED);
}

bool StateRecordReader::ReadVec2(float& x, float& y) {
    if (m_failed || m_at == m_end) return Fail();
    uint8_t tag = *m_at++;
    if (tag != StateTag::VEC2_QUANTISED && tag != StateTag::VEC2_RAW) return Fail();
    bool quantised = tag == StateTag::VEC2_QUANTISED;
    // When y fails, x may already have been set.
    return ReadScalar(x, quantised) && ReadScalar(y, quantised);
}

// ---- all records ----

StateRecordsReader::StateRecordsReader(std::string_view records)
    : m_at(reinterpret_cast<const uint8_t*>(records.data())), m_end(m_at + records.size()) {}

bool StateRecordsReader::Next(uint32_t& viewId, std::string_view& payload) {
    if (m_malformed || m_at == m_end) return false;
    uint64_t delta, length;
    if (!GetVarint(m_at, m_end, delta) || !GetVarint(m_at, m_end, length) || length > uint64_t(m_end - m_at)) {
        m_malformed = true;
        return false;
    }
    int64_t id = int64_t(m_previousId) + UnZigZag(delta);
    // Id 0 is refused, but a zero delta after the first record passes, so a view can appear twice.
    if (id <= 0 || id > int64_t(UINT32_MAX)) {
        m_malformed = true;
        return false;
    }
    viewId = uint32_t(id);
    m_previousId = viewId;
    // Points into the caller's bytes, which must outlive the payload.
    payload = std::string_view(reinterpret_cast<const char*>(m_at), size_t(length));
    m_at += length;
    return true;
}

}  // namespace Engine
