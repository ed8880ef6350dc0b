// The grid control M.Grid, made by its registered library, in a headless
// test container: every member by DISPID with its type, the puts it
// refuses (as dispatch errors, changing nothing and telling nobody), one
// notification per real change, rows inserted and deleted with their
// texts, heights and pictures, shown in place on the window layer's table
// peer (the first row and column read back as shown, a user's click told
// once), and its state in a stream.
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

#include "com_test_util.h"
#include "controls/grid/grid_control.h"
#include "ctl_fake_site.h"
#include "platform/com/activation.h"
#include "platform/com/class_registry.h"
#include "platform/com/data_binding.h"
#include "platform/com/storage.h"
#include "platform/com/view_object.h"
#include "platform/settings.h"
#include "platform/ui/headless/recording_canvas.h"

using namespace zvk::com;
using namespace ctltest;
namespace gr = zvk::ctl::grid;
namespace gd = zvk::ctl::grid::dispid;
namespace fs = std::filesystem;

namespace {

// The container's layer, keeping the table peers it makes for the test to
// act on as the user.
class SpyLayer final : public ForwardingLayer {
  public:
    using ForwardingLayer::ForwardingLayer;
    // Passes the request on and keeps a plain pointer to the peer. Ownership goes to the caller,
    // so the pointer is good only while the control keeps its table, and a second table made
    // through the same layer replaces it.
    std::unique_ptr<ui::TablePeer> make_table(ui::Hwnd parent, std::uint32_t id, ui::Rect rect,
                                              std::uint32_t style) override {
        auto p = in.make_table(parent, id, rect, style);
        made = p.get();
        return p;
    }
    // Null until a control has made its table, so tests check it before use. It is not owned here
    // and is not reset when the peer is destroyed.
    ui::TablePeer* made = nullptr;
};

// A put by DISPID (an index first for an indexed property); the scode of a
// dispatch error in *scode.
HRESULT put(Dispatch* d, DispId id, Variant value, int index = -1, HRESULT* scode = nullptr) {
    // v owns the value for the length of the call and args[0] is a plain copy that is not cleared
    // on its own.
    ScopedVariant v(value);
    // Automation arguments run last to first, so the new value stands before the index. With index
    // 2 the call carries two arguments (value, 2); with the default -1 it carries the value alone.
    Variant args[2] = {v, variant_i2(int16_t(index))};
    // A property put has to name its value argument with this id, which is why one named argument
    // is counted below.
    DispId named = DISPID_PROPERTYPUT;
    DispParams p{args, &named, index >= 0 ? 2u : 1u, 1u};
    ExcepInfo e;
    HRESULT h = d->invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &p, nullptr, &e, nullptr);
    // The code is copied out before excepinfo_clear wipes the record. After a put that succeeds it
    // is whatever a fresh ExcepInfo holds.
    if (scode) *scode = e.scode;
    excepinfo_clear(&e);
    return h;
}

// A get by DISPID: its type and its value as text ("?" when it failed).
std::string get(Dispatch* d, DispId id, int index = -1, VarType* vt = nullptr) {
    // The index is built in any case, but counted as an argument only when it is zero or more.
    Variant arg = variant_i2(int16_t(index));
    DispParams p{&arg, nullptr, index >= 0 ? 1u : 0u, 0u};
    ScopedVariant r, t;
    if (failed(d->invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &p, &r, nullptr, nullptr))) return "?";
    // The type is noted before the conversion to text, so a test sees what the control really
    // returned. On a failed get *vt keeps the caller's value.
    if (vt) *vt = r.vt;
    if (r.vt == VT_DISPATCH) return r.disp ? "object" : "nothing";
    // VARIANT_ALPHABOOL makes a boolean read as "True" or "False" instead of -1 or 0.
    if (failed(variant_change_type(&t, &r, VARIANT_ALPHABOOL, VT_BSTR))) return "?";
    return utf16_to_utf8(bstr_view(t.bstr));
}

// Calls a method by DISPID with the arguments written in reading order; they are turned round for
// the call. The arguments are cleared here afterwards, so the caller hands them over and must not
// clear or reuse them. A null result is passed on as it is.
HRESULT method(Dispatch* d, DispId id, std::vector<Variant> args_first_to_last, Variant* result,
               HRESULT* scode = nullptr) {
    std::vector<Variant> rev(args_first_to_last.rbegin(), args_first_to_last.rend());
    DispParams p{rev.data(), nullptr, uint32_t(rev.size()), 0u};
    ExcepInfo e;
    HRESULT h = d->invoke(id, IID_NULL, 0, DISPATCH_METHOD, &p, result, &e, nullptr);
    if (scode) *scode = e.scode;
    excepinfo_clear(&e);
    // Clearing the reversed copies releases the strings and objects the caller passed in, since
    // the vector it came from holds the same plain values.
    for (Variant& v : rev) variant_clear(&v);
    return h;
}

// A small object to stand for a picture.
class Thing final : public Object<Dispatch> {
  public:
    // No type information, no names and no members: a holder can do nothing with this object but
    // count references and hand it back, which is all the picture tests need.
    HRESULT get_type_info_count(uint32_t* out) override {
        *out = 0;
        return S_OK;
    }
    HRESULT get_type_info(uint32_t, uint32_t, TypeInfo** out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_ids_of_names(const Guid&, const char16_t* const*, uint32_t, uint32_t, DispId*) override {
        return E_NOTIMPL;
    }
    HRESULT invoke(DispId, const Guid&, uint32_t, uint16_t, DispParams*, Variant*, ExcepInfo*, uint32_t*) override {
        return DISP_E_MEMBERNOTFOUND;
    }
};

// The codes expected in ExcepInfo when invoke itself returns DISP_E_EXCEPTION. Their low words are
// 380, 9 and 383 in decimal. A value out of range and an index out of range are told apart:
// RowHeight(4) on four rows gives kBadIndex, while Row = 4 gives kBadValue.
constexpr HRESULT kBadValue = HRESULT(0x800A017C);
constexpr HRESULT kBadIndex = HRESULT(0x800A0009);
constexpr HRESULT kReadOnly = HRESULT(0x800A017F);

// Gives each test its own settings with the grid library registered, a headless desk and a site
// that lends the spying layer. Tests pick how far the control is brought up: create() makes it
// bare, sited() gives it a site but no window, show() activates it in place so that spy.made is
// set. shape, write and read then work through the same puts and gets a client would use.
class GridHost : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(scratch.open("gridhost", GRID_MODULE), S_OK);
        site = make<FakeSite>(&spy, desk.frame);
        // A place 300 wide and 200 high. The scrolling test relies on it being too small for 40
        // rows and 12 columns.
        site->position = RectL{10, 10, 10 + 300, 10 + 200};
    }
    // The controls made in a test body are locals and already released here; the site goes next,
    // before the settings are closed.
    void TearDown() override {
        site.reset();
        scratch.close();
    }
    // Goes through the class registration, so it works only after SetUp has opened the settings.
    // EXPECT is used because ASSERT cannot leave a function that returns a value.
    Ref<Dispatch> create() {
        Ref<Dispatch> d;
        EXPECT_EQ(create_instance(gr::kGridClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, d.put_void()), S_OK);
        return d;
    }
    Ref<Dispatch> sited() {
        Ref<Dispatch> d = create();
        EXPECT_EQ(query<OleObject>(d.get())->set_client_site(site.get()), S_OK);
        return d;
    }
    Ref<Dispatch> show() {
        Ref<Dispatch> d = sited();
        // The show verb makes the control's window inside the frame, and with it the table peer
        // that the layer notes.
        EXPECT_EQ(query<OleObject>(d.get())->do_verb(OLEIVERB_SHOW, nullptr, site.get(), 0, desk.frame,
                                                     &site->position),
                  S_OK);
        return d;
    }
    // Connects a sink to one of the control's connection points. The cookie is dropped because the
    // tests leave the sink connected until the control goes. A failed ASSERT here leaves this
    // helper, not the test that called it.
    static void advise(Unknown* u, const Guid& iid, Unknown* sink) {
        Ref<ConnectionPoint> cp;
        ASSERT_EQ(query<ConnectionPointContainer>(u)->find_connection_point(iid, cp.put()), S_OK);
        uint32_t cookie = 0;
        ASSERT_EQ(cp->advise(sink, &cookie), S_OK);
    }
    // Rows by columns, the frozen ones as given.
    static void shape(Dispatch* d, int rows, int cols, int fixed_rows, int fixed_cols) {
        // The frozen counts go to zero first, since the grid refuses counts that do not fit them:
        // with one frozen column, Cols = 1 is an error. Once the new size stands, the frozen
        // counts are put back. Every row may be frozen, but at least one column must stay free.
        ASSERT_EQ(put(d, gd::kFixedRows, variant_i2(0)), S_OK);
        ASSERT_EQ(put(d, gd::kFixedCols, variant_i2(0)), S_OK);
        ASSERT_EQ(put(d, gd::kRows, variant_i2(int16_t(rows))), S_OK);
        ASSERT_EQ(put(d, gd::kCols, variant_i2(int16_t(cols))), S_OK);
        ASSERT_EQ(put(d, gd::kFixedRows, variant_i2(int16_t(fixed_rows))), S_OK);
        ASSERT_EQ(put(d, gd::kFixedCols, variant_i2(int16_t(fixed_cols))), S_OK);
    }
    static void write(Dispatch* d, int row, int col, const char16_t* text) {
        // Text belongs to the current cell, so the cell is chosen first. The current cell stays
        // there afterwards, which later steps in the tests use.
        ASSERT_EQ(put(d, gd::kRow, variant_i2(int16_t(row))), S_OK);
        ASSERT_EQ(put(d, gd::kCol, variant_i2(int16_t(col))), S_OK);
        ASSERT_EQ(put(d, gd::kText, variant_bstr(text)), S_OK);
    }
    // Moves the current cell, like write. The two puts are not checked: with an index the grid
    // refuses, the text would come from the cell that was current before.
    static std::string read(Dispatch* d, int row, int col) {
        put(d, gd::kRow, variant_i2(int16_t(row)));
        put(d, gd::kCol, variant_i2(int16_t(col)));
        return get(d, gd::kText);
    }

    // The spy is built on desk.layer, so the desk has to be declared, and thus constructed, before
    // it.
    ScratchSettings scratch;
    Desk desk;
    SpyLayer spy{desk.layer};
    Ref<FakeSite> site;
};

// Puts and reads back one property after another on the same grid. The order of the table matters:
// the 8 rows and 6 columns come first, because later entries such as RowData(7) or ColWidth(5)
// need them.
TEST_F(GridHost, EveryMemberAnswersByDispidWithItsType) {
    Ref<Dispatch> d = sited();
    ASSERT_EQ(get(d.get(), DISPID_HWND), "0");  // no window yet
    struct Case {
        DispId id;
        int index;
        Variant value;
        VarType type;
        std::string read_back;
    };
    // The font name reads back as the face the display really uses for it, so the expected text is
    // asked of the layer rather than written down.
    const std::string face = desk.layer.realised_face("Courier New");
    // Some values go in as another type than they come out: Cols takes a 32-bit 6 and answers with
    // a 16-bit one, FontSize takes the text "9.75" and answers with a VT_R4. The back colour
    // 0x123456 is 1193046 in decimal.
    const Case cases[] = {
        {gd::kRows, -1, variant_i2(8), VT_I2, "8"},
        {gd::kCols, -1, variant_i4(6), VT_I2, "6"},
        {gd::kFixedRows, -1, variant_i2(2), VT_I2, "2"},
        {gd::kFixedCols, -1, variant_i2(1), VT_I2, "1"},
        {gd::kRow, -1, variant_i2(3), VT_I2, "3"},
        {gd::kCol, -1, variant_i2(4), VT_I2, "4"},
        {gd::kText, -1, variant_bstr(u"caf\u00e9"), VT_BSTR, "caf\u00e9"},
        {gd::kValue, -1, variant_bstr(u"tea"), VT_BSTR, "tea"},
        {gd::kFontName, -1, variant_bstr(u"Courier New"), VT_BSTR, face},
        {gd::kFontSize, -1, variant_bstr(u"9.75"), VT_R4, "9.75"},
        {gd::kFontBold, -1, variant_bool(true), VT_BOOL, "True"},
        {gd::kFontItalic, -1, variant_bool(true), VT_BOOL, "True"},
        {gd::kFontStrikethru, -1, variant_bool(true), VT_BOOL, "True"},
        {gd::kFontUnderline, -1, variant_bool(true), VT_BOOL, "True"},
        {gd::kScrollBars, -1, variant_i4(2), VT_I4, "2"},
        {gd::kHighLight, -1, variant_bool(false), VT_BOOL, "False"},
        {gd::kSelStartRow, -1, variant_i2(2), VT_I2, "2"},
        {gd::kSelEndRow, -1, variant_i2(5), VT_I2, "5"},
        {gd::kSelStartCol, -1, variant_i2(1), VT_I2, "1"},
        {gd::kSelEndCol, -1, variant_i2(3), VT_I2, "3"},
        {gd::kGridLines, -1, variant_bool(false), VT_BOOL, "False"},
        {gd::kTopRow, -1, variant_i2(4), VT_I2, "4"},
        {gd::kLeftCol, -1, variant_i2(3), VT_I2, "3"},
        {gd::kCanChange, -1, variant_bool(false), VT_BOOL, "False"},
        {gd::kBorderStyle, -1, variant_i2(0), VT_I2, "0"},
        {gd::kRowHeight, 2, variant_i4(500), VT_I4, "500"},
        {gd::kColWidth, 5, variant_i4(1234), VT_I4, "1234"},
        {gd::kColAlignment, 1, variant_i2(2), VT_I2, "2"},
        {gd::kFixedAlignment, 0, variant_i2(1), VT_I2, "1"},
        {gd::kRowData, 7, variant_i4(-70000), VT_I4, "-70000"},
        {gd::kColData, 0, variant_i4(99), VT_I4, "99"},
        {gd::kMousePointer, -1, variant_i4(11), VT_I4, "11"},
        {DISPID_BACKCOLOR, -1, variant_i4(0x123456), VT_I4, "1193046"},
        {DISPID_FORECOLOR, -1, variant_i4(0x00FF00), VT_I4, "65280"},
        {DISPID_ENABLED, -1, variant_bool(false), VT_BOOL, "False"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_EQ(put(d.get(), c.id, c.value, c.index), S_OK);
        // Set to empty before each get, so a type left over from the previous case cannot pass for
        // this one's.
        VarType vt = VT_EMPTY;
        EXPECT_EQ(get(d.get(), c.id, c.index, &vt), c.read_back);
        EXPECT_EQ(vt, c.type);
    }
    // The size keeps its fraction; the current cell's text is both 0 and 1.
    EXPECT_EQ(get(d.get(), gd::kText), "tea");
    // Where the current cell (3, 4) lies: 2 frozen rows, rows from 4 shown
    // above it (none); 1 frozen column, columns from 3 shown (3).
    EXPECT_EQ(get(d.get(), gd::kCellTop), "480");
    // Frozen column 0 and scrolled column 3 lie left of the cell at the default 960 each, which
    // makes 1920. The 1234 given to column 5 is to the right and does not count. In the same way
    // the top is two frozen rows of 240; the 500 went to row 2.
    EXPECT_EQ(get(d.get(), gd::kCellLeft), "1920");
    // Nothing is visible without a window.
    EXPECT_EQ(get(d.get(), gd::kRowIsVisible, 0), "False");
    // The picture and the mouse icon are objects, one reference held.
    Ref<Thing> pic = make<Thing>();
    // The picture goes to the current cell, (3, 4).
    ASSERT_EQ(put(d.get(), gd::kPicture, variant_dispatch(pic.get())), S_OK);
    VarType vt = VT_EMPTY;
    EXPECT_EQ(get(d.get(), gd::kPicture, -1, &vt), "object");
    EXPECT_EQ(vt, VT_DISPATCH);
    // One column on, the cell has no picture: it belongs to a cell, not to the grid.
    ASSERT_EQ(put(d.get(), gd::kCol, variant_i2(5)), S_OK);
    EXPECT_EQ(get(d.get(), gd::kPicture), "nothing");
    // The font as an object: its values, and a put of one read back.
    ScopedVariant font;
    DispParams none;
    ASSERT_EQ(d->invoke(DISPID_FONT, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &font, nullptr, nullptr), S_OK);
    ASSERT_EQ(font.vt, VT_DISPATCH);
    ScopedVariant size;
    ASSERT_EQ(comtest::call(font.disp, u"Size", DISPATCH_PROPERTYGET, {}, &size), S_OK);
    EXPECT_FLOAT_EQ(size.r4, 9.75f);
    // The font object also converts: its size is given as text here and was read as a number
    // above.
    ASSERT_EQ(comtest::call(font.disp, u"Size", DISPATCH_PROPERTYPUT, {variant_bstr(u"14.5")}), S_OK);
    ASSERT_EQ(comtest::call(font.disp, u"Bold", DISPATCH_PROPERTYPUT, {variant_bool(false)}), S_OK);
    EXPECT_EQ(get(d.get(), gd::kFontSize), "9.75");  // a copy
    // Putting the changed object back is what moves its values into the grid; until then FontSize
    // still read 9.75.
    ASSERT_EQ(put(d.get(), DISPID_FONT, variant_dispatch(font.disp)), S_OK);
    EXPECT_EQ(get(d.get(), gd::kFontSize), "14.5");
    EXPECT_EQ(get(d.get(), gd::kFontBold), "False");
    // Refresh has to succeed without a window and with no place for a result.
    ASSERT_EQ(method(d.get(), DISPID_REFRESH, {}, nullptr), S_OK);
}

// Runs through puts and method calls the grid must refuse and checks the two ways an error comes
// back: as an exception with its own code, or as a plain conversion error from invoke.
TEST_F(GridHost, RefusedPutsAreDispatchErrorsThatChangeNothingAndTellNobody) {
    Ref<Dispatch> d = sited();
    // The cases are chosen against this size. With 4 rows and 3 columns, Row = 4 and Col = 3 are
    // the first values outside; with one frozen column, Cols = 1 would leave nothing to scroll.
    shape(d.get(), 4, 3, 1, 1);
    write(d.get(), 2, 2, u"kept");
    Ref<NotifySink> sink = make<NotifySink>();
    advise(d.get(), IID_IPropertyNotifySink, sink->unknown());
    struct Case {
        const char* what;
        DispId id;
        int index;
        Variant value;
        HRESULT h, scode;
    };
    // A zero scode marks a value that could not be converted at all: 40000 does not fit 16 bits
    // and "many" is no number. Those come back as the HRESULT itself and have no exception code to
    // compare.
    const Case cases[] = {
        {"no rows", gd::kRows, -1, variant_i2(0), DISP_E_EXCEPTION, kBadValue},
        {"negative rows", gd::kRows, -1, variant_i2(-3), DISP_E_EXCEPTION, kBadValue},
        {"rows past 32767", gd::kRows, -1, variant_i4(40000), DISP_E_OVERFLOW, 0},
        {"only the frozen column", gd::kCols, -1, variant_i2(1), DISP_E_EXCEPTION, kBadValue},
        {"more rows frozen than there are", gd::kFixedRows, -1, variant_i2(5), DISP_E_EXCEPTION, kBadValue},
        {"every column frozen", gd::kFixedCols, -1, variant_i2(3), DISP_E_EXCEPTION, kBadValue},
        {"frozen columns negative", gd::kFixedCols, -1, variant_i2(-1), DISP_E_EXCEPTION, kBadValue},
        {"row past the count", gd::kRow, -1, variant_i2(4), DISP_E_EXCEPTION, kBadValue},
        {"negative row", gd::kRow, -1, variant_i2(-1), DISP_E_EXCEPTION, kBadValue},
        {"column past the count", gd::kCol, -1, variant_i2(3), DISP_E_EXCEPTION, kBadValue},
        {"selection past the columns", gd::kSelEndCol, -1, variant_i2(3), DISP_E_EXCEPTION, kBadValue},
        {"selection negative", gd::kSelStartRow, -1, variant_i2(-2), DISP_E_EXCEPTION, kBadValue},
        {"top row negative", gd::kTopRow, -1, variant_i2(-1), DISP_E_EXCEPTION, kBadValue},
        {"left column past the count", gd::kLeftCol, -1, variant_i2(7), DISP_E_EXCEPTION, kBadValue},
        {"height of no row", gd::kRowHeight, 4, variant_i4(100), DISP_E_EXCEPTION, kBadIndex},
        {"width of a negative column", gd::kColWidth, -1 - 0, variant_i4(100), DISP_E_EXCEPTION, kBadIndex},
        {"negative height", gd::kRowHeight, 1, variant_i4(-5), DISP_E_EXCEPTION, kBadValue},
        {"no font size", gd::kFontSize, -1, variant_i4(0), DISP_E_EXCEPTION, kBadValue},
        {"no font name", gd::kFontName, -1, variant_bstr(u""), DISP_E_EXCEPTION, kBadValue},
        {"border style 2", gd::kBorderStyle, -1, variant_i2(2), DISP_E_EXCEPTION, kBadValue},
        {"cell left is read only", gd::kCellLeft, -1, variant_i4(0), DISP_E_EXCEPTION, kReadOnly},
        {"window is read only", DISPID_HWND, -1, variant_i4(0), DISP_E_EXCEPTION, kReadOnly},
        {"text is no number", gd::kRows, -1, variant_bstr(u"many"), DISP_E_TYPEMISMATCH, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HRESULT scode = 0;
        // The negative column index goes in as the index argument itself.
        if (c.id == gd::kColWidth) {
            // put() takes a negative index to mean no index and would send one argument, so this
            // call is built by hand with both.
            ScopedVariant v(c.value);
            Variant args[2] = {v, variant_i2(-1)};
            DispId named = DISPID_PROPERTYPUT;
            DispParams p{args, &named, 2u, 1u};
            ExcepInfo e;
            EXPECT_EQ(d->invoke(c.id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &p, nullptr, &e, nullptr), c.h);
            scode = e.scode;
            excepinfo_clear(&e);
        } else {
            EXPECT_EQ(put(d.get(), c.id, c.value, c.index, &scode), c.h);
        }
        if (c.scode) EXPECT_EQ(scode, c.scode);
    }
    // Methods refuse too: an index outside, the last scrollable row.
    ScopedVariant r;
    HRESULT scode = 0;
    // With four rows, 4 is the place after the last one, where an insert without an index would
    // go; 5 lies beyond even that.
    EXPECT_EQ(method(d.get(), gd::kInsertRow, {variant_bstr(u"x"), variant_i2(5)}, &r, &scode), DISP_E_EXCEPTION);
    EXPECT_EQ(scode, kBadValue);
    // For a deletion the count itself is already outside, and the code is the one for an index,
    // unlike the insertion's.
    EXPECT_EQ(method(d.get(), gd::kDeleteRow, {variant_i2(4)}, &r, &scode), DISP_E_EXCEPTION);
    EXPECT_EQ(scode, kBadIndex);
    EXPECT_EQ(method(d.get(), gd::kDeleteRow, {variant_i2(-1)}, &r, &scode), DISP_E_EXCEPTION);
    // Two rows with one frozen leave row 1 as the only one that scrolls. The index is a good one,
    // so the refusal below carries the value code, not the index code.
    shape(d.get(), 2, 3, 1, 1);
    // Reshaping made real changes that the sink was told of; they are dropped so that the log
    // shows the refused deletion alone.
    sink->log.clear();
    EXPECT_EQ(method(d.get(), gd::kDeleteRow, {variant_i2(1)}, &r, &scode), DISP_E_EXCEPTION);
    EXPECT_EQ(scode, kBadValue);
    EXPECT_EQ(get(d.get(), gd::kRows), "2");
    EXPECT_TRUE(sink->log.empty());
}

// Looks at the grid after refused puts rather than at their error codes: counts, current cell,
// text and the sink's log must all be as before.
TEST_F(GridHost, ARefusedPutLeavesTheGridAsItWas) {
    Ref<Dispatch> d = sited();
    shape(d.get(), 4, 3, 1, 1);
    write(d.get(), 2, 2, u"kept");
    Ref<NotifySink> sink = make<NotifySink>();
    advise(d.get(), IID_IPropertyNotifySink, sink->unknown());
    // The results are left unchecked on purpose of this view; what counts is the state read below.
    // Row should still be 2, where write left it.
    put(d.get(), gd::kRows, variant_i2(-1));
    put(d.get(), gd::kFixedRows, variant_i2(9));
    put(d.get(), gd::kRow, variant_i2(40));
    EXPECT_TRUE(sink->log.empty());
    EXPECT_EQ(get(d.get(), gd::kRows), "4");
    EXPECT_EQ(get(d.get(), gd::kFixedRows), "1");
    EXPECT_EQ(get(d.get(), gd::kRow), "2");
    EXPECT_EQ(get(d.get(), gd::kText), "kept");
}

// Runs a chain of puts, each starting from the state the one before left, and compares what the
// sink heard of each. A value equal to the present one must be silent.
TEST_F(GridHost, EachRealChangeIsToldOnceAndARepeatedValueNotAtAll) {
    Ref<Dispatch> d = sited();
    shape(d.get(), 6, 4, 1, 1);
    // The selection is set on the last row, 5, so that cutting the grid to 3 rows later has to
    // move it.
    put(d.get(), gd::kSelStartRow, variant_i2(5));
    put(d.get(), gd::kSelEndRow, variant_i2(5));
    Ref<NotifySink> sink = make<NotifySink>();
    advise(d.get(), IID_IPropertyNotifySink, sink->unknown());
    struct Step {
        const char* what;
        DispId id;
        Variant value;
        std::vector<std::string> told;
    };
    // Rows going from 9 to 3 changes the count and the selected rows together. The notice then
    // carries -1, the standard id for several or unknown properties, in place of one notice for
    // each. Growing to 9 touches nothing else and is told under its own id, 8.
    const Step steps[] = {
        {"a new text", gd::kText, variant_bstr(u"a"), {"changed 1"}},
        {"the same text", gd::kText, variant_bstr(u"a"), {}},
        {"a row", gd::kRow, variant_i2(2), {"changed 12"}},
        {"the same row", gd::kRow, variant_i2(2), {}},
        {"bold", gd::kFontBold, variant_bool(true), {"changed 4"}},
        {"bold again", gd::kFontBold, variant_bool(true), {}},
        {"more rows", gd::kRows, variant_i2(9), {"changed 8"}},
        // Fewer rows move the selection's rows with them: one notice.
        {"fewer rows", gd::kRows, variant_i2(3), {"changed -1"}},
        {"a colour", DISPID_BACKCOLOR, variant_i4(0xFF), {"changed -501"}},
        {"the same colour", DISPID_BACKCOLOR, variant_i4(0xFF), {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        sink->log.clear();
        ASSERT_EQ(put(d.get(), s.id, s.value), S_OK);
        // No request is made before a change: only changes are told.
        EXPECT_EQ(sink->log, s.told);
    }
    sink->log.clear();
    // The same height is put twice, and one notice is expected for the pair.
    ASSERT_EQ(put(d.get(), gd::kRowHeight, variant_i4(300), 1), S_OK);
    ASSERT_EQ(put(d.get(), gd::kRowHeight, variant_i4(300), 1), S_OK);
    EXPECT_EQ(sink->log, (std::vector<std::string>{"changed 31"}));
}

// Follows one row, "r2", with its height of 500 and its picture through changes above it. It
// starts as row 2, becomes 3 after the insertion at 1, stays there when a row is added at the end,
// and returns to 2 when row 0 is deleted.
TEST_F(GridHost, InsertedAndDeletedRowsMoveTextsHeightsAndPictures) {
    Ref<Dispatch> d = sited();
    // No rows are frozen, so row 0 can be deleted like the others.
    shape(d.get(), 3, 3, 0, 0);
    for (int r = 0; r < 3; ++r) write(d.get(), r, 0, (u"r" + std::u16string(1, char16_t('0' + r))).c_str());
    ASSERT_EQ(put(d.get(), gd::kRowHeight, variant_i4(500), 2), S_OK);
    Ref<Thing> pic = make<Thing>();
    put(d.get(), gd::kRow, variant_i2(2));
    put(d.get(), gd::kCol, variant_i2(1));
    ASSERT_EQ(put(d.get(), gd::kPicture, variant_dispatch(pic.get())), S_OK);

    ScopedVariant r;
    // Tabs split the text into the first cells; one too many is dropped.
    ASSERT_EQ(method(d.get(), gd::kInsertRow, {variant_bstr(u"x\ty\tz\tw"), variant_i2(1)}, &r), S_OK);
    // InsertRow answers with the index of the new row as a 16-bit number.
    EXPECT_EQ(r.vt, VT_I2);
    EXPECT_EQ(r.i2, 1);
    EXPECT_EQ(get(d.get(), gd::kRows), "4");
    // The new row takes x, y and z in its three cells, "w" has no column to go to, and the old
    // rows 1 and 2 move down by one.
    const char* after_insert[4][3] = {{"r0", "", ""}, {"x", "y", "z"}, {"r1", "", ""}, {"r2", "", ""}};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col) EXPECT_EQ(read(d.get(), row, col), after_insert[row][col]) << row << col;
    EXPECT_EQ(get(d.get(), gd::kRowHeight, 3), "500");
    // The inserted row starts at the default height and does not take over that of the row it
    // pushed down.
    EXPECT_EQ(get(d.get(), gd::kRowHeight, 1), "240");
    put(d.get(), gd::kRow, variant_i2(3));
    put(d.get(), gd::kCol, variant_i2(1));
    EXPECT_EQ(get(d.get(), gd::kPicture), "object");

    // Without an index the row goes at the end.
    ScopedVariant r2;
    ASSERT_EQ(method(d.get(), gd::kInsertRow, {variant_bstr(u"end")}, &r2), S_OK);
    // Four rows stood before, so the added one has index 4.
    EXPECT_EQ(r2.i2, 4);
    EXPECT_EQ(read(d.get(), 4, 0), "end");

    ScopedVariant r3;
    ASSERT_EQ(method(d.get(), gd::kDeleteRow, {variant_i2(0)}, &r3), S_OK);
    EXPECT_EQ(get(d.get(), gd::kRows), "4");
    const char* after_delete[4] = {"x", "r1", "r2", "end"};
    for (int row = 0; row < 4; ++row) EXPECT_EQ(read(d.get(), row, 0), after_delete[row]);
    EXPECT_EQ(get(d.get(), gd::kRowHeight, 2), "500");
    put(d.get(), gd::kRow, variant_i2(2));
    put(d.get(), gd::kCol, variant_i2(1));
    EXPECT_EQ(get(d.get(), gd::kPicture), "object");
    // Deleting the picture's row lets it go.
    ScopedVariant r4;
    ASSERT_EQ(method(d.get(), gd::kDeleteRow, {variant_i2(2)}, &r4), S_OK);
    // Row 2 is now the former last row, "end", and the column is still 1 from above, so the cell
    // that moved up must show no picture of the deleted row.
    put(d.get(), gd::kRow, variant_i2(2));
    EXPECT_EQ(get(d.get(), gd::kPicture), "nothing");
}

// A clip is a block of cells as text: a tab goes to the next column and a carriage return to the
// next row, starting at the selection's upper left cell whichever way round it was given.
TEST_F(GridHost, TheClipFillsAndReadsTheSelection) {
    Ref<Dispatch> d = sited();
    shape(d.get(), 4, 4, 1, 1);
    put(d.get(), gd::kSelStartRow, variant_i2(1));
    put(d.get(), gd::kSelEndRow, variant_i2(2));
    put(d.get(), gd::kSelStartCol, variant_i2(3));
    put(d.get(), gd::kSelEndCol, variant_i2(2));  // either order
    ASSERT_EQ(put(d.get(), gd::kClip, variant_bstr(u"a\tb\rc")), S_OK);
    EXPECT_EQ(read(d.get(), 1, 2), "a");
    EXPECT_EQ(read(d.get(), 1, 3), "b");
    EXPECT_EQ(read(d.get(), 2, 2), "c");
    // The selection is still rows 1 to 2 and columns 2 to 3, though the reads above moved the
    // current cell. The empty cell (2, 3) shows as the tab after "c", and no carriage return
    // follows the last row.
    EXPECT_EQ(get(d.get(), gd::kClip), "a\tb\rc\t");
}

// Checks both directions on a live window: puts that must show on the table peer, and a user's
// clicks and scrolling on the peer that must reach the grid's properties, its property sink and
// its event sink.
TEST_F(GridHost, InPlaceTheCellsShowOnTheTablePeerAndTheUsersClickIsToldOnce) {
    Ref<Dispatch> d = show();
    ui::TablePeer* peer = spy.made;
    ASSERT_NE(peer, nullptr);
    EXPECT_TRUE(peer->cells());
    const std::string hwnd = get(d.get(), DISPID_HWND);
    // The table is a child of the control's own window, and it is the control's window that the
    // property gives.
    EXPECT_EQ(std::to_string(desk.facade.get_parent(peer->hwnd())), hwnd);
    shape(d.get(), 40, 12, 1, 1);
    EXPECT_EQ(peer->fixed_rows(), 1);
    EXPECT_EQ(peer->fixed_columns(), 1);
    // Sizes are in twips, 1440 to the inch. At 96 pixels an inch, 480 makes 480 * 96 / 1440 = 32
    // pixels, and the column's 1440 makes 96.
    ASSERT_EQ(put(d.get(), gd::kRowHeight, variant_i4(480), 3), S_OK);
    EXPECT_EQ(peer->row_height(3), 32);  // 96 pixels an inch
    ASSERT_EQ(put(d.get(), gd::kColWidth, variant_i4(1440), 2), S_OK);
    EXPECT_EQ(peer->column_width(2), 96);
    ASSERT_EQ(put(d.get(), gd::kGridLines, variant_bool(false)), S_OK);
    EXPECT_FALSE(peer->grid_lines());

    // A first row past the last page reads back as the one shown.
    ASSERT_EQ(put(d.get(), gd::kTopRow, variant_i2(39)), S_OK);
    const std::string top = get(d.get(), gd::kTopRow);
    // Most rows are 240 twips, or 16 pixels, so roughly a dozen fit the height of 200 and row 39
    // cannot be the first. The peer stops at the last full page and the property must follow it,
    // not keep the 39.
    EXPECT_EQ(top, std::to_string(peer->top_row()));
    EXPECT_LT(peer->top_row(), 39);
    EXPECT_GT(peer->top_row(), 1);
    ASSERT_EQ(put(d.get(), gd::kLeftCol, variant_i2(11)), S_OK);
    EXPECT_EQ(get(d.get(), gd::kLeftCol), std::to_string(peer->left_column()));
    EXPECT_LT(peer->left_column(), 11);
    // Row 0 is frozen and stays in view however far the grid is scrolled, while row 1 has gone out
    // above.
    EXPECT_EQ(get(d.get(), gd::kRowIsVisible, 0), "True");
    EXPECT_EQ(get(d.get(), gd::kRowIsVisible, 1), "False");
    EXPECT_EQ(get(d.get(), gd::kRowIsVisible, peer->top_row()), "True");
    // Scrolled back to the first cells that are not frozen, so that the cells clicked below are in
    // view and the later scroll to row 6 is a real change.
    ASSERT_EQ(put(d.get(), gd::kTopRow, variant_i2(1)), S_OK);
    ASSERT_EQ(put(d.get(), gd::kLeftCol, variant_i2(1)), S_OK);

    Ref<NotifySink> sink = make<NotifySink>();
    advise(d.get(), IID_IPropertyNotifySink, sink->unknown());
    Ref<EventSink> events = make<EventSink>(gr::kGridEventsIid);
    advise(d.get(), gr::kGridEventsIid, events->unknown());
    // Notices still under way from the setup are let through first and then dropped with the log.
    desk.pump();
    sink->log.clear();
    // The click moves the current cell and the selection: one notice.
    ASSERT_TRUE(peer->user_click_cell(5, 3, {}));
    desk.pump();
    EXPECT_EQ(sink->log, (std::vector<std::string>{"changed -1"}));
    // -600 is the standard id of the Click event.
    EXPECT_EQ(events->events, (std::vector<std::string>{"-600"}));
    EXPECT_EQ(get(d.get(), gd::kSelStartRow), "5");
    // A plain click draws the selection together on the one cell: it starts at row 5 and ends at
    // column 3, as clicked.
    EXPECT_EQ(get(d.get(), gd::kSelEndCol), "3");
    EXPECT_EQ(get(d.get(), gd::kRow), "5");
    // The same cell again changes nothing and tells nothing.
    sink->log.clear();
    ASSERT_TRUE(peer->user_click_cell(5, 3, {}));
    desk.pump();
    EXPECT_TRUE(sink->log.empty());
    // Shift and click widens only the selection's far end.
    ASSERT_TRUE(peer->user_click_cell(7, 3, {true, false}));
    desk.pump();
    // Both clicks were in column 3, so the selection's last row is the one property that differs,
    // and it is told by its own id instead of -1.
    EXPECT_EQ(sink->log, (std::vector<std::string>{"changed 18"}));
    // The user scrolls down: TopRow is told alone.
    sink->log.clear();
    // The left column is passed as it stands, which keeps this to a single changed property.
    ASSERT_TRUE(peer->user_scroll(6, peer->left_column()));
    desk.pump();
    EXPECT_EQ(sink->log, (std::vector<std::string>{"changed 23"}));
    EXPECT_EQ(get(d.get(), gd::kTopRow), "6");

    // Deactivated, the peer goes with the window; the grid keeps its cells.
    write(d.get(), 4, 4, u"still");
    // The handle is copied now because the peer is destroyed by the deactivation and must not be
    // asked afterwards.
    const ui::Hwnd table = peer->hwnd();
    ASSERT_EQ(query<OleInPlaceObject>(d.get())->in_place_deactivate(), S_OK);
    EXPECT_FALSE(desk.facade.is_window(table));
    EXPECT_EQ(read(d.get(), 4, 4), "still");
    EXPECT_EQ(get(d.get(), DISPID_HWND), "0");
}

// Underline and strike-out of the grid's font reach the cells it shows,
// on the table peer and in the grid's own drawing, and leave again.
TEST_F(GridHost, UnderlineAndStrikeOutReachTheCellsShown) {
    Ref<Dispatch> d = show();
    ui::TablePeer* peer = spy.made;
    ASSERT_NE(peer, nullptr);
    shape(d.get(), 2, 2, 0, 0);
    write(d.get(), 0, 0, u"ab");
    // Has the control draw itself on a canvas that records, and returns the font of the cell's
    // text. "ab" is the one text in the grid, so a match is that cell. With no match it records a
    // failure and returns a default font, and the test goes on.
    auto drawn_font = [&]() -> ui::FontSpec {
        ui::RecordingCanvas canvas;
        EXPECT_EQ(query<ViewObject>(d.get())->draw(DVASPECT_CONTENT, &canvas, ui::Rect{0, 0, 300, 200}), S_OK);
        for (const ui::DrawOp& op : canvas.ops())
            if (op.kind == ui::DrawOp::kText && op.text == "ab") return op.font;
        ADD_FAILURE() << "no cell text drawn";
        return {};
    };
    struct Case {
        const char* what;
        bool underline, strike;
    };
    // The order also tests clearing: the second case has to take the underline away while it sets
    // the strike-out, and the last has to take both away.
    for (const Case& k : {Case{"underline", true, false}, Case{"strike-out", false, true}, Case{"both", true, true},
                          Case{"neither", false, false}}) {
        SCOPED_TRACE(k.what);
        ASSERT_EQ(put(d.get(), gd::kFontUnderline, variant_bool(k.underline)), S_OK);
        ASSERT_EQ(put(d.get(), gd::kFontStrikethru, variant_bool(k.strike)), S_OK);
        desk.pump();
        // A null font would be read through on the next lines, so the test stops here instead.
        ASSERT_NE(peer->font(), nullptr);
        EXPECT_EQ(peer->font()->underline, k.underline);
        EXPECT_EQ(peer->font()->strikeout, k.strike);
        const ui::FontSpec f = drawn_font();
        EXPECT_EQ(f.underline, k.underline);
        EXPECT_EQ(f.strikeout, k.strike);
    }
}

// Saves a grid, loads it into a second one and compares, then offers that second grid damaged
// copies of the same bytes. A load that fails must leave the grid it was called on as it was.
TEST_F(GridHost, StateGoesIntoAStreamAndBadBytesAreRefused) {
    Ref<Dispatch> d = sited();
    shape(d.get(), 3, 2, 1, 0);
    write(d.get(), 2, 1, u"\u00e9t\u00e9");
    put(d.get(), gd::kColWidth, variant_i4(777), 1);
    put(d.get(), gd::kFontSize, variant_bstr(u"10.5"));
    put(d.get(), gd::kGridLines, variant_bool(false));
    Ref<Stream> s = stream_on_memory();
    ASSERT_EQ(query<PersistStreamInit>(d.get())->save(s.get(), true), S_OK);
    uint64_t size = 0;
    // Seeking to the end gives the length. The sum below is 86: each of the six texts has a 4-byte
    // length, and the one that is not empty takes five bytes in UTF-8, two for each accented
    // letter and one for the t.
    ASSERT_EQ(s->seek(0, STREAM_SEEK_END, &size), S_OK);
    // 32 fixed bytes with the name "Arial", 3 heights, 2 widths, 6 texts
    // (one of them five bytes).
    EXPECT_EQ(size, 32u + 5 + 12 + 8 + 6 * 4 + 5);
    std::vector<uint8_t> bytes(size);
    // The position is at the end after the seek above and has to go back before the bytes can be
    // read; the same holds again before the load, since reading moves it too.
    ASSERT_EQ(s->seek(0, STREAM_SEEK_SET, nullptr), S_OK);
    uint32_t got = 0;
    ASSERT_EQ(s->read(bytes.data(), uint32_t(size), &got), S_OK);

    Ref<Dispatch> copy = sited();
    ASSERT_EQ(s->seek(0, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(query<PersistStreamInit>(copy.get())->load(s.get()), S_OK);
    EXPECT_EQ(read(copy.get(), 2, 1), "\u00e9t\u00e9");
    EXPECT_EQ(get(copy.get(), gd::kColWidth, 1), "777");
    EXPECT_EQ(get(copy.get(), gd::kFontSize), "10.5");
    EXPECT_EQ(get(copy.get(), gd::kGridLines), "False");
    EXPECT_EQ(get(copy.get(), gd::kFixedRows), "1");
    // A grid whose every row is frozen comes back so, its current cell in
    // the last row.
    {
        Ref<Dispatch> frozen = sited();
        shape(frozen.get(), 2, 2, 2, 0);
        Ref<Stream> f = stream_on_memory();
        ASSERT_EQ(query<PersistStreamInit>(frozen.get())->save(f.get(), true), S_OK);
        ASSERT_EQ(f->seek(0, STREAM_SEEK_SET, nullptr), S_OK);
        Ref<Dispatch> back = sited();
        ASSERT_EQ(query<PersistStreamInit>(back.get())->load(f.get()), S_OK);
        EXPECT_EQ(get(back.get(), gd::kFixedRows), "2");
        EXPECT_EQ(get(back.get(), gd::kRow), "1");
        // Scrolling would start at row 2, after the two frozen rows, but there is none, so the
        // last row stands in as the first one shown.
        EXPECT_EQ(get(back.get(), gd::kTopRow), "1");
    }

    // Damaged: cut short, a byte too many, no columns, a huge count.
    auto damaged = [&](std::vector<uint8_t> b) {
        // Loads into copy, which already holds the good state, so that the checks after the loop
        // can show whether a failed load touched it.
        Ref<Stream> bad = stream_on_memory();
        uint32_t w = 0;
        bad->write(b.data(), uint32_t(b.size()), &w);
        bad->seek(0, STREAM_SEEK_SET, nullptr);
        return query<PersistStreamInit>(copy.get())->load(bad.get());
    };
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1), more = bytes, no_cols = bytes, huge = bytes;
    more.push_back(0);
    // Bytes 4 to 7 hold the two counts, each 16 bits with the low byte first, the columns in 6 and
    // 7.
    no_cols[6] = no_cols[7] = 0;
    // 0xFF, 0x7F reads as 32767. With both counts at that, 86 bytes claim more than a thousand
    // million cells, and the load has to refuse them.
    huge[4] = 0xFF;
    huge[5] = 0x7F;
    huge[6] = 0xFF;
    huge[7] = 0x7F;
    for (const auto& b : {cut, more, no_cols, huge}) EXPECT_TRUE(failed(damaged(b)));
    // Text and row count are still those of the good load, after four failed ones.
    EXPECT_EQ(read(copy.get(), 2, 1), "\u00e9t\u00e9");
    EXPECT_EQ(get(copy.get(), gd::kRows), "3");
}

// Registration compares before it writes and says which it did: S_FALSE when the stored path is
// the same, S_OK when it wrote.
TEST_F(GridHost, TheRegistryIsWrittenOnlyWhenItSaysSomethingElse) {
    // The build's path may be relative or lead through links. It is made canonical for the call
    // below, because the comparison is with the path the library stored for itself.
    const std::string lib = GRID_MODULE;
    // Registered by the library itself in SetUp: the same again writes
    // nothing; another path is written.
    EXPECT_EQ(gr::register_grid(fs::canonical(lib).string()), S_FALSE);
    EXPECT_EQ(gr::register_grid("/elsewhere/libzvkgrid.so"), S_OK);
    ClassServers servers;
    ASSERT_EQ(class_servers(gr::kGridClsid, &servers), S_OK);
    EXPECT_EQ(servers.inproc, "/elsewhere/libzvkgrid.so");
    Guid id{};
    // Changing the library's path must leave the program identifier leading to the same class.
    ASSERT_EQ(clsid_from_progid(u"M.Grid", &id), S_OK);
    EXPECT_EQ(id, gr::kGridClsid);
}

}  // namespace

// What a report reads of the grid: its columns by name ("columns.count",
// "columns(i).caption" ... with the last frozen row's text as caption),
// and its rows below the frozen ones as texts of a row set.
TEST_F(GridHost, AReportReadsTheColumnsAndRowsOfTheGrid) {
    // Neither a site nor a window is needed for these readings. One frozen row of four leaves
    // three rows of data, and row 0 gives the captions.
    Ref<Dispatch> d = create();
    shape(d.get(), 4, 2, 1, 0);
    write(d.get(), 0, 0, u"Name");
    write(d.get(), 1, 0, u"Ann");
    write(d.get(), 2, 1, u"Oslo");
    write(d.get(), 3, 0, u"Bo");
    ASSERT_EQ(put(d.get(), gd::kColWidth, variant_i4(1500), 1), S_OK);
    ASSERT_EQ(put(d.get(), gd::kColAlignment, variant_i2(2), 1), S_OK);
    Ref<GridNamedProperties> named = query<GridNamedProperties>(d.get());
    Ref<GridRowSet> rows = query<GridRowSet>(d.get());
    ASSERT_TRUE(named && rows);
    EXPECT_TRUE(query<zvk::com::GridControl>(d.get()));
    // Returns the value as text, or the name of the error when the read fails, so that good and
    // bad names can be compared alike. The conversion has no VARIANT_ALPHABOOL, which is why a
    // true value reads "-1" here and not "True".
    auto text = [&](const std::string& name) {
        ScopedVariant v, t;
        const HRESULT h = named->get_named(name, &v);
        if (failed(h)) return std::string(hresult_name(h));
        if (failed(variant_change_type(&t, &v, 0, VT_BSTR))) return std::string("?");
        return utf16_to_utf8(bstr_view(t.bstr));
    };
    EXPECT_EQ(text("columns.count"), "2");
    EXPECT_EQ(text("columns(0).caption"), "Name");
    EXPECT_EQ(text("columns(1).caption"), "Column2");  // no heading of its own
    EXPECT_EQ(text("columns(1).colindex"), "1");
    EXPECT_EQ(text("columns(1).width"), "1500");
    // Column 1 starts where column 0 ends, at the default width of 960; its own 1500 plays no
    // part.
    EXPECT_EQ(text("columns(1).left"), std::to_string(960));
    EXPECT_EQ(text("columns(1).alignment"), "2");
    EXPECT_EQ(text("columns(0).visible"), "-1");  // true
    EXPECT_EQ(text("columns(0).font.name"), "Arial");
    // A well-formed index past the last column gives the index error, while something that is no
    // number is an unknown name.
    EXPECT_EQ(text("columns(2).caption"), "DISP_E_BADINDEX");
    EXPECT_EQ(text("columns(x).caption"), "DISP_E_UNKNOWNNAME");
    EXPECT_EQ(text("columns(0).nosuch"), "DISP_E_UNKNOWNNAME");
    // Six digits are not taken as an index at all: the answer is the one for an unknown name, not
    // the one column 2 gets.
    EXPECT_EQ(text("columns(123456).caption"), "DISP_E_UNKNOWNNAME");
    EXPECT_EQ(text("rows.count"), "DISP_E_UNKNOWNNAME");

    std::vector<RowSetColumn> cols;
    ASSERT_EQ(rows->columns(&cols), S_OK);
    ASSERT_EQ(cols.size(), 2u);
    EXPECT_EQ(cols[0].name, "Name");
    EXPECT_EQ(cols[1].ordinal, 1);
    EXPECT_EQ(cols[1].type, kDataText);
    // The longest text in column 1 is "Oslo", four characters.
    EXPECT_EQ(cols[1].size, 4u);  // its longest text
    int32_t n = 0;
    ASSERT_EQ(rows->row_count(&n), S_OK);
    EXPECT_EQ(n, 3);
    std::string seen;
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < 2; ++c) {
            // Rows of the set count from the first one below the frozen rows, so its row 0 is grid
            // row 1. An empty cell adds just the bar: "Ann" and an empty cell make "Ann||", then
            // an empty cell and "Oslo" make "|Oslo|".
            RowValue v;
            ASSERT_EQ(rows->value(r, c, &v), S_OK);
            seen += v.bytes + "|";
        }
    EXPECT_EQ(seen, "Ann|||Oslo|Bo||");
    RowValue v;
    // With three rows of data the last index is 2; a column below zero is refused in the same way.
    EXPECT_EQ(rows->value(3, 0, &v), E_INVALIDARG);
    EXPECT_EQ(rows->value(0, -1, &v), E_INVALIDARG);

    // Every row frozen (a table of headings whose data rows are gone): the
    // captions stay the headings' and the row set has no rows.
    ASSERT_EQ(put(d.get(), gd::kFixedRows, variant_i2(4)), S_OK);
    EXPECT_EQ(get(d.get(), gd::kFixedRows), "4");
    // The frozen count comes down first: four frozen rows would not fit into a grid of one.
    ASSERT_EQ(put(d.get(), gd::kFixedRows, variant_i2(1)), S_OK);
    ASSERT_EQ(put(d.get(), gd::kRows, variant_i2(1)), S_OK);
    EXPECT_EQ(get(d.get(), gd::kRows), "1");
    EXPECT_EQ(get(d.get(), gd::kFixedRows), "1");
    EXPECT_EQ(text("columns(0).caption"), "Name");
    ASSERT_EQ(rows->row_count(&n), S_OK);
    // The single row left is the frozen one, so nothing remains for the set, and even its row 0 is
    // refused.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(rows->value(0, 0, &v), E_INVALIDARG);
    // The first row shown is the one row, frozen.
    EXPECT_EQ(get(d.get(), gd::kTopRow), "0");
}
