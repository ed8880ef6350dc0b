// The tab strip's own property pages: "&General" (Enabled, MultiRow and
// TabWidthStyle, written on Apply to every object) and "Tabs" (one tab at a
// time: its index, stepped by a scroll bar, and its caption; Insert Tab
// and Remove Tab act on the control at once).  Both reach the control only
// through its dispatch interfaces (ITabstrip, IMTabs, IMTab) and make their
// dialog on the window layer their page site lends; a site that lends none
// cannot activate them (E_FAIL), since a loaded library keeps no window
// layer of its own.
//
// Each page is a dialog of the window layer's dialogs
// (platform/ui/dialog_window.h), whose controls are child windows of the
// page by identifier and take a person's actions as messages and keys:
// BM_CLICK presses a button or toggles a check box, CB_SETCURSEL chooses a
// combo box entry, WM_SETTEXT types into the caption, and the page window
// takes WM_HSCROLL (SB_LINELEFT, SB_LINERIGHT) from the scroll bar, which a
// click on its left or right half, or Left and Right, sends.  BM_GETCHECK
// and CB_GETCURSEL read a check box and the combo box back.  The index is
// a read-only edit box that Tab passes over, as it does "Remove Tab" while
// that is disabled.
#pragma once
#include <cstdint>

#include "platform/com/dispatch.h"
#include "platform/com/property_page.h"

namespace zvk::ctl::tabstrip {

// Identifiers of the pages' controls.
namespace page_id {
inline constexpr std::uint32_t kEnabled = 201, kMultiRow = 202, kTabWidthStyle = 204;
inline constexpr std::uint32_t kIndex = 206, kScroll = 207, kInsert = 208, kRemove = 209, kCaption = 210;
}  // namespace page_id

// The longest caption the Tabs page stores (characters).
inline constexpr std::size_t kPageCaptionLimit = 127;

// The class object of the General or the Tabs page (null for another CLSID).
com::Ref<com::ClassFactory> make_page_factory(const com::Guid& clsid);

}  // namespace zvk::ctl::tabstrip
