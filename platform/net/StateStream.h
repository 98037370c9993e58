#pragma once
// Packed state records. The records of every view a client owns travel in one StateUpdate per
// send tick, so the per-body cost is what decides the stream's bandwidth.
//
// Layout of StateUpdate.records, per view:
//   zigzag varint  view id minus the previous record's view id (the first counts from 0)
//   varint         payload length in bytes
//   payload        tagged values, in the order the observing components wrote them
// Values carry a one-byte tag so a reader that expects another type fails cleanly instead of
// misreading. Floats of magnitude below 2^20 are quantised to 1/1024 and sent as zigzag varints
// (a body's position, rotation and velocity take 13-16 bytes); others go as raw 32-bit floats.
// Multiples of 1/1024 (0.5, 2, 0.25, ...) survive exactly.

#include <cstdint>
#include <string>
#include <string_view>

namespace Engine {

namespace StateTag {
constexpr uint8_t FALSE_VALUE = 0;
constexpr uint8_t TRUE_VALUE = 1;
constexpr uint8_t INT = 2;
constexpr uint8_t FLOAT_QUANTISED = 3;
constexpr uint8_t FLOAT_RAW = 4;
constexpr uint8_t VEC2_QUANTISED = 5;
constexpr uint8_t VEC2_RAW = 6;
}  // namespace StateTag

constexpr float STATE_FLOAT_SCALE = 1024.0f;
constexpr float STATE_FLOAT_QUANTISED_LIMIT = 1048576.0f;  // 2^20

void PutVarint(std::string& out, uint64_t value);
// Reads a varint at `at`, advancing it. False when the input ends early or runs over 10 bytes.
bool GetVarint(const uint8_t*& at, const uint8_t* end, uint64_t& value);
inline uint64_t ZigZag(int64_t value) { return (uint64_t(value) << 1) ^ uint64_t(value >> 63); }
inline int64_t UnZigZag(uint64_t value) { return int64_t(value >> 1) ^ -int64_t(value & 1); }

// Builds one message's records: BeginView, the values, EndView; repeat per view.
class StateWriter {
public:
    void Clear();
    void BeginView(uint32_t viewId);
    void EndView();
    // Drops the view begun last (its component wrote nothing worth sending).
    void CancelView();

    void WriteBool(bool value);
    void WriteInt(int32_t value);
    void WriteFloat(float value);
    void WriteVec2(float x, float y);

    const std::string& Records() const { return m_records; }
    int ViewCount() const { return m_views; }
    bool InView() const { return m_inView; }

private:
    std::string m_records;
    std::string m_payload;
    uint32_t m_previousId = 0;
    uint32_t m_viewId = 0;
    int m_views = 0;
    bool m_inView = false;
};

// Reads the values of one view's payload in the order they were written.
class StateRecordReader {
public:
    StateRecordReader() = default;
    explicit StateRecordReader(std::string_view payload);

    bool ReadBool(bool& value);
    bool ReadInt(int32_t& value);
    bool ReadFloat(float& value);  // accepts non-finite raw floats as a failure
    bool ReadVec2(float& x, float& y);

    bool AtEnd() const { return m_at == m_end; }
    bool Failed() const { return m_failed; }

private:
    bool Fail();
    bool ReadScalar(float& value, bool quantised);

    const uint8_t* m_at = nullptr;
    const uint8_t* m_end = nullptr;
    bool m_failed = false;
};

// Walks the records of a message view by view.
class StateRecordsReader {
public:
    explicit StateRecordsReader(std::string_view records);
    // The next view's id and payload; false at the end or when the framing is broken.
    bool Next(uint32_t& viewId, std::string_view& payload);
    bool Malformed() const { return m_malformed; }

private:
    const uint8_t* m_at;
    const uint8_t* m_end;
    uint32_t m_previousId = 0;
    bool m_malformed = false;
};

}  // namespace Engine
