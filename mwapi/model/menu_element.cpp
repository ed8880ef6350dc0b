// The MENU element: its attributes, its items and their subscript levels,
// the command ids and accelerators of its items, submenu links, and the
// SELECT events of chosen items.
#include "mwapi/model/menu_element.h"

#include <utility>

#include "mwapi/model/app_window.h"
#include "mwapi/model/display.h"
#include "mwapi/model/keyed_node.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/model/notification.h"
#include "mwapi/model/queued_event.h"
#include "mwapi/values/images.h"
#include "mwapi/values/scalars.h"
#include "mwapi/values/text.h"

namespace zvk::mw {

namespace {

using Form = AttrForm;
// No rule for creation only is needed: what can be set on a menu can be set at any time.
constexpr auto A = SetRule::Any;
constexpr auto N = SetRule::No;

// CHOICE is the special row: its data, its KILL and its nodes come from MeMenu's Special methods
// and SubNodeFor. VISIBLE starts at "0" and returns to it when the menu has no presentation to
// show.
constexpr MAttrRule kRules[] = {
    {kw::ACTIVE, Form::Truth, "1", A, KillRule::Default, DataRule::One},
    {kw::CHOICE, Form::Text, nullptr, N, KillRule::None, DataRule::Special},
    {kw::ID, Form::Text, nullptr, N, KillRule::None, DataRule::One},
    {kw::POS, Form::Pos, nullptr, A, KillRule::Absent, DataRule::Present},
    {kw::PTYPE, Form::Pointer, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::UNITS, Form::Units, nullptr, A, KillRule::Absent, DataRule::One},
    {kw::VISIBLE, Form::Truth, "0", A, KillRule::Default, DataRule::One},
    {kw::YATTRS, Form::Text, nullptr, A, KillRule::None, DataRule::One},
    {kw::ZDEFAULT, Form::Text, nullptr, A, KillRule::Absent, DataRule::Present},
};

// SELECT is the one event an item can have; OnCommand looks it up by this id.
constexpr int kSelectOnly[] = {kw::SELECT};
// The attributes of one item, in alphabetical order. Each needs its case in Data, GetValue,
// SetValue and Kill below, or it falls into their defaults.
constexpr int kItemIds[] = {kw::ACCELERATOR, kw::ACTIVE,  kw::AID,    kw::EVENT,   kw::MARKER,
                            kw::SEPARATOR,   kw::SUBMENU, kw::YATTRS, kw::ZMESSAGE};

MeMenu* MenuOf(MElementRef ref) {
    // Null for an empty reference or another type, so callers can pass the submenu_ref of an item
    // that has no submenu.
    return ref.IsValid() && ref.GetType() == etype::MENU ? dynamic_cast<MeMenu*>(ref.GetEntity()) : nullptr;
}

// An item's attributes.  Every SET marks the item changed, even one that
// is refused; a KILL does so except for AID, EVENT and ZMESSAGE, which the
// menus do not show.
class MMenuItemAttrNode : public MSsvnAttrNode {
  public:
    // The node keeps references to the menu and the item and owns neither: it must not be used
    // once the item has been deleted.
    MMenuItemAttrNode(MeMenu& menu, MMenuItem& item)
        : MSsvnAttrNode(kItemIds, int(std::size(kItemIds)), &item.user), menu_(menu), item_(item) {}
    MElementRef GetRef() override { return menu_.Self(); }
    int Data() override {
        // YATTRS comes before the test of found_ here and in the other methods, because the base
        // class keeps the user's own attributes and answers for them.
        if (current_ == kw::YATTRS) return YAttrsData();
        if (!found_) return 0;
        switch (current_) {
        case kw::ACCELERATOR: return item_.accel_present ? 1 : 0;
        // ACTIVE has a value in each item, so it is defined even if it was never set.
        case kw::ACTIVE: return 1;
        case kw::AID: return item_.aid_present ? 1 : 0;
        case kw::EVENT: return item_.events.Empty() ? 0 : 2;
        case kw::MARKER: return item_.marker_present ? 1 : 0;
        case kw::SEPARATOR: return item_.separator ? 1 : 0;
        case kw::SUBMENU: return item_.submenu_present ? 1 : 0;
        case kw::ZMESSAGE: return item_.message_present ? 1 : 0;
        default: return 0;
        }
    }
    // True for any known attribute, even one that is absent: GetValue then gives its text, which
    // KILL has emptied.
    bool HasValue() override { return current_ == kw::YATTRS ? user_pos_ >= 0 : found_; }
    void GetValue(std::string& out) override {
        if (current_ == kw::YATTRS) {
            GetYAttrs(out);
            return;
        }
        if (!found_) return;
        switch (current_) {
        case kw::ACCELERATOR: out += item_.accelerator; return;
        case kw::ACTIVE: out += format_truth(item_.active); return;
        case kw::AID: out += item_.aid; return;
        case kw::MARKER: out += item_.marker; return;
        case kw::SUBMENU: out += item_.submenu; return;
        // Messages and captions are held in ANSI and turned to OEM on the way out if the display
        // is in OEM mode; SetValue does the reverse. Code inside the model can therefore use the
        // stored text as it is.
        case kw::ZMESSAGE: out += ansi_to_oem_if(item_.message, MeDisplay::OemMode()); return;
        default: return;
        }
    }
    bool SetValue(std::string_view text) override {
        if (current_ == kw::YATTRS) {
            if (!SetYAttrs(text)) return false;
            // Only the menu is marked, not the item, as user attributes change nothing that is
            // shown.
            menu_.Table().changed = true;
            return true;
        }
        // An unknown attribute is accepted and ignored, not reported as an error.
        if (!found_) return true;
        Touch();
        switch (current_) {
        case kw::ACCELERATOR: {
            KeyCode key;
            // Parsed before anything is stored, so a refused key leaves the old accelerator
            // working. The text is kept for reading back, the key code for the accelerator table.
            if (!parse_key(text, key)) return false;
            item_.accelerator.assign(text);
            item_.accel_key = key;
            item_.accel_present = true;
            item_.accel_changed = true;
            return true;
        }
        case kw::ACTIVE: item_.active = parse_truth(text); return true;
        case kw::AID:
            item_.aid.assign(text);
            item_.aid_present = true;
            return true;
        case kw::MARKER: {
            // Raised before the parse because a refused marker may still remove the old one, and
            // the view has to show that.
            item_.marker_changed = true;
            ImageSource image;
            const status s = parse_marker(text, {}, image);
            if (s != status::ok) {
                // A reference of the wrong kind leaves no marker.
                if (image_source_empty(image)) {
                    item_.marker_present = false;
                    item_.marker.clear();
                }
                return false;
            }
            // Stored in the form format_image gives, so MARKER may read back differently from the
            // text that was set.
            item_.marker = format_image(image);
            item_.marker_present = true;
            return true;
        }
        case kw::SEPARATOR:
            // A separator is either there or not and has no text, so any value but the empty one
            // is refused.
            if (!text.empty()) return false;
            // Only a real change counts: setting SEPARATOR twice does not move the items after it
            // a second time.
            if (!item_.separator) item_.separator_changed = true;
            item_.separator = true;
            return true;
        case kw::SUBMENU:
            // Only the name is kept here. The menu is looked up at the next apply, so it may be
            // created after the item names it.
            item_.submenu.assign(text);
            item_.submenu_present = true;
            item_.submenu_changed = true;
            return true;
        case kw::ZMESSAGE:
            item_.message = oem_to_ansi_if(text, MeDisplay::OemMode());
            item_.message_present = true;
            return true;
        default: return true;  // EVENT: through its level
        }
    }
    void Kill() override {
        if (current_ == kw::YATTRS) {
            KillYAttrs();
            return;
        }
        if (!found_) return;
        // Cases that end in break reach Touch below and have the item applied again; those that
        // return do not.
        switch (current_) {
        case kw::ACCELERATOR:
            item_.accel_present = false;
            item_.accelerator.clear();
            item_.accel_changed = true;
            break;
        // KILL brings the default back, which is active.
        case kw::ACTIVE: item_.active = true; break;
        case kw::AID:
            item_.aid_present = false;
            item_.aid.clear();
            return;
        case kw::EVENT: item_.events.DeleteAll(); return;
        case kw::MARKER:
            item_.marker_present = false;
            item_.marker.clear();
            item_.marker_changed = true;
            break;
        case kw::SEPARATOR:
            // As in SetValue, killing a separator that is not there moves nothing.
            if (item_.separator) item_.separator_changed = true;
            item_.separator = false;
            break;
        case kw::SUBMENU:
            item_.submenu_present = false;
            item_.submenu.clear();
            item_.submenu_changed = true;
            break;
        case kw::ZMESSAGE:
            item_.message_present = false;
            item_.message.clear();
            return;
        default: return;
        }
        Touch();
    }
    std::unique_ptr<MSsvnNode> GetSubNode() override {
        return found_ && current_ == kw::EVENT ? item_.events.GetNode() : nullptr;
    }
    MEventList* GetEventList() override { return found_ && current_ == kw::EVENT ? &item_.events : nullptr; }

  private:
    void Touch() {
        // Both marks are needed: the item's tells ApplyItems which item to work on, the menu's
        // tells that there is work at all.
        item_.changed = true;
        menu_.MarkItemChanged();
    }
    MeMenu& menu_;
    MMenuItem& item_;
};

// CHOICE: the items by name; an item's value is its caption.
class MMenuChoiceNode : public MKeyedNode<MMenuItem> {
  public:
    explicit MMenuChoiceNode(MeMenu& menu) : MKeyedNode(menu.Items()), menu_(menu) {}
    MElementRef GetRef() override { return menu_.Self(); }
    int Data() override {
        MMenuItem* i = Current();
        // In the sense of $DATA, 2 is an item with attributes but no caption of its own, 3 one
        // with both, 0 no such item.
        return i ? (i->caption_present ? 3 : 2) : 0;
    }
    bool HasValue() override { return Current() != nullptr; }
    int Create(const std::string_view* type_text, MElementRef* out) override {
        *out = MElementRef();
        // An item has no type, so giving one is refused with 46.
        if (type_text) return 46;
        const int status = menu_.CreateItem(key_);
        // The key is set again so that the node finds the item just inserted. CreateItem also
        // answers 0 for an item that was there already.
        if (status == 0) SetKey(key_);
        return status;
    }
    void Uncreate() override { Kill(); }
    bool SetValue(std::string_view text) override {
        MMenuItem* i = Current();
        // A value for an item that does not exist is accepted and dropped; items come from Create,
        // not from a SET.
        if (!i) return true;
        i->caption = oem_to_ansi_if(text, MeDisplay::OemMode());
        i->caption_present = true;
        i->changed = true;
        menu_.MarkItemChanged();
        return true;
    }
    void GetValue(std::string& out) override {
        MMenuItem* i = Current();
        if (i && i->caption_present) out += ansi_to_oem_if(i->caption, MeDisplay::OemMode());
    }
    std::unique_ptr<MSsvnNode> GetSubNode() override {
        MMenuItem* i = Current();
        return i ? std::make_unique<MMenuItemAttrNode>(menu_, *i) : nullptr;
    }
    void Kill() override {
        if (!Current()) return;
        menu_.DeleteItem(index_);
        // The index now belongs to the next item or to none, so the node must forget its place.
        Reset();
    }

  private:
    MeMenu& menu_;
};

}  // namespace

MMenuItem::MMenuItem() : events(false, kSelectOnly, int(std::size(kSelectOnly))) {}

// An item without a caption shows its name. A caption set to empty text counts as a caption and
// stays empty.
std::string MMenuItem::Text() const { return caption_present ? caption : std::string(key.text()); }

MeMenu::MeMenu(MElementRef self, MElementRef parent)
    : MEntity(self, parent, kRules, int(std::size(kRules)), etype::MENU) {}

MeMenu::~MeMenu() {
    // Frees the menus that hang under the items, so that each can be used as a submenu elsewhere.
    for (std::size_t i = 0; i < items_.size(); ++i) DropSubmenu(items_[i]);
    // A menu that never got a slot has nothing entered in the host's tables. Both tables belong to
    // the host window and outlive this menu, so its entries must be taken out here. The reset that
    // follows is needed because presentation_ is a member of the base class and would otherwise go
    // after items_.
    if (slot_ >= 0) {
        if (MAccelTable* accel = HostAccelerators()) accel->RemoveOwner(slot_);
        if (MCommandTable* commands = HostCommands()) commands->RemoveOwner(Self());
    }
    // The presentation goes before the items it shows.
    presentation_.reset();
}

MCommandTable* MeMenu::HostCommands() {
    // The host is the parent element; an MDI child answers with its frame's table. Null without a
    // parent or a table, which each caller checks.
    MEntity* host = table_.parent.IsValid() ? table_.parent.GetEntity() : nullptr;
    return host ? host->GetCommandTable() : nullptr;
}

MAccelTable* MeMenu::HostAccelerators() {
    MEntity* host = table_.parent.IsValid() ? table_.parent.GetEntity() : nullptr;
    return host ? host->GetAccelTable() : nullptr;
}

MMenuView* MeMenu::View() { return dynamic_cast<MMenuView*>(presentation_.get()); }

// Returns 0 when the item exists afterwards, 47 when the menu is full and -1 when memory runs out.
// An existing item is left as it is, with no new apply.
int MeMenu::CreateItem(std::string_view name) {
    std::size_t at;
    const MValue key(name);
    if (items_.find(key, at)) return 0;
    // Past the last number a command id has room for, an item could not
    // be told from another menu's: refused.
    if (items_.size() >= std::size_t(kMaxItems)) return 47;
    try {
        // Goes in at the place find gave, which keeps the list sorted by name. An item's index is
        // also its command number, so an insertion renumbers the items behind it.
        auto item = std::make_unique<MMenuItem>();
        item->key = key;
        items_.insert_at(at, std::move(item));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    structure_changed_ = true;
    table_.changed = true;
    return 0;
}

void MeMenu::DeleteItem(std::size_t index) {
    if (index >= items_.size()) return;
    // Must come before the removal: afterwards the item is gone and its submenu would still count
    // as in use.
    DropSubmenu(items_[index]);
    items_.remove_at(index);
    structure_changed_ = true;
    table_.changed = true;
}

void MeMenu::DeleteAllItems() {
    while (!items_.empty()) DeleteItem(items_.size() - 1);
    // Raised even if the menu had no items, so killing CHOICE always leads to a full apply.
    structure_changed_ = true;
    table_.changed = true;
}

int MeMenu::FindPosition(std::string_view name) const {
    if (name.empty()) return -1;
    std::size_t at;
    if (!items_.find(MValue(name), at)) return -1;
    // Counts from 0, with the separator line standing after its item. With New, Open and Quit, and
    // SEPARATOR on Open, New is at 0 and Open at 1; the line takes 2, so Quit has index 2 plus one
    // separator, which is 3. The item's own separator does not move it.
    int position = int(at);
    for (std::size_t i = 0; i < at; ++i)
        if (items_[i].separator) ++position;
    return position;
}

bool MeMenu::SpecialData(int id, int* data) {
    if (id != kw::CHOICE) return false;
    *data = items_.empty() ? 0 : 2;
    return true;
}

bool MeMenu::SpecialGet(int id, std::string& out) {
    if (QueryShown(id, out)) return true;
    if (id == kw::ID) {
        Self().AppendHex(out);
        return true;
    }
    return false;
}

bool MeMenu::SpecialSet(int id, std::string_view, bool* ok) {
    if (id != kw::CHOICE) return false;
    *ok = true;  // accepted, and nothing changes
    return true;
}

bool MeMenu::SpecialKill(int id) {
    if (id != kw::CHOICE) return false;
    DeleteAllItems();
    return true;
}

std::unique_ptr<MSsvnNode> MeMenu::SubNodeFor(int id) {
    return id == kw::CHOICE ? std::make_unique<MMenuChoiceNode>(*this) : nullptr;
}

void MeMenu::DropSubmenu(MMenuItem& item) {
    // Every link made with BeginSubmenuUse is ended here once. The item's SUBMENU name stays, so
    // the link can be resolved again.
    if (MeMenu* sub = MenuOf(item.submenu_ref)) sub->EndSubmenuUse();
    item.submenu_ref = MElementRef();
}

bool MeMenu::ResolveSubmenu(MMenuItem& item) {
    MErrorState& errors = MModel::Get().Errors();
    // Submenus are sought among the menus of the same parent window; a menu of another window is
    // not found.
    MWindowCollections* window = CollectionsOf(table_.parent);
    std::size_t at;
    if (!window || !window->Menus().Find(item.submenu, &at)) {
        errors.SetCollectionName(48, table_.parent, "M", item.submenu);
        // The name is removed along with the failed link, so SUBMENU does not read back a menu
        // that is not attached.
        item.submenu_present = false;
        item.submenu.clear();
        return false;
    }
    const MElementRef target = window->Menus().At(at);
    MeMenu* sub = MenuOf(target);
    // Its own menu, a menu that hangs under another item already, or one
    // that holds this menu somewhere below it: a menu may appear in one
    // place only, and never inside itself.
    bool refused = !sub || target == Self() || sub->IsSubmenu();
    // A walk down through all menus under the candidate; the vector grows while it is read, hence
    // the index and not an iterator. Say A holds B and B holds C, and C now names A: A is no
    // submenu itself, but the walk goes from A to B and there finds an item that leads to C, so
    // the link is refused. With a null candidate refused is already true and the loop does not
    // run.
    std::vector<MeMenu*> below{sub};
    for (std::size_t k = 0; !refused && k < below.size(); ++k) {
        KeyedList<MMenuItem>& list = below[k]->Items();
        for (std::size_t i = 0; i < list.size() && !refused; ++i) {
            if (list[i].submenu_ref == Self()) refused = true;
            if (MeMenu* deeper = MenuOf(list[i].submenu_ref)) below.push_back(deeper);
        }
    }
    if (refused) {
        errors.SetElement(47, target);
        item.submenu_present = false;
        item.submenu.clear();
        return false;
    }
    // Both sides are set together: the item knows its menu, and the menu knows it is in use, so a
    // second item naming it is refused above.
    item.submenu_ref = target;
    sub->BeginSubmenuUse();
    return true;
}

// Brings command ids, accelerators and submenu links in line with the items' order. With full set
// it treats each item as changed and expects the slot's accelerators to be empty already.
bool MeMenu::ApplyItems(bool full) {
    MAccelTable* accel = HostAccelerators();
    bool ok = true;
    bool moved = false;  // a SEPARATOR changed: the items after it moved
    for (std::size_t n = 0; n < items_.size(); ++n) {
        MMenuItem& item = items_[n];
        // Flags are lowered as they are read, so that each change is handled once.
        const bool changed = std::exchange(item.changed, false);
        if (std::exchange(item.separator_changed, false)) moved = true;
        // The id is made of the menu's slot and the item's index. 0 means none, which is what the
        // items get while the menu has no slot.
        const std::uint16_t command = slot_ < 0 ? 0 : MCommandTable::CommandId(slot_, int(n));
        if (!changed && !full && !moved && command == item.command) continue;
        // The exchange stands first so that the flag is lowered in a full pass as well.
        if (std::exchange(item.accel_changed, false) || full || command != item.command) {
            // A full pass starts from none of the slot's entries: an old
            // id removed now could be the new id of an item before it.
            if (accel && item.command != 0 && !full) accel->RemoveCommand(item.command);
            item.command = command;
            if (accel && command != 0 && item.accel_present) accel->Add(command, item.accel_key.code);
        }
        if (std::exchange(item.submenu_changed, false)) {
            // The old link has to go first. If the same name is set again, the target would
            // otherwise still count as a submenu in use and ResolveSubmenu would refuse it.
            DropSubmenu(item);
            if (item.submenu_present && !ResolveSubmenu(item)) ok = false;
        }
    }
    return ok;
}

bool MeMenu::ApplyChanges() {
    if (!table_.changed) return true;
    // Lowered before the parent is applied, because a parent that realizes its menus comes back
    // here through Notify and must find nothing left to do.
    table_.changed = false;
    bool result = true;
    const MElementRef parent = table_.parent;
    if (!parent.IsValid()) return false;
    // The menu belongs to its parent's window, so the parent is applied first. If the parent is no
    // window the menu cannot go on; if it is one, the menu is still built and the failure only
    // reported.
    if (!parent.GetEntity()->ApplyChanges()) {
        if (!parent.IsWindow()) return false;
        result = false;
    }
    const bool first = !realized_;
    if (first) {
        MCommandTable* commands = HostCommands();
        slot_ = commands ? commands->AddOwner(Self()) : -1;
        // Without a slot the items get no command ids: nothing they do
        // reaches anyone.
        if (slot_ < 0) {
            MModel::Get().Errors().SetElement(-1, Self());
            result = false;
        }
    }
    // Taken over once: after that the menu has UNITS of its own and does not follow the parent's.
    if (!table_.Present(kw::UNITS)) {
        MAttrTbl& p = parent.GetEntity()->Table();
        if (p.Present(kw::UNITS)) table_.Store(kw::UNITS, p.Text(kw::UNITS));
    }
    // A structure change renumbers the items: every accelerator of the
    // slot is entered again.
    const bool structure = structure_changed_;
    // With items b and c numbered 0 and 1, creating a makes them 1 and 2, so no old entry can be
    // trusted to fit. The slot's entries are dropped together and the full pass below enters them
    // anew.
    if (structure && slot_ >= 0)
        if (MAccelTable* accel = HostAccelerators()) accel->RemoveOwner(slot_);
    if (!ApplyItems(first || structure)) result = false;
    if (first) MakePresentation();
    // Follows ApplyItems so that the view finds command ids and submenu links already settled.
    if (presentation_ && !presentation_->Realize(first)) result = false;
    // Without a presentation the one-shot request is over as well.
    if (!presentation_) {
        // With no view to consume them, these marks would stay up and force a full pass at each
        // later apply.
        TakeStructureChanged();
        TakeItemChanged();
        if (table_.Truth(kw::VISIBLE)) table_.Value(kw::VISIBLE).text.assign(1, '0');
    }
    realized_ = true;
    return result;
}

void MeMenu::Notify(MNotification& n) {
    switch (n.Code()) {
    case NotifyCode::Realize:
        // Only a failure is written; on success the result keeps what earlier receivers left
        // there.
        if (!ApplyChanges()) static_cast<MRealizeNotification&>(n).result = 1;
        return;
    case NotifyCode::Submenu: {
        // Another menu is going. Items that have it as submenu forget both link and name;
        // EndSubmenuUse is not called, since the menu it would tell is the one that goes.
        const MElementRef going = static_cast<MSubmenuNotification&>(n).menu;
        if (going == Self()) return;
        bool dropped = false;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            MMenuItem& item = items_[i];
            if (item.submenu_ref != going) continue;
            item.submenu_ref = MElementRef();
            item.submenu_present = false;
            item.submenu.clear();
            item.changed = true;
            dropped = true;
        }
        // The item turns back into a plain item at once.
        if (dropped) {
            // The mark must come first, as ApplyChanges does nothing for a menu without changes.
            MarkItemChanged();
            ApplyChanges();
        }
        return;
    }
    default: return;
    }
}

MMenuItem* MeMenu::MenuItem(int n) {
    // Callers count items from 1: n = 1 is index 0, and n = 0 or a number past the end gives null.
    return n >= 1 && std::size_t(n) <= items_.size() ? &items_[std::size_t(n - 1)] : nullptr;
}

bool MeMenu::ItemMessage(int n, std::string* out) {
    MMenuItem* item = MenuItem(n);
    // False means there is no such item; an item without a message gives true and empty text.
    if (!item) return false;
    *out = item->message_present ? item->message : std::string();
    return true;
}

void MeMenu::OnCommand(int n, MESpec* spec) {
    MMenuItem* item = MenuItem(n);
    // The menu's own ACTIVE is tested before the item, so a disabled menu beeps whatever n is.
    if (!table_.Truth(kw::ACTIVE) || (item && !item->active)) {
        if (MMenuView* view = View()) view->Beep();
        return;
    }
    if (!item) return;
    // A spec handed in takes the place of the item's own SELECT and also decides the event class
    // given below.
    MESpec* s = spec ? spec : item->events.FindSpec(kw::SELECT);
    if (!s || !s->CanFire()) return;
    // Queued, not run here. The item's name is copied into the event, so the event stays usable if
    // the item is deleted before its turn comes.
    MModel::Get().Loop().Enqueue(std::make_unique<MQEventSelect>(kw::SELECT, spec ? kClassZBuild : kClassWindow,
                                                                 s->Callback(), Self(), std::string(item->key.text()),
                                                                 item->submenu_ref.IsValid()));
}

std::unique_ptr<MEntity> MakeMenuEntity(MElementRef self, MElementRef parent) {
    return std::make_unique<MeMenu>(self, parent);
}

}  // namespace zvk::mw
