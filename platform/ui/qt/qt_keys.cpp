// The toolkit's keys and the facade's virtual keys, both ways.
#include "platform/ui/qt/qt_keys.h"

#include <QKeyEvent>

#include "platform/ui/messages.h"

namespace zvk::ui {

namespace {

// Translates key codes in both directions, computing letters, digits and function keys by their
// distance from the start of the range and looking up the others in one table. Both directions
// take the first fitting entry. Two virtual keys, VK_TAB and VK_RETURN, are reached from two
// toolkit keys each, so the way back leaves out Key_Backtab and Key_Enter; another such pair would
// need the same care.
struct KeyMapping {
    int key;
    std::uint32_t vk;
    bool extended;  // an extended key (not on the numeric keypad)
};

// Toolkit keys that have a virtual key of their own.
constexpr KeyMapping kKeys[] = {
    {Qt::Key_Backspace, VK_BACK, false},  {Qt::Key_Tab, VK_TAB, false},
    {Qt::Key_Backtab, VK_TAB, false},     {Qt::Key_Return, VK_RETURN, false},
    {Qt::Key_Enter, VK_RETURN, true},     {Qt::Key_Shift, VK_SHIFT, false},
    {Qt::Key_Control, VK_CONTROL, false}, {Qt::Key_Alt, VK_MENU, false},
    {Qt::Key_Pause, VK_PAUSE, false},     {Qt::Key_Escape, VK_ESCAPE, false},
    {Qt::Key_Space, VK_SPACE, false},     {Qt::Key_PageUp, VK_PRIOR, true},
    {Qt::Key_PageDown, VK_NEXT, true},    {Qt::Key_End, VK_END, true},
    {Qt::Key_Home, VK_HOME, true},        {Qt::Key_Left, VK_LEFT, true},
    {Qt::Key_Up, VK_UP, true},            {Qt::Key_Right, VK_RIGHT, true},
    {Qt::Key_Down, VK_DOWN, true},        {Qt::Key_Insert, VK_INSERT, true},
    {Qt::Key_Delete, VK_DELETE, true},    {Qt::Key_Clear, VK_CLEAR, false},
    {Qt::Key_Menu, VK_APPS, true},        {Qt::Key_NumLock, VK_NUMLOCK, false},
    {Qt::Key_CapsLock, VK_CAPITAL, false}, {Qt::Key_ScrollLock, VK_SCROLL, false},
    {Qt::Key_Asterisk, VK_MULTIPLY, false}, {Qt::Key_Plus, VK_ADD, false},
    {Qt::Key_Minus, VK_SUBTRACT, false},  {Qt::Key_Period, VK_DECIMAL, false},
    {Qt::Key_Slash, VK_DIVIDE, false},
};

}  // namespace

// Returns 0 for a key without a virtual key, and writes extended in every case. Home is extended
// on the main keyboard but not on the keypad, while Key_Enter stays extended there.
std::uint32_t qt_virtual_key(const QKeyEvent& e, bool& extended) {
    const int key = e.key();
    const bool keypad = (e.modifiers() & Qt::KeypadModifier) != 0;
    extended = false;
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<std::uint32_t>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return keypad ? VK_NUMPAD0 + static_cast<std::uint32_t>(key - Qt::Key_0)
                      : static_cast<std::uint32_t>('0' + (key - Qt::Key_0));
    // Counted from the first key: F5 is VK_F1 + 4. F13 and above are not in the table either and
    // end as 0.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return VK_F1 + static_cast<std::uint32_t>(key - Qt::Key_F1);
    for (const KeyMapping& m : kKeys) {
        if (m.key != key) continue;
        // The operator keys are keys of their own only on the keypad.
        const bool keypad_only = m.vk >= VK_MULTIPLY && m.vk <= VK_DIVIDE;
        // Plus on the keypad gives VK_ADD, but on the main keyboard 0.
        if (keypad_only && !keypad) return 0;
        // The edit and cursor keys of the keypad are not extended.
        extended = m.extended && !(keypad && m.key != Qt::Key_Enter);
        return m.vk;
    }
    return 0;
}

// Works from the code alone, so the keypad is lost: VK_ADD gives Key_Plus without a modifier, and
// VK_NUMPAD0 gives Key_unknown.
int qt_key_of(std::uint32_t vk) {
    if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + static_cast<int>(vk - 'A');
    if (vk >= '0' && vk <= '9') return Qt::Key_0 + static_cast<int>(vk - '0');
    if (vk >= VK_F1 && vk <= VK_F12) return Qt::Key_F1 + static_cast<int>(vk - VK_F1);
    for (const KeyMapping& m : kKeys)
        if (m.vk == vk && m.key != Qt::Key_Backtab && m.key != Qt::Key_Enter) return m.key;
    return Qt::Key_unknown;
}


}  // namespace zvk::ui
