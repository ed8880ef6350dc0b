// The tab strip's General and Tabs property pages.
#include "controls/tabstrip/tabstrip_pages.h"

#include <string>
#include <vector>

#include "controls/tabstrip/tabstrip_control.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"
#include "platform/host_codepage.h"
#include "platform/ui/dialog_window.h"
#include "platform/ui/messages.h"

namespace zvk::ctl::tabstrip {

using namespace com;
namespace d = dispid;

namespace {

using ui::DialogItem;
using ui::DialogWindow;
using ui::kDialogUnit;

// Both pages are 271 by 105 dialog units.
constexpr int kPageWidth = 271, kPageHeight = 105;

// A call on an object's dispatch interface by DISPID; args in order.
HRESULT call(Dispatch* o, DispId id, uint16_t flags, std::vector<Variant> args, Variant* result) {
    // A null object is answered here, so callers can pass tabs().get() unchecked: with no
    // collection, count() sees this failure through number() and becomes 0.
    if (!o) return E_POINTER;
    // For Add, the caller's {index, caption} reaches invoke as {caption, index}.
    std::reverse(args.begin(), args.end());  // dispatch arguments go last first
    DispId named = DISPID_PROPERTYPUT;
    // A property put must carry its value as the one named argument DISPID_PROPERTYPUT. The test
    // is for equality, so a put has to pass exactly that flag, not a combination.
    DispParams p{args.data(), flags == DISPATCH_PROPERTYPUT ? &named : nullptr, uint32_t(args.size()),
                 flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    // Takes the result when the caller wants none, so that a string or object handed back is still
    // released below.
    Variant ignored;
    variant_init(&ignored);
    HRESULT h = o->invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &p, result ? result : &ignored, nullptr, nullptr);
    variant_clear(&ignored);
    // The arguments belong to this call once passed in; strings made by variant_bstr are freed
    // here whether or not invoke succeeded.
    for (Variant& a : args) variant_clear(&a);
    return h;
}

// Reads a property as an integer, with 0 for any failure, so a caller cannot tell a failure from a
// real 0. A true boolean converts to -1, which is why callers test for != 0 and not for 1.
int number(Dispatch* o, DispId id) {
    ScopedVariant v;
    if (failed(call(o, id, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}, &v))) return 0;
    ScopedVariant t;
    if (failed(variant_change_type(&t, &v, 0, VT_I4))) return 0;
    return t.i4;
}

// Gets an object-valued property or item. The result is an empty Ref when the call fails, the
// value is not a VT_DISPATCH or the pointer is null, so callers must test it or pass it to call(),
// which does. The Ref needs a reference of its own, because v gives up its reference on return.
Ref<Dispatch> object(Dispatch* o, DispId id, std::vector<Variant> args) {
    ScopedVariant v;
    Ref<Dispatch> out;
    if (failed(call(o, id, DISPATCH_PROPERTYGET | DISPATCH_METHOD, std::move(args), &v))) return out;
    if (v.vt == VT_DISPATCH && v.disp) out = Ref<Dispatch>(v.disp);
    return out;
}

// The part both pages share: window, site, objects and dirty state. A derived page describes its
// items to the constructor, reads the objects in fill(), reacts in changed() and scrolled(), and
// writes back in apply(). The container must set a site before activate, and objects before it if
// the dialog is to be filled.
class Page : public Object<com::PropertyPage> {
  public:
    // The title is kept as a pointer, not copied, so it must outlive the page; both pages pass
    // literals. The callbacks capture this, which holds because dialog_ is a member of the same
    // object.
    Page(const char* title, std::vector<DialogItem> items) : title_(title), dialog_(std::move(items)) {
        ++g_objects;
        dialog_.on_change = [this](std::uint32_t id) { changed(id); };
        dialog_.on_message = [this](std::uint32_t msg, ui::WParam w, ui::LParam) {
            if (msg != ui::WM_HSCROLL) return false;
            // The low word of WM_HSCROLL's parameter is the scroll code; the high word can carry a
            // thumb position and is masked off.
            scrolled(std::uint32_t(w & 0xFFFF));
            return true;
        };
    }
    // Closes a window that deactivate has not closed, before the object is counted out for
    // DllCanUnloadNow.
    ~Page() override {
        dialog_.destroy();
        --g_objects;
    }

    HRESULT set_page_site(PropertyPageSite* site) override {
        site_ = Ref<PropertyPageSite>(site);
        return S_OK;
    }

    HRESULT get_page_info(PageInfo* info) override {
        if (!info) return E_POINTER;
        info->title = title_;
        info->doc_string = "Your Help String";
        info->width = kPageWidth * kDialogUnit;
        info->height = kPageHeight * kDialogUnit;
        return S_OK;
    }

    // Creates the dialog on the window layer that the site supplies, so it fails without a site
    // offering one. A second activation while the window exists is refused. A parent of 0 is
    // allowed and gives a window without WS_CHILD; any other parent must be a window of that
    // layer.
    HRESULT activate(uint32_t parent, const PageRect& rect, bool) override {
        if (dialog_.hwnd()) return E_UNEXPECTED;
        Ref<PropertyPageSiteWindows> windows;
        if (!site_ || failed(site_->query_interface(IID_IPropertyPageSiteWindows, windows.put_void())) || !windows ||
            !windows->window_layer())
            return E_FAIL;
        ui::WindowLayer* layer = windows->window_layer();
        if (parent && !layer->is_window(parent)) return E_INVALIDARG;
        ui::CreateParams p;
        p.parent = parent;
        p.style = (parent ? ui::WS_CHILD : 0) | ui::WS_VISIBLE;
        p.rect = {rect.left, rect.top, rect.right, rect.bottom};
        if (!dialog_.create(layer, p)) return E_FAIL;
        // fill() reads objects_.front(), so it must not run on an empty list. The dirty flag is
        // reset after it, so that filling never counts as a person's change.
        if (!objects_.empty()) fill();
        dirty_ = false;
        return S_OK;
    }

    // Only the window goes; the site, the objects and a derived page's own state stay for a later
    // activation.
    HRESULT deactivate() override {
        dialog_.destroy();
        return S_OK;
    }

    HRESULT set_objects(uint32_t count, Unknown* const* objects) override {
        if (HRESULT hr = page_objects(count, objects, kTabstripIid, &objects_); failed(hr)) return hr;
        return S_OK;
    }

    HRESULT show(uint32_t command) override {
        if (!dialog_.hwnd()) return E_UNEXPECTED;
        dialog_.layer()->show_window(dialog_.hwnd(), int(command));
        return S_OK;
    }

    HRESULT move(const PageRect& rect) override {
        if (!dialog_.hwnd()) return E_UNEXPECTED;
        dialog_.layer()->move_window(dialog_.hwnd(), ui::Rect{rect.left, rect.top, rect.right, rect.bottom});
        return S_OK;
    }

    HRESULT is_page_dirty() override { return dirty_ ? S_OK : S_FALSE; }

  protected:
    // Fills the dialog from the first object; not a change.
    virtual void fill() = 0;
    // A person's click, choice or typing on the control `id`.
    virtual void changed(std::uint32_t id) = 0;
    // The scroll bar's WM_HSCROLL code.
    virtual void scrolled(std::uint32_t) {}

    // The first change after the page was clean tells the site.
    void make_dirty() {
        if (dirty_) return;
        // Set before the site is told, so a site that asks is_page_dirty from within the
        // notification already gets S_OK. Typing three letters notifies once.
        dirty_ = true;
        if (site_) site_->on_status_change(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
    }
    // The site is not told; the next change notifies it again.
    void make_clean() { dirty_ = false; }

    // The pointer is not checked, so id must be one of those given to the constructor.
    DialogItem& item(std::uint32_t id) { return *dialog_.item(id); }

    std::vector<Ref<Dispatch>> objects_;
    const char* title_;
    DialogWindow dialog_;

  private:
    Ref<PropertyPageSite> site_;
    bool dirty_ = false;
};

using K = DialogItem::Kind;
using R = ui::Rect;  // left, top, width, height in dialog units

// ---- General ----

class GeneralPage final : public Page {
  public:
    GeneralPage()
        : Page("&General", {
                               {K::check, page_id::kEnabled, "Enabled", R{7, 7, 80, 10}},
                               {K::check, page_id::kMultiRow, "MultiRow", R{7, 22, 80, 10}},
                               {K::label, 0, "TabWidthStyle", R{7, 40, 60, 12}},
                               {K::combo, page_id::kTabWidthStyle, "", R{70, 40, 90, 12}},
                           }) {}

    // Writes all three values to every object, so several selected controls end up with the same
    // settings even where only one was changed. A put that one object refuses does not stop the
    // rest.
    HRESULT apply() override {
        const bool enabled = item(page_id::kEnabled).checked, multi = item(page_id::kMultiRow).checked;
        const int style = item(page_id::kTabWidthStyle).selection;
        for (const Ref<Dispatch>& o : objects_) {
            call(o.get(), d::kEnabled, DISPATCH_PROPERTYPUT, {variant_bool(enabled)}, nullptr);
            call(o.get(), d::kMultiRow, DISPATCH_PROPERTYPUT, {variant_bool(multi)}, nullptr);
            // A selection of -1 means nothing is chosen, and each object then keeps its own style.
            if (style >= 0) call(o.get(), d::kTabWidthStyle, DISPATCH_PROPERTYPUT, {variant_i2(int16_t(style))}, nullptr);
        }
        make_clean();
        return S_OK;
    }

  private:
    void fill() override {
        Dispatch* first = objects_.front().get();
        DialogItem& style = item(page_id::kTabWidthStyle);
        // The order matters: an entry's position is the property value that apply() writes.
        style.entries = {"0 - Justified", "1 - NonJustified", "2 - Fixed"};
        const int s = number(first, d::kTabWidthStyle);
        // A value outside the list, such as 3, shows as no selection, and apply() then leaves the
        // property alone.
        style.selection = s >= 0 && s <= 2 ? s : -1;
        item(page_id::kEnabled).checked = number(first, d::kEnabled) != 0;
        item(page_id::kMultiRow).checked = number(first, d::kMultiRow) != 0;
        for (std::uint32_t id : {page_id::kEnabled, page_id::kMultiRow, page_id::kTabWidthStyle})
            dialog_.show_item(item(id));
    }
    // A click on either check box or a choice in the list.
    void changed(std::uint32_t) override { make_dirty(); }
};

// ---- Tabs ----

class TabsPage final : public Page {
  public:
    TabsPage()
        : Page("Tabs", {
                           {K::label, 0, "Index", R{7, 9, 30, 10}},
                           index_box(),
                           {K::hscroll, page_id::kScroll, "", R{82, 7, 30, 13}},
                           {K::button, page_id::kInsert, "Insert Tab", R{150, 7, 55, 14}},
                           {K::button, page_id::kRemove, "Remove Tab", R{209, 7, 55, 14}},
                           {K::label, 0, "Caption", R{7, 30, 30, 10}},
                           {K::edit, page_id::kCaption, "", R{40, 28, 224, 13}},
                       }) {}

    // Stores the caption and shows the page again; the tab changes are
    // all made on the first object, as everything else on this page.
    HRESULT apply() override {
        if (!objects_.empty()) {
            // Must come before refresh(), which overwrites the field with the tab's caption. The
            // reread also shows a caption that was cut to the limit.
            store_caption();
            refresh();
        }
        make_clean();
        return S_OK;
    }

  private:
    // The index: shown, never typed into.
    static DialogItem index_box() {
        DialogItem box{K::edit, page_id::kIndex, "", R{40, 7, 40, 13}};
        box.read_only = true;
        return box;
    }

    // Fetched anew on each use, so the page follows tabs added or removed elsewhere.
    Ref<Dispatch> tabs() { return objects_.empty() ? Ref<Dispatch>() : object(objects_.front().get(), d::kTabs, {}); }
    int count() { return number(tabs().get(), d::kCount); }

    // The lower bound goes first so that an empty control ends at 0: with n = 0, index 1 passes
    // the first test and the second makes it 0. When a tab appears again, 0 becomes 1.
    void keep_in_range(int n) {
        if (index_ < 1) index_ = 1;
        if (index_ > n) index_ = n;
    }

    void refresh() {
        const int n = count();
        keep_in_range(n);
        DialogItem& index = item(page_id::kIndex);
        index.text = std::to_string(index_);
        dialog_.show_item(index);
        dialog_.enable(page_id::kRemove, index_ >= 1 && index_ <= n);
        // The current tab's caption; none when no tab is left (the text
        // of a removed tab would otherwise stay, ready to be stored on
        // the next tab made).  Put by the page itself: not a change.
        DialogItem& caption = item(page_id::kCaption);
        caption.text.clear();
        if (index_ >= 1 && index_ <= n) {
            Ref<Dispatch> tab = object(tabs().get(), d::kItem, {variant_i2(int16_t(index_))});
            ScopedVariant v;
            if (tab && succeeded(call(tab.get(), d::kCaption, DISPATCH_PROPERTYGET, {}, &v)) && v.vt == VT_BSTR)
                caption.text = utf16_to_utf8(bstr_view(v.bstr));
        }
        dialog_.show_item(caption);
    }

    // The caption field (at most 127 characters, a surrogate pair never
    // split) becomes the current tab's caption, when that tab exists.
    void store_caption() {
        // The tab may have gone since it was shown, for example index 3 when only two tabs are
        // left.
        if (index_ < 1 || index_ > count()) return;
        Ref<Dispatch> tab = object(tabs().get(), d::kItem, {variant_i2(int16_t(index_))});
        if (!tab) return;
        std::u16string units = utf8_to_utf16(item(page_id::kCaption).text);
        if (units.size() > kPageCaptionLimit) {
            units.resize(kPageCaptionLimit);
            // The limit counts UTF-16 units. With 126 letters and then an emoji, the cut at 127
            // leaves the pair's first half at the end, and dropping it leaves 126.
            if (!units.empty() && units.back() >= 0xD800 && units.back() < 0xDC00) units.pop_back();
        }
        call(tab.get(), d::kCaption, DISPATCH_PROPERTYPUT, {variant_bstr(units)}, nullptr);
    }

    void fill() override { refresh(); }


    void scrolled(std::uint32_t code) override {
        if (objects_.empty()) return;
        const int n = count();
        // The text belongs to the tab shown so far, so it is stored before index_ moves. This
        // happens for every scroll code, while only the two line steps change the tab.
        store_caption();
        if (code != ui::SB_LINELEFT && code != ui::SB_LINERIGHT) return;
        const int before = index_;
        index_ += code == ui::SB_LINELEFT ? -1 : 1;
        keep_in_range(n);
        // At either end the step is undone by the clamp: from 3 of 3, a step right gives 4 and
        // then 3 again, and nothing is redrawn.
        if (index_ != before) refresh();
    }

    // Typing in the caption makes the page dirty; the buttons act at once.
    void changed(std::uint32_t id) override {
        if (id == page_id::kCaption) make_dirty();
        if (objects_.empty()) return;
        if (id == page_id::kInsert) {
            // Saves what was typed for the current tab, since refresh() will replace the field
            // with the new tab's caption.
            store_caption();
            // The new tab goes right after the current one: at 2 it is added as 3, and in an empty
            // control, where index_ is 0, as 1.
            call(tabs().get(), d::kAdd, DISPATCH_METHOD, {variant_i2(int16_t(index_ + 1)), variant_bstr(u"")}, nullptr);
            // Bounded by the real count in case the tab was not added: at 3 of 3 the index then
            // stays 3.
            index_ = std::min(index_ + 1, count());
            refresh();
            make_clean();
        } else if (id == page_id::kRemove) {
            // Text typed for this tab is dropped with it. index_ is left as it is: removing 2 of 3
            // shows the former third tab, and removing 3 of 3 lets refresh() step back to 2.
            call(tabs().get(), d::kRemove, DISPATCH_METHOD, {variant_i2(int16_t(index_))}, nullptr);
            refresh();
            make_clean();
        }
    }

    int index_ = 1;  // 1-based; 0 when the control has no tabs
};

// One factory class serves both pages; the flag picks which page create_instance makes.
class PageFactory final : public Object<ClassFactory> {
  public:
    explicit PageFactory(bool general) : general_(general) {}
    HRESULT create_instance(Unknown* outer, const Guid& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        // The query gives the caller its own reference. If the interface is not supported, the
        // temporary holds the only one, and the new page is destroyed again.
        if (general_) return make<GeneralPage>()->query_interface(iid, out);
        return make<TabsPage>()->query_interface(iid, out);
    }
    HRESULT lock_server(bool lock) override {
        // Locks and unlocks must balance, because DllCanUnloadNow relies on this count.
        lock ? ++g_locks : --g_locks;
        return S_OK;
    }

  private:
    bool general_;
};

}  // namespace

// Gives null for a class identifier that is neither page's.
Ref<ClassFactory> make_page_factory(const Guid& clsid) {
    if (clsid == kGeneralPageClsid) return make<PageFactory>(true);
    if (clsid == kTabsPageClsid) return make<PageFactory>(false);
    return nullptr;
}

}  // namespace zvk::ctl::tabstrip
