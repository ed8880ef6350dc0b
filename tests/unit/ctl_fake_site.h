// A headless test container for controls: a site with the client, in-place
// and control site interfaces, ambient properties through its Dispatch, the
// window layer it lends, and sinks that record events and property
// notifications.  The container's window is a top-level window on a
// facade over the headless back end.
#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include "platform/com/activation.h"
#include "platform/com/control.h"
#include "platform/com/dispatch.h"
#include "platform/com/property_page.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/window_layer.h"
#include "platform/settings.h"

namespace ctltest {

using namespace zvk::com;
namespace ui = zvk::ui;

// The frame the control makes active: records set_active_object, and
// each enable_modeless as "modeless off" or "modeless on" in `log` (the
// site's, when the site made it).
class FakeFrame final : public Object<OleInPlaceFrame> {
  public:
    // The frame borrows the log and does not own it, so the vector must outlive each later
    // enable_modeless call. With the default null, the frame still answers but records no modeless
    // changes.
    explicit FakeFrame(std::vector<std::string>* log = nullptr) : log_(log) {}
    // The frame reports handle 0 with success; the real container window reaches the control
    // through FakeSite::get_window_context, which puts it in info->frame.
    HRESULT get_window(uint32_t* hwnd) override {
        *hwnd = 0;
        return S_OK;
    }
    // Holding the object in a Ref keeps it alive for the test to inspect until the next call
    // replaces it. The counter rises on each call whatever is passed, so a repeated activation of
    // the same object still shows.
    HRESULT set_active_object(OleInPlaceActiveObject* active, const std::string&) override {
        active_ = Ref<OleInPlaceActiveObject>(active);
        ++calls;
        return S_OK;
    }
    HRESULT enable_modeless(bool enable) override {
        if (log_) log_->push_back(enable ? "modeless on" : "modeless off");
        return S_OK;
    }
    Ref<OleInPlaceActiveObject> active_;
    int calls = 0;

  private:
    std::vector<std::string>* log_;
};

// The lifecycle calls append to one log, which frame_ writes to as well, so a test can compare the
// order of site and frame calls in a single sequence. Calls whose order is not recorded, such as
// show_object, only raise a counter.
class FakeSite final
    : public Object<OleClientSite, OleInPlaceSite, OleControlSite, Dispatch, ControlSiteWindows> {
  public:
    // Both the layer and the parent window are borrowed: they must stay valid while a control is
    // sited here, and the destructor releases neither.
    FakeSite(ui::WindowLayer* layer, ui::Hwnd parent) : layer_(layer), parent_(parent) {}

    // ---- OleClientSite ----
    HRESULT save_object() override { return E_NOTIMPL; }
    // The out pointer is cleared before the failure is returned, so a caller that looks at it
    // regardless of the result finds null. The other refusing getters here follow the same rule.
    HRESULT get_moniker(uint32_t, uint32_t, Unknown** out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_container(OleContainer** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT show_object() override {
        ++shown;
        return S_OK;
    }
    // Accepted without a trace in the log; a test that compares the whole log sees nothing for
    // this call.
    HRESULT on_show_window(bool) override { return S_OK; }
    HRESULT request_new_object_layout() override { return E_NOTIMPL; }

    // ---- OleInPlaceSite ----
    HRESULT get_window(uint32_t* hwnd) override {
        *hwnd = parent_;
        return S_OK;
    }
    HRESULT context_sensitive_help(bool) override { return E_NOTIMPL; }
    HRESULT can_in_place_activate() override { return S_OK; }
    // The words pushed here and in the three calls like it are what tests compare against. A plain
    // activation and deactivation in the usual order reads inplace, uiactivate, uideactivate,
    // inplacedeactivate, with focus entries wherever on_focus falls.
    HRESULT on_in_place_activate() override {
        log.push_back("inplace");
        return S_OK;
    }
    HRESULT on_ui_activate() override {
        log.push_back("uiactivate");
        return S_OK;
    }
    HRESULT get_window_context(OleInPlaceFrame** frame, OleInPlaceUIWindow** doc, RectL* pos, RectL* clip,
                               InPlaceFrameInfo* info) override {
        *frame = Ref<OleInPlaceFrame>(frame_.get()).detach();
        *doc = nullptr;
        *pos = position;
        *clip = position;
        // Only the frame handle is filled in; the other fields of info keep whatever the caller
        // put there. Above, the temporary Ref is detached so that the caller receives a reference
        // of its own to release, while frame_ keeps the site's. Position and clip are the same
        // rectangle, so the control starts out unclipped.
        info->frame = parent_;
        return S_OK;
    }
    HRESULT scroll(SizeL) override { return S_FALSE; }
    HRESULT on_ui_deactivate(bool) override {
        log.push_back("uideactivate");
        return S_OK;
    }
    HRESULT on_in_place_deactivate() override {
        log.push_back("inplacedeactivate");
        return S_OK;
    }
    HRESULT discard_undo_state() override { return S_OK; }
    HRESULT deactivate_and_undo() override { return S_OK; }
    // The new rectangle is accepted but not applied: position stays as the test set it, and a
    // later get_window_context still returns the old one.
    HRESULT on_pos_rect_change(const RectL&) override { return S_OK; }

    // ---- OleControlSite ----
    HRESULT on_control_info_changed() override {
        ++info_changed;
        return S_OK;
    }
    HRESULT lock_in_place_active(bool) override { return E_NOTIMPL; }
    HRESULT get_extended_control(Dispatch** out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
    // With `millimetres`, HIMETRIC positions become millimetres of the
    // container; without, the site cannot transform.
    HRESULT transform_coords(PointL* himetric, PointF* container, uint32_t flags) override {
        // This is the default answer, and it makes the control do without the site's
        // transformation.
        if (!millimetres) return E_NOTIMPL;
        // The flags are a mask, so the direction bit is tested alone and any size or position bit
        // beside it makes no difference. Without that bit both points stay unchanged and the call
        // still succeeds.
        if (flags & XFORMCOORDS_HIMETRICTOCONTAINER) {
            // HIMETRIC counts hundredths of a millimetre, so 2540 becomes 25.4.
            container->x = float(himetric->x) / 100.0f;
            container->y = float(himetric->y) / 100.0f;
        }
        return S_OK;
    }
    // S_FALSE tells the control that the container did not use the key, leaving it to the control
    // to process.
    HRESULT translate_accelerator(const ui::Msg&, uint32_t) override { return S_FALSE; }
    HRESULT on_focus(bool got) override {
        log.push_back(got ? "focus" : "unfocus");
        return S_OK;
    }
    HRESULT show_property_frame() override { return E_NOTIMPL; }

    // ---- Dispatch: the ambient properties ----
    HRESULT get_type_info_count(uint32_t* out) override {
        *out = 0;
        return S_OK;
    }
    HRESULT get_type_info(uint32_t, uint32_t, TypeInfo** out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_ids_of_names(const Guid&, const char16_t* const*, uint32_t, uint32_t, DispId*) override {
        return E_NOTIMPL;
    }
    // Serves property reads straight from the ambients map, whatever the locale or arguments.
    HRESULT invoke(DispId id, const Guid&, uint32_t, uint16_t flags, DispParams*, Variant* result, ExcepInfo*,
                   uint32_t*) override {
        // The flags are a mask too: a read combined with a method call passes, while a pure
        // property put is turned away.
        if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
        auto it = ambients.find(id);
        // An ambient the test did not set looks like one the container does not support, which
        // lets a test exercise the control's own fallback.
        if (it == ambients.end()) return DISP_E_MEMBERNOTFOUND;
        return variant_copy(result, &it->second);
    }

    // ---- ControlSiteWindows ----
    ui::WindowLayer* window_layer() override { return layer_; }

    // The map holds bare Variants that are released by hand, so each one is cleared here, before
    // the map itself is destroyed.
    ~FakeSite() override {
        for (auto& [id, v] : ambients) variant_clear(&v);
    }
    // Takes over v: it is stored by plain assignment and cleared later by the site, so the caller
    // must not clear it afterwards. Setting an id again first clears the old value; for a new id
    // the map creates an empty entry, and that is what gets cleared.
    void set_ambient(DispId id, Variant v) {
        variant_clear(&ambients[id]);
        ambients[id] = v;
    }

    // Written as left, top, right, bottom: 120 wide and 24 high at (20, 30), hence (20, 30, 140,
    // 54). Change it before activation for the control to be given another place.
    RectL position{20, 30, 20 + 120, 30 + 24};
    std::map<DispId, Variant> ambients;
    std::vector<std::string> log;
    int shown = 0;
    int info_changed = 0;
    bool millimetres = false;
    // Declared after log, whose address it receives, so the site's reference goes before the log
    // does. A control that kept its own reference must not call enable_modeless once the site is
    // gone.
    Ref<FakeFrame> frame_ = make<FakeFrame>(&log);

  private:
    ui::WindowLayer* layer_;
    ui::Hwnd parent_;
};

// The container's event sink: records each event's DISPID and its
// arguments as text; for the event `answer_id` it writes `answer` into
// every by-reference I4 argument.
class EventSink final : public Object<Dispatch> {
  public:
    explicit EventSink(const Guid& iid) : iid_(iid) {}
    // A control asks its sink for the event interface's own IID. That interface is called through
    // Dispatch, so the Dispatch pointer answers for it, with a reference added for the caller.
    // Other ids take the usual path.
    HRESULT query_interface(const Guid& id, void** out) override {
        if (id == iid_) {
            *out = static_cast<Dispatch*>(this);
            add_ref();
            return S_OK;
        }
        return Object<Dispatch>::query_interface(id, out);
    }
    HRESULT get_type_info_count(uint32_t* out) override {
        *out = 0;
        return S_OK;
    }
    HRESULT get_type_info(uint32_t, uint32_t, TypeInfo** out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_ids_of_names(const Guid&, const char16_t* const*, uint32_t, uint32_t, DispId*) override {
        return E_NOTIMPL;
    }
    HRESULT invoke(DispId id, const Guid&, uint32_t, uint16_t, DispParams* p, Variant*, ExcepInfo*,
                   uint32_t*) override {
        std::string line = std::to_string(id);
        // Dispatch arguments are stored last first, so counting down restores the order of the
        // call: event 3 fired with (10, 20) arrives as 20, 10 and is recorded as "3 10 20". The
        // decrement inside the test keeps the unsigned index from wrapping when there are no
        // arguments.
        for (uint32_t i = p->arg_count; i-- > 0;) {
            Variant& a = p->args[i];
            ScopedVariant t;
            line += " ";
            if ((a.vt & VT_BYREF) != 0) line += "&";
            // An argument that has no text form leaves just its space, and the & if it is by
            // reference, so the ones after it keep their place in the line.
            if (succeeded(variant_change_type(&t, &a, 0, VT_BSTR))) {
                std::u16string s(bstr_view(t.bstr));
                // Each UTF-16 unit is narrowed to one char, which keeps ASCII text as it is;
                // expected strings should stay within that.
                line += std::string(s.begin(), s.end());
            }
            // The type must match exactly, so other by-reference types are left alone. The text
            // was built first, so the line shows the value the control sent and not the answer.
            if (id == answer_id && a.vt == (VT_BYREF | VT_I4)) *a.pi4 = answer;
        }
        events.push_back(line);
        return S_OK;
    }
    std::vector<std::string> events;
    DispId answer_id = 0x7FFFFFFF;
    int32_t answer = 0;

  private:
    Guid iid_;
};

class NotifySink final : public Object<PropertyNotifySink> {
  public:
    HRESULT on_changed(DispId id) override {
        log.push_back("changed " + std::to_string(id));
        return S_OK;
    }
    // The request is logged before the decision, so a refused one shows up as well. S_FALSE vetoes
    // the change, and a control that honours it sends no "changed" entry after the request.
    HRESULT on_request_edit(DispId id) override {
        log.push_back("request " + std::to_string(id));
        return id == refuse ? S_FALSE : S_OK;
    }
    std::vector<std::string> log;
    DispId refuse = 0x7FFFFFFF;
};

// A window layer that hands every call to another: a test derives from
// it to keep the peers a control makes and act on them as the user.
class ForwardingLayer : public ui::WindowLayer {
  public:
    // Keeps a reference to the inner layer, which must outlive this one. Calls the inner layer
    // makes on itself do not come back through here, so an override sees only what is asked of
    // this object.
    explicit ForwardingLayer(ui::WindowLayer& in) : in(in) {}
    bool has_display() override { return in.has_display(); }
    ui::Hwnd create_window(const ui::CreateParams& params) override { return in.create_window(params); }
    bool destroy_window(ui::Hwnd hwnd) override { return in.destroy_window(hwnd); }
    bool is_window(ui::Hwnd hwnd) override { return in.is_window(hwnd); }
    std::string get_class_name(ui::Hwnd hwnd) override { return in.get_class_name(hwnd); }
    std::vector<ui::Hwnd> child_windows(ui::Hwnd hwnd) override { return in.child_windows(hwnd); }
    ui::Hwnd get_active_window() override { return in.get_active_window(); }
    bool run_modal(ui::Hwnd dialog) override { return in.run_modal(dialog); }
    ui::Hwnd get_parent(ui::Hwnd hwnd) override { return in.get_parent(hwnd); }
    ui::Hwnd get_dlg_item(ui::Hwnd parent, std::uint32_t id) override { return in.get_dlg_item(parent, id); }
    std::uint32_t get_id(ui::Hwnd hwnd) override { return in.get_id(hwnd); }
    bool show_window(ui::Hwnd hwnd, int command) override { return in.show_window(hwnd, command); }
    bool is_window_visible(ui::Hwnd hwnd) override { return in.is_window_visible(hwnd); }
    bool enable_window(ui::Hwnd hwnd, bool enable) override { return in.enable_window(hwnd, enable); }
    bool is_window_enabled(ui::Hwnd hwnd) override { return in.is_window_enabled(hwnd); }
    bool move_window(ui::Hwnd hwnd, ui::Rect rect) override { return in.move_window(hwnd, rect); }
    ui::Rect get_client_rect(ui::Hwnd hwnd) override { return in.get_client_rect(hwnd); }
    ui::Point client_to_screen(ui::Hwnd hwnd, ui::Point p) override { return in.client_to_screen(hwnd, p); }
    bool set_window_text(ui::Hwnd hwnd, const std::string& text) override { return in.set_window_text(hwnd, text); }
    std::string get_window_text(ui::Hwnd hwnd) override { return in.get_window_text(hwnd); }
    ui::LResult send_message(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l) override {
        return in.send_message(hwnd, message, w, l);
    }
    bool post_message(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l) override {
        return in.post_message(hwnd, message, w, l);
    }
    ui::LResult def_window_proc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l) override {
        return in.def_window_proc(hwnd, message, w, l);
    }
    std::int16_t get_key_state(std::uint32_t vk) override { return in.get_key_state(vk); }
    ui::Hwnd set_focus(ui::Hwnd hwnd) override { return in.set_focus(hwnd); }
    ui::Hwnd get_focus() override { return in.get_focus(); }
    // A null rect is passed on as it is, keeping its meaning of the whole client area for the
    // inner layer.
    bool invalidate_rect(ui::Hwnd hwnd, const ui::Rect* rect, bool erase) override {
        return in.invalidate_rect(hwnd, rect, erase);
    }
    ui::Rect begin_paint(ui::Hwnd hwnd) override { return in.begin_paint(hwnd); }
    void end_paint(ui::Hwnd hwnd) override { in.end_paint(hwnd); }
    ui::Canvas* canvas(ui::Hwnd hwnd) override { return in.canvas(hwnd); }
    void set_caret(ui::Hwnd hwnd, const ui::Rect& where, bool visible) override { in.set_caret(hwnd, where, visible); }
    std::uint32_t track_popup(ui::Hwnd owner, const ui::MenuView& menu, ui::Point screen) override {
        return in.track_popup(owner, menu, screen);
    }
    ui::FileDialogAnswer file_dialog(const ui::FileDialogSpec& spec) override { return in.file_dialog(spec); }
    // The make_ calls hand the peer's ownership to the caller. An override that wants to act on
    // the peer later can note the raw pointer before returning it, and may use it only while the
    // control still holds the peer.
    std::unique_ptr<ui::TablePeer> make_table(ui::Hwnd parent, std::uint32_t id, ui::Rect rect,
                                              std::uint32_t style) override {
        return in.make_table(parent, id, rect, style);
    }
    std::unique_ptr<ui::TabBarPeer> make_tab_bar(ui::Hwnd parent, std::uint32_t id, ui::Rect rect,
                                                 std::uint32_t style) override {
        return in.make_tab_bar(parent, id, rect, style);
    }
    std::unique_ptr<ui::ButtonPeer> make_button(ui::Hwnd parent, std::uint32_t id, ui::Rect rect, std::uint32_t style,
                                                const std::string& text) override {
        return in.make_button(parent, id, rect, style, text);
    }
    std::unique_ptr<ui::ComboPeer> make_combo_box(ui::Hwnd parent, std::uint32_t id, ui::Rect rect,
                                                  std::uint32_t style) override {
        return in.make_combo_box(parent, id, rect, style);
    }
    std::unique_ptr<ui::StaticPeer> make_static_text(ui::Hwnd parent, std::uint32_t id, ui::Rect rect,
                                                     std::uint32_t style, const std::string& text) override {
        return in.make_static_text(parent, id, rect, style, text);
    }
    std::unique_ptr<ui::EditPeer> make_edit(ui::Hwnd parent, std::uint32_t id, ui::Rect rect,
                                            std::uint32_t style) override {
        return in.make_edit(parent, id, rect, style);
    }
    std::unique_ptr<ui::ScrollBarPeer> make_scroll_bar(ui::Hwnd parent, std::uint32_t id, ui::Rect rect,
                                                       std::uint32_t style) override {
        return in.make_scroll_bar(parent, id, rect, style);
    }
    ui::WindowProc set_window_proc(ui::Hwnd hwnd, ui::WindowProc proc) override {
        return in.set_window_proc(hwnd, std::move(proc));
    }
    ui::PrintDialogAnswer print_dialog(const ui::PrintDialogSpec& spec) override { return in.print_dialog(spec); }
    int message_box(const ui::MessageBoxSpec& spec) override { return in.message_box(spec); }
    std::string realised_face(const std::string& face) override { return in.realised_face(face); }
    std::vector<ui::FaceInfo> font_faces() override { return in.font_faces(); }
    ui::Size pixels_per_inch() override { return in.pixels_per_inch(); }

    ui::WindowLayer& in;
};

// Settings of the test's own in a fresh folder, for this process and,
// through the environment, for the settings layer a control library keeps
// of its own, with one control library registered there.
struct ScratchSettings {
    // The registration's result.
    HRESULT open(const char* tag, const char* library) {
        // The process id keeps test processes running side by side apart: tag "grid" in process
        // 4321 gives zvk_grid_4321. Two open calls with the same tag in one process share the
        // folder, and the second wipes it.
        std::string name = "zvk_";
        name += tag;
        name += '_';
        name += std::to_string(::getpid());
        base = std::filesystem::temp_directory_path() / name;
        // Process ids are reused, so a folder left by a run that did not reach close may be in the
        // way.
        std::filesystem::remove_all(base);
        std::filesystem::create_directories(base / "settings");
        zvk::settings_set_root((base / "settings").string());
        ::setenv("ZVK_SETTINGS", (base / "settings").c_str(), 1);
        // Registration comes last because it must land in the scratch folder, which needs the root
        // and the environment variable set first.
        return register_server_library(library, false);
    }
    // There is no destructor, so a test that called open must call close itself. Both settings
    // routes are taken off the folder before it is deleted.
    void close() {
        ::unsetenv("ZVK_SETTINGS");
        zvk::settings_set_root("");
        std::filesystem::remove_all(base);
    }
    std::filesystem::path base;
};

// A headless facade with a container window of 400 by 300 at (50, 50).
struct Desk {
    Desk() {
        ui::CreateParams p;
        p.style = ui::WS_CAPTION | ui::WS_VISIBLE;
        p.rect = {50, 50, 50 + 400, 50 + 300};
        p.text = "Container";
        frame = facade.create_window(p);
    }
    // Runs until the queue is empty, including messages that handlers post meanwhile, so a handler
    // that reposts on every message would keep it from returning. The zeros mean any window and no
    // message filter. Translation comes before dispatch so that key presses can yield character
    // messages.
    void pump() {
        ui::Msg m;
        while (facade.peek_message(m, 0, 0, 0, ui::PM_REMOVE)) {
            facade.translate_message(m);
            facade.dispatch_message(m);
        }
    }
    // The order of these members matters: the facade is built on the backend and the layer on the
    // facade, and destruction runs the other way round. The constructor body then creates the
    // frame with all three ready.
    ui::HeadlessBackend backend;
    ui::Ui facade{backend};
    ui::FacadeWindowLayer layer{facade, false};
    ui::Hwnd frame = 0;
};

// A property page site that lends its window layer, noting the status
// changes the page tells it.
class LendingPageSite final : public Object<PropertyPageSite, PropertyPageSiteWindows> {
  public:
    explicit LendingPageSite(ui::WindowLayer* layer) : layer_(layer) {}
    HRESULT on_status_change(uint32_t flags) override {
        // Each change is kept as its own entry, so a test can check how often the page reported as
        // well as what.
        flags_.push_back(flags);
        return S_OK;
    }
    HRESULT get_locale_id(uint32_t* lcid) override {
        *lcid = LOCALE_USER_DEFAULT;
        return S_OK;
    }
    ui::WindowLayer* window_layer() override { return layer_; }
    std::vector<uint32_t> flags_;

  private:
    ui::WindowLayer* layer_;
};

// Lets the toolkit run a while (five rounds of 10 ms) and hands the
// facade's queued messages to their windows after each.
template <class Facade, class Toolkit>
void settle_toolkit(Facade& facade, Toolkit& toolkit) {
    for (int i = 0; i < 5; ++i) {
        // The wait comes first, so that what the toolkit delivers during it is already queued when
        // the inner loop empties the queue. Further rounds pick up toolkit work that those
        // handlers set off.
        toolkit.wait(10);
        zvk::ui::Msg m;
        while (facade.peek_message(m, 0, 0, 0, zvk::ui::PM_REMOVE)) {
            facade.translate_message(m);
            facade.dispatch_message(m);
        }
    }
}

}  // namespace ctltest
