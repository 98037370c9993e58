/*
 * Checks that generators with equal seeds stay in step, that values keep to their ranges, and that
 * HSV colours convert as expected.
 */
#include <gtest/gtest.h>

#include "platform/runtime/Random.h"

using namespace Engine;

TEST(Random, SameSeedSameSequenceAndValuesStayInRange) {
    Random a(7), b(7);
    for (int i = 0; i < 1000; ++i) {
        float f = a.Range(-2.0f, 3.0f);
        EXPECT_EQ(f, b.Range(-2.0f, 3.0f));
        EXPECT_GE(f, -2.0f);
        EXPECT_LE(f, 3.0f);
        int n = a.Range(0, 5);
        EXPECT_EQ(n, b.Range(0, 5));
        EXPECT_GE(n, 0);
        EXPECT_LT(n, 5) << "the upper end of an int range is exclusive";
        EXPECT_LE(a.InsideUnitCircle().Length(), 1.0f + 1e-6f);
        // Drawn and thrown away so that b consumes as much of its sequence as a; otherwise the
        // next comparison would fail.
        b.InsideUnitCircle();
    }
    EXPECT_EQ(a.Range(4, 4), 4);
}

TEST(Random, ColorHsvFollowsHueSaturationValue) {
    Random r(1);
    Color red = r.ColorHSV(0, 0, 1, 1, 1, 1);
    EXPECT_FLOAT_EQ(red.r, 1);
    EXPECT_FLOAT_EQ(red.g, 0);
    EXPECT_FLOAT_EQ(red.b, 0);
    // Arguments are minimum and maximum pairs. Saturation 0 gives grey whatever the hue.
    Color grey = r.ColorHSV(0, 1, 0, 0, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(grey.r, 0.5f);
    EXPECT_FLOAT_EQ(grey.g, 0.5f);
    EXPECT_FLOAT_EQ(grey.a, 1);
    Color green = Color::HSVToRGB(1.0f / 3.0f, 1, 1);
    EXPECT_NEAR(green.g, 1, 1e-5);
    EXPECT_NEAR(green.r, 0, 1e-5);
}
