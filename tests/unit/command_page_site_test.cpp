// The property pages of the loaded module shown among a container's own
// windows: the container's site lends its window layer, the page's dialog
// becomes a child of the container's window on that layer, and a person
// edits it with the pointer and the keys (the container's pump dispatches),
// on the headless back end and on the toolkit's display-free platform.
#include <cctype>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

#include "client/command/command_ids.h"
#include "client/command/property_pages.h"
#include "com_test_util.h"
#include "ctl_fake_site.h"
#include "platform/com/activation.h"
#include "platform/com/property_page.h"
#include "platform/com/remote.h"
#include "platform/settings.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/headless/scripted_dialogs.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/window_layer.h"

using namespace zvk::com;
using namespace zvk::command;
using ctltest::LendingPageSite;
namespace ui = zvk::ui;

namespace {

namespace fs = std::filesystem;

std::u16string text_of(Dispatch* d, const char16_t* name) {
    ScopedVariant r, t;
    comtest::call(d, name, DISPATCH_PROPERTYGET, {}, &r);
    if (failed(variant_change_type(&t, &r, 0, VT_BSTR))) return u"?";
    return std::u16string(bstr_view(t.bstr));
}

// A container: a top-level frame window on its own facade, the command
// object and the pages, both made by the registered module library.
class PageSiteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        base = fs::temp_directory_path() / ("zvk_psite_" + std::to_string(::getpid()));
        fs::remove_all(base);
        fs::create_directories(base / "settings");
        zvk::settings_set_root((base / "settings").string());
        ::setenv("ZVK_SETTINGS", (base / "settings").c_str(), 1);
        com_set_runtime_dir((base / "run").string());
        ASSERT_EQ(register_server_library(ZVKOLE_MODULE, false), S_OK);
        ASSERT_EQ(create_instance(kCommandClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, cmd.put_void()),
                  S_OK);
    }
    void TearDown() override {
        page.reset();
        cmd.reset();
        layer.reset();
        facade.reset();
        qt.reset();
        com_set_runtime_dir("");
        ::unsetenv("ZVK_SETTINGS");
        zvk::settings_set_root("");
        fs::remove_all(base);
    }
    // The facade over `backend`, a frame on it, and the page of `clsid`
    // activated inside the frame under a site that lends the facade.
    void open(ui::Backend& backend, bool display, const Guid& clsid) {
        facade = std::make_unique<ui::Ui>(backend);
        layer = std::make_unique<ui::FacadeWindowLayer>(*facade, display);
        ui::CreateParams p;
        p.style = ui::WS_CAPTION | ui::WS_VISIBLE;
        p.rect = {100, 100, 100 + 560, 100 + 230};
        p.text = "M.Command Properties";
        frame = facade->create_window(p);
        site = make<LendingPageSite>(layer.get());
        ASSERT_EQ(create_instance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, page.put_void()), S_OK);
        ASSERT_EQ(page->set_page_site(site.get()), S_OK);
        Unknown* objects[] = {cmd.get()};
        ASSERT_EQ(page->set_objects(1, objects), S_OK);
        ASSERT_EQ(page->activate(frame, PageRect{8, 8, 8 + 542, 8 + 210}, false), S_OK);
        std::vector<ui::Hwnd> kids = facade->children(frame);
        ASSERT_EQ(kids.size(), 1u);
        page_window = kids.front();
    }
    ui::Hwnd field(uint32_t id) { return facade->get_dlg_item(page_window, id); }
    ui::Point centre_of(uint32_t id) {
        ui::Rect r = facade->get_window_rect(field(id));
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void pump() {
        ui::Msg m;
        while (facade->peek_message(m, 0, 0, 0, ui::PM_REMOVE)) {
            facade->translate_message(m);
            facade->dispatch_message(m);
        }
    }

    fs::path base;
    Ref<Dispatch> cmd;
    ui::HeadlessBackend backend;
    std::unique_ptr<ui::QtBackend> qt;
    std::unique_ptr<ui::Ui> facade;
    std::unique_ptr<ui::FacadeWindowLayer> layer;
    ui::Hwnd frame = 0, page_window = 0;
    Ref<LendingPageSite> site;
    Ref<zvk::com::PropertyPage> page;
};

TEST_F(PageSiteTest, TheModulesPageIsMadeOnTheSitesLayerAndTakesKeysAndClicks) {
    open(backend, false, kGeneralPageClsid);
    // The dialog and its controls are the container's windows, at the
    // place asked for, drawn by the container's back end.
    EXPECT_EQ(facade->get_parent(page_window), frame);
    EXPECT_EQ(facade->get_window_rect_in_parent(page_window), (ui::Rect{8, 8, 550, 218}));
    for (uint32_t id = GeneralPage::kCaption; id <= GeneralPage::kExplicitCallType; ++id)
        EXPECT_NE(field(id), 0u) << id;
    EXPECT_EQ(facade->get_window_text(field(GeneralPage::kBufferlen)), "4096");
    bool labelled = false;
    for (ui::Hwnd c : facade->children(page_window)) labelled |= facade->get_window_text(c) == "Server";
    EXPECT_TRUE(labelled);

    // Typing into the Server field (focused as a click would), with a
    // correction; Home takes the caret to the start.
    facade->set_focus(field(GeneralPage::kServer));
    pump();
    EXPECT_EQ(facade->get_focus(), field(GeneralPage::kServer));
    backend.type_text("db1x");
    backend.key_press(ui::VK_BACK, ui::VK_BACK);
    backend.type_text("2");
    backend.key_press(ui::VK_HOME);
    backend.type_text("/");
    pump();
    EXPECT_EQ(facade->get_window_text(field(GeneralPage::kServer)), "/db12");
    EXPECT_EQ(page->is_page_dirty(), S_OK);
    EXPECT_EQ(site->flags_.back(), PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);

    // Tab to "...", whose Space opens the container's file dialog: a name
    // longer than its buffer changes nothing, a chosen file is the Server.
    ui::ScriptedDialogs& dialogs = ui::scripted_dialogs();
    dialogs.set_recording(true);
    dialogs.add_answers("file=/" + std::string(200, 'x') + ";file=/opt/zvk/zvkgui");
    backend.key_press(ui::VK_TAB, '\t');
    pump();
    EXPECT_EQ(facade->get_focus(), field(GeneralPage::kBrowse));
    backend.key_press(ui::VK_SPACE, ' ');
    pump();
    EXPECT_EQ(facade->get_window_text(field(GeneralPage::kServer)), "/db12");
    backend.key_press(ui::VK_SPACE, ' ');
    pump();
    EXPECT_EQ(facade->get_window_text(field(GeneralPage::kServer)), "/opt/zvk/zvkgui");
    ASSERT_FALSE(dialogs.file_dialogs.empty());
    EXPECT_EQ(dialogs.file_dialogs.back().title, "Browse");
    EXPECT_EQ(dialogs.file_dialogs.back().owner, page_window);
    dialogs.set_recording(false);
    dialogs.file_dialogs.clear();

    // Tab on to DoMode and check it; Shift+Tab goes back.
    backend.key_press(ui::VK_TAB, '\t');
    pump();
    backend.key_press(ui::VK_SPACE, ' ');
    pump();
    EXPECT_EQ(facade->get_focus(), field(GeneralPage::kDoMode));
    backend.key_down(ui::VK_SHIFT);
    backend.key_press(ui::VK_TAB, '\t');
    backend.key_up(ui::VK_SHIFT);
    pump();
    EXPECT_EQ(facade->get_focus(), field(GeneralPage::kBrowse));

    // A disabled field takes neither the pointer nor keys.
    EXPECT_FALSE(facade->is_window_enabled(field(GeneralPage::kParams)));
    facade->set_focus(field(GeneralPage::kParams));
    backend.click(ui::MK_LBUTTON, centre_of(GeneralPage::kParams));
    backend.type_text("zz");
    pump();
    EXPECT_NE(facade->get_focus(), field(GeneralPage::kParams));
    EXPECT_EQ(facade->get_window_text(field(GeneralPage::kParams)), "");

    EXPECT_EQ(text_of(cmd.get(), u"Server"), u"");
    ASSERT_EQ(page->apply(), S_OK);
    EXPECT_EQ(text_of(cmd.get(), u"Server"), u"/opt/zvk/zvkgui");
    EXPECT_EQ(text_of(cmd.get(), u"DoMode"), u"-1");
    EXPECT_EQ(site->flags_.back(), PROPPAGESTATUS_CLEAN);
    ASSERT_EQ(page->deactivate(), S_OK);
    EXPECT_TRUE(facade->children(frame).empty());
    EXPECT_TRUE(facade->check_invariants().empty());
}

TEST_F(PageSiteTest, OnTheToolkitThePageIsADialogOfTheContainersWindow) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qt = ui::QtBackend::connect(true);
    if (!qt) GTEST_SKIP() << "no toolkit";
    open(*qt, true, kGeneralPageClsid);
    auto settle = [&] {
        for (int i = 0; i < 5; ++i) {
            qt->wait(10);
            pump();
        }
    };
    settle();
    EXPECT_TRUE(facade->is_window_visible(field(GeneralPage::kType)));

    // Choosing LOCALOLE in the Type list enables Params, where a click
    // and the keys the toolkit delivers type.
    // Clicks through the toolkit's own queue, as a person's.
    auto click = [&](uint32_t id) {
        qt->post_click(frame, facade->screen_to_client(frame, centre_of(id)));
        settle();
    };
    // A choice in the Type list (the toolkit's own list takes a person's
    // choice in ui_dialog_window_test).
    facade->send_message(field(GeneralPage::kType), zvk::ui::CB_SETCURSEL, 0, 0);
    settle();
    EXPECT_EQ(facade->get_window_text(field(GeneralPage::kType)), "0 - LOCALOLE");
    EXPECT_TRUE(facade->is_window_enabled(field(GeneralPage::kParams)));
    click(GeneralPage::kParams);
    EXPECT_EQ(facade->get_focus(), field(GeneralPage::kParams));
    int delay = 0;
    for (char ch : std::string("/x 1"))
        qt->post_key(frame, ch == ' ' ? ui::VK_SPACE : uint32_t(std::toupper(ch)), uint32_t(ch), delay += 5);
    for (int i = 0; i < 20 && facade->get_window_text(field(GeneralPage::kParams)) != "/x 1"; ++i) settle();
    EXPECT_EQ(facade->get_window_text(field(GeneralPage::kParams)), "/x 1");
    EXPECT_TRUE(qt->save_window_png(frame, "command_page_qt.png"));

    ASSERT_EQ(page->apply(), S_OK);
    EXPECT_EQ(text_of(cmd.get(), u"Type"), u"LOCALOLE");
    EXPECT_EQ(text_of(cmd.get(), u"Params"), u"/x 1");
    ASSERT_EQ(page->deactivate(), S_OK);
}

// The TCPIP page on the toolkit: its fields are the toolkit's, the
// password masked, each shown whole (kept as a picture).
TEST_F(PageSiteTest, OnTheToolkitTheTcpipPageMasksThePassword) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qt = ui::QtBackend::connect(true);
    if (!qt) GTEST_SKIP() << "no toolkit";
    ASSERT_EQ(comtest::call(cmd.get(), u"Password", DISPATCH_PROPERTYPUT, {variant_bstr(u"pa55")}), S_OK);
    open(*qt, true, kTcpipPageClsid);
    for (int i = 0; i < 5; ++i) {
        qt->wait(10);
        pump();
    }
    const ui::Hwnd password = field(TcpipPage::kPassword);
    EXPECT_TRUE(facade->is_window_visible(password));
    EXPECT_NE(facade->get_style(password) & ui::ES_PASSWORD, 0u);
    const ui::Point origin = facade->client_to_screen(frame, {0, 0});
    for (ui::Hwnd c : facade->children(page_window)) {
        const ui::Rect r = facade->get_window_rect(c);
        EXPECT_EQ(qt->window_shown_at(frame, {(r.left + r.right) / 2 - origin.x, (r.top + r.bottom) / 2 - origin.y}), c)
            << facade->get_window_text(c);
    }
    EXPECT_TRUE(qt->save_window_png(frame, "command_tcpip_page_qt.png"));
    ASSERT_EQ(page->deactivate(), S_OK);
}

}  // namespace
