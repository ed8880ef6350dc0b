// The control peers on the toolkit: each is the toolkit's own widget (see
// platform/ui/README.md for which), placed in the widget the back end
// shows the parent window with (Backend::native_widget), or, without one,
// kept off the screen.  The widget's signals become messages posted to
// the owner; the toolkit never calls engine or model code.  This header
// names no toolkit type.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/peers.h"

namespace zvk::ui {

// The property a peer's widget carries: its control window's handle, so
// the back end knows the window of a widget that stands outside its
// window's own widget (a control a tool bar holds).
inline constexpr char kPeerWindowProperty[] = "zvkPeerWindow";

// The factory of the toolkit's peers.  The toolkit's application object
// must exist (a connected QtBackend) before a peer is made.
PeerFactory& qt_peer_factory();
// Paints a peer's widget now, off the screen, as the toolkit would paint
// it on the next round (tests of drawn items); false when it has none.
bool qt_paint_peer(ControlPeer& peer);
// What a peer's widget shows now, painted by the toolkit as on the screen
// (tests): its pixels row by row as 0xRRGGBB; false when it has none.
bool qt_peer_pixels(ControlPeer& peer, std::vector<std::uint32_t>* pixels);
// Where a peer's widget stands: the widget holding it and its rectangle
// there (tests); false when it has no widget.
bool qt_peer_place(ControlPeer& peer, void** holder, Rect* rect);
// Where the items of a menu bar or popup menu peer stand in its widget,
// in the order of its view's items (tests); false for other peers.
bool qt_menu_item_places(ControlPeer& peer, std::vector<Rect>* places);
// The same for the items of the popup `handle` inside a menu peer.
bool qt_popup_item_places(ControlPeer& peer, std::uint32_t handle, std::vector<Rect>* places);
// A key pressed in the open popup on top (the peer's or a submenu it
// opened), and the text of the item then active there (empty: none) for
// tests; false when no popup is open.
bool qt_menu_key(ControlPeer& peer, std::uint32_t vk, std::string* active);
// Where the toolkit lays out a button of an MDI sub-window's title bar
// (SC_CLOSE, SC_MINIMIZE, SC_MAXIMIZE or SC_RESTORE), in the client
// coordinates of the area's top-level window (tests); false when the
// sub-window has no such button.
bool qt_mdi_title_button(MdiAreaPeer& peer, int number, std::uint32_t command, Rect* place);
// Whether the keyboard of the peer's window goes into its widget (tests);
// false when it has none.
bool qt_peer_has_keyboard(ControlPeer& peer);
// The user types `text` into a peer's widget (tests): a key with its
// character each, to the part of the widget that has the keyboard (the
// widget when none has); false when it has no widget.
bool qt_peer_type(ControlPeer& peer, const std::string& text);
// Has the toolkit move its keyboard into the peer's widget on its next
// round, as a user's click into it does (tests); false when it has none.
bool qt_toolkit_focus(ControlPeer& peer);
// What a peer's widget shows (tests): its class, its text (a button's,
// a label's, a group box's title, a spin box's field), whether it is
// enabled, shown, checked and a default button, and whether a label shows
// a picture; false when it has no widget.
struct QtWidgetState {
    std::string class_name;
    std::string text;
    bool enabled = false;
    bool visible = false;
    bool checked = false;
    bool is_default = false;
    bool picture = false;
    // A scroll bar of the widget's own shows.
    bool scroll_bar = false;
    // A scroll bar's thumb, in pixels along the bar.
    int thumb_length = 0;
    // The widget's font draws lines under and through its text.
    bool underline = false;
    bool strikeout = false;
    // A label's text as marked up when it shows more than plain text (its
    // mnemonic underlined); `text` is then the text shown.
    std::string markup;
    // A label wraps its text at word breaks.
    bool word_wrap = false;
};
bool qt_peer_state(ControlPeer& peer, QtWidgetState* out);

// The pointer resting at a point of a peer's widget, as the toolkit tells
// it (tests): the text of the tool tip the toolkit shows then, empty for
// none.
std::string qt_rest_pointer(ControlPeer& peer, Point at);

}  // namespace zvk::ui
