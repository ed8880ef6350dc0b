// The base of our control classes: everything a control answers its
// container, so that a control class supplies only its members, its state
// and its face.
//
// The base answers the embedding calls (OleObject, OleInPlaceObject,
// OleInPlaceActiveObject, OleControl), the automation interface from the
// class's member table, ConnectionPointContainer with two points (the
// class's event interface and PropertyNotifySink), ProvideClassInfo,
// PersistStreamInit and ViewObject.  It may be aggregated (an extended
// object of the container wraps it).
//
// It keeps the client site and reads the container's ambient properties
// (UserMode, BackColor, ForeColor, Font, DisplayName) through the site's
// ambient Dispatch.  Activated in place, a windowed control makes a window
// of its own under the in-place site's window, on the window layer the
// client site lends (ControlSiteWindows): a control made by a loaded
// library never uses a window layer of its own.  The window paints the
// control's face and hands input to the class.
//
// Events go to every sink of the event point as Invoke with DispParams;
// a by-reference argument a sink writes reaches the control's storage.  A
// property change asks every PropertyNotifySink first (on_request_edit; a
// refusal leaves the property as it was) and tells them after
// (on_changed).
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/com/connection_point.h"
#include "platform/com/control.h"
#include "platform/com/dispatch_table.h"
#include "platform/com/view_object.h"
#include "platform/ui/window_layer.h"

namespace zvk::ctl {

using com::HRESULT;
using com::S_FALSE;
using com::S_OK;

// Colours as automation passes them (OLE_COLOR: 0x00BBGGRR); a value with
// the top bit set names a system colour, taken as the window colours.
ui::Colour colour_from_ole(uint32_t ole, ui::Colour system);
uint32_t colour_to_ole(ui::Colour c);

// HIMETRIC (hundredths of a millimetre) and pixels at 96 dots an inch.
int32_t himetric_from_pixels(int32_t px);
int32_t pixels_from_himetric(int32_t hm);

class ControlBase
    : public com::AggregableObject<com::Dispatch, com::OleObject, com::OleInPlaceObject,
                                   com::OleInPlaceActiveObject, com::OleControl, com::ConnectionPointContainer,
                                   com::ProvideClassInfo, com::PersistStreamInit, com::ViewObject>,
      public com::MemberHandler {
  public:
    // coclass: the class's type information; its default interface is the
    // member table the automation interface answers from, its default
    // source interface the events.
    ControlBase(com::Unknown* outer, const com::CoClassInfo& coclass);
    ~ControlBase() override;

    // ---- Dispatch ----
    HRESULT get_type_info_count(uint32_t* out) override;
    HRESULT get_type_info(uint32_t index, uint32_t lcid, com::TypeInfo** out) override;
    HRESULT get_ids_of_names(const com::Guid& riid, const char16_t* const* names, uint32_t count, uint32_t lcid,
                             com::DispId* out) override;
    HRESULT invoke(com::DispId id, const com::Guid& riid, uint32_t lcid, uint16_t flags, com::DispParams* params,
                   com::Variant* result, com::ExcepInfo* excep, uint32_t* arg_err) override;

    // ---- OleObject ----
    HRESULT set_client_site(com::OleClientSite* site) override;
    HRESULT get_client_site(com::OleClientSite** out) override;
    HRESULT set_host_names(const std::string&, const std::string&) override { return S_OK; }
    HRESULT close(uint32_t save_option) override;
    HRESULT set_moniker(uint32_t, com::Unknown*) override { return com::E_NOTIMPL; }
    HRESULT get_moniker(uint32_t, uint32_t, com::Unknown** out) override;
    HRESULT init_from_data(com::Unknown*, bool, uint32_t) override { return com::E_NOTIMPL; }
    HRESULT get_clipboard_data(uint32_t, com::Unknown** out) override;
    HRESULT do_verb(int32_t verb, const ui::Msg* msg, com::OleClientSite* site, int32_t index, uint32_t parent,
                    const com::RectL* pos) override;
    HRESULT enum_verbs(com::Unknown** out) override;
    HRESULT update() override { return S_OK; }
    HRESULT is_up_to_date() override { return S_OK; }
    HRESULT get_user_class_id(com::Guid* out) override;
    HRESULT get_user_type(uint32_t form, std::string* out) override;
    HRESULT set_extent(uint32_t aspect, com::SizeL size) override;
    HRESULT get_extent(uint32_t aspect, com::SizeL* out) override;
    HRESULT advise(com::Unknown*, uint32_t* cookie) override;
    HRESULT unadvise(uint32_t) override { return com::CONNECT_E_NOCONNECTION; }
    HRESULT enum_advise(com::Unknown** out) override;
    HRESULT get_misc_status(uint32_t aspect, uint32_t* status) override;
    HRESULT set_color_scheme(const void*) override { return com::E_NOTIMPL; }

    // ---- OleInPlaceObject and OleInPlaceActiveObject ----
    HRESULT get_window(uint32_t* hwnd) override;
    HRESULT context_sensitive_help(bool) override { return com::E_NOTIMPL; }
    HRESULT in_place_deactivate() override;
    HRESULT ui_deactivate() override;
    HRESULT set_object_rects(const com::RectL& pos, const com::RectL& clip) override;
    HRESULT reactivate_and_undo() override { return com::E_NOTIMPL; }
    HRESULT translate_accelerator(const ui::Msg& msg) override;
    HRESULT on_frame_window_activate(bool) override { return S_OK; }
    HRESULT on_doc_window_activate(bool) override { return S_OK; }
    HRESULT resize_border(const com::RectL&, com::OleInPlaceUIWindow*, bool) override { return S_OK; }
    HRESULT enable_modeless(bool) override { return S_OK; }

    // ---- OleControl ----
    HRESULT get_control_info(com::ControlInfo* out) override;
    HRESULT on_mnemonic(const ui::Msg& msg) override;
    HRESULT on_ambient_property_change(com::DispId id) override;
    HRESULT freeze_events(bool freeze) override;

    // ---- ConnectionPointContainer, ProvideClassInfo ----
    HRESULT enum_connection_points(std::vector<com::Guid>* out) override;
    HRESULT find_connection_point(const com::Guid& iid, com::ConnectionPoint** out) override;
    HRESULT get_class_info(const com::CoClassInfo** out) override;

    // ---- PersistStreamInit ----
    HRESULT get_class_id(com::Guid* out) override;
    HRESULT is_dirty() override { return dirty_ ? S_OK : S_FALSE; }
    HRESULT load(com::Stream* stream) override;
    HRESULT save(com::Stream* stream, bool clear_dirty) override;
    HRESULT get_size_max(uint64_t* out) override;
    HRESULT init_new() override;

    // ---- ViewObject ----
    HRESULT draw(uint32_t aspect, ui::Canvas* canvas, const ui::Rect& bounds) override;

    // The modal bracket around a dialog of the control: made before the
    // dialog opens, it tells the in-place frame (the one the control's
    // in-place site names, when it names one) to disable its modeless
    // windows, and when it goes, after the dialog closed however it
    // closed, to enable them again.
    class ModalBracket {
      public:
        explicit ModalBracket(ControlBase& control);
        ~ModalBracket();
        ModalBracket(const ModalBracket&) = delete;
        ModalBracket& operator=(const ModalBracket&) = delete;

      private:
        com::Ref<com::OleInPlaceFrame> frame_;
    };

    // ---- for tests and containers ----
    ui::Hwnd hwnd() const { return hwnd_; }
    bool in_place_active() const { return in_place_; }
    bool ui_active() const { return ui_active_; }

  protected:
    // ---- what a control class supplies ----
    // Its state as bytes, and back; init_state gives the state of a new
    // control.  load_state refuses bytes that are not its layout
    // (STG_E_READFAULT or E_FAIL) and then leaves the state as it was.
    virtual void save_state(std::vector<uint8_t>* out) = 0;
    virtual HRESULT load_state(std::span<const uint8_t> bytes) = 0;
    virtual void init_state() = 0;
    // Draws the face over bounds.
    virtual void paint(ui::Canvas& canvas, const ui::Rect& bounds) = 0;
    // OLEMISC_* bits of the class.
    virtual uint32_t misc_status() { return 0; }
    // Whether the control makes a window of its own when it is activated
    // in place; a windowless one is drawn by its container (ViewObject).
    virtual bool windowed() { return true; }
    // Its mnemonics and keys.
    virtual com::ControlInfo control_info() { return {}; }
    // One of its mnemonics was pressed.
    virtual void mnemonic() {}
    // A key given to the UI-active control before the container's
    // accelerators: true when it used it.
    virtual bool key(const ui::Msg&) { return false; }
    // A message of the control's window the base does not handle itself
    // (mouse, keys): true and *result when handled.
    virtual bool message(uint32_t, ui::WParam, ui::LParam, ui::LResult*) { return false; }
    // An ambient property changed (DISPID_UNKNOWN: any of them).
    virtual void ambient_changed(com::DispId) {}
    // The window of the control was made in place (hwnd() is known), or is
    // about to be destroyed: a class puts its child windows in it.
    virtual void window_created() {}
    virtual void window_destroying() {}
    // The natural size in HIMETRIC, the extent before the container sets one.
    virtual com::SizeL natural_extent() { return {himetric_from_pixels(100), himetric_from_pixels(24)}; }

    // ---- what the base gives the class ----
    // Fires an event to every sink (args last first); nothing while events
    // are frozen.  The number of sinks called.
    uint32_t fire_event(com::DispId id, com::Variant* args = nullptr, uint32_t count = 0);
    // Fires an event to the first sink only (the one advised earliest),
    // for an event whose by-reference answer is one sink's: false when
    // there is none or events are frozen.
    bool fire_event_first(com::DispId id, com::Variant* args, uint32_t count);
    // Marks the control as needing save, or not, apart from a property
    // change (a class that loads and saves its stream itself).
    void set_dirty(bool dirty) { dirty_ = dirty; }
    // Asks the PropertyNotifySinks before a property changes: false when
    // one refused.
    bool request_edit(com::DispId id);
    // After a change: tells the sinks, marks the control dirty and repaints
    // its window.
    void changed(com::DispId id);
    // The state was saved elsewhere (a property bag, a storage): the
    // control is no longer dirty.
    void set_clean() { dirty_ = false; }
    // Redraws the window, when there is one.
    void repaint();
    // Ambient properties of the container: false when the site has none or
    // cannot answer.
    bool ambient(com::DispId id, com::VarType vt, com::Variant* out);
    // UserMode: true (run mode) when the container does not say.
    bool user_mode();
    ui::Colour ambient_back_colour();
    ui::Colour ambient_fore_colour();
    ui::FontSpec ambient_font();
    std::string ambient_display_name();
    // The layer the client site lends, or null.
    ui::WindowLayer* window_layer();
    com::OleClientSite* client_site() { return site_.get(); }
    // Asks the control site to give the control the focus (or take it).
    void tell_focus(bool got);

  private:
    HRESULT activate(bool ui_activate, com::OleClientSite* verb_site);
    HRESULT show_properties();
    ui::LResult window_proc(ui::Hwnd h, uint32_t msg, ui::WParam w, ui::LParam l);
    void destroy_window();

    const com::CoClassInfo& coclass_;
    const com::ClassInfo* members_ = nullptr;  // the default interface
    com::ConnectionPointPart events_;
    com::ConnectionPointPart notify_;
    com::Ref<com::OleClientSite> site_;
    com::Ref<com::OleInPlaceSite> ip_site_;
    ui::WindowLayer* layer_ = nullptr;  // while the window lives
    ui::Hwnd hwnd_ = ui::kNoWindow;
    bool in_place_ = false;
    bool ui_active_ = false;
    bool dirty_ = false;
    uint32_t freeze_ = 0;
    com::SizeL extent_{};
    bool extent_set_ = false;
};

}  // namespace zvk::ctl
