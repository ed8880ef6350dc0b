// Key and pointer-button names: the 16-bit key code behind ACCELERATOR,
// the KEY of keyboard events, PBUTTON and the buttons of pointer events,
// with its parser and its two formatters (the window system's names, and
// the local names a user reads).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zvk::mw {

// Low byte: the virtual-key code, or for a pointer button its number (0
// PB1, 1 PB2, 2 PB3).
struct KeyCode {
    enum : uint16_t {
        kShift = 256,
        kCtrl = 512,
        kAlt = 1024,
        kExtended = 2048,  // the second ENTER, arrows and editing keys off the pad
        kNoKey = 4096,     // a valid name that no key produces: never matches
    };
    uint16_t code = kNoKey;

    int virtual_key() const { return code & 0xFF; }
    bool operator==(const KeyCode&) const = default;
};

// The character each virtual key types (0 for none), as the keyboard
// layout names its keys.  The default is the US layout: the blank, digits,
// capital letters and the punctuation keys.  The display rebuilds it when
// its OEM mode changes; set_key_chars installs another layout.
using KeyCharTable = std::array<char, 256>;
const KeyCharTable& default_key_chars();
const KeyCharTable& key_chars();
void set_key_chars(const KeyCharTable& table);

// The code of a key event.  Shift, Ctrl and Alt themselves (16-18) carry no
// further bits; Break (3) never carries Ctrl, with which it is reported.
KeyCode key_from_event(int virtual_key, bool extended, bool alt, bool ctrl, bool shift);
// A key name: modifiers joined by "+" then the key ("CTRL+F5", "CTRL++",
// "SHIFT+NUMENTER", "Z65", "A"); a lone modifier is that key itself.
// Answers false for a name it refuses.  Pieces after the key are ignored.
bool parse_key(std::string_view text, KeyCode& out);
// The window system's name of a code.
std::string format_key(KeyCode k);
// The local name a user reads ("Ctrl+F5"); empty for a code without a key
// or without a name.
std::string format_key_local(KeyCode k);
// A shortcut as the desktop's menus show one: Ctrl, Alt and Shift in that
// order, then the key by its desktop name ("Ctrl+N", "Ctrl+Shift+Del",
// "PgDown", "F5"); the window system's name for a key without one.
std::string format_key_shortcut(KeyCode k);

// Pointer buttons: modifiers joined by "+" then "PB1", "PB2" or "PB3".
KeyCode button_from_event(int button, bool alt, bool ctrl, bool shift);
bool parse_button(std::string_view text, KeyCode& out);
// Empty for a button number above 2.
std::string format_button(KeyCode k);

// The buttons held during a pointer event, from the state bits of the
// message (1 left, 2 right, 16 middle): "PB1", "PB2" (middle), "PB3"
// (right), in this order, separated by commas.
enum : unsigned { kLeftButton = 1, kRightButton = 2, kMiddleButton = 16 };
std::string format_button_state(unsigned state_bits);
// 0, 1 or 2 when only the left, middle or right button is down, else -1.
int button_from_flags(unsigned state_bits);

}  // namespace zvk::mw
