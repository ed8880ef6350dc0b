// The display's presentation: the screen the window layer shows windows
// on (the real screen with the toolkit, fixed metrics headless), its size
// read live in the display's units, the element that has the keyboard
// focus, and the clipboard of the window layer's back end.
#include <memory>

#include "mwapi/model/display.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/values/text.h"
#include "mwapi/windows/app_window_presentation.h"
#include "mwapi/windows/mdi_presentation.h"
#include "mwapi/windows/presentation.h"
#include "mwapi/windows/window_images.h"
#include "platform/host_codepage.h"
#include "shell/termwin/terminal_window.h"

namespace zvk::mw {

namespace {

// The gadget of a window with a name; null when it has none.
MElementRef gadget_of(MElementRef window, std::string_view name) {
    MElementTable& table = MElementTable::Get();
    for (std::size_t i = 0; i < table.Count(); ++i) {
        MElementSlot* slot = table.Slot(std::uint16_t(i));
        if (slot == nullptr || slot->serial == 0 || slot->name != name) continue;
        MElementRef ref(slot->serial, std::uint16_t(i));
        if (ref.IsGadget() && ref.GetParentRef() == window) return ref;
    }
    return MElementRef();
}

class MpDisplay : public MpSized {
  public:
    explicit MpDisplay(MEntity& entity) : MpSized(entity) {
        const ui::ScreenInfo s = Ui().backend().screen_info();
        MScreenFacts& facts = MModel::Get().Screen();
        facts.width = s.width;
        facts.height = s.height;
        facts.bits_per_pixel = s.bits_per_pixel;
        facts.mouse = s.mouse;
    }
    ~MpDisplay() override {
        if (pointer_set_) Ui().clear_display_cursor();
    }
    // PTYPE stands over every window while it is set.
    bool Realize(bool) override {
        MAttrTbl& t = Table();
        // The display's ZMESSAGE stands in for the active window's.
        if (t.Value(kw::ZMESSAGE).TakeChanged())
            if (MpWindow* active = WindowPresentation(LookupWindowRef(Ui().get_active_window())))
                active->ShowStatusMessage();
        if (!t.Value(kw::PTYPE).TakeChanged()) return true;
        if (!t.Present(kw::PTYPE)) {
            ClearPointer();
            return true;
        }
        ImageSource source;
        ui::Ui::Cursor shape = ui::Ui::Cursor::arrow;
        ui::SharedImage picture;
        if (parse_pointer(t.Text(kw::PTYPE), {}, source) != status::ok ||
            !pointer_for(source, pointer_image_, &shape, &picture)) {
            // No pointer that can be shown: every window shows its own.
            Entity().SetAttrError(kw::PTYPE, 47);
            ClearPointer();
            return false;
        }
        Ui().set_display_cursor(shape, picture);
        pointer_set_ = true;
        return true;
    }
    bool QueryAttribute(int id, std::string& out) override {
        switch (id) {
        case kw::SIZE: {
            TakeFont();
            const ui::ScreenInfo s = Ui().backend().screen_info();
            out += format_in_units(s.width, s.height, ElementUnits(), Metrics(nullptr));
            return true;
        }
        case kw::FOCUS: ReadFocus(out); return true;
        case kw::CLIPBOARD:
            out += ansi_to_oem_if(utf8_to_ansi(Ui().backend().clipboard_text()), MeDisplay::OemMode());
            return true;
        default: return false;
        }
    }
    int ApplyLive(int id, const std::string_view* text) override {
        if (id == kw::CLIPBOARD) {
            const std::string ansi = text ? oem_to_ansi_if(*text, MeDisplay::OemMode()) : std::string();
            // A clipboard that does not take the text refuses the SET.
            return Ui().backend().set_clipboard_text(host_ansi_to_utf8(ansi)) ? 0 : 47;
        }
        if (id == kw::FOCUS) return SetFocusTo(text ? *text : std::string_view());
        return -1;
    }

  private:
    void ClearPointer() {
        if (pointer_set_) Ui().clear_display_cursor();
        pointer_set_ = false;
        pointer_image_.Drop();
    }
    bool pointer_set_ = false;
    GraphicHold pointer_image_;  // a cursor's, held while it is shown
    // The window, or the window and gadget, whose window has the keyboard
    // focus; empty when none of the program's elements has it or the one
    // that has it cannot take it.
    void ReadFocus(std::string& out) {
        MElementRef ref;
        for (ui::Hwnd h = Ui().get_focus(); h != ui::kNoWindow && !ref.IsValid(); h = Ui().get_parent(h))
            ref = LookupWindowRef(h);
        if (!ref.IsWindow() && !ref.IsGadget()) return;
        MpWindow* p = WindowPresentation(ref);
        if (p == nullptr || !p->CanTakeFocus()) return;
        if (ref.IsGadget()) {
            out += ref.GetParentRef().GetName();
            out += ',';
        }
        out += ref.GetName();
    }
    int SetFocusTo(std::string_view text) {
        // M chose where the keys go: a window shown before keeps out of it.
        KeepActivation();
        if (text.empty()) {
            Ui().set_focus(ui::kNoWindow);
            return 0;
        }
        MErrorState& errors = MModel::Get().Errors();
        const std::size_t comma = text.find(',');
        const std::string_view name = text.substr(0, comma);
        std::size_t at;
        if (!MModel::Get().Roots().windows.Find(name, &at)) return 47;
        const MElementRef window = MModel::Get().Roots().windows.At(at);
        MpWindow* wp = WindowPresentation(window);
        MElementRef target = window;
        if (comma != std::string_view::npos) {
            const int type = window.GetType();
            if (type != etype::APPLICATION && type != etype::ZMDI && type != etype::ZMDICHILD) return 47;
            if (wp == nullptr || !Ui().is_window_enabled(wp->Hwnd())) {
                errors.SetElement(49, window);
                return 49;
            }
            const std::string_view gadget = text.substr(comma + 1);
            if (gadget.find(',') != std::string_view::npos) return 47;
            target = gadget_of(window, gadget);
            if (!target.IsValid()) return 47;
        }
        MpWindow* tp = WindowPresentation(target);
        if (wp == nullptr || tp == nullptr || !Ui().is_window_enabled(wp->Hwnd()) || !tp->SetFocus()) {
            errors.SetElement(49, target);
            return 49;
        }
        Ui().bring_window_to_top(wp->Hwnd());
        return 0;
    }
};

std::unique_ptr<MPresentation> make_display(MEntity& entity) { return std::make_unique<MpDisplay>(entity); }
std::unique_ptr<MPresentation> make_app_window(MEntity& entity) { return std::make_unique<MpAppWin>(entity); }

}  // namespace

void RegisterWindowPresentations() {
    SetPresentationFactory(etype::DISPLAY, make_display);
    SetPresentationFactory(etype::APPLICATION, make_app_window);
    RegisterMdiPresentations();
}

}  // namespace zvk::mw
