// The report control's seven property pages and its About box, made by the
// registered library in a headless container that lends its window layer:
// what each page shows of the first control, how it becomes dirty, what
// Apply writes to every control, the file choosers, and the About box
// shown as a modal dialog and closed.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "com_test_util.h"
#include "controls/base/property_frame.h"
#include "controls/report/report_control.h"
#include "platform/ui/control_look.h"
#include "platform/ui/dialog_window.h"
#include "controls/report/report_pages.h"
#include "ctl_fake_site.h"
#include "platform/com/activation.h"
#include "platform/com/class_registry.h"
#include "platform/com/property_page.h"
#include "platform/ui/headless/scripted_dialogs.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/tab_layout.h"
#include "platform/ui/window_layer.h"

using namespace zvk::com;
using namespace ctltest;
namespace rp = zvk::ctl::report;
namespace pi = zvk::ctl::report::page_item;

namespace {

// The container's layer, noting the page window made in the frame.
class PageSpy final : public ForwardingLayer {
  public:
    using ForwardingLayer::ForwardingLayer;
    ui::Hwnd create_window(const ui::CreateParams& p) override {
        ui::Hwnd h = in.create_window(p);
        if (p.parent == frame && frame) page = h;
        return h;
    }
    ui::Hwnd frame = 0, page = 0;
};

class ReportPages : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(scratch.open("reportpages", REPORT_MODULE), S_OK);
        spy.frame = desk.frame;
        site = make<LendingPageSite>(&spy);
        control_site = make<FakeSite>(&desk.layer, desk.frame);
        control_site->set_ambient(DISPID_AMBIENT_USERMODE, variant_bool(false));  // design time
        before = ui::set_dialogs(&dialogs);
    }
    void TearDown() override {
        ui::set_dialogs(before);
        page.reset();
        site.reset();
        scratch.close();
    }
    Ref<Dispatch> control() {
        Guid clsid;
        EXPECT_EQ(clsid_from_progid(u"Lumvale.LumvaleReport", &clsid), S_OK);
        Ref<Dispatch> d;
        EXPECT_EQ(create_instance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, d.put_void()), S_OK);
        EXPECT_EQ(query<OleObject>(d.get())->set_client_site(control_site.get()), S_OK);
        return d;
    }
    void open(const Guid& clsid, std::vector<Dispatch*> objects) {
        page.reset();
        ASSERT_EQ(create_instance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, page.put_void()), S_OK);
        ASSERT_EQ(page->set_page_site(site.get()), S_OK);
        std::vector<Unknown*> u(objects.begin(), objects.end());
        ASSERT_EQ(page->set_objects(uint32_t(u.size()), u.data()), S_OK);
        ASSERT_EQ(page->activate(desk.frame, PageRect{0, 0, 600, 400}, false), S_OK);
        ASSERT_TRUE(desk.layer.is_window(spy.page));
        site->flags_.clear();
    }
    ui::Hwnd item(std::uint32_t id) { return desk.layer.get_dlg_item(spy.page, id); }
    ui::LResult send(std::uint32_t id, std::uint32_t msg, ui::WParam w = 0, ui::LParam l = 0) {
        return desk.layer.send_message(item(id), msg, w, l);
    }
    std::string text(std::uint32_t id) { return desk.layer.get_window_text(item(id)); }
    void type(std::uint32_t id, const std::string& t) { send(id, ui::WM_SETTEXT, 0, ui::LParam(t.c_str())); }
    bool checked(std::uint32_t id) { return send(id, zvk::ui::BM_GETCHECK) != 0; }
    // A person's keys to a control: it takes the focus, the keys come
    // through the keyboard ("\n" is Enter, "\b" Backspace, " " Space).
    void keys(std::uint32_t id, const std::string& typed) {
        desk.facade.set_focus(item(id));
        for (char ch : typed) {
            const std::uint32_t vk = ch == '\n'                ? ui::VK_RETURN
                                     : ch == '\b'              ? ui::VK_BACK
                                     : ch == ' '               ? ui::VK_SPACE
                                     : std::isalnum(uint8_t(ch)) ? std::uint32_t(std::toupper(uint8_t(ch)))
                                                               : 0u;
            desk.facade.input_key(vk, true, std::uint32_t(uint8_t(ch == '\n' ? '\r' : ch)));
            desk.facade.input_key(vk, false);
        }
        desk.pump();
    }

    static HRESULT put(Dispatch* d, const char16_t* name, Variant v) {
        return comtest::call(d, name, DISPATCH_PROPERTYPUT, {v});
    }
    static std::string read(Dispatch* d, const char16_t* name) {
        ScopedVariant r, t;
        if (failed(comtest::call(d, name, DISPATCH_PROPERTYGET, {}, &r))) return "!";
        if (r.vt == VT_BOOL) return std::to_string(r.boolean);
        if (failed(variant_change_type(&t, &r, 0, VT_BSTR))) return "?";
        return utf16_to_utf8(bstr_view(t.bstr));
    }

    // The property frame of a control worked by keys on the toolkit.
    void frame_by_keys(ui::QtBackend* qt, bool desktop);

    ScratchSettings scratch;
    Desk desk;
    PageSpy spy{desk.layer};
    Ref<LendingPageSite> site;
    Ref<FakeSite> control_site;
    Ref<PropertyPage> page;
    ui::ScriptedDialogs dialogs;
    ui::Dialogs* before = nullptr;
};

TEST_F(ReportPages, TheControlNamesItsSevenPagesInOrder) {
    Ref<Dispatch> d = control();
    std::vector<Guid> pages;
    Ref<SpecifyPropertyPages> named = query<SpecifyPropertyPages>(d.get());
    ASSERT_TRUE(named);
    ASSERT_EQ(named->get_pages(&pages), S_OK);
    struct Case {
        const char* clsid;
        const char* title;
        const char* doc;
    } cases[] = {
        {"{796F7604-FEB5-D435-E94B-31EF28FB16DA}", "General", "General properties for the Lumvale control"},
        {"{796F7607-FEB5-D435-E94B-31EF28FB16DA}", "Preview Window", "Window properties for the Lumvale control"},
        {"{796F7606-FEB5-D435-E94B-31EF28FB16DA}", "Printer", "Printer properties for the Lumvale control"},
        {"{796F7605-FEB5-D435-E94B-31EF28FB16DA}", "Print to File", "File properties for the Lumvale control"},
        {"{796F7608-FEB5-D435-E94B-31EF28FB16DA}", "Database", "Database properties for the Lumvale control"},
        {"{796F7609-FEB5-D435-E94B-31EF28FB16DA}", "Selection", "Selection properties for the Lumvale control"},
        {"{796F760A-FEB5-D435-E94B-31EF28FB16DA}", "Data-Bound Report",
         "Data-Bound Report properties for the Lumvale control"},
    };
    ASSERT_EQ(pages.size(), std::size(cases));
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(cases[i].title);
        EXPECT_EQ(guid_format(pages[i]), cases[i].clsid);
        Ref<PropertyPage> p;
        ASSERT_EQ(create_instance(pages[i], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, p.put_void()), S_OK);
        PageInfo info;
        ASSERT_EQ(p->get_page_info(&info), S_OK);
        EXPECT_EQ(info.title, cases[i].title);
        EXPECT_EQ(info.doc_string, cases[i].doc);
        EXPECT_GT(info.width, 0);
        // Only the report control is edited; a site that lends no window
        // layer cannot show the page.
        Ref<LendingPageSite> other = make<LendingPageSite>(nullptr);
        Unknown* o = other->unknown();
        EXPECT_EQ(p->set_objects(1, &o), E_NOINTERFACE);
        EXPECT_EQ(p->set_page_site(other.get()), S_OK);
        EXPECT_EQ(p->activate(desk.frame, PageRect{0, 0, 500, 300}, false), E_FAIL);
        EXPECT_EQ(p->is_page_dirty(), S_FALSE);
    }
    // Unregistered, the pages go with the control.
    EXPECT_EQ(register_server_library(REPORT_MODULE, true), S_OK);
    Ref<PropertyPage> gone;
    EXPECT_NE(create_instance(pages[0], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, gone.put_void()), S_OK);
}

TEST_F(ReportPages, GeneralShowsTheDestinationAndAppliesToEveryControl) {
    struct Case {
        int32_t destination;
        std::uint32_t shown;
        int32_t applied;  // applied without a change
    } cases[] = {{0, pi::kToWindow, 0},  {1, pi::kToPrinter, 1},   {2, pi::kToFile, 2},
                 {3, pi::kToMapi, 3},    {6, pi::kToExchange, 6},  {4, pi::kToWindow, 0},
                 {5, pi::kToWindow, 0}};
    const std::uint32_t radios[] = {pi::kToWindow, pi::kToPrinter, pi::kToFile, pi::kToMapi, pi::kToExchange};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        Ref<Dispatch> first = control(), second = control();
        ASSERT_EQ(put(first.get(), u"Destination", variant_i4(c.destination)), S_OK);
        ASSERT_EQ(put(first.get(), u"ReportFileName", variant_bstr(u"/tmp/first.rpt")), S_OK);
        ASSERT_EQ(put(second.get(), u"Destination", variant_i4(2)), S_OK);
        ASSERT_NO_FATAL_FAILURE(open(rp::kGeneralPage, {first.get(), second.get()}));
        for (std::uint32_t r : radios) EXPECT_EQ(checked(r), r == c.shown) << r;
        EXPECT_EQ(text(pi::kReportFileName), "/tmp/first.rpt");
        EXPECT_EQ(page->is_page_dirty(), S_FALSE);
        ASSERT_EQ(page->apply(), S_OK);
        for (Dispatch* d : {first.get(), second.get()}) {
            EXPECT_EQ(read(d, u"Destination"), std::to_string(c.applied));
            EXPECT_EQ(read(d, u"ReportFileName"), "/tmp/first.rpt");
        }
    }

    // A person's changes: the first one tells the site, nothing reaches a
    // control before Apply, and Apply leaves the page clean.
    Ref<Dispatch> d = control();
    ASSERT_NO_FATAL_FAILURE(open(rp::kGeneralPage, {d.get()}));
    send(pi::kToPrinter, zvk::ui::BM_CLICK);
    EXPECT_EQ(page->is_page_dirty(), S_OK);
    EXPECT_TRUE(checked(pi::kToPrinter));
    EXPECT_FALSE(checked(pi::kToWindow));
    type(pi::kReportFileName, std::string(300, 'r'));
    EXPECT_EQ(site->flags_, (std::vector<uint32_t>{PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE}));
    EXPECT_EQ(read(d.get(), u"Destination"), "0");
    ASSERT_EQ(page->apply(), S_OK);
    EXPECT_EQ(page->is_page_dirty(), S_FALSE);
    EXPECT_EQ(read(d.get(), u"Destination"), "1");
    EXPECT_EQ(read(d.get(), u"ReportFileName"), std::string(259, 'r'));  // at most 259 characters
    // No radio button checked applies 0.
    send(pi::kToPrinter, zvk::ui::BM_SETCHECK, 0);
    ASSERT_EQ(page->apply(), S_OK);
    EXPECT_EQ(read(d.get(), u"Destination"), "0");

    // "..." chooses a report file, starting from the edit box's text.
    dialogs.add_answers("file=/data/Reports/Sales.rpt");
    type(pi::kReportFileName, "/data/old.rpt");
    send(pi::kBrowse, zvk::ui::BM_CLICK);
    ASSERT_EQ(dialogs.file_dialogs.size(), 1u);
    const ui::FileDialogSpec& spec = dialogs.file_dialogs[0];
    EXPECT_FALSE(spec.save);
    EXPECT_EQ(spec.title, "Choose Report");
    EXPECT_EQ(spec.default_ext, "rpt");
    EXPECT_EQ(spec.file, "/data/old.rpt");
    ASSERT_EQ(spec.filters.size(), 2u);
    EXPECT_EQ(spec.filters[0].description, "Report files (*.rpt)");
    EXPECT_EQ(spec.filters[0].patterns, "*.rpt");
    EXPECT_EQ(spec.filters[1].patterns, "*.*");
    EXPECT_EQ(spec.flags & (ui::OFN_FILEMUSTEXIST | ui::OFN_PATHMUSTEXIST | ui::OFN_HIDEREADONLY | ui::OFN_NOCHANGEDIR),
              ui::OFN_FILEMUSTEXIST | ui::OFN_PATHMUSTEXIST | ui::OFN_HIDEREADONLY | ui::OFN_NOCHANGEDIR);
    EXPECT_EQ(spec.owner, spy.page);
    EXPECT_EQ(text(pi::kReportFileName), "/data/Reports/Sales.rpt");
    // Cancelled, the edit box keeps its text.
    send(pi::kBrowse, zvk::ui::BM_CLICK);
    EXPECT_EQ(text(pi::kReportFileName), "/data/Reports/Sales.rpt");
    ASSERT_EQ(page->apply(), S_OK);
    EXPECT_EQ(read(d.get(), u"ReportFileName"), "/data/Reports/Sales.rpt");
}

TEST_F(ReportPages, PrintToFileShowsTheFileTypeByItsValue) {
    struct Case {
        int32_t type;
        int shown;
        const char* text;
    } cases[] = {{5, 0, "Character Separated"}, {14, 0, "Character Separated"}, {4, 2, "CSV"},
                 {0, 15, "Record"},             {17, 20, "Word for Windows"},    {25, 8, "Excel 5.0 XLS Tabular"},
                 // The types the engine does not write are not offered: they show the first entry.
                 {12, 0, "Character Separated"}, {23, 0, "Character Separated"}, {13, 13, "Lotus 1-2-3 WKS"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Ref<Dispatch> d = control();
        ASSERT_EQ(put(d.get(), u"PrintFileType", variant_i4(c.type)), S_OK);
        ASSERT_NO_FATAL_FAILURE(open(rp::kPrintToFilePage, {d.get()}));
        EXPECT_EQ(send(pi::kPrintFileType, zvk::ui::CB_GETCOUNT), 21);
        EXPECT_EQ(send(pi::kPrintFileType, zvk::ui::CB_GETCURSEL), c.shown);
        EXPECT_EQ(text(pi::kPrintFileType), c.text);
    }
    Ref<Dispatch> d = control();
    ASSERT_NO_FATAL_FAILURE(open(rp::kPrintToFilePage, {d.get()}));
    send(pi::kPrintFileType, zvk::ui::CB_SETCURSEL, 10);  // "HTML 3.2 (Extended)"
    EXPECT_EQ(page->is_page_dirty(), S_OK);
    type(pi::kPrintFileName, "/out/Sales.csv");
    ASSERT_EQ(page->apply(), S_OK);
    EXPECT_EQ(read(d.get(), u"PrintFileType"), "21");
    EXPECT_EQ(read(d.get(), u"PrintFileName"), "/out/Sales.csv");
    // The output file chooser: any file, only its folder must exist.
    dialogs.add_answers("file=/out/Other.txt");
    send(pi::kBrowse, zvk::ui::BM_CLICK);
    ASSERT_EQ(dialogs.file_dialogs.size(), 1u);
    EXPECT_EQ(dialogs.file_dialogs[0].title, "Choose Output File");
    EXPECT_EQ(dialogs.file_dialogs[0].default_ext, "");
    EXPECT_EQ(dialogs.file_dialogs[0].file, "/out/Sales.csv");
    EXPECT_EQ(dialogs.file_dialogs[0].flags & ui::OFN_FILEMUSTEXIST, 0u);
    EXPECT_NE(dialogs.file_dialogs[0].flags & ui::OFN_PATHMUSTEXIST, 0u);
    EXPECT_EQ(text(pi::kPrintFileName), "/out/Other.txt");
}

TEST_F(ReportPages, NumbersAreShownAndReadBack) {
    Ref<Dispatch> d = control();
    ASSERT_EQ(put(d.get(), u"CopiesToPrinter", variant_i2(5)), S_OK);
    ASSERT_NO_FATAL_FAILURE(open(rp::kPrinterPage, {d.get()}));
    EXPECT_EQ(text(pi::kCopiesToPrinter), "5");
    struct Case {
        const char* typed;
        const char* stored;
    } cases[] = {{"12", "12"},
                 {"  42 copies", "42"},
                 {"abc", "1"},        // 0 is written; the control keeps at least one copy
                 {"00000009", "1"},   // at most 7 characters are read
                 {"-3", "1"},
                 {"7", "7"}};
    for (const Case& c : cases) {
        type(pi::kCopiesToPrinter, c.typed);
        ASSERT_EQ(page->apply(), S_OK);
        EXPECT_EQ(read(d.get(), u"CopiesToPrinter"), c.stored) << c.typed;
    }
}

TEST_F(ReportPages, PreviewWindowShowsAndAppliesEveryWindowProperty) {
    Ref<Dispatch> d = control();
    ASSERT_EQ(put(d.get(), u"WindowLeft", variant_i2(10)), S_OK);
    ASSERT_EQ(put(d.get(), u"WindowTop", variant_i2(-20)), S_OK);
    ASSERT_EQ(put(d.get(), u"WindowTitle", variant_bstr(u"Sales")), S_OK);
    ASSERT_EQ(put(d.get(), u"WindowBorderStyle", variant_i4(3)), S_OK);
    ASSERT_EQ(put(d.get(), u"WindowMinButton", variant_bool(false)), S_OK);
    ASSERT_EQ(put(d.get(), u"WindowState", variant_i4(2)), S_OK);
    ASSERT_EQ(put(d.get(), u"WindowShowSearchBtn", variant_bool(true)), S_OK);
    ASSERT_NO_FATAL_FAILURE(open(rp::kPreviewWindowPage, {d.get()}));
    EXPECT_EQ(text(212), "10");
    EXPECT_EQ(text(213), "490");
    EXPECT_EQ(text(214), "-20");
    EXPECT_EQ(text(215), "300");
    EXPECT_EQ(text(216), "Sales");
    for (std::uint32_t r : {217u, 218u, 219u, 220u}) EXPECT_EQ(checked(r), r == 220u) << r;
    EXPECT_TRUE(checked(221));
    EXPECT_FALSE(checked(222));
    EXPECT_TRUE(checked(223));
    EXPECT_EQ(send(236, zvk::ui::CB_GETCURSEL), 2);
    EXPECT_EQ(text(236), "Maximized");
    // The twelve switches by box, with their defaults and the one set.
    struct Switch {
        std::uint32_t id;
        const char16_t* prop;
        bool shown;
    } switches[] = {{224, u"WindowShowCancelBtn", true},      {225, u"WindowShowCloseBtn", false},
                    {226, u"WindowShowExportBtn", true},      {227, u"WindowShowGroupTree", false},
                    {228, u"WindowShowNavigationCtls", true}, {229, u"WindowAllowDrillDown", false},
                    {230, u"WindowShowZoomCtl", true},        {231, u"WindowShowRefreshBtn", false},
                    {232, u"WindowShowSearchBtn", true},      {233, u"WindowShowPrintBtn", true},
                    {234, u"WindowShowPrintSetupBtn", false}, {235, u"WindowShowProgressCtls", true}};
    for (const Switch& s : switches) EXPECT_EQ(checked(s.id), s.shown) << s.id;

    // Every box toggled, the numbers, title, border and state changed.
    for (const Switch& s : switches) send(s.id, zvk::ui::BM_CLICK);
    send(222, zvk::ui::BM_CLICK);
    send(219, zvk::ui::BM_CLICK);
    send(236, zvk::ui::CB_SETCURSEL, 1);
    type(212, "33");
    type(215, "450");
    type(216, "Other");
    ASSERT_EQ(page->apply(), S_OK);
    EXPECT_EQ(read(d.get(), u"WindowLeft"), "33");
    EXPECT_EQ(read(d.get(), u"WindowHeight"), "450");
    EXPECT_EQ(read(d.get(), u"WindowTitle"), "Other");
    EXPECT_EQ(read(d.get(), u"WindowBorderStyle"), "2");
    EXPECT_EQ(read(d.get(), u"WindowMinButton"), "-1");
    EXPECT_EQ(read(d.get(), u"WindowControlBox"), "-1");
    EXPECT_EQ(read(d.get(), u"WindowState"), "1");
    for (const Switch& s : switches) EXPECT_EQ(read(d.get(), s.prop), s.shown ? "0" : "-1") << s.id;

    // A state outside the list shows no entry and applies 0; a border style
    // outside the buttons checks none and stays as it is.
    ASSERT_EQ(put(d.get(), u"WindowState", variant_i4(7)), S_OK);
    ASSERT_EQ(put(d.get(), u"WindowBorderStyle", variant_i4(9)), S_OK);
    ASSERT_NO_FATAL_FAILURE(open(rp::kPreviewWindowPage, {d.get()}));
    EXPECT_EQ(send(236, zvk::ui::CB_GETCURSEL), -1);
    for (std::uint32_t r : {217u, 218u, 219u, 220u}) EXPECT_FALSE(checked(r)) << r;
    ASSERT_EQ(page->apply(), S_OK);
    EXPECT_EQ(read(d.get(), u"WindowState"), "0");
    EXPECT_EQ(read(d.get(), u"WindowBorderStyle"), "9");
}

TEST_F(ReportPages, TextPagesShowAndApplyTheirTexts) {
    Ref<Dispatch> d = control();
    ASSERT_EQ(put(d.get(), u"UserName", variant_bstr(u"clerk")), S_OK);
    ASSERT_EQ(put(d.get(), u"SelectionFormula", variant_bstr(u"{Amount} > 1")), S_OK);
    ASSERT_EQ(put(d.get(), u"BoundReportHeading", variant_bstr(u"Sales")), S_OK);
    ASSERT_EQ(put(d.get(), u"BoundReportFooter", variant_bool(true)), S_OK);

    ASSERT_NO_FATAL_FAILURE(open(rp::kDatabasePage, {d.get()}));
    EXPECT_EQ(text(pi::kUserName), "clerk");
    EXPECT_EQ(text(pi::kConnect), "");
    type(pi::kConnect, "dsn=Sales;uid=clerk");
    type(pi::kUserName, "");
    ASSERT_EQ(page->apply(), S_OK);
    EXPECT_EQ(read(d.get(), u"Connect"), "dsn=Sales;uid=clerk");
    EXPECT_EQ(read(d.get(), u"UserName"), "");  // an empty edit box applies an empty text

    // The formulas are typed on several lines; at most 1023 characters go.
    ASSERT_NO_FATAL_FAILURE(open(rp::kSelectionPage, {d.get()}));
    EXPECT_EQ(text(pi::kSelectionFormula), "{Amount} > 1");
    EXPECT_EQ(page->is_page_dirty(), S_FALSE);
    keys(pi::kGroupSelectionFormula, "{A} > 1\nand {B}x\b");
    EXPECT_EQ(page->is_page_dirty(), S_OK);
    EXPECT_EQ(site->flags_, (std::vector<uint32_t>{PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE}));
    EXPECT_EQ(text(pi::kGroupSelectionFormula), "{A} > 1\r\nand {B}");
    type(pi::kSelectionFormula, std::string(1100, 'f'));
    ASSERT_EQ(page->apply(), S_OK);
    EXPECT_EQ(read(d.get(), u"GroupSelectionFormula"), "{A} > 1\r\nand {B}");
    EXPECT_EQ(read(d.get(), u"SelectionFormula"), std::string(1023, 'f'));

    ASSERT_NO_FATAL_FAILURE(open(rp::kDataBoundPage, {d.get()}));
    EXPECT_EQ(text(pi::kBoundReportHeading), "Sales");
    EXPECT_TRUE(checked(pi::kBoundReportFooter));
    // Space on the focused box toggles it, as a click does.
    keys(pi::kBoundReportFooter, " ");
    EXPECT_FALSE(checked(pi::kBoundReportFooter));
    EXPECT_EQ(page->is_page_dirty(), S_OK);
    type(pi::kBoundReportHeading, "Monthly");
    ASSERT_EQ(page->apply(), S_OK);
    EXPECT_EQ(read(d.get(), u"BoundReportHeading"), "Monthly");
    EXPECT_EQ(read(d.get(), u"BoundReportFooter"), "0");
    // "Save Report As..." asks for a report file in a save dialog of the page.
    dialogs.add_answers("cancel");
    send(pi::kSaveReportAs, zvk::ui::BM_CLICK);
    ASSERT_EQ(dialogs.file_dialogs.size(), 1u);
    EXPECT_TRUE(dialogs.file_dialogs[0].save);
    EXPECT_EQ(dialogs.file_dialogs[0].default_ext, "rpt");
    EXPECT_EQ(dialogs.file_dialogs[0].owner, spy.page);
    ASSERT_EQ(dialogs.file_dialogs[0].filters.size(), 2u);
    EXPECT_EQ(dialogs.file_dialogs[0].filters[0].patterns, "*.rpt");
    // A control without a data control: nothing is written, and the
    // program's message box (the library loaded here has a copy of the
    // dialogs of its own, which no one installs) says why, owned by the page.
    const std::string chosen =
        (std::filesystem::temp_directory_path() / ("zvk_saved_" + std::to_string(::getpid()) + ".rpt")).string();
    dialogs.add_answers("file=" + chosen + ";OK");
    send(pi::kSaveReportAs, zvk::ui::BM_CLICK);
    ASSERT_EQ(dialogs.file_dialogs.size(), 2u);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "No printable fields in control's data");
    EXPECT_EQ(dialogs.boxes[0].caption, "Data-Bound Report");
    EXPECT_EQ(dialogs.boxes[0].owner, spy.page);
    EXPECT_FALSE(std::filesystem::exists(chosen));
}

TEST_F(ReportPages, PutsKeepTheirRulesThroughAPage) {
    // The page writes through the control's interface: a Connect against
    // LogonInfo is refused there, and the rest of the page still applies.
    Ref<Dispatch> d = control();
    ASSERT_EQ(comtest::call(d.get(), u"LogonInfo", DISPATCH_PROPERTYPUT,
                            {variant_i2(0), variant_bstr(u"dsn=x")}),
              S_OK);
    ASSERT_NO_FATAL_FAILURE(open(rp::kDatabasePage, {d.get()}));
    type(pi::kConnect, "dsn=y");
    type(pi::kUserName, "clerk");
    ASSERT_EQ(page->apply(), S_OK);
    EXPECT_EQ(read(d.get(), u"Connect"), "");
    EXPECT_EQ(read(d.get(), u"UserName"), "clerk");
    // A page made before its objects shows them once they are given.
    Ref<PropertyPage> p;
    ASSERT_EQ(create_instance(rp::kDatabasePage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, p.put_void()),
              S_OK);
    ASSERT_EQ(p->set_page_site(site.get()), S_OK);
    ASSERT_EQ(p->activate(desk.frame, PageRect{0, 0, 500, 200}, false), S_OK);
    EXPECT_EQ(p->activate(desk.frame, PageRect{0, 0, 500, 200}, false), E_UNEXPECTED);
    ASSERT_EQ(p->apply(), S_OK);  // nothing to write yet
    Unknown* o = d.get();
    ASSERT_EQ(p->set_objects(1, &o), S_OK);
    EXPECT_EQ(desk.layer.get_window_text(desk.layer.get_dlg_item(spy.page, pi::kUserName)), "clerk");
    ASSERT_EQ(p->deactivate(), S_OK);
    EXPECT_FALSE(desk.layer.is_window(spy.page));
}

// Every page on the toolkit, kept as a picture: each control shows whole
// where its window is (no other covers its middle), and each one-line
// caption has room in its control.
TEST_F(ReportPages, OnTheToolkitEveryPageShowsItsControlsWhole) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::unique_ptr<ui::QtBackend> qt = ui::QtBackend::connect(true);
    if (!qt) GTEST_SKIP() << "no toolkit";
    {
        ui::Ui facade(*qt);
        ui::FacadeWindowLayer layer(facade, true);
        Ref<LendingPageSite> lender = make<LendingPageSite>(&layer);
        Ref<Dispatch> d = control();
        const char* names[] = {"general", "print_to_file", "printer", "preview_window",
                               "database", "selection", "data_bound"};
        const Guid pages[] = {rp::kGeneralPage,  rp::kPrintToFilePage, rp::kPrinterPage, rp::kPreviewWindowPage,
                              rp::kDatabasePage, rp::kSelectionPage,   rp::kDataBoundPage};
        for (size_t n = 0; n < std::size(pages); ++n) {
            SCOPED_TRACE(names[n]);
            Ref<PropertyPage> shown;
            ASSERT_EQ(create_instance(pages[n], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, shown.put_void()),
                      S_OK);
            PageInfo info;
            ASSERT_EQ(shown->get_page_info(&info), S_OK);
            ui::CreateParams p;
            p.style = ui::WS_CAPTION | ui::WS_VISIBLE;
            p.rect = {60, 60, 60 + info.width + 16, 60 + info.height + 16};
            p.text = "Report Properties";
            const ui::Hwnd frame = facade.create_window(p);
            ASSERT_EQ(shown->set_page_site(lender.get()), S_OK);
            Unknown* objects[] = {d.get()};
            ASSERT_EQ(shown->set_objects(1, objects), S_OK);
            ASSERT_EQ(shown->activate(frame, PageRect{8, 8, 8 + info.width, 8 + info.height}, false), S_OK);
            settle_toolkit(facade, *qt);
            const ui::Hwnd dialog = facade.children(frame).front();
            const std::vector<ui::Hwnd> controls = facade.children(dialog);
            EXPECT_GE(controls.size(), 2u);
            const ui::Point origin = facade.client_to_screen(frame, {0, 0});
            for (ui::Hwnd c : controls) {
                const ui::Rect r = facade.get_window_rect(c);
                const std::string text = ui::look::plain_text(facade.get_window_text(c));
                SCOPED_TRACE(text);
                EXPECT_EQ(qt->window_shown_at(frame, {(r.left + r.right) / 2 - origin.x, (r.top + r.bottom) / 2 - origin.y}),
                          c);
                // Room for the caption beside a box, or inside a button.
                if (!text.empty() && text.find('\n') == std::string::npos)
                    EXPECT_LE(qt->text_extent(text, ui::look::font()) + 20, r.width());
            }
            EXPECT_TRUE(qt->save_window_png(frame, std::string("report_page_") + names[n] + "_qt.png"));
            ASSERT_EQ(shown->deactivate(), S_OK);
            facade.destroy_window(frame);
        }
    }
}

// The About box the timer finds among the top-level windows.
ui::Hwnd about_window(ui::Ui& facade) {
    for (ui::Hwnd h : facade.children(0))
        if (facade.get_window_text(h) == rp::kAboutTitle) return h;
    return 0;
}

TEST_F(ReportPages, OnTheToolkitThePagesAnswerThePointerAndKeys) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::unique_ptr<ui::QtBackend> qt = ui::QtBackend::connect(true);
    if (!qt) GTEST_SKIP() << "no toolkit";
    {
        ui::Ui facade(*qt);
        ui::FacadeWindowLayer layer(facade, true);
        ui::CreateParams p;
        p.style = ui::WS_CAPTION | ui::WS_VISIBLE;
        p.rect = {100, 100, 100 + 640, 100 + 420};
        p.text = "Report Properties";
        const ui::Hwnd frame = facade.create_window(p);
        Ref<LendingPageSite> lender = make<LendingPageSite>(&layer);
        Ref<Dispatch> d = control();
        ASSERT_EQ(put(d.get(), u"WindowTitle", variant_bstr(u"Sales")), S_OK);
        auto settle = [&] { settle_toolkit(facade, *qt); };
        ASSERT_EQ(create_instance(rp::kPreviewWindowPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                  page.put_void()),
                  S_OK);
        ASSERT_EQ(page->set_page_site(lender.get()), S_OK);
        Unknown* objects[] = {d.get()};
        ASSERT_EQ(page->set_objects(1, objects), S_OK);
        ASSERT_EQ(page->activate(frame, PageRect{8, 8, 8 + 600, 8 + 400}, false), S_OK);
        std::vector<ui::Hwnd> kids = facade.children(frame);
        ASSERT_EQ(kids.size(), 1u);
        auto item_of = [&](std::uint32_t id) { return facade.get_dlg_item(kids.front(), id); };
        // A click near the control's left edge (a box's), or its right
        // (past an edit box's text, where typing adds to it).
        auto click = [&](std::uint32_t id, bool right = false) {
            const ui::Rect r = facade.get_window_rect(item_of(id));
            const ui::Point at{right ? r.right - 6 : r.left + 6, (r.top + r.bottom) / 2};
            qt->post_click(frame, facade.screen_to_client(frame, at));
            settle();
        };
        settle();
        EXPECT_TRUE(facade.is_window_visible(item_of(216)));
        click(218);  // "Fixed Single"
        click(227);  // the group tree
        click(216, true);
        EXPECT_EQ(facade.get_focus(), item_of(216));
        int delay = 0;
        for (char ch : std::string("Q1")) qt->post_key(frame, uint32_t(std::toupper(ch)), uint32_t(ch), delay += 5);
        for (int i = 0; i < 20 && facade.get_window_text(item_of(216)) != "SalesQ1"; ++i) settle();
        EXPECT_EQ(facade.get_window_text(item_of(216)), "SalesQ1");
        EXPECT_EQ(page->is_page_dirty(), S_OK);
        EXPECT_TRUE(qt->save_window_png(frame, "report_preview_page_qt.png"));
        ASSERT_EQ(page->apply(), S_OK);
        EXPECT_EQ(read(d.get(), u"WindowBorderStyle"), "1");
        EXPECT_EQ(read(d.get(), u"WindowShowGroupTree"), "-1");
        EXPECT_EQ(read(d.get(), u"WindowTitle"), "SalesQ1");
        ASSERT_EQ(page->deactivate(), S_OK);
        page.reset();

        // The About box over the frame, seen while it runs, closed by a
        // click on its OK button.
        Ref<FakeSite> lending = make<FakeSite>(&layer, frame);
        lending->set_ambient(DISPID_AMBIENT_USERMODE, variant_bool(true));
        ASSERT_EQ(query<OleObject>(d.get())->set_client_site(lending.get()), S_OK);
        facade.set_active_window(frame);
        static ui::Ui* shown_on;
        static ui::QtBackend* toolkit;
        static ui::Hwnd about;
        shown_on = &facade;
        toolkit = qt.get();
        about = 0;
        facade.set_timer(0, 0, 50, [](ui::Hwnd, std::uint32_t, std::uintptr_t id, std::uint32_t) {
            shown_on->kill_timer(0, id);
            about = about_window(*shown_on);
            if (!about) return;
            EXPECT_TRUE(toolkit->save_window_png(about, "report_about_box_qt.png"));
            const ui::Rect r = shown_on->get_window_rect(shown_on->get_dlg_item(about, 1));
            const ui::Point at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            toolkit->post_click(about, shown_on->screen_to_client(about, at));
        });
        ASSERT_EQ(comtest::call(d.get(), u"AboutBox", DISPATCH_METHOD, {}), S_OK);
        EXPECT_NE(about, 0u);
        EXPECT_FALSE(facade.is_window(about));
        EXPECT_TRUE(facade.is_window_enabled(frame));
        query<OleObject>(d.get())->set_client_site(nullptr);
    }
}

// ---- the About box ----

TEST_F(ReportPages, TheAboutBoxIsAModalDialogOfTheContainer) {
    Ref<Dispatch> d = control();
    desk.facade.set_active_window(desk.frame);
    struct Seen {
        ui::Hwnd dialog = 0, owner = 0;
        bool owner_enabled = true;
        std::string version;
        std::vector<std::string> frame_calls;  // the frame's, while the dialog runs
    };
    static Seen seen;
    static ui::Ui* facade;
    static std::vector<std::string>* site_log;
    facade = &desk.facade;
    site_log = &control_site->log;
    // The dialog's controls are read while it runs, then it is closed: by
    // its OK button, by Escape, by the window's close.
    for (std::uint32_t how : {0u, 1u, 2u}) {
        SCOPED_TRACE(how);
        seen = Seen{};
        static std::uint32_t closing;
        closing = how;
        desk.facade.set_timer(0, 0, 10, [](ui::Hwnd, std::uint32_t, std::uintptr_t id, std::uint32_t) {
            facade->kill_timer(0, id);
            seen.dialog = about_window(*facade);
            if (!seen.dialog) return;
            seen.owner = facade->get_owner(seen.dialog);
            seen.owner_enabled = facade->is_window_enabled(seen.owner);
            seen.version = facade->get_window_text(facade->get_dlg_item(seen.dialog, rp::kAboutVersionItem));
            seen.frame_calls = *site_log;
            if (closing == 0)
                facade->send_message(facade->get_dlg_item(seen.dialog, 1), zvk::ui::BM_CLICK, 0, 0);
            else if (closing == 1)
                facade->send_message(seen.dialog, ui::WM_KEYDOWN, ui::VK_ESCAPE, 0);
            else
                facade->send_message(seen.dialog, ui::WM_CLOSE, 0, 0);
        });
        control_site->log.clear();
        ASSERT_EQ(comtest::call(d.get(), u"AboutBox", DISPATCH_METHOD, {}), S_OK);
        ASSERT_NE(seen.dialog, 0u);
        // The modal bracket: the frame's modeless windows are off while
        // the dialog runs, and on again once it closed.
        EXPECT_EQ(seen.frame_calls, std::vector<std::string>{"modeless off"});
        EXPECT_EQ(control_site->log, (std::vector<std::string>{"modeless off", "modeless on"}));
        EXPECT_EQ(seen.version, "Lumvale Reports ActiveX Control Version 5.2.0.0\n");
        EXPECT_EQ(seen.owner, desk.frame);
        EXPECT_FALSE(seen.owner_enabled);
        EXPECT_FALSE(desk.facade.is_window(seen.dialog));
        EXPECT_TRUE(desk.facade.is_window_enabled(desk.frame));
    }
    // Without a container that lends its windows there is nothing to show
    // it on: the call does nothing.
    query<OleObject>(d.get())->set_client_site(nullptr);
    ASSERT_EQ(comtest::call(d.get(), u"AboutBox", DISPATCH_METHOD, {}), S_OK);
    EXPECT_EQ(about_window(desk.facade), 0u);
}

}  // namespace

// ---- the frame by keyboard ----

namespace {

// The page the frame shows: the first of the control's pages whose
// dialog is visible, by a control only that page has.
int shown_page(ui::Ui& facade, ui::Hwnd frame) {
    const std::uint32_t marks[] = {pi::kReportFileName, pi::kWindowLeft,         pi::kCopiesToPrinter,
                                   pi::kPrintFileName,  pi::kUserName,           pi::kSelectionFormula,
                                   pi::kBoundReportHeading};
    for (ui::Hwnd h : facade.children(frame)) {
        if (!facade.is_window_visible(h)) continue;
        for (int i = 0; i < 7; ++i)
            if (facade.get_dlg_item(h, marks[i])) return i;
    }
    return -1;
}

}  // namespace

// Ctrl+Tab and Ctrl+PgDn turn to the next page, Ctrl+Shift+Tab and
// Ctrl+PgUp to the one before (round the ends), the keyboard going into
// the page; Enter in a page's field presses OK, which applies and closes.
TEST_F(ReportPages, TheFrameTurnsPagesByKeysAndEnterPressesOK) {
    Ref<Dispatch> d = control();
    static ui::Ui* facade;
    static std::vector<int> shown;
    static int tick;
    static ui::Hwnd frame;
    facade = &desk.facade;
    shown.clear();
    tick = 0;
    frame = 0;
    // Each tick presses (even) or releases (odd) a chord of keys, so the
    // frame reads the modifiers held as it handles the key.
    desk.facade.set_timer(0, 0, 10, [](ui::Hwnd, std::uint32_t, std::uintptr_t id, std::uint32_t) {
        for (ui::Hwnd h : facade->children(0))
            if (facade->get_window_text(h) == "Report Properties") frame = h;
        if (!frame || !facade->is_window(frame) || tick > 30) {
            if (frame && facade->is_window(frame)) facade->send_message(frame, ui::WM_CLOSE, 0, 0);
            facade->kill_timer(0, id);
            return;
        }
        struct Chord {
            std::uint32_t key;
            bool shift;
        };
        static const Chord chords[] = {{ui::VK_TAB, false}, {ui::VK_NEXT, false}, {ui::VK_TAB, true},
                                       {ui::VK_PRIOR, false}, {ui::VK_PRIOR, false}};
        const int n = tick++;
        if (n % 2 == 0) shown.push_back(shown_page(*facade, frame));
        const size_t c = size_t(n / 2);
        if (c < std::size(chords)) {
            const bool down = n % 2 == 0;
            if (down) {
                facade->input_key(ui::VK_CONTROL, true);
                if (chords[c].shift) facade->input_key(ui::VK_SHIFT, true);
                facade->input_key(chords[c].key, true);
            } else {
                facade->input_key(chords[c].key, false);
                if (chords[c].shift) facade->input_key(ui::VK_SHIFT, false);
                facade->input_key(ui::VK_CONTROL, false);
            }
        } else if (c == std::size(chords)) {
            // On the Data-Bound Report page: its heading has the keyboard.
            if (n % 2 == 0) {
                facade->input_key('Q', true, 'Q');
                facade->input_key('Q', false);
            } else {
                facade->input_key(ui::VK_RETURN, true, '\r');
                facade->input_key(ui::VK_RETURN, false);
            }
        }
    });
    Unknown* objects[] = {d.get()};
    ASSERT_EQ(zvk::ctl::show_property_frame(&desk.layer, desk.frame, "Report", objects, rp::kPropertyPages), S_OK);
    // General, Preview Window, Printer, back to Preview Window, General,
    // round to Data-Bound Report.
    ASSERT_GE(shown.size(), 6u);
    EXPECT_EQ(std::vector<int>(shown.begin(), shown.begin() + 6), (std::vector<int>{0, 1, 2, 1, 0, 6}));
    EXPECT_LT(tick, 30) << "Enter did not close the frame";
    EXPECT_EQ(read(d.get(), u"BoundReportHeading"), "Q");
}

// ---- the frame by a person's keys on the toolkit ----

namespace {

// The window a program holds the control in, active, as the frame's owner.
ui::Hwnd open_container(ui::Ui& facade) {
    ui::CreateParams p;
    p.style = ui::WS_CAPTION | ui::WS_VISIBLE;
    p.rect = {40, 40, 40 + 700, 40 + 500};
    p.text = "Container";
    const ui::Hwnd owner = facade.create_window(p);
    facade.set_active_window(owner);
    return owner;
}

// A person at the toolkit's keyboard, one step at a time from a timer of
// the frame's modal loop: each step acts once, then waits (a bounded
// number of ticks, never a time) until what it did shows.
class KeyScript {
  public:
    struct Step {
        std::string what;
        std::function<void()> act;
        std::function<bool()> done;
    };
    // On a desktop the keys are the desktop's own (xdotool), to the active
    // window.
    KeyScript(ui::Ui& facade, ui::QtBackend& qt, bool desktop) : facade_(facade), qt_(qt), desktop_(desktop) {}
    void add(std::string what, std::function<void()> act, std::function<bool()> done) {
        steps_.push_back({std::move(what), std::move(act), std::move(done)});
    }
    // Runs the steps while `frame_title`'s window is up; closes it when a
    // step does not come true.
    void start(const std::string& frame_title) {
        title_ = frame_title;
        facade_.set_timer(0, 0, 20, [this](ui::Hwnd, std::uint32_t, std::uintptr_t id, std::uint32_t) { tick(id); });
    }
    ui::Hwnd frame() const { return frame_; }
    size_t reached() const { return at_; }
    const std::string& failed() const { return failed_; }

    // Keys as the toolkit gives them to the widget that has its window's
    // keyboard: a chord with Ctrl and Shift held or not.
    void chord(std::uint32_t vk, bool ctrl, bool shift) {
        if (desktop_) {
            std::string keys = "xdotool key --delay 40 ";
            keys += ctrl ? "ctrl+" : "";
            keys += shift ? "shift+" : "";
            keys += vk == ui::VK_TAB ? "Tab" : vk == ui::VK_NEXT ? "Next" : vk == ui::VK_PRIOR ? "Prior" : "Return";
            EXPECT_EQ(std::system(keys.c_str()), 0) << keys;
            return;
        }
        if (ctrl) qt_.send_key(frame_, ui::VK_CONTROL, true, false, true);
        if (shift) qt_.send_key(frame_, ui::VK_SHIFT, true, true, ctrl);
        qt_.send_key(frame_, vk, true, shift, ctrl);
        qt_.send_key(frame_, vk, false, shift, ctrl);
        if (shift) qt_.send_key(frame_, ui::VK_SHIFT, false, false, ctrl);
        if (ctrl) qt_.send_key(frame_, ui::VK_CONTROL, false, false, false);
    }
    // Alt with a letter, through the toolkit's queue (its shortcuts, the
    // buttons' mnemonics, see it first).
    void alt(char letter) {
        if (desktop_) {
            EXPECT_EQ(std::system((std::string("xdotool key --delay 40 alt+") + letter).c_str()), 0);
            return;
        }
        qt_.post_key_transition(frame_, ui::VK_MENU, true, 0, false, false, true);
        qt_.post_key_transition(frame_, std::uint32_t(std::toupper(uint8_t(letter))), true,
                                std::uint32_t(std::tolower(uint8_t(letter))), false, false, true);
        qt_.post_key_transition(frame_, std::uint32_t(std::toupper(uint8_t(letter))), false, 0, false, false, true);
        qt_.post_key_transition(frame_, ui::VK_MENU, false, 0, false, false, false);
    }
    // On a desktop the frame is made the active window, as a person's
    // click on it does.
    void activate() {
        if (desktop_)
            EXPECT_EQ(std::system(("xdotool search --sync --onlyvisible --name '^" + title_ + "$' windowactivate --sync")
                                      .c_str()),
                      0);
    }
    // What the frame shows now, kept as a picture: the screen on a desktop.
    void keep(const std::string& tag) {
        if (desktop_) EXPECT_TRUE(qt_.save_screen_png("report_frame_desktop_" + tag + ".png"));
        else EXPECT_TRUE(qt_.save_window_png(frame_, "report_frame_" + tag + "_qt.png"));
    }
    void type(const std::string& text) {
        if (desktop_) {
            EXPECT_EQ(std::system(("xdotool type --delay 40 '" + text + "'").c_str()), 0);
            return;
        }
        for (char ch : text) qt_.post_key(frame_, std::uint32_t(std::toupper(uint8_t(ch))), uint8_t(ch), 0);
    }

  private:
    void tick(std::uintptr_t id) {
        if (!frame_)
            for (ui::Hwnd h : facade_.children(0))
                if (facade_.get_window_text(h) == title_) frame_ = h;
        if (!frame_) return;
        if (!facade_.is_window(frame_) || at_ >= steps_.size()) {
            facade_.kill_timer(0, id);
            return;
        }
        Step& s = steps_[at_];
        if (!acted_) {
            acted_ = true;
            waited_ = 0;
            if (s.act) s.act();
            return;
        }
        if (s.done()) {
            ++at_;
            acted_ = false;
            return;
        }
        if (++waited_ > 400) {
            failed_ = s.what;
            facade_.kill_timer(0, id);
            facade_.send_message(frame_, ui::WM_CLOSE, 0, 0);
        }
    }
    ui::Ui& facade_;
    ui::QtBackend& qt_;
    bool desktop_;
    std::vector<Step> steps_;
    std::string title_;
    ui::Hwnd frame_ = 0;
    size_t at_ = 0;
    bool acted_ = false;
    int waited_ = 0;
    std::string failed_;
};

// The dialog of the page the frame shows.
ui::Hwnd shown_dialog(ui::Ui& facade, ui::Hwnd frame) {
    for (ui::Hwnd h : facade.children(frame))
        if (facade.is_window_visible(h) && facade.get_dlg_item(h, std::uint32_t(ui::IDOK)) == 0 &&
            facade.children(h).size() > 1)
            return h;
    return 0;
}

// The container's layer, keeping the tab bar the frame makes.
class TabBarSpy final : public ForwardingLayer {
  public:
    using ForwardingLayer::ForwardingLayer;
    std::unique_ptr<ui::TabBarPeer> make_tab_bar(ui::Hwnd parent, std::uint32_t id, ui::Rect rect,
                                                 std::uint32_t style) override {
        auto made = in.make_tab_bar(parent, id, rect, style);
        bar = made.get();
        return made;
    }
    ui::TabBarPeer* bar = nullptr;
};

}  // namespace

// The frame on the toolkit, worked by a person's keys as the toolkit hands
// them to its widgets (on a desktop: the desktop's own keys): Ctrl+Tab,
// Ctrl+PgDn, Ctrl+Shift+Tab and Ctrl+PgUp turn pages from an edit box, a
// multi-line box, a radio button and a list (which takes PgUp and PgDn as
// its own otherwise); each letter marked on a page acts on one control only and
// takes the keyboard there (Alt+A is Apply on the Preview Window page,
// Alt+B its "Max Button", Alt+F "To File" on the General page, a label's
// letter the field it names: Alt+H the window's height, Alt+G the group
// selection formula); the last
// tab, scrolled into view, keeps its own width; Enter in a field presses
// OK.
void ReportPages::frame_by_keys(ui::QtBackend* qt, bool desktop) {
    {
        ui::Ui facade(*qt);
        ui::FacadeWindowLayer layer(facade, true);
        TabBarSpy lent{layer};
        const ui::Hwnd owner = open_container(facade);
        Ref<Dispatch> d = control();
        ASSERT_EQ(put(d.get(), u"WindowTitle", variant_bstr(u"Sales")), S_OK);
        const std::string max_button = read(d.get(), u"WindowMaxButton");
        // The tabs' own widths: a bar whose tabs are not stretched.
        std::unique_ptr<ui::TabBarPeer> ragged =
            layer.make_tab_bar(owner, 99, {0, 0, 2000, 30}, ui::WS_CHILD | ui::TCS_RAGGEDRIGHT);
        ASSERT_TRUE(ragged);
        for (const Guid& clsid : rp::kPropertyPages) {
            Ref<PropertyPage> made;
            ASSERT_EQ(create_instance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, made.put_void()), S_OK);
            PageInfo info;
            ASSERT_EQ(made->get_page_info(&info), S_OK);
            ragged->insert(-1, info.title);
        }
        const int last_width = ragged->tab_rect(6).width();
        EXPECT_GT(last_width, 0);

        KeyScript s(facade, *qt, desktop);
        auto page = [&] { return shown_page(facade, s.frame()); };
        auto control_of = [&](std::uint32_t id) { return facade.get_dlg_item(shown_dialog(facade, s.frame()), id); };
        auto focus_is = [&](std::uint32_t id) { return control_of(id) && facade.get_focus() == control_of(id); };
        auto checked = [&](std::uint32_t id) { return facade.send_message(control_of(id), ui::BM_GETCHECK, 0, 0) == 1; };
        bool max_checked = false;
        ui::Rect last_tab, bar_rect;
        bool overflowed = false;
        s.add("the General page, the keyboard in its file name", [&] { s.activate(); },
              [&] { return page() == 0 && focus_is(pi::kReportFileName); });
        s.add("Ctrl+Tab", [&] { s.chord(ui::VK_TAB, true, false); }, [&] { return page() == 1 && focus_is(212); });
        s.add("the Window State list", [&] { facade.set_focus(control_of(236)); }, [&] { return focus_is(236); });
        s.add("Ctrl+PgDn from the list", [&] { s.chord(ui::VK_NEXT, true, false); }, [&] { return page() == 2; });
        s.add("Ctrl+Shift+Tab", [&] { s.chord(ui::VK_TAB, true, true); }, [&] { return page() == 1; });
        s.add("Ctrl+PgUp", [&] { s.chord(ui::VK_PRIOR, true, false); }, [&] { return page() == 0; });
        s.add("Alt+F: To File", [&] { s.alt('f'); }, [&] { return checked(pi::kToFile) && focus_is(pi::kToFile); });
        s.add("Ctrl+PgDn from a radio button", [&] { s.chord(ui::VK_NEXT, true, false); },
              [&] { return page() == 1 && focus_is(212); });
        s.add("the Title field", [&] { facade.set_focus(control_of(216)); }, [&] { return focus_is(216); });
        s.add("typing in it", [&] { s.type("Z"); }, [&] { return facade.get_window_text(control_of(216)) == "SalesZ"; });
        s.add("Alt+A: Apply", [&] {
            max_checked = checked(223);
            s.alt('a');
        }, [&] { return read(d.get(), u"WindowTitle") == "SalesZ"; });
        s.add("Alt+B: Max Button", [&] {
            EXPECT_EQ(checked(223), max_checked) << "Alt+A";
            s.alt('b');
        }, [&] { return checked(223) != max_checked; });
        s.add("Alt+H: the Height field its label names", [&] { s.alt('h'); },
              [&] { return focus_is(pi::kWindowHeight); });
        s.add("the Preview Window page kept", [&] { s.keep("preview_window"); }, [] { return true; });
        s.add("Ctrl+PgUp", [&] { s.chord(ui::VK_PRIOR, true, false); }, [&] { return page() == 0; });
        s.add("Ctrl+PgUp round to Data-Bound Report", [&] { s.chord(ui::VK_PRIOR, true, false); },
              [&] {
                  if (page() != 6 || !focus_is(pi::kBoundReportHeading)) return false;
                  last_tab = lent.bar->tab_rect(6);
                  bar_rect = facade.get_client_rect(lent.bar->hwnd());
                  int sum = 0;
                  for (int i = 0; i < 7; ++i) sum += ragged->tab_rect(i).width();
                  overflowed = sum > bar_rect.width() - 4;
                  return true;
              });
        s.add("Ctrl+Shift+Tab to Selection", [&] { s.chord(ui::VK_TAB, true, true); },
              [&] { return page() == 5 && focus_is(pi::kSelectionFormula); });
        s.add("Alt+G: the group selection formula its label names", [&] { s.alt('g'); },
              [&] { return focus_is(pi::kGroupSelectionFormula); });
        s.add("Ctrl+Tab from a multi-line box", [&] { s.chord(ui::VK_TAB, true, false); },
              [&] { return page() == 6 && focus_is(pi::kBoundReportHeading); });
        s.add("the Data-Bound Report page kept", [&] { s.keep("data_bound"); }, [] { return true; });
        s.add("typing", [&] { s.type("Q"); },
              [&] { return facade.get_window_text(control_of(pi::kBoundReportHeading)) == "Q"; });
        s.add("Enter", [&] { s.chord(ui::VK_RETURN, false, false); }, [&] { return !facade.is_window(s.frame()); });
        s.start("Report Properties");
        Unknown* objects[] = {d.get()};
        ASSERT_EQ(zvk::ctl::show_property_frame(&lent, owner, "Report", objects, rp::kPropertyPages), S_OK);
        EXPECT_EQ(s.failed(), "");
        EXPECT_EQ(read(d.get(), u"BoundReportHeading"), "Q");
        EXPECT_EQ(read(d.get(), u"Destination"), "2");
        EXPECT_EQ(read(d.get(), u"WindowTitle"), "SalesZ");
        EXPECT_NE(read(d.get(), u"WindowMaxButton"), max_button);
        // The last tab shown whole, at its own width.
        EXPECT_GT(last_tab.left, 0);
        EXPECT_LE(last_tab.right, bar_rect.right);
        if (overflowed) EXPECT_EQ(last_tab.width(), last_width);
    }
}

TEST_F(ReportPages, OnTheToolkitTheFrameTakesAPersonsKeys) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::unique_ptr<ui::QtBackend> qt = ui::QtBackend::connect(true);
    if (!qt) GTEST_SKIP() << "no toolkit";
    frame_by_keys(qt.get(), false);
}

// Every letter marked on a page, through the frame on the toolkit: each
// caption's letter is its own on its page (and none is Apply's), and Alt
// with it takes the keyboard to one control, from the bar of tabs: a
// label's to the field the label names (the table below, which covers
// every label with a letter), a radio button's or check box's to itself.
TEST_F(ReportPages, OnTheToolkitEachLetterOfAPageTakesTheKeyboardToItsControl) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::unique_ptr<ui::QtBackend> qt = ui::QtBackend::connect(true);
    if (!qt) GTEST_SKIP() << "no toolkit";
    // The page (in the frame's order), the label's letter, the field.
    struct Labelled {
        int page;
        char letter;
        std::uint32_t field;
    };
    static const Labelled labelled[] = {
        {0, 'r', pi::kReportFileName},     {1, 'l', pi::kWindowLeft},         {1, 'w', pi::kWindowWidth},
        {1, 't', pi::kWindowTop},          {1, 'h', pi::kWindowHeight},       {1, 'i', pi::kWindowTitle},
        {2, 'c', pi::kCopiesToPrinter},    {3, 'n', pi::kPrintFileName},      {3, 't', pi::kPrintFileType},
        {4, 'u', pi::kUserName},           {4, 'c', pi::kConnect},            {5, 's', pi::kSelectionFormula},
        {5, 'g', pi::kGroupSelectionFormula}, {6, 'h', pi::kBoundReportHeading}};
    const char* const tags[] = {"general", "preview_window", "printer", "print_to_file",
                                "database", "selection", "data_bound"};
    {
        ui::Ui facade(*qt);
        ui::FacadeWindowLayer layer(facade, true);
        TabBarSpy lent{layer};
        const ui::Hwnd owner = open_container(facade);
        Ref<Dispatch> d = control();
        KeyScript s(facade, *qt, false);
        auto page = [&] { return shown_page(facade, s.frame()); };
        auto control_of = [&](std::uint32_t id) {
            return facade.get_dlg_item(shown_dialog(facade, s.frame()), id);
        };
        // The page's captions with a letter, as each was pressed.
        struct Caption {
            ui::Hwnd control;
            std::string text;
            char letter;
            ui::Hwnd expected;  // the control Alt with its letter reaches
        };
        std::vector<Caption> captions;
        std::vector<std::pair<int, char>> reached;  // page and letter of each that came true
        size_t next = 0;
        bool pressed = false;
        for (int n = 0; n < 7; ++n) {
            s.add(std::string("Ctrl+Tab to ") + tags[n], [&, n] {
                if (n > 0) s.chord(ui::VK_TAB, true, false);
            }, [&, n] { return page() == n; });
            s.add(std::string("the letters of ") + tags[n],
                  [&, n] {
                      captions.clear();
                      next = 0;
                      pressed = false;
                      std::string letters = "a";  // the frame's Apply
                      for (ui::Hwnd c : facade.children(shown_dialog(facade, s.frame()))) {
                          const std::string text = facade.get_window_text(c);
                          const size_t amp = text.find('&');
                          if (amp == std::string::npos || amp + 1 >= text.size()) continue;
                          const char letter = char(std::tolower(uint8_t(text[amp + 1])));
                          EXPECT_EQ(letters.find(letter), std::string::npos)
                              << tags[n] << ": \"" << text << "\" shares its letter";
                          letters += letter;
                          ui::Hwnd expected = c;
                          for (const Labelled& l : labelled)
                              if (l.page == n && l.letter == letter) expected = control_of(l.field);
                          captions.push_back({c, text, letter, expected});
                      }
                      EXPECT_FALSE(captions.empty()) << tags[n];
                      s.keep(tags[n]);
                  },
                  [&, n] {
                      // One letter at a time, from the bar of tabs, until
                      // each has reached its control.
                      if (next == captions.size()) return true;
                      const Caption& c = captions[next];
                      if (!pressed) {
                          facade.set_focus(lent.bar->hwnd());
                          s.alt(c.letter);
                          pressed = true;
                          return false;
                      }
                      if (facade.get_focus() != c.expected) return false;
                      reached.push_back({n, c.letter});
                      ++next;
                      pressed = false;
                      return false;
                  });
        }
        s.add("the frame closed", [&] { facade.send_message(s.frame(), ui::WM_CLOSE, 0, 0); },
              [&] { return !facade.is_window(s.frame()); });
        s.start("Report Properties");
        Unknown* objects[] = {d.get()};
        ASSERT_EQ(zvk::ctl::show_property_frame(&lent, owner, "Report", objects, rp::kPropertyPages), S_OK);
        EXPECT_EQ(s.failed(), "") << (next < captions.size() ? "at \"" + captions[next].text + "\"" : "");
        // Every label of the table was on its page with its letter.
        for (const Labelled& l : labelled)
            EXPECT_NE(std::find(reached.begin(), reached.end(), std::pair<int, char>{l.page, l.letter}),
                      reached.end())
                << tags[l.page] << " Alt+" << l.letter;
    }
}

// The same on a desktop (the X platform with a window manager, run by
// run_unit_on_desktop), with the desktop's own keys; the screen is kept
// as report_frame_desktop_*.png in the working folder.
TEST_F(ReportPages, OnADesktopTheFrameTakesAPersonsKeys) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || std::string(platform) != "xcb" || !std::getenv("DISPLAY"))
        GTEST_SKIP() << "run on a desktop by run_unit_on_desktop";
    std::unique_ptr<ui::QtBackend> qt = ui::QtBackend::connect(false);
    ASSERT_TRUE(qt) << "no display";
    frame_by_keys(qt.get(), true);
}
