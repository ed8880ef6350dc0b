// The toolkit's keys and the facade's virtual keys, both ways: what a key
// event of the toolkit is to the facade, and which toolkit key synthetic
// input and the controls acting on the facade's keys use.
#pragma once
#include <cstdint>

class QKeyEvent;

namespace zvk::ui {

// The virtual key of a toolkit key event; 0 when it has none (the
// character alone then tells what was typed).  `extended` tells an
// extended key (one not on the numeric keypad).
std::uint32_t qt_virtual_key(const QKeyEvent& e, bool& extended);
// The toolkit's key code of a virtual key (the toolkit's "unknown key"
// when it has none).
int qt_key_of(std::uint32_t vk);

}  // namespace zvk::ui
