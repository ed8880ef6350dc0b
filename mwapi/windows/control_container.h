// The control containment of a window's client view: one container per
// view (made the first time a gadget hosts a control in it) and a site per
// hosted control.  The site is what the control sees of its container:
// the client site, the in-place site, the control site, the ambient
// properties (from the view's window: colours, font, build mode, the open
// custom storage), and the window layer the view's windows live on.  It
// creates the control by class through the class registry, gives it the
// site, connects its event interface and its property notifications, and
// activates it in place in the rectangle its gadget gives.  What the
// control fires reaches the site's owner (the gadget's presentation)
// through ControlSiteOwner.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/container_objects.h"
#include "platform/com/control.h"
#include "platform/com/dispatch.h"
#include "platform/ui/ui.h"
#include "platform/ui/window_layer.h"

namespace zvk::mw {

using com::HRESULT;

class ControlContainer;
class ControlSite;
class MpWindow;

// The ambient property that tells a control acting as a button whether it
// is its window's default button.
inline constexpr com::DispId kAmbientDisplayAsDefault = -713;

// The "Name" member of a site's extended control: the name of the gadget
// hosting the control.
inline constexpr com::DispId kDispName = com::DispId(0x80010037);

class SiteExtender;

// Kinds of notification a site passes to its owner.
enum ControlNotifyKind : int {
    kControlEventFired = 0,      // the control fired an event (id, arguments)
    kControlPropRequest = 1,     // the control asks whether a property may change
    kControlPropChanged = 2,     // a property of the control changed
};

// The owner of a site: the presentation of the gadget that hosts the
// control.
class ControlSiteOwner {
  public:
    // Kind 0: an event with its arguments (by-reference ones may be
    // written back before the call returns); kind 1: the answer lets the
    // change happen when nonzero; kind 2: the answer is ignored.
    virtual int OnControlEvent(int kind, com::DispId id, com::DispParams* params) = 0;
    // The control got or lost the keyboard focus.
    virtual void OnControlFocus(bool got) { (void)got; }
    // The name the control reads as its ambient display name.
    virtual std::string ControlDisplayName() { return {}; }
    // Whether the control shows itself as its window's default button.
    virtual bool ControlIsDefault() { return false; }

  protected:
    ~ControlSiteOwner() = default;
};

// What a site records of a creation.
struct ControlCreateSpec {
    com::Guid clsid;
    // The class an object of `clsid` hosts inside itself (the extended
    // control's), null when it hosts none: a saved state is checked
    // against it.
    com::Guid hosted{};
    std::uint32_t control_id = 0;
    ui::Rect rect;                        // in the view's client pixels
    com::Stream* state = nullptr;         // saved state positioned at its data, or null
    bool state_is_storage = false;        // the state is a compound file image
};

// The part of a site that receives the control's events: every call is
// the site's (its references too), so a sink a control keeps after it was
// disconnected still finds its site alive.
class ControlEventSink final : public com::Dispatch {
  public:
    explicit ControlEventSink(ControlSite& site) : site_(site) {}
    HRESULT query_interface(const com::Guid& iid, void** out) override;
    uint32_t add_ref() override;
    uint32_t release() override;
    HRESULT get_type_info_count(uint32_t* out) override;
    HRESULT get_type_info(uint32_t, uint32_t, com::TypeInfo** out) override;
    HRESULT get_ids_of_names(const com::Guid&, const char16_t* const*, uint32_t, uint32_t,
                             com::DispId*) override;
    HRESULT invoke(com::DispId id, const com::Guid& riid, uint32_t lcid, uint16_t flags, com::DispParams* params,
                   com::Variant* result, com::ExcepInfo* excep, uint32_t* arg_err) override;

  private:
    ControlSite& site_;
};

class ControlPropertySink final : public com::PropertyNotifySink {
  public:
    explicit ControlPropertySink(ControlSite& site) : site_(site) {}
    HRESULT query_interface(const com::Guid& iid, void** out) override;
    uint32_t add_ref() override;
    uint32_t release() override;
    HRESULT on_changed(com::DispId id) override;
    HRESULT on_request_edit(com::DispId id) override;

  private:
    ControlSite& site_;
};

// The site of one control.  Its answers are the container's services; a
// derived site may refuse some of them.
class ControlSite : public com::Object<com::OleClientSite, com::OleInPlaceSite, com::OleControlSite, com::Dispatch,
                                       com::ControlSiteWindows> {
  public:
    ControlSite(ControlContainer& container, ControlSiteOwner* owner);
    ~ControlSite() override;

    // Creates the control of spec.clsid (an in-process class of the
    // registry), loads its saved state or initialises it anew, connects
    // its events and property notifications and activates it in place.
    // A failure code leaves the site without a control.
    HRESULT CreateControl(const ControlCreateSpec& spec);
    // Disconnects and releases the control.  Answers how many references
    // to the site are still held beyond the container's (0 when none).
    uint32_t Teardown();

    // ---- what the owner uses ------------------------------------------------
    ControlContainer* Container() const { return container_; }
    ControlSiteOwner* Owner() const { return owner_; }
    ui::Hwnd ControlHwnd() const { return hwnd_; }
    std::uint32_t ControlId() const { return control_id_; }
    const com::Guid& Clsid() const { return clsid_; }
    com::Unknown* ControlUnknown() const { return unknown_.get(); }
    com::Dispatch* ControlDispatch() const { return dispatch_.get(); }
    com::OleObject* ControlObject() const { return object_.get(); }
    com::OleInPlaceObject* InPlaceObject() const { return in_place_.get(); }
    com::OleInPlaceActiveObject* ActiveObject() const { return active_.get(); }
    std::uint32_t MiscStatus() const { return misc_status_; }
    // A control invisible at run time while its container runs: it has no
    // window to show.
    bool HiddenAtRunTime() const;
    const com::ControlInfo& Info() const { return info_; }
    const com::Guid& EventIid() const { return event_iid_; }
    bool EventsConnected() const { return event_cookie_ != 0; }
    bool PropertiesConnected() const { return prop_cookie_ != 0; }
    // The control's place in the view (client pixels).
    ui::Rect Rect() const { return rect_; }
    void SetRect(const ui::Rect& r);
    // Sets or reads a property of the control (DISPATCH_PROPERTYPUT/GET).
    HRESULT SetProperty(com::DispId id, const com::Variant& value);
    HRESULT GetProperty(com::DispId id, com::VarType vt, com::Variant* out);
    // Whether the control's mnemonics include the key (an Alt+key).
    bool IsMatchingMnemonic(std::uint32_t vk, bool ctrl, bool shift, bool alt) const;
    // A key message to the control's in-place active object: true when
    // the control took it.
    bool TranslateAccelerator(const ui::Msg& msg);
    // The site's window entered in (or removed from) the container's
    // window-to-site map.
    void MapWindow();
    void UnmapWindow();
    // The current reference count of the site.
    uint32_t RefCount();

    // ---- notifications from the sinks ----------------------------------------
    HRESULT FireEvent(com::DispId id, com::DispParams* params);
    HRESULT PropertyRequest(com::DispId id);
    HRESULT PropertyChanged(com::DispId id);

    // ---- OleClientSite -------------------------------------------------------
    HRESULT save_object() override;
    HRESULT get_moniker(uint32_t assign, uint32_t which, com::Unknown** out) override;
    HRESULT get_container(com::OleContainer** out) override;
    HRESULT show_object() override;
    HRESULT on_show_window(bool show) override;
    HRESULT request_new_object_layout() override;
    // ---- OleInPlaceSite ------------------------------------------------------
    HRESULT get_window(uint32_t* hwnd) override;
    HRESULT context_sensitive_help(bool enter) override;
    HRESULT can_in_place_activate() override;
    HRESULT on_in_place_activate() override;
    HRESULT on_ui_activate() override;
    HRESULT get_window_context(com::OleInPlaceFrame** frame, com::OleInPlaceUIWindow** doc, com::RectL* pos,
                               com::RectL* clip, com::InPlaceFrameInfo* info) override;
    HRESULT scroll(com::SizeL extent) override;
    HRESULT on_ui_deactivate(bool undoable) override;
    HRESULT on_in_place_deactivate() override;
    HRESULT discard_undo_state() override;
    HRESULT deactivate_and_undo() override;
    HRESULT on_pos_rect_change(const com::RectL& pos) override;
    // ---- OleControlSite ------------------------------------------------------
    HRESULT on_control_info_changed() override;
    HRESULT lock_in_place_active(bool lock) override;
    HRESULT get_extended_control(com::Dispatch** out) override;
    HRESULT transform_coords(com::PointL* himetric, com::PointF* container, uint32_t flags) override;
    HRESULT translate_accelerator(const ui::Msg& msg, uint32_t modifiers) override;
    HRESULT on_focus(bool got_focus) override;
    HRESULT show_property_frame() override;
    // ---- Dispatch: the ambient properties --------------------------------------
    HRESULT get_type_info_count(uint32_t* out) override;
    HRESULT get_type_info(uint32_t index, uint32_t lcid, com::TypeInfo** out) override;
    HRESULT get_ids_of_names(const com::Guid& riid, const char16_t* const* names, uint32_t count, uint32_t lcid,
                             com::DispId* out) override;
    HRESULT invoke(com::DispId id, const com::Guid& riid, uint32_t lcid, uint16_t flags, com::DispParams* params,
                   com::Variant* result, com::ExcepInfo* excep, uint32_t* arg_err) override;
    // ---- ControlSiteWindows ----------------------------------------------------
    ui::WindowLayer* window_layer() override;

    ControlEventSink& EventSinkPart() { return event_sink_; }
    ControlPropertySink& PropertySinkPart() { return prop_sink_; }

  protected:
    // Whether the site still serves its control: not torn down and its
    // view still there.
    bool Serving() const;
    // The sinks' own identifiers (the event interface and the property
    // notifications) answered by the parts; others by the site.
    HRESULT query_more(const com::Guid& iid, void** out) override;
    // Whether the object the site made is itself an extended control that
    // answers "Name" and its other members and passes the rest to the
    // control it hosts: the site's extended control then hands every call
    // to the object while the site serves it.
    virtual bool ObjectIsExtended() const { return false; }
    // Connects the sinks to the control's connection points.
    void ConnectSinks();
    void DisconnectSinks();

    ControlContainer* container_;
    ControlSiteOwner* owner_;
    ControlEventSink event_sink_{*this};
    ControlPropertySink prop_sink_{*this};
    com::Guid clsid_{};
    std::uint32_t control_id_ = 0;
    ui::Hwnd hwnd_ = ui::kNoWindow;
    ui::Rect rect_;
    com::Ref<com::Unknown> unknown_;
    com::Ref<com::OleObject> object_;
    com::Ref<com::OleInPlaceObject> in_place_;
    com::Ref<com::OleInPlaceActiveObject> active_;
    com::Ref<com::Dispatch> dispatch_;
    com::Guid event_iid_{};
    std::uint32_t event_cookie_ = 0;
    std::uint32_t prop_cookie_ = 0;
    std::uint32_t misc_status_ = 0;
    com::ControlInfo info_;
    bool in_place_active_ = false;
    bool ui_active_ = false;
    bool mapped_ = false;
    bool torn_ = false;  // torn down: a control that kept the site gets no services

  private:
    friend class SiteExtender;
    // The extended control handed out, while one lives; it holds no
    // reference to the site, and the site cuts it loose when it is torn
    // down, so a control that keeps it holds neither site nor object.
    SiteExtender* extender_ = nullptr;
    void DetachExtender();
};

// The ambient properties a view answers.
struct AmbientValues {
    ui::Colour back{255, 255, 255};
    ui::Colour fore{0, 0, 0};
    ui::FontSpec font;
    bool user_mode = true;
};

// The control container of one view.
class ControlContainer : public com::Object<com::OleContainer, com::OleInPlaceFrame, com::ContainerObjects> {
  public:
    // The view's window (the gadgets' parent) on the window layer `ui`;
    // `ambients` gives the view's ambient values when a control asks.
    ControlContainer(ui::Ui& ui, ui::Hwnd view, std::function<AmbientValues()> ambients);
    ~ControlContainer() override;

    ui::Ui& Ui() { return ui_; }
    ui::Hwnd ViewHwnd() const { return view_; }
    ui::WindowLayer& Layer() { return layer_; }
    bool Attached() const { return attached_; }

    // Makes a site of the given kind (the container keeps one reference
    // until DestroySite) and creates the control in it.  Null when the
    // site could not even be made; otherwise *hr tells whether the control
    // exists.
    template <class Site = ControlSite>
    Site* NewSite(ControlSiteOwner* owner) {
        auto* site = new Site(*this, owner);
        site->add_ref();
        sites_.push_back(site);
        return site;
    }
    // One call for a gadget that needs a control of a registered class:
    // the site made, the control created by ProgID or "{CLSID}" text and
    // activated in `rect`.  Null (with *hr) when it failed; the site is
    // gone then.
    ControlSite* CreateControl(ControlSiteOwner* owner, std::string_view progid_or_clsid, std::uint32_t control_id,
                               const ui::Rect& rect, HRESULT* hr = nullptr);
    // Tears the site down and drops the container's reference; answers
    // how many references the control still held (Teardown).
    uint32_t DestroySite(ControlSite* site);
    std::size_t SiteCount() const { return sites_.size(); }

    // The window-to-site map.
    void MapWindow(ui::Hwnd hwnd, ControlSite* site);
    void UnmapWindow(ui::Hwnd hwnd);
    ControlSite* SiteOfWindow(ui::Hwnd hwnd) const;

    // The UI-active site (null when none); activating one UI-deactivates
    // the one before.  OnUIActivate(nullptr) deactivates the active one.
    ControlSite* ActiveSite() const { return active_site_; }
    void OnUIActivate(ControlSite* site);
    void OnUIDeactivate(ControlSite* site);
    com::OleInPlaceActiveObject* ActiveObject() const { return active_object_.get(); }

    // An ambient property for a site: S_OK with *out, or
    // DISP_E_MEMBERNOTFOUND.
    HRESULT Ambient(com::DispId id, ControlSite& site, com::Variant* out);
    // The ambient UserMode: the view runs (it is not being built).
    bool UserMode() const { return !ambients_ || ambients_().user_mode; }

    // The custom storage a control may save itself into (ambient property
    // 1), when one is open: the program installs where it comes from.
    using StorageSource = std::function<com::Unknown*()>;
    static void SetStorageSource(StorageSource source);

    // The view is going away: every site is torn down and later calls of
    // controls that kept the container find no view.
    void Detach();

    // ---- ContainerObjects: the controls of the view, in the order made ---------------
    HRESULT objects(std::vector<com::Ref<com::Unknown>>* out) override;

    // ---- OleInPlaceFrame ---------------------------------------------------------
    HRESULT get_window(uint32_t* hwnd) override;
    HRESULT set_active_object(com::OleInPlaceActiveObject* active, const std::string& name) override;
    // While a control's modal dialog runs (false ... true, nested calls
    // counted), the other top-level windows of the program take no input:
    // each that was enabled is disabled, and enabled again at the end
    // (when the container goes first, then).  The view's own top-level
    // window and the active one are the dialog's owner's to disable.
    HRESULT enable_modeless(bool enable) override;

  private:
    void EnableModelessWindows();

    ui::Ui& ui_;
    ui::Hwnd view_;
    std::function<AmbientValues()> ambients_;
    ui::FacadeWindowLayer layer_;
    std::vector<ControlSite*> sites_;  // one reference each
    std::map<ui::Hwnd, ControlSite*> windows_;
    ControlSite* active_site_ = nullptr;
    com::Ref<com::OleInPlaceActiveObject> active_object_;
    bool attached_ = true;
    int modeless_off_ = 0;                  // enable_modeless(false) calls not yet undone
    std::vector<ui::Hwnd> modeless_taken_;  // the windows they disabled
};

// The container of a window presentation's client view, made on first
// use (null when the window has no view window yet).
ControlContainer* EnsureControlContainer(MpWindow& window);
// Its container when it has one.
ControlContainer* FindControlContainer(MpWindow& window);

// HIMETRIC (hundredths of a millimetre) and pixels at `dpi`, rounded.
std::int32_t HimetricToPixels(std::int32_t himetric, std::int32_t dpi);
std::int32_t PixelsToHimetric(std::int32_t pixels, std::int32_t dpi);

}  // namespace zvk::mw
