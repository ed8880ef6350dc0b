// The bound-data link: registrations of one owner at a time, the data
// source it hands out, rows converted into the driver's buffers, and long
// values through the spool file.
#include "prneng_fixture.h"

#include <sys/stat.h>

using namespace prneng_test;

namespace {

// Fills only the placement for the chosen row and leaves everything else zero, so a field belongs
// to exactly one row. A case can pass a null name or a zero size on purpose, as nothing is checked
// here.
BoundFieldEntry entry(const char* name, uint16_t type, uint16_t size, uint16_t offset, bool row2 = false) {
    BoundFieldEntry e{};
    e.name = name;
    e.value_type = type;
    e.value_size = size;
    if (row2) {
        e.in_row2 = 1;
        e.row2_offset = offset;
    } else {
        e.in_row1 = 1;
        e.row1_offset = offset;
    }
    return e;
}

// Copies the bytes out because a field's offset in a row need not suit the alignment of T. The
// caller keeps offset plus sizeof(T) within the row; nothing checks it.
template <typename T>
T at(const std::vector<uint8_t>& row, size_t offset) {
    T v;
    std::memcpy(&v, row.data() + offset, sizeof v);
    return v;
}

}  // namespace

// The counter shows who disposes of a source: the link takes each one over at registration, and
// the count tells when it has let go of it.
TEST(PrnengBoundLink, RegistrationsBelongToOneOwnerAtATime) {
    CtrlEnvLink* link = GetCtrlEnvLink();
    ASSERT_NE(link, nullptr);
    // One link serves all callers, so a registration left behind by one test would be seen by the
    // next.
    EXPECT_EQ(link, GetCtrlEnvLink());
    EXPECT_EQ(link->OpenDataSource(), nullptr);  // nothing registered

    int released = 0;
    int a = 0, b = 0;
    auto source = [&] { return new FakeSource(sample_columns(), {}, &released); };
    EXPECT_TRUE(link->register_cursor(&a, source()));
    EXPECT_TRUE(link->register_grid(&a, source()));
    EXPECT_FALSE(link->register_cursor(&b, source()));  // another control's print is pending
    // A refused source is released by the link too, so the caller must not release or delete it
    // after a false return.
    EXPECT_EQ(released, 1);
    link->withdraw(&b);  // withdraws only its own: none
    EXPECT_TRUE(link->has_cursor());
    link->withdraw_cursor(&a);
    EXPECT_FALSE(link->has_cursor());
    EXPECT_TRUE(link->has_grid());
    EXPECT_EQ(released, 2);

    // The data source takes the cursor before the grid and forgets both.
    EXPECT_TRUE(link->register_cursor(&a, new FakeSource({{"C", kSourceText, 5, kValueText, 5}}, {}, &released)));
    BoundDataSource* ds = link->OpenDataSource();
    ASSERT_NE(ds, nullptr);
    // Only the cursor's source lives on in the data source; the grid's is released unused, which
    // takes the count from 2 to 3.
    EXPECT_EQ(released, 3);  // the grid's
    EXPECT_FALSE(link->has_cursor() || link->has_grid());
    EXPECT_EQ(link->OpenDataSource(), nullptr);  // a registration serves one data source
    BoundTableDescription* d = nullptr;
    ASSERT_EQ(ds->DescribeTable(&d), kBoundOk);
    // The unary plus hands the macro a copied value instead of a reference to the structure's
    // field.
    ASSERT_EQ(+d->field_count, 1);
    EXPECT_STREQ(d->fields[0].name, "C");
    // Five characters of text and one byte for the closing zero.
    EXPECT_EQ(+d->fields[0].value_size, 6);
    EXPECT_EQ(ds->FreeDescription(d), kBoundOk);
    EXPECT_EQ(ds->FreeDescription(d), kBoundBadRequest);  // freed once only
    link->CloseDataSource(ds);
    // Closing the data source releases the cursor it was reading from.
    EXPECT_EQ(released, 4);
    EXPECT_TRUE(link->register_cursor(&b, source()));
    // Leaves the shared link empty, and has to happen before the test returns because the source
    // points at the local counter.
    link->withdraw(&b);
}

TEST(PrnengBoundLink, RowsAreConvertedForTheDriver) {
    std::vector<FakeColumn> cols = {
        {"F", kSourceDouble, 8, kValueNumber, 10}, {"S", kSourceSingle, 4, kValueNumber, 10},
        {"C", kSourceCurrency, 8, kValueCurrency, 10}, {"D", kSourceDate, 8, kValueDate, 10},
        {"B", kSourceBoolean, 1, kValueBoolean, 6},  {"T", kSourceText, 10, kValueText, 10},
        {"L", kSourceTextRef, 4, kValueLongText, 50}, {"N", kSourceLong, 4, kValueLong, 10},
    };
    // Different first and last characters make a shifted or shortened copy show up in the
    // comparison.
    std::string long_text(40000, 'x');
    long_text[0] = 'A';
    long_text.back() = 'Z';
    // The second row is mostly misfits: 8 bytes for the 4-byte single, 4 for the 8-byte currency,
    // 3 for the date, 12 characters for a text of 10, and 2 bytes for the long.
    std::vector<std::vector<BoundValue>> rows = {
        {num(12.5), raw(float(0.25)), money(7.5), date(36526.75), flag(true), text("hello"), text(long_text), raw(int32_t(-4))},
        {none(), num(1), raw(int32_t(1)), text("bad"), flag(false), text(std::string(12, 'y')), text(""), raw(int16_t(1))},
    };
    CtrlEnvLink* link = GetCtrlEnvLink();
    int me = 0;
    ASSERT_TRUE(link->register_cursor(&me, new FakeSource(cols, rows)));
    BoundDataSource* ds = link->OpenDataSource();
    ASSERT_NE(ds, nullptr);
    // Row 1 ends with the long text's 4 bytes at 44, hence its length of 48; the long number is
    // alone in row 2.
    std::vector<BoundFieldEntry> e = {
        entry("F", kValueNumber, 8, 0),  entry("S", kValueNumber, 8, 8),  entry("C", kValueCurrency, 8, 16),
        entry("D", kValueDate, 4, 24),   entry("B", kValueBoolean, 2, 28), entry("T", kValueText, 11, 32),
        entry("L", kValueLongText, 4, 44), entry("N", kValueLong, 4, 0, true),
    };
    BoundFieldRequest req{};
    req.field_count = uint16_t(e.size());
    req.fields = e.data();
    req.row1_length = 48;
    req.row2_length = 4;
    ASSERT_EQ(ds->OpenFields(&req), kBoundOk);
    // The filler values differ from any expected result, so a byte or null mark that FetchRow
    // failed to write is noticed.
    std::vector<uint8_t> r1(48, 0xEE), r2(4, 0xEE), n1(7, 9), n2(1, 9);
    int16_t got = -1;
    int32_t reserved = -1;
    ASSERT_EQ(ds->FetchRow(r1.data(), n1.data(), r2.data(), n2.data(), &got, &reserved), kBoundOk);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(reserved, 0);
    EXPECT_EQ(at<double>(r1, 0), 1250.0);  // values times 100
    EXPECT_EQ(at<double>(r1, 8), 25.0);
    EXPECT_EQ(at<double>(r1, 16), 750.0);
    // 36526 whole days after 1899-12-30, plus 2415018 for that day itself, make 2451544; the .75
    // is lost.
    EXPECT_EQ(at<int32_t>(r1, 24), 2451544);  // 2000-01-01, the time of day dropped
    EXPECT_EQ(at<int16_t>(r1, 28), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&r1[32])), "hello");
    EXPECT_EQ(at<int32_t>(r2, 0), -4);
    EXPECT_EQ(n1, std::vector<uint8_t>(7, 0));
    EXPECT_EQ(ds->spool_state(), 1);
    // Copied while the data source is open, since the name is needed again after it is closed.
    std::string spool = ds->spool_name();
    EXPECT_NE(spool.find("/cbm"), std::string::npos);
    struct stat st;
    ASSERT_EQ(::stat(spool.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);  // the user's alone

    void* data = nullptr;
    // For a long text the row holds only the offset of its record in the spool file, which
    // ReadSpooled turns into the text.
    ASSERT_EQ(ds->ReadSpooled(at<int32_t>(r1, 44), &data), kBoundOk);
    uint32_t len;
    // The length stands in the four bytes just before the returned pointer.
    std::memcpy(&len, static_cast<uint8_t*>(data) - 4, 4);
    EXPECT_EQ(len, long_text.size());
    EXPECT_EQ(std::string(static_cast<char*>(data), len), long_text);
    ds->FreeSpooled(data);

    // The second row: a null, values of the wrong size left empty, a text too long left out.
    ASSERT_EQ(ds->FetchRow(r1.data(), n1.data(), r2.data(), n2.data(), &got, &reserved), kBoundOk);
    EXPECT_EQ(got, 1);
    // A null sets its mark to 1 and also clears the value, so nothing of the first row remains in
    // the reused buffer.
    EXPECT_EQ(n1[0], 1);
    EXPECT_EQ(r1[0], 0);
    EXPECT_EQ(at<double>(r1, 16), 0.0);
    EXPECT_EQ(at<int32_t>(r1, 24), 0);
    EXPECT_EQ(r1[32], 0);
    EXPECT_EQ(at<int32_t>(r2, 0), 0);
    ASSERT_EQ(ds->ReadSpooled(at<int32_t>(r1, 44), &data), kBoundOk);  // the empty text, spooled
    std::memcpy(&len, static_cast<uint8_t*>(data) - 4, 4);
    EXPECT_EQ(len, 0u);
    ds->FreeSpooled(data);
    ASSERT_EQ(ds->FetchRow(r1.data(), n1.data(), r2.data(), n2.data(), &got, &reserved), kBoundOk);
    // The end of the rows is not an error: the call still answers kBoundOk and only the count
    // drops to 0.
    EXPECT_EQ(got, 0);

    // Offsets that are no record's.
    for (int32_t bad : {-2, 1, 3, 40004 + 4, 1 << 30}) {
        // The first record takes 4 + 40000 bytes, so the empty second one starts at 40004, and
        // 40004 + 4 is already past it.
        EXPECT_EQ(ds->ReadSpooled(bad, &data), kBoundBadRequest) << bad;
        EXPECT_EQ(data, nullptr);
    }
    // Offset -1 is accepted and stands for an empty text, which is freed like any other.
    ASSERT_EQ(ds->ReadSpooled(-1, &data), kBoundOk);
    EXPECT_EQ(static_cast<char*>(data)[0], '\0');
    ds->FreeSpooled(data);
    link->CloseDataSource(ds);
    EXPECT_NE(::stat(spool.c_str(), &st), 0);  // gone with its data source
}

// Requests whose fields would not fit their rows are refused whole, so no
// row is written past its end.
TEST(PrnengBoundLink, FieldsOutsideTheirRowsAreRefused) {
    CtrlEnvLink* link = GetCtrlEnvLink();
    int me = 0;
    ASSERT_TRUE(link->register_cursor(&me, new FakeSource(sample_columns(), {{text("a"), num(1), date(1), flag(true)}})));
    BoundDataSource* ds = link->OpenDataSource();
    ASSERT_NE(ds, nullptr);
    struct {
        const char* what;
        BoundFieldEntry e;
        uint32_t length;
    } cases[] = {
        {"past the end", entry("Amount", kValueNumber, 8, 4), 8},
        {"offset past the row", entry("Name", kValueText, 21, 60000), 64},
        {"no such column", entry("Other", kValueText, 5, 0), 64},
        {"no name", entry(nullptr, kValueText, 5, 0), 64},
        {"zero size", entry("Name", kValueText, 0, 0), 64},
        {"row too large", entry("Name", kValueText, 21, 0), 1u << 24},
        {"row 2 past the end", entry("Amount", kValueNumber, 8, 0, true), 64},
    };
    // In the first case 4 + 8 = 12 exceeds a row of 8; in the last, 8 bytes exceed row 2's length
    // of 4 although row 1 has room.
    for (auto& c : cases) {
        BoundFieldRequest req{};
        req.field_count = 1;
        req.fields = &c.e;
        req.row1_length = c.length;
        req.row2_length = 4;
        EXPECT_EQ(ds->OpenFields(&req), kBoundBadRequest) << c.what;
    }
    EXPECT_EQ(ds->OpenFields(nullptr), kBoundBadRequest);
    BoundFieldEntry ok = entry("Name", kValueText, 21, 0);
    BoundFieldRequest req{};
    req.field_count = 1;
    req.fields = &ok;
    req.row1_length = 21;
    // The refusals before leave the data source usable, and a field that fills its row exactly, 21
    // of 21 bytes, is accepted.
    ASSERT_EQ(ds->OpenFields(&req), kBoundOk);
    std::vector<uint8_t> row(21), nulls(1);
    int16_t got = 0;
    // With no field in row 2, its buffers may be null, and so may the reserved output.
    ASSERT_EQ(ds->FetchRow(row.data(), nulls.data(), nullptr, nullptr, &got, nullptr), kBoundOk);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(row[0], 'a');
    link->CloseDataSource(ds);
}
