#include "platform/ui/TextField.h"

#include "tests/platform/ui/UiTestSupport.h"

using namespace Engine;
using namespace UiTesting;

namespace {

// Two fields side by side and a button below; the first field's text graphic and placeholder.
struct TextFieldTest : UiFixture {
    Canvas& canvas = MakeCanvas();
    TextField& field = MakeField("Field", {100, 300});
    TextField& other = MakeField("Other", {400, 300});
    Button& button = MakeButton("Button", canvas, {100, 100});
    Text& shown = *field.GetTransform().Find("Text")->GetGameObject().GetComponent<Text>();
    GameObject& placeholder = field.GetTransform().Find("Placeholder")->GetGameObject();
    int changes = 0, submits = 0;

    TextFieldTest() {
        field.OnValueChanged().AddListener([this] { ++changes; });
        field.OnSubmit().AddListener([this] { ++submits; });
        rt.Step();
    }
    TextField& MakeField(const std::string& name, Vec2 at) {
        Placement p{{0, 0}, {0, 0}, {0, 0}, {200, 40}, at};
        Image& image = Make<Image>(name, canvas, p);
        Text& text = Make<Text>("Text", image);
        Text& hint = Make<Text>("Placeholder", image);
        hint.SetText("Type here");
        TextField& made = image.GetGameObject().AddComponent<TextField>();
        FieldVisitorWriter(made, text, hint);
        return made;
    }
    // The fields' graphics are scene data; this sets them as a scene would.
    static void FieldVisitorWriter(TextField& field, Text& text, Text& hint);
    void Typed(const std::string& text, int backspaces = 0, bool submit = false) {
        Pointer().InjectText(text);
        for (int i = 0; i < backspaces; ++i) {
            Pointer().InjectKeyDown(Key::Backspace);
            rt.Step();
        }
        if (submit) Pointer().InjectKeyDown(Key::Return);
        rt.Step();
    }
};

void TextFieldTest::FieldVisitorWriter(TextField& field, Text& text, Text& hint) {
    field.SetGraphics(&text, &hint);
}

}  // namespace

TEST_F(TextFieldTest, TypingGoesToTheFieldPressedLastAndNowhereWithoutOne) {
    Typed("lost");
    EXPECT_EQ(field.GetText(), "");
    Tap({150, 320});
    EXPECT_TRUE(field.IsFocused());
    EXPECT_FALSE(placeholder.IsActiveSelf());
    Typed("Mi");
    Typed("ka");
    EXPECT_EQ(field.GetText(), "Mika");
    EXPECT_EQ(shown.GetText(), std::string("Mika") + TextField::CARET);
    EXPECT_EQ(changes, 2);
    Tap({450, 320});
    EXPECT_FALSE(field.IsFocused());
    EXPECT_TRUE(other.IsFocused());
    Typed("Jo");
    EXPECT_EQ(field.GetText(), "Mika");
    EXPECT_EQ(other.GetText(), "Jo");
    EXPECT_EQ(shown.GetText(), "Mika") << "no caret once the focus went";
    Tap({150, 125});  // the button takes no typing
    EXPECT_EQ(rt->Static<UiSystem>().FocusedSelectable(), nullptr);
    EXPECT_FALSE(rt->Static<Input>().IsTextEntry());
}

// Whole characters only, within the limit; Backspace takes a whole character; Return submits
// and ends the focus.
TEST_F(TextFieldTest, TextIsEditedByWholeCharactersWithinTheLimit) {
    field.SetCharacterLimit(5);
    Tap({150, 320});
    struct Case {
        const char* name;
        std::string typed;
        int backspaces;
        std::string after;
    } cases[] = {
        {"control characters dropped", "a\tb\x01", 0, "ab"},
        {"a two-byte character", "\xC3\xA9", 0, "ab\xC3\xA9"},
        {"backspace takes the whole character", "", 1, "ab"},
        {"a broken sequence and what follows are dropped", "\xC3z", 0, "ab"},
        {"up to the limit, never half a character", "cd\xC3\xA9", 0, "abcd"},
        {"backspace on an empty field", "", 5, ""},
        {"text again", "xyz", 0, "xyz"},
    };
    for (const Case& c : cases) {
        Typed(c.typed, c.backspaces);
        EXPECT_EQ(field.GetText(), c.after) << c.name;
    }
    EXPECT_FALSE(placeholder.IsActiveSelf()) << "focused: no placeholder";
    // Fast typing: several presses of Backspace within one frame each take a character.
    Pointer().InjectKeyDown(Key::Backspace);
    Pointer().InjectKeyDown(Key::Backspace);
    rt.Step();
    EXPECT_EQ(field.GetText(), "x");
    Typed("Zed", 1, true);
    EXPECT_EQ(field.GetText(), "Zed");
    EXPECT_EQ(submits, 1);
    EXPECT_FALSE(field.IsFocused());
    EXPECT_EQ(shown.GetText(), "Zed");
}

// While a field takes typing, M is a letter, not the mute key.
TEST_F(TextFieldTest, LetterKeysAreTextWhileAFieldIsFocused) {
    Pointer().InjectKeyDown(Key::M);
    rt.Step();
    EXPECT_TRUE(Pointer().GetKeyDown(Key::M));
    Tap({150, 320});
    Pointer().InjectKeyDown(Key::M);
    Pointer().InjectText("m");
    rt.Step();
    EXPECT_FALSE(Pointer().GetKeyDown(Key::M));
    EXPECT_EQ(field.GetText(), "m");
}

TEST_F(TextFieldTest, ADisabledFieldLosesTheFocusAndTakesNoTyping) {
    Tap({150, 320});
    field.SetInteractable(false);
    Typed("x");
    EXPECT_EQ(field.GetText(), "");
    EXPECT_FALSE(field.IsFocused());
    EXPECT_TRUE(placeholder.IsActiveSelf());
}
