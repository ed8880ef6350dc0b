// The tab-strip control "ZVKControls.Tabstrip": a windowed control showing a
// row of tabs (rows with MultiRow) on the window layer's tab bar peer and
// telling its container which tab the user chooses.  Its tabs are a list
// of captions, the truth the window is built from; a caption's '&' names
// its mnemonic (the character after the first '&', before the last
// character), which the control hands its container as accelerators (Alt
// with the key, with and without Shift).
//
// Default interface ITabstrip, DISPID: name, type:
//   -514 Enabled (bool), -512 Font (object; put takes a copy, putref the
//   object itself; null: the desktop's font)
//   1 Style (I2, put only, ignored)
//   2 TabWidthStyle (I2: 0 justified, 1 not justified, 2 fixed width)
//   3 MultiRow (bool)
//   4 Tabs (the tab collection, read only), 5 SelectedItem (a tab object
//   for the selected tab, null when none)
//   6 ClientHeight, 7 ClientWidth, 8 ClientTop, 9 ClientLeft (R4 pixels,
//   read only): the display area below the tabs (0 without a window)
// A TabWidthStyle outside 0 to 2 is refused with scode 0x800A017C.
//
// Events ITabstripEvents: -600 Click, -601 DblClick, -606 MouseMove,
// -605 MouseDown, -607 MouseUp (Button, Shift: I2; x, y: R4 container
// coordinates), 1 SelChange(Index I2), 2 SelChanging(Index I2, Cancel by
// reference bool).  The mouse events carry the stock events' codes, not
// the window messages' key states: Button 1 left, 2 right, 4 middle (for
// MouseMove the sum of those held), Shift the sum of 1 Shift, 2 Ctrl and
// 4 Alt; x and y are the pointer's pixels as HIMETRIC passed through the
// site's coordinate transform (0, 0 when the site has none).  A property
// notification sink's refusal (OnRequestEdit S_FALSE) of Enabled or Font
// keeps the old value.  SelChanging goes to the first sink only, with the
// index of the tab being left; a Cancel it sets keeps that tab, and
// SelChange (the new tab's index) is then not fired.  Every change of tab
// the user makes (a click, the arrows, a mnemonic) goes that way first; the
// arrows, the control's own or its tab bar's, fire Click before SelChange.
//
// Its stream (PersistStreamInit, and PersistStorage's stream "Contents";
// little-endian):
//   0   4  version 0x00010002 (0x00010000 and lower: no trailer)
//   4   4  extent width, 4 extent height (HIMETRIC, signed)
//   12  4  0x00000044
//   16  1  0xFF (no other object follows)
//   17  1  0xFF
//   18  1  0x00: the font follows (0xFF: none; the control keeps its font)
//   19  16 the font class identifier (32-bit, two 16-bit, eight bytes)
//   35  n  the font object's own data (platform/com/font_object.h)
//   then 2 the tab count N, and N captions, each a length prefix (one
//          byte L for 0 to 254; 0xFF and 16-bit L for 255 to 65533) and
//          L bytes of text;
//   then 2 zero, 2 TabWidthStyle, 1 MultiRow (0 or 1): the trailer.
// A control without a font writes 0xFF at 18 and no class identifier or
// font data.  A load leaves the control clean (IsDirty S_FALSE), as a save
// that clears the dirty state does.
// Loading refuses with STG_E_READFAULT, leaving the control as it was, a
// stream that ends early, another object before the font than our font,
// a caption longer than 65533 bytes, more tabs than 32767 and a
// TabWidthStyle outside 0 to 2.
#pragma once
#include <atomic>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/com/object.h"

namespace zvk::ctl::tabstrip {

inline constexpr com::Guid kTabstripClsid = com::guid("{9A3363EB-8373-284E-F229-01C9F2CD3465}");
inline constexpr com::Guid kTabstripIid = com::guid("{9A3363E9-8373-284E-F229-01C9F2CD3465}");
inline constexpr com::Guid kTabstripEventsIid = com::guid("{9A3363EA-8373-284E-F229-01C9F2CD3465}");
inline constexpr com::Guid kTabsClsid = com::guid("{35A22AC3-F3FC-452D-A054-773FA3BFB67D}");
inline constexpr com::Guid kTabsIid = com::guid("{35A22AC2-F3FC-452D-A054-773FA3BFB67D}");
inline constexpr com::Guid kTabClsid = com::guid("{35A22AC1-F3FC-452D-A054-773FA3BFB67D}");
inline constexpr com::Guid kTabIid = com::guid("{35A22AC0-F3FC-452D-A054-773FA3BFB67D}");
// The property pages the control names (the General and the Tabs page).
inline constexpr com::Guid kGeneralPageClsid = com::guid("{9A3363EC-8373-284E-F229-01C9F2CD3465}");
inline constexpr com::Guid kTabsPageClsid = com::guid("{AE863E43-B937-F9B7-BBF3-AA362C890781}");
// The type library the interfaces belong to, version 1.2.
inline constexpr com::Guid kTypeLibId = com::guid("{9A3363E8-8373-284E-F229-01C9F2CD3465}");

inline constexpr const char* kTabstripProgId = "ZVKControls.Tabstrip";
inline constexpr const char* kTabsProgId = "MTabs.MTabs.1";
inline constexpr const char* kTabsIndependentProgId = "MTabs.MTabs";
// The server library's file name (beside the programs in a build tree).
inline constexpr const char* kTabstripLibrary = "libzvkctrls.so";

inline constexpr uint32_t kStreamVersion = 0x00010002;
inline constexpr size_t kMaxCaption = 65533;
inline constexpr int kMaxTabs = 32767;

namespace dispid {
inline constexpr com::DispId kEnabled = -514, kFont = -512, kStyle = 1, kTabWidthStyle = 2, kMultiRow = 3,
                             kTabs = 4, kSelectedItem = 5, kClientHeight = 6, kClientWidth = 7, kClientTop = 8,
                             kClientLeft = 9;
// Events.
inline constexpr com::DispId kClick = -600, kDblClick = -601, kMouseMove = -606, kMouseDown = -605,
                             kMouseUp = -607, kSelChange = 1, kSelChanging = 2;
// The collection IMTabs and the tab IMTab.
inline constexpr com::DispId kNewEnum = -4, kControlDefault = 0, kCount = 2, kItem = 3, kRemove = 4, kClear = 5,
                             kAdd = 6;
inline constexpr com::DispId kSelected = 1, kTop = 2, kLeft = 3, kHeight = 4, kWidth = 5, kCaption = 6,
                             kIndex = 7;
}  // namespace dispid

// Dispatch errors of the control and its tabs.
inline constexpr com::HRESULT kBadValue = com::HRESULT(0x800A017C);  // invalid property value
inline constexpr com::HRESULT kBadIndex = com::HRESULT(0x800A0009);  // subscript out of range

// The class object of the control or of the collection (null for
// another CLSID).
com::Ref<com::ClassFactory> make_factory(const com::Guid& clsid);

// Writes the control, the collection and the pages into the class
// registry, served by the library at `library` (an absolute path), with
// the type library's key and the component categories; unregistering
// leaves the categories, which other libraries share.
com::HRESULT register_tabstrip(const std::string& library);
com::HRESULT unregister_tabstrip();

// Live objects and server locks, for DllCanUnloadNow.
extern std::atomic<int> g_objects;
extern std::atomic<int> g_locks;

}  // namespace zvk::ctl::tabstrip
