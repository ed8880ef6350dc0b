// Events of window input and their attributes.
#include "mwapi/windows/window_events.h"

#include <utility>

#include "mwapi/model/event_guard.h"
#include "mwapi/model/event_spec.h"
#include "mwapi/model/gadget.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/windows/presentation.h"

namespace zvk::mw {

MQEventWindow::MQEventWindow(int type_id, int kind, std::string text, MElementRef ref)
    : MQEvent(type_id, kind, std::move(text), ref) {
    if (type == kw::UNFOCUS || type == kw::CHANGE) ok = 1;
}

MQEventWindow::~MQEventWindow() {
    if (FocusPair().leave_event == this) FocusPair().leave_event = nullptr;
}

bool MQEventWindow::IsSameAs(const MQEvent& queued) const {
    // Moves of the pointer not yet handled collapse into the latest one.
    if ((type == kw::PMOVE || type == kw::PDRAG) && SameBase(queued)) return true;
    return MQEvent::IsSameAs(queued);
}

int MQEventWindow::HasAttr(int id) const {
    if (attrs_.count(id)) return 1;
    return MQEvent::HasAttr(id);
}

void MQEventWindow::GetAttr(int id, std::string& out) const {
    auto it = attrs_.find(id);
    if (it != attrs_.end()) {
        out += it->second;
        return;
    }
    MQEvent::GetAttr(id, out);
}

// Every UNFOCUS or CHANGE of window input is a focus change's: the
// element leaving queued it and the change waits for its callback.
bool MQEventWindow::HoldsFocusChange() const { return !press_in_place && (type == kw::UNFOCUS || type == kw::CHANGE); }

void MQEventWindow::OnDelivered() {
    if (type != kw::UNFOCUS && type != kw::CHANGE) return;
    if (press_in_place) {
        // The button is pressed when the callback kept OK and left the
        // focus on the gadget, the button still there to press.
        const MFocusPair& pair = FocusPair();
        auto* button = next_focus.IsGadget() ? dynamic_cast<MeGadget*>(next_focus.GetEntity()) : nullptr;
        if (ok == 1 && pair.gadget == element && element.IsGadget() && button && button->View() &&
            button->CanPressAsButton())
            button->View()->OnMnemonic(0);
        return;
    }
    if (FocusPair().leave_event == this) FocusPair().leave_event = nullptr;
    MpWindow* lost = WindowPresentation(element);
    MpWindow* next = WindowPresentation(next_focus);
    FocusPair().unfocus_pending = false;
    if (ok == 1 && next) {
        // The change goes ahead: the element asked for gets the focus and
        // then the click that asked for it.  The element that left is not
        // asked again meanwhile.
        FocusPair().unfocus_ran = true;
        auto* gadget = element.IsGadget() ? dynamic_cast<MeGadget*>(element.GetEntity()) : nullptr;
        if (gadget) gadget->HoldFocusLeave(true);
        next->SetFocus();
        if (element.IsGadget())
            if (auto* still = dynamic_cast<MeGadget*>(element.GetEntity())) still->HoldFocusLeave(false);
        FocusPair().unfocus_ran = false;
        // The focus may be on a window inside the element's (a radio
        // set's button).
        ui::Ui& u = MpSized::CurrentUi();
        const ui::Hwnd focus = u.get_focus();
        const bool inside = next_focus.IsGadget() && u.get_parent(focus) == next->FocusHwnd();
        const bool arrived = focus != ui::kNoWindow && (focus == next->FocusHwnd() || inside);
        if (arrived) {
            next->ReplayButtonDown();
            next->ReplayButtonUp();
        }
        next->ClearPendingPointer();
        // Tab or a mnemonic brought the focus: the gadget hears of it, then
        // the mnemonic acts.
        const MElementRef keyboard = std::exchange(FocusPair().keyboard_target, MElementRef());
        if (arrived && keyboard == next_focus && keyboard.IsGadget())
            if (auto* g = dynamic_cast<MeGadget*>(keyboard.GetEntity()); g && g->View())
                g->View()->OnKeyboardFocus();
        const MElementRef mnemonic = std::exchange(FocusPair().mnemonic_target, MElementRef());
        if (arrived && mnemonic == next_focus && mnemonic.IsGadget())
            if (auto* g = dynamic_cast<MeGadget*>(mnemonic.GetEntity()); g && g->View())
                g->View()->OnMnemonic(FocusPair().mnemonic_character);
        return;
    }
    if (ok == 1 && !next_focus.IsGadget()) {
        // A window no window presentation shows (window #1): its frame
        // takes the keyboard, which notes the focus without asking the
        // element that left again.
        MEntity* entity = next_focus.IsValid() ? next_focus.GetEntity() : nullptr;
        MPresentation* shown = entity != nullptr ? entity->Presentation() : nullptr;
        const ui::Hwnd frame = shown != nullptr ? shown->GetWnd() : ui::kNoWindow;
        ui::Ui& u = MpSized::CurrentUi();
        if (frame != ui::kNoWindow && u.is_window(frame)) {
            FocusPair().mnemonic_target = MElementRef();
            FocusPair().keyboard_target = MElementRef();
            FocusPair().unfocus_ran = true;
            u.set_focus(frame);
            FocusPair().unfocus_ran = false;
            return;
        }
    }
    // Refused: the focus stays where it was and the click is dropped.
    FocusPair().mnemonic_target = MElementRef();
    FocusPair().keyboard_target = MElementRef();
    if (next) next->ClearPendingPointer();
    if (lost) {
        if (element.IsGadget()) {
            FocusPair().window = element.GetParentRef();
            FocusPair().gadget = element;
        } else {
            FocusPair().window = element;
        }
        MpSized::CurrentUi().set_focus(lost->FocusHwnd());
        // The window that keeps the focus is the one in front among its
        // siblings again: an MDI child takes back the activation the click
        // gave its sibling.
        if (MpWindow* keeper = WindowPresentation(FocusPair().window)) keeper->FocusComing();
    }
}

MQEventScrollSelect::MQEventScrollSelect(int type_id, int kind, std::string text, MElementRef ref)
    : MQEventWindow(type_id, kind, std::move(text), ref) {
    synchronous = ref.IsValid() && ref.GetType() == etype::SCROLL ? 1 : 0;
}

bool MQEventScrollSelect::IsSameAs(const MQEvent& queued) const {
    return synchronous != 0 && SameBase(queued);
}

bool FireScrollSelect(const MESpec& spec, int class_kind, MElementRef element) {
    return MModel::Get().Loop().Enqueue(
        std::make_unique<MQEventScrollSelect>(spec.EventId(), class_kind, spec.Callback(), element));
}

std::unique_ptr<MQEventWindow> NewWindowEvent(const MESpec& spec, int class_kind, MElementRef element) {
    return std::make_unique<MQEventWindow>(spec.EventId(), class_kind, spec.Callback(), element);
}

bool QueueEvent(std::unique_ptr<MQEventWindow> event) {
    // The focus change of a focus-leave event waits for its callback.
    MQEventWindow* leave = event->HoldsFocusChange() ? event.get() : nullptr;
    if (!MModel::Get().Loop().Enqueue(std::move(event))) return false;
    if (leave != nullptr) FocusPair().leave_event = leave;
    return true;
}

MFocusPair& FocusPair() {
    static MFocusPair pair;
    return pair;
}

bool MnemonicToGadget(MElementRef window, unsigned character) {
    return ActAfterFocus(FindMnemonicGadget(window, character & 0xFF), character);
}

bool PressInPlace(MElementRef button) {
    auto* b = button.IsGadget() ? dynamic_cast<MeGadget*>(button.GetEntity()) : nullptr;
    if (b == nullptr || b->View() == nullptr || WindowPresentation(button) == nullptr) return false;
    const MFocusPair& pair = FocusPair();
    const MElementRef field = pair.gadget;
    auto* f = field.IsGadget() && field != button && field.GetParentRef() == button.GetParentRef()
                  ? dynamic_cast<MeGadget*>(field.GetEntity())
                  : nullptr;
    if (f && EventFiringFlag() && !b->Table().Truth(kw::CANCEL) && f->FireChangeInPlace(button)) return true;
    b->View()->OnMnemonic(0);
    return true;
}

bool ActAfterFocus(MElementRef target, unsigned character) {
    MpWindow* p = WindowPresentation(target);
    auto* g = target.IsGadget() ? dynamic_cast<MeGadget*>(target.GetEntity()) : nullptr;
    if (p == nullptr || g == nullptr || g->View() == nullptr) return false;
    ui::Ui& u = p->Ui();
    // The focus may be on a window inside the target's (a radio set's
    // button).
    const ui::Hwnd there = p->FocusHwnd();
    auto inside = [&](ui::Hwnd focus) {
        return there != ui::kNoWindow && focus != ui::kNoWindow && (focus == there || u.get_parent(focus) == there);
    };
    if (!inside(u.get_focus())) p->SetFocus();
    if (inside(u.get_focus())) {
        g->View()->OnKeyboardFocus();
        g->View()->OnMnemonic(character & 0xFF);
    } else if (FocusPair().unfocus_pending) {
        // A focus-leave callback holds the change up: the action waits
        // for the focus, which the callback's end gives.
        FocusPair().keyboard_target = target;
        FocusPair().mnemonic_target = target;
        FocusPair().mnemonic_character = character & 0xFF;
    }
    return true;
}

void KeyboardFocusTo(MElementRef gadget) {
    MpWindow* p = WindowPresentation(gadget);
    auto* g = gadget.IsGadget() ? dynamic_cast<MeGadget*>(gadget.GetEntity()) : nullptr;
    if (p == nullptr || g == nullptr || g->View() == nullptr) return;
    ui::Ui& u = p->Ui();
    const ui::Hwnd there = p->FocusHwnd(), focus = u.get_focus();
    if (there != ui::kNoWindow && focus != ui::kNoWindow && (focus == there || u.get_parent(focus) == there))
        g->View()->OnKeyboardFocus();
    else if (FocusPair().unfocus_pending)
        FocusPair().keyboard_target = gadget;
}

bool TabIntoGadgets(MElementRef window, bool forward) {
    const MElementList all = GadgetsOf(window);
    for (std::size_t i = 0; i < all.Count(); ++i) {
        const MElementRef gadget = all.At(forward ? i : all.Count() - 1 - i);
        MpWindow* p = WindowPresentation(gadget);
        if (p && p->SetFocus()) {
            KeyboardFocusTo(gadget);
            return true;
        }
    }
    return false;
}

}  // namespace zvk::mw
