// Device parameters converted by the kinds of a driver's positions, and the
// memory-buffer device's bytes.
#include <cstring>
#include <string>

#include "devices/driver.h"
#include "job_fixture.h"

namespace zvk::test {
namespace {

mval int_value(int32_t n) {
    mval v;
    v.set_int(n);
    return v;
}
mval text_value(const char* s) {
    mval v;
    v.set_str(const_cast<char*>(s), uint16_t(std::strlen(s)));
    return v;
}
uint16_t head(int group, int position) { return uint16_t(group | (position << 8)); }

// The text of a slot, or "-" when the position was not given.
std::string slot_text(const mval* v) {
    if (!v) return "-";
    if (v->type == MV_INT) return "i" + std::to_string(v->u.i);
    return "s" + std::string(v->str, v->len);
}

class DeviceParams : public JobFixture {};

TEST_F(DeviceParams, PositionsTakeTheirKinds) {
    static const uint16_t kinds[4] = {3, 0, 3, 0};  // integer, string, integer
    io_param items[] = {
        {head(1, 1), text_value("12abc")},  // an integer position takes the leading number
        {head(1, 2), int_value(80)},        // a string position the canonic text
        {head(1, 9), int_value(5)},         // beyond the driver's count: dropped
        {head(1, 3), int_value(1)},
        {head(1, 3), int_value(2)},         // a later entry for a position replaces it
        {head(2, 1), int_value(7)},         // the value after the parameters
    };
    io_plist list{uint16_t(std::size(items)), items};
    mval* slots[3];
    mval extra;
    io_devparams(&list, kinds, slots, 1, &extra);
    EXPECT_EQ(slot_text(slots[0]), "i12");
    EXPECT_EQ(slot_text(slots[1]), "s80");
    EXPECT_EQ(slot_text(slots[2]), "i2");
    EXPECT_EQ(slot_text(&extra), "i7");

    // No list: every slot empty, the extra value left as it was.
    extra = int_value(3);
    io_devparams(nullptr, kinds, slots, 1, &extra);
    EXPECT_EQ(slot_text(slots[0]) + slot_text(slots[1]) + slot_text(slots[2]), "---");
    EXPECT_EQ(slot_text(&extra), "i3");
}

TEST_F(DeviceParams, ListErrors) {
    static const uint16_t kinds[2] = {1, 3};
    struct Case {
        const char* what;
        io_param items[2];
        int count;
        int mode;
    } cases[] = {
        {"extra value in ZUSE", {{head(2, 1), int_value(1)}, {}}, 1, 2},
        {"extra head other than {2,1}", {{head(2, 2), int_value(1)}, {}}, 1, 1},
        {"an entry after the extra value", {{head(2, 1), int_value(1)}, {head(1, 1), int_value(1)}}, 2, 1},
        {"a group that is neither", {{head(3, 1), int_value(1)}, {}}, 1, 1},
    };
    for (Case& c : cases) {
        io_plist list{uint16_t(c.count), c.items};
        mval* slots[1];
        mval extra;
        try {
            io_devparams(&list, kinds, slots, c.mode, &extra);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const MError& e) {
            EXPECT_TRUE(e.is(err::SYNTX_2_12)) << c.what << ": " << e.cls << "," << e.code;
        }
    }
    // A value that is neither a number nor a string cannot be a parameter.
    mval none;
    none.set_none();
    io_param bad[] = {{head(1, 1), none}};
    io_plist list{1, bad};
    mval* slots[1];
    mval extra;
    try {
        io_devparams(&list, kinds, slots, 1, &extra);
        ADD_FAILURE() << "no error";
    } catch (const MError& e) {
        EXPECT_TRUE(e.is(err::SYNTX_4_11));
    }
}

std::string buffer() {
    size_t used = 0;
    const char* p = mbuf_data(&used);
    return p ? std::string(p, used) : std::string();
}

TEST_F(DeviceParams, MemoryBufferKeepsWhatIsWrittenUpToItsSize) {
    direct("O 64 U 64 W \"abc\",! U 0");
    EXPECT_EQ(buffer(), "abc\r\n");
    EXPECT_EQ(direct("U 64 S x=$X,y=$Y U 0 W x,\",\",y"), "0,1");
    // Past 5000 bytes the rest is dropped without an error; a reset starts
    // again at the beginning.
    EXPECT_EQ(direct("U 64 F i=1:1:60 W $J(\"\",99),!"), "");
    EXPECT_EQ(buffer().size(), 5000u);
    mbuf_reset();
    direct("U 64 W \"z\" U 0");
    EXPECT_EQ(buffer(), "z");
    // Reading is refused; CLOSE gives the buffer back.
    direct("U 64 R x");
    EXPECT_NE(ze().find("MODER"), std::string::npos) << ze();
    direct("U 0 C 64");
    size_t used = 1;
    EXPECT_EQ(mbuf_data(&used), nullptr);
    EXPECT_EQ(used, 0u);
}

}  // namespace
}  // namespace zvk::test
