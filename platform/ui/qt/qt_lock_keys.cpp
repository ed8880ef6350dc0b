// Kept apart from the rest of the back end: the X11 headers define names
// (None, Bool, Status ...) that collide with the toolkit's.
#include "platform/ui/qt/qt_lock_keys.h"

#include <QGuiApplication>

#include "platform/ui/ui.h"

#include <X11/XKBlib.h>

namespace zvk::ui {

std::optional<std::uint8_t> qt_lock_keys() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (display == nullptr) return std::nullopt;
    // The indicators by name: which bit a keyboard map gives each lock
    // differs between maps.
    const struct {
        const char* name;
        std::uint8_t bit;
    } locks[] = {{"Caps Lock", kLockCaps}, {"Num Lock", kLockNum}, {"Scroll Lock", kLockScroll}};
    std::uint8_t on = 0;
    bool any = false;
    for (const auto& lock : locks) {
        const Atom atom = XInternAtom(display, lock.name, True);
        if (atom == 0) continue;
        Bool state = False;
        if (!XkbGetNamedIndicator(display, atom, nullptr, &state, nullptr, nullptr)) continue;
        any = true;
        if (state) on |= lock.bit;
    }
    if (!any) return std::nullopt;
    return on;
}

}  // namespace zvk::ui
