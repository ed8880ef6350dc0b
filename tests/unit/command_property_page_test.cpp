// The M.Command object's property pages through the object layer: the
// object lists its pages, a container creates each by its class (from the
// module library, as any container does), gives it a site and objects,
// activates it in a window, drives its controls with messages and applies.
#include <filesystem>
#include <optional>
#include <gtest/gtest.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "client/command/command_ids.h"
#include "client/command/command_object.h"
#include "client/command/module_bitmaps.h"
#include "client/command/property_page_object.h"
#include "client/command/property_pages.h"
#include "com_test_util.h"
#include "platform/com/activation.h"
#include "platform/com/property_page.h"
#include "platform/com/remote.h"
#include "platform/settings.h"
#include "platform/ui/headless/headless_backend.h"

using namespace zvk::com;
using namespace zvk::command;
namespace ui = zvk::ui;

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kBmSetCheck = 0x00F1;
constexpr uint32_t kCbSetCurSel = 0x014E;

// A container's site: what the page reported, in order.
class RecordingSite final : public Object<PropertyPageSite> {
  public:
    HRESULT on_status_change(uint32_t flags) override {
        flags_.push_back(flags);
        return S_OK;
    }
    HRESULT get_locale_id(uint32_t* lcid) override {
        *lcid = LOCALE_USER_DEFAULT;
        return S_OK;
    }
    // The tests read back() as the latest report, and an empty list as proof that the page has
    // reported nothing yet.
    std::vector<uint32_t> flags_;
};

// Converts whatever type the property has to a string, so numbers and booleans compare as text
// too: a Bufferlen of 4096 reads as "4096". A value that cannot be converted gives "?", which none
// of the tests expect.
std::u16string text_of(Dispatch* d, const char16_t* name) {
    ScopedVariant r, t;
    comtest::call(d, name, DISPATCH_PROPERTYGET, {}, &r);
    if (failed(variant_change_type(&t, &r, 0, VT_BSTR))) return u"?";
    return std::u16string(bstr_view(t.bstr));
}

class PagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // directories. The remove_all that follows clears leftovers from an earlier process with
        // the same id.
        base = fs::temp_directory_path() / ("zvk_mpages_" + std::to_string(::getpid()));
        fs::remove_all(base);
        fs::create_directories(base / "settings");
        zvk::settings_set_root((base / "settings").string());
        // The module library has its own copy of the settings code: it
        // finds the same root through the environment.
        ::setenv("ZVK_SETTINGS", (base / "settings").c_str(), 1);
        com_set_runtime_dir((base / "run").string());
        // Pages made inside the test program open their windows in this layer, which is what lets
        // page_window() and field() find them. It has to be set before a page is activated.
        set_page_window_layer(&window_layer);
        parent = window_layer.create_window(ui::CreateParams{});
    }
    void TearDown() override {
        // The layer is a member of the fixture and dies with it, so the global pointer to it must
        // be dropped first.
        set_page_window_layer(nullptr);
        com_set_runtime_dir("");
        ::unsetenv("ZVK_SETTINGS");
        zvk::settings_set_root("");
        fs::remove_all(base);
    }
    // Uses the factory linked into the test rather than the registered library, so a test may cast
    // the result to CommandObject and look at its state.
    Ref<Dispatch> new_command() {
        Ref<Dispatch> d;
        make_command_factory()->create_instance(nullptr, IID_IDispatch, d.put_void());
        return d;
    }
    // A page made by its class, through the object layer.
    Ref<zvk::com::PropertyPage> page_of(const Guid& clsid) {
        Ref<ClassFactory> f = make_page_factory(clsid);
        Ref<zvk::com::PropertyPage> p;
        EXPECT_EQ(f->create_instance(nullptr, IID_IPropertyPage, p.put_void()), S_OK);
        return p;
    }
    ui::Hwnd field(ui::Hwnd page_window, uint32_t id) { return window_layer.get_dlg_item(page_window, id); }
    // Takes the last child the layer lists under parent, or 0 when there is none. The answer is
    // clear only while a single page is active, and it must be asked for again after a page is
    // deactivated and activated.
    ui::Hwnd page_window() {
        ui::Hwnd child = 0;
        for (ui::Hwnd h : window_layer.children(parent)) child = h;
        return child;
    }

    fs::path base;
    // Must stay declared before window_layer, which is constructed from it: members are built in
    // declaration order and destroyed in reverse.
    ui::HeadlessBackend backend;
    ui::Ui window_layer{backend};
    ui::Hwnd parent = 0;
};

TEST_F(PagesTest, TheObjectListsItsPagesAndEachIsMadeByItsClass) {
    Ref<Dispatch> cmd = new_command();
    Ref<SpecifyPropertyPages> spec;
    ASSERT_EQ(cmd->query_interface(IID_ISpecifyPropertyPages, spec.put_void()), S_OK);
    std::vector<Guid> pages;
    ASSERT_EQ(spec->get_pages(&pages), S_OK);
    // Stops the test here on a wrong count, since the next lines index the vector.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0], kGeneralPageClsid);
    EXPECT_EQ(pages[1], kTcpipPageClsid);
    struct Case {
        Guid clsid;
        const char* title;
        const char* doc;
    } cases[] = {{kGeneralPageClsid, "General", "ZVK-OLE General Property Page"},
                 {kTcpipPageClsid, "TCPIP", "ZVK-OLE TCPIP Property Page"}};
    for (const Case& c : cases) {
        // The page gets neither site, objects nor window here: its title and size must be
        // available before any of them, as a container needs them to lay out its frame.
        Ref<zvk::com::PropertyPage> p = page_of(c.clsid);
        PageInfo info;
        ASSERT_EQ(p->get_page_info(&info), S_OK);
        EXPECT_EQ(info.title, c.title);
        EXPECT_EQ(info.doc_string, c.doc);
        EXPECT_EQ(info.width, 542);
        EXPECT_EQ(info.height, 210);
    }
    // The command's own class is not a page, so the page factory function returns an empty
    // reference for it.
    EXPECT_FALSE(make_page_factory(kCommandClsid));
}

TEST_F(PagesTest, GeneralPageAppliesASelectionAndTypingToTheObject) {
    Ref<Dispatch> cmd = new_command();
    Ref<RecordingSite> site = make<RecordingSite>();
    Ref<zvk::com::PropertyPage> p = page_of(kGeneralPageClsid);
    ASSERT_EQ(p->set_page_site(site.get()), S_OK);
    Unknown* objects[] = {cmd.get()};
    // Objects are given before activation because the fields are filled from them when the window
    // is made; the "4096" below is the object's buffer length.
    ASSERT_EQ(p->set_objects(1, objects), S_OK);
    ASSERT_EQ(p->activate(parent, PageRect{0, 0, 542, 210}, false), S_OK);
    // A page has one window at a time: a second activation without a deactivate is refused.
    EXPECT_EQ(p->activate(parent, PageRect{}, false), E_UNEXPECTED);
    ui::Hwnd w = page_window();
    ASSERT_NE(w, 0u);
    EXPECT_EQ(window_layer.get_window_text(field(w, GeneralPage::kBufferlen)), "4096");
    // S_FALSE means clean. Filling the fields during activation must not count as an edit, nor
    // reach the site.
    EXPECT_EQ(p->is_page_dirty(), S_FALSE);
    EXPECT_TRUE(site->flags_.empty());

    // Selecting "0 - LOCALOLE" swaps the enabled fields and dirties the page.
    window_layer.send_message(field(w, GeneralPage::kType), kCbSetCurSel, 0, 0);
    EXPECT_FALSE(window_layer.is_window_enabled(field(w, GeneralPage::kBufferlen)));
    EXPECT_TRUE(window_layer.is_window_enabled(field(w, GeneralPage::kParams)));
    EXPECT_EQ(p->is_page_dirty(), S_OK);
    ASSERT_FALSE(site->flags_.empty());
    EXPECT_EQ(site->flags_.back(), PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
    window_layer.set_window_text(field(w, GeneralPage::kParams), "+ZVKDBXX=a.zvk");
    window_layer.set_window_text(field(w, GeneralPage::kBufferlen), "1");  // disabled: nothing typed
    window_layer.send_message(field(w, GeneralPage::kDoMode), kBmSetCheck, 1, 0);
    EXPECT_EQ(window_layer.get_window_text(field(w, GeneralPage::kBufferlen)), "4096");

    // Nothing reaches the object before the apply.
    EXPECT_EQ(text_of(cmd.get(), u"Type"), u"TCPIP");
    ASSERT_EQ(p->apply(), S_OK);
    EXPECT_EQ(text_of(cmd.get(), u"Type"), u"LOCALOLE");
    EXPECT_EQ(text_of(cmd.get(), u"Params"), u"+ZVKDBXX=a.zvk");
    EXPECT_EQ(text_of(cmd.get(), u"Bufferlen"), u"4096");
    // VARIANT_TRUE is -1, so the box checked with 1 above reads back as "-1" and not "1".
    EXPECT_EQ(text_of(cmd.get(), u"DoMode"), u"-1");
    EXPECT_TRUE(static_cast<CommandObject*>(cmd.get())->state().changed);
    // Apply tells the site that the page is clean again, so the last report changes from dirty
    // with validate to clean.
    EXPECT_EQ(site->flags_.back(), PROPPAGESTATUS_CLEAN);
    EXPECT_EQ(p->is_page_dirty(), S_FALSE);

    // Hiding keeps the window and only makes it invisible; deactivate destroys it, after which
    // show has nothing to work on and fails.
    ASSERT_EQ(p->show(ui::SW_HIDE), S_OK);
    EXPECT_FALSE(window_layer.is_window_visible(w));
    ASSERT_EQ(p->deactivate(), S_OK);
    EXPECT_FALSE(window_layer.is_window(w));
    EXPECT_EQ(p->show(ui::SW_SHOW), E_UNEXPECTED);
    // Activated again, it shows what the object now holds.
    ASSERT_EQ(p->activate(parent, PageRect{0, 0, 542, 210}, false), S_OK);
    // The old handle is dead, so the window is looked up again. The list shows the entry with its
    // number, "0 - LOCALOLE", while the property holds only "LOCALOLE".
    EXPECT_EQ(window_layer.get_window_text(field(page_window(), GeneralPage::kType)), "0 - LOCALOLE");
}

TEST_F(PagesTest, TcpipPageAppliesToEveryObjectAndRefusesOthers) {
    Ref<Dispatch> first = new_command(), second = new_command();
    Ref<zvk::com::PropertyPage> p = page_of(kTcpipPageClsid);
    Unknown* objects[] = {first.get(), second.get()};
    ASSERT_EQ(p->set_objects(2, objects), S_OK);
    // The rectangle is given by its edges, not by a size: 552 - 10 = 542 wide and 220 - 10 = 210
    // high, the page's own size at an offset.
    ASSERT_EQ(p->activate(parent, PageRect{10, 10, 552, 220}, false), S_OK);
    ui::Hwnd w = page_window();
    window_layer.set_window_text(field(w, TcpipPage::kPort), "1972");
    window_layer.set_window_text(field(w, TcpipPage::kUsername), "bob");
    ASSERT_EQ(p->apply(), S_OK);
    for (Dispatch* d : {first.get(), second.get()}) {
        EXPECT_EQ(text_of(d, u"Port"), u"1972");
        EXPECT_EQ(text_of(d, u"Username"), u"bob");
    }
    // An object that is not a command object is refused and the old
    // objects stay.
    Ref<RecordingSite> stranger = make<RecordingSite>();
    // A site is a valid object with reference counting but lacks the command interface, so the
    // refusal comes from the interface query and not from a null pointer.
    Unknown* wrong[] = {stranger.get()};
    EXPECT_EQ(p->set_objects(1, wrong), E_NOINTERFACE);
    EXPECT_EQ(p->set_objects(1, nullptr), E_POINTER);
    // The page is still active, and that is checked before the parent handle. Only after the
    // deactivate below does the same bad handle give E_INVALIDARG.
    EXPECT_EQ(p->activate(0xFFFF, PageRect{}, false), E_UNEXPECTED);
    ASSERT_EQ(p->deactivate(), S_OK);
    EXPECT_EQ(p->activate(0xFFFF, PageRect{}, false), E_INVALIDARG);
}

TEST_F(PagesTest, TheModuleMakesThePagesByTheirClasses) {
    // As a container does: the classes come from the registered library,
    // whose pages make a window layer of their own.
    ASSERT_EQ(register_server_library(ZVKOLE_MODULE, false), S_OK);
    Ref<Dispatch> cmd;
    ASSERT_EQ(create_instance(kCommandClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, cmd.put_void()),
              S_OK);
    for (const Guid& clsid : {kGeneralPageClsid, kTcpipPageClsid}) {
        Ref<zvk::com::PropertyPage> p;
        ASSERT_EQ(create_instance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, p.put_void()),
                  S_OK);
        Unknown* objects[] = {cmd.get()};
        ASSERT_EQ(p->set_objects(1, objects), S_OK);
        // The library has a window layer of its own, where the test's parent handle would mean
        // nothing, so the page is activated without a parent.
        ASSERT_EQ(p->activate(0, PageRect{0, 0, 542, 210}, false), S_OK);
        ASSERT_EQ(p->apply(), S_OK);
        ASSERT_EQ(p->deactivate(), S_OK);
    }
    // Applying the unchanged pages wrote the object's own values back.
    EXPECT_EQ(text_of(cmd.get(), u"Type"), u"TCPIP");
    // The port passes through a text field and back, so this also checks that the number survives
    // both conversions.
    EXPECT_EQ(text_of(cmd.get(), u"Port"), u"1666");
}

}  // namespace

namespace {

// The colour a recorded drawing leaves at a pixel: the last fill over it
// (white when none).
ui::Colour colour_at(const std::vector<ui::DrawOp>& ops, int x, int y) {
    ui::Colour c{255, 255, 255};
    // Runs through the whole list without stopping at the first hit, because a later fill covers
    // an earlier one.
    for (const ui::DrawOp& op : ops)
        if (op.kind == ui::DrawOp::kFill && op.rect.contains({x, y})) c = op.foreground;
    return c;
}

TEST_F(PagesTest, TheModulesObjectPaintsItsFacePictureStretchedOnTheContainersCanvas) {
    ASSERT_EQ(register_server_library(ZVKOLE_MODULE, false), S_OK);
    Ref<ViewObject> view;
    ASSERT_EQ(create_instance(kCommandClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IViewObject, view.put_void()),
              S_OK);
    ui::Canvas* canvas = window_layer.canvas(parent);
    ASSERT_NE(canvas, nullptr);
    // The expected colours come from decoding the same picture here, so the test holds no colour
    // values of its own.
    const std::optional<Bitmap> picture = decode_xpm(module_bitmap_xpm(kFaceBitmap));
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, 24);

    // Twice the picture's size: every picture pixel is a 2 by 2 block, and
    // nothing is drawn outside the rectangle.
    backend.clear_drawing(parent);
    // 58 - 10 and 68 - 20 are both 48, twice the 24 pixels of the picture.
    const ui::Rect face{10, 20, 58, 68};
    ASSERT_EQ(view->draw(DVASPECT_CONTENT, canvas, face), S_OK);
    const std::vector<ui::DrawOp>& ops = backend.drawing(parent);
    for (const ui::DrawOp& op : ops) {
        // Text would mean that the face drawn without a picture was used instead.
        EXPECT_NE(op.kind, ui::DrawOp::kText);
        EXPECT_EQ(op.kind == ui::DrawOp::kFill && (op.rect.left < face.left || op.rect.top < face.top ||
                                                   op.rect.right > face.right || op.rect.bottom > face.bottom),
                  false);
    }
    for (auto [x, y] : {std::pair{0, 0}, {23, 23}, {4, 3}, {11, 9}, {3, 16}, {8, 20}, {10, 2}, {12, 18}}) {
        const uint32_t rgb = picture->at(x, y);
        // Red is in bits 16 to 23, green in 8 to 15 and blue in the lowest 8; the casts cut off
        // the rest. 0x123456 gives 0x12, 0x34, 0x56.
        const ui::Colour want{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
        // Checks two opposite corners of each block: picture pixel 4,3 must colour canvas pixels
        // 18,26 and 19,27.
        for (auto [dx, dy] : {std::pair{0, 0}, {1, 1}})
            EXPECT_EQ(colour_at(ops, face.left + 2 * x + dx, face.top + 2 * y + dy), want) << x << "," << y;
    }
    // The picture has the border, the letter and the prompt in colours of
    // their own: the checks above are not all one colour.
    EXPECT_NE(picture->at(0, 0), picture->at(4, 3));
    EXPECT_NE(picture->at(4, 3), picture->at(3, 16));

    // Stretched unevenly, the picture still covers the whole rectangle.
    backend.clear_drawing(parent);
    // 37 is not a multiple of 24, so the columns cannot all be equally wide. A gap left by
    // rounding would show up as the white that colour_at gives for an unpainted pixel.
    const ui::Rect odd{0, 0, 37, 29};
    ASSERT_EQ(view->draw(DVASPECT_CONTENT, canvas, odd), S_OK);
    const uint32_t border = picture->at(0, 0);
    const ui::Colour edge{uint8_t(border >> 16), uint8_t(border >> 8), uint8_t(border)};
    for (int x = 0; x < odd.right; ++x) {
        EXPECT_EQ(colour_at(backend.drawing(parent), x, 0), edge);
        EXPECT_EQ(colour_at(backend.drawing(parent), x, odd.bottom - 1), edge);
    }
    EXPECT_EQ(view->draw(2, canvas, face), DV_E_DVASPECT);
    EXPECT_EQ(view->draw(DVASPECT_CONTENT, nullptr, face), E_INVALIDARG);
}

TEST_F(PagesTest, WithoutItsPictureTheFaceIsAFrameWithTheNameCentred) {
    ui::Canvas* canvas = window_layer.canvas(parent);
    ASSERT_NE(canvas, nullptr);
    backend.clear_drawing(parent);
    const ui::Rect face{10, 10, 110, 50};
    draw_face(*canvas, face, nullptr);
    bool framed = false;
    // Stays empty unless the name is drawn, which the assertion after the loop relies on.
    ui::Rect text;
    for (const ui::DrawOp& op : backend.drawing(parent)) {
        framed |= op.kind == ui::DrawOp::kFrame && op.rect == face;
        if (op.kind == ui::DrawOp::kText && op.text == "ZVKOLE") text = op.rect;
    }
    EXPECT_TRUE(framed);
    ASSERT_FALSE(text.empty());
    // Centred means equal margins on opposite sides: in this face, 100 wide, a text 40 wide would
    // run from 40 to 80 and leave 30 on each side.
    EXPECT_EQ(text.left - face.left, face.right - text.right);
    EXPECT_EQ(text.top - face.top, face.bottom - text.bottom);
}

}  // namespace
