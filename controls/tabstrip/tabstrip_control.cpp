// The tab-strip control: its members and events, the tab bar peer it shows
// its tabs on, the user's changes of tab (vetoable), mouse events in the
// container's coordinates, mnemonics, its stream, and its registration.
#include "controls/tabstrip/tabstrip_control.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "controls/base/control_base.h"
#include "controls/base/font_page.h"
#include "controls/tabstrip/tab_collection.h"
#include "controls/tabstrip/tabstrip_pages.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/control.h"
#include "platform/com/dispatch_table.h"
#include "platform/com/font_object.h"
#include "platform/com/property_page.h"
#include "platform/com/storage.h"
#include "platform/settings.h"
#include "platform/ui/messages.h"

namespace zvk::ctl::tabstrip {

using namespace zvk::com;

// Counts what is alive: the constructors and destructors of TabStrip and Factory move it, and its
// address goes to font_create and make_font_page_factory so that fonts and the font page can be
// counted in the same place.
std::atomic<int> g_objects{0};
// Moved by Factory::lock_server, up by one for a lock and down by one for an unlock; the font
// page's factory is given the same counter.
std::atomic<int> g_locks{0};

namespace {

namespace d = dispid;

constexpr ParamInfo kBoolArg[] = {{"value", VT_BOOL}};
constexpr ParamInfo kI2Arg[] = {{"value", VT_I2}};
constexpr ParamInfo kObjArg[] = {{"value", VT_DISPATCH}};

// A property that can be both read and written has one entry per kind under the same dispid.
// call() switches on the dispid first and then looks at the kind, so a new member needs its entry
// here and a case there, or it answers DISP_E_MEMBERNOTFOUND.
constexpr MemberInfo kMembers[] = {
    {"Enabled", d::kEnabled, MemberKind::put, VT_EMPTY, kBoolArg},
    {"Enabled", d::kEnabled, MemberKind::get, VT_BOOL},
    {"Font", d::kFont, MemberKind::putref, VT_EMPTY, kObjArg},
    {"Font", d::kFont, MemberKind::put, VT_EMPTY, kObjArg},
    {"Font", d::kFont, MemberKind::get, VT_DISPATCH},
    {"Style", d::kStyle, MemberKind::put, VT_EMPTY, kI2Arg},
    {"TabWidthStyle", d::kTabWidthStyle, MemberKind::put, VT_EMPTY, kI2Arg},
    {"TabWidthStyle", d::kTabWidthStyle, MemberKind::get, VT_I2},
    {"MultiRow", d::kMultiRow, MemberKind::put, VT_EMPTY, kBoolArg},
    {"MultiRow", d::kMultiRow, MemberKind::get, VT_BOOL},
    {"Tabs", d::kTabs, MemberKind::get, VT_DISPATCH},
    {"SelectedItem", d::kSelectedItem, MemberKind::get, VT_DISPATCH},
    {"ClientHeight", d::kClientHeight, MemberKind::get, VT_R4},
    {"ClientWidth", d::kClientWidth, MemberKind::get, VT_R4},
    {"ClientTop", d::kClientTop, MemberKind::get, VT_R4},
    {"ClientLeft", d::kClientLeft, MemberKind::get, VT_R4},
};
constexpr ClassInfo kMembersInfo{kTabstripIid, "ITabstrip", kMembers};
// A table that breaks the rules of class_info_valid stops the build here and does not fail when a
// container first calls a member.
static_assert(class_info_valid(kMembersInfo));

// These are in declared order. fire_mouse fills its argument array the other way round, as
// automation calls expect, so a change here must be mirrored there.
constexpr ParamInfo kMouseArgs[] = {{"Button", VT_I2}, {"Shift", VT_I2}, {"x", VT_R4}, {"y", VT_R4}};
constexpr ParamInfo kIndexArg[] = {{"Index", VT_I2}};
// Cancel goes by reference: may_leave passes the address of a local and reads the sink's answer
// from it after the call.
constexpr ParamInfo kChangingArgs[] = {{"Index", VT_I2}, {"Cancel", VarType(VT_BYREF | VT_BOOL)}};
constexpr MemberInfo kEvents[] = {
    {"Click", d::kClick, MemberKind::method},
    {"DblClick", d::kDblClick, MemberKind::method},
    {"MouseMove", d::kMouseMove, MemberKind::method, VT_EMPTY, kMouseArgs},
    {"MouseDown", d::kMouseDown, MemberKind::method, VT_EMPTY, kMouseArgs},
    {"MouseUp", d::kMouseUp, MemberKind::method, VT_EMPTY, kMouseArgs},
    {"SelChange", d::kSelChange, MemberKind::method, VT_EMPTY, kIndexArg},
    {"SelChanging", d::kSelChanging, MemberKind::method, VT_EMPTY, kChangingArgs},
};
constexpr ClassInfo kEventsInfo{kTabstripEventsIid, "ITabstripEvents", kEvents};
static_assert(class_info_valid(kEventsInfo));

constexpr ImplementedInterface kInterfaces[] = {
    {&kMembersInfo, IMPLTYPEFLAG_FDEFAULT},
    {&kEventsInfo, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
};
constexpr CoClassInfo kCoClass{kTabstripClsid, "Tabstrip", kInterfaces};

// The tab bar's child window id; WM_NOTIFY compares its sender with the bar's id to tell the bar's
// notifications from others.
constexpr uint32_t kPeerId = 1;

// The mnemonic of a caption: the character after its first '&', when
// that '&' is not the last character; 0 for none.
char mnemonic_of(const std::string& caption) {
    const size_t at = caption.find('&');
    // "Save &As" has its '&' at 5 and gives the character at 6, 'A'. "Tab&" gives 0, because
    // nothing follows the '&'.
    if (at == std::string::npos || at + 1 >= caption.size()) return 0;
    return caption[at + 1];
}

// ASCII only and free of the locale: 'a' (97) becomes 'A' (65), and other bytes, including those
// of accented letters, come back unchanged.
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

// ---- reading and writing the stream ----

HRESULT read_exact(Stream* s, void* buf, uint32_t n) {
    auto* p = static_cast<uint8_t*>(buf);
    // A stream may return fewer bytes than asked for without failing, so the loop goes on until
    // the count is used up. A successful read of 0 bytes means the end of the stream and is an
    // error here; without that test the loop would spin forever.
    while (n > 0) {
        uint32_t got = 0;
        HRESULT h = s->read(p, n, &got);
        if (failed(h)) return h;
        if (got == 0) return STG_E_READFAULT;
        p += got;
        n -= got;
    }
    return S_OK;
}

template <class T>
HRESULT read_le(Stream* s, T* out) {
    uint8_t b[sizeof(T)];
    HRESULT h = read_exact(s, b, sizeof b);
    if (failed(h)) return h;
    // The value is put together in the unsigned type so that shifts and ORs cannot drag a sign bit
    // along, and byte by byte so that the host's byte order does not matter. The bytes 2C 01 read
    // as 16 bits give 0x2C | 0x01 << 8 = 300. The output is untouched when the read fails.
    std::make_unsigned_t<T> v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v = std::make_unsigned_t<T>(v | (std::make_unsigned_t<T>(b[i]) << (8 * i)));
    *out = T(v);
    return S_OK;
}

// Writes the lowest bytes of v, lowest first, the counterpart of read_le: 300 in 2 bytes becomes
// 2C 01. Higher bits are dropped silently, so the caller picks a width that holds the value.
void put_le(std::vector<uint8_t>* out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

void put_guid(std::vector<uint8_t>* out, const Guid& g) {
    // The first three fields go out low byte first and the last eight bytes as they stand, 16
    // bytes together; guid_from takes them apart in the same layout.
    put_le(out, g.data1, 4);
    put_le(out, g.data2, 2);
    put_le(out, g.data3, 2);
    out->insert(out->end(), std::begin(g.data4), std::end(g.data4));
}

// Needs 16 readable bytes at b.
Guid guid_from(const uint8_t* b) {
    Guid g;
    g.data1 = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    g.data2 = uint16_t(b[4] | (b[5] << 8));
    g.data3 = uint16_t(b[6] | (b[7] << 8));
    std::memcpy(g.data4, b + 8, 8);
    return g;
}

HRESULT write_all(Stream* s, const std::vector<uint8_t>& b) {
    uint32_t written = 0;
    HRESULT h = s->write(b.data(), uint32_t(b.size()), &written);
    if (failed(h)) return h;
    // A write that succeeds but takes fewer bytes than given is reported as a full medium, so a
    // cut-off stream does not pass for a good save.
    return written == b.size() ? S_OK : STG_E_MEDIUMFULL;
}

// A stream's whole contents, from its start.
HRESULT contents_of(Stream* s, std::vector<uint8_t>* out) {
    uint64_t end = 0;
    // After an object has saved itself into the stream the position stands at the end, so without
    // going back to the start the first read would find nothing.
    HRESULT h = s->seek(0, STREAM_SEEK_SET, &end);
    if (failed(h)) return h;
    out->clear();
    uint8_t buf[4096];
    for (;;) {
        uint32_t got = 0;
        h = s->read(buf, sizeof buf, &got);
        if (failed(h)) return h;
        if (got == 0) return S_OK;
        out->insert(out->end(), buf, buf + got);
    }
}

// The control holds the truth in captions_ and current_; the tab bar in peer_ is a copy of it that
// exists only while there is a window. Code that changes the tabs updates the members first and
// then the bar, if there is one, and rebuild_peer can make the bar again from the members at any
// time. Indexes inside are 0-based; one is added where an index goes out in an event.
class TabStrip final : public ControlBase, public SpecifyPropertyPages, public PersistStorage, public TabOwner {
  public:
    TabStrip(Unknown* outer, const CoClassInfo& c) : ControlBase(outer, c) {
        ++g_objects;
        // The link has to point here before any tab call comes through the collection. init_state
        // then gives the control its first tab, and the dirty flag is set last because a new
        // control has not been saved anywhere yet.
        link_->owner = this;
        tabs_ = make_tabs(link_);
        init_state();
        set_dirty(true);
    }
    ~TabStrip() override {
        // The collection and tab objects share the link and may outlive the control, so it is
        // cleared before anything else is torn down; from then on they find no owner.
        link_->owner = nullptr;
        peer_.reset();
        --g_objects;
    }

    // ---- Unknown: one object, whichever base is asked ----
    HRESULT query_interface(const Guid& id, void** out) override { return ControlBase::query_interface(id, out); }
    uint32_t add_ref() override { return ControlBase::add_ref(); }
    uint32_t release() override { return ControlBase::release(); }

    // ---- SpecifyPropertyPages ----
    HRESULT get_pages(std::vector<Guid>* pages) override {
        if (!pages) return E_POINTER;
        *pages = {kGeneralPageClsid, kTabsPageClsid, kFontPageClsid};
        return S_OK;
    }

    // ---- members ----
    HRESULT call(const MemberInfo& m, CallArgs& a, Variant* result, ExcepInfo* excep) override {
        // Keeps the whole object, including an outer one, alive until the call returns: the edit
        // requests and change notices below reach the container, which may let go of its last
        // reference meanwhile.
        Ref<Unknown> hold(controlling());
        const bool put = m.kind != MemberKind::get;
        switch (m.dispid) {
        case d::kEnabled:
            if (!put) {
                // 1 or 0, as the window's own enabled state reads.
                result->vt = VT_BOOL;
                result->boolean = enabled_ ? 1 : 0;
                return S_OK;
            }
            // A container that refuses the edit leaves the property as it was, and the caller
            // still gets S_OK. The change notice goes out only after the new value is in place, so
            // a listener that reads it back sees it.
            if (!request_edit(d::kEnabled)) return S_OK;
            enabled_ = a[0].boolean != VARIANT_FALSE;
            show_enabled();
            changed(d::kEnabled);
            return S_OK;
        case d::kFont:
            if (!put) {
                result->vt = VT_DISPATCH;
                // A second reference is made and handed to the caller, who releases it; the
                // control keeps its own. Without a font the result is a null object.
                result->disp = Ref<Dispatch>(font_).detach();
                return S_OK;
            }
            return put_font(a[0].disp, m.kind == MemberKind::putref);
        case d::kStyle:
            return S_OK;  // kept for older containers; it selects nothing
        case d::kTabWidthStyle:
            if (!put) {
                *result = variant_i2(width_style_);
                return S_OK;
            }
            // Checked before anything is touched, so a value outside 0 to 2 leaves the style, the
            // bar and the dirty state alone.
            if (a[0].i2 < 0 || a[0].i2 > 2)
                return excepinfo_fill(excep, kBadValue, kTabstripProgId, "Invalid property value");
            // Setting the present value again neither rebuilds the bar nor sends a change notice.
            if (a[0].i2 == width_style_) return S_OK;
            width_style_ = a[0].i2;
            // The width style is passed to the bar as it is made, so a new value needs a new bar;
            // captions and selection are filled in again from the members.
            rebuild_peer();
            changed(d::kTabWidthStyle);
            return S_OK;
        case d::kMultiRow: {
            if (!put) {
                *result = variant_bool(multi_row_);
                return S_OK;
            }
            const bool v = a[0].boolean != VARIANT_FALSE;
            if (v == multi_row_) return S_OK;
            multi_row_ = v;
            rebuild_peer();
            changed(d::kMultiRow);
            return S_OK;
        }
        case d::kTabs:
            result->vt = VT_DISPATCH;
            result->disp = Ref<Dispatch>(tabs_).detach();
            return S_OK;
        case d::kSelectedItem:
            result->vt = VT_DISPATCH;
            // A new tab object is made for each read, tied to the index selected at that moment,
            // so it does not follow later changes of the selection. With no tab selected the
            // result is a null object, not an error.
            result->disp = current_ >= 0 ? make_tab(link_, current_).detach() : nullptr;
            return S_OK;
        case d::kClientHeight:
        case d::kClientWidth:
        case d::kClientTop:
        case d::kClientLeft: {
            // The four properties are sides of one rectangle in window pixels, given as they are
            // and not converted to the container's units.
            const ui::Rect r = display_area();
            result->vt = VT_R4;
            result->r4 = float(m.dispid == d::kClientHeight  ? r.bottom - r.top
                               : m.dispid == d::kClientWidth ? r.right - r.left
                               : m.dispid == d::kClientTop   ? r.top
                                                             : r.left);
            return S_OK;
        }
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

    // ---- TabOwner ----
    int tab_count() override { return int(captions_.size()); }
    bool tab_caption(int i, std::string* out) override {
        if (i < 0 || i >= tab_count()) return false;
        *out = captions_[size_t(i)];
        return true;
    }
    int selected_tab() override { return current_; }
    void select_tab(int i) override {
        // An index out of range is ignored without a word. change_to relies on this when a sink
        // has removed tabs during SelChanging.
        if (i < 0 || i >= tab_count()) return;
        current_ = i;
        if (peer_) peer_->set_current(i);
    }
    ui::Rect tab_rect(int i) override { return peer_ ? peer_->tab_rect(i) : ui::Rect{}; }
    void set_tab_size(int width, int height) override {
        // The width is kept whatever the width style is, and goes to the bar only under style 2. A
        // width set under style 0 therefore takes effect when TabWidthStyle later becomes 2 and
        // the bar is rebuilt.
        item_width_ = width;
        item_height_ = height;
        if (peer_) peer_->set_tab_size(width_style_ == 2 ? item_width_ : 0, item_height_);
    }
    HRESULT insert_tab(int i, const std::string& caption) override {
        // The tab count itself is a valid index here and appends; the other operations stop one
        // short of it.
        if (i < 0 || i > tab_count()) return kBadIndex;
        if (caption.size() > kMaxCaption || tab_count() >= kMaxTabs) return kBadValue;
        captions_.insert(captions_.begin() + i, caption);
        // Keeps the same tab selected while its index moves. With two tabs and the second selected
        // (1), inserting at 1 makes current_ 2, while inserting at 2 leaves it at 1. The first tab
        // put into an empty list becomes the selected one.
        if (current_ < 0)
            current_ = 0;
        else if (i <= current_)
            ++current_;
        if (peer_) {
            peer_->insert(i, caption);
            // Set again so that the bar agrees with current_, whatever the insertion did to its
            // own selection.
            peer_->set_current(current_);
        }
        tabs_changed();
        return S_OK;
    }
    HRESULT remove_tab(int i) override {
        if (i < 0 || i >= tab_count()) return kBadIndex;
        // Erased first, because the test below compares with the new count. Of three tabs with the
        // last selected (2), removing index 0 or index 2 both give 1. Removing the middle one
        // while it is selected leaves 1, now the former third tab. Removing the sole tab gives -1.
        captions_.erase(captions_.begin() + i);
        // The tab that moves into the removed one's place is selected in
        // its stead (the new last one when it was the last).
        if (i < current_ || current_ >= tab_count()) --current_;
        if (peer_) {
            peer_->remove(i);
            if (current_ >= 0) peer_->set_current(current_);
        }
        tabs_changed();
        return S_OK;
    }
    void clear_tabs() override {
        captions_.clear();
        current_ = -1;
        if (peer_)
            while (peer_->count() > 0) peer_->remove(peer_->count() - 1);
        tabs_changed();
    }
    HRESULT replace_caption(int i, const std::string& caption) override {
        if (i < 0 || i >= tab_count()) return kBadIndex;
        if (caption.size() > kMaxCaption) return kBadValue;
        captions_[size_t(i)] = caption;
        if (peer_) peer_->set_text(i, caption);
        tabs_changed();
        return S_OK;
    }

    // ---- PersistStreamInit: the stream is read and written field by field ----
    HRESULT load(Stream* s) override {
        if (!s) return E_POINTER;
        // Applying the state calls out to the container, which might release the control in the
        // middle of it.
        Ref<Unknown> hold(controlling());
        Loaded in;
        // The whole stream is read into a separate structure first, so a stream that is cut short
        // or out of range leaves the control exactly as it was.
        HRESULT h = read_stream(s, &in);
        if (failed(h)) return h;
        set_extent(DVASPECT_CONTENT, SizeL{in.cx, in.cy});
        if (in.font) {
            // The loaded description goes into the font object the control
            // holds (a new one when it holds none).
            Ref<FontObject> f = query<FontObject>(font_.get());
            // Changing the existing font object in place lets whoever already holds it see the
            // loaded font. If that is not possible a new object is made, and if that fails too the
            // old font stays.
            if (!f || failed(f->set_desc(*in.font))) {
                Ref<Dispatch> made;
                if (succeeded(font_create(*in.font, made.put(), &g_objects))) font_ = std::move(made);
            }
        }
        captions_ = std::move(in.captions);
        // The selection is not part of the stream, so a loaded control starts at its first tab, or
        // at -1 without tabs.
        current_ = captions_.empty() ? -1 : 0;
        // An older stream has no trailer, and then the width style and MultiRow keep the values
        // they had before the load.
        if (in.trailer) {
            width_style_ = in.width_style;
            multi_row_ = in.multi_row;
        }
        rebuild_peer();
        tell_accelerators();
        // Comes last, so that nothing done while applying the state leaves a freshly loaded
        // control marked as changed.
        set_dirty(false);
        return S_OK;
    }
    HRESULT save(Stream* s, bool clear_dirty) override {
        if (!s) return E_POINTER;
        std::vector<uint8_t> b;
        // The bytes are gathered in memory before the first one is written, so a font that cannot
        // be saved leaves the caller's stream untouched.
        HRESULT h = write_state(&b);
        if (failed(h)) return h;
        h = write_all(s, b);
        if (failed(h)) return h;
        if (clear_dirty) set_dirty(false);
        return S_OK;
    }
    HRESULT get_size_max(uint64_t* out) override {
        if (out) *out = 0;
        return E_NOTIMPL;
    }
    HRESULT get_class_id(Guid* out) override { return ControlBase::get_class_id(out); }
    HRESULT is_dirty() override { return ControlBase::is_dirty(); }

    // ---- PersistStorage: the same bytes in the storage's stream "Contents" ----
    HRESULT init_new(Storage*) override { return ControlBase::init_new(); }
    HRESULT load(Storage* storage) override {
        if (!storage) return E_POINTER;
        Ref<Stream> s;
        HRESULT h = storage->open_stream(u"Contents", STGM_READ | STGM_SHARE_EXCLUSIVE, s.put());
        if (failed(h)) return h;
        return load(s.get());
    }
    HRESULT save(Storage* storage, bool) override {
        if (!storage) return E_POINTER;
        Ref<Stream> s;
        // STGM_CREATE replaces a stream of that name from an earlier save, so no old bytes remain
        // after shorter new ones.
        HRESULT h = storage->create_stream(u"Contents", STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, s.put());
        if (failed(h)) return h;
        // The control is clean once the container says the save is complete.
        h = save(s.get(), false);
        storage_saved_ = succeeded(h);
        return h;
    }
    HRESULT save_completed(Storage*) override {
        // The flag serves one save: it is dropped here, so a second call without a new successful
        // save does not mark the control clean.
        if (storage_saved_) set_dirty(false);
        storage_saved_ = false;
        return S_OK;
    }
    // The streams are opened and released within load and save, so there is no storage to let go
    // of.
    HRESULT hands_off_storage() override { return S_OK; }

    // ---- OleControl: a mnemonic the container routed ----
    HRESULT on_mnemonic(const ui::Msg& msg) override {
        const char want = upper(char(msg.character ? msg.character : msg.wparam));
        const int n = tab_count();
        for (int k = 1; k <= n; ++k) {
            // Starts after the selected tab, wraps round and comes to the selected one last. With
            // three tabs and 1 selected the order is 2, 0, 1, so pressing a key that two tabs
            // share moves from one to the other. With no tabs the loop does not run, which also
            // avoids a modulo by zero.
            const int i = (std::max(current_, -1) + k) % n;
            const char key = mnemonic_of(captions_[size_t(i)]);
            if (key && upper(key) == want) {
                change_to(i, false);
                break;
            }
        }
        return S_OK;
    }

  protected:
    HRESULT query_more(const Guid& id, void** out) override {
        // Its own dual interface is its automation interface.
        if (id == kTabstripIid) {
            *out = static_cast<Dispatch*>(this);
        } else if (id == SpecifyPropertyPages::iid) {
            *out = static_cast<SpecifyPropertyPages*>(this);
        } else if (id == PersistStorage::iid) {
            *out = static_cast<PersistStorage*>(this);
        } else {
            return ControlBase::query_more(id, out);
        }
        // Counts the reference for the pointers handed out above; ids passed on to the base have
        // already returned.
        add_ref();
        return S_OK;
    }

    void save_state(std::vector<uint8_t>* out) override {
        // write_state appends, so old contents must go first.
        out->clear();
        write_state(out);
    }
    HRESULT load_state(std::span<const uint8_t> bytes) override {
        Ref<Stream> s = stream_on_memory(bytes);
        return load(s.get());
    }
    void init_state() override {
        // One tab to start with, so the control shows something and current_ can be 0.
        captions_ = {"Tab1"};
        current_ = 0;
        width_style_ = 0;
        multi_row_ = false;
        enabled_ = true;
        item_width_ = item_height_ = 0;
        Ref<Dispatch> f;
        if (succeeded(font_create(FontDesc(), f.put(), &g_objects))) font_ = std::move(f);
        // Does nothing until there is a window; window_created then makes the bar from the state
        // set here.
        rebuild_peer();
        tell_accelerators();
    }

    void paint(ui::Canvas&, const ui::Rect&) override {}
    uint32_t misc_status() override {
        // Recompose on resize, cannot link inside, inside-out, activate
        // when visible, set the client site first.
        return 131473;
    }
    // In HIMETRIC, 2540 to the inch: two inches square, or 192 pixels at 96 pixels per inch.
    com::SizeL natural_extent() override { return {5080, 5080}; }

    com::ControlInfo control_info() override {
        com::ControlInfo info;
        for (const std::string& c : captions_) {
            const char key = upper(mnemonic_of(c));
            // For letters and digits the virtual-key code equals the uppercase character, so the
            // character can be used as the code below. Other characters have no such match and are
            // left out, as is the 0 of a caption without a mnemonic.
            if (!((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))) continue;
            // Alt with the key, typed with and without Shift.
            for (bool shift : {false, true}) {
                ControlAccelerator a;
                a.vk = uint32_t(key);
                a.alt = true;
                a.shift = shift;
                info.accelerators.push_back(a);
            }
        }
        return info;
    }

    // Tabs set before there was a window exist only in the members, and here they get their bar.
    void window_created() override { rebuild_peer(); }
    // The bar is a child of this window and is let go while its parent still exists.
    void window_destroying() override { peer_.reset(); }

    bool message(uint32_t msg, ui::WParam w, ui::LParam l, ui::LResult* result) override {
        switch (msg) {
        case ui::WM_SIZE:
            // The bar fills the whole client area. The message is then reported as not handled, so
            // its usual treatment goes on.
            if (peer_)
                if (ui::WindowLayer* layer = window_layer())
                    layer->move_window(peer_->hwnd(), layer->get_client_rect(hwnd()));
            return false;
        case ui::WM_NOTIFY:
            if (!peer_ || w != peer_->id()) return false;
            if (int32_t(l) == ui::TCN_SELCHANGING) {
                // The user asks for another tab: the first sink may keep this one.
                if (peer_->requested() < 0) return false;
                // An allowed change is the control's at once, and SelChange
                // fires now: the press that asked for it comes before its
                // release's Click, which should find the new tab selected.
                // A key the bar took (Left, Right) has no release to come:
                // it fires Click here, as the control's own arrows do.
                const bool keyed = peer_->requested_by_key();
                // Asked while current_ still holds the old tab, since the event names the tab
                // being left.
                if (!may_leave()) {
                    peer_->refuse_change();
                } else if (peer_->allow_change() && peer_->current() != current_) {
                    // Stored before the events go out, so a handler that reads SelectedItem gets
                    // the new tab. The comparison above keeps a request that changed nothing from
                    // firing.
                    current_ = peer_->current();
                    if (keyed) fire_event(d::kClick);
                    fire_index(d::kSelChange, current_ + 1);
                }
            } else if (int32_t(l) == ui::TCN_SELCHANGE) {
                // The peer's own word that it changed: already told above
                // for an allowed request.
                if (peer_->current() != current_) {
                    // Reached when the bar moved without an allowed request; SelChanging was not
                    // asked, so just SelChange is told.
                    current_ = peer_->current();
                    fire_index(d::kSelChange, current_ + 1);
                }
            } else {
                return false;
            }
            *result = 0;
            return true;
        case ui::WM_LBUTTONDOWN:
        case ui::WM_RBUTTONDOWN:
        case ui::WM_MBUTTONDOWN:
            // A disabled control takes no part of the pointer's (its tab
            // bar may still pass the pointer on).
            if (!enabled_) return false;
            fire_mouse(d::kMouseDown, button_of(msg), w, l);
            return false;
        case ui::WM_LBUTTONUP:
        case ui::WM_RBUTTONUP:
        case ui::WM_MBUTTONUP:
            if (!enabled_) return false;
            fire_mouse(d::kMouseUp, button_of(msg), w, l);
            // Comes after MouseUp, and for the right and middle buttons as well as the left.
            fire_event(d::kClick);
            return false;
        case ui::WM_LBUTTONDBLCLK:
        case ui::WM_RBUTTONDBLCLK:
        case ui::WM_MBUTTONDBLCLK:
            if (!enabled_) return false;
            fire_event(d::kDblClick);
            return false;
        case ui::WM_MOUSEMOVE: {
            if (!enabled_) return false;
            int16_t held = 0;
            // A sum of the buttons held down, not the one that changed as in MouseDown: left and
            // right together give 3.
            if (w & ui::MK_LBUTTON) held |= 1;
            if (w & ui::MK_RBUTTON) held |= 2;
            if (w & ui::MK_MBUTTON) held |= 4;
            fire_mouse(d::kMouseMove, held, w, l);
            return false;
        }
        case ui::WM_KEYDOWN: {
            const int n = tab_count();
            // No wrapping: at the first or last tab the key is reported as not handled. A change
            // that a sink refuses still counts as handled.
            if (w == ui::VK_LEFT && current_ > 0) {
                change_to(current_ - 1, true);
            } else if (w == ui::VK_RIGHT && current_ < n - 1) {
                change_to(current_ + 1, true);
            } else {
                return false;
            }
            *result = 0;
            return true;
        }
        case ui::WM_SYSCHAR: {
            const char want = upper(char(w));
            const int n = tab_count();
            for (int k = 1; k <= n; ++k) {
                // The same search as in on_mnemonic, for keys that reach the window directly. An
                // Alt key that matches no tab is left to the system, which may use it for a menu.
                const int i = (std::max(current_, -1) + k) % n;
                const char key = mnemonic_of(captions_[size_t(i)]);
                if (key && upper(key) == want) {
                    change_to(i, false);
                    *result = 0;
                    return true;
                }
            }
            return false;
        }
        // Without the arrow flag a dialog would use Left and Right to move the focus, and
        // WM_KEYDOWN above would not see them.
        case ui::WM_GETDLGCODE:
            *result = 0x51;  // the arrows, a default push button, a radio button
            return true;
        case ui::WM_NCHITTEST:
            *result = ui::HTCLIENT;
            return true;
        default:
            return false;
        }
    }

  private:
    // A stream's contents on their way into the control. font stays empty when the stream holds
    // none, and trailer tells whether width_style and multi_row were read or are just defaults.
    struct Loaded {
        int32_t cx = 0, cy = 0;
        std::optional<FontDesc> font;
        std::vector<std::string> captions;
        bool trailer = false;
        int16_t width_style = 0;
        bool multi_row = false;
    };

    // Reads the layout that write_state produces: version, extent, one unused number, an object
    // slot, a byte that is skipped, the font slot, the captions and, in newer versions, the
    // trailer. In the object slots 0xFF means empty; anything else is followed by a class
    // identifier and that object's own data.
    HRESULT read_stream(Stream* s, Loaded* in) {
        uint32_t version = 0, ignored = 0;
        HRESULT h = read_le(s, &version);
        if (succeeded(h)) h = read_le(s, &in->cx);
        if (succeeded(h)) h = read_le(s, &in->cy);
        if (succeeded(h)) h = read_le(s, &ignored);
        uint8_t marker = 0;
        if (succeeded(h)) h = read_le(s, &marker);
        if (failed(h)) return h;
        if (in->cx < 0 || in->cy < 0) return STG_E_READFAULT;
        uint8_t id[16];
        if (marker != 0xFF) {
            // Another object's data: only a font's is taken (and dropped),
            // never an object of any class the stream might name.
            h = read_exact(s, id, sizeof id);
            if (failed(h)) return h;
            if (!(guid_from(id) == kFontClsid)) return STG_E_READFAULT;
            Ref<Dispatch> skip;
            font_create(FontDesc(), skip.put());
            // A throwaway font reads the data, because just the font itself knows how long it is;
            // this leaves the stream at the next field.
            h = query<PersistStreamInit>(skip.get())->load(s);
            if (failed(h)) return h;
        }
        // Two bytes are read into the same variable: the first is passed over, and the second is
        // the font slot's marker.
        h = read_le(s, &marker);
        if (succeeded(h)) h = read_le(s, &marker);
        if (failed(h)) return h;
        if (marker != 0xFF) {
            h = read_exact(s, id, sizeof id);
            if (failed(h)) return h;
            Ref<Dispatch> f;
            font_create(FontDesc(), f.put());
            h = query<PersistStreamInit>(f.get())->load(s);
            if (failed(h)) return h;
            in->font = query<FontObject>(f.get())->desc();
        }
        uint16_t count = 0;
        h = read_le(s, &count);
        if (failed(h)) return h;
        // The count is checked before the loop, so a stream cannot bring in more tabs than
        // insert_tab would allow.
        if (count > kMaxTabs) return STG_E_READFAULT;
        for (uint16_t i = 0; i < count; ++i) {
            uint8_t b = 0;
            h = read_le(s, &b);
            if (failed(h)) return h;
            // The length takes one byte up to 254; 0xFF announces a 16-bit length, and 0xFFFF in
            // that one a 32-bit length. FF 2C 01 thus means 300 bytes of text.
            uint32_t len = b;
            if (b == 0xFF) {
                uint16_t l16 = 0;
                h = read_le(s, &l16);
                if (failed(h)) return h;
                len = l16;
                if (l16 == 0xFFFF) {
                    h = read_le(s, &len);
                    if (failed(h)) return h;
                }
            }
            // Tested before the string is allocated, since a 32-bit length from the stream could
            // ask for up to 4 GB.
            if (len > kMaxCaption) return STG_E_READFAULT;
            std::string text(len, '\0');
            if (len > 0) {
                h = read_exact(s, text.data(), len);
                if (failed(h)) return h;
            }
            in->captions.push_back(std::move(text));
        }
        // Streams of version 0x00010000 or lower end with the captions, and reading on would fail
        // at their end.
        if (version > 0x00010000) {
            uint16_t filler = 0;
            uint8_t multi = 0;
            h = read_le(s, &filler);
            if (succeeded(h)) h = read_le(s, &in->width_style);
            if (succeeded(h)) h = read_le(s, &multi);
            if (failed(h)) return h;
            if (in->width_style < 0 || in->width_style > 2) return STG_E_READFAULT;
            in->trailer = true;
            in->multi_row = multi != 0;
        }
        return S_OK;
    }

    // Appends the saved form to b. The selection, Enabled and the tab size are not in it, so they
    // do not survive a save and load. Any change of order or width here has to be made in
    // read_stream too.
    HRESULT write_state(std::vector<uint8_t>* b) {
        SizeL ext{};
        get_extent(DVASPECT_CONTENT, &ext);
        put_le(b, kStreamVersion, 4);
        put_le(b, uint32_t(ext.cx), 4);
        put_le(b, uint32_t(ext.cy), 4);
        // The reader takes in these four bytes and ignores them.
        put_le(b, 0x44, 4);
        // An empty object slot, then the byte that read_stream skips.
        b->push_back(0xFF);
        b->push_back(0xFF);
        Ref<PersistStreamInit> persist = query<PersistStreamInit>(font_.get());
        if (!persist) {
            // No font: the marker says so, and the loader keeps its own.
            b->push_back(0xFF);
        } else {
            b->push_back(0x00);
            put_guid(b, kFontClsid);
            // The font saves itself into a stream in memory first, and its bytes are then added
            // after its class identifier.
            Ref<Stream> mem = stream_on_memory();
            HRESULT h = persist->save(mem.get(), false);
            if (failed(h)) return h;
            std::vector<uint8_t> font;
            h = contents_of(mem.get(), &font);
            if (failed(h)) return h;
            b->insert(b->end(), font.begin(), font.end());
        }
        put_le(b, uint32_t(captions_.size()), 2);
        for (const std::string& c : captions_) {
            const size_t n = c.size();
            // The shortest form that fits: 254 bytes of text need one length byte, 255 need three
            // (FF FF 00). The 16-bit form stops at 65533, which keeps 0xFFFF free as the sign for
            // the 32-bit form.
            if (n <= 254) {
                b->push_back(uint8_t(n));
            } else if (n <= 65533) {
                b->push_back(0xFF);
                put_le(b, uint32_t(n), 2);
            } else {
                b->push_back(0xFF);
                put_le(b, 0xFFFF, 2);
                put_le(b, uint32_t(n), 4);
            }
            b->insert(b->end(), c.begin(), c.end());
        }
        // The trailer of five bytes: two of filler, two for the width style and one for MultiRow.
        // It is written in every case, so kStreamVersion has to stay above 0x00010000 or the
        // reader would leave it unread.
        put_le(b, 0, 2);
        put_le(b, uint32_t(uint16_t(width_style_)), 2);
        b->push_back(multi_row_ ? 1 : 0);
        return S_OK;
    }

    HRESULT put_font(Dispatch* given, bool by_ref) {
        if (!request_edit(d::kFont)) return S_OK;
        Ref<Dispatch> next;
        if (given) {
            FontDesc fd;
            // Set by reference, one of the library's own font objects is shared, so later changes
            // to it belong to both sides. Otherwise its description is copied into a new object.
            // What cannot be described as a font is refused before anything has changed; a null
            // font is allowed and clears the property.
            if (by_ref && query<FontObject>(given)) {
                next = Ref<Dispatch>(given);
            } else if (font_desc_of(given, &fd)) {
                HRESULT h = font_create(fd, next.put(), &g_objects);
                if (failed(h)) return h;
            } else {
                return DISP_E_TYPEMISMATCH;
            }
        }
        font_ = std::move(next);
        show_font();
        changed(d::kFont);
        return S_OK;
    }

    // ---- the window ----

    void rebuild_peer() {
        // The old bar goes first, so that two bars with the same id never stand in the window
        // together; it also means there is no bar left when there is no window.
        peer_.reset();
        ui::WindowLayer* layer = hwnd() ? window_layer() : nullptr;
        if (!layer) return;
        // Several rows with MultiRow; TabWidthStyle 0 justifies the rows,
        // 1 leaves them ragged, 2 makes every tab one width.
        uint32_t style = ui::WS_CHILD | ui::WS_VISIBLE;
        if (multi_row_) style |= ui::TCS_MULTILINE;
        style |= width_style_ == 2 ? ui::TCS_FIXEDWIDTH : width_style_ == 1 ? ui::TCS_RAGGEDRIGHT : 0;
        peer_ = layer->make_tab_bar(hwnd(), kPeerId, layer->get_client_rect(hwnd()), style);
        if (!peer_) return;
        // Index -1 appends, so the bar gets the captions in the order of the list.
        for (const std::string& c : captions_) peer_->insert(-1, c);
        if (current_ >= 0) peer_->set_current(current_);
        // Skipped until a size has been set, which leaves the bar its own measures. A width of 0
        // is passed unless TabWidthStyle is 2.
        if (item_width_ > 0 || item_height_ > 0)
            peer_->set_tab_size(width_style_ == 2 ? item_width_ : 0, item_height_);
        // A new bar knows nothing of the font and the enabled state, so both are applied again.
        show_font();
        show_enabled();
    }

    void show_font() {
        if (!peer_) return;
        FontDesc fd;
        if (font_ && font_desc_of(font_.get(), &fd)) {
            ui::FontSpec spec;
            spec.face = fd.name;
            // The size counts ten-thousandths of a point and is rounded to whole points, at least
            // 1: 82500 (8.25 points) gives 87500 / 10000 = 8, and 85000 gives 9.
            spec.points = std::max(1, int((fd.size + 5000) / 10000));
            spec.bold = fd.weight >= 600;
            spec.italic = fd.italic;
            // Leaves peer_ in place; the branch below replaces it. That rebuild calls show_font
            // again, and the round ends when the new bar reports no font.
            peer_->set_font(spec);
        } else if (peer_->font()) {
            // No font: the tab bar is made again in the desktop's.
            rebuild_peer();
        }
    }

    void show_enabled() {
        ui::WindowLayer* layer = window_layer();
        if (!layer || !hwnd()) return;
        layer->enable_window(hwnd(), enabled_);
        // The bar is a window of its own and takes its input directly, so it is switched together
        // with its parent.
        if (peer_) layer->enable_window(peer_->hwnd(), enabled_);
    }

    ui::Rect display_area() {
        ui::WindowLayer* layer = window_layer();
        if (!layer || !hwnd()) return {};
        const ui::Rect c = layer->get_client_rect(hwnd());
        int tabs_bottom = 0;
        // The lowest edge of any tab is taken, since with MultiRow the selected tab need not be in
        // the bottom row. Without a bar or tabs it stays 0.
        for (int i = 0; peer_ && i < tab_count(); ++i) tabs_bottom = std::max(tabs_bottom, peer_->tab_rect(i).bottom);
        // The area below the tabs with a margin of 2 pixels on each side. A client area of 200 by
        // 100 with tabs down to 20 gives 2, 22, 198, 98: a width of 196 and a height of 76.
        ui::Rect r{c.left + 2, c.top + tabs_bottom + 2, c.right - 2, c.bottom - 2};
        // In a window too small for its tabs the sides would cross; they are pulled together, so
        // ClientHeight and ClientWidth give 0 and not a negative number.
        if (r.bottom < r.top) r.bottom = r.top;
        if (r.right < r.left) r.right = r.left;
        return r;
    }

    // After any change of the tab list: the accelerators anew, and the
    // control needs saving.
    void tabs_changed() {
        tell_accelerators();
        set_dirty(true);
    }

    void tell_accelerators() {
        // Prompts the container to ask for control_info again; without a site that takes such
        // notices, nothing happens.
        if (Ref<OleControlSite> cs = query<OleControlSite>(client_site())) cs->on_control_info_changed();
    }

    // ---- events ----

    // SelChanging to the first sink with the tab being left: true when the
    // change may go on (no sink, or Cancel left false).
    bool may_leave() {
        int16_t cancel = VARIANT_FALSE;
        Variant args[2];
        // Arguments go last first: Cancel is the second parameter and so stands at 0.
        args[0].vt = VarType(VT_BYREF | VT_BOOL);
        args[0].pbool = &cancel;
        args[1] = variant_i2(int16_t(current_ + 1));
        fire_event_first(d::kSelChanging, args, 2);
        // Any value other than 0 counts as a refusal, not just VARIANT_TRUE.
        return cancel == VARIANT_FALSE;
    }

    // A change of tab the control makes itself (the arrows, a mnemonic):
    // asked first as the user's clicks are; the arrows also fire Click.
    void change_to(int i, bool click) {
        // Choosing the tab that is already selected asks nobody and fires nothing.
        if (i == current_ || i < 0 || i >= tab_count()) return;
        if (!may_leave()) return;
        select_tab(i);
        if (click) fire_event(d::kClick);
        // Reads current_ afresh and not i, as a Click handler may have changed the tabs or the
        // selection in between.
        fire_index(d::kSelChange, current_ + 1);
    }

    void fire_index(DispId id, int index) {
        Variant arg = variant_i2(int16_t(index));
        fire_event(id, &arg, 1);
    }

    // Buttons and keys as the stock events give them: Button 1 left, 2
    // right, 4 middle; Shift a sum of 1 (Shift), 2 (Ctrl) and 4 (Alt).
    static int16_t button_of(uint32_t msg) {
        switch (msg) {
        case ui::WM_LBUTTONDOWN:
        case ui::WM_LBUTTONUP: return 1;
        case ui::WM_RBUTTONDOWN:
        case ui::WM_RBUTTONUP: return 2;
        // Stands for the middle button; the callers pass nothing but the button messages.
        default: return 4;
        }
    }

    void fire_mouse(DispId id, int16_t button, ui::WParam w, ui::LParam l) {
        int16_t shift = 0;
        if (w & ui::MK_SHIFT) shift |= 1;
        if (w & ui::MK_CONTROL) shift |= 2;
        ui::WindowLayer* layer = window_layer();
        // The mouse message's flags tell of Shift and Ctrl but not of Alt, so that key is asked
        // for separately; a negative state means it is down.
        if (layer && layer->get_key_state(ui::VK_MENU) < 0) shift |= 4;
        // Pixels of the window to HIMETRIC, then to the container's units.
        const int32_t px = int32_t(uint32_t(l) & 0xFFFF), py = int32_t((uint32_t(l) >> 16) & 0xFFFF);
        ui::Size ppi{96, 96};
        if (layer) ppi = layer->pixels_per_inch();
        // A resolution of 0 or less would break the division below, so 96 is used in its place.
        if (ppi.cx <= 0) ppi.cx = 96;
        if (ppi.cy <= 0) ppi.cy = 96;
        // Adding half the divisor rounds to the nearest unit: 10 pixels at 96 per inch give (25400
        // + 48) / 96 = 265.
        PointL hm{(px * 2540 + ppi.cx / 2) / ppi.cx, (py * 2540 + ppi.cy / 2) / ppi.cy};
        PointF at{};
        Ref<OleControlSite> cs = query<OleControlSite>(client_site());
        // Without a site, or when it cannot convert, the event still fires, with both coordinates
        // 0.
        if (!cs || failed(cs->transform_coords(&hm, &at, XFORMCOORDS_POSITION | XFORMCOORDS_HIMETRICTOCONTAINER)))
            at = PointF{};
        Variant args[4];
        // Last parameter first: y, x, Shift, Button, the reverse of kMouseArgs.
        args[0].vt = VT_R4;
        args[0].r4 = at.y;
        args[1].vt = VT_R4;
        args[1].r4 = at.x;
        args[2] = variant_i2(shift);
        args[3] = variant_i2(button);
        fire_event(id, args, 4);
    }

    // Shared with the collection and the tab objects, so the link itself lives on as long as one
    // of them does, even after the control is gone.
    std::shared_ptr<TabLink> link_ = std::make_shared<TabLink>();
    // The one collection that each read of Tabs hands out, made in the constructor.
    Ref<Dispatch> tabs_;
    Ref<Dispatch> font_;
    std::vector<std::string> captions_;
    // The 0-based selected tab. The operations on the list keep it at -1 when there are no tabs
    // and inside the list otherwise; a new one has to do the same, since captions_ is indexed from
    // it.
    int current_ = -1;
    int16_t width_style_ = 0;
    bool multi_row_ = false;
    bool enabled_ = true;
    int item_width_ = 0, item_height_ = 0;
    // Null whenever there is no window or the bar could not be made, so each use tests it first.
    std::unique_ptr<ui::TabBarPeer> peer_;
    bool storage_saved_ = false;  // the last save into a storage went well
};

// One class serves both creatable classes: control_ chooses between the control, which may be
// aggregated, and the bare collection, which may not.
class Factory final : public Object<ClassFactory> {
  public:
    explicit Factory(bool control) : control_(control) { ++g_objects; }
    ~Factory() override { --g_objects; }
    HRESULT create_instance(Unknown* outer, const Guid& iid, void** out) override {
        if (control_) return make_aggregable<TabStrip>(outer, iid, out, kCoClass);
        if (!out) return E_POINTER;
        *out = nullptr;
        // The temporary collection below gives up its own reference at the end of the statement.
        // The caller's pointer holds the one that query_interface added, and if the interface is
        // not supported the collection goes at once.
        if (outer) return CLASS_E_NOAGGREGATION;
        // A collection made by its class identifier works on no control.
        return make_tabs(nullptr)->query_interface(iid, out);
    }
    HRESULT lock_server(bool lock) override {
        g_locks += lock ? 1 : -1;
        return S_OK;
    }

  private:
    bool control_;
};

}  // namespace

Ref<ClassFactory> make_factory(const Guid& clsid) {
    if (clsid == kTabstripClsid) return make<Factory>(true);
    if (clsid == kTabsClsid) return make<Factory>(false);
    // The standard font page, which the library serves beside its own.
    if (clsid == kFontPageClsid) return make_font_page_factory(&g_objects, &g_locks);
    // Any other class identifier is left to the page factories, which also decide the answer for
    // an unknown one.
    return make_page_factory(clsid);
}

namespace {

std::string classes_key(std::initializer_list<std::string_view> parts) {
    // Joins the parts under the classes root with '/': "TypeLib" and "X" give the root followed by
    // /TypeLib/X.
    std::string k = kClassesKey;
    for (std::string_view p : parts) {
        k += '/';
        k += p;
    }
    return k;
}

// The value comes before the name here, the reverse of the settings call, so that callers can
// leave out the name, or both.
bool put_key(const std::string& key, std::string_view value = "", std::string_view name = "") {
    return settings_set_string(key, name, value);
}

// The component categories the library's objects belong to, with their
// names: entries every library of such objects shares, so they stay when
// this one is unregistered.
constexpr struct {
    const char* id;
    const char* value;  // the name of the value holding the description
    const char* description;
} kCategories[] = {
    {"{40FC6ED5-2438-11CF-A3DB-080036F12502}", "", "Automation Objects"},
    {"{7DD95801-9882-11CF-9FA9-00AA006C42C4}", "409", "Controls that are safely scriptable"},
    {"{7DD95802-9882-11CF-9FA9-00AA006C42C4}", "409", "Controls safely initializable from persistant data"},
};

}  // namespace

// The steps are chained through ok, so the first failure skips the rest. h keeps the result of the
// latest class registration, which lets the end tell a failed registration from a settings entry
// that could not be written.
HRESULT register_tabstrip(const std::string& library) {
    ClassRegistration control;
    control.clsid = kTabstripClsid;
    control.progid = kTabstripProgId;
    control.version_independent_progid = kTabstripProgId;
    control.description = "Brendlewick ZVK Tabstrip Control";
    control.inproc_server = library;
    HRESULT h = class_register(control);
    bool ok = succeeded(h);
    for (const auto& c : kCategories)
        ok = ok && put_key(classes_key({"Component Categories", c.id}), c.description, c.value);
    // The type library the interfaces belong to, served by the library.
    const std::string lib = classes_key({"TypeLib", guid_format(kTypeLibId), "1.2"});
    ok = ok && put_key(lib, "Brendlewick ZVK Controls Version 1.2 TypeLibrary") &&
         put_key(lib + "/0/Win32", library) && put_key(lib + "/Flags", "0") && put_key(lib + "/HelpDir");
    // What a container or a design environment reads of the control beside
    // its server: that it is a control one may insert and script, its verb,
    // its toolbox picture, its OLEMISC bits (recompose on resize, cannot
    // link inside, inside-out, activate when visible, set the client site
    // first), its type library and version.
    const std::string k = classes_key({"CLSID", guid_format(kTabstripClsid)});
    ok = ok && put_key(k + "/Programmable") && put_key(k + "/Control") && put_key(k + "/Insertable") &&
         put_key(k + "/Verb/0", "&Properties,0,2") && put_key(k + "/ToolboxBitmap32", library + ", 1") &&
         put_key(k + "/MiscStatus", "0") && put_key(k + "/MiscStatus/1", "131473") &&
         put_key(k + "/TypeLib", guid_format(kTypeLibId)) && put_key(k + "/Version", "1.2");
    if (ok) {
        ClassRegistration tabs;
        tabs.clsid = kTabsClsid;
        tabs.progid = kTabsProgId;
        tabs.version_independent_progid = kTabsIndependentProgId;
        tabs.description = "MTabs Class";
        tabs.inproc_server = library;
        h = class_register(tabs);
        ok = succeeded(h) && put_key(classes_key({"CLSID", guid_format(kTabsClsid), "Programmable"}));
    }
    // The two property pages: classes without a ProgID.
    const struct {
        Guid clsid;
        const char* description;
    } pages[] = {{kGeneralPageClsid, "Brendlewick ZVK Tabstrip General Property Page Class"},
                 {kTabsPageClsid, "Brendlewick ZVK Tabstrip Tabs Property Page Class"}};
    if (ok) {
        // h is taken over from this step as well, so that its error code reaches the caller.
        h = register_font_page(library);
        ok = succeeded(h);
    }
    for (const auto& p : pages) {
        if (!ok) break;
        ClassRegistration page;
        page.clsid = p.clsid;
        page.description = p.description;
        page.inproc_server = library;
        h = class_register(page);
        ok = succeeded(h) && put_key(classes_key({"CLSID", guid_format(p.clsid), "Programmable"}));
    }
    if (ok) return S_OK;
    // A partial registration is taken back as a whole, including entries left by an earlier
    // successful one; the shared categories stay.
    unregister_tabstrip();
    // When h still says success, the failure came from put_key, which gives no code of its own, so
    // a general write error is returned.
    return failed(h) ? h : REGDB_E_WRITEREGDB;
}

HRESULT unregister_tabstrip() {
    // The font page goes only when this library serves it.
    ClassServers servers;
    // Has to come before the control is unregistered, because the library's path is read from the
    // control's own entry.
    if (succeeded(class_servers(kTabstripClsid, &servers))) unregister_font_page(servers.inproc);
    // The results from here on are not looked at: register_tabstrip also calls this after stopping
    // half way, when some of the entries do not exist yet.
    class_unregister(kTabstripClsid);
    class_unregister(kTabsClsid);
    class_unregister(kGeneralPageClsid);
    class_unregister(kTabsPageClsid);
    // Removes the key above the version number, and with it whatever versions are registered under
    // this type library's identifier.
    settings_delete_key(classes_key({"TypeLib", guid_format(kTypeLibId)}));
    return S_OK;
}

}  // namespace zvk::ctl::tabstrip
