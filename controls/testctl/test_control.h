// The test control: a small windowed control that proves hosting.  It
// shows a caption beside a box that is ticked while its Value is true; a
// click, the space bar or its mnemonic (the letter after "&" in the
// caption) toggles Value and fires Click.
//
// Members (its default interface):
//   Caption  (DISPID_CAPTION)  text, the face's label and its mnemonic
//   Value    (DISPID_VALUE)    boolean; a member of an exclusive group
//   Text     (DISPID_TEXT)     text
//   Number   (1)               32-bit integer
//   DoClick  (DISPID_DOCLICK)  toggles Value and fires Click
//   RaiseChange(Count, Text) (2)  fires Change(Text, Count, Answer) with
//                              Answer passed by reference, starting at 0;
//                              answers what the sinks left in Answer
// Events: Click (DISPID_CLICK, no arguments); Change (1): Text and Count
// by value, Answer by reference.
//
// Every property change asks the container first (a refused request
// leaves the property as it was) and tells it after.
//
// Four classes share the code, each with its own CLSID and ProgID:
//   ZvkTest.Control     the plain control
//   ZvkTest.Label       acts like a label (OLEMISC_ACTSLIKELABEL)
//   ZvkTest.Invisible   invisible at run time (OLEMISC_INVISIBLEATRUNTIME)
//   ZvkTest.Windowless  makes no window of its own; its container draws it
//
// Its state in a stream (PersistStreamInit), little-endian:
//   offset  size  content
//   0       2     layout version, 1
//   2       2     flags: bit 0 Value
//   4       4     Number, signed
//   8       4     the caption's length n in bytes (UTF-8)
//   12      n     the caption
//   12+n    4     the text's length m in bytes (UTF-8)
//   16+n    m     the text
// Loading refuses another version, a length past the end and bytes after
// the text, and then leaves the control as it was.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/com/dispatch.h"

namespace zvk::ctl::testctl {

inline constexpr com::Guid kControlClsid = com::guid("{32329218-37CC-4283-BAF7-0C839E206992}");
inline constexpr com::Guid kLabelClsid = com::guid("{9178F844-5DF6-4D8F-86BF-4634DA1E2C49}");
inline constexpr com::Guid kInvisibleClsid = com::guid("{58DB8D65-F7FE-49C4-89C0-5F6B98C4A8DE}");
inline constexpr com::Guid kWindowlessClsid = com::guid("{68D2C04B-C1E3-4E4A-9152-9B300AC49518}");
// The interfaces' identifiers (the member table and the events).
inline constexpr com::Guid kMembersIid = com::guid("{CA9B4B98-C7A6-42B8-8859-01AD4978BD05}");
inline constexpr com::Guid kEventsIid = com::guid("{0791EB09-E8B8-4C28-8CC5-2BEA8786DD59}");

inline constexpr com::DispId kDispNumber = 1;
inline constexpr com::DispId kDispRaiseChange = 2;
inline constexpr com::DispId kEventChange = 1;

struct ClassVariant {
    com::Guid clsid;
    const char* progid;
    const char* description;
};
inline constexpr ClassVariant kVariants[] = {
    {kControlClsid, "ZvkTest.Control", "Test control"},
    {kLabelClsid, "ZvkTest.Label", "Test control that acts like a label"},
    {kInvisibleClsid, "ZvkTest.Invisible", "Test control invisible at run time"},
    {kWindowlessClsid, "ZvkTest.Windowless", "Test control without a window"},
};

// The class object of one of the classes above (null for another CLSID).
com::Ref<com::ClassFactory> make_factory(const com::Guid& clsid);

// Live objects and server locks, for DllCanUnloadNow.
extern std::atomic<int> g_objects;
extern std::atomic<int> g_locks;

}  // namespace zvk::ctl::testctl
