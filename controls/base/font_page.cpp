// The standard font page.
#include "controls/base/font_page.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/com/class_registry.h"
#include "platform/com/control.h"
#include "platform/com/font_object.h"
#include "platform/com/variant.h"
#include "platform/ui/control_look.h"
#include "platform/ui/dialog_window.h"
#include "platform/ui/messages.h"

namespace zvk::ctl {

using namespace com;
using ui::DialogItem;
using ui::DialogWindow;
using ui::kDialogUnit;
namespace fi = font_page_item;

// Blanks around the text are cut off, the rest is checked character by character, and only then is
// it converted and scaled. On every false return `*size` is left as it was; changed() relies on
// this, so the sample keeps the last good size while a person types.
bool parse_font_points(const std::string& text, std::uint32_t* size) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return false;
    const std::size_t last = text.find_last_not_of(' ');
    const std::string t = text.substr(first, last - first + 1);
    // Digits with at most one point: no sign, exponent or other spelling.
    bool point = false, digit = false;
    for (char c : t) {
        if (c == '.' && !point)
            point = true;
        else if (c >= '0' && c <= '9')
            digit = true;
        else
            return false;
    }
    // A lone "." passes the loop but has no digit, so it is refused here. The length limit counts
    // the trimmed text, so surrounding blanks don't use it up.
    if (!digit || t.size() > 12) return false;
    const double points = std::strtod(t.c_str(), nullptr);
    // Despite its name, `tenths` counts ten-thousandths of a point, the unit of FontDesc::size:
    // "10.5" gives 105000 and "8" gives 80000. Rounding comes before the range check, so the value
    // tested is exactly the one stored.
    const double tenths = std::round(points * 10000.0);
    if (!(tenths >= 10000.0 && tenths <= double(kFontMaxSize))) return false;
    *size = std::uint32_t(tenths);
    return true;
}

// The inverse of parse_font_points for sizes in its range: whole points first, then up to four
// decimals without trailing zeros.
std::string format_font_points(std::uint32_t size) {
    std::string out = std::to_string(size / 10000);
    std::uint32_t rest = size % 10000;
    if (rest == 0) return out;
    std::string fraction = std::to_string(rest);
    // The remainder needs its leading zeros back before the trailing ones go: 100500 leaves 500,
    // which becomes "0500", then "05", and so "10.05" rather than "10.5". The trimming loop always
    // stops, because a remainder of zero has already returned.
    fraction.insert(0, 4 - fraction.size(), '0');
    while (fraction.back() == '0') fraction.pop_back();
    out += '.';
    out += fraction;
    return out;
}

namespace {

// The fields a person changed, one bit each.
enum : unsigned {
    kFaceField = 1,
    kSizeField = 2,
    kBoldField = 4,
    kItalicField = 8,
    kUnderlineField = 16,
    kStrikeField = 32
};

// The weights written when a person sets or clears Bold. Reading is looser: any weight from 600 up
// shows as bold, and a weight the person doesn't touch is kept exactly as it was.
constexpr std::uint16_t kBoldWeight = 700, kNormalWeight = 400;
bool is_bold(const FontDesc& d) { return d.weight >= 600; }

// The font a property holds now: a font object of ours; with `members`,
// also any object with a font's members (a font of another process), for
// a property known to hold a font.  False when it holds none.
bool font_of(Dispatch* o, DispId id, bool members, FontDesc* out) {
    DispParams none{};
    ScopedVariant v;
    if (failed(o->invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &v, nullptr,
                         nullptr)) ||
        v.vt != VT_DISPATCH || !v.disp)
        return false;
    // A font object of ours gives its whole description at once, so this is tried before the
    // slower way through single members.
    if (Ref<FontObject> f = query<FontObject>(v.disp)) {
        *out = f->desc();
        return true;
    }
    return members && font_desc_of(v.disp, out);
}

// A font property of the first object, and what the page shows of it.
struct FontProperty {
    // Taken from the first object, and used by apply() to reach the property on every object.
    DispId id;
    std::string name;
    FontDesc desc;
    // Bits of kFaceField to kStrikeField. A set bit means that apply() takes the field from
    // `desc`; a clear one leaves each object its own value.
    unsigned changed = 0;  // the fields a person changed since the last Apply
    // The text exactly as typed, so a size that doesn't parse is still there when a person
    // switches to another property and back.
    std::string size_text;
    // Whether `size_text` parsed. It starts true because the text is then made from `desc.size`;
    // when false, `desc.size` still holds the last good size.
    bool size_valid = true;
};

// The first object's font properties: from its type information, the
// object-typed properties it can read without arguments and write, whose
// value is a font; the stock Font property for an object without it.
std::vector<FontProperty> font_properties(Dispatch* o) {
    std::vector<FontProperty> out;
    // A property named as an object is a font only when its value is one
    // of ours; the stock Font property holds a font by its definition.
    auto add = [&](DispId id, std::string name) {
        // A property is listed once, under the name it was first found with, even if several
        // members share its identifier.
        for (const FontProperty& p : out)
            if (p.id == id) return;
        FontDesc desc;
        // Only the stock Font property may be read through a font's members; for any other
        // identifier an object that isn't our own font keeps the property off the list.
        if (!font_of(o, id, id == DISPID_FONT, &desc)) return;
        out.push_back(FontProperty{id, std::move(name), desc, 0, format_font_points(desc.size), true});
    };
    uint32_t count = 0;
    Ref<TypeInfo> info;
    if (succeeded(o->get_type_info_count(&count)) && count > 0 &&
        succeeded(o->get_type_info(0, LOCALE_USER_DEFAULT, info.put())) && info) {
        std::vector<const MemberInfo*> members;
        const MemberInfo* m = nullptr;
        for (uint32_t i = 0; succeeded(info->get_member(i, &m)) && m; ++i) members.push_back(m);
        for (const MemberInfo* get : members) {
            // A VARIANT result says nothing of what it holds, so such a property is let through
            // here and add() decides by reading its value.
            if (get->kind != MemberKind::get || !get->params.empty() ||
                (get->result != VT_DISPATCH && get->result != VT_VARIANT))
                continue;
            // Getter and setter are separate members tied together by their identifier, so the
            // whole list has to be collected before this search can work.
            const bool writable = std::any_of(members.begin(), members.end(), [&](const MemberInfo* put) {
                return put->dispid == get->dispid &&
                       (put->kind == MemberKind::put || put->kind == MemberKind::putref);
            });
            if (writable) add(get->dispid, get->name ? get->name : "");
        }
        // Type information settles the matter even when the list is empty; the stock Font property
        // is tried only for an object that gives none.
        return out;
    }
    add(DISPID_FONT, "Font");
    return out;
}

// Puts a font into a property: a put (the object keeps its own copy), else
// a putref.
HRESULT put_font(Dispatch* o, DispId id, Dispatch* font) {
    HRESULT h = E_FAIL;
    // The second way is tried only when the first answers DISP_E_MEMBERNOTFOUND. Any other failure
    // means the object knows the property but refused the font, and is returned as it is.
    for (uint16_t how : {DISPATCH_PROPERTYPUT, DISPATCH_PROPERTYPUTREF}) {
        Variant value = variant_dispatch(font);
        // Automation requires the new value of a put to be passed as a named argument with this
        // identifier.
        DispId named = DISPID_PROPERTYPUT;
        DispParams params{&value, &named, 1u, 1u};
        h = o->invoke(id, IID_NULL, LOCALE_USER_DEFAULT, how, &params, nullptr, nullptr, nullptr);
        // Cleared before the result is looked at, so neither the early return nor the second
        // attempt leaves a value behind.
        variant_clear(&value);
        if (succeeded(h) || h != DISP_E_MEMBERNOTFOUND) return h;
    }
    return h;
}

using K = DialogItem::Kind;
using R = ui::Rect;  // left, top, width, height in dialog units

constexpr int kWidth = 250, kHeight = 116;        // dialog units
constexpr ui::Rect kSamplePlace{7, 90, 236, 20};  // dialog units: left, top, width, height

// The font a description draws with.
ui::FontSpec spec_of(const FontDesc& d) {
    ui::FontSpec f;
    f.face = d.name;
    // The sample is drawn in whole points, rounded to the nearest and at least 1: 105000 (10.5
    // points) draws at 11, and 82500 (8.25 points) at 8. The stored size is not affected.
    f.points = std::max(1, int((d.size + 5000) / 10000));
    f.bold = is_bold(d);
    f.italic = d.italic;
    f.underline = d.underline;
    f.strikeout = d.strikethrough;
    return f;
}

// The page works on a copy: reload() reads the first object's fonts into `props_`, changed() edits
// that copy and marks the fields, and apply() writes the marked fields to all objects. `dialog_`
// is set only while the page is active, and needs a site that was set beforehand.
class FontPage final : public Object<PropertyPage> {
  public:
    explicit FontPage(std::atomic<int>* objects) : objects_count_(objects) {
        if (objects_count_) ++*objects_count_;
    }
    ~FontPage() override {
        // Members are destroyed in reverse order of declaration, so without this `props_` and
        // `site_` would be gone while the dialog, whose callbacks use the page, still existed.
        dialog_.reset();
        if (objects_count_) --*objects_count_;
    }

    // A null site is accepted and lets go of the one held; the property frame does this when it
    // closes.
    HRESULT set_page_site(PropertyPageSite* site) override {
        site_ = Ref<PropertyPageSite>(site);
        return S_OK;
    }
    HRESULT get_page_info(PageInfo* info) override {
        if (!info) return E_POINTER;
        info->title = "Font";
        info->doc_string = "The font properties of the object";
        // Dialog units turned into the pixels the frame sizes itself by.
        info->width = kWidth * kDialogUnit;
        info->height = kHeight * kDialogUnit;
        return S_OK;
    }
    HRESULT activate(uint32_t parent, const PageRect& rect, bool) override {
        // A page has one dialog at a time; a second activation needs a deactivate() first.
        if (dialog_) return E_UNEXPECTED;
        Ref<PropertyPageSiteWindows> windows;
        if (!site_ || failed(site_->query_interface(IID_IPropertyPageSiteWindows, windows.put_void())) ||
            !windows || !windows->window_layer())
            return E_FAIL;
        ui::WindowLayer* layer = windows->window_layer();
        // A parent of zero is allowed and makes the dialog a window of its own instead of a child.
        if (parent && !layer->is_window(parent)) return E_INVALIDARG;
        // What the objects hold now: edits of an earlier activation that
        // were never applied are gone.
        reload();
        ui::CreateParams p;
        p.parent = parent;
        p.style = (parent ? ui::WS_CHILD : 0) | ui::WS_VISIBLE;
        p.rect = {rect.left, rect.top, rect.right, rect.bottom};
        return make_dialog(layer, p) ? S_OK : E_FAIL;
    }
    // Only the dialog goes. The edited copy in `props_` stays until the next activate() or
    // set_objects() reads the fonts afresh.
    HRESULT deactivate() override {
        dialog_.reset();
        return S_OK;
    }
    HRESULT set_objects(uint32_t count, Unknown* const* objects) override {
        if (HRESULT hr = page_objects(count, objects, IID_IDispatch, &objects_); failed(hr)) return hr;
        // The list comes from the new first object, so edits not yet applied to the former objects
        // are dropped here.
        reload();
        if (dialog_) {
            // The lists change with the objects: the dialog is made anew in
            // the same place.
            ui::WindowLayer* layer = dialog_->layer();
            // Parent, visibility and place are all asked of the old window, so they must be read
            // before the dialog is reset below.
            const ui::Hwnd old = dialog_->hwnd();
            ui::CreateParams p;
            p.parent = layer->get_parent(old);
            p.style = (p.parent ? ui::WS_CHILD : 0) | (layer->is_window_visible(old) ? ui::WS_VISIBLE : 0);
            const ui::Rect client = layer->get_client_rect(old);
            const ui::Point at = layer->client_to_screen(old, ui::Point{0, 0});
            const ui::Point origin =
                p.parent ? layer->client_to_screen(p.parent, ui::Point{0, 0}) : ui::Point{0, 0};
            // A child is placed relative to its parent's client area, so the parent's origin is
            // taken off the screen position: a dialog at (310, 220) in a parent whose client area
            // starts at (300, 200) goes back to (10, 20).
            p.rect = {at.x - origin.x, at.y - origin.y, at.x - origin.x + client.width(),
                      at.y - origin.y + client.height()};
            dialog_.reset();
            if (!make_dialog(layer, p)) return E_FAIL;
        }
        return S_OK;
    }
    HRESULT show(uint32_t command) override {
        if (!dialog_) return E_UNEXPECTED;
        dialog_->layer()->show_window(dialog_->hwnd(), int(command));
        return S_OK;
    }
    HRESULT move(const PageRect& rect) override {
        if (!dialog_) return E_UNEXPECTED;
        dialog_->layer()->move_window(dialog_->hwnd(),
                                      ui::Rect{rect.left, rect.top, rect.right, rect.bottom});
        return S_OK;
    }
    HRESULT is_page_dirty() override { return dirty_ ? S_OK : S_FALSE; }

    // Every object gets, in each property a person changed, a new font: its
    // own font with the changed fields put in.
    HRESULT apply() override {
        // Every property is checked before the first put, so a bad size in one of them writes
        // nothing at all. The change marks and `dirty_` stay too, so the person can correct the
        // size and apply again.
        for (const FontProperty& p : props_)
            if ((p.changed & kSizeField) && !p.size_valid) return E_INVALIDARG;
        for (const Ref<Dispatch>& o : objects_)
            for (const FontProperty& p : props_) {
                if (!p.changed) continue;
                // Starting from each object's own font keeps their differences: with one object in
                // 8 points and another in 12, checking only Bold makes both bold and leaves the
                // sizes 8 and 12.
                FontDesc d;
                (void)font_of(o.get(), p.id, true, &d);
                if (p.changed & kFaceField) d.name = p.desc.name;
                if (p.changed & kSizeField) d.size = p.desc.size;
                if (p.changed & kBoldField) d.weight = p.desc.weight;
                if (p.changed & kItalicField) d.italic = p.desc.italic;
                if (p.changed & kUnderlineField) d.underline = p.desc.underline;
                if (p.changed & kStrikeField) d.strikethrough = p.desc.strikethrough;
                Ref<Dispatch> font;
                // An object that refuses its font doesn't keep the remaining objects and
                // properties from getting theirs.
                if (succeeded(font_create(d, font.put()))) (void)put_font(o.get(), p.id, font.get());
            }
        // The marks go together with `dirty_`, so the next edit starts a new round and the site is
        // told again.
        for (FontProperty& p : props_) p.changed = 0;
        dirty_ = false;
        return S_OK;
    }

  private:
    void reload() {
        props_ = objects_.empty() ? std::vector<FontProperty>{} : font_properties(objects_.front().get());
        // `current_` is -1 exactly when `props_` is empty, and otherwise a valid index; the code
        // that indexes `props_` with it tests only for a negative value.
        current_ = props_.empty() ? -1 : 0;
        dirty_ = false;
    }

    // The dialog with the lists as they are now: the properties, and the
    // display's faces with every listed font's own face among them.
    bool make_dialog(ui::WindowLayer* layer, const ui::CreateParams& params) {
        DialogItem properties{K::combo, fi::kProperties, "", R{7, 19, 100, 13}};
        for (const FontProperty& p : props_) properties.entries.push_back(p.name);
        DialogItem faces{K::combo, fi::kFace, "", R{115, 19, 128, 13}};
        for (const ui::FaceInfo& f : layer->font_faces()) faces.entries.push_back(f.name);
        // A font may name a face the display doesn't have. Without its own entry the list could
        // not show it as selected.
        for (const FontProperty& p : props_)
            if (std::find(faces.entries.begin(), faces.entries.end(), p.desc.name) == faces.entries.end())
                faces.entries.push_back(p.desc.name);
        // Sorting moves the added faces among the others, so show_current() finds a face by its
        // name and not by a remembered index.
        std::sort(faces.entries.begin(), faces.entries.end());
        dialog_ = std::make_unique<DialogWindow>(std::vector<DialogItem>{
            DialogItem{K::label, 0, "&Properties:", R{7, 7, 100, 10}},
            properties,
            DialogItem{K::label, 0, "&Font:", R{115, 7, 128, 10}},
            faces,
            DialogItem{K::label, 0, "&Size:", R{7, 38, 40, 10}},
            DialogItem{K::edit, fi::kSize, "", R{7, 50, 40, 13}},
            DialogItem{K::label, 0, "Font style", R{60, 38, 60, 10}},
            DialogItem{K::check, fi::kBold, "&Bold", R{60, 50, 60, 10}},
            DialogItem{K::check, fi::kItalic, "&Italic", R{60, 62, 60, 10}},
            DialogItem{K::label, 0, "Effects", R{130, 38, 60, 10}},
            DialogItem{K::check, fi::kUnderline, "&Underline", R{130, 50, 70, 10}},
            DialogItem{K::check, fi::kStrikethrough, "Stri&keout", R{130, 62, 70, 10}},
            DialogItem{K::label, 0, "Sample", R{7, 78, 60, 10}},
        });
        dialog_->on_change = [this](std::uint32_t id) { changed(id); };
        // On failure `dialog_` is emptied again, because the other methods take a set pointer to
        // mean a dialog with a window.
        if (!dialog_->create(layer, params)) {
            dialog_.reset();
            return false;
        }
        // The sample is drawn by the page itself, in the chosen font.
        ui::CreateParams sample;
        sample.parent = dialog_->hwnd();
        sample.style = ui::WS_CHILD | ui::WS_VISIBLE;
        sample.id = fi::kSample;
        // `kSamplePlace` holds width and height in `right` and `bottom`, while a window wants
        // edges: 7 + 236 puts the right edge at 243 units and 90 + 20 the bottom at 110.
        sample.rect = {kSamplePlace.left * kDialogUnit, kSamplePlace.top * kDialogUnit,
                       (kSamplePlace.left + kSamplePlace.right) * kDialogUnit,
                       (kSamplePlace.top + kSamplePlace.bottom) * kDialogUnit};
        sample.text = kFontPageSample;
        sample.proc = [this](ui::Hwnd h, std::uint32_t m, ui::WParam w, ui::LParam l) {
            return sample_proc(h, m, w, l);
        };
        layer->create_window(sample);
        show_current();
        return true;
    }

    ui::LResult sample_proc(ui::Hwnd h, std::uint32_t msg, ui::WParam w, ui::LParam l) {
        // `dialog_` is already null while the dialog is being destroyed, so messages that reach
        // the sample then end here.
        ui::WindowLayer* layer = dialog_ ? dialog_->layer() : nullptr;
        if (!layer) return 0;
        // Nonzero says the background is dealt with; WM_PAINT fills the whole box itself, so
        // erasing it first would only flicker.
        if (msg == ui::WM_ERASEBKGND) return 1;
        if (msg != ui::WM_PAINT) return layer->def_window_proc(h, msg, w, l);
        layer->begin_paint(h);
        if (ui::Canvas* cv = layer->canvas(h)) {
            const ui::Rect r = layer->get_client_rect(h);
            cv->fill_rect(r, ui::Colour{255, 255, 255});
            cv->frame_rect(r, ui::look::kText);
            // With no font property the box stays framed and empty.
            if (current_ >= 0) {
                const ui::FontSpec font = spec_of(props_[std::size_t(current_)].desc);
                const ui::ClipScope clip(*cv, r);
                const int width = cv->text_width(kFontPageSample, font), height = cv->metrics(font).height;
                // Centred both ways. A text larger than the box gets a negative offset, so it is
                // cut equally at both ends by the clip: 140 pixels of text in a box of 100 starts
                // at -20.
                cv->text(ui::Point{r.left + (r.width() - width) / 2, r.top + (r.height() - height) / 2},
                         kFontPageSample, font, ui::look::kText, ui::Colour{255, 255, 255}, false);
            }
        }
        layer->end_paint(h);
        return 0;
    }

    void redraw_sample() {
        if (!dialog_) return;
        ui::WindowLayer* layer = dialog_->layer();
        // The sample window may be absent, as its creation isn't checked in make_dialog(); then
        // there is nothing to redraw.
        if (const ui::Hwnd h = layer->get_dlg_item(dialog_->hwnd(), fi::kSample))
            layer->invalidate_rect(h, nullptr, true);
    }

    // The chosen property's font in the fields; not a change.
    void show_current() {
        if (!dialog_) return;
        DialogItem* list = dialog_->item(fi::kProperties);
        // An index of -1 leaves the list with nothing selected; the fields below are then blank
        // and unchecked as well.
        list->selection = current_;
        dialog_->show_item(*list);
        const FontProperty* p = current_ >= 0 ? &props_[std::size_t(current_)] : nullptr;
        DialogItem* face = dialog_->item(fi::kFace);
        face->selection = -1;
        if (p)
            for (std::size_t i = 0; i < face->entries.size(); ++i)
                if (face->entries[i] == p->desc.name) face->selection = int(i);
        dialog_->show_item(*face);
        DialogItem* size = dialog_->item(fi::kSize);
        // The typed text is shown, not the size formatted anew, so an entry that was refused comes
        // back as the person left it.
        size->text = p ? p->size_text : "";
        dialog_->show_item(*size);
        const std::pair<std::uint32_t, bool> checks[] = {{fi::kBold, p && is_bold(p->desc)},
                                                         {fi::kItalic, p && p->desc.italic},
                                                         {fi::kUnderline, p && p->desc.underline},
                                                         {fi::kStrikethrough, p && p->desc.strikethrough}};
        for (const auto& [id, on] : checks) {
            DialogItem* c = dialog_->item(id);
            c->checked = on;
            dialog_->show_item(*c);
        }
        redraw_sample();
    }

    // A person's change: choosing another property shows it; any other
    // field goes into the chosen property's font and marks the page dirty
    // (the site is told the first time).
    void changed(std::uint32_t id) {
        if (id == fi::kProperties) {
            const int chosen = dialog_->item(fi::kProperties)->selection;
            // Choosing the property already shown does nothing, and an empty selection is ignored.
            if (chosen >= 0 && chosen < int(props_.size()) && chosen != current_) {
                // Edits of the property left behind stay in its entry with their marks, so one
                // Apply writes the changes of all the properties.
                current_ = chosen;
                show_current();
            }
            return;
        }
        if (current_ < 0) return;
        FontProperty& p = props_[std::size_t(current_)];
        const DialogItem* it = dialog_->item(id);
        switch (id) {
        case fi::kFace:
            if (it->selection < 0 || std::size_t(it->selection) >= it->entries.size()) return;
            p.desc.name = it->entries[std::size_t(it->selection)];
            p.changed |= kFaceField;
            break;
        case fi::kSize:
            p.size_text = it->text;
            // When the text doesn't parse, `desc.size` keeps its value and the sample stays at the
            // last good size.
            p.size_valid = parse_font_points(it->text, &p.desc.size);
            // Marked even when the text is bad: apply() refuses only a size that is both marked
            // and invalid.
            p.changed |= kSizeField;
            break;
        case fi::kBold:
            // Bold is on or off here, so a weight of 300 that is checked and then unchecked ends
            // at 400, not back at 300.
            p.desc.weight = it->checked ? kBoldWeight : kNormalWeight;
            p.changed |= kBoldField;
            break;
        case fi::kItalic:
            p.desc.italic = it->checked;
            p.changed |= kItalicField;
            break;
        case fi::kUnderline:
            p.desc.underline = it->checked;
            p.changed |= kUnderlineField;
            break;
        case fi::kStrikethrough:
            p.desc.strikethrough = it->checked;
            p.changed |= kStrikeField;
            break;
        // Other controls hold nothing of the font, so they neither redraw the sample nor make the
        // page dirty.
        default: return;
        }
        redraw_sample();
        if (!dirty_) {
            // Set before the site is told, so a site that asks is_page_dirty() from within the
            // call already gets S_OK.
            dirty_ = true;
            if (site_) site_->on_status_change(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
        }
    }

    // May be null, in which case pages aren't counted.
    std::atomic<int>* objects_count_;
    std::unique_ptr<DialogWindow> dialog_;
    Ref<PropertyPageSite> site_;
    // The first one decides which properties are listed; all of them receive the changes.
    std::vector<Ref<Dispatch>> objects_;
    std::vector<FontProperty> props_;
    int current_ = -1;
    bool dirty_ = false;
};

// Hands each page the library's object counter, which the page raises when made and lowers when
// destroyed; the factory itself counts only locks.
class FontPageFactory final : public Object<ClassFactory> {
  public:
    FontPageFactory(std::atomic<int>* objects, std::atomic<int>* locks) : objects_(objects), locks_(locks) {}
    HRESULT create_instance(Unknown* outer, const Guid& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        // The page is held by a temporary reference during the query, so if the interface isn't
        // supported the page is destroyed and its count taken back.
        return make<FontPage>(objects_)->query_interface(iid, out);
    }
    HRESULT lock_server(bool lock) override {
        if (locks_) *locks_ += lock ? 1 : -1;
        return S_OK;
    }

  private:
    std::atomic<int>* objects_;
    std::atomic<int>* locks_;
};

}  // namespace

Ref<ClassFactory> make_font_page_factory(std::atomic<int>* objects, std::atomic<int>* locks) {
    return make<FontPageFactory>(objects, locks);
}

HRESULT register_font_page(const std::string& library) {
    ClassRegistration r;
    r.clsid = kFontPageClsid;
    r.description = "Standard Font Property Page";
    r.inproc_server = library;
    return class_register(r);
}

void unregister_font_page(const std::string& library) {
    ClassServers servers;
    // The paths are compared as plain text, so `library` must be spelled as it was when
    // registered; otherwise the registration stays.
    if (succeeded(class_servers(kFontPageClsid, &servers)) && servers.inproc == library)
        class_unregister(kFontPageClsid);
}

}  // namespace zvk::ctl
