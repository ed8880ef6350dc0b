// The property frame of our controls: a modal dialog on the window layer
// a container lends, holding an object's property pages behind a bar of
// tabs, with OK, Cancel and Apply.
//
// Each page is made from its class identifier, given a site of the frame
// (which lends the layer) and the objects, and activated inside the frame
// the first time its tab is chosen; a page left stays active, hidden, so
// what was typed in it is kept until Apply or OK.  Apply writes every
// changed page to the objects and is enabled only while a page is
// changed; OK applies and closes; Cancel, Escape and the frame's close
// button close without applying; Enter in a page's field (not a multi-line
// box or a list) presses OK.  Tab goes through the shown page's controls,
// then OK, Cancel, Apply and the bar of tabs, where Left and Right choose
// another page; anywhere, Ctrl+Tab and Ctrl+PgDn turn to the next page and
// Ctrl+Shift+Tab and Ctrl+PgUp to the one before, round the ends.
#pragma once
#include <span>
#include <string>

#include "platform/com/property_page.h"
#include "platform/ui/window_layer.h"

namespace zvk::ctl {

// The identifiers of the frame's own controls.
inline constexpr std::uint32_t kFrameApplyId = 0x3021;
inline constexpr std::uint32_t kFrameTabsId = 0x3020;

// Shows the frame owned by `owner` (a top-level window of the layer, or 0)
// titled "<caption> Properties", and returns when it has closed: S_OK,
// E_INVALIDARG without a layer or objects, E_FAIL when no page could be
// made or the frame could not be shown.
com::HRESULT show_property_frame(ui::WindowLayer* layer, ui::Hwnd owner, const std::string& caption,
                                 std::span<com::Unknown* const> objects, std::span<const com::Guid> pages);

}  // namespace zvk::ctl
