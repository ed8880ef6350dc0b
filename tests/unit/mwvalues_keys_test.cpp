// Key and pointer-button names.
#include <gtest/gtest.h>
#include <string>

#include "mwapi/values/keys.h"

namespace zvk::mw {
namespace {

// Turns key and button names into one 16-bit code, a key number with modifier flags, and back into
// text. Codes built from input events are compared with parsed ones, because a shortcut is found
// by plain equality of the two. Key names that stand for a character depend on a layout table
// shared by the whole process. Buttons use the same code type and flags, with their own small
// numbers.
constexpr uint16_t kCtrl = KeyCode::kCtrl, kShift = KeyCode::kShift, kAlt = KeyCode::kAlt,
                   kExt = KeyCode::kExtended, kNoKey = KeyCode::kNoKey;

TEST(MwKeys, NamesParseAndFormatBack) {
    struct Case {
        const char* text;
        uint16_t code;
        const char* formatted;
    };
    const Case cases[] = {
        {"CTRL+F5", 116 | kCtrl, "CTRL+F5"},
        {"ALT", 18, "ALT"},
        {"SHIFT", 16, "SHIFT"},
        {"SHIFT+ENTER", 13 | kShift, "SHIFT+ENTER"},
        {"SHIFT+NUMENTER", 13 | kExt | kShift, "SHIFT+NUMENTER"},
        {"Z65", 65, "A"},
        {"A", 65, "A"},
        {"CTRL+SHIFT+ALT+DEL", 46 | kExt | kCtrl | kShift | kAlt, "ALT+CTRL+SHIFT+DEL"},
        {"F24", 135, "F24"},
        {"NUM7", 103, "NUM7"},
        {"COMMA", 188, ","},
        {"CTRL+,", 188 | kCtrl, "CTRL+,"},
        {"NUMDEL", 46, "NUMDEL"},
        {"Z200", 200, "Z200"},
        {"BREAK", 3, "BREAK"},
        {"CTRL+A+IGNORED", 65 | kCtrl, "CTRL+A"},
    };
    // Modifiers come out as ALT, CTRL, SHIFT whatever the input order, and "Z65" comes back as
    // "A". The extended flag separates twin keys: NUMENTER has it and ENTER does not, but DEL has
    // it and NUMDEL does not.
    for (const Case& c : cases) {
        KeyCode k;
        ASSERT_TRUE(parse_key(c.text, k)) << c.text;
        EXPECT_EQ(k.code, c.code) << c.text;
        EXPECT_EQ(format_key(k), c.formatted) << c.text;
    }
}

TEST(MwKeys, NamesThatMatchNoKey) {
    for (const char* t : {"PF2", "FIND", "RET", "ALTR+A", "COMMAND", "\xA7"}) {
        KeyCode k;
        ASSERT_TRUE(parse_key(t, k)) << t;
        // These names are accepted, but the flag marks them as a key that no press can match.
        EXPECT_TRUE(k.code & kNoKey) << t;
        EXPECT_NE(k, key_from_event(65, false, false, false, false)) << t;
    }
}

TEST(MwKeys, RefusedNames) {
    for (const char* t : {"", "CTRL+", "ALT+CTRL", "F25", "F0", "Z256", "ctrl+A", "+A", "CTRL+FOO", "CTRL+++",
                          "PF5", "NUM10", "SHIFT+Z99999999999"}) {
        // The old code 1 must survive a refusal, even if a modifier was read before the bad part.
        KeyCode k{1};
        EXPECT_FALSE(parse_key(t, k)) << t;
        EXPECT_EQ(k.code, 1) << t;
    }
}

TEST(MwKeys, PlusKeyFollowsTheLayout) {
    KeyCode k;
    // The first plus sign separates and the second is the key's name.
    ASSERT_TRUE(parse_key("CTRL++", k));
    EXPECT_EQ(k.code, kCtrl | kNoKey);  // the US layout has no key named "+"
    KeyCharTable layout = default_key_chars();
    layout[187] = '+';
    set_key_chars(layout);
    ASSERT_TRUE(parse_key("CTRL++", k));
    EXPECT_EQ(k.code, 187 | kCtrl);
    EXPECT_EQ(format_key(k), "CTRL++");
    // The table outlives this test, so the default has to be put back for the others.
    set_key_chars(default_key_chars());
}

TEST(MwKeys, EventCodes) {
    EXPECT_EQ(key_from_event(116, false, false, true, false).code, 116 | kCtrl);
    // A modifier key does not carry its own flag; otherwise its press would differ from the parsed
    // name "CTRL", as "ALT" and "SHIFT" parse to a bare number.
    EXPECT_EQ(key_from_event(17, false, false, true, false).code, 17);  // Ctrl itself
    EXPECT_EQ(key_from_event(3, false, false, true, false).code, 3);    // Break comes with Ctrl
    EXPECT_EQ(key_from_event(13, true, false, false, true).code, 13 | kExt | kShift);
    KeyCode k;
    ASSERT_TRUE(parse_key("SHIFT+NUMENTER", k));
    EXPECT_EQ(k, key_from_event(13, true, false, false, true));
}

TEST(MwKeys, LocalNamesAndMenuShortcuts) {
    struct Case {
        const char* text;
        const char* local;
        const char* shortcut;  // as a menu item shows it
    };
    const Case cases[] = {
        {"CTRL+F5", "Ctrl+F5", "Ctrl+F5"},
        {"ALT+SHIFT+PAGEUP", "Alt+Shift+PgUp", "Alt+Shift+PgUp"},
        {"CTRL+N", "Ctrl+N", "Ctrl+N"},
        {"SHIFT+ALT+CTRL+DEL", "Alt+Ctrl+Shift+Del", "Ctrl+Alt+Shift+Del"},
        {"PAGEDOWN", "PgDn", "PgDown"},
        {"BACKSPC", "BkSpc", "Backspace"},
        {"ENTER", "Enter", "Return"},
        {"NUMENTER", "Enter", "Enter"},
        {"NUM0", "Num0", "Num0"},
        {"Q", "Q", "Q"},
        {"ESC", "Esc", "Esc"},
        {"PF1", "", ""},
        {"Z255", "", "Z255"},
    };
    // The two forms differ in more than words: the local one puts Alt before Ctrl, the shortcut
    // puts Ctrl first. ENTER and NUMENTER are both "Enter" locally but differ in a shortcut. "PF1"
    // matches no key and is empty in both.
    for (const Case& c : cases) {
        KeyCode k;
        ASSERT_TRUE(parse_key(c.text, k)) << c.text;
        EXPECT_EQ(format_key_local(k), c.local) << c.text;
        EXPECT_EQ(format_key_shortcut(k), c.shortcut) << c.text;
    }
}

TEST(MwButtons, ButtonNamesAndStates) {
    KeyCode b;
    ASSERT_TRUE(parse_button("CTRL+SHIFT+PB3", b));
    // The number is one less than in the name: PB3 is 2.
    EXPECT_EQ(b.code, 2 | kCtrl | kShift);
    EXPECT_EQ(format_button(b), "CTRL+SHIFT+PB3");
    EXPECT_EQ(b, button_from_event(2, false, true, true));
    ASSERT_TRUE(parse_button("PB1+X", b));
    // PB1 is code 0, so zero is a real button; that is why a missing button is reported as -1
    // below. Text after the button name is ignored.
    EXPECT_EQ(b.code, 0);
    for (const char* bad : {"", "CTRL", "CTRL+", "PB4", "pb1", "A+PB1"})
        EXPECT_FALSE(parse_button(bad, b)) << bad;
    EXPECT_EQ(format_button(KeyCode{3}), "");

    EXPECT_EQ(format_button_state(kLeftButton | kRightButton | kMiddleButton), "PB1,PB2,PB3");
    EXPECT_EQ(format_button_state(kRightButton), "PB3");
    EXPECT_EQ(format_button_state(0), "");
    EXPECT_EQ(button_from_flags(kMiddleButton), 1);
    EXPECT_EQ(button_from_flags(kLeftButton), 0);
    EXPECT_EQ(button_from_flags(kRightButton | 4), 2);  // other key-state bits do not count
    // Two buttons at once name no single button, so the answer is the same as for none.
    EXPECT_EQ(button_from_flags(kLeftButton | kRightButton), -1);
    EXPECT_EQ(button_from_flags(0), -1);
}

}  // namespace
}  // namespace zvk::mw
