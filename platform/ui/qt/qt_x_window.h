// X11 matters of the toolkit's windows that the toolkit does not cover.
// What it drops of the X events that come to a window a modal dialog of
// its own blocks: a press of a pointer button and the window manager's
// close request, which it hands to nobody while the dialog runs; the back
// end reads them from the display connection.  And a dialog without a
// close box: the toolkit asks the window manager for every function when
// it asks for none of minimise, maximise and close.
// Kept apart from the rest of the back end: the X11 headers define names
// that collide with the toolkit's.
#pragma once

#include <cstdint>

namespace zvk::ui {

struct QtXEvent {
    enum Kind { kOther, kPress, kCloseAsked };
    Kind kind = kOther;
    std::uint32_t window = 0;  // the X window the event came to
};

// Learns the names the events are read by (the close request's atoms, the
// pointer extension's number) from the display; nothing on a platform that
// is not X11.  Called once a display is connected.
void qt_x_events_learn();

// `event` is one of the display connection's events as the toolkit hands
// them to a native event filter ("xcb_generic_event_t").
QtXEvent qt_x_event(const void* event);

// Asks the window manager to offer no close for a top-level window made
// already (and moving it only): no close box, no close from its menu or
// keys.  Nothing on a platform that is not X11.
void qt_x_forbid_close(std::uint32_t window);

}  // namespace zvk::ui
