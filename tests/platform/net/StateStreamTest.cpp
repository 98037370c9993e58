// Packed state records: values survive the trip within the quantisation step, the framing
// rejects broken input, and a body's record stays compact.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/net/StateStream.h"

namespace Engine {
namespace {

// A value written as a float and as a vector (v, -v) reads back within half a quantisation
// step, or exactly: multiples of the step, and values too large for the fixed-point range.
struct RoundTripCase {
    float value;
    // True demands equality. False only allows the tolerance and does not require a difference.
    bool exact;
};

TEST(StateStream, FloatsAndVectorsRoundTripWithinHalfAStepOrExactly) {
    const RoundTripCase cases[] = {
        {0.0f, true},         {0.25f, true},      {2.0f, true},      {-7.5f, true},
        {1024.0f, true},      {3e7f, true},       {-1e30f, true},    {std::numeric_limits<float>::max(), true},
        {0.5f, false},        {-2.0f, false},     {3.14159f, false}, {-1234.567f, false},
        {99999.9f, false},    {1048575.0f, false}, {1e-6f, false},   {-0.0009f, false},
    };
    for (const RoundTripCase& c : cases) {
        StateWriter writer;
        writer.BeginView(9);
        writer.WriteFloat(c.value);
        writer.WriteVec2(c.value, -c.value);
        writer.EndView();
        StateRecordsReader records(writer.Records());
        uint32_t id;
        std::string_view payload;
        // ASSERT rather than EXPECT, since the lines below use an id and payload that a failed
        // Next may have left unset.
        ASSERT_TRUE(records.Next(id, payload)) << c.value;
        StateRecordReader reader(payload);
        float f, x, y;
        ASSERT_TRUE(reader.ReadFloat(f)) << c.value;
        ASSERT_TRUE(reader.ReadVec2(x, y)) << c.value;
        // Both values must use up the payload, so stray bytes after them fail here.
        EXPECT_TRUE(reader.AtEnd()) << c.value;
        double tolerance = c.exact ? 0.0 : 0.5 / STATE_FLOAT_SCALE;
        EXPECT_NEAR(f, c.value, tolerance) << c.value;
        EXPECT_NEAR(x, c.value, tolerance) << c.value;
        EXPECT_NEAR(y, -c.value, tolerance) << c.value;
    }
}

TEST(StateStream, ViewsKeepTheirIdsAndValuesInOrder) {
    StateWriter writer;
    // From 1017 to 5 the id falls by 1012, then it rises by 3999995, so neither side may presume
    // ascending or neighbouring ids.
    const uint32_t ids[] = {1001, 1002, 1017, 5, 4000000};  // going down too
    for (uint32_t id : ids) {
        writer.BeginView(id);
        writer.WriteInt(-int32_t(id));
        writer.WriteBool(id % 2 == 0);
        // Quarters survive the quantisation unchanged, as 0.25 does in the test above, so the
        // comparison below can be exact: 1001 gives 250.25.
        writer.WriteFloat(float(id) / 4);
        writer.EndView();
    }
    EXPECT_EQ(writer.ViewCount(), 5);
    StateRecordsReader records(writer.Records());
    for (uint32_t expected : ids) {
        uint32_t id;
        std::string_view payload;
        ASSERT_TRUE(records.Next(id, payload));
        EXPECT_EQ(id, expected);
        StateRecordReader reader(payload);
        int32_t i;
        bool b;
        float f;
        ASSERT_TRUE(reader.ReadInt(i) && reader.ReadBool(b) && reader.ReadFloat(f));
        EXPECT_EQ(i, -int32_t(expected));
        EXPECT_EQ(b, expected % 2 == 0);
        EXPECT_EQ(f, float(expected) / 4);
    }
    uint32_t id;
    std::string_view payload;
    EXPECT_FALSE(records.Next(id, payload));
    // Next returns false both at a proper end and on broken input; only Malformed tells them
    // apart.
    EXPECT_FALSE(records.Malformed());
}

TEST(StateStream, ReadingTheWrongTypeOrPastTheEndFails) {
    StateWriter writer;
    writer.BeginView(1);
    writer.WriteInt(3);
    writer.EndView();
    StateRecordsReader records(writer.Records());
    uint32_t id;
    std::string_view payload;
    ASSERT_TRUE(records.Next(id, payload));

    StateRecordReader asFloat(payload);
    float f;
    EXPECT_FALSE(asFloat.ReadFloat(f));
    EXPECT_TRUE(asFloat.Failed());

    // A fresh reader over the same payload, because the first one has already failed. The record
    // holds a single int, so the second read runs past its end.
    StateRecordReader tooFar(payload);
    int32_t i;
    EXPECT_TRUE(tooFar.ReadInt(i));
    EXPECT_FALSE(tooFar.ReadInt(i));
}

TEST(StateStream, NonFiniteFloatsAreRefusedOnReading) {
    StateWriter writer;
    writer.BeginView(1);
    writer.WriteFloat(std::numeric_limits<float>::quiet_NaN());
    // One bad component is enough to refuse the vector, though x is an ordinary number.
    writer.WriteVec2(1.0f, std::numeric_limits<float>::infinity());
    writer.EndView();
    StateRecordsReader records(writer.Records());
    uint32_t id;
    std::string_view payload;
    ASSERT_TRUE(records.Next(id, payload));
    StateRecordReader reader(payload);
    float f;
    EXPECT_FALSE(reader.ReadFloat(f));
    // Skips the five bytes the NaN takes, so that a new reader starts at the vector. If the size
    // of a written float changes, this offset must follow; otherwise the read could fail for
    // another reason and the test would still pass.
    StateRecordReader vec(payload.substr(5));
    float x, y;
    EXPECT_FALSE(vec.ReadVec2(x, y));
}

TEST(StateStream, BrokenFramingIsDetected) {
    struct Case {
        const char* name;
        // Built with explicit lengths, because a zero byte would end a plain literal early.
        std::string bytes;
    } cases[] = {
        {"length_past_end", std::string("\x02\x05\x01", 3)},
        {"view_id_zero", std::string("\x00\x00", 2)},
        {"view_id_negative", std::string("\x03\x00", 2)},
        {"endless_varint", std::string(12, '\xff')},
        {"missing_length", std::string("\x02", 1)},
    };
    for (auto& c : cases) {
        StateRecordsReader records(c.bytes);
        uint32_t id;
        std::string_view payload;
        // Reads on until Next gives up, so the case passes wherever in the bytes the fault is
        // noticed.
        while (records.Next(id, payload)) {
        }
        EXPECT_TRUE(records.Malformed()) << c.name;
    }
}

TEST(StateStream, ABodysPoseAndVelocityStayCompact) {
    // Seventeen bodies of one figure near the arena's middle, moving.
    StateWriter writer;
    // Each body differs a little, as in a real figure: the last one has its x at about 17.145 and
    // its angle at 333.25.
    for (uint32_t i = 0; i < 17; ++i) {
        writer.BeginView(1001 + i);
        writer.WriteVec2(12.345f + float(i) * 0.3f, -4.5f + float(i) * 0.2f);
        writer.WriteFloat(173.25f + float(i) * 10.0f);
        writer.WriteVec2(3.2f, -9.81f);
        writer.EndView();
    }
    // Includes ids and framing. Five bare 4-byte floats would already take 20 bytes, so the
    // encoding has to save on the values what it spends on the rest: 340 bytes at most for all 17
    // bodies.
    double perBody = double(writer.Records().size()) / 17;
    EXPECT_LE(perBody, 20.0);  // leaves room for the message framing within 24 bytes a body
}

}  // namespace
}  // namespace Engine
