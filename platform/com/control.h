// Controls and their containers: the interfaces through which a window
// hosts an object that draws itself in a gadget, takes the keyboard, fires
// events and keeps its state.  The container gives each control a site
// (client site, in-place site, control site, ambient properties); the
// control answers the embedding calls (object, in-place object, in-place
// active object, control), its connection points carry events and
// property notifications out, and its persistence writes its state into a
// stream or a storage (platform/com/storage.h).
//
// Windows are the window layer's 32-bit handles; a control that makes a
// window of its own asks its site for the layer the container's windows
// live on (ControlSiteWindows), so a control made by a loaded library
// puts its window among the container's, drawn by the container's display
// and driven by its message loop.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/object.h"

namespace zvk::ui {
class WindowLayer;  // platform/ui/window_layer.h
struct Msg;         // platform/ui/ui_types.h
}  // namespace zvk::ui

namespace zvk::com {

class Stream;   // platform/com/storage.h
class Storage;  // platform/com/storage.h

inline constexpr Guid IID_IOleClientSite = guid("{00000118-0000-0000-C000-000000000046}");
inline constexpr Guid IID_IOleInPlaceSite = guid("{00000119-0000-0000-C000-000000000046}");
inline constexpr Guid IID_IOleControlSite = guid("{B196B289-BAB4-101A-B69C-00AA00341D07}");
inline constexpr Guid IID_IOleObject = guid("{00000112-0000-0000-C000-000000000046}");
inline constexpr Guid IID_IOleInPlaceObject = guid("{00000113-0000-0000-C000-000000000046}");
inline constexpr Guid IID_IOleInPlaceActiveObject = guid("{00000117-0000-0000-C000-000000000046}");
inline constexpr Guid IID_IOleInPlaceFrame = guid("{00000116-0000-0000-C000-000000000046}");
inline constexpr Guid IID_IOleInPlaceUIWindow = guid("{00000115-0000-0000-C000-000000000046}");
inline constexpr Guid IID_IOleContainer = guid("{0000011B-0000-0000-C000-000000000046}");
inline constexpr Guid IID_IOleControl = guid("{B196B288-BAB4-101A-B69C-00AA00341D07}");
inline constexpr Guid IID_IConnectionPointContainer = guid("{B196B284-BAB4-101A-B69C-00AA00341D07}");
inline constexpr Guid IID_IConnectionPoint = guid("{B196B286-BAB4-101A-B69C-00AA00341D07}");
inline constexpr Guid IID_IPropertyNotifySink = guid("{9BFBBC02-EFF1-101A-84ED-00AA00341D07}");
inline constexpr Guid IID_IPersistStreamInit = guid("{7FD52380-4E07-101B-AE2D-08002B2EC713}");
inline constexpr Guid IID_IPersistStorage = guid("{0000010A-0000-0000-C000-000000000046}");
inline constexpr Guid IID_IProvideClassInfo = guid("{B196B283-BAB4-101A-B69C-00AA00341D07}");
// Ours: a site that lends the window layer its container's windows live on.
inline constexpr Guid IID_IControlSiteWindows = guid("{3C7A9E52-6B1D-4F08-A4E3-92D5C18B7F40}");

// Verbs of OleObject::do_verb.
inline constexpr int32_t OLEIVERB_PRIMARY = 0;
inline constexpr int32_t OLEIVERB_SHOW = -1;
inline constexpr int32_t OLEIVERB_OPEN = -2;
inline constexpr int32_t OLEIVERB_HIDE = -3;
inline constexpr int32_t OLEIVERB_UIACTIVATE = -4;
inline constexpr int32_t OLEIVERB_INPLACEACTIVATE = -5;
inline constexpr int32_t OLEIVERB_PROPERTIES = -7;

// Bits of OleObject::get_misc_status.
inline constexpr uint32_t OLEMISC_INVISIBLEATRUNTIME = 0x400;
inline constexpr uint32_t OLEMISC_ALWAYSRUN = 0x800;
inline constexpr uint32_t OLEMISC_ACTSLIKEBUTTON = 0x1000;
inline constexpr uint32_t OLEMISC_ACTSLIKELABEL = 0x2000;
inline constexpr uint32_t OLEMISC_NOUIACTIVATE = 0x4000;
inline constexpr uint32_t OLEMISC_SETCLIENTSITEFIRST = 0x20000;

// Flags of OleControlSite::transform_coords.
inline constexpr uint32_t XFORMCOORDS_POSITION = 0x1;
inline constexpr uint32_t XFORMCOORDS_SIZE = 0x2;
inline constexpr uint32_t XFORMCOORDS_HIMETRICTOCONTAINER = 0x4;
inline constexpr uint32_t XFORMCOORDS_CONTAINERTOHIMETRIC = 0x8;

// Flags of ControlInfo.
inline constexpr uint32_t CTRLINFO_EATS_RETURN = 0x1;
inline constexpr uint32_t CTRLINFO_EATS_ESCAPE = 0x2;

// Ambient properties a site answers through its ambient Dispatch.
inline constexpr DispId DISPID_AMBIENT_BACKCOLOR = -701;
inline constexpr DispId DISPID_AMBIENT_DISPLAYNAME = -702;
inline constexpr DispId DISPID_AMBIENT_FONT = -703;
inline constexpr DispId DISPID_AMBIENT_FORECOLOR = -704;
inline constexpr DispId DISPID_AMBIENT_LOCALEID = -705;
inline constexpr DispId DISPID_AMBIENT_MESSAGEREFLECT = -706;
inline constexpr DispId DISPID_AMBIENT_USERMODE = -709;
inline constexpr DispId DISPID_AMBIENT_UIDEAD = -710;
inline constexpr DispId DISPID_AMBIENT_SHOWGRABHANDLES = -711;
inline constexpr DispId DISPID_AMBIENT_SHOWHATCHING = -712;

// Stock members of controls.
inline constexpr DispId DISPID_BACKCOLOR = -501;
inline constexpr DispId DISPID_BACKSTYLE = -502;
inline constexpr DispId DISPID_BORDERSTYLE = -504;
inline constexpr DispId DISPID_FONT = -512;
inline constexpr DispId DISPID_FORECOLOR = -513;
inline constexpr DispId DISPID_ENABLED = -514;
inline constexpr DispId DISPID_HWND = -515;
inline constexpr DispId DISPID_TEXT = -517;
inline constexpr DispId DISPID_CAPTION = -518;
inline constexpr DispId DISPID_REFRESH = -550;
inline constexpr DispId DISPID_DOCLICK = -551;
inline constexpr DispId DISPID_ABOUTBOX = -552;

// Stock events.
inline constexpr DispId DISPID_CLICK = -600;

struct PointL {
    int32_t x = 0, y = 0;
};
struct PointF {
    float x = 0, y = 0;
};
// A size in HIMETRIC (hundredths of a millimetre) or pixels, as the call says.
struct SizeL {
    int32_t cx = 0, cy = 0;
};
struct RectL {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A control's keyboard needs: its mnemonics (keys with Alt) and whether it
// eats Return or Escape itself.
struct ControlAccelerator {
    uint32_t vk = 0;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};
struct ControlInfo {
    std::vector<ControlAccelerator> accelerators;
    uint32_t flags = 0;  // CTRLINFO_EATS_RETURN, CTRLINFO_EATS_ESCAPE
};

class OleInPlaceActiveObject;

// The frame and document windows of in-place activation, to which a
// UI-active control gives its active object.
class OleInPlaceUIWindow : public Unknown {
  public:
    static constexpr Guid iid = IID_IOleInPlaceUIWindow;
    virtual HRESULT get_window(uint32_t* hwnd) = 0;
    virtual HRESULT set_active_object(OleInPlaceActiveObject* active, const std::string& name) = 0;
};

class OleInPlaceFrame : public OleInPlaceUIWindow {
  public:
    static constexpr Guid iid = IID_IOleInPlaceFrame;
    static constexpr bool also_answers(const Guid& id) { return id == IID_IOleInPlaceUIWindow; }
    // False: the frame's modeless windows stop taking input while an
    // object shows a modal dialog; true, after it: they take it again.
    virtual HRESULT enable_modeless(bool enable) = 0;
};

struct InPlaceFrameInfo {
    bool mdi_app = false;
    uint32_t frame = 0;  // the frame window's handle
};

class OleContainer : public Unknown {
  public:
    static constexpr Guid iid = IID_IOleContainer;
};

class OleClientSite : public Unknown {
  public:
    static constexpr Guid iid = IID_IOleClientSite;
    virtual HRESULT save_object() = 0;
    virtual HRESULT get_moniker(uint32_t assign, uint32_t which, Unknown** out) = 0;
    virtual HRESULT get_container(OleContainer** out) = 0;
    virtual HRESULT show_object() = 0;
    virtual HRESULT on_show_window(bool show) = 0;
    virtual HRESULT request_new_object_layout() = 0;
};

class OleInPlaceSite : public Unknown {
  public:
    static constexpr Guid iid = IID_IOleInPlaceSite;
    // The window the control's own window is a child of.
    virtual HRESULT get_window(uint32_t* hwnd) = 0;
    virtual HRESULT context_sensitive_help(bool enter) = 0;
    virtual HRESULT can_in_place_activate() = 0;
    virtual HRESULT on_in_place_activate() = 0;
    virtual HRESULT on_ui_activate() = 0;
    // The frame and document (each with one reference; the document may
    // be null), the control's position and clip rectangles in the parent
    // window's client pixels, and the frame's information.
    virtual HRESULT get_window_context(OleInPlaceFrame** frame, OleInPlaceUIWindow** doc, RectL* pos,
                                       RectL* clip, InPlaceFrameInfo* info) = 0;
    virtual HRESULT scroll(SizeL extent) = 0;
    virtual HRESULT on_ui_deactivate(bool undoable) = 0;
    virtual HRESULT on_in_place_deactivate() = 0;
    virtual HRESULT discard_undo_state() = 0;
    virtual HRESULT deactivate_and_undo() = 0;
    virtual HRESULT on_pos_rect_change(const RectL& pos) = 0;
};

// An object leaving its UI-active state, on its site's side: the frame
// and the document of the site's window context lose their active object.
// Answers how the window context was given (the caller then tells the
// site, on_ui_deactivate, as its own rules say).
inline HRESULT clear_ui_active_object(OleInPlaceSite* site) {
    Ref<OleInPlaceFrame> frame;
    Ref<OleInPlaceUIWindow> doc;
    RectL pos, clip;
    InPlaceFrameInfo info;
    const HRESULT h = site->get_window_context(frame.put(), doc.put(), &pos, &clip, &info);
    if (succeeded(h)) {
        if (frame) frame->set_active_object(nullptr, "");
        if (doc) doc->set_active_object(nullptr, "");
    }
    return h;
}

class OleControlSite : public Unknown {
  public:
    static constexpr Guid iid = IID_IOleControlSite;
    virtual HRESULT on_control_info_changed() = 0;
    virtual HRESULT lock_in_place_active(bool lock) = 0;
    virtual HRESULT get_extended_control(Dispatch** out) = 0;
    virtual HRESULT transform_coords(PointL* himetric, PointF* container, uint32_t flags) = 0;
    // A key the control did not want: the container's accelerators.
    virtual HRESULT translate_accelerator(const ui::Msg& msg, uint32_t modifiers) = 0;
    virtual HRESULT on_focus(bool got_focus) = 0;
    virtual HRESULT show_property_frame() = 0;
};

// Ours: the window layer of the container's windows (it outlives every
// control window made on it).  A control asks its client site for it
// before it makes a window; without it the control cannot show.
class ControlSiteWindows : public Unknown {
  public:
    static constexpr Guid iid = IID_IControlSiteWindows;
    virtual ui::WindowLayer* window_layer() = 0;
};

class OleObject : public Unknown {
  public:
    static constexpr Guid iid = IID_IOleObject;
    virtual HRESULT set_client_site(OleClientSite* site) = 0;
    virtual HRESULT get_client_site(OleClientSite** out) = 0;
    virtual HRESULT set_host_names(const std::string& container_app, const std::string& container_obj) = 0;
    virtual HRESULT close(uint32_t save_option) = 0;
    virtual HRESULT set_moniker(uint32_t which, Unknown* moniker) = 0;
    virtual HRESULT get_moniker(uint32_t assign, uint32_t which, Unknown** out) = 0;
    virtual HRESULT init_from_data(Unknown* data, bool creation, uint32_t reserved) = 0;
    virtual HRESULT get_clipboard_data(uint32_t reserved, Unknown** out) = 0;
    // verb with the message that caused it (or null), the site, an index,
    // the parent window and the control's rectangle in it (or null).
    virtual HRESULT do_verb(int32_t verb, const ui::Msg* msg, OleClientSite* site, int32_t index,
                            uint32_t parent, const RectL* pos) = 0;
    virtual HRESULT enum_verbs(Unknown** out) = 0;
    virtual HRESULT update() = 0;
    virtual HRESULT is_up_to_date() = 0;
    virtual HRESULT get_user_class_id(Guid* out) = 0;
    virtual HRESULT get_user_type(uint32_t form, std::string* out) = 0;
    // Sizes in HIMETRIC for an aspect (DVASPECT_CONTENT).
    virtual HRESULT set_extent(uint32_t aspect, SizeL size) = 0;
    virtual HRESULT get_extent(uint32_t aspect, SizeL* out) = 0;
    virtual HRESULT advise(Unknown* sink, uint32_t* cookie) = 0;
    virtual HRESULT unadvise(uint32_t cookie) = 0;
    virtual HRESULT enum_advise(Unknown** out) = 0;
    virtual HRESULT get_misc_status(uint32_t aspect, uint32_t* status) = 0;
    virtual HRESULT set_color_scheme(const void* palette) = 0;
};

class OleInPlaceObject : public Unknown {
  public:
    static constexpr Guid iid = IID_IOleInPlaceObject;
    virtual HRESULT get_window(uint32_t* hwnd) = 0;
    virtual HRESULT context_sensitive_help(bool enter) = 0;
    virtual HRESULT in_place_deactivate() = 0;
    virtual HRESULT ui_deactivate() = 0;
    virtual HRESULT set_object_rects(const RectL& pos, const RectL& clip) = 0;
    virtual HRESULT reactivate_and_undo() = 0;
};

class OleInPlaceActiveObject : public Unknown {
  public:
    static constexpr Guid iid = IID_IOleInPlaceActiveObject;
    virtual HRESULT get_window(uint32_t* hwnd) = 0;
    virtual HRESULT context_sensitive_help(bool enter) = 0;
    // S_OK when the control consumed the key, S_FALSE when not.
    virtual HRESULT translate_accelerator(const ui::Msg& msg) = 0;
    virtual HRESULT on_frame_window_activate(bool active) = 0;
    virtual HRESULT on_doc_window_activate(bool active) = 0;
    virtual HRESULT resize_border(const RectL& border, OleInPlaceUIWindow* window, bool frame) = 0;
    virtual HRESULT enable_modeless(bool enable) = 0;
};

class OleControl : public Unknown {
  public:
    static constexpr Guid iid = IID_IOleControl;
    virtual HRESULT get_control_info(ControlInfo* out) = 0;
    // One of the control's mnemonics was pressed (msg: the key message).
    virtual HRESULT on_mnemonic(const ui::Msg& msg) = 0;
    virtual HRESULT on_ambient_property_change(DispId id) = 0;
    virtual HRESULT freeze_events(bool freeze) = 0;
};

class ConnectionPointContainer;

// One outgoing interface of an object: sinks advise it and get a cookie.
class ConnectionPoint : public Unknown {
  public:
    static constexpr Guid iid = IID_IConnectionPoint;
    virtual HRESULT get_connection_interface(Guid* out) = 0;
    virtual HRESULT get_connection_point_container(ConnectionPointContainer** out) = 0;
    // CONNECT_E_CANNOTCONNECT when the sink does not answer the interface;
    // CONNECT_E_ADVISELIMIT when the point takes no more sinks.
    virtual HRESULT advise(Unknown* sink, uint32_t* cookie) = 0;
    // CONNECT_E_NOCONNECTION for an unknown cookie.
    virtual HRESULT unadvise(uint32_t cookie) = 0;
};

class ConnectionPointContainer : public Unknown {
  public:
    static constexpr Guid iid = IID_IConnectionPointContainer;
    // The identifiers of the outgoing interfaces, in the object's order.
    virtual HRESULT enum_connection_points(std::vector<Guid>* out) = 0;
    // CONNECT_E_NOCONNECTION for an interface the object does not fire.
    virtual HRESULT find_connection_point(const Guid& iid, ConnectionPoint** out) = 0;
};

class PropertyNotifySink : public Unknown {
  public:
    static constexpr Guid iid = IID_IPropertyNotifySink;
    virtual HRESULT on_changed(DispId id) = 0;
    // S_OK lets the change happen, S_FALSE refuses it.
    virtual HRESULT on_request_edit(DispId id) = 0;
};

class PersistStreamInit : public Unknown {
  public:
    static constexpr Guid iid = IID_IPersistStreamInit;
    virtual HRESULT get_class_id(Guid* out) = 0;
    virtual HRESULT is_dirty() = 0;
    virtual HRESULT load(Stream* stream) = 0;
    virtual HRESULT save(Stream* stream, bool clear_dirty) = 0;
    virtual HRESULT get_size_max(uint64_t* out) = 0;
    virtual HRESULT init_new() = 0;
};

class PersistStorage : public Unknown {
  public:
    static constexpr Guid iid = IID_IPersistStorage;
    virtual HRESULT get_class_id(Guid* out) = 0;
    virtual HRESULT is_dirty() = 0;
    virtual HRESULT init_new(Storage* storage) = 0;
    virtual HRESULT load(Storage* storage) = 0;
    virtual HRESULT save(Storage* storage, bool same_as_load) = 0;
    virtual HRESULT save_completed(Storage* storage) = 0;
    virtual HRESULT hands_off_storage() = 0;
};

// Implementation flags of an interface a class names.
inline constexpr uint32_t IMPLTYPEFLAG_FDEFAULT = 0x1;
inline constexpr uint32_t IMPLTYPEFLAG_FSOURCE = 0x2;
inline constexpr uint32_t IMPLTYPEFLAG_FRESTRICTED = 0x4;

// A class's type information: the interfaces it implements or fires, each
// a member table of its own (an outgoing interface's members are its
// events, with their parameters), with their implementation flags.
struct ImplementedInterface {
    const ClassInfo* type;
    uint32_t flags;  // IMPLTYPEFLAG_*
};
// How a class declares the type of its "Value" property: as the plain
// type its member table gives, as a type of its own that stands for a
// truth value (so that the container may treat the control as one of a
// group of exclusive switches), or as an enumeration of three states.
enum class ValueDecl : uint8_t { plain, bool_alias, tristate_enum };

struct CoClassInfo {
    Guid clsid;
    const char* name;
    std::span<const ImplementedInterface> interfaces;
    ValueDecl value_decl = ValueDecl::plain;
};

class ProvideClassInfo : public Unknown {
  public:
    static constexpr Guid iid = IID_IProvideClassInfo;
    virtual HRESULT get_class_info(const CoClassInfo** out) = 0;
};

}  // namespace zvk::com
