// The tab collection and the tab objects.
#include "controls/tabstrip/tab_collection.h"

#include <cmath>
#include <utility>

#include "controls/tabstrip/tabstrip_control.h"
#include "platform/com/bstr.h"
#include "platform/com/dispatch_table.h"
#include "platform/com/variant.h"

namespace zvk::ctl::tabstrip {

using namespace zvk::com;

namespace {

namespace d = dispid;

// Fills excep and hands back the result of that. Any code other than kBadIndex gets the text for
// an invalid value.
HRESULT refuse(ExcepInfo* excep, HRESULT scode) {
    return excepinfo_fill(excep, scode, kTabstripProgId,
                          scode == kBadIndex ? "Subscript out of range" : "Invalid property value");
}

// An index as the caller gave it, as a 32-bit integer; false when it does
// not convert.
bool index_of(Variant& v, int32_t* out) {
    // Converted into a variant of its own, so the caller's argument keeps its type and value.
    ScopedVariant i;
    if (failed(variant_change_type(&i, &v, 0, VT_I4))) return false;
    *out = i.i4;
    return true;
}

void set_object(Variant* result, Ref<Dispatch> obj) {
    result->vt = VT_DISPATCH;
    // detach passes the reference on to the result. An empty obj gives a VT_DISPATCH holding null,
    // which is how a missing tab is returned.
    result->disp = obj.detach();
}

constexpr ParamInfo kIndexArg[] = {{"pvIndex", VT_VARIANT}};
constexpr ParamInfo kAddArgs[] = {{"pvIndex", VT_VARIANT}, {"pCaption", VT_VARIANT, true}};

constexpr MemberInfo kTabsMembers[] = {
    {"_NewEnum", d::kNewEnum, MemberKind::get, VT_UNKNOWN},
    {"ControlDefault", d::kControlDefault, MemberKind::method, VT_DISPATCH, kIndexArg},
    {"Count", d::kCount, MemberKind::method, VT_I2},
    {"Item", d::kItem, MemberKind::method, VT_DISPATCH, kIndexArg},
    {"Remove", d::kRemove, MemberKind::method, VT_EMPTY, kIndexArg},
    {"Clear", d::kClear, MemberKind::method},
    {"Add", d::kAdd, MemberKind::method, VT_DISPATCH, kAddArgs},
};
constexpr ClassInfo kTabsInfo{kTabsIid, "IMTabs", kTabsMembers};
static_assert(class_info_valid(kTabsInfo));

constexpr ParamInfo kBoolArg[] = {{"pSelected", VT_BOOL}};
constexpr ParamInfo kHeightArg[] = {{"pHeight", VT_R4}};
constexpr ParamInfo kWidthArg[] = {{"pWidth", VT_R4}};
constexpr ParamInfo kCaptionArg[] = {{"pCaption", VT_BSTR}};

constexpr MemberInfo kTabMembers[] = {
    {"Selected", d::kSelected, MemberKind::get, VT_BOOL},
    {"Selected", d::kSelected, MemberKind::put, VT_EMPTY, kBoolArg},
    {"Top", d::kTop, MemberKind::get, VT_R4},
    {"Left", d::kLeft, MemberKind::get, VT_R4},
    {"Height", d::kHeight, MemberKind::get, VT_R4},
    {"Height", d::kHeight, MemberKind::put, VT_EMPTY, kHeightArg},
    {"Width", d::kWidth, MemberKind::get, VT_R4},
    {"Width", d::kWidth, MemberKind::put, VT_EMPTY, kWidthArg},
    {"Caption", d::kCaption, MemberKind::get, VT_BSTR},
    {"Caption", d::kCaption, MemberKind::put, VT_EMPTY, kCaptionArg},
    {"Index", d::kIndex, MemberKind::get, VT_I2},
};
constexpr ClassInfo kTabInfo{kTabIid, "IMTab", kTabMembers};
static_assert(class_info_valid(kTabInfo));

// A size put as a real: truncated to whole pixels, refused when it is not
// a size a tab can have.
bool pixels_of(float v, int* out) {
    // Written as a negated comparison so that NaN is refused along with negative sizes. 20.9
    // becomes 20, and 32767 is the largest size accepted.
    if (!(v >= 0) || v > 32767) return false;
    *out = int(v);
    return true;
}

// A tab object holds a position and not the tab itself: once an earlier tab is removed, the same
// object speaks for the tab that moved into its place.
class Tab final : public TableObject<Tab> {
  public:
    static constexpr const ClassInfo& kClass = kTabInfo;
    Tab(std::shared_ptr<TabLink> link, int index) : link_(std::move(link)), index_(index) { ++g_objects; }
    ~Tab() override { --g_objects; }

    HRESULT call(const MemberInfo& m, CallArgs& a, Variant* result, ExcepInfo* excep) override {
        // The owner is fetched through the shared link on each call, because the link can outlive
        // it. Without an owner, reads give 0, False or an empty text, and valid puts succeed
        // without effect.
        TabOwner* o = link_ && index_ >= 0 ? link_->owner : nullptr;
        const bool put = m.kind == MemberKind::put;
        const ui::Rect r = o ? o->tab_rect(index_) : ui::Rect{};
        auto real = [&](int32_t v) {
            result->vt = VT_R4;
            result->r4 = float(v);
        };
        switch (m.dispid) {
        case d::kSelected:
            // Putting False does nothing, so a tab is deselected only by selecting another one.
            if (!put) {
                *result = variant_bool(o && o->selected_tab() == index_);
            } else if (o && a[0].boolean != VARIANT_FALSE && index_ < o->tab_count()) {
                o->select_tab(index_);
            }
            return S_OK;
        case d::kTop: real(r.top); return S_OK;
        case d::kLeft: real(r.left); return S_OK;
        case d::kHeight:
        case d::kWidth:
            if (!put) {
                real(m.dispid == d::kHeight ? r.bottom - r.top : r.right - r.left);
                return S_OK;
            }
            // The size is checked before the owner and the position, so a bad value is refused
            // even when there is no tab to apply it to.
            if (int px = 0; !pixels_of(a[0].r4, &px)) {
                return refuse(excep, kBadValue);
            } else if (o && index_ < o->tab_count()) {
                // set_tab_size takes both dimensions, so the one not being put is passed on from
                // the current rectangle. For a tab of 80 by 20, a Height of 25.7 calls
                // set_tab_size(80, 25).
                if (m.dispid == d::kHeight)
                    o->set_tab_size(r.right - r.left, px);
                else
                    o->set_tab_size(px, r.bottom - r.top);
            }
            return S_OK;
        case d::kCaption: {
            if (!put) {
                std::string text;
                if (o) o->tab_caption(index_, &text);
                *result = variant_bstr(utf8_to_utf16(text));
                return S_OK;
            }
            // A put to a position that no longer exists is ignored and reported as success.
            if (!o || index_ >= o->tab_count()) return S_OK;
            HRESULT h = o->replace_caption(index_, utf16_to_utf8(bstr_view(a[0].bstr)));
            return failed(h) ? refuse(excep, h) : S_OK;
        }
        // Positions count from 0 inside and from 1 for the caller, so index_ 0 reads as 1.
        case d::kIndex:
            *result = variant_i2(int16_t(index_ + 1));
            return S_OK;
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

  private:
    std::shared_ptr<TabLink> link_;
    int index_;
};

class Tabs final : public TableObject<Tabs> {
  public:
    static constexpr const ClassInfo& kClass = kTabsInfo;
    explicit Tabs(std::shared_ptr<TabLink> link) : link_(std::move(link)) { ++g_objects; }
    ~Tabs() override { --g_objects; }

    HRESULT call(const MemberInfo& m, CallArgs& a, Variant* result, ExcepInfo* excep) override {
        TabOwner* o = link_ ? link_->owner : nullptr;
        switch (m.dispid) {
        case d::kNewEnum:
            // The collection cannot be walked by an enumerator.
            result->vt = VT_UNKNOWN;
            result->unk = nullptr;
            return S_OK;
        case d::kCount:
            *result = variant_i2(int16_t(o ? o->tab_count() : 0));
            return S_OK;
        // Both members take the same path. A bad index gives a null object with S_OK here, whereas
        // Remove and Add report an error.
        case d::kControlDefault:
        case d::kItem:
            set_object(result, item(o, a[0]));
            return S_OK;
        case d::kRemove: {
            if (!o) return S_OK;
            int32_t i = 0;
            if (!index_of(a[0], &i)) return DISP_E_TYPEMISMATCH;
            // With 3 tabs, 1 to 3 are accepted and reach remove_tab as 0 to 2.
            if (i < 1 || i > o->tab_count()) return refuse(excep, kBadIndex);
            HRESULT h = o->remove_tab(i - 1);
            return failed(h) ? refuse(excep, h) : S_OK;
        }
        case d::kClear:
            if (o) o->clear_tabs();
            return S_OK;
        case d::kAdd: {
            if (!o) {
                set_object(result, nullptr);
                return S_OK;
            }
            int32_t i = 0;
            if (!index_of(a[0], &i)) return DISP_E_TYPEMISMATCH;
            std::string caption;
            // Automation passes an omitted optional argument as VT_ERROR; that and VT_EMPTY both
            // leave the caption empty.
            if (a.has(1) && a[1].vt != VT_ERROR && a[1].vt != VT_EMPTY) {
                ScopedVariant t;
                if (failed(variant_change_type(&t, &a[1], 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
                caption = utf16_to_utf8(bstr_view(t.bstr));
            }
            // One position past the end is allowed and appends: with 3 tabs, 4 is accepted and 5
            // refused. The caption has been converted by now, so a bad one is reported before a
            // bad index.
            if (i < 1 || i > o->tab_count() + 1) return refuse(excep, kBadIndex);
            HRESULT h = o->insert_tab(i - 1, caption);
            if (failed(h)) return refuse(excep, h);
            // The new object shares the collection's link and gets the position counted from 0.
            set_object(result, make_tab(link_, i - 1));
            return S_OK;
        }
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

  private:
    Ref<Dispatch> item(TabOwner* o, Variant& index) {
        int32_t i = 0;
        // No owner, an index that does not convert and one out of range all end in the same null
        // result; i is compared only after the conversion has set it.
        if (!o || !index_of(index, &i) || i < 1 || i > o->tab_count()) return nullptr;
        return make_tab(link_, i - 1);
    }
    std::shared_ptr<TabLink> link_;
};

}  // namespace

Ref<Dispatch> make_tabs(std::shared_ptr<TabLink> link) { return make<Tabs>(std::move(link)); }

Ref<Dispatch> make_tab(std::shared_ptr<TabLink> link, int index) { return make<Tab>(std::move(link), index); }

}  // namespace zvk::ctl::tabstrip
