// The logical journal and backup on a mounted volume: the journal file's
// bytes (header and each record kind), files that do not open as
// journals, records that reach the next block, the end of a file that was
// not closed, a journal that is off, and backups restored whole or refused
// when damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "database/backup.h"
#include "database/check.h"
#include "database/mapblock.h"
#include "database/gget.h"
#include "database/gkill.h"
#include "database/gref.h"
#include "database/gset.h"
#include "database/jrnl.h"
#include "base/errors.h"
#include "platform/host.h"
#include "volume_fixture.h"

using namespace zvk;
using zvk::testing::MountedJobFixture;

namespace {

using Bytes = std::vector<uint8_t>;

void fixed_clock(int64_t* day, int64_t* sec) {
    *day = 67000;
    *sec = 3600;
}

Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
Bytes be16(uint32_t v) { return {uint8_t(v >> 8), uint8_t(v)}; }
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes piece(const Bytes& b) { return cat({be16(uint32_t(b.size())), b}); }

// The complement of the CRC (polynomial 04C11DB7, most significant bit
// first, register from 0) of some bytes, bit by bit.
uint32_t crc_word(const Bytes& text) {
    uint32_t crc = 0;
    for (uint8_t byte : text) {
        crc ^= uint32_t(byte) << 24;
        for (int b = 0; b < 8; ++b) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return ~crc;
}

// The block check word: of the pieces, the trailer, the block number and
// the file's number in its sequence.
uint32_t check_word(const Bytes& block, uint32_t k, uint32_t seqno) {
    uint32_t used = uint32_t(block[8188] << 8 | block[8189]);
    return crc_word(cat({Bytes(block.begin(), block.begin() + used), Bytes(block.begin() + 8180, block.end()),
                         be32(k), be32(seqno)}));
}

// The header check word: of the header's first 68 bytes.
uint32_t header_word(const Bytes& file) { return crc_word(Bytes(file.begin(), file.begin() + 68)); }

class Journal : public MountedJobFixture<64 * 1024> {
protected:
    const char* volume_name() const override { return "jrnl.zvk"; }
    uint32_t blocks() override { return 1024; }

    void (*saved_clock_)(int64_t*, int64_t*) = nullptr;

    void SetUp() override {
        MountedJobFixture::SetUp();
        saved_clock_ = db_svc.clock;
        db_svc.clock = fixed_clock;
        jrnl_ctl_init(8192, 8);
        jrnl_reset();
        job_.jobno = 3;
    }
    void TearDown() override {
        jrnl_reset();
        bkp_buffers = 1;
        db_svc.clock = saved_clock_;
        MountedJobFixture::TearDown();
    }

    void ref(const std::string& name, const std::vector<std::string>& subs, int op) {
        stap = stap_level_base;
        std::vector<mval> v(subs.size());
        for (size_t i = 0; i < subs.size(); ++i)
            v[i].set_str(const_cast<char*>(subs[i].data()), uint16_t(subs[i].size()), 0);
        gref_build_name(name.data(), name.size(), v.data(), int(v.size()), op, 0);
    }
    void set(const std::string& name, const std::vector<std::string>& subs, const std::string& value) {
        ref(name, subs, GOP_SET);
        mval m;
        m.set_str(const_cast<char*>(value.data()), uint16_t(value.size()), 0);
        gbl_set(&m);
    }
    void kill(const std::string& name, const std::vector<std::string>& subs) {
        ref(name, subs, GOP_KILL);
        gbl_kill();
    }
    std::optional<std::string> get(const std::string& name, const std::vector<std::string>& subs) {
        ref(name, subs, GOP_FETCH);
        mval m;
        gbl_get(&m);
        if (m.type == MV_NONE) return std::nullopt;
        return std::string(m.str, m.len);
    }

    // A new journal file, opened and on, every update of the job journaled.
    std::string journal_on(uint32_t limit = 1000000) {
        std::string f = path("j.jnl");
        EXPECT_EQ(jrnl_create(f.c_str(), limit), 0u);
        EXPECT_EQ(jrnl_open(f.data(), f.size(), 0), 0);
        EXPECT_EQ(jrnl_flushall(), 0);
        job_.flags = JF_JRNL_ALL;
        return f;
    }

    static void write_file(const std::string& p, const Bytes& b) {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
};

// ---- the file's bytes ---------------------------------------------------------------

TEST_F(Journal, HeaderAndEveryRecordKindByteForByte) {
    std::string f = journal_on();
    set("A", {"1"}, "xy");
    kill("A", {"1"});
    uint8_t bpos[20], opos[20];
    ASSERT_EQ(jrnl_record_mark(JK_BEGIN, 1, name_pack("SYS"), 7, bpos), 0);
    ASSERT_EQ(jrnl_record_mark(JK_BACKUP, 0, name_pack("SYS"), 3, opos), 0);
    int pending = jrnl_bufstat(2);  // the clock stands still: nothing written yet
    ASSERT_EQ(jrnl_close(1), 0);    // the close writes it
    Bytes file = file_bytes(f);
    ASSERT_GE(file.size(), 2u * 8192);

    uint16_t sys = name_pack("SYS"), mgr = name_pack("MGR");
    Bytes key = {'A', 0, 0x81, '1', 0};
    Bytes shead = cat({text("S"), {0}, be16(sys), {0, 0}, be16(3), be16(mgr), be16(sys)});
    Bytes khead = shead;
    khead[0] = 'K';
    Bytes records = cat({piece(cat({text("R"), {0, 0, 0}, be32(67000), be32(3600)})),
                         piece(shead), piece(key), piece(text("xy")),
                         piece(khead), piece(key),
                         piece(cat({text("B"), {1}, be16(sys), be32(7)})),
                         piece(cat({text("O"), {0}, be16(sys), be32(3), be32(67000), be32(3600)}))});
    EXPECT_EQ(pending, int(records.size()));
    Bytes block(file.begin() + 8192, file.begin() + 2 * 8192);
    EXPECT_EQ(Bytes(block.begin(), block.begin() + long(records.size())), records);
    EXPECT_TRUE(std::all_of(block.begin() + long(records.size()), block.begin() + 8176, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(Bytes(block.begin() + 8180, block.end()), cat({be32(67000), be32(3600), be16(uint32_t(records.size())), be16(1)}));
    EXPECT_EQ(Bytes(block.begin() + 8176, block.begin() + 8180), be32(check_word(block, 0, 0)));

    Bytes header = cat({text("ZVKJRNL"), {4}, Bytes(8, 0), be32(67000), be32(3600), be32(1000000),
                        be32(2 * 8192), be32(0), be32(0), be32(1), be32(1), be16(1), {0, 0}, {1}, {3, 0, 0},
                        Bytes(12, 0)});
    header = cat({header, be32(crc_word(header))});
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 72), header);

    // Positions: 12 name bytes, the block, the record's start in the block.
    Bytes name12(f.begin(), f.begin() + 12);
    size_t b_at = records.size() - 18 - 10;
    EXPECT_EQ(Bytes(bpos, bpos + 20), cat({name12, be32(0), be16(uint32_t(b_at)), {0, 0}}));
    EXPECT_EQ(Bytes(opos, opos + 20), cat({name12, be32(0), be16(uint32_t(b_at + 10)), {0, 0}}));
}

TEST_F(Journal, RecordsThatDoNotFitStartTheNextBlockAndTheRingWraps) {
    std::string f = journal_on();
    std::string value(600, 'v');
    const int n = 200;  // about 15 blocks: the 8-buffer ring goes round twice
    for (int i = 0; i < n; ++i) set("L", {std::to_string(i)}, value);
    jrnl_write_pending();
    ASSERT_EQ(jrnl_close(1), 0);
    Bytes file = file_bytes(f);
    int sets = 0;
    size_t blocks = file.size() / 8192 - 1;
    ASSERT_GE(blocks, 14u);
    for (size_t k = 0; k < blocks; ++k) {
        const uint8_t* b = file.data() + (k + 1) * 8192;
        uint32_t used = uint32_t(b[8188] << 8 | b[8189]);
        ASSERT_LE(used, 8176u) << "block " << k;
        // Whole records only: every piece ends inside the used length.
        uint32_t p = 0;
        while (p < used) {
            uint32_t len = uint32_t(b[p] << 8 | b[p + 1]);
            if (len && b[p + 2] == 'S') ++sets;
            p += 2 + len;
        }
        EXPECT_EQ(p, used) << "block " << k;
        EXPECT_EQ(b[8190] << 8 | b[8191], 1) << "block " << k;
        Bytes whole(b, b + 8192);
        EXPECT_EQ(Bytes(b + 8176, b + 8180), be32(check_word(whole, uint32_t(k), 0))) << "block " << k;
    }
    EXPECT_EQ(sets, n);
}

TEST_F(Journal, AValueTooLongForOneBlockIsRefusedBeforeTheGlobalChanges) {
    journal_on();
    set("V", {}, "short");
    // The record of ^V reserves the key (2 bytes), the value and 22 bytes.
    const size_t largest = 8176 - 2 - 22;
    for (size_t len : {largest + 1, size_t(20000)}) {
        try {
            set("V", {}, std::string(len, 'x'));
            ADD_FAILURE() << len << ": no error";
        } catch (const MError& e) {
            EXPECT_TRUE(e.is(err::MXSTR_5_0)) << len;
        }
        EXPECT_EQ(get("V", {}).value_or("?"), "short") << len;
    }
    set("V", {}, std::string(largest, 'y'));
    EXPECT_EQ(get("V", {}).value_or("?").size(), largest);
}

// ---- files that are no journal --------------------------------------------------------

TEST_F(Journal, FilesThatDoNotOpenAsAJournal) {
    Bytes good = cat({text("ZVKJRNL"), {4}, Bytes(64, 0)});
    struct Case {
        const char* what;
        Bytes content;  // empty: no file
        int result;
    } cases[] = {
        {"missing file", {}, -1},
        {"short header", Bytes(good.begin(), good.begin() + 40), -1},
        {"wrong magic", cat({text("ZVKJRNL"), {3}, Bytes(64, 0)}), -2},
        {"size limit reached", cat({text("ZVKJRNL"), {4}, Bytes(16, 0), be32(10 * 8192), Bytes(44, 0)}), 1},
    };
    for (const Case& c : cases) {
        std::string f = path("bad.jnl");
        std::remove(f.c_str());
        if (!c.content.empty()) write_file(f, c.content);
        EXPECT_EQ(jrnl_open(f.data(), f.size(), 0), c.result) << c.what;
        if (c.result < 0) {
            EXPECT_EQ(jrnl_owner(), 0) << c.what;
            EXPECT_FALSE(jrnl_flags() & JRF_OPEN) << c.what;
            if (!c.content.empty()) EXPECT_EQ(file_bytes(f), c.content) << c.what << ": the file is left as it was";
        }
        jrnl_close(1);
    }
}

TEST_F(Journal, MakingAJournalNeverEmptiesAnotherFile) {
    std::string f = path("data.txt");
    Bytes content = text("precious data, not a journal");
    write_file(f, content);
    EXPECT_EQ(jrnl_create(f.c_str(), 1000000), uint32_t(HERR_FILE_EXISTS));
    EXPECT_EQ(file_bytes(f), content);
    // A size that leaves no block for records (8 buffers + 4 blocks at least).
    EXPECT_EQ(jrnl_create(path("small.jnl").c_str(), 12 * 8192 - 1), uint32_t(HERR_INVALID_PARAMETER));
    EXPECT_EQ(jrnl_create(path("small.jnl").c_str(), 12 * 8192), 0u);
    // A journal file made again starts a new generation.
    std::string j = path("again.jnl");
    ASSERT_EQ(jrnl_create(j.c_str(), 1000000), 0u);
    ASSERT_EQ(jrnl_create(j.c_str(), 1000000), 0u);
    Bytes h = file_bytes(j);
    ASSERT_EQ(h.size(), 72u);
    EXPECT_EQ(h[48] << 8 | h[49], 2);
}

TEST_F(Journal, AFileThatWasNotClosedIsScannedForItsEnd) {
    std::string f = journal_on();
    std::string value(1000, 'w');
    for (int i = 0; i < 20; ++i) set("L", {std::to_string(i)}, value);  // 2 full blocks and a part
    jrnl_write_pending();
    jrnl_reset();  // the job dies: the header still says "open"
    Bytes before = file_bytes(f);
    ASSERT_EQ(before[52], 2);
    ASSERT_EQ(before.size(), 4u * 8192);

    ASSERT_EQ(jrnl_open(f.data(), f.size(), 0), 0);
    ASSERT_EQ(jrnl_flushall(), 0);
    job_.flags = JF_JRNL_ALL;
    set("N", {"1"}, "after");
    jrnl_write_pending();
    ASSERT_EQ(jrnl_close(1), 0);
    Bytes after = file_bytes(f);
    ASSERT_EQ(after.size(), 5u * 8192);
    // The three blocks of the first run are kept; writing went on after them.
    EXPECT_TRUE(std::equal(before.begin() + 8192, before.end(), after.begin() + 8192));
    const uint8_t* b = after.data() + 4 * 8192;
    EXPECT_EQ(b[2], 'R');  // the next file session starts with a restart record
}

TEST_F(Journal, AFlushRecordsInTheHeaderHowFarTheFileWasWritten) {
    std::string f = journal_on();
    std::string value(1000, 'w');
    for (int i = 0; i < 20; ++i) set("L", {std::to_string(i)}, value);  // 2 full blocks and a part
    Bytes before = file_bytes(f);
    EXPECT_EQ(load_u32be(before.data() + JH_NEXTOFF), 8192u) << "the header as the open wrote it";
    jrnl_setflags(JRF_SYNC_ALL);
    Bytes after = file_bytes(f);
    ASSERT_EQ(after.size(), 4u * 8192);
    EXPECT_EQ(load_u32be(after.data() + JH_NEXTOFF), 4u * 8192);
    EXPECT_EQ(load_u32be(after.data() + JH_LASTBLK), 2u);
    EXPECT_EQ(load_u32be(after.data() + JH_SETS), 20u);
    EXPECT_EQ(after[JH_STATE], 2) << "still open";
}

TEST_F(Journal, AFileWithoutCheckWordsIsWrittenOnInItsOwnForm) {
    std::string f = path("old.jnl");
    ASSERT_EQ(jrnl_create(f.c_str(), 1000000), 0u);
    Bytes h = file_bytes(f);
    h[JH_FORM] = 0;  // as files were made before check words: none in the header either
    std::fill(h.begin() + JH_CHECK, h.begin() + JH_CHECK + 4, 0);
    write_file(f, h);
    ASSERT_EQ(jrnl_open(f.data(), f.size(), 0), 0);
    ASSERT_EQ(jrnl_flushall(), 0);
    job_.flags = JF_JRNL_ALL;
    // Its blocks keep the room of 8180 bytes: after the restart record (14
    // bytes) the record of ^V reserves its key (2), value and 22 bytes,
    // which fills the room exactly and would not fit beside a check word.
    set("V", {}, std::string(8180 - 14 - 2 - 22, 'x'));
    ASSERT_EQ(jrnl_close(1), 0);
    Bytes file = file_bytes(f);
    ASSERT_EQ(file.size(), 2u * 8192) << "one block";
    EXPECT_EQ(file[JH_FORM], 0);
    EXPECT_EQ(load_u16be(file.data() + 8192 + JB_USED), 8176u);
    EXPECT_EQ(Bytes(file.begin() + 8192 + 8176, file.begin() + 8192 + 8180), Bytes(4, 0)) << "no check word";
}

TEST_F(Journal, WritingGoesOnAtABlockThatFailsItsCheckWord) {
    std::string f = journal_on();
    std::string value(1000, 'w');
    for (int i = 0; i < 20; ++i) set("L", {std::to_string(i)}, value);  // 2 full blocks and a part
    jrnl_write_pending();
    jrnl_reset();  // the job dies with the file open
    Bytes b = file_bytes(f);
    b[3 * 8192 + 100] ^= 1;  // the partly filled block 2 was not written whole
    write_file(f, b);
    ASSERT_EQ(jrnl_open(f.data(), f.size(), 0), 0);
    ASSERT_EQ(jrnl_flushall(), 0);
    job_.flags = JF_JRNL_ALL;
    set("N", {"1"}, "after");
    ASSERT_EQ(jrnl_close(1), 0);
    Bytes after = file_bytes(f);
    ASSERT_EQ(after.size(), 4u * 8192);
    EXPECT_EQ(after[3 * 8192 + 2], 'R') << "block 2 is written again, from a restart record";
    EXPECT_EQ(load_u32be(after.data() + JH_NEXTOFF), 4u * 8192);
}

// ---- damaged headers -----------------------------------------------------------------

// A damaged header is refused by the open: -3, the file left as it was and
// no journal open.  A current file's header carries a check word, so every
// changed field is known; the header of a file made before header check
// words is refused only where it would hide damage (a write offset moved
// off the blocks a closed file holds, a form byte that was cleared).
TEST_F(Journal, ADamagedHeaderIsRefusedAndTheFileLeftAsItWas) {
    std::string f = journal_on();
    std::string value(1000, 'w');
    for (int i = 0; i < 20; ++i) set("L", {std::to_string(i)}, value);  // 2 full blocks and a part
    ASSERT_EQ(jrnl_close(1), 0);
    const Bytes now = file_bytes(f);
    ASSERT_EQ(now.size(), 4u * 8192);
    ASSERT_EQ(now[JH_FORM], JFORM_CHECKED | JFORM_HEADER);
    ASSERT_EQ(load_u32be(now.data() + JH_CHECK), header_word(now));
    // The forms of files made before: block check words only (form 1, zeros
    // where the header check word goes), and neither (form 0, the blocks'
    // check word bytes 0 as well).
    Bytes blocks_checked = now;
    blocks_checked[JH_FORM] = JFORM_CHECKED;
    std::fill(blocks_checked.begin() + JH_CHECK, blocks_checked.begin() + JH_CHECK + 4, 0);
    Bytes unchecked = blocks_checked;
    unchecked[JH_FORM] = 0;
    for (size_t k = 0; k < 3; ++k) std::fill_n(unchecked.begin() + long((k + 1) * 8192 + JB_CHECK), 4, 0);

    auto opens = [&](const Bytes& content) {
        std::string c = path("copy.jnl");
        write_file(c, content);
        int r = jrnl_open(c.data(), c.size(), 0);
        bool open = (jrnl_flags() & JRF_OPEN) != 0;
        uint16_t owner = jrnl_owner();
        Bytes after = file_bytes(c);
        jrnl_close(1);
        if (r == kJrnlDamaged) {
            EXPECT_FALSE(open);
            EXPECT_EQ(owner, 0);
            EXPECT_EQ(after, content) << "the file is left as it was";
        }
        return r;
    };
    auto offset = [](int blocks) {
        return [blocks](Bytes& h) { store_u32be(h.data() + JH_NEXTOFF, load_u32be(h.data() + JH_NEXTOFF) + uint32_t(blocks * 8192)); };
    };
    auto flip = [](size_t at, uint8_t bits) { return [at, bits](Bytes& h) { h[at] ^= bits; }; };
    auto put = [](size_t at, uint8_t v) { return [at, v](Bytes& h) { h[at] = v; }; };
    struct Case {
        const char* what;
        const Bytes* file;
        std::function<void(Bytes&)> damage;   // null: the file as it is
        int result;
    };
    const Case cases[] = {
        {"sound", &now, nullptr, 0},
        {"write offset lowered a block", &now, offset(-1), kJrnlDamaged},
        {"write offset lowered to no block", &now, offset(-3), kJrnlDamaged},
        {"write offset raised a block", &now, offset(1), kJrnlDamaged},
        {"write offset off a block boundary", &now, flip(JH_NEXTOFF + 3, 0x10), kJrnlDamaged},
        {"form byte cleared", &now, put(JH_FORM, 0), kJrnlDamaged},
        {"block check bit cleared", &now, flip(JH_FORM, JFORM_CHECKED), kJrnlDamaged},
        {"header check bit cleared", &now, flip(JH_FORM, JFORM_HEADER), kJrnlDamaged},
        {"state says open", &now, put(JH_STATE, 2), kJrnlDamaged},
        {"generation tag", &now, flip(JH_GEN + 1, 1), kJrnlDamaged},
        {"number in the sequence", &now, flip(JH_SEQNO + 3, 1), kJrnlDamaged},
        {"generation before it", &now, flip(JH_PREVGEN + 3, 1), kJrnlDamaged},
        {"size limit", &now, flip(JH_LIMIT, 0x40), kJrnlDamaged},
        {"last block written", &now, flip(JH_LASTBLK + 3, 1), kJrnlDamaged},
        {"date of the close", &now, flip(JH_DATE + 3, 1), kJrnlDamaged},
        {"SET count", &now, flip(JH_SETS + 3, 1), kJrnlDamaged},
        {"check word", &now, flip(JH_CHECK + 3, 1), kJrnlDamaged},
        {"block check words only: sound", &blocks_checked, nullptr, 0},
        {"block check words only: write offset lowered", &blocks_checked, offset(-1), kJrnlDamaged},
        {"block check words only: write offset raised", &blocks_checked, offset(1), kJrnlDamaged},
        {"block check words only: form byte cleared", &blocks_checked, put(JH_FORM, 0), kJrnlDamaged},
        {"block check words only: a check word its form does not name", &blocks_checked, flip(JH_CHECK, 1),
         kJrnlDamaged},
        {"no check words: sound", &unchecked, nullptr, 0},
        {"no check words: write offset lowered", &unchecked, offset(-1), kJrnlDamaged},
        {"no check words: write offset lowered to no block", &unchecked, offset(-3), kJrnlDamaged},
        {"no check words: write offset raised", &unchecked, offset(1), kJrnlDamaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes content = *c.file;
        if (c.damage) c.damage(content);
        EXPECT_EQ(opens(content), c.result);
    }
    // Any one byte after the magic changed in a current header.
    for (size_t at = 8; at < kJrnlHeader; ++at) {
        Bytes content = now;
        content[at] ^= 0xA5;
        EXPECT_EQ(opens(content), kJrnlDamaged) << "byte " << at;
    }
}

// ---- a sequence of files -------------------------------------------------------------

TEST(JournalNames, TheNextFileOfASequence) {
    struct Case {
        const char* name;
        const char* next;
    } cases[] = {
        {"j.jnl", "j_001.jnl"},           {"j_001.jnl", "j_002.jnl"},   {"j0009.jnl", "j0010.jnl"},
        {"j99.jnl", "j100.jnl"},          {"dir.7/j", "dir.7/j_001"},   {"/a/b.2/j12", "/a/b.2/j13"},
        {"/x/.jnl", "/x/.jnl_001"},       {"5", "6"},
    };
    for (const Case& c : cases) EXPECT_EQ(jrnl_next_name(c.name), c.next) << c.name;
}

TEST_F(Journal, AFullFileGoesOnInTheNextFileOfItsSequence) {
    // 13 blocks less the 8 buffers and 2: a usable limit of 3 blocks, the
    // header's and two of records.
    std::string f = journal_on(13 * 8192);
    std::string value(1000, 'w');
    const int n = 50;  // 7 records a block: 8 blocks, four files
    for (int i = 0; i < n; ++i) set("L", {std::to_string(i)}, value);
    jrnl_write_pending();
    std::vector<std::string> files = {f};
    for (int k = 0; k < 3; ++k) files.push_back(jrnl_next_name(files.back()));
    EXPECT_EQ(jrnl_file_name(), files[3]);
    ASSERT_EQ(jrnl_close(1), 0);
    int sets = 0;
    uint16_t prev_gen = 0;
    for (size_t k = 0; k < files.size(); ++k) {
        Bytes file = file_bytes(files[k]);
        ASSERT_GE(file.size(), 8192u + 8192u) << files[k];
        const uint8_t* h = file.data();
        uint16_t gen = uint16_t(h[48] << 8 | h[49]);
        EXPECT_EQ(Bytes(h + 8, h + 16), cat({be32(uint32_t(k)), be32(prev_gen)})) << files[k];
        EXPECT_EQ(h[52], k + 1 < files.size() ? 3 : 1) << files[k];
        if (k + 1 < files.size()) {
            Bytes next = file_bytes(files[k + 1]);
            EXPECT_EQ(Bytes(h + 50, h + 52), Bytes(next.begin() + 48, next.begin() + 50)) << files[k];
            EXPECT_EQ(file.size(), 3u * 8192) << files[k] << ": writing stops at the usable limit";
        }
        prev_gen = gen;
        for (size_t b = 1; b < file.size() / 8192; ++b) {
            const uint8_t* blk = file.data() + b * 8192;
            ASSERT_EQ(blk[8190] << 8 | blk[8191], gen) << files[k] << " block " << b - 1;
            uint32_t used = uint32_t(blk[8188] << 8 | blk[8189]), p = 0;
            while (p < used) {
                uint32_t len = uint32_t(blk[p] << 8 | blk[p + 1]);
                if (len && blk[p + 2] == 'S') ++sets;
                p += 2 + len;
            }
        }
    }
    EXPECT_EQ(sets, n) << "every record is in one file of the sequence";
}

TEST_F(Journal, AFileInTheWayOfTheSequenceIsKeptAndTheUpdateRefused) {
    std::string f = journal_on(13 * 8192);
    std::string next = jrnl_next_name(f);
    Bytes content = text("not a journal: kept as it is");
    write_file(next, content);
    std::string value(1000, 'w');
    int done = 0;
    try {
        for (; done < 50; ++done) set("L", {std::to_string(done)}, value);
        ADD_FAILURE() << "no error";
    } catch (const MError& e) {
        EXPECT_TRUE(e.is(err::NOJRN_6_23));
    }
    EXPECT_GT(done, 10);
    EXPECT_FALSE(get("L", {std::to_string(done)}).has_value()) << "the refused SET changed nothing";
    EXPECT_EQ(get("L", {std::to_string(done - 1)}).value_or("?"), value);
    EXPECT_EQ(file_bytes(next), content);
    EXPECT_FALSE(jrnl_flags() & JRF_ON);
    EXPECT_EQ(jrnl_file_name(), f) << "the full file stays open until the journal is closed";
    EXPECT_EQ(jrnl_close(1), 0);
}

// ---- journal off ----------------------------------------------------------------------

TEST_F(Journal, AnUpdateThatMustBeJournaledIsRefusedWhileTheJournalIsOff) {
    set("A", {"1"}, "kept");
    job_.flags = JF_JRNL_ALL;
    for (bool is_set : {true, false}) {
        try {
            if (is_set) set("A", {"1"}, "new");
            else kill("A", {"1"});
            ADD_FAILURE() << "no error";
        } catch (const MError& e) {
            EXPECT_TRUE(e.is(err::NOJRN_6_23));
        }
        EXPECT_EQ(get("A", {"1"}), "kept");
    }
    job_.flags = JF_JRNL_ALL | JF_NO_JRNL;
    set("A", {"1"}, "unjournaled");
    EXPECT_EQ(get("A", {"1"}), "unjournaled");
    // In the deferred-write mode too: the record is not dropped with
    // success reported.
    static const uint16_t deferred = 1;
    const uint16_t* saved_word = db_svc.deferred_word;
    uint16_t saved_bit = db_svc.deferred_bit;
    db_svc.deferred_word = &deferred;
    db_svc.deferred_bit = 1;
    job_.flags = JF_JRNL_ALL;
    try {
        set("A", {"1"}, "deferred");
        ADD_FAILURE() << "no error in the deferred-write mode";
    } catch (const MError& e) {
        EXPECT_TRUE(e.is(err::NOJRN_6_23));
    }
    db_svc.deferred_word = saved_word;
    db_svc.deferred_bit = saved_bit;
    EXPECT_EQ(get("A", {"1"}), "unjournaled");
}

// ---- backup and restore ---------------------------------------------------------------

TEST_F(Journal, BackupRestoresTheGroupAsOfItsMark) {
    std::string jf = journal_on();
    for (int i = 0; i < 300; ++i) set("B", {std::to_string(i)}, "before" + std::to_string(i));
    std::string bf = path("b.bkp");
    ASSERT_EQ(bkp_begin(0, bf.data(), bf.size(), 'F'), 0);
    EXPECT_EQ(bkp_begin(0, bf.data(), bf.size(), 'F'), -3);
    int g = 0;
    ASSERT_EQ(bkp_mark(1, &g), 0);
    for (int i = 0; i < 300; ++i) set("B", {std::to_string(i)}, "after");
    kill("B", {"5"});
    ASSERT_EQ(bkp_end(0, 'F', 0), 0);
    EXPECT_EQ(bkp_end(0, 'F', 0), -3);
    set("C", {}, "new");  // the job's reference names a global the backup does not have

    uint8_t pos[20];
    int mark = 0;
    ASSERT_EQ(bkp_restore(0, bf.data(), bf.size(), pos, &mark), 0);
    EXPECT_EQ(mark, 1);
    // The job's references made after the mark do not lead into the blocks
    // of the group as it was: a global made after the mark is made afresh.
    set("C", {"1"}, "again");
    EXPECT_EQ(std::string(pos, pos + 12), jf.substr(0, 12));
    for (int i : {0, 5, 150, 299}) EXPECT_EQ(get("B", {std::to_string(i)}), "before" + std::to_string(i));
    EXPECT_EQ(get("C", {}), std::nullopt);
    EXPECT_EQ(get("C", {"1"}), "again");
    set("B", {"7"}, "changed after the restore");
    // What reaches the disk holds together: a fresh cache reads it back.
    ASSERT_EQ(buf_countvg(0), 0);
    EXPECT_EQ(get("B", {"299"}), "before299");
    EXPECT_EQ(get("C", {"1"}), "again");
    EXPECT_EQ(check_volume().findings, std::vector<std::string>{});
}

TEST_F(Journal, ADamagedBackupFileIsRefusedBeforeAnyBlockIsWritten) {
    set("D", {"1"}, "backed up");
    std::string bf = path("d.bkp");
    ASSERT_EQ(bkp_begin(0, bf.data(), bf.size(), 'F'), 0);
    ASSERT_EQ(bkp_end(0, 'F', 0), 0);
    Bytes good = file_bytes(bf);
    ASSERT_GT(good.size(), 2u * 8192);
    set("D", {"1"}, "current");

    struct Case {
        const char* what;
        std::function<Bytes(Bytes)> damage;
        int result;
    } cases[] = {
        {"a flipped image byte", [](Bytes b) { b[8192 + 500] ^= 1; return b; }, -6},
        {"a unit cut short", [](Bytes b) { b.resize(b.size() - 100); return b; }, -7},
        {"the last unit missing", [](Bytes b) { b.resize(b.size() - 8192); return b; }, -7},
        {"units out of order", [](Bytes b) { std::swap_ranges(b.begin(), b.begin() + 8192, b.begin() + 8192); return b; }, -6},
        {"an empty file", [](Bytes) { return Bytes{}; }, -7},
    };
    for (const Case& c : cases) {
        write_file(bf, c.damage(good));
        uint8_t pos[20];
        int mark = 7;
        EXPECT_EQ(bkp_restore(0, bf.data(), bf.size(), pos, &mark), c.result) << c.what;
        EXPECT_EQ(mark, 0) << c.what;
        EXPECT_EQ(get("D", {"1"}), "current") << c.what;
        ASSERT_EQ(buf_countvg(0), 0);
        EXPECT_EQ(get("D", {"1"}), "current") << c.what << ": on disk";
    }
    std::string missing = path("none.bkp");
    uint8_t pos[20];
    int mark = 0;
    EXPECT_EQ(bkp_restore(0, missing.data(), missing.size(), pos, &mark), 0x10000 + 2);
    bkp_buffers = 0;
    EXPECT_EQ(bkp_begin(0, bf.data(), bf.size(), 'F'), -5);
    EXPECT_EQ(bkp_restore(0, bf.data(), bf.size(), pos, &mark), -5);
}

// A backup history block made in a free block, named by the label.
TEST_F(Journal, TheHistoryBlockRecordsBackupsAndFullBackups) {
    int32_t hist = blk_zbn(0, 1, 0);
    ASSERT_GT(hist, 0);
    job_.vgacc = 0;
    {
        BP* bp = buf_obtain(hist, 2);
        std::memset(bp->bfr, 0, kBlkSize);
        blk_set_own(bp->bfr, hist);
        bp->bfr[kTrType] = BT_BACKUP;
        bp->type = BT_BACKUP;
        bp->flags |= BF_VALID | BF_CHANGED;
        buf_release(bp);
        BP* label = buf_obtain(0, 2);
        ASSERT_TRUE(label->valid());
        store_u32le(label->bfr + 664, uint32_t(hist));
        label->flags |= BF_CHANGED;
        buf_release(label);
    }
    auto h32 = [&](size_t at) { return load_u32le(buf_look_raw(hist, BT_BACKUP)->bfr + at); };
    auto h8 = [&](size_t at) { return buf_look_raw(hist, BT_BACKUP)->bfr[at]; };

    // No history block given: the backup number starts again at 1.
    EXPECT_EQ(bkp_setfull(0, 0, 0, 0), 0);
    journal_on();
    set("H", {}, "1");
    std::string bf = path("h.bkp");
    for (char letter : {'F', 'I'}) {
        ASSERT_EQ(bkp_begin(0, bf.data(), bf.size(), letter), 0);
        int g = 0;
        ASSERT_EQ(bkp_mark(1, &g), 0);
        ASSERT_EQ(bkp_end(0, letter, 0), 0);
    }
    // Backups 1 (full) and 2 (incremental), both with a mark.
    EXPECT_EQ(h32(0), 2u);                 // last
    EXPECT_EQ(h32(4), 1u);                 // last full
    EXPECT_EQ(h32(8), 2u);                 // current
    EXPECT_EQ(h32(12), 1u);                // previous last
    EXPECT_EQ(h32(20), 67000u);            // day of the full backup
    EXPECT_EQ(load_u16le(buf_look_raw(hist, BT_BACKUP)->bfr + 48), 1);
    EXPECT_EQ(h8(50), 1);                  // the last backup has a mark
    EXPECT_EQ(h8(308 + 16 * 1 + 8), 'F');
    EXPECT_EQ(h8(308 + 16 * 1 + 9), 'Y');
    EXPECT_EQ(h8(308 + 16 * 2 + 8), 'I');

    // A full backup recorded later than the last one gets the next number;
    // one that is not later changes nothing.
    EXPECT_EQ(bkp_setfull(0, hist, 67001, 10), 3);
    EXPECT_EQ(h32(4), 3u);
    EXPECT_EQ(h8(308 + 16 * 3 + 8), 'F');
    EXPECT_EQ(bkp_setfull(0, hist, 67000, 10), 0);
    EXPECT_EQ(h32(4), 3u);

    // A restore records the backup it restored.
    ASSERT_EQ(bkp_begin(0, bf.data(), bf.size(), 'F'), 0);
    ASSERT_EQ(bkp_end(0, 'F', 0), 0);
    uint8_t pos[20];
    int mark = 0;
    ASSERT_EQ(bkp_restore(0, bf.data(), bf.size(), pos, &mark), 0);
    EXPECT_EQ(mark, 0);
    EXPECT_EQ(h32(0), 4u);
    EXPECT_EQ(h32(8), 4u);
    EXPECT_EQ(h8(50), 0);
}

}  // namespace
