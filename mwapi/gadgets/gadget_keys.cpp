// The keyboard of gadgets: Tab along the NEXTG chain, the mnemonics of
// titles, and the build-mode events of a gadget.
#include <string>

#include "mwapi/gadgets/gadget_presentation.h"
#include "mwapi/model/collections.h"
#include "mwapi/model/event_guard.h"
#include "mwapi/model/event_spec.h"
#include "mwapi/model/keywords.h"
#include "mwapi/values/keys.h"
#include "mwapi/values/units.h"
#include "mwapi/windows/app_window_presentation.h"
#include "mwapi/windows/window_events.h"

namespace zvk::mw {

namespace {

// Whether a gadget of the list names another by NEXTG.
bool has_tab_chain(const MElementList& gadgets) {
    for (std::size_t i = 0; i < gadgets.Count(); ++i) {
        auto* g = dynamic_cast<MeGadget*>(gadgets.At(i).GetEntity());
        if (g != nullptr && g->NextRef().IsGadget()) return true;
    }
    return false;
}

}  // namespace

bool MpGadget::TabToNext(bool forward) {
    // The chain NEXTG makes, a gadget that cannot take the focus passing
    // it on.  Where the chain ends (a gadget with no link that way: its
    // last one forward, its first one back, one the chain leaves out) the
    // focus stays; only a window without any NEXTG goes through its
    // gadgets in name order, round.
    const MElementList all = GadgetsOf(Table().parent);
    const bool chained = has_tab_chain(all);
    MElementRef at = Self();
    for (std::size_t step = 0; step < all.Count(); ++step) {
        auto* g = dynamic_cast<MeGadget*>(at.GetEntity());
        const MElementRef linked = g ? (forward ? g->NextRef() : g->PriorRef()) : MElementRef();
        if (linked.IsGadget())
            at = linked;
        else if (chained)
            return false;
        else
            at = forward ? all.NextAfter(at) : all.PrevBefore(at);
        if (at == Self()) return false;
        MpGadget* p = GadgetPresentation(at);
        if (p && p->SetFocus()) {
            KeyboardFocusTo(at);
            return true;
        }
    }
    return false;
}

bool MpGadget::TakeGadgetKey(std::uint32_t vk) {
    if (MpWindow* window = WindowPresentation(); window && window->WindowKey(vk)) return true;
    if (vk == ui::VK_TAB && (Ui().get_key_state(ui::VK_CONTROL) & 0x8000) == 0) {
        TabToNext((Ui().get_key_state(ui::VK_SHIFT) & 0x8000) == 0);
        return true;
    }
    if (vk == ui::VK_RETURN || vk == ui::VK_ESCAPE)
        if (MpWindow* window = WindowPresentation(); window && window->PressDialogButton(vk)) return true;
    return false;
}

bool MpGadget::TakeBuildKey(std::uint32_t vk, bool alt) {
    if (vk != ui::VK_LEFT && vk != ui::VK_RIGHT && vk != ui::VK_UP && vk != ui::VK_DOWN) return false;
    auto* window = dynamic_cast<MpAppWin*>(WindowPresentation());
    return window != nullptr && window->BuildKey(vk, alt);
}

bool MpGadget::OnSysChar(unsigned character) { return MnemonicToGadget(Table().parent, character); }

void MpGadget::FireSelectEvent(bool selected, bool primary, std::uint32_t key_word) {
    MEventList* list = Events();
    if (!EventFiringFlag() || list == nullptr) return;
    MESpec* spec = list->FindSpec(selected ? kw::ZGSELECT : kw::ZGDESELECT);
    if (spec == nullptr || !spec->CanFire()) return;
    auto event = NewWindowEvent(*spec, EventClass(), Self());
    event->SetAttr(kw::ZGROUP, std::to_string(MGadgetSelection::OperationCounter()));
    event->SetAttr(kw::ZPSELECT, primary ? "1" : "0");
    if ((key_word & 0xFFFF) != 0xFFFF) {
        KeyCode k;
        k.code = std::uint16_t(key_word & 0xFFFF);
        event->SetAttr(kw::PBUTTON, format_button(k));
        event->SetAttr(kw::PSTATE, format_button_state(PointerButtonsDown()));
    }
    QueueEvent(std::move(event));
}

void MpGadget::FireResizeEvent() {
    MEventList* list = Events();
    if (!EventFiringFlag() || list == nullptr) return;
    MESpec* spec = list->FindSpec(kw::ZGRESIZE);
    if (spec == nullptr || !spec->CanFire()) return;
    QueueEvent(NewWindowEvent(*spec, kClassZBuild, Self()));
}

void MpGadget::FireMoveEvent(ui::Point before) {
    MEventList* list = Events();
    if (!EventFiringFlag() || list == nullptr) return;
    MESpec* spec = list->FindSpec(kw::ZGMOVE);
    if (spec == nullptr || !spec->CanFire()) return;
    auto event = NewWindowEvent(*spec, EventClass(), Self());
    event->SetAttr(kw::ZGROUP, std::to_string(MGadgetSelection::OperationCounter()));
    event->SetAttr(kw::ZPRIORPOS,
                   format_in_units(before.x, before.y, ElementUnits(), Metrics(WindowPresentation())));
    // A move of the group by the pointer carries its button.
    const BuildMoveCause& cause = CurrentMoveCause();
    if (cause.key >= 0) {
        KeyCode k;
        k.code = std::uint16_t(cause.key);
        event->SetAttr(kw::PBUTTON, format_button(k));
        event->SetAttr(kw::PSTATE, format_button_state(cause.buttons));
    }
    QueueEvent(std::move(event));
}

}  // namespace zvk::mw
