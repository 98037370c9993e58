/*
 * Gives the UI's rectangles, margins and enumerations one way in and out of JSON. A FieldCodec
 * specialization for an enumeration inherits Read and Write from one shared template, which looks
 * names up in a table indexed by the enumerator's value, so declaration order and table order must
 * agree. Reads return false with a message in error and leave the target as it was; writes prefer
 * the name. RectOffset has its own codec because it travels as an array of four integers.
 */
#pragma once
// Small value types of the UI toolkit (rectangles, paddings, the enumerations its components
// use) and their JSON forms. Enumerations read as their name ("MiddleCenter") or their number.

#include <array>
#include <string>
#include <string_view>

#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/Math.h"

namespace Engine {

// An axis-aligned rectangle: lower-left corner and size.
struct Rect {
    // y grows upward: the corner is the lower left, so y + height is the top edge.
    float x = 0, y = 0, width = 0, height = 0;

    constexpr Vec2 Min() const { return {x, y}; }
    constexpr Vec2 Max() const { return {x + width, y + height}; }
    constexpr Vec2 Size() const { return {width, height}; }
    constexpr Vec2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    // All four edges count as inside, so a point on the border shared by two touching rectangles
    // is in both. A zero-sized rectangle still contains its corner; one with a negative width or
    // height contains nothing.
    constexpr bool Contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height; }
    constexpr bool operator==(const Rect&) const = default;
};

// Inner margins of a layout group, in canvas units. JSON: [left, right, top, bottom].
struct RectOffset {
    int left = 0, right = 0, top = 0, bottom = 0;
    constexpr bool operator==(const RectOffset&) const = default;
};

// Where content sits inside a rectangle.
enum class TextAnchor {
    // The order is arithmetic, not just a list: value / 3 is the row from the top and value % 3
    // the column from the left. MiddleRight is 5, so row 1, column 2. Reordering breaks both
    // fraction functions and the name table.
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};
// 0 left, 0.5 centre, 1 right.
float HorizontalFraction(TextAnchor anchor);
// 0 top, 0.5 middle, 1 bottom (measured downward from the top edge).
float VerticalFractionFromTop(TextAnchor anchor);

enum class FontStyle { Normal, Bold };

enum class ImageType { Simple, Filled };
enum class FillMethod { Horizontal, Vertical };
// The outline an image fills inside its rectangle; arrows point along the rectangle's +x.
enum class ImageShape { Rectangle, Ellipse, Arrow };

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
enum class ScreenMatchMode { MatchWidthOrHeight, Expand, Shrink };

enum class LayoutAxis { Horizontal, Vertical };

// The member names of each enumeration, in value order.
template <class E>
struct UiEnumNames;

// The names go in by position, and the array's length becomes the upper bound for numbers in JSON.
// A new enumerator needs its name at the same index here, or names read as the wrong value.
#define KNOCKOFF_UI_ENUM_NAMES(E, ...)                                        \
    template <>                                                               \
    struct UiEnumNames<E> {                                                   \
        static constexpr std::array NAMES = {__VA_ARGS__};                    \
    }

KNOCKOFF_UI_ENUM_NAMES(TextAnchor, std::string_view("UpperLeft"), std::string_view("UpperCenter"),
                       std::string_view("UpperRight"), std::string_view("MiddleLeft"),
                       std::string_view("MiddleCenter"), std::string_view("MiddleRight"),
                       std::string_view("LowerLeft"), std::string_view("LowerCenter"),
                       std::string_view("LowerRight"));
KNOCKOFF_UI_ENUM_NAMES(FontStyle, std::string_view("Normal"), std::string_view("Bold"));
KNOCKOFF_UI_ENUM_NAMES(ImageType, std::string_view("Simple"), std::string_view("Filled"));
KNOCKOFF_UI_ENUM_NAMES(FillMethod, std::string_view("Horizontal"), std::string_view("Vertical"));
KNOCKOFF_UI_ENUM_NAMES(ImageShape, std::string_view("Rectangle"), std::string_view("Ellipse"),
                       std::string_view("Arrow"));
KNOCKOFF_UI_ENUM_NAMES(SliderDirection, std::string_view("LeftToRight"), std::string_view("RightToLeft"),
                       std::string_view("BottomToTop"), std::string_view("TopToBottom"));
KNOCKOFF_UI_ENUM_NAMES(ScaleMode, std::string_view("ConstantPixelSize"), std::string_view("ScaleWithScreenSize"));
KNOCKOFF_UI_ENUM_NAMES(ScreenMatchMode, std::string_view("MatchWidthOrHeight"), std::string_view("Expand"),
                       std::string_view("Shrink"));

#undef KNOCKOFF_UI_ENUM_NAMES

// Shared by the enumerations below; E needs a UiEnumNames specialization and values that run from
// 0 without gaps, since a value doubles as an index.
template <class E>
struct UiEnumCodec {
    static bool Read(const Json& j, E& v, AssetContext&, std::string& error) {
        const auto& names = UiEnumNames<E>::NAMES;
        // A number with a fraction part, such as 1.0, is not an integer here and ends in the error
        // that lists the names.
        if (j.is_number_integer()) {
            auto n = j.get<int64_t>();
            // The check comes before the cast, so no value without a name gets into v. An unsigned
            // number too big for int64_t turns negative in the conversion and is refused too.
            if (n < 0 || n >= int64_t(names.size())) return error = "value out of range", false;
            v = E(n);
            return true;
        }
        if (j.is_string()) {
            std::string s = j.get<std::string>();
            // The match is exact, including case: "bold" is refused for FontStyle, and so is the
            // text "1".
            for (size_t i = 0; i < names.size(); ++i)
                if (names[i] == s) return v = E(i), true;
        }
        // Builds the list for the message from the same table; for FontStyle it reads "expected
        // one of Normal, Bold".
        std::string expected;
        for (auto name : names) expected += (expected.empty() ? "" : ", ") + std::string(name);
        return error = "expected one of " + expected, false;
    }
    static Json Write(E v, AssetContext&) {
        const auto& names = UiEnumNames<E>::NAMES;
        // A negative value becomes a huge size_t, so this one comparison guards both ends of the
        // table. A value without a name is written as its number.
        return size_t(v) < names.size() ? Json(std::string(names[size_t(v)])) : Json(int64_t(v));
    }
};

// These lines tie each enumeration to the shared codec; another one needs its line here as well as
// its names above.
template <> struct FieldCodec<TextAnchor> : UiEnumCodec<TextAnchor> {};
template <> struct FieldCodec<FontStyle> : UiEnumCodec<FontStyle> {};
template <> struct FieldCodec<ImageType> : UiEnumCodec<ImageType> {};
template <> struct FieldCodec<FillMethod> : UiEnumCodec<FillMethod> {};
template <> struct FieldCodec<ImageShape> : UiEnumCodec<ImageShape> {};
template <> struct FieldCodec<SliderDirection> : UiEnumCodec<SliderDirection> {};
template <> struct FieldCodec<ScaleMode> : UiEnumCodec<ScaleMode> {};
template <> struct FieldCodec<ScreenMatchMode> : UiEnumCodec<ScreenMatchMode> {};

template <>
struct FieldCodec<RectOffset> {
    static bool Read(const Json& j, RectOffset& v, AssetContext&, std::string& error) {
        // The array test has to come first: an object with four members also has size 4, but
        // cannot be indexed by position.
        if (!j.is_array() || j.size() != 4) return error = "expected [left, right, top, bottom]", false;
        // Sides are gathered here first and copied to v after all four pass, so a bad third entry
        // does not leave left and right changed.
        int64_t sides[4] = {};
        for (size_t i = 0; i < 4; ++i) {
            if (!j[i].is_number_integer()) return error = "expected [left, right, top, bottom] as integers", false;
            // Negative margins are allowed. The bounds fit an int, so the casts below lose
            // nothing.
            if (!ReadInteger(j[i], sides[i], -100000, 100000, error)) return false;  // pixels
        }
        v = {int(sides[0]), int(sides[1]), int(sides[2]), int(sides[3])};
        return true;
    }
    static Json Write(const RectOffset& v, AssetContext&) { return Json::array({v.left, v.right, v.top, v.bottom}); }
};

}  // namespace Engine
