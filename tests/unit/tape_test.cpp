// The tape device's pieces below M: the EBCDIC tables, the 80-byte labels
// byte for byte, the image back end's blocks, marks and motions, and the
// setting that chooses a unit's tape.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "devices/tape.h"
#include "devices/tape_labels.h"
#include "platform/host_file.h"
#include "platform/settings.h"
#include "platform/tape.h"

namespace zvk {
namespace {

std::string label_text(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p), 80); }
std::string spaces(size_t n) { return std::string(n, ' '); }

TEST(TapeEbcdic, SampleCodesAndExactInverse) {
    struct {
        uint8_t ascii, ebcdic;
    } const cases[] = {
        {0x00, 0x00}, {0x04, 0x37}, {0x0A, 0x25}, {0x0D, 0x0D}, {' ', 0x40}, {'!', 0x4F},
        {'0', 0xF0},  {'9', 0xF9},  {'A', 0xC1},  {'I', 0xC9},  {'J', 0xD1}, {'S', 0xE2},
        {'Z', 0xE9},  {'[', 0x4A},  {'^', 0x5F},  {'a', 0x81},  {'z', 0xA9}, {'{', 0xC0},
        {'|', 0x6A},  {'}', 0xD0},  {0x7F, 0x07}, {0x80, 0x20}, {0x9F, 0xE1}, {0xC3, 0x80},
        {0xFF, 0xFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kTapeToEbcdic[c.ascii], c.ebcdic) << int(c.ascii);
        EXPECT_EQ(kTapeFromEbcdic[c.ebcdic], c.ascii) << int(c.ebcdic);
    }
    for (int i = 0; i < 256; ++i) ASSERT_EQ(kTapeFromEbcdic[kTapeToEbcdic[size_t(i)]], i);

    const uint8_t text[] = "HDR1 x";
    uint8_t out[6];
    xlate_copy(out, text, 6, kTapeToEbcdic.data());
    const uint8_t want[] = {0xC8, 0xC4, 0xD9, 0xF1, 0x40, 0xA7};
    EXPECT_EQ(0, std::memcmp(out, want, 6));
    xlate_copy(out, text, 6, nullptr);
    EXPECT_EQ(0, std::memcmp(out, text, 6));
}

TEST(TapeLabels, CreationDates) {
    struct {
        int32_t day;
        const char* want;
    } const cases[] = {
        {67917, "026347"},  // 13 December 2026
        {58073, " 99365"},  // 31 December 1999
        {58074, "000001"},  // 1 January 2000
        {58439, "000366"},  // 31 December 2000, a leap year
        {21609, " 00060"},  // 1 March 1900, not a leap year
        {66899, "024060"},  // 29 February 2024
        {94658, "100060"},  // 1 March 2100
        {1, " 41001"},      // 1 January 1841
    };
    for (const auto& c : cases) {
        char out[6];
        tape_creation_date(c.day, out);
        EXPECT_EQ(std::string(out, 6), c.want) << c.day;
    }
}

TEST(TapeLabels, Vol1) {
    uint8_t l[80];
    tape_vol1(l, nullptr, 0);
    EXPECT_EQ(label_text(l), "VOL1MUMPS1" + spaces(27) + "D%B4444001001" + spaces(29) + "1");
    // The driver pads a short identifier to 6 and refuses a longer one; the
    // label never lets an identifier run over the owner and standard fields.
    tape_vol1(l, "ABC   ", 6);
    EXPECT_EQ(label_text(l), "VOL1ABC   " + spaces(27) + "D%B4444001001" + spaces(29) + "1");
    std::string longid(76, 'Q');
    tape_vol1(l, longid.data(), longid.size());
    EXPECT_EQ(label_text(l), "VOL1QQQQQQ" + spaces(27) + "D%B4444001001" + spaces(29) + "1");
}

TEST(TapeLabels, Hdr1AndEof1) {
    uint8_t l[80];
    const std::string tail = "MUMPS100010001000100026347 00000 000000ZVK MUMPS" + spaces(4) + spaces(7);
    tape_hdr1(l, "HDR1", 67917, nullptr, 0);
    EXPECT_EQ(label_text(l), "HDR1MUMPS.SRC" + spaces(8) + tail);
    tape_hdr1(l, "EOF1", 67917, "DATA.FILE.NUMBER1", 17);
    EXPECT_EQ(label_text(l), "EOF1DATA.FILE.NUMBER1" + tail);
    tape_hdr1(l, "HDR1", 67917, "SHORT    ", 9);
    EXPECT_EQ(label_text(l), "HDR1SHORT" + spaces(12) + tail);
}

TEST(TapeLabels, Hdr2ByFormat) {
    struct {
        const char* kind;
        uint32_t format;
        bool ebcdic;
        int32_t block, record;
        char density;
        const char* head;  // offsets 0-15
        char attribute;    // offset 38
    } const cases[] = {
        {"HDR2", kTapeVariable, false, 1024, 0, '4', "HDR2D01024010203", 'B'},
        {"EOF2", kTapeVariable, true, 2048, 0, '4', "EOF2V02048020443", 'B'},
        {"HDR2", kTapeFixed, false, 800, 80, '4', "HDR2F00800000803", 'B'},
        {"HDR2", kTapeFixed, false, 512, 512, '5', "HDR2F00512005124", ' '},
        {"HDR2", kTapeStream, false, 32767, 0, '3', "HDR2U32767000002", ' '},
    };
    for (const auto& c : cases) {
        uint8_t l[80];
        tape_hdr2(l, c.kind, c.format, c.ebcdic, c.block, c.record, c.density);
        std::string want = c.head + spaces(22) + c.attribute + spaces(11) + "00" + spaces(28);
        EXPECT_EQ(label_text(l), want) << c.head;
    }
}

class TapeImage : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zvk_tape_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        path_ = dir_ + "/t.img";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::unique_ptr<tape_drive> open() {
        int e = 0;
        auto t = tape_open(path_, &e);
        EXPECT_TRUE(t) << e;
        return t;
    }
    static std::string read(tape_drive& t, tape_rc want, uint32_t cap = 100) {
        char buf[100];
        uint32_t got = 99;
        EXPECT_EQ(t.read(buf, cap, &got), want);
        return std::string(buf, got);
    }

    std::string dir_, path_;
};

TEST_F(TapeImage, BlocksMarksAndMotions) {
    auto t = open();
    EXPECT_EQ(t->status(), tape_rc::load_point);
    // File 1: two blocks and a mark; file 2: one block, two marks.
    EXPECT_EQ(t->write("one", 3), tape_rc::ok);
    EXPECT_EQ(t->status(), tape_rc::ok);
    EXPECT_EQ(t->write("second", 6), tape_rc::ok);
    EXPECT_EQ(t->write_mark(), tape_rc::ok);
    EXPECT_EQ(t->write("three", 5), tape_rc::ok);
    EXPECT_EQ(t->write_mark(), tape_rc::ok);
    EXPECT_EQ(t->write_mark(), tape_rc::ok);

    EXPECT_EQ(t->rewind(), tape_rc::ok);
    EXPECT_EQ(read(*t, tape_rc::ok), "one");
    EXPECT_EQ(read(*t, tape_rc::bad_block_length, 3), "sec");  // longer than the buffer
    EXPECT_EQ(read(*t, tape_rc::tape_mark), "");
    EXPECT_EQ(read(*t, tape_rc::ok), "three");
    EXPECT_EQ(t->space_blocks(-1), tape_rc::ok);
    EXPECT_EQ(read(*t, tape_rc::ok), "three");
    // Backwards over a mark stops on its load-point side.
    EXPECT_EQ(t->space_blocks(-2), tape_rc::tape_mark);
    EXPECT_EQ(read(*t, tape_rc::tape_mark), "");
    EXPECT_EQ(t->space_marks(1), tape_rc::ok);
    EXPECT_EQ(t->space_marks(1), tape_rc::ok);
    EXPECT_EQ(read(*t, tape_rc::end_of_data), "");
    EXPECT_EQ(t->space_blocks(1), tape_rc::end_of_data);
    // Back over one mark: between the last two; writing there replaces the rest.
    EXPECT_EQ(t->space_marks(-1), tape_rc::ok);
    EXPECT_EQ(t->write("four", 4), tape_rc::ok);
    EXPECT_EQ(read(*t, tape_rc::end_of_data), "");
    EXPECT_EQ(t->space_marks(-2), tape_rc::ok);
    EXPECT_EQ(read(*t, tape_rc::tape_mark), "");
    EXPECT_EQ(read(*t, tape_rc::ok), "three");
    EXPECT_EQ(read(*t, tape_rc::tape_mark), "");
    EXPECT_EQ(read(*t, tape_rc::ok), "four");
    EXPECT_EQ(t->rewind(), tape_rc::ok);
    EXPECT_EQ(t->space_blocks(-1), tape_rc::load_point);
    EXPECT_EQ(t->space_marks(-1), tape_rc::load_point);
    EXPECT_EQ(t->end_of_data(), tape_rc::ok);
    EXPECT_EQ(read(*t, tape_rc::end_of_data), "");
    EXPECT_EQ(t->space_marks(-1), tape_rc::ok);
    t.reset();
    // Opened again, the image is where its close left it; changed by
    // something else meanwhile, it starts at its load point.
    t = open();
    EXPECT_EQ(read(*t, tape_rc::tape_mark), "");
    EXPECT_EQ(read(*t, tape_rc::ok), "four");
    t.reset();
    std::filesystem::resize_file(path_, std::filesystem::file_size(path_) + 8);
    t = open();
    EXPECT_EQ(t->status(), tape_rc::load_point);
    t.reset();
    std::filesystem::resize_file(path_, std::filesystem::file_size(path_) - 8);

    // The file as documented: header, length-framed blocks, marks as zeros.
    std::ifstream f(path_, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::string want = "ZVKTAPEW";
    auto block = [&](const std::string& s) {
        std::string len(4, '\0');
        len[0] = char(s.size());
        want += len + s + len;
    };
    block("one");
    block("second");
    want += std::string(8, '\0');
    block("three");
    want += std::string(8, '\0');
    block("four");
    EXPECT_EQ(bytes, want);
}

TEST_F(TapeImage, ProtectedDamagedAndForeignFiles) {
    {
        std::ofstream f(path_, std::ios::binary);
        f << "ZVKTAPER";
        f.write("\3\0\0\0abc\3\0\0\0", 11);
    }
    auto t = open();
    EXPECT_EQ(t->write("x", 1), tape_rc::write_protected);
    EXPECT_EQ(t->write_mark(), tape_rc::write_protected);
    EXPECT_EQ(t->erase(), tape_rc::write_protected);
    EXPECT_EQ(read(*t, tape_rc::ok), "abc");
    t.reset();

    // A block whose trailing length disagrees, or that the file cuts short.
    for (const std::string& body : {std::string("\3\0\0\0abc\4\0\0\0", 11),
                                     std::string("\x10\0\0\0abc", 7)}) {
        {
            std::ofstream f(path_, std::ios::binary | std::ios::trunc);
            f << "ZVKTAPEW" << body;
        }
        t = open();
        EXPECT_EQ(read(*t, tape_rc::other), "");
        EXPECT_EQ(t->space_blocks(1), tape_rc::other);
        t.reset();
    }

    // A file that is not a tape image is refused and left as it was.
    {
        std::ofstream f(path_, std::ios::binary | std::ios::trunc);
        f << "just some text";
    }
    int e = 0;
    EXPECT_FALSE(tape_open(path_, &e));
    EXPECT_NE(e, 0);
    EXPECT_EQ(std::filesystem::file_size(path_), 14u);
    EXPECT_FALSE(tape_open(dir_ + "/no/such/dir.img", &e));
    EXPECT_FALSE(tape_open("/dev/zvk-no-such-tape", &e));
    EXPECT_EQ(e, ENOENT);
    EXPECT_FALSE(tape_path_is_drive(path_));
    EXPECT_TRUE(tape_path_is_drive("/dev/nst0"));
}

// A full image (the file system full, or the file size limit reached)
// answers end_of_medium for the block or mark it could not take, and keeps
// what was written before whole and readable: no torn entry is left.
TEST_F(TapeImage, FullImageIsEndOfMediumAndKeepsItsData) {
    for (int err : {ENOSPC, EFBIG}) {
        std::filesystem::remove(path_);
        auto t = open();
        ASSERT_EQ(t->write("abc", 3), tape_rc::ok);
        const auto size = std::filesystem::file_size(path_);
        // The second write call of the block (its data) fails.
        host_io_fail(host_io_op::write, 2, err);
        EXPECT_EQ(t->write("defgh", 5), tape_rc::end_of_medium) << err;
        host_io_fail(host_io_op::write, 1, err);
        EXPECT_EQ(t->write_mark(), tape_rc::end_of_medium) << err;
        host_io_clear_faults();
        EXPECT_EQ(std::filesystem::file_size(path_), size) << err;
        EXPECT_EQ(t->rewind(), tape_rc::ok);
        EXPECT_EQ(read(*t, tape_rc::ok), "abc");
        EXPECT_EQ(read(*t, tape_rc::end_of_data), "");
        // Another failure is no end of medium.
        host_io_fail(host_io_op::write, 1, EIO);
        EXPECT_EQ(t->write("x", 1), tape_rc::other);
        host_io_clear_faults();
    }
}

// Damaged images of every shape: reading and spacing either way only ever
// answer an outcome, and what a read returns fits its buffer.
TEST_F(TapeImage, RandomDamageNeverBreaksTheReader) {
    std::mt19937 rng(20261213);
    for (int round = 0; round < 300; ++round) {
        {
            std::ofstream f(path_, std::ios::binary | std::ios::trunc);
            f << "ZVKTAPEW";
            std::string body;
            // Some well-formed entries, then random bytes.
            for (int e = int(rng() % 4); e > 0; --e) {
                uint32_t n = rng() % 3 == 0 ? 0 : 1 + rng() % 20;
                std::string len(4, '\0');
                len[0] = char(n);
                body += len + std::string(n, 'd') + len;
            }
            for (int b = int(rng() % 40); b > 0; --b) body += char(rng() % 3 == 0 ? rng() % 256 : 0);
            f << body;
        }
        int e = 0;
        auto t = tape_open(path_, &e);
        ASSERT_TRUE(t);
        ASSERT_EQ(t->rewind(), tape_rc::ok);
        for (int step = 0; step < 40; ++step) {
            char buf[16];
            uint32_t got = 0;
            tape_rc rc = tape_rc::ok;
            switch (rng() % 5) {
            case 0: rc = t->read(buf, sizeof buf, &got); break;
            case 1: rc = t->space_blocks(1); break;
            case 2: rc = t->space_blocks(-1); break;
            case 3: rc = t->space_marks(rng() % 2 ? 1 : -1); break;
            default: rc = t->status(); break;
            }
            EXPECT_LE(got, sizeof buf);
            EXPECT_TRUE(rc == tape_rc::ok || rc == tape_rc::tape_mark || rc == tape_rc::end_of_data ||
                        rc == tape_rc::load_point || rc == tape_rc::bad_block_length ||
                        rc == tape_rc::other)
                << int(rc);
        }
    }
}

TEST(TapeSettings, DevicePathComesFromTheSetting) {
    char tmpl[] = "/tmp/zvk_tapeset_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    settings_set_root(tmpl);
    EXPECT_EQ(tape_device_path(1), "TAPE1.img");
    ASSERT_TRUE(settings_set_string("Devices/TAPE1", "Device", "/dev/nst1"));
    ASSERT_TRUE(settings_set_string("Devices\\tape2", "device", "/var/tapes/two.img"));
    EXPECT_EQ(tape_device_path(1), "/dev/nst1");
    EXPECT_EQ(tape_device_path(2), "/var/tapes/two.img");
    EXPECT_EQ(tape_device_path(3), "TAPE3.img");
    settings_set_root("");
    std::filesystem::remove_all(tmpl);
}

}  // namespace
}  // namespace zvk
