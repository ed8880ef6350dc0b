// The volume checker against damage: a sound volume with a two-level global
// and long values, then one kind of damage at a time in a copy of its file,
// each of which the checker must name.
#include "database/check.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/stringstack.h"
#include "database/block.h"
#include "database/gref.h"
#include "database/gset.h"
#include "database/volume.h"
#include "volume_fixture.h"

using namespace zvk;
using zvk::testing::MountedJobFixture;

namespace {

// Fills two globals, closes the database and then works on the volume as plain bytes. The
// untouched file must check clean; after that each case changes a fresh copy in memory, writes it
// out and runs check_volume_file on it. The offsets used follow the block layout: block n starts
// at n * 1024, with its right link at 1012, its own number at 1016, its type at 1020 and a
// two-byte count at 1022. Block 1 is the map, one byte per block. The helpers read and write
// numbers in the file's byte order, lowest byte first.
class Checker : public MountedJobFixture<64 * 1024> {
  protected:
    const char* volume_name() const override { return "check.zvk"; }
    uint32_t blocks() override { return 1024; }

    static uint32_t u32(const std::vector<uint8_t>& f, size_t at) {
        return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 |
               uint32_t(f[at + 3]) << 24;
    }
    static void put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
    // Truncates, so a case can reuse the name of the one before it; the stream closes on return,
    // which puts the bytes in the file before the checker opens it.
    static void write_file(const std::string& p, const std::vector<uint8_t>& bytes) {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
};

}  // namespace

TEST_F(Checker, NamesEachKindOfDamage) {
    // 300 short nodes spread ^D over several data blocks, so that a data block with a right
    // neighbour exists. The 2000-byte values of ^L are longer than a 1024-byte block. Together
    // they make the 303 nodes expected below.
    for (int i = 0; i < 300; ++i) set("D", std::to_string(10000 + i), std::string(30, char('a' + i % 26)));
    for (int i = 0; i < 3; ++i) set("L", std::to_string(i), std::string(2000, char('A' + i)));
    // The checker and file_bytes go to the file itself, so the database lets go of it first.
    db_close_all();

    volume_check clean = check_volume_file(vol.c_str());
    ASSERT_EQ(clean.findings, std::vector<std::string>{});
    ASSERT_EQ(clean.globals.size(), 2u);
    ASSERT_EQ(clean.nodes.size(), 303u);

    const std::vector<uint8_t> good = file_bytes(vol);
    // The leftmost data block of ^D: the lowest-numbered data block whose
    // right link is set; and a free block.
    int32_t data = 0, free_block = 0;
    // Starts at 2 because block 0 holds the label and block 1 the map.
    for (int32_t b = 2; b < int32_t(good.size() / 1024); ++b) {
        size_t at = size_t(b) * 1024;
        // A block whose link is already 0 would not do: the broken link case writes 0 there and
        // must change something.
        if (!data && good[at + 1020] == BT_DATA && u32(good, at + 1012) != 0) data = b;
        // Free by both accounts: the clean walk did not reach it and its map byte is 0. The leak
        // case then needs to change just that byte.
        if (!free_block && b > 100 && !clean.blocks.count(b) && good[1024 + size_t(b)] == 0) free_block = b;
    }
    ASSERT_NE(data, 0);
    ASSERT_NE(free_block, 0);
    const size_t d = size_t(data) * 1024, map = 1024;
    const std::string dn = std::to_string(data);

    // The lambdas hold the offsets and block numbers by reference, so these must stay as they are
    // until the loop is done. Cutting the file at d makes the chosen block, and what follows it,
    // unreadable.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        std::string finding;  // the start of one finding
    } cases[] = {
        {"wrong block type", [&](auto& f) { f[d + 1020] = BT_LONG; }, "block " + dn + " of type 4"},
        {"wrong own number", [&](auto& f) { put32(f, d + 1016, uint32_t(free_block)); },
         "block " + dn + " names itself"},
        {"broken right link", [&](auto& f) { put32(f, d + 1012, 0); }, "right link of block " + dn + " is 0"},
        {"overfull block",
         [&](auto& f) {
             // Lowest byte first this is 0x0460, or 1120, more than the whole 1024-byte block.
             f[d + 1022] = 0x60;
             f[d + 1023] = 0x04;
         },
         "block " + dn + " overfull"},
        {"damaged nodes", [&](auto& f) { f[d + 1] = 0xF0; }, "block " + dn},
        {"block in use freed in its map", [&](auto& f) { f[map + size_t(data)] = 0; },
         "block " + dn + " reached but free in its map"},
        {"leaked block", [&](auto& f) { f[map + size_t(free_block)] = 1; },
         "block " + std::to_string(free_block) + " in use but not reached (leak)"},
        {"free count", [&](auto& f) { f[map + 1022] = uint8_t(f[map + 1022] + 1); }, "free count of group 0"},
        {"map marked damaged",
         [&](auto& f) {
             // Stores 0x7fff in place of the free count, the value reported as a damaged map and
             // not as a wrong count.
             f[map + 1022] = 0xff;
             f[map + 1023] = 0x7f;
         },
         "map of group 0 marked damaged"},
        {"unreadable block", [&](auto& f) { f.resize(d); }, "global D: error (7,"},
        {"no label", [&](auto& f) { put32(f, 532, 0); }, "no readable label"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        std::string copy = path("damaged.zvk");
        write_file(copy, bytes);
        volume_check found = check_volume_file(copy.c_str());
        EXPECT_FALSE(found.sound());
        bool named = false;
        // rfind from position 0 can match at the very start alone, so this is a prefix test. Other
        // findings may stand beside the wanted one, since one damaged byte can upset several
        // checks.
        for (const std::string& f : found.findings) named = named || f.rfind(c.finding, 0) == 0;
        EXPECT_TRUE(named) << "want \"" << c.finding << "\"; found:\n"
                           << ::testing::PrintToString(found.findings);
    }
    // A freed block waiting for the journal counts as free, not as a leak.
    {
        std::vector<uint8_t> bytes = good;
        bytes[map + size_t(free_block)] = 0x81;
        write_file(path("waiting.zvk"), bytes);
        EXPECT_EQ(check_volume_file(path("waiting.zvk").c_str()).findings, std::vector<std::string>{});
    }
    // The findings stop at the limit, the walk does not.
    std::vector<uint8_t> bytes = good;
    // Marks a hundred blocks as in use, far more than the limit of five findings set below; the
    // node count must still come out at 303.
    for (int32_t b = 300; b < 400; ++b) bytes[map + size_t(b)] = 1;
    write_file(path("leaky.zvk"), bytes);
    check_options few;
    few.max_findings = 5;
    volume_check leaky = check_volume_file(path("leaky.zvk").c_str(), few);
    EXPECT_EQ(leaky.findings.size(), 5u);
    EXPECT_EQ(leaky.nodes.size(), 303u);
}
