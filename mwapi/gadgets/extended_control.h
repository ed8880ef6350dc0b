// The extended control object "M.Extended": the object a CUSTOM gadget's
// control site holds in place of the hosted control.  It creates the
// hosted control aggregated inside itself, so every interface of the
// control (events, persistence, connection points) reaches the container
// straight from the control, while the extended object answers the
// automation interface (three members of its own, "CopyToStorage", "Name"
// and "ShowProperties", everything else passed to the control unchanged)
// and the embedding interfaces OleObject and OleInPlaceObject.  Those it
// passes on too, but it keeps the container's ambient properties, hides a
// control that is invisible at run time, holds back the first extent the
// container sets until the control is first shown, and activates itself in
// place with a window of its own (class "Extended") for a control that has
// none; in design mode that window shows the control type's toolbox image.
//
// What "CopyToStorage" writes into the container's stream, little-endian:
//   offset  size  content
//   0       16    the hosted control's CLSID (data1, data2, data3 as
//                 little-endian words, then data4's 8 bytes)
//   16      4     kind: 0 stream persistence follows, 1 a compound file
//   20      rest  kind 0: what the control's PersistStreamInit::save
//                 wrote; kind 1: the bytes of a compound file into which
//                 the control's PersistStorage::save wrote
#pragma once
#include <cstdint>
#include <string>

#include "mwapi/windows/control_container.h"
#include "platform/com/control.h"

namespace zvk::ui {
struct Image;
}

namespace zvk::mw {

inline constexpr com::Guid kExtendedClsid = com::guid("{81E23734-CB5C-D173-8FEF-5E8DF4303525}");
inline constexpr const char* kExtendedProgId = "M.Extended";

// The extender's own members (and kDispName, the name of the gadget).
inline constexpr com::DispId kDispCopyToStorage = com::DispId(0x80010100);
inline constexpr com::DispId kDispShowProperties = com::DispId(0x80010101);

// The exception codes of "CopyToStorage".
inline constexpr com::HRESULT kExtNoContainer = com::hr(0x80041000);
inline constexpr com::HRESULT kExtNoStorage = com::hr(0x80041001);
inline constexpr com::HRESULT kExtNoStream = com::hr(0x80041002);

// The ambient property through which a container lends its storage.
inline constexpr com::DispId kAmbientStorage = 1;

// What the extended object asks of the CUSTOM gadget that hosts it; the
// CUSTOM gadget's presentation fills it in.  Elements are given in their
// engine form (MElementRef::ToEngine).  A null entry does nothing.
struct ExtendedHost {
    // The gadget whose control is being created now, 0 when none.
    std::uint32_t (*being_created)() = nullptr;
    // Marks the gadget invisible: VISIBLE becomes 0, present and not
    // marked changed.
    void (*hide_gadget)(std::uint32_t element) = nullptr;
    // Lets the gadget's build frame place itself around the control again.
    void (*refresh_build_frame)(std::uint32_t element) = nullptr;
    // The toolbox image of the gadget's control type, or null (the host
    // checks the element: it may have gone since, as with hide_gadget).
    const ui::Image* (*toolbox_image)(std::uint32_t element) = nullptr;
    // Records why a creation failed (the error state's last OLE error).
    void (*set_last_ole_error)(std::int32_t code) = nullptr;
};
void ExtendedSetHost(const ExtendedHost& host);

// The class identifier of the control the next "M.Extended" object hosts,
// as text in braces; set by the CUSTOM gadget just before it asks for the
// object.
void ExtendedSetHostedClass(const std::string& clsid_text);

// Registers the class object of "M.Extended" in this process the first
// time (in-process, multiple use) and counts the call: 1 when it is
// registered, 0 when the registration failed.
int RegisterExtendedFactory();
// Withdraws it again when the last registration is given back (tests).
void RevokeExtendedFactory();

// The name a "Name" call answers for an element: its parent window's
// name, ",G," and the gadget's name; empty when the element is gone.
std::string ExtendedElementName(std::uint32_t element);

}  // namespace zvk::mw
