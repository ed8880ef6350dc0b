// Kept apart from the rest of the back end: the X11 headers define names
// (None, Bool, Status ...) that collide with the toolkit's.
#include "platform/ui/qt/qt_x_window.h"

#include <QGuiApplication>
#include <cstring>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>
#include <xcb/xproto.h>

namespace zvk::ui {

namespace {

struct Names {
    xcb_atom_t protocols = 0;
    xcb_atom_t delete_window = 0;
    int pointer_extension = -1;  // the input extension's major opcode
};
Names names;

// The input extension's own event numbers and the place of the window in
// its device events (after type, extension, sequence, length, event type,
// device, time, detail and root).
constexpr std::uint16_t kXiButtonPress = 4;
constexpr std::size_t kXiEventWindowAt = 24;

}  // namespace

void qt_x_events_learn() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (display == nullptr) return;
    names.protocols = static_cast<xcb_atom_t>(XInternAtom(display, "WM_PROTOCOLS", False));
    names.delete_window = static_cast<xcb_atom_t>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    int opcode = 0, first_event = 0, first_error = 0;
    if (XQueryExtension(display, "XInputExtension", &opcode, &first_event, &first_error)) names.pointer_extension = opcode;
}

QtXEvent qt_x_event(const void* event) {
    QtXEvent out;
    const auto* any = static_cast<const xcb_generic_event_t*>(event);
    switch (any->response_type & 0x7F) {
    case XCB_BUTTON_PRESS:
        out.kind = QtXEvent::kPress;
        out.window = static_cast<const xcb_button_press_event_t*>(event)->event;
        break;
    case XCB_CLIENT_MESSAGE: {
        const auto* m = static_cast<const xcb_client_message_event_t*>(event);
        if (names.protocols != 0 && m->format == 32 && m->type == names.protocols &&
            m->data.data32[0] == names.delete_window) {
            out.kind = QtXEvent::kCloseAsked;
            out.window = m->window;
        }
        break;
    }
    case XCB_GE_GENERIC: {
        const auto* ge = static_cast<const xcb_ge_generic_event_t*>(event);
        if (names.pointer_extension >= 0 && ge->extension == names.pointer_extension &&
            ge->event_type == kXiButtonPress) {
            out.kind = QtXEvent::kPress;
            std::memcpy(&out.window, static_cast<const char*>(event) + kXiEventWindowAt, sizeof out.window);
        }
        break;
    }
    default: break;
    }
    return out;
}

void qt_x_forbid_close(std::uint32_t window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (display == nullptr || window == 0) return;
    const Atom hints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    // Flags (functions and decorations given), functions (move), the
    // decorations the toolkit asks for a dialog (border, title, menu),
    // input mode, status.
    constexpr unsigned long kFunctions = 1, kDecorations = 2, kMove = 4;
    constexpr unsigned long kBorder = 2, kResizeBorder = 4, kTitle = 8, kMenu = 16;
    const long value[5] = {long(kFunctions | kDecorations), long(kMove), long(kBorder | kResizeBorder | kTitle | kMenu),
                           0, 0};
    XChangeProperty(display, static_cast<Window>(window), hints, hints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value), 5);
    XFlush(display);
}

}  // namespace zvk::ui
