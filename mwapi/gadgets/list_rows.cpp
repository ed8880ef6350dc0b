// The rows of the list gadgets' controls.
#include "mwapi/gadgets/list_rows.h"

#include <algorithm>
#include <utility>

#include "mwapi/gadgets/gadget_presentation.h"
#include "mwapi/model/display.h"
#include "mwapi/model/event_spec.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/list_gadgets.h"
#include "mwapi/model/model.h"
#include "mwapi/model/queued_event.h"
#include "mwapi/values/units.h"
#include "platform/host_codepage.h"

namespace zvk::mw {

// Turns a list gadget's choices into the rows of its control, and does the measuring, unit
// conversion and event queueing that go with them. SyncRows takes the pending choices and either
// assigns every row at once or lets SyncChoiceParts remove, insert and update single parts through
// callbacks. The touched indexes and the all flag it hands back are in the form
// ChoiceWidths::Widest takes to decide what to measure again. The size helpers convert between
// pixels and the gadget's units, using its window's metrics.
ui::ItemList::Item RowOf(const ChoiceItem& item, bool grey) {
    ui::ItemList::Item row;
    row.text = host_ansi_to_utf8(item.text);
    row.greyed = grey && item.inactive();
    return row;
}

void SyncRows(ListChoices& choices, ui::ItemsPeer& peer, std::vector<std::size_t>* touched, bool* all, bool grey) {
    KeyedList<ChoiceItem>& items = choices.Items();
    // Pending choices and the rebuild flag are both taken before either path is chosen, so neither
    // path leaves them for the next apply.
    std::vector<ChoiceItem*> pending = choices.TakePending();
    const bool rebuild = choices.TakeRebuild();
    touched->clear();
    *all = false;
    // Every row again: after a KILL of CHOICE, and when the control has
    // no rows yet (the first fill comes in one go).
    if (rebuild || (peer.count() <= 0 && !pending.empty())) {
        // Going down keeps the indexes still to be visited valid when Purge takes an item out.
        for (std::size_t i = items.size(); i-- > 0;)
            if (items[i].removed()) choices.Purge(i);
        std::vector<ui::ItemList::Item> rows;
        rows.reserve(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            rows.push_back(RowOf(items[i], grey));
            choices.Shown(items[i]);
        }
        peer.assign(std::move(rows));
        *all = true;
        // touched stays empty here, so a caller has to test all as well to learn that rows
        // changed.
        return;
    }
    (void)SyncChoiceParts(
        choices, pending, touched, [&](std::size_t place) { peer.remove(int(place)); },
        [&](std::size_t i, ChoiceItem& item) {
            peer.insert(int(i), host_ansi_to_utf8(item.text));
            // insert passes only the text, so a greyed row needs a second call to get its state.
            if (grey && item.inactive()) peer.set_item(int(i), RowOf(item, grey));
            choices.Shown(item);
            return true;
        },
        [&](std::size_t i, ChoiceItem& item) { peer.set_item(int(i), RowOf(item, grey)); });
}

// Row places and choice indexes differ until the new choices have their parts, hence the two
// passes. With a new choice at 0, a shown one at 1 and a killed one at 2, the killed part stands
// at 2 - 1 = 1.
bool SyncChoiceParts(ListChoices& choices, const std::vector<ChoiceItem*>& pending,
                     std::vector<std::size_t>* touched, const std::function<void(std::size_t place)>& remove,
                     const std::function<bool(std::size_t index, ChoiceItem& item)>& insert,
                     const std::function<void(std::size_t index, ChoiceItem& item)>& update) {
    KeyedList<ChoiceItem>& items = choices.Items();
    // The changed choices by place; a choice not yet shown has no part, so
    // parts stand before their choices by the new ones above them.
    std::vector<std::pair<std::size_t, ChoiceItem*>> at;
    at.reserve(pending.size());
    for (ChoiceItem* p : pending) {
        std::size_t i;
        // The pointer must match too: a pending entry whose key now finds another item, or none,
        // is skipped.
        if (items.find(p->key, i) && &items[i] == p) at.emplace_back(i, p);
    }
    std::sort(at.begin(), at.end());
    // new_before[k] counts the new choices among the first k entries, which the sort has put in
    // index order.
    std::vector<std::size_t> new_before(at.size() + 1, 0);
    for (std::size_t k = 0; k < at.size(); ++k)
        new_before[k + 1] = new_before[k] + (at[k].second->state == ChoiceItem::kCreated ? 1 : 0);
    // Killed choices leave, from the bottom up.
    for (std::size_t k = at.size(); k-- > 0;) {
        if (!at[k].second->removed()) continue;
        remove(at[k].first - new_before[k]);
        choices.Purge(at[k].first);
        at[k].second = nullptr;
    }
    // New choices come in from the top down: the ones above are in by then.
    for (auto& [index, item] : at) {
        if (item == nullptr) continue;
        // The purges above may have moved the items, so the index is looked up again by key.
        std::size_t i;
        if (!items.find(item->key, i)) continue;
        if (item->state == ChoiceItem::kCreated) {
            if (!insert(i, *item)) return false;
        } else {
            update(i, *item);
        }
        // No purge follows, so the indexes collected here stay right to the end of the pass.
        touched->push_back(i);
    }
    return true;
}

// Keeps exactly one entry in widths_ for each key in width_of_, so the widest is found without a
// scan.
void ChoiceWidths::Put(const std::string& key, int width) {
    auto [at, fresh] = width_of_.try_emplace(key, width);
    if (!fresh) {
        // Erasing through the iterator drops one entry; erasing by value would drop all choices of
        // that width. Of 40, 40 and 55, changing one 40 to 60 must leave 40, 55 and 60.
        widths_.erase(widths_.find(at->second));
        at->second = width;
    }
    widths_.insert(width);
}

int ChoiceWidths::Widest(KeyedList<ChoiceItem>& items, const std::vector<std::size_t>& touched, bool all,
                         const ui::FontSpec& font, const Measure& measure) {
    std::size_t live = 0;
    for (std::size_t i : touched)
        if (i < items.size() && !items[i].removed()) Put(std::string(items[i].key.text()), measure(host_ansi_to_utf8(items[i].text)));
    // A choice that went, or one that came without being touched, leaves
    // the table out of step: measure them all.
    bool again = all || !known_ || !(font == font_) || width_of_.size() != items.size();
    if (!again) {
        // Sizes may agree while a touched index is out of range or its choice removed; one such
        // index forces a full measure.
        for (std::size_t i : touched) live += i < items.size() && !items[i].removed() ? 1 : 0;
        again = live != touched.size();
    }
    if (again) {
        width_of_.clear();
        widths_.clear();
        for (std::size_t i = 0; i < items.size(); ++i)
            if (!items[i].removed()) Put(std::string(items[i].key.text()), measure(host_ansi_to_utf8(items[i].text)));
        font_ = font;
        known_ = true;
    }
    // The multiset is in ascending order, so its last entry is the widest; a list without choices
    // gives 0.
    return widths_.empty() ? 0 : *widths_.rbegin();
}

bool InCharUnits(MpGadget& gadget) {
    const UnitsKind k = gadget.ElementUnits().kind;
    return k == UnitsKind::chars || k == UnitsKind::char_sample;
}

// The size's own units, where they take effect over the element's, decide whether the allowance
// counts.
ui::Size OuterSizeOf(MpGadget& gadget, const UnitValue& size, ui::Size now, ui::Size allowance) {
    const Units element = gadget.ElementUnits();
    const Units units = effective_units(size, element);
    const bool chars = units.kind == UnitsKind::chars || units.kind == UnitsKind::char_sample;
    const ui::Size a = chars ? allowance : ui::Size{};
    // The current size goes in without the allowance, which is added back below. A width left out
    // thus stays as it is: 200 with an allowance of 24 goes in as 176 and comes out as 200.
    const DevicePoint d = to_device(units, size.parts, size.first, size.second,
                                    gadget.Metrics(gadget.WindowPresentation()), DevicePoint{now.cx - a.cx, now.cy - a.cy});
    return ui::Size{std::max(d.x, 0) + a.cx, std::max(d.y, 0) + a.cy};
}

// Takes the allowance off without checking the units, so callers test InCharUnits first. A window
// smaller than its allowance reads as 0.
std::string InnerSizeText(MpGadget& gadget, ui::Size outer, ui::Size allowance) {
    return format_in_units(std::max(outer.cx - allowance.cx, 0), std::max(outer.cy - allowance.cy, 0),
                           gadget.ElementUnits(), gadget.Metrics(gadget.WindowPresentation()));
}

int FieldTextHeight(MpGadget& gadget) {
    MAttrTbl& t = gadget.Table();
    UnitValue v = default_char_height();
    // Without ZHEIGHT the default character height set above stands.
    if (t.Present(kw::ZHEIGHT)) (void)parse_unit_number(t.Text(kw::ZHEIGHT), true, v, MeDisplay::OemMode());
    const int pixels = measure_to_device(v, gadget.ElementUnits(), gadget.Metrics(gadget.WindowPresentation()),
                                         gadget.FontMetrics().height);
    return std::max(pixels, 1);
}

std::string FieldTextHeightText(MpGadget& gadget) {
    std::string both = format_in_units(std::nullopt, FieldTextHeight(gadget), gadget.ElementUnits(),
                                       gadget.Metrics(gadget.WindowPresentation()));
    // With no width given, the text may start with the separating comma; ",20" becomes "20".
    if (!both.empty() && both[0] == ',') both.erase(0, 1);
    return both;
}

std::vector<int> ControlTabStops(const MeListGadget& gadget) {
    std::vector<int> stops;
    // Adding 4 before the division rounds to the nearest: 20 gives 24 / 8 = 3, while 19 gives 23 /
    // 8 = 2.
    for (int32_t s : gadget.TabStops()) stops.push_back(int((s + 4) / 8));
    return stops;
}

void FireChoiceEvent(MeListGadget& gadget, int event_class, const ChoiceItem& item, bool on) {
    MESpec* spec = gadget.Firable(on ? kw::SELECT : kw::DESELECT);
    if (spec == nullptr) return;
    // The event holds the choice's key rather than a reference to the item, and is queued, not run
    // here.
    MModel::Get().Loop().Enqueue(std::make_unique<MQEventSelect>(on ? kw::SELECT : kw::DESELECT, event_class,
                                                                 spec->Callback(), gadget.Self(),
                                                                 std::string(item.key.text()), false));
}

}  // namespace zvk::mw
