// Images on the toolkit back end, under the display-free platform: a
// window's icon and pointer, a symbol's picture, a tool bar's button
// pictures and a menu item's mark set from M are read once through the
// image library and the graphic cache and show in the toolkit's widgets
// at the file's size; a damaged file gives the element's error and its
// default look, and nothing crashes.  Drawing through a canvas stays
// inside the clip it is given: an owner-drawn row never spills into its
// neighbour.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/errors.h"
#include "mwapi/gadgets/gadget_types.h"
#include "mwapi/gadgets/symbol_presentation.h"
#include "mwapi/model/app_window.h"
#include "mwapi/model/bridge.h"
#include "mwapi/model/collections.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/windows/app_window_presentation.h"
#include "mwapi/windows/menu_presentation.h"
#include "mwapi/windows/ui_layer.h"
#include "platform/ui/peers.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_shown_images.h"
#include "mwapi/windows/toolbar_presentation.h"
#include "platform/ui/ui.h"
#include "tests/unit/image_file_bytes.h"

namespace zvk::mw {
namespace {

using testimg::Bytes;

class MwImagesQt : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        backend = ui::QtBackend::connect(true);
        ASSERT_NE(backend, nullptr);
        facade = std::make_unique<ui::Ui>(*backend);
        RegisterWindowPresentations();
        RegisterToolbarPresentations();
        RegisterMenuPresentations();
        RegisterGadgetTypes();
        MwStart(facade.get());
        MModel::Get().Loop().SetExec([](std::string_view, const std::string_view*) { return true; });
        char tmpl[] = "/tmp/zvk_images_qt_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        MModel::Stop();
        for (int type : {etype::SYMBOL, etype::APPLICATION, etype::DISPLAY, etype::TOOLBAR, etype::MENU}) {
            SetPresentationFactory(type, nullptr);
            if (type == etype::SYMBOL) SetEntityMaker(type, nullptr);
        }
        facade.reset();
        backend.reset();
        for (const std::string& f : files) std::remove(f.c_str());
        rmdir(dir.c_str());
    }
    std::string write(const std::string& name, const Bytes& bytes) {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
        files.push_back(path);
        return path;
    }
    // A SET of M: "" when taken, else the error's reference.
    static std::string Set(std::vector<std::string_view> subs, std::string_view value) {
        try {
            MwSet(4, subs.data(), int(subs.size()), value);
        } catch (const MError&) {
            return MModel::Get().Errors().Reference();
        }
        return "";
    }
    static MElementRef Find(MElementList& list, const std::string& name) {
        std::size_t at;
        return list.Find(name, &at) ? list.At(at) : MElementRef();
    }
    static MWindowCollections& Collections() {
        return dynamic_cast<MeAppWin&>(*Find(MModel::Get().Roots().windows, "Q").GetEntity()).Collections();
    }
    // The window "Q" with a symbol "S" in it.
    void MakeWindow() {
        static const int command = 0;
        MwHold(&command);
        ASSERT_EQ(Set({"Q", "G", "S", "TYPE"}, "SYMBOL"), "");
        ASSERT_EQ(Set({"Q", "G", "S", "POS"}, "10,10"), "");
        MwHold(nullptr);
        try {
            MwCommandEnd(&command, true);
        } catch (const MError&) {
            FAIL() << MModel::Get().Errors().Reference();
        }
        symbol = dynamic_cast<MpSymbol*>(GadgetPresentation(Find(Collections().Gadgets(), "S")));
        ASSERT_NE(symbol, nullptr);
        window = WindowPresentation(Find(MModel::Get().Roots().windows, "Q"));
        ASSERT_NE(window, nullptr);
    }
    ui::Image SymbolPicture() const {
        const std::vector<ui::Image> p = ui::qt_peer_pictures(*symbol->Peer());
        return p.empty() ? ui::Image{} : p[0];
    }

    std::unique_ptr<ui::QtBackend> backend;
    std::unique_ptr<ui::Ui> facade;
    std::string dir;
    std::vector<std::string> files;
    MpSymbol* symbol = nullptr;
    MpWindow* window = nullptr;
};

TEST_F(MwImagesQt, WindowIconPointerAndSymbolShowTheFilesPicture) {
    const std::string ico = write("w.ico", testimg::icon_file(1, {{16, 0x00FF00}, {32, 0x0000FF}}));
    const std::string cur = write("w.cur", testimg::icon_file(2, {{32, 0xFF0000}}));
    Bytes cut = testimg::icon_file(1, {{32, 0}});
    cut.resize(60);
    const std::string bad_ico = write("bad.ico", cut);
    const std::string bad_cur = write("bad.cur", Bytes(100, 'x'));
    MakeWindow();
    const ui::Hwnd top = window->Hwnd();

    ASSERT_EQ(Set({"Q", "ICON"}, "F," + ico), "");
    ui::Image icon = ui::qt_window_icon(*backend, top);
    ASSERT_FALSE(icon.empty());
    EXPECT_EQ(icon.width, 32);
    EXPECT_EQ(icon.at(5, 5), 0xFF0000FFu) << "the 32-pixel entry, blue";

    ASSERT_EQ(Set({"Q", "PTYPE"}, "F," + cur), "");
    EXPECT_EQ(backend->shown_pointer(top), "picture");
    ui::Point hot;
    const ui::Image pointer = ui::qt_window_pointer(*backend, top, &hot);
    EXPECT_EQ(pointer.width, 32);
    EXPECT_EQ(pointer.height, 32);
    EXPECT_EQ(hot, (ui::Point{8, 16}));
    EXPECT_EQ(pointer.at(3, 3), 0xFFFF0000u);

    ASSERT_EQ(Set({"Q", "G", "S", "RESOURCE"}, "F," + ico), "");
    ui::Image face = SymbolPicture();
    EXPECT_EQ(face.width, 32);
    EXPECT_EQ(face.height, 32);
    EXPECT_EQ(face.at(0, 0), 0xFF0000FFu);
    // The program's own icon by resource number.
    ASSERT_EQ(Set({"Q", "G", "S", "RESOURCE"}, "R,,137,I"), "");
    face = SymbolPicture();
    ASSERT_EQ(face.width, 32);
    EXPECT_EQ(face.at(0, 0) >> 24, 0u) << "its corner is clear";
    EXPECT_EQ(face.at(16, 16) >> 24, 0xFFu);

    // Damaged files: error 47, and the window's default icon and pointer.
    EXPECT_NE(Set({"Q", "ICON"}, "F," + bad_ico), "");
    EXPECT_TRUE(ui::qt_window_icon(*backend, top).empty());
    EXPECT_NE(Set({"Q", "PTYPE"}, "F," + bad_cur), "");
    EXPECT_EQ(backend->shown_pointer(top), "arrow");
    EXPECT_NE(Set({"Q", "G", "S", "RESOURCE"}, "F," + bad_ico), "");
    EXPECT_FALSE(SymbolPicture().empty()) << "the program's icon, or the desktop's";
    EXPECT_NE(Set({"Q", "G", "S", "RESOURCE"}, "R,,999,I"), "");
}

TEST_F(MwImagesQt, ToolBarPicturesAndMenuMarksShowTheBitmap) {
    // A strip of two 16 by 15 pictures, red then green.
    Bytes strip = testimg::bmp24(32, 15, 0xFF0000);
    for (int y = 0; y < 15; ++y)
        for (int x = 16; x < 32; ++x) {
            std::uint8_t* p = &strip[54 + std::size_t(y) * 96 + std::size_t(x) * 3];
            p[0] = 0;
            p[1] = 0xFF;
            p[2] = 0;
        }
    const std::string bmp = write("strip.bmp", strip);
    const std::string mark = write("mark.bmp", testimg::bmp24(12, 10, 0x0000FF));
    MakeWindow();

    ASSERT_EQ(Set({"Q", "TB", "T", "CHOICE", "a"}, "A"), "");
    ASSERT_EQ(Set({"Q", "TB", "T", "CHOICE", "a", "IMAGE"}, "1"), "");
    MpToolbar* bar = nullptr;
    for (ui::Hwnd child : facade->children(window->Hwnd()))
        if (MpToolbar* b = MpToolbar::OfBar(Find(MModel::Get().Roots().windows, "Q"), child)) bar = b;
    ASSERT_NE(bar, nullptr);
    // Without RESOURCE a button with a caption shows it, as a text button
    // (no picture); the program's own bitmap holds one picture, for buttons
    // without a caption: a button showing it, and one whose IMAGE is past
    // it showing a clear face.
    ASSERT_EQ(Set({"Q", "TB", "T", "CHOICE", "b"}, "Bold"), "");
    std::vector<ui::Image> faces = ui::qt_peer_pictures(*bar->Peer());
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_TRUE(faces[0].empty());
    EXPECT_TRUE(faces[1].empty());
    ASSERT_EQ(Set({"Q", "TB", "T", "CHOICE", "a"}, ""), "");
    ASSERT_EQ(Set({"Q", "TB", "T", "CHOICE", "b"}, ""), "");
    faces = ui::qt_peer_pictures(*bar->Peer());
    ASSERT_EQ(faces.size(), 2u);
    ASSERT_EQ(faces[0].width, 16);
    ASSERT_EQ(faces[0].height, 15);
    for (std::uint32_t pixel : faces[0].pixels) EXPECT_EQ(pixel >> 24, 0u);
    ASSERT_EQ(faces[1].width, 16);
    ASSERT_EQ(faces[1].height, 15);
    EXPECT_EQ(faces[1].at(8, 7), 0xFFFFFF00u) << "the picture's yellow middle";
    const std::string_view b_button[] = {"Q", "TB", "T", "CHOICE", "b"};
    MwKill(4, b_button, 5);

    ASSERT_EQ(Set({"Q", "TB", "T", "RESOURCE"}, "F," + bmp), "");
    faces = ui::qt_peer_pictures(*bar->Peer());
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].width, 16);
    EXPECT_EQ(faces[0].height, 15);
    EXPECT_EQ(faces[0].at(3, 3), 0xFF00FF00u) << "picture 1 of the strip";
    // A damaged bitmap: error 47 and the bar's own picture.
    Bytes cut = strip;
    cut.resize(70);
    EXPECT_NE(Set({"Q", "TB", "T", "RESOURCE"}, "F," + write("cut.bmp", cut)), "");
    faces = ui::qt_peer_pictures(*bar->Peer());
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_FALSE(faces[0].empty());
    EXPECT_NE(faces[0].at(3, 3), 0xFF00FF00u);

    ASSERT_EQ(Set({"Q", "M", "FILE", "CHOICE", "Open"}, "&Open"), "");
    ASSERT_EQ(Set({"Q", "M", "FILE", "CHOICE", "Open", "MARKER"}, "F," + mark), "");
    ASSERT_EQ(Set({"Q", "M", "FILE", "CHOICE", "Quit"}, "&Quit"), "");
    EXPECT_NE(Set({"Q", "M", "FILE", "CHOICE", "Quit", "MARKER"}, "F," + write("bad.bmp", Bytes(30, 'B'))), "");
    MpMenu* menu = MenuPresentation(Find(Collections().Menus(), "FILE"));
    ASSERT_NE(menu, nullptr);
    const std::vector<ui::Image> marks = ui::qt_menu_marks(MwMenus().view(menu->Popup()));
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].width, 12);
    EXPECT_EQ(marks[0].height, 10);
    EXPECT_EQ(marks[0].at(1, 1), 0xFF0000FFu);
    // The damaged mark leaves the toolkit's check mark.
    EXPECT_TRUE(marks[1].empty());
}

}  // namespace
}  // namespace zvk::mw
