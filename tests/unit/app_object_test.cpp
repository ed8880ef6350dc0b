// The application object through the object layer, as a client reaches
// it: made from its registered class, its members by name and DISPID, the
// HIMETRIC conversion, and pictures of bitmap files that outlive the
// object that loaded them.
#include "mwapi/model/app_object.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "com_test_util.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/settings.h"

namespace zvk::mw {
namespace {

using namespace zvk::com;

// Writes a bitmap file header of the given pixel size (no pixel data: only
// the header is read).
void write_bitmap(const std::string& path, std::int32_t w, std::int32_t h, std::uint32_t info = 40) {
    // The 54 bytes are a 14-byte file header and a 40-byte information header. Whatever put32 does
    // not set stays zero, and the whole buffer is written even when info names a shorter header.
    unsigned char b[54] = {'B', 'M'};
    auto put32 = [&](int at, std::uint32_t v) {
        // Low byte first, whatever the host's byte order: 0x0014000A is stored as 0A 00 14 00.
        for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
    };
    put32(14, info);
    if (info == 12) {  // the oldest header: 16-bit sizes
        // Width in the low half and height in the high half, so that one put32 fills the two
        // fields at 18 and 20: 10 by 20 gives 0x0014000A.
        put32(18, std::uint32_t(w & 0xFFFF) | std::uint32_t(h & 0xFFFF) << 16);
    } else {
        put32(18, std::uint32_t(w));
        put32(22, std::uint32_t(h));
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b), sizeof b);
}

class AppObjectTest : public ::testing::Test {
  protected:
    void SetUp() override {
        before_ = settings_root();
        // The process id keeps test processes running at the same time out of each other's folder,
        // which TearDown removes whole.
        dir_ = std::filesystem::temp_directory_path() / ("app_object_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        // The root moves before the class is registered, and TearDown revokes the class before
        // moving it back, so both steps work on the same temporary settings tree.
        settings_set_root((dir_ / "settings").string());
        ASSERT_EQ(MwAppObjectRegister(), S_OK);
    }
    void TearDown() override {
        MwAppObjectRevoke();
        settings_set_root(before_);
        std::filesystem::remove_all(dir_);
    }
    Ref<Dispatch> Make() {
        Dispatch* d = nullptr;
        EXPECT_EQ(create_instance(kAppObjectClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                  reinterpret_cast<void**>(&d)),
                  S_OK);
        // The Ref takes over the reference that create_instance handed out. When it goes out of
        // scope the object goes too, which the MwAppObjectsAlive checks rely on.
        return Ref<Dispatch>::adopt(d);
    }
    // A refused picture is not a failed call: the result is S_OK and VT_DISPATCH either way, and
    // refusal shows as a null disp. A caller that gets a picture holds a reference and must give
    // it back with variant_clear.
    Variant LoadPicture(Dispatch* app, const std::string& text) {
        Variant r;
        EXPECT_EQ(
            comtest::call(app, u"LoadPicture", DISPATCH_METHOD, {variant_bstr(utf8_to_utf16(text))}, &r),
            S_OK);
        EXPECT_EQ(r.vt, VT_DISPATCH);
        return r;
    }
    std::string before_;
    std::filesystem::path dir_;
};

TEST_F(AppObjectTest, IsMadeByProgIdWithItsTwoMembers) {
    Guid clsid{};
    ASSERT_EQ(clsid_from_progid(u"ZVKGUI.APPOBJECT", &clsid), S_OK);
    EXPECT_EQ(clsid, kAppObjectClsid);
    const int alive = MwAppObjectsAlive();
    {
        Ref<Dispatch> app = Make();
        ASSERT_TRUE(app);
        EXPECT_EQ(MwAppObjectsAlive(), alive + 1);
        // The spellings differ in case from the LoadPicture and HiMetricToPixels used elsewhere
        // here, so the lookup has to ignore case.
        const char16_t* names[] = {u"loadpicture", u"HIMETRICTOPIXELS"};
        DispId ids[2] = {};
        EXPECT_EQ(app->get_ids_of_names(IID_NULL, &names[0], 1, 0, &ids[0]), S_OK);
        EXPECT_EQ(app->get_ids_of_names(IID_NULL, &names[1], 1, 0, &ids[1]), S_OK);
        EXPECT_EQ(ids[0], 1);
        EXPECT_EQ(ids[1], 2);
        const char16_t* unknown = u"Quit";
        DispId id;
        EXPECT_EQ(app->get_ids_of_names(IID_NULL, &unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
    }
    EXPECT_EQ(MwAppObjectsAlive(), alive);
}

TEST_F(AppObjectTest, HiMetricLengthsBecomeScreenPixels) {
    Ref<Dispatch> app = Make();
    struct Case {
        std::int32_t value;
        bool horizontal;
        std::int16_t pixels;
    };
    // An inch is 2540 HIMETRIC units and 96 pixels here, and the result is rounded to the nearest
    // pixel: 13 gives 0.49 and so 0, 14 gives 0.53 and so 1, -254 gives -9.6 and so -10. The last
    // case wraps: 96000 - 65536 = 30464.
    const Case cases[] = {
        {2540, true, 96},  {2540, false, 96}, {0, false, 0}, {0, true, 0},
        {-254, true, -10}, {13, true, 0},     {14, true, 1}, {2540000, true, 30464},  // 96000 in 16 bits
    };
    for (const Case& c : cases) {
        Variant r;
        ASSERT_EQ(comtest::call(app.get(), u"HiMetricToPixels", DISPATCH_METHOD,
                                {variant_i4(c.value), variant_bool(c.horizontal)}, &r),
                  S_OK);
        EXPECT_EQ(r.vt, VT_I2);
        EXPECT_EQ(r.i2, c.pixels) << c.value;
    }
    // Both arguments are required: leaving out the direction is an error, not a default.
    Variant r;
    EXPECT_EQ(comtest::call(app.get(), u"HiMetricToPixels", DISPATCH_METHOD, {variant_i4(1)}, &r),
              DISP_E_BADPARAMCOUNT);
}

TEST_F(AppObjectTest, PicturesComeOnlyFromBitmapFilesAndOutliveTheObject) {
    const std::string bmp = (dir_ / "pic.bmp").string();
    write_bitmap(bmp, 96, -48);  // a top-down bitmap
    write_bitmap((dir_ / "old.bmp").string(), 10, 20, 12);
    std::ofstream((dir_ / "text.bmp").string()) << "not a bitmap at all, just some text";
    write_bitmap((dir_ / "odd.bmp").string(), 10, 20, 7);
    const int pictures = MwPicturesAlive();
    Variant picture;
    {
        Ref<Dispatch> app = Make();
        std::vector<std::string> refused = {"nonsense", "", "R,module,1"};
        // Not a bitmap reference, a missing file, a text, an unknown header.
        for (const char* f : {"I,", "F,"}) refused.push_back(f + bmp);
        // The loop's last entry is "F," with the good bitmap, which would load. Taking it off
        // leaves the "I," form of the same path as the refused one.
        refused.pop_back();
        for (const char* f : {"missing.bmp", "text.bmp", "odd.bmp"})
            refused.push_back("F," + (dir_ / f).string());
        for (const std::string& t : refused) {
            Variant r = LoadPicture(app.get(), t);
            EXPECT_EQ(r.disp, nullptr) << t;
        }
        picture = LoadPicture(app.get(), "F," + (dir_ / "pic").string());  // ".BMP" by default
        ASSERT_NE(picture.disp, nullptr);
        Variant old = LoadPicture(app.get(), "F," + (dir_ / "old.bmp").string());
        ASSERT_NE(old.disp, nullptr);
        Variant w;
        EXPECT_EQ(comtest::call(old.disp, u"Width", DISPATCH_PROPERTYGET, {}, &w), S_OK);
        // 10 pixels * 2540 / 96 = 264.6, rounded to 265.
        EXPECT_EQ(w.i4, 265);
        // Released here so that the count after the block covers just the one picture still held.
        variant_clear(&old);
    }
    // The application object is gone; the caller's picture is not.
    EXPECT_EQ(MwPicturesAlive(), pictures + 1);
    Variant type, w, h;
    EXPECT_EQ(comtest::call(picture.disp, u"Type", DISPATCH_PROPERTYGET, {}, &type), S_OK);
    EXPECT_EQ(comtest::call(picture.disp, u"Width", DISPATCH_PROPERTYGET, {}, &w), S_OK);
    EXPECT_EQ(comtest::call(picture.disp, u"Height", DISPATCH_PROPERTYGET, {}, &h), S_OK);
    EXPECT_EQ(type.i2, 1);  // a bitmap
    EXPECT_EQ(w.i4, 2540);  // 96 pixels: one inch
    // The file says -48; the sign gives the row order and is dropped from the size: 48 * 2540 / 96
    // = 1270.
    EXPECT_EQ(h.i4, 1270);
    variant_clear(&picture);
    EXPECT_EQ(MwPicturesAlive(), pictures);
}

}  // namespace
}  // namespace zvk::mw
