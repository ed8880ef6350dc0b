// The report control's property pages and About box.
#include "controls/report/report_pages.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "controls/report/bound_sources.h"
#include "controls/report/report_control.h"
#include "platform/ui/dialog_window.h"
#include "controls/report/report_properties.h"
#include "controls/report/report_push.h"
#include "platform/com/class_registry.h"
#include "platform/com/data_binding.h"
#include "platform/com/variant.h"
#include "platform/host_codepage.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/messages.h"

namespace zvk::ctl::report {

using namespace com;
using ui::DialogItem;
using ui::DialogWindow;
using ui::first_characters;
using ui::kDialogUnit;
namespace pi = page_item;

namespace {

// ---- the objects' properties, through their dispatch interface ----

HRESULT get_property(Dispatch* o, PropIndex p, Variant* out) {
    // A get passes no arguments. The property is addressed by its dispatch id from kProps, so the
    // pages see what the control's automation interface reports.
    DispParams none{};
    return o->invoke(kProps[p].dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, out, nullptr,
                     nullptr);
}
// Converting to VT_I4 lets 16-bit, boolean and enumeration properties share one path. A failed get
// or conversion reads as 0, which a page cannot tell from a real 0.
int32_t read_number(Dispatch* o, PropIndex p) {
    ScopedVariant v, t;
    if (failed(get_property(o, p, &v)) || failed(variant_change_type(&t, &v, 0, VT_I4))) return 0;
    return t.i4;
}
// A failed get, or a value that is not a string, gives an empty text, so the edit box comes up
// empty.
std::string read_text(Dispatch* o, PropIndex p) {
    ScopedVariant v;
    if (failed(get_property(o, p, &v)) || v.vt != VT_BSTR) return {};
    return utf16_to_utf8(bstr_view(v.bstr));
}
// A put of the property's own type.
void write(Dispatch* o, PropIndex p, Variant value) {
    // Automation wants the value of a property put named DISPID_PROPERTYPUT; that is why one
    // argument comes with one name.
    DispId named = DISPID_PROPERTYPUT;
    DispParams params{&value, &named, 1u, 1u};
    o->invoke(kProps[p].dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr,
              nullptr);
    // This function takes over the value, such as the string made by variant_bstr. Callers build
    // it in the call and must not clear it again.
    variant_clear(&value);
}
// The variant's type follows the property's entry in kProps: BOOL turns a nonzero number into
// true, I2 goes out as 16 bits, and other types go out as VT_I4.
void write_number(Dispatch* o, PropIndex p, int32_t n) {
    switch (kProps[p].type) {
    case PropType::I2: write(o, p, variant_i2(int16_t(n))); break;
    case PropType::BOOL: write(o, p, variant_bool(n != 0)); break;
    default: write(o, p, variant_i4(n)); break;
    }
}

// ---- what a page's control shows and writes ----

// An edit box of a text (cut to `limit` characters on Apply), an edit box
// of a number (shown with "%d", at most 7 characters read as a number), a
// check box, a group of radio buttons or a drop-down list of values.
struct Binding {
    // The kind decides which other fields count: text and number use id and limit, check uses id,
    // list uses id and choices. Radios leave id at 0, since their buttons' ids are the first
    // halves of choices.
    enum Kind { text, number, check, radios, list } kind;
    PropIndex prop;
    std::uint32_t id = 0;  // the edit box, check box or list
    std::size_t limit = 1023;
    // Radio buttons and list entries with their values.
    std::vector<std::pair<std::uint32_t, int32_t>> choices;
    // Radios: the button shown for a value no button has (0: none).  Lists:
    // the entry shown for a value no entry has (-1: none).
    int32_t shown_otherwise = 0;
    // What is written when no radio button is checked or no entry chosen
    // (none: nothing is written).
    bool write_otherwise = false;
    int32_t otherwise = 0;
};

// Holds what differs between the pages, so one Page class serves them all. Items and bindings are
// tied by control id alone: an id in a binding must also be in items, because Page looks the item
// up and uses it at once.
struct PageLayout {
    const char* title;
    const char* doc;
    int width, height;  // dialog units
    std::vector<DialogItem> items;
    std::vector<Binding> bindings;
};

using K = DialogItem::Kind;
using R = ui::Rect;  // left, top, width, height in dialog units

DialogItem label(const char* text, R at) { return DialogItem{K::label, 0, text, at}; }
DialogItem edit(std::uint32_t id, R at) { return DialogItem{K::edit, id, "", at}; }
DialogItem box(K kind, std::uint32_t id, const char* text, R at) { return DialogItem{kind, id, text, at}; }

Binding text_of(PropIndex p, std::uint32_t id, std::size_t limit = 1023) {
    // The values are positional, in the order of Binding's fields; a field inserted there shifts
    // them here, in the helpers below and in the bindings spelled out in layout.
    return Binding{Binding::text, p, id, limit, {}, 0, false, 0};
}
Binding number_of(PropIndex p, std::uint32_t id) { return Binding{Binding::number, p, id, 7, {}, 0, false, 0}; }
Binding check_of(PropIndex p, std::uint32_t id) { return Binding{Binding::check, p, id, 0, {}, 0, false, 0}; }

// Builds a page's description from its number, which is also its index in kByDialog. The two
// orders must agree, or an identifier would open another page's controls. Numbers above 5 get the
// data-bound page.
PageLayout layout(int page) {
    PageLayout l;
    switch (page) {
    case 0: {
        l = {"General", "General properties for the Lumvale control", 250, 120, {}, {}};
        l.items = {label("&Report File Name", R{7, 7, 120, 10}),
                   edit(pi::kReportFileName, R{7, 19, 205, 13}),
                   box(K::button, pi::kBrowse, "...", R{216, 19, 24, 13}),
                   label("Destination", R{7, 40, 120, 10}),
                   box(K::radio, pi::kToWindow, "To &Window", R{14, 52, 100, 10}),
                   box(K::radio, pi::kToPrinter, "To &Printer", R{14, 64, 100, 10}),
                   box(K::radio, pi::kToFile, "To &File", R{14, 76, 100, 10}),
                   box(K::radio, pi::kToMapi, "To &MAPI", R{14, 88, 100, 10}),
                   box(K::radio, pi::kToExchange, "To &Exchange", R{14, 100, 100, 10})};
        // Values and buttons do not run in step: Exchange is 6, and 4 and 5 have no button. A
        // destination of 4 therefore shows as To Window, and with no button checked Apply writes
        // 0.
        Binding dest{Binding::radios, pDestination, 0, 0, {}, pi::kToWindow, true, 0};
        dest.choices = {{pi::kToWindow, 0}, {pi::kToPrinter, 1}, {pi::kToFile, 2}, {pi::kToMapi, 3}, {pi::kToExchange, 6}};
        l.bindings = {text_of(pReportFileName, pi::kReportFileName, 259), dest};
        break;
    }
    case 1: {
        l = {"Print to File", "File properties for the Lumvale control", 250, 80, {}, {}};
        DialogItem types = box(K::combo, pi::kPrintFileType, "", R{7, 55, 150, 13});
        // A file type without an entry shows entry 0. With nothing chosen, Apply leaves the
        // property alone, since write_otherwise is false.
        Binding type{Binding::list, pPrintFileType, pi::kPrintFileType, 0, {}, 0, false, 0};
        // The export types the engine writes, in the table's order.
        for (const prneng::ExportFileType& t : prneng::export_file_types()) {
            if (!t.written) continue;
            // The size before the text is added is the index that text is about to get, so the
            // pair has to be pushed first. Skipped types leave no gap: if the second of three is
            // not written, the third gets entry 1.
            type.choices.push_back({std::uint32_t(types.entries.size()), t.file_type});
            types.entries.push_back(t.text);
        }
        l.items = {label("Print File &Name", R{7, 7, 120, 10}), edit(pi::kPrintFileName, R{7, 19, 205, 13}),
                   box(K::button, pi::kBrowse, "...", R{216, 19, 24, 13}), label("Print File &Type", R{7, 43, 120, 10}),
                   types};
        l.bindings = {text_of(pPrintFileName, pi::kPrintFileName, 259), type};
        break;
    }
    case 2:
        l = {"Printer", "Printer properties for the Lumvale control", 250, 40, {}, {}};
        l.items = {label("&Copies To Printer", R{7, 9, 90, 10}), edit(pi::kCopiesToPrinter, R{100, 7, 40, 13})};
        l.bindings = {number_of(pCopiesToPrinter, pi::kCopiesToPrinter)};
        break;
    case 3: {
        l = {"Preview Window", "Window properties for the Lumvale control", 300, 200, {}, {}};
        DialogItem state = box(K::combo, 236, "", R{185, 96, 100, 13});
        // The order of these texts has to match the entry numbers 0 to 2 in the list binding
        // below.
        state.entries = {"Normal", "Minimized", "Maximized"};
        l.items = {label("&Left", R{7, 9, 35, 10}),
                   edit(212, R{45, 7, 40, 13}),
                   label("&Width", R{95, 9, 35, 10}),
                   edit(213, R{133, 7, 40, 13}),
                   label("&Top", R{7, 26, 35, 10}),
                   edit(214, R{45, 24, 40, 13}),
                   label("&Height", R{95, 26, 35, 10}),
                   edit(215, R{133, 24, 40, 13}),
                   label("T&itle", R{7, 43, 35, 10}),
                   edit(216, R{45, 41, 240, 13}),
                   label("Border Style", R{7, 60, 80, 10}),
                   box(K::radio, 217, "&None", R{14, 72, 80, 10}),
                   box(K::radio, 218, "&Fixed Single", R{14, 84, 80, 10}),
                   box(K::radio, 219, "&Sizable", R{14, 96, 80, 10}),
                   box(K::radio, 220, "Fixed &Double", R{14, 108, 80, 10}),
                   box(K::check, 221, "Control Bo&x", R{100, 72, 80, 10}),
                   box(K::check, 222, "&Min Button", R{100, 84, 80, 10}),
                   box(K::check, 223, "Max &Button", R{100, 96, 80, 10}),
                   label("Window State", R{185, 84, 80, 10}),
                   state,
                   box(K::check, 224, "Cancel Button", R{14, 126, 85, 10}),
                   box(K::check, 225, "Close Button", R{14, 138, 85, 10}),
                   box(K::check, 226, "Export Button", R{14, 150, 85, 10}),
                   box(K::check, 227, "Group Tree", R{14, 162, 85, 10}),
                   box(K::check, 228, "Navigation Controls", R{105, 126, 90, 10}),
                   box(K::check, 229, "Allow Drill Down", R{105, 138, 90, 10}),
                   box(K::check, 230, "Zoom Control", R{105, 150, 90, 10}),
                   box(K::check, 231, "Refresh Button", R{105, 162, 90, 10}),
                   box(K::check, 232, "Search Button", R{200, 126, 90, 10}),
                   box(K::check, 233, "Print Button", R{200, 138, 90, 10}),
                   box(K::check, 234, "Print Setup Button", R{200, 150, 90, 10}),
                   box(K::check, 235, "Progress Controls", R{200, 162, 90, 10})};
        // With shown_otherwise at 0, which is no button's id, a style outside 0 to 3 leaves the
        // four buttons unchecked. Apply then writes nothing and the object keeps its value.
        Binding border{Binding::radios, pWindowBorderStyle, 0, 0, {{217, 0}, {218, 1}, {219, 2}, {220, 3}}, 0, false, 0};
        // Unlike the border style, an unknown state is replaced: a value of 7 shows no entry (-1),
        // and Apply then writes 0, Normal.
        Binding st{Binding::list, pWindowState, 236, 0, {{0, 0}, {1, 1}, {2, 2}}, -1, true, 0};
        l.bindings = {number_of(pWindowLeft, 212), number_of(pWindowWidth, 213), number_of(pWindowTop, 214),
                      number_of(pWindowHeight, 215), text_of(pWindowTitle, 216), border,
                      check_of(pWindowControlBox, 221), check_of(pWindowMinButton, 222),
                      check_of(pWindowMaxButton, 223), st};
        // The position in this array picks the check box: the first switch belongs to 224 and the
        // twelfth to 235. Reordering it would tie labels to the wrong properties, and 236 is
        // already the state list.
        const PropIndex switches[] = {pWindowShowCancelBtn,      pWindowShowCloseBtn,     pWindowShowExportBtn,
                                      pWindowShowGroupTree,      pWindowShowNavigationCtls, pWindowAllowDrillDown,
                                      pWindowShowZoomCtl,        pWindowShowRefreshBtn,   pWindowShowSearchBtn,
                                      pWindowShowPrintBtn,       pWindowShowPrintSetupBtn, pWindowShowProgressCtls};
        for (std::uint32_t i = 0; i < 12; ++i) l.bindings.push_back(check_of(switches[i], 224 + i));
        break;
    }
    case 4:
        l = {"Database", "Database properties for the Lumvale control", 250, 60, {}, {}};
        l.items = {label("&User Name", R{7, 9, 50, 10}), edit(pi::kUserName, R{60, 7, 180, 13}),
                   label("&Connect", R{7, 28, 50, 10}), edit(pi::kConnect, R{60, 26, 180, 13})};
        l.bindings = {text_of(pUserName, pi::kUserName), text_of(pConnect, pi::kConnect)};
        break;
    case 5:
        l = {"Selection", "Selection properties for the Lumvale control", 250, 130, {}, {}};
        l.items = {label("&Selection Formula", R{7, 7, 120, 10}),
                   box(K::multiline, pi::kSelectionFormula, "", R{7, 19, 236, 42}),
                   label("&Group Selection Formula", R{7, 67, 120, 10}),
                   box(K::multiline, pi::kGroupSelectionFormula, "", R{7, 79, 236, 42})};
        l.bindings = {text_of(pSelectionFormula, pi::kSelectionFormula),
                      text_of(pGroupSelectionFormula, pi::kGroupSelectionFormula)};
        break;
    default:
        l = {"Data-Bound Report", "Data-Bound Report properties for the Lumvale control", 250, 80, {}, {}};
        l.items = {label("Report &Heading", R{7, 7, 120, 10}), edit(pi::kBoundReportHeading, R{7, 19, 236, 13}),
                   box(K::check, pi::kBoundReportFooter, "Page Number &Footer", R{7, 39, 150, 10}),
                   box(K::button, pi::kSaveReportAs, "Save Report As...", R{7, 57, 90, 14})};
        l.bindings = {text_of(pBoundReportHeading, pi::kBoundReportHeading),
                      check_of(pBoundReportFooter, pi::kBoundReportFooter)};
        break;
    }
    return l;
}

// Report files, for the choosers of the General and Data-Bound Report pages.
std::vector<ui::FileFilter> report_filters() { return {{"Report files (*.rpt)", "*.rpt"}, {"All files (*.*)", "*.*"}}; }

// Edited values live in the dialog's controls until apply writes them to the objects. set_objects
// and activate may come in either order, as the one that finds both window and objects present
// fills the controls. dirty_ tells the site about edits, while shown_ guards apply against writing
// controls that were not filled from the present objects.
class Page final : public Object<PropertyPage> {
  public:
    explicit Page(int page) : page_(page), layout_(layout(page)), dialog_(layout_.items) {
        ++g_objects;
        dialog_.on_change = [this](std::uint32_t id) { changed(id); };
    }
    ~Page() override {
        // The window goes while the fields are still alive, because its on_change callback
        // captures this.
        dialog_.destroy();
        --g_objects;
    }

    HRESULT set_page_site(PropertyPageSite* site) override {
        // The site may be null; activate and changed test for that before they use it.
        site_ = Ref<PropertyPageSite>(site);
        return S_OK;
    }
    HRESULT get_page_info(PageInfo* info) override {
        if (!info) return E_POINTER;
        info->title = layout_.title;
        info->doc_string = layout_.doc;
        // Layout sizes are in dialog units, and multiplying by kDialogUnit gives the frame its
        // size in the window layer's units.
        info->width = layout_.width * kDialogUnit;
        info->height = layout_.height * kDialogUnit;
        return S_OK;
    }
    HRESULT activate(uint32_t parent, const PageRect& rect, bool) override {
        // A second activate needs a deactivate first, since the page has a single dialog window.
        if (dialog_.hwnd()) return E_UNEXPECTED;
        // The window layer comes from the site through a second interface. Activating before
        // set_page_site, or with a site that lacks that interface or has no layer, ends in E_FAIL.
        Ref<PropertyPageSiteWindows> windows;
        if (!site_ || failed(site_->query_interface(IID_IPropertyPageSiteWindows, windows.put_void())) || !windows ||
            !windows->window_layer())
            return E_FAIL;
        ui::WindowLayer* layer = windows->window_layer();
        // A parent of 0 is accepted and gives a window without WS_CHILD; a nonzero one must be a
        // window of this same layer.
        if (parent && !layer->is_window(parent)) return E_INVALIDARG;
        ui::CreateParams p;
        p.parent = parent;
        p.style = (parent ? ui::WS_CHILD : 0) | ui::WS_VISIBLE;
        // This rectangle takes right and bottom edges, whereas those in the layouts hold width and
        // height.
        p.rect = {rect.left, rect.top, rect.right, rect.bottom};
        if (!dialog_.create(layer, p)) return E_FAIL;
        if (!objects_.empty()) show_objects();
        // Cleared after the controls are filled, so a newly activated page starts out unchanged.
        dirty_ = false;
        return S_OK;
    }
    HRESULT deactivate() override {
        dialog_.destroy();
        return S_OK;
    }
    HRESULT set_objects(uint32_t count, Unknown* const* objects) override {
        if (HRESULT hr = page_objects(count, objects, kCtrlIid, &objects_); failed(hr)) return hr;
        // Until show_objects has run again, the controls hold the previous objects' values, and
        // apply must not write those into the new ones.
        shown_ = false;
        if (dialog_.hwnd() && !objects_.empty()) show_objects();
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
    // Both answers are success codes, so a caller has to compare with S_OK; testing for failure
    // would not tell them apart.
    HRESULT is_page_dirty() override { return dirty_ ? S_OK : S_FALSE; }

    // Writes every control's value to every object; a page that never
    // showed the objects has nothing of theirs to write.
    HRESULT apply() override {
        // With several objects, those that differed in a bound property can end up alike even
        // where nobody touched the control, since the values shown came from the first object.
        if (shown_)
            for (const Ref<Dispatch>& o : objects_)
                for (const Binding& b : layout_.bindings) write_binding(o.get(), b);
        dirty_ = false;
        return S_OK;
    }

  private:
    // Fills the controls from the first object; not a change.
    void show_objects() {
        // Needs a non-empty objects_; both callers check that before calling.
        Dispatch* first = objects_.front().get();
        for (const Binding& b : layout_.bindings) {
            switch (b.kind) {
            case Binding::text:
                dialog_.item(b.id)->text = read_text(first, b.prop);
                dialog_.show_item(*dialog_.item(b.id));
                break;
            case Binding::number:
                dialog_.item(b.id)->text = std::to_string(read_number(first, b.prop));
                dialog_.show_item(*dialog_.item(b.id));
                break;
            case Binding::check:
                // Any nonzero value counts as on, so -1 and 1 both show a check mark.
                dialog_.item(b.id)->checked = read_number(first, b.prop) != 0;
                dialog_.show_item(*dialog_.item(b.id));
                break;
            case Binding::radios: {
                const int32_t v = read_number(first, b.prop);
                // Begins with the fallback button and is replaced when a value matches. A border
                // style of 2 makes it 219; the second loop then checks 219 and unchecks 217, 218
                // and 220, so no earlier choice stays on.
                std::uint32_t on = std::uint32_t(b.shown_otherwise);
                for (const auto& [id, value] : b.choices)
                    if (value == v) on = id;
                for (const auto& c : b.choices) {
                    dialog_.item(c.first)->checked = c.first == on;
                    dialog_.show_item(*dialog_.item(c.first));
                }
                break;
            }
            case Binding::list: {
                const int32_t v = read_number(first, b.prop);
                // The entry is searched for by value, because an entry's number need not equal the
                // property's value, as with the export file types.
                int selection = b.shown_otherwise;
                for (const auto& [entry, value] : b.choices)
                    if (value == v) {
                        selection = int(entry);
                        break;
                    }
                dialog_.item(b.id)->selection = selection;
                dialog_.show_item(*dialog_.item(b.id));
                break;
            }
            }
        }
        // Set once the controls are filled; from here on apply is allowed to write them.
        shown_ = true;
    }

    // The reverse of show_objects over the same bindings: reads a control and puts its value to
    // the given object. A new kind of binding needs a case in both.
    void write_binding(Dispatch* o, const Binding& b) {
        switch (b.kind) {
        case Binding::text:
            write(o, b.prop, variant_bstr(utf8_to_utf16(first_characters(dialog_.item(b.id)->text, b.limit))));
            break;
        case Binding::number:
            // The text is cut before it is read as a number, so 12345678 is written as 1234567.
            write_number(o, b.prop, number_field(first_characters(dialog_.item(b.id)->text, b.limit)));
            break;
        // Automation's true is -1, so a property held as a number gets the same value as a boolean
        // one would.
        case Binding::check: write_number(o, b.prop, dialog_.item(b.id)->checked ? -1 : 0); break;
        case Binding::radios: {
            // Returns at the first checked button, so the fallback after the loop is reached when
            // none is checked.
            for (const auto& [id, value] : b.choices)
                if (dialog_.item(id)->checked) return write_number(o, b.prop, value);
            if (b.write_otherwise) write_number(o, b.prop, b.otherwise);
            break;
        }
        case Binding::list: {
            const int selection = dialog_.item(b.id)->selection;
            for (const auto& [entry, value] : b.choices)
                if (int(entry) == selection) return write_number(o, b.prop, value);
            // Reached when the selection matches no entry, as -1 does.
            if (b.write_otherwise) write_number(o, b.prop, b.otherwise);
            break;
        }
        }
    }

    // A person's edit, click or choice marks the page changed; the first
    // tells the site.  The choosers' buttons open their dialogs too.
    void changed(std::uint32_t id) {
        // The flag is set before the site is told, so a site that asks is_page_dirty from within
        // the call already gets S_OK. Once apply or activate clears it, the next change notifies
        // again.
        if (!dirty_) {
            dirty_ = true;
            if (site_) site_->on_status_change(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
        }
        if (id == pi::kBrowse) choose_file();
        if (id == pi::kSaveReportAs) save_report_as();
    }

    // "...": the report file (General) or the output file (Print to File),
    // starting from the edit box's text; a choice goes into the edit box.
    void choose_file() {
        // The General and Print to File pages are the ones with a kBrowse button, so any page but
        // 0 here means Print to File.
        const bool report = page_ == 0;
        const std::uint32_t target = report ? pi::kReportFileName : pi::kPrintFileName;
        ui::FileDialogSpec spec;
        spec.owner = dialog_.hwnd();
        spec.file = dialog_.item(target)->text;
        if (report) {
            spec.filters = report_filters();
            spec.title = "Choose Report";
            spec.default_ext = "rpt";
            spec.flags = ui::OFN_FILEMUSTEXIST | ui::OFN_PATHMUSTEXIST | ui::OFN_HIDEREADONLY | ui::OFN_NOCHANGEDIR;
        } else {
            spec.filters = {{"All files (*.*)", "*.*"}};
            spec.title = "Choose Output File";
            // The output file may be a new one, so just its folder has to exist, while a report to
            // open must exist itself.
            spec.flags = ui::OFN_PATHMUSTEXIST;
        }
        ui::WindowLayer* layer = dialog_.layer();
        const ui::FileDialogAnswer a = layer->file_dialog(spec);
        // The page can be deactivated while the file dialog is open, so its window is checked
        // again before the edit box is addressed. A result other than 1 leaves the text as it was.
        if (a.result != 1 || a.files.empty() || !dialog_.hwnd()) return;
        // The choice changes the edit box alone; the objects get it when apply runs.
        layer->send_message(layer->get_dlg_item(dialog_.hwnd(), target), ui::WM_SETTEXT, 0,
                            ui::LParam(a.files.front().c_str()));
    }

    // "Save Report As...": the definition of a data-bound report of the
    // first object's data control (its cursor, asked for as at design
    // time), all its columns described, with the heading and the footer
    // switch as the page shows them, written to a file chosen in a save
    // dialog owned by the page.  The name is taken as chosen, never
    // lowered: its case tells files apart here.  A cursor without a
    // printable column writes nothing; that, and a file that cannot be
    // written, are said in a message box.
    void save_report_as() {
        ui::FileDialogSpec spec;
        spec.save = true;
        spec.owner = dialog_.hwnd();
        spec.filters = report_filters();
        spec.default_ext = "rpt";
        const ui::FileDialogAnswer a = dialog_.layer()->file_dialog(spec);
        // Objects and window are tested after the dialog returns, as both may have changed while
        // it was open.
        if (a.result != 1 || a.files.empty() || objects_.empty() || !dialog_.hwnd()) return;
        Ref<Unknown> cursor;
        // The result code is not looked at: without a cursor, rows stays empty and source is null,
        // and the answer of describe_printable decides what follows.
        objects_.front()->query_interface(kDesignCursorIid, cursor.put_void());
        Ref<RowCursor> rows = query<RowCursor>(cursor.get());
        prneng::BoundRowSource* source = rows ? make_cursor_source(rows.get()) : nullptr;
        std::vector<prneng::BoundColumn> all;
        const bool printable = describe_printable(source, &all);
        // make_cursor_source hands back a plain pointer, so its reference is given up by hand,
        // before either way out below.
        if (source) source->release();
        std::string why;
        // A successful write returns without a message. Otherwise why holds the reason, either the
        // resource text or what write_bound_definition put there, and the message box shows it.
        if (!printable) why = report_string(426);
        else if (write_bound_definition(a.files.front(), all, nullptr, dialog_.item(pi::kBoundReportHeading)->text,
                                        dialog_.item(pi::kBoundReportFooter)->checked, &why))
            return;
        ui::MessageBoxSpec box;
        box.owner = dialog_.hwnd();
        // The message box takes ANSI texts; ours are UTF-8.
        box.caption = host_utf8_to_ansi(layout_.title);
        box.text = host_utf8_to_ansi(why);
        box.style = ui::MB_OK | ui::MB_ICONEXCLAMATION;
        // The program's provider, through the layer: this library's own
        // copy of the dialogs has none installed.
        dialog_.layer()->message_box(box);
    }

    int page_;
    PageLayout layout_;
    // Has to stay declared after layout_: fields are initialised in declaration order, and this
    // one is built from layout_.items.
    DialogWindow dialog_;
    Ref<PropertyPageSite> site_;
    std::vector<Ref<Dispatch>> objects_;
    bool dirty_ = false;
    bool shown_ = false;  // the controls hold the first object's values
};

// One factory class serves the seven pages; the number given by make_page_factory is passed on to
// the pages it creates.
class PageFactory final : public Object<ClassFactory> {
  public:
    explicit PageFactory(int page) : page_(page) {}
    HRESULT create_instance(Unknown* outer, const Guid& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        // The reference from make ends with this statement. On success the caller's reference
        // keeps the page alive; if the interface is not supported, the page is destroyed here.
        return make<Page>(page_)->query_interface(iid, out);
    }
    HRESULT lock_server(bool lock) override {
        // Calls must balance: a lock taken with true is given back by a later call with false.
        g_locks += lock ? 1 : -1;
        return S_OK;
    }

  private:
    int page_;
};

// The pages by dialog number (2000 + n).
constexpr Guid kByDialog[] = {kGeneralPage,  kPrintToFilePage, kPrinterPage,  kPreviewWindowPage,
                              kDatabasePage, kSelectionPage,   kDataBoundPage};

}  // namespace

Ref<ClassFactory> make_page_factory(const Guid& clsid) {
    // The index of the matching identifier becomes the page number given to layout; an unknown
    // identifier yields null.
    for (int i = 0; i < int(std::size(kByDialog)); ++i)
        if (clsid == kByDialog[i]) return make<PageFactory>(i);
    return nullptr;
}

HRESULT register_pages(const std::string& path) {
    // Stops at the first failure and leaves the pages before it registered. unregister_pages goes
    // through the whole table, so it also clears up after a partial run.
    for (int i = 0; i < int(std::size(kByDialog)); ++i) {
        ClassRegistration r;
        r.clsid = kByDialog[i];
        // The layout is built just for its title. The title points to a string literal, and the
        // text is copied into the description; page 0 gives a name ending in "General Property
        // Page".
        r.description = std::string("Lumvale Report ") + layout(i).title + " Property Page";
        r.inproc_server = path;
        if (HRESULT h = class_register(r); failed(h)) return h;
    }
    return S_OK;
}

void unregister_pages() {
    for (const Guid& g : kByDialog) class_unregister(g);
}

// ---- the About box ----

bool about_box(ui::WindowLayer* layer, ui::Hwnd owner) {
    if (!layer) return false;
    std::string version = kAboutVersionLabel;
    version += ' ';
    version += kFileVersion;
    version += '\n';
    DialogWindow dialog({
        DialogItem{K::icon, kAboutIconItem, "", R{10, 10, 24, 24}},
        DialogItem{K::label, kAboutVersionItem, version, R{45, 12, 200, 12}},
        DialogItem{K::label, 1996, "A report control of the ZVK M system:\nit prints, previews and exports reports.",
                   R{45, 34, 200, 40}},
        DialogItem{K::button, std::uint32_t(ui::IDOK), "OK", R{100, 138, 55, 15}},
    });
    ui::CreateParams p;
    // An owner that is 0 or no longer a window becomes no owner, so the box can still open.
    p.owner = owner && layer->is_window(owner) ? owner : ui::kNoWindow;
    p.style = ui::WS_POPUP | ui::WS_CAPTION | ui::WS_SYSMENU | ui::WS_VISIBLE;
    // Right and bottom are edges, so the box's size of 255 by 162 dialog units is added to its
    // corner at 100, 100.
    p.rect = {100, 100, 100 + 255 * kDialogUnit, 100 + 162 * kDialogUnit};
    p.text = kAboutTitle;
    if (!dialog.create(layer, p)) return false;
    const ui::Hwnd h = dialog.hwnd();
    // The loop runs until the window goes: OK ends the dialog, and so do
    // Escape and the window's close.
    dialog.on_change = [layer, h](std::uint32_t id) {
        // OK posts WM_CLOSE and does not destroy the window itself, so the button's own handling
        // finishes first. The close then takes the same path as the window's close command.
        if (id == std::uint32_t(ui::IDOK)) layer->post_message(h, ui::WM_CLOSE, 0, 0);
    };
    dialog.on_message = [layer, h](std::uint32_t msg, ui::WParam w, ui::LParam) {
        // Destroying the window is what ends run_modal. True marks the message as dealt with;
        // other messages return false and go on to their usual handling.
        if (msg == ui::WM_CLOSE || (msg == ui::WM_KEYDOWN && w == ui::VK_ESCAPE)) {
            layer->destroy_window(h);
            return true;
        }
        return false;
    };
    // The callbacks are in place before the loop starts, and the dialog object has to outlive it,
    // which is why it is a local of this function.
    const bool shown = layer->run_modal(h);
    dialog.destroy();
    return shown;
}

}  // namespace zvk::ctl::report
