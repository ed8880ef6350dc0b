// Data-bound reports of the report control: the cursor and grid row
// sources (which columns they keep, their types and widths), the columns a
// report prints, and the print of ReportSource 1 (a grid on the form) and
// 3 (the data control's cursor) through the engine linked here: the rows
// offered on the bound-data link, the definition file written in the
// temporary folder and deleted, ReportFileName restored.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <climits>
#include <cstring>

#include "com_test_util.h"
#include "controls/report/bound_sources.h"
#include "controls/report/engine_link.h"
#include "controls/report/report_control.h"
#include "platform/ui/dialog_window.h"
#include "controls/report/report_pages.h"
#include "controls/report/engine/report_file.h"
#include "ctl_fake_site.h"
#include "ctl_report_form.h"
#include "platform/com/container_objects.h"
#include "platform/com/control.h"
#include "platform/com/data_binding.h"
#include "platform/ui/headless/scripted_dialogs.h"
#include "platform/ui/messages.h"
#include "prneng_fixture.h"

using namespace zvk::com;
namespace rp = zvk::ctl::report;
namespace pe = zvk::prneng;
using prneng_test::ScratchDir;

namespace {

template <typename T>
RowValue bytes_of(T v) {
    RowValue r;
    r.null = false;
    r.bytes.assign(reinterpret_cast<const char*>(&v), sizeof v);
    return r;
}
RowValue text_value(const std::string& t) { return RowValue{false, t}; }

// A data control's cursor: fixed columns and rows.
class FakeCursor final : public Object<RowCursor> {
  public:
    HRESULT columns(std::vector<CursorColumn>* out) override {
        *out = cols;
        return S_OK;
    }
    HRESULT fetch_next(std::vector<RowValue>* row) override {
        if (at >= rows.size()) return S_FALSE;
        *row = rows[at++];
        return S_OK;
    }
    std::vector<CursorColumn> cols;
    std::vector<std::vector<RowValue>> rows;
    size_t at = 0;
};

CursorColumn ccol(std::string name, uint16_t type, int32_t max_length, int32_t kind = 0, bool bindable = true,
                  int32_t long_max = 0) {
    CursorColumn c;
    c.name = std::move(name);
    c.type = type;
    c.max_length = max_length;
    c.bind_kind = kind;
    c.bindable = bindable;
    c.long_max = long_max;
    return c;
}

// A grid: columns with their properties, a row set of texts.  On the form
// it has no site, so no name: any GridSource finds it.
struct GridCol {
    std::string caption;
    int order;
    bool visible;
    int width;
    int alignment = 0;
};
class FakeGrid final : public ctltest::FormObject<GridRowSet, GridNamedProperties, GridControl> {
  public:
    HRESULT columns(std::vector<RowSetColumn>* out) override {
        out->clear();
        for (size_t i = 0; i < cols.size(); ++i) out->push_back({int32_t(i), cols[i].caption, kDataText, 0});
        return S_OK;
    }
    HRESULT row_count(int32_t* out) override {
        *out = int32_t(rows.size());
        return S_OK;
    }
    HRESULT value(int32_t row, int32_t ordinal, RowValue* out) override {
        *out = text_value(rows[size_t(row)][size_t(ordinal)]);
        return S_OK;
    }
    HRESULT get_named(std::string_view name, Variant* out) override {
        if (name == "columns.count") {
            *out = variant_i2(int16_t(cols.size()));
            return S_OK;
        }
        const size_t close = name.find(").");
        const size_t i = size_t(std::stoi(std::string(name.substr(8, close - 8))));
        const std::string_view p = name.substr(close + 2);
        if (p == "caption") *out = variant_bstr(utf8_to_utf16(cols[i].caption));
        else if (p == "colindex") *out = variant_i4(int32_t(i));
        else if (p == "order") *out = variant_i2(int16_t(cols[i].order));
        else if (p == "visible") *out = variant_bool(cols[i].visible);
        else if (p == "width") *out = variant_i4(cols[i].width);
        else if (p == "alignment") *out = variant_i2(int16_t(cols[i].alignment));
        else return DISP_E_UNKNOWNNAME;
        return S_OK;
    }
    std::vector<GridCol> cols;
    std::vector<std::vector<std::string>> rows;
};

std::string summary(const std::vector<pe::BoundColumn>& cols) {
    std::string s;
    for (const pe::BoundColumn& c : cols)
        s += prneng_test::cat(c.name, ":", c.value_type, "/", c.display_width, "/", c.data_size, "/", c.alignment, " ");
    return s;
}

std::vector<pe::BoundColumn> describe(pe::BoundRowSource* s) {
    std::vector<pe::BoundColumn> out;
    EXPECT_TRUE(s->describe(&out));
    s->release();
    return out;
}

}  // namespace

// ---- the row sources and the columns printed ------------------------------------------

TEST(ReportBoundSources, TheCursorKeepsBindableColumnsAndMapsTheirTypes) {
    Ref<FakeCursor> c = make<FakeCursor>();
    c->cols = {ccol("S", kDataShort, 2), ccol("L", kDataLong, 4), ccol("D", kDataDouble, 8),
               ccol("M", kDataCurrency, 8), ccol("W", kDataDate, 8), ccol("B", kDataBoolean, 2),
               ccol("T", kDataText, 20), ccol("Long", kDataText, 600), ccol("Big", kDataText, 80),
               ccol("Bin", kDataText, 0, 1, true, INT32_MAX), ccol("Memo", kDataText, 0, 1, true, 65536),
               ccol("Off", kDataText, 10, 0, false), ccol("NoBind", kDataText, 10, 2),
               ccol("Odd", kDataNone, 4), ccol("LongShort", kDataShort, 2, 1), ccol("Pic", kDataBinary, 10)};
    EXPECT_EQ(summary(describe(rp::make_cursor_source(c.get()))),
              "S:2/7/2/3 L:4/12/4/3 D:6/18/8/3 M:7/18/8/3 W:9/10/8/0 B:8/6/2/0 T:11/20/20/0 "
              "Long:13/50/4/0 Big:11/50/80/0 Bin:14/10/4/0 Memo:13/50/4/0 ");
}

TEST(ReportBoundSources, TheGridGivesItsVisibleColumnsInOrder) {
    Ref<FakeGrid> g = make<FakeGrid>();
    // Hidden "Secret" never appears; "B" and "C" share an order and keep
    // the grid's order; grid alignments 0, 1, 2 become 1, 3, 2.  Each
    // column is as wide as its heading and its widest value in character
    // cells (small letters and digits one, capitals and letters outside
    // ASCII one and a half, a UTF-8 sequence one letter; one cell of
    // room), whatever its width in the grid, and at most as wide as a
    // landscape page.
    g->cols = {{"C", 1, true, 1200, 1}, {"Secret", 0, false, 999}, {"Alpha", 0, true, 1150, 0},
               {"B", 1, true, 114, 2}};
    g->rows = {{"c1", "s1", "a1", "Person number 1994"}, {"Krak\xC3\xB3w", "s2", "a2", std::string(300, 'b')}};
    pe::BoundRowSource* s = rp::make_grid_source(g.get(), g.get());
    std::vector<pe::BoundColumn> cols;
    ASSERT_TRUE(s->describe(&cols));
    EXPECT_EQ(summary(cols), "Alpha:11/7/255/1 C:11/9/255/3 B:11/133/255/2 ");
    EXPECT_EQ(cols[1].heading, "C");
    EXPECT_TRUE(cols[1].has_format);
    EXPECT_EQ(cols[1].format.width, 1200);
    EXPECT_EQ(s->column_index("b"), 2);
    EXPECT_EQ(s->column_index("Secret"), -1);
    std::string seen;
    pe::BoundValue v;
    while (s->fetch())
        for (int i = 0; i < 2; ++i) {
            s->value(i, &v);
            seen += v.bytes + " ";
        }
    EXPECT_EQ(seen, "a1 c1 a2 Krak\xC3\xB3w ");
    s->release();
    // A grid without its named properties has no columns.
    EXPECT_EQ(describe(rp::make_grid_source(g.get(), nullptr)).size(), 0u);
}

// A grid column whose cells are all M numbers (empty cells aside) is a
// number column: whole numbers of 32 bits a long integer column, others a
// number column printed with their most decimals; anything else, texts
// that only look like numbers too, keeps the column a text column.
TEST(ReportBoundSources, AGridColumnOfMNumbersIsANumberColumn) {
    struct Case {
        std::vector<std::string> cells;
        const char* column;  // value type/width/size, then the values' bytes as numbers
        const char* values;
    };
    const Case cases[] = {
        {{"-3", "10", "100", "", "0"}, "4/4/4", "-3 10 100 - 0 "},
        {{"2.5", ".125", "-1994", "7"}, "6/11/8", "2.5 0.125 -1994 7 "},
        {{"2147483648", "1"}, "6/14/8", "2147483648 1 "},
        {{"05"}, "11/3/255", ""}, {{"1.50"}, "11/5/255", ""}, {{"-0"}, "11/3/255", ""},
        {{"5."}, "11/3/255", ""},  {{"+5"}, "11/3/255", ""},   {{"1E3"}, "11/5/255", ""},
        {{"0.5"}, "11/4/255", ""}, {{"5", "five"}, "11/5/255", ""}, {{"", ""}, "11/3/255", ""},
        {{"1234567890123456"}, "11/17/255", ""},
    };
    for (const Case& c : cases) {
        Ref<FakeGrid> g = make<FakeGrid>();
        g->cols = {{"N", 0, true, 1000}};
        for (const std::string& cell : c.cells) g->rows.push_back({cell});
        pe::BoundRowSource* s = rp::make_grid_source(g.get(), g.get());
        std::vector<pe::BoundColumn> cols;
        ASSERT_TRUE(s->describe(&cols));
        ASSERT_EQ(cols.size(), 1u);
        const std::string what = c.cells.empty() ? std::string() : c.cells[0];
        EXPECT_EQ(prneng_test::cat(cols[0].value_type, "/", cols[0].display_width, "/", cols[0].data_size),
                  c.column) << what;
        std::string values;
        pe::BoundValue v;
        while (s->fetch()) {
            s->value(0, &v);
            if (cols[0].value_type == pe::kValueLong) {
                int32_t n = 0;
                if (v.present && v.bytes.size() == 4) std::memcpy(&n, v.bytes.data(), 4);
                values += v.present ? std::to_string(n) + " " : "- ";
            } else if (cols[0].value_type == pe::kValueNumber) {
                double n = 0;
                if (v.present && v.bytes.size() == 8) std::memcpy(&n, v.bytes.data(), 8);
                char b[32];
                std::snprintf(b, sizeof b, "%.15g ", n);
                values += v.present ? std::string(b) : "- ";
            }
        }
        EXPECT_EQ(values, c.values) << what;
        // Decimals as the most any cell has.
        if (cols[0].value_type == pe::kValueNumber)
            EXPECT_EQ(cols[0].format.number_format, what == "2.5" ? "#.000" : "#.") << what;
        s->release();
    }
}

TEST(ReportBoundSources, TheListedFieldsChooseAndOrderTheColumns) {
    std::vector<pe::BoundColumn> all(3);
    all[0].name = "Name";
    all[1].name = "Amount";
    all[2].name = "When";
    for (auto& c : all) c.display_width = 9;
    EXPECT_EQ(rp::select_columns(all, {}).size(), 3u);
    std::vector<rp::DataSourceField> list;
    rp::add_data_source_field(&list, {5, "when", -1});
    rp::add_data_source_field(&list, {1, "Nope", 4});  // no such column: skipped
    rp::add_data_source_field(&list, {2, "NAME", 0});
    rp::add_data_source_field(&list, {2, "Amount", 30});  // after the equal position
    const auto chosen = rp::select_columns(all, list);
    EXPECT_EQ(summary(chosen), "Name:0/0/0/0 Amount:0/30/0/0 When:0/9/0/0 ");
}

TEST(ReportBoundSources, TheColumnListStopsBeforeItsRowPasses65535Bytes) {
    Ref<FakeCursor> c = make<FakeCursor>();
    for (int i = 0; i < 5; ++i) {
        std::string name = "T";
        name += std::to_string(i);
        c->cols.push_back(ccol(name, kDataTextInline, 500));
    }
    c->cols.push_back(ccol("Wide", kDataBinaryRef, 65000));
    c->cols.push_back(ccol("After", kDataShort, 2));
    EXPECT_EQ(summary(describe(rp::make_cursor_source(c.get()))),
              "T0:11/50/500/0 T1:11/50/500/0 T2:11/50/500/0 T3:11/50/500/0 T4:11/50/500/0 ");
}

// ---- the print ----------------------------------------------------------------------

namespace {

class ReportBoundPrint : public ::testing::Test {
  protected:
    void SetUp() override {
        entries = ctltest::linked_engine();
        rp::use_engine(&entries);
        const char* t = std::getenv("TMPDIR");
        if (t) old_tmp = t;
        had_tmp = t != nullptr;
        ::setenv("TMPDIR", tmp.path().c_str(), 1);
        site = make<ctltest::ReportSite>();
        site->form = make<ctltest::Form>();
        ASSERT_EQ(rp::make_factory(rp::kReportClsid)->create_instance(nullptr, IID_IDispatch, d.put_void()), S_OK);
        ASSERT_EQ(query<OleObject>(d.get())->set_client_site(site.get()), S_OK);
        put(u"Destination", variant_i4(2));
        put(u"PrintFileType", variant_i4(4));  // CSV
        put(u"PrintFileName", variant_bstr(utf8_to_utf16(out.file("rows.csv"))));
        put(u"ReportFileName", variant_bstr(u"kept.rpt"));
    }
    void TearDown() override {
        d.reset();
        rp::use_engine(nullptr);
        if (had_tmp) ::setenv("TMPDIR", old_tmp.c_str(), 1);
        else ::unsetenv("TMPDIR");
    }
    void put(const char16_t* name, Variant v) {
        ASSERT_EQ(comtest::call(d.get(), name, DISPATCH_PROPERTYPUT, {v}), S_OK) << utf16_to_utf8(name);
    }
    std::string read(const char16_t* name) {
        ScopedVariant r, t;
        if (failed(comtest::call(d.get(), name, DISPATCH_PROPERTYGET, {}, &r))) return "!";
        if (failed(variant_change_type(&t, &r, 0, VT_BSTR))) return "?";
        return utf16_to_utf8(bstr_view(t.bstr));
    }
    int print() {
        ScopedVariant r;
        EXPECT_EQ(comtest::call(d.get(), u"PrintReport", DISPATCH_METHOD, {}, &r), S_OK);
        return r.vt == VT_I2 ? r.i2 : -99999;
    }
    void bind_cursor(Ref<FakeCursor> c) {
        site->cursor = Ref<Unknown>(static_cast<RowCursor*>(c.get()));
        bool owns = false;
        ASSERT_EQ(query<BoundObject>(d.get())->on_source_changed(256, 1, &owns), S_OK);
    }

    rp::EngineEntries entries;
    ScratchDir tmp, out;
    std::string old_tmp;
    bool had_tmp = false;
    Ref<ctltest::ReportSite> site;
    Ref<Dispatch> d;
};

}  // namespace

TEST_F(ReportBoundPrint, AGridOnTheFormPrintsItsRows) {
    Ref<FakeGrid> g = make<FakeGrid>();
    g->cols = {{"Name", 0, true, 1150}, {"Hidden", 1, false, 1150}, {"City", 2, true, 1150}};
    g->rows = {{"Ann", "x", "Oslo"}, {"Bo", "y", "Rome, Italy"}};
    site->form->controls.push_back(Ref<Unknown>(static_cast<GridRowSet*>(g.get())));
    put(u"ReportSource", variant_i4(1));
    put(u"BoundReportHeading", variant_bstr(u"People"));
    ASSERT_EQ(print(), 0) << read(u"LastErrorString");
    EXPECT_EQ(prneng_test::read_file(out.file("rows.csv")), "Name,City\nAnn,Oslo\nBo,\"Rome, Italy\"\n");
    EXPECT_EQ(read(u"ReportFileName"), "kept.rpt");
    EXPECT_EQ(read(u"RecordsRead"), "2");
    EXPECT_TRUE(tmp.names().empty()) << tmp.names()[0];  // the definition file is gone
    EXPECT_FALSE(pe::GetCtrlEnvLink()->has_grid());

    // The listed fields choose the columns; a name not there is skipped.
    ScopedVariant r;
    ASSERT_EQ(comtest::call(d.get(), u"SpecifyDataSourceField", DISPATCH_METHOD,
                            {variant_i2(1), variant_bstr(u"Nope"), variant_i2(5)}, &r), S_OK);
    ASSERT_EQ(comtest::call(d.get(), u"SpecifyDataSourceField", DISPATCH_METHOD,
                            {variant_i2(0), variant_bstr(u"city"), variant_i2(-1)}, &r), S_OK);
    EXPECT_EQ(comtest::call(d.get(), u"SpecifyDataSourceField", DISPATCH_METHOD,
                            {variant_i2(-1), variant_bstr(u"Name"), variant_i2(5)}, &r),
              hr(0x800A017D));
    ASSERT_EQ(print(), 0) << read(u"LastErrorString");
    EXPECT_EQ(prneng_test::read_file(out.file("rows.csv")), "City\nOslo\n\"Rome, Italy\"\n");
}

// A data-bound report exported as a report file (type 7) is its
// definition, written by the control to PrintFileName; that file printed
// as a report file (ReportSource 0) takes the same rows from the grid
// GridSource names on the form, which the print offers on the bound-data
// link and withdraws afterwards.  A report file printed with no grid to
// offer gets no rows.
TEST_F(ReportBoundPrint, ASavedDefinitionPrintsTheGridsRowsAgain) {
    Ref<FakeGrid> g = make<FakeGrid>();
    g->cols = {{"Name", 0, true, 1150}, {"Score", 1, true, 1150}};
    g->rows = {{"Ann", "15"}, {"Bo", "-3"}};
    put(u"ReportSource", variant_i4(1));
    put(u"PrintFileType", variant_i4(7));
    put(u"PrintFileName", variant_bstr(utf8_to_utf16(out.file("saved.rpt"))));
    // No grid on the form yet: nothing to save, and no rows for the file.
    EXPECT_EQ(print(), 20537);
    site->form->controls.push_back(Ref<Unknown>(static_cast<GridRowSet*>(g.get())));
    ASSERT_EQ(print(), 0) << read(u"LastErrorString");
    const std::string saved = prneng_test::read_file(out.file("saved.rpt"));
    pe::ReportDefinition def;
    std::string why;
    ASSERT_TRUE(pe::read_report_definition(saved, &def, &why)) << why;
    ASSERT_EQ(def.fields.size(), 2u);
    EXPECT_EQ(def.fields[1].name, "Score");
    EXPECT_TRUE(tmp.names().empty());
    put(u"PrintFileType", variant_i4(4));
    put(u"PrintFileName", variant_bstr(utf8_to_utf16(out.file("rows.csv"))));
    ASSERT_EQ(print(), 0) << read(u"LastErrorString");
    const std::string bound = prneng_test::read_file(out.file("rows.csv"));
    EXPECT_EQ(bound, "Name,Score\nAnn,15\nBo,-3\n");

    // A new control prints the file with the rows of the grid on its form.
    Ref<Dispatch> d2;
    ASSERT_EQ(rp::make_factory(rp::kReportClsid)->create_instance(nullptr, IID_IDispatch, d2.put_void()), S_OK);
    ASSERT_EQ(query<OleObject>(d2.get())->set_client_site(site.get()), S_OK);
    std::swap(d, d2);
    put(u"ReportFileName", variant_bstr(utf8_to_utf16(out.file("saved.rpt"))));
    put(u"Destination", variant_i4(2));
    put(u"PrintFileType", variant_i4(4));
    put(u"PrintFileName", variant_bstr(utf8_to_utf16(out.file("again.csv"))));
    ASSERT_EQ(print(), 0) << read(u"LastErrorString");
    EXPECT_EQ(prneng_test::read_file(out.file("again.csv")), bound);
    EXPECT_EQ(read(u"RecordsRead"), "2");
    EXPECT_FALSE(pe::GetCtrlEnvLink()->has_grid());
    // Without a grid on the form: the engine finds no rows.
    site->form->controls.clear();
    Ref<Dispatch> d3;
    ASSERT_EQ(rp::make_factory(rp::kReportClsid)->create_instance(nullptr, IID_IDispatch, d3.put_void()), S_OK);
    ASSERT_EQ(query<OleObject>(d3.get())->set_client_site(site.get()), S_OK);
    std::swap(d, d3);
    put(u"ReportFileName", variant_bstr(utf8_to_utf16(out.file("saved.rpt"))));
    put(u"Destination", variant_i4(2));
    put(u"PrintFileType", variant_i4(4));
    put(u"PrintFileName", variant_bstr(utf8_to_utf16(out.file("none.csv"))));
    EXPECT_EQ(print(), 20525);
    std::swap(d, d3);
    std::swap(d, d2);
}

// The data control's cursor is offered for a report file as well.
TEST_F(ReportBoundPrint, ASavedDefinitionPrintsTheCursorsRowsAgain) {
    Ref<FakeCursor> c = make<FakeCursor>();
    c->cols = {ccol("Id", kDataLong, 4), ccol("Name", kDataText, 20)};
    c->rows = {{bytes_of(int32_t(7)), text_value("Ann")}, {bytes_of(int32_t(8)), text_value("Bo")}};
    bind_cursor(c);
    put(u"ReportSource", variant_i4(3));
    put(u"PrintFileType", variant_i4(7));
    put(u"PrintFileName", variant_bstr(utf8_to_utf16(out.file("saved.rpt"))));
    ASSERT_EQ(print(), 0) << read(u"LastErrorString");
    put(u"ReportSource", variant_i4(0));
    put(u"ReportFileName", variant_bstr(utf8_to_utf16(out.file("saved.rpt"))));
    put(u"PrintFileType", variant_i4(4));
    put(u"PrintFileName", variant_bstr(utf8_to_utf16(out.file("rows.csv"))));
    ASSERT_EQ(print(), 0) << read(u"LastErrorString");
    EXPECT_EQ(prneng_test::read_file(out.file("rows.csv")), "Id,Name\n7,Ann\n8,Bo\n");
    EXPECT_FALSE(pe::GetCtrlEnvLink()->has_cursor());
}

// Our grid control on the form: its frozen heading row names the columns
// and is no record; the rows below it are printed, empty cells too.
TEST_F(ReportBoundPrint, OurGridControlPrintsTheRowsBelowItsHeadings) {
    Ref<Dispatch> g = ctltest::make_grid({u"Name", u"City"}, {"Ann\tOslo", "Bo\tRome, Italy", "Cy\t"});
    ASSERT_TRUE(g);
    site->form->controls.push_back(Ref<Unknown>(static_cast<Unknown*>(g.get())));
    put(u"ReportSource", variant_i4(1));
    ASSERT_EQ(print(), 0) << read(u"LastErrorString");
    EXPECT_EQ(prneng_test::read_file(out.file("rows.csv")), "Name,City\nAnn,Oslo\nBo,\"Rome, Italy\"\nCy,\n");
    EXPECT_EQ(read(u"RecordsRead"), "3");
}

TEST_F(ReportBoundPrint, TheDataControlsCursorPrintsItsRowsAndBinaryColumnsCount) {
    Ref<FakeCursor> c = make<FakeCursor>();
    c->cols = {ccol("Id", kDataLong, 4), ccol("Price", kDataCurrency, 8), ccol("Day", kDataDate, 8),
               ccol("Note", kDataText, 0, 1, true, 65536)};
    const std::string note(40000, 'n');
    c->rows = {{bytes_of(int32_t(7)), bytes_of(int64_t(125000)), bytes_of(36526.75), text_value(note)},
               {bytes_of(int32_t(8)), RowValue{}, bytes_of(36527.0), text_value("short")}};
    bind_cursor(c);
    put(u"ReportSource", variant_i4(3));
    ASSERT_EQ(print(), 0) << read(u"LastErrorString");
    EXPECT_EQ(prneng_test::read_file(out.file("rows.csv")),
              "Id,Price,Day,Note\n7,12.5,2000-01-01," + note + "\n8,,2000-01-02,short\n");

    // Binary columns alone still print (their values are not shown).
    Ref<FakeCursor> b = make<FakeCursor>();
    b->cols = {ccol("Blob", kDataText, 0, 1, true, INT32_MAX)};
    b->rows = {{text_value("\x01\x02")}};
    bind_cursor(b);
    ASSERT_EQ(print(), 0) << read(u"LastErrorString");
    EXPECT_EQ(prneng_test::read_file(out.file("rows.csv")), "Blob\n\n");
}

TEST_F(ReportBoundPrint, WhatStopsADataBoundPrint) {
    put(u"ReportSource", variant_i4(1));
    EXPECT_EQ(print(), 20537);
    EXPECT_EQ(read(u"LastErrorString"), "No TrueDBGrid control on form");
    put(u"ReportSource", variant_i4(3));
    EXPECT_EQ(print(), 20537);
    EXPECT_EQ(read(u"LastErrorString"), "DataSource property not set");
    // A cursor with no column a report can print.
    Ref<FakeCursor> c = make<FakeCursor>();
    c->cols = {ccol("Off", kDataText, 10, 2), ccol("Odd", kDataNone, 4)};
    bind_cursor(c);
    EXPECT_EQ(print(), 20537);
    EXPECT_EQ(read(u"LastErrorString"), "No printable fields in control's data");
    // Another control's rows are waiting on the link: 520, and its
    // registration stays.
    c->cols = {ccol("Id", kDataLong, 4)};
    int other = 0;
    ASSERT_TRUE(pe::GetCtrlEnvLink()->register_cursor(&other, new prneng_test::FakeSource(prneng_test::sample_columns(), {})));
    EXPECT_EQ(print(), 20520);
    EXPECT_TRUE(pe::GetCtrlEnvLink()->has_cursor());
    pe::GetCtrlEnvLink()->withdraw(&other);
    EXPECT_EQ(print(), 0) << read(u"LastErrorString");
    EXPECT_TRUE(tmp.names().empty());
}

// "Save Report As..." on the Data-Bound Report page: the definition of the
// first control's data-control columns (all of them, whatever
// SpecifyDataSourceField lists), with the heading and footer the page
// shows, written to the file chosen and named as chosen; the same bytes
// a print of those columns writes.  Nothing is written for a cursor
// without a printable column or a folder that is not there, and the page
// says so.
TEST_F(ReportBoundPrint, SaveReportAsWritesTheDataControlsDefinition) {
    Ref<FakeCursor> c = make<FakeCursor>();
    c->cols = {ccol("Name", kDataText, 20), ccol("Score", kDataLong, 4), ccol("Off", kDataText, 10, 2),
               ccol("Bin", kDataText, 0, 1, true, INT32_MAX)};
    Ref<ctltest::ReportSite> design = make<ctltest::ReportSite>();
    design->user_mode = false;
    design->cursor = Ref<Unknown>(static_cast<RowCursor*>(c.get()));
    Ref<Dispatch> dd;
    ASSERT_EQ(rp::make_factory(rp::kReportClsid)->create_instance(nullptr, IID_IDispatch, dd.put_void()), S_OK);
    ASSERT_EQ(query<OleObject>(dd.get())->set_client_site(design.get()), S_OK);
    ASSERT_EQ(comtest::call(dd.get(), u"BoundReportHeading", DISPATCH_PROPERTYPUT, {variant_bstr(u"Stored")}),
              S_OK);
    ScopedVariant r;
    ASSERT_EQ(comtest::call(dd.get(), u"SpecifyDataSourceField", DISPATCH_METHOD,
                            {variant_i2(0), variant_bstr(u"Score"), variant_i2(5)}, &r),
              S_OK);

    ctltest::Desk desk;
    Ref<ctltest::LendingPageSite> lender = make<ctltest::LendingPageSite>(&desk.layer);
    zvk::ui::ScriptedDialogs dialogs;
    zvk::ui::Dialogs* before = zvk::ui::set_dialogs(&dialogs);
    Ref<PropertyPage> page;
    ASSERT_EQ(rp::make_page_factory(rp::kDataBoundPage)->create_instance(nullptr, IID_IPropertyPage, page.put_void()),
              S_OK);
    ASSERT_EQ(page->set_page_site(lender.get()), S_OK);
    Unknown* first = dd.get();
    ASSERT_EQ(page->set_objects(1, &first), S_OK);
    ASSERT_EQ(page->activate(desk.frame, PageRect{0, 0, 600, 400}, false), S_OK);
    const std::vector<zvk::ui::Hwnd> in_frame = desk.facade.children(desk.frame);
    ASSERT_EQ(in_frame.size(), 1u);
    auto send = [&](uint32_t id, uint32_t msg, zvk::ui::LParam l = 0) {
        return desk.layer.send_message(desk.layer.get_dlg_item(in_frame[0], id), msg, 0, l);
    };
    // The page's own heading and footer switch count, not the stored ones.
    send(rp::page_item::kBoundReportHeading, zvk::ui::WM_SETTEXT, zvk::ui::LParam("Monthly"));
    send(rp::page_item::kBoundReportFooter, zvk::ui::BM_CLICK);
    auto save_as = [&](const std::string& answer) {
        dialogs.boxes.clear();
        dialogs.add_answers(answer);
        send(rp::page_item::kSaveReportAs, zvk::ui::BM_CLICK);
    };

    save_as("file=" + out.file("Sales.RPT"));
    EXPECT_TRUE(dialogs.boxes.empty());
    ASSERT_EQ(out.names(), std::vector<std::string>{"Sales.RPT"});
    pe::DefinitionOptions o;
    o.heading = "Monthly";
    o.footer = true;
    const std::vector<pe::BoundColumn> all = describe(rp::make_cursor_source(c.get()));
    const std::string bytes = prneng_test::read_file(out.file("Sales.RPT"));
    EXPECT_EQ(bytes, pe::report_definition_bytes(all, nullptr, o));
    pe::ReportDefinition def;
    std::string why;
    ASSERT_TRUE(pe::read_report_definition(bytes, &def, &why)) << why;
    std::string fields;
    for (const pe::ReportFieldDef& f : def.fields) fields += f.name + " ";
    EXPECT_EQ(fields, "Name Score Bin ");
    ASSERT_EQ(def.sections.size(), 3u);
    ASSERT_EQ(def.sections[0].lines.size(), 5u);  // with the heading
    ASSERT_EQ(def.sections[0].lines[1].objects.size(), 1u);
    EXPECT_EQ(def.sections[0].lines[1].objects[0].text, "Monthly");
    EXPECT_EQ(def.sections[0].lines[4].objects.size(), 3u);  // every column, not the listed one alone
    EXPECT_EQ(def.sections[2].values[0], 3);                  // the page number in the footer

    // Cancelled: nothing written, nothing said.
    ::unlink(out.file("Sales.RPT").c_str());
    save_as("cancel");
    EXPECT_TRUE(out.names().empty());
    EXPECT_TRUE(dialogs.boxes.empty());
    // A folder that is not there: nothing written, and the page says why.
    save_as("file=" + out.file("gone/Sales.rpt"));
    EXPECT_TRUE(out.names().empty());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].owner, in_frame[0]);
    EXPECT_NE(dialogs.boxes[0].text.find("gone"), std::string::npos) << dialogs.boxes[0].text;
    // A cursor without a printable column: nothing written.
    c->cols = {ccol("Off", kDataText, 10, 2), ccol("Odd", kDataNone, 4)};
    save_as("file=" + out.file("none.rpt"));
    EXPECT_TRUE(out.names().empty());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "No printable fields in control's data");

    ASSERT_EQ(page->deactivate(), S_OK);
    zvk::ui::set_dialogs(before);
}

// The control's library and the engine's give the one link of the process:
// the control's export is the engine's link, which the engine's driver
// takes its rows from.
TEST(ReportBoundLink, TheControlsLibraryGivesTheEnginesLink) {
    void* control = ::dlopen(REPORT_MODULE, RTLD_NOW);
    void* engine = ::dlopen(PRNENG_MODULE, RTLD_NOW);
    ASSERT_TRUE(control && engine) << ::dlerror();
    using Get = pe::CtrlEnvLink* (*)();
    auto from_control = reinterpret_cast<Get>(::dlsym(control, "GetCtrlEnvLink"));
    auto from_engine = reinterpret_cast<Get>(::dlsym(engine, "GetCtrlEnvLink"));
    ASSERT_TRUE(from_control && from_engine);
    pe::CtrlEnvLink* link = from_control();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link, from_engine());
    EXPECT_NE(link, pe::GetCtrlEnvLink());  // the engine linked into this test is another
    EXPECT_FALSE(link->has_cursor() || link->has_grid());
    EXPECT_EQ(link->OpenDataSource(), nullptr);
    ::dlclose(engine);
    ::dlclose(control);
}
