// Routine storage: the chain a routine is written to (p-code blocks and
// their line index, label table, source records and the lines a save
// without the full source keeps) and, on a mounted volume, the routine
// directory and the blocks a save, a second save, a removal and a KILL
// take and give back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "database/check.h"
#include "database/block.h"
#include "database/cache.h"
#include "database/gkill.h"
#include "database/gref.h"
#include "database/mapblock.h"
#include "database/rtnstore.h"
#include "database/search.h"
#include "database/volcreate.h"
#include "database/volume.h"
#include "engine/routines/routine.h"
#include "base/stringstack.h"
#include "job_fixture.h"
#include "value_fixture.h"
#include "volume_fixture.h"
#include "platform/ui_alert.h"

using namespace zvk;

namespace {

class ChainTest : public test::JobFixture {
protected:
    void SetUp() override {
        JobFixture::SetUp();
        saved_store_ = rtn_store;
    }
    void TearDown() override {
        rtn_store = saved_store_;
        rtn_state_free(&job_);
        JobFixture::TearDown();
    }
    void buffer(const std::vector<std::string>& lines) {
        rtn_delete(true, nullptr, nullptr);
        for (const std::string& l : lines) rtn_insert(l.data(), l.size());
    }
    std::vector<std::string> buffer_lines() {
        std::vector<std::string> out;
        for (const rtn_line* l = rtn_st()->head; l; l = l->next) out.emplace_back(l->text, l->len);
        return out;
    }
    // Builds the chain of the buffer (compiled in native order).
    void build(rtn_chain_build* c, uint8_t opt = 0) {
        StapMark mark;
        rtn_desc d{};
        rtn_compile(&d, true);
        rtn_write_blocks(c, d.obj, rtn_st()->head, "ROU", 3, opt, 60000, 3601);
        std::vector<int32_t> nums;
        for (size_t i = 0; i < c->blocks(); ++i) nums.push_back(int32_t(100 + i));
        rtn_chain_number(c, nums.data());
        // Every line of the compiled object is found through the blocks'
        // line index with the same words.
        std::vector<const uint8_t*> table;
        for (unsigned i = 0; i < c->code_blocks; ++i) table.push_back(c->block(i));
        table.push_back(nullptr);
        for (uint32_t k = 0; k < d.obj.nlines; ++k) {
            uint16_t b = 0;
            const uint16_t* line = nullptr;
            ASSERT_TRUE(pblock_find(table.data(), int32_t(k), &b, &line)) << k;
            const uint16_t* want = pcode_line(d.obj.pcode, int32_t(k));
            ASSERT_EQ(line[0], want[0]) << k;
            EXPECT_EQ(std::memcmp(line, want, (size_t(want[0]) + 1) * 2), 0) << k;
        }
    }
    // Reads the chain's source back into the buffer the way ZLOAD does.
    void read_back(rtn_chain_build* c) {
        rtn_delete(true, nullptr, nullptr);
        const uint8_t* h = c->block(0);
        size_t off = load_u16le(h + RH_SRCOFF);
        uint32_t before = 0;
        for (size_t pos = h[RH_SRCBLK + 3]; pos < c->blocks(); ++pos) {
            const uint8_t* b = c->block(pos);
            uint32_t through = load_u16le(b + SB_LINES);
            uint32_t budget = through - before;
            if (rtn_read_source(b + off, b + SB_LINES, true, &budget)) return;
            before = through;
            off = 0;
        }
        ADD_FAILURE() << "no end marker";
    }
    rtn_store_ops saved_store_{};
};

TEST_F(ChainTest, LinesIndexLabelsAndSourceOverSeveralBlocks) {
    // 400 labelled lines: several p-code blocks whose later lines lie past
    // 511 bytes, a label table over several blocks, source over several.
    std::vector<std::string> src{"ROU ;header"};
    for (int i = 1; i <= 400; ++i) src.push_back("L" + std::to_string(i) + " S X=" + std::to_string(i) + " Q");
    buffer(src);
    rtn_chain_build c;
    build(&c);
    const uint8_t* h = c.block(0);
    EXPECT_EQ(h[RH_FORMAT], RH_FORMAT_CURRENT);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + RH_NAME), h[RH_NAMELEN]), "ROU");
    EXPECT_EQ(load_u16le(h + RH_DAY), 60000);
    EXPECT_EQ(load_u16le(h + RH_SECS), 1800);
    EXPECT_EQ(h[RH_NATIVE], 1);
    EXPECT_GT(h[RH_CODEBLOCKS], 1);
    EXPECT_GT(h[RH_LABBLOCKS], 1);
    EXPECT_GT(h[RH_SRCBLOCKS], 1);
    EXPECT_EQ(c.blocks(), size_t(h[RH_CODEBLOCKS]) + h[RH_LABBLOCKS] + h[RH_SRCBLOCKS] - 1);
    // Label and source places: block number (from the numbering) and position.
    uint32_t lab = load_u32le(h + RH_LABBLK), srcp = load_u32le(h + RH_SRCBLK);
    EXPECT_EQ(lab >> 24, h[RH_CODEBLOCKS]);
    EXPECT_EQ(lab & 0xFFFFFF, 100 + (lab >> 24));
    EXPECT_EQ(srcp & 0xFFFFFF, 100 + (srcp >> 24));
    bool high_used = false;
    for (unsigned i = 0; i < h[RH_CODEBLOCKS]; ++i) {
        const uint8_t* b = c.block(i);
        EXPECT_EQ(blk_right(b), int32_t(101 + i));
        int first = load_u16le(b + PB_FIRST), last = load_u16le(b + PB_LAST), hi = load_u16le(b + PB_HIGH);
        EXPECT_LE(first, last);
        EXPECT_LE(hi, last + 1);
        high_used |= hi <= last;
        // The block's data ends below its lowest offset byte.
        const uint16_t* lastline = pblock_line(b, last);
        size_t end = size_t(reinterpret_cast<const uint8_t*>(lastline) - b) + (size_t(lastline[0]) + 1) * 2;
        EXPECT_EQ(load_u16le(b + end), 0);
        EXPECT_LE(end + 2, size_t(PB_OFFSETS - (last - first)));
    }
    EXPECT_TRUE(high_used);
    EXPECT_EQ(blk_right(c.block(c.blocks() - 1)), 0);
    EXPECT_EQ(load_u16le(c.block(c.blocks() - 1) + SB_LINES), 401);
    read_back(&c);
    EXPECT_EQ(buffer_lines(), [&] {
        buffer(src);
        return buffer_lines();
    }());
}

TEST_F(ChainTest, SaveWithoutFullSourceKeepsCommentsByOption) {
    const std::vector<std::string> src{"C ;first", " ; one", " S X=1", " ;; two", "D S Y=2", " ; three", " Q"};
    struct Case {
        uint8_t opt;
        std::vector<bool> kept;
    } cases[] = {
        {0, {1, 1, 1, 1, 1, 1, 1}},
        {1, {1, 1, 0, 1, 0, 1, 0}},
        {2, {1, 0, 0, 1, 0, 0, 0}},
        {4, {0, 1, 0, 1, 0, 1, 0}},
        {8, {1, 1, 0, 0, 0, 1, 0}},
        {14, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        buffer(src);
        rtn_chain_build c;
        build(&c, k.opt);
        EXPECT_EQ(c.block(0)[RH_SAVEOPT], k.opt);
        read_back(&c);
        std::vector<std::string> got = buffer_lines();
        ASSERT_EQ(got.size(), src.size()) << int(k.opt);   // line numbers stay
        for (size_t i = 0; i < src.size(); ++i) {
            buffer(src);
            std::string full(rtn_line_at(int32_t(i))->text, rtn_line_at(int32_t(i))->len);
            EXPECT_EQ(got[i], k.kept[i] ? full : "") << int(k.opt) << " line " << i;
        }
    }
}

TEST_F(ChainTest, LineThatFitsNoBlockIsRefused) {
    job_.jobopts |= JO_LONG_LINES;
    buffer({"A ;" + std::string(1020, 'x')});
    StapMark mark;
    rtn_desc d{};
    rtn_compile(&d, true);
    rtn_chain_build c;
    try {
        rtn_write_blocks(&c, d.obj, rtn_st()->head, "A", 1, 0, 0, 0);
        ADD_FAILURE() << "no error";
    } catch (const MError& e) {
        EXPECT_EQ(e.cls, 6);
        EXPECT_EQ(e.code, 14);
    }
}

TEST_F(ChainTest, SourceLinesPastTheCountWordAreRefused) {
    // Dropped comment lines take two bytes per run, so many of them fit the
    // source blocks; their count through a block is a 16-bit word, and a
    // count past it is refused instead of stored cut.
    struct Case {
        size_t lines;
        bool refused;
    } cases[] = {{0xFFFF, false}, {0x10000, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.lines);
        buffer({"A ;one line of code", " Q"});
        StapMark mark;
        rtn_desc d{};
        rtn_compile(&d, true);
        buffer(std::vector<std::string>(k.lines, " ; comment"));
        rtn_chain_build c;
        try {
            rtn_write_blocks(&c, d.obj, rtn_st()->head, "A", 1, 14, 0, 0);
            EXPECT_FALSE(k.refused);
            EXPECT_EQ(load_u16le(c.block(c.blocks() - 1) + SB_LINES), k.lines);
        } catch (const MError& e) {
            EXPECT_TRUE(k.refused);
            EXPECT_EQ(e.cls, 6);
            EXPECT_EQ(e.code, 25);
        }
    }
}

TEST_F(ChainTest, SourcePlacePastAByteIsRefused) {
    // The header keeps the source's place in the chain in one byte: with
    // many short labelled lines the p-code and label blocks together pass
    // 255 and the save is refused instead of pointing at the wrong block.
    std::vector<std::string> src{"ROU ;header"};
    for (int i = 1; i <= 16000; ++i) src.push_back("L" + std::to_string(1000000 + i) + " Q");
    buffer(src);
    // A string stack large enough for the compiled object.
    std::vector<char> area(1 << 20);
    char* saved_stap = stap;
    char* saved_limit = stap_limit;
    stap = area.data();
    stap_limit = area.data() + area.size() - 512;
    rtn_desc d{};
    rtn_compile(&d, true);
    rtn_chain_build c;
    try {
        rtn_write_blocks(&c, d.obj, rtn_st()->head, "ROU", 3, 0, 0, 0);
        ADD_FAILURE() << "no error; source at block " << c.src_pos << " of " << c.blocks();
    } catch (const MError& e) {
        EXPECT_EQ(e.cls, 6);
        EXPECT_EQ(e.code, 25);
    }
    stap = saved_stap;
    stap_limit = saved_limit;
}

TEST_F(ChainTest, PartsOfAChainStopAtTheirBlockLimits) {
    // P-code of one short line, then lines of 500 words that take a block
    // each; label entries of 8 characters, 84 to a block.  The p-code may
    // take 255 blocks (the first and 254 further), the label table 254.
    struct Case {
        const char* part;
        unsigned blocks;
        bool refused;
    } cases[] = {{"code", 255, false}, {"code", 256, true}, {"labels", 254, false}, {"labels", 255, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.part) + " " + std::to_string(k.blocks));
        const bool code = std::string(k.part) == "code";
        std::vector<uint16_t> pcode{1, 0};
        if (code)
            for (unsigned i = 1; i < k.blocks; ++i) {
                pcode.push_back(500);
                pcode.insert(pcode.end(), 500, 7);
            }
        pcode.push_back(0);
        std::vector<uint8_t> labels;
        if (!code)
            for (unsigned i = 0; i < (k.blocks - 1) * 84 + 1; ++i) {
                const uint8_t e[] = {8, 0, 'L', 'A', 'B', 'E', 'L', 'N', 'O', '.', 0, 0};
                labels.insert(labels.end(), e, e + sizeof e);
            }
        labels.push_back(0);
        labels.push_back(0);
        uint8_t clvn[2] = {0, 0};
        rtn_object o;
        o.pcode = pcode.data();
        o.pcode_words = uint32_t(pcode.size());
        o.clvntab = clvn;
        o.clvn_size = 2;
        o.labels = labels.data();
        o.labels_size = uint32_t(labels.size());
        rtn_chain_build c;
        try {
            rtn_write_blocks(&c, o, nullptr, "A", 1, 0, 0, 0);
            EXPECT_FALSE(k.refused);
            const uint8_t* h = c.block(0);
            EXPECT_EQ(code ? h[RH_CODEBLOCKS] : h[RH_LABBLOCKS], k.blocks);
        } catch (const MError& e) {
            EXPECT_TRUE(k.refused);
            EXPECT_EQ(std::make_pair(int(e.cls), int(e.code)), std::make_pair(6, 25));
        }
    }
}

TEST_F(ChainTest, TwinChainInTheSwappedOrder) {
    // A small routine's chain in the swapped byte order: every word the
    // chain adds (header, line index, source lengths and line counts) and
    // every line-layer word of the p-code is reversed, while the label
    // table's line numbers stay high byte first and characters stay as
    // they are.
    buffer({"T ;x", "A Q 1"});
    rtn_chain_build c;
    {
        StapMark mark;
        job_.errstate |= ES_BYTE_SWAP;
        rtn_desc d{};
        rtn_compile(&d, true);
        job_.errstate &= uint16_t(~ES_BYTE_SWAP);
        rtn_write_blocks(&c, d.obj, rtn_st()->head, "T", 1, 0, 0x1234, 2 * 0x0567, true);
    }
    const int32_t nums[] = {0x010203, 0x040506};
    ASSERT_EQ(c.blocks(), 2u);
    rtn_chain_number(&c, nums);
    rtn_chain_twin(&c, 0x00ABCDEF);
    auto hex = [](const uint8_t* p, size_t n) {
        std::string out;
        char b[4];
        for (size_t i = 0; i < n; ++i) {
            std::snprintf(b, sizeof b, "%02X", p[i]);
            out += b;
        }
        return out;
    };
    const uint8_t* h = c.block(0);
    const uint8_t* s = c.block(1);
    // Header: format 5, name, day 0x1234 and seconds / 2 0x0567 high byte
    // first, one block each of p-code, source and labels, label table and
    // source at chain position 1 (block 0x040506), source offset 12, order
    // byte 0, twin 0xABCDEF; an empty local-name table; then the p-code
    // lines: {count 1: the comment line's word} and {count 4: QUIT (reversed),
    // argument kind (reversed), the literal 1 (kind and value bytes as they
    // are), end}, then the block's end word.
    EXPECT_EQ(hex(h, 64),
              "0501540000000000000012340567010101000000010405060104050600" "0C0000"
              "00ABCDEF" "00000000" "00010030" "00040190000140010000" "0000"
              "0000000000000000");
    // Line index: offsets 20 and 22 (in words) downward from +1005, first
    // line 0, no line past 511 bytes (2), last line 1.
    EXPECT_EQ(hex(h + 1000, 12), "000000001614" "0000" "0002" "0001");
    // Label table {1, check, "T", line 0}, {1, check, "A", line 1}, end;
    // source {3, 1, "T;x"} {4, 1, "AQ 1"} padded, the end word, and 2
    // lines through this block at +1022.
    EXPECT_EQ(hex(s, 40), "015454000001414100010000" "000301543B78" "0004014151203100" "FFFF"
                          "000000000000000000000000");
    EXPECT_EQ(hex(s + 1020, 4), "0000" "0002");
    // ZLOAD reads it back in the chain's order.
    rtn_delete(true, nullptr, nullptr);
    uint32_t budget = 2;
    EXPECT_NE(rtn_read_source(s + 12, s + SB_LINES, false, &budget), 0);
    EXPECT_EQ(buffer_lines(), (std::vector<std::string>{"T;x", "AQ 1"}));
}

// ---- on a volume ----------------------------------------------------------------------

void ignore_alert(const char*, const char*) {}

class StoreTest : public ChainTest {
protected:
    void SetUp() override {
        ChainTest::SetUp();
        char tmpl[] = "/tmp/zvkrtnXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        std::string vol = dir_ + "/r.zvk";
        ui_set_alert_handler(&ignore_alert);
        zvk::testing::make_and_mount(vol, 2048);
        std::memset(nakeds_, 0, sizeof nakeds_);
        job_.ucivol = 1;
        job_.nakeds = reinterpret_cast<naked_ind*>(nakeds_);
        job_.curnaked = job_.nakeds;
        job_.rtnnaked = reinterpret_cast<naked_ind*>(rtnnaked_);
        job_.updpath[0] = job_.updpath[1] = job_.updpath[2] = updpath_;
        saved_kill_ = gkill_routine_hook;
        rtn_store_init();
    }
    void TearDown() override {
        gkill_routine_hook = saved_kill_;
        db_close_all();
        ui_set_alert_handler(nullptr);
        opt_reset();
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
        ChainTest::TearDown();
    }
    void save(const std::string& name, const std::vector<std::string>& src) {
        buffer(src);
        rtn_state* s = rtn_st();
        s->desc.namelen = uint8_t(name.size());
        std::memset(s->desc.name, 0, sizeof s->desc.name);
        std::memcpy(s->desc.name, name.data(), name.size());
        rtn_save(false);
    }
    void remove(const std::string& name) { save(name, {}); }
    static int free_blocks() { return map_free_count(0) + map_free_count(1) + map_free_count(2) + map_free_count(3); }
    // The names of the routine directory's bottom level, left to right.
    std::vector<std::string> directory() {
        int32_t blk = int32_t(vg_tab[0]->ucis[0].rdir_root);
        for (;;) {
            BP* bp = buf_look(blk, BT_RDIR);
            if (blk_is_bottom(bp->bfr)) break;
            blk = get_ptr3(bp->bfr + 2 + bp->bfr[1]);
        }
        std::vector<std::string> out;
        while (blk) {
            BP* bp = buf_look(blk, BT_RDIR);
            const uint8_t* b = bp->bfr;
            std::string key;
            for (int p = 0; p < blk_used(b);) {
                key.resize(b[p]);
                key.append(reinterpret_cast<const char*>(b + p + 2), b[p + 1]);
                if (!key.empty()) out.push_back(key.substr(0, key.size() - 1));
                p += 2 + b[p + 1] + 3;
            }
            blk = blk_right(b);
        }
        return out;
    }
    std::string dir_;
    rtn_kill_fn saved_kill_ = nullptr;
    alignas(8) char nakeds_[1080];
    alignas(8) char rtnnaked_[360];
    alignas(8) char updpath_[600];
};

TEST_F(StoreTest, SaveAgainRemoveAndKillGiveEveryBlockBack) {
    const int start = free_blocks();
    save("A", {"A ;one", " Q 1"});
    int32_t first = rtn_dir_find("A", 1, 1);
    ASSERT_GT(first, 0);
    EXPECT_EQ(free_blocks(), start - 2);   // first block, label and source block
    std::vector<std::string> big{"A ;big"};
    for (int i = 0; i < 300; ++i) big.push_back("L" + std::to_string(i) + " S X=" + std::to_string(i) + " Q");
    save("A", big);
    const uint8_t* table[kMaxCodeBlocks + 1];
    uint32_t stamp = 0;
    int32_t now = rtn_dir_find("A", 1, 1);
    ASSERT_EQ(rtn_store.load_code(uint32_t(now), table, &stamp), 0);
    unsigned blocks = table[0][RH_CODEBLOCKS] + table[0][RH_LABBLOCKS] + table[0][RH_SRCBLOCKS] - 1;
    EXPECT_EQ(free_blocks(), start - int(blocks));
    // The same chain read again gives the same images; a new save another stamp.
    const uint8_t* again[kMaxCodeBlocks + 1];
    uint32_t stamp2 = 0;
    ASSERT_EQ(rtn_store.load_code(uint32_t(now), again, &stamp2), 0);
    EXPECT_EQ(again[0], table[0]);
    EXPECT_EQ(stamp2, stamp);
    remove("A");
    EXPECT_EQ(rtn_dir_find("A", 1, 1), 0);
    EXPECT_EQ(free_blocks(), start);
    // KILL of a routine-directory reference.
    save("B", {"B Q"});
    naked_ind* d = job_.nakeds;
    d->grtype = 2;
    d->ucinum = 1;
    std::memcpy(d->text, "B", 2);
    d->len = 2;
    gkill_routine_hook(d);
    EXPECT_EQ(rtn_dir_find("B", 1, 1), 0);
    EXPECT_EQ(free_blocks(), start);
}

// The first block of a stored routine, copied.
std::vector<uint8_t> first_block(int32_t blk) {
    const uint8_t* b = buf_look(blk, BT_RTN)->bfr;
    return std::vector<uint8_t>(b, b + kRtnBlock);
}

TEST_F(StoreTest, GroupByteOrdersChooseTheCopiesAndTwinsGoTogether) {
    const int start = free_blocks();
    const uint8_t* table[kMaxCodeBlocks + 1];
    uint32_t stamp = 0;
    // Both orders: the directory names the native copy, whose twin is the
    // swapped copy, which names it back; same save time, reversed.
    vg_tab[0]->rtn_order = RO_NATIVE | RO_SWAPPED;
    save("A", {"A ;one", " Q 1"});
    const int32_t first = rtn_dir_find("A", 1, 1);
    ASSERT_GT(first, 0);
    std::vector<uint8_t> h = first_block(first);
    EXPECT_EQ(h[RH_NATIVE], 1);
    const uint32_t twin = load_u32le(h.data() + RH_TWIN);
    ASSERT_GT(twin, 0u);
    std::vector<uint8_t> t = first_block(int32_t(twin));
    EXPECT_EQ(t[RH_FORMAT], RH_FORMAT_CURRENT);
    EXPECT_EQ(t[RH_NATIVE], 0);
    EXPECT_EQ(rtn_get32(t.data() + RH_TWIN, false), uint32_t(first));
    EXPECT_EQ(rtn_get16(t.data() + RH_DAY, false), load_u16le(h.data() + RH_DAY));
    EXPECT_EQ(rtn_get16(t.data() + RH_SECS, false), load_u16le(h.data() + RH_SECS));
    EXPECT_EQ(free_blocks(), start - 4);
    volume_check v = check_volume();
    EXPECT_EQ(v.findings, std::vector<std::string>{});
    EXPECT_EQ(v.routines, 1u);
    // The job runs the native copy, also when asked for the swapped one
    // (as through a directory that names the swapped copy).
    ASSERT_EQ(rtn_store.load_code(uint32_t(first), table, &stamp), 0);
    EXPECT_EQ(std::memcmp(table[0], h.data(), kRtnBlock), 0);
    ASSERT_EQ(rtn_store.load_code(twin, table, &stamp), 0);
    EXPECT_EQ(std::memcmp(table[0], h.data(), kRtnBlock), 0);
    // A second save replaces both copies; a removal frees both.
    save("A", {"A ;two", " Q 2"});
    EXPECT_EQ(free_blocks(), start - 4);
    EXPECT_EQ(check_volume().findings, std::vector<std::string>{});
    remove("A");
    EXPECT_EQ(free_blocks(), start);

    // One order: one copy, no twin; a swapped copy is not run here.
    struct Case {
        uint16_t order;
        uint8_t native;
        int load;
    };
    for (const Case& k : {Case{RO_NATIVE, 1, 0}, Case{RO_SWAPPED, 0, 7}}) {
        SCOPED_TRACE(k.order);
        vg_tab[0]->rtn_order = k.order;
        save("A", {"A ;one", " Q 1"});
        const int32_t f = rtn_dir_find("A", 1, 1);
        std::vector<uint8_t> img = first_block(f);
        EXPECT_EQ(img[RH_NATIVE], k.native);
        EXPECT_EQ(rtn_twin_of(img.data()), 0u);
        EXPECT_EQ(free_blocks(), start - 2);
        EXPECT_EQ(rtn_store.load_code(uint32_t(f), table, &stamp), k.load);
        EXPECT_EQ(direct("W $T(+2^A)"), " Q 1");
    }
    // Neither order: <ZSVGP>, the stored routine stays.
    const int32_t kept = rtn_dir_find("A", 1, 1);
    vg_tab[0]->rtn_order = 0x0100;
    try {
        save("A", {"A ;three"});
        ADD_FAILURE() << "saved";
    } catch (const MError& e) {
        EXPECT_EQ(std::make_pair(int(e.cls), int(e.code)), std::make_pair(6, 19));
    }
    EXPECT_EQ(rtn_dir_find("A", 1, 1), kept);
}

TEST_F(StoreTest, DamagedTwinWordsAreNeitherRunNorFreed) {
    // The twin word of a stored pair is damaged: the checker reports it,
    // the swapped copy is refused instead of leading to the wrong code, and
    // a new save and a removal free only what is the routine's.
    struct Case {
        const char* what;
        bool in_native;     // damage the native copy's word, else the swapped copy's
        int target;         // 0 the routine B's first block, 1 the directory root, 2 past the volume
    };
    const Case cases[] = {
        {"native names another routine", true, 0},
        {"native names a directory block", true, 1},
        {"native names a block past the volume", true, 2},
        {"swapped names another routine", false, 0},
        {"swapped names a block past the volume", false, 2},
    };
    vg_tab[0]->rtn_order = RO_NATIVE | RO_SWAPPED;
    save("B", {"B ;other", " Q 3"});
    const int32_t b = rtn_dir_find("B", 1, 1);
    const uint8_t* table[kMaxCodeBlocks + 1];
    uint32_t stamp = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        save("A", {"A ;one", " Q 1"});
        const int32_t first = rtn_dir_find("A", 1, 1);
        const uint32_t twin = rtn_twin_of(first_block(first).data());
        ASSERT_GT(twin, 0u);
        const uint32_t target = k.target == 0   ? uint32_t(b)
                                : k.target == 1 ? vg_tab[0]->ucis[0].rdir_root
                                                : 0xFFFFFFu;
        BP* bp = buf_get(k.in_native ? first : int32_t(twin), BT_RTN, 2);
        rtn_put32(bp->bfr + RH_TWIN, target, k.in_native);
        bp->flags |= BF_CHANGED;
        buf_release(bp);
        rtn_dir_changed();
        // (The blocks of pairs damaged before are left over: leaks.)
        std::vector<std::string> found = check_volume({100, false}).findings;
        EXPECT_TRUE(std::any_of(found.begin(), found.end(),
                                [](const std::string& f) { return f.find("twin") != std::string::npos; }));
        EXPECT_EQ(rtn_store.load_code(twin, table, &stamp), 7);
        EXPECT_EQ(rtn_store.load_code(uint32_t(first), table, &stamp), 0);
        save("A", {"A ;two", " Q 2"});
        remove("A");
        // B and the directory are untouched.
        ASSERT_EQ(rtn_store.load_code(uint32_t(b), table, &stamp), 0);
        EXPECT_EQ(direct("W $T(+2^B)"), " Q 3");
        EXPECT_EQ(rtn_dir_find("B", 1, 1), b);
    }
}

TEST_F(StoreTest, DirectoryGrowsAndShrinksInNameOrder) {
    std::vector<std::string> names;
    for (int i = 0; i < 400; ++i) names.push_back("R" + std::to_string(i * 7919 % 400));
    names.push_back("%Z");
    names.push_back("A");
    for (const std::string& n : names) save(n, {n + " Q"});
    for (const std::string& n : names) EXPECT_GT(rtn_dir_find(n.data(), n.size(), 1), 0) << n;
    std::vector<std::string> dir = directory();
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(dir, sorted);
    // The volume checker walks the grown directory and every chain.
    volume_check grown = check_volume();
    EXPECT_EQ(grown.findings, std::vector<std::string>{});
    EXPECT_EQ(grown.routines, names.size());
    for (size_t i = 0; i < names.size(); i += 2) remove(names[i]);
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(rtn_dir_find(names[i].data(), names[i].size(), 1) > 0, i % 2 == 1) << names[i];
    dir = directory();
    EXPECT_TRUE(std::is_sorted(dir.begin(), dir.end()));
    EXPECT_EQ(dir.size(), names.size() / 2);
    volume_check shrunk = check_volume();
    EXPECT_EQ(shrunk.findings, std::vector<std::string>{});
    EXPECT_EQ(shrunk.routines, names.size() / 2);
    // Names the directory cannot hold are never found.
    EXPECT_EQ(rtn_dir_find("ABCDEFGHI", 9, 1), 0);
    EXPECT_EQ(rtn_dir_find("", 0, 1), 0);
}

TEST_F(StoreTest, ReadOnlyVolumeRefusesSaveAndKeepsTheRoutine) {
    save("A", {"A Q 1"});
    int32_t first = rtn_dir_find("A", 1, 1);
    const int before = free_blocks();
    vg_tab[0]->access = uint16_t(vg_tab[0]->access & ~VGA_WRITE);
    for (bool empty : {false, true}) {
        try {
            if (empty) remove("A");
            else save("A", {"A Q 2"});
            ADD_FAILURE() << "no error";
        } catch (const MError& e) {
            EXPECT_EQ(e.cls, 4);
            EXPECT_EQ(e.code, 14);
        }
    }
    vg_tab[0]->access = uint16_t(vg_tab[0]->access | VGA_WRITE);
    EXPECT_EQ(rtn_dir_find("A", 1, 1), first);
    EXPECT_EQ(free_blocks(), before);
}

}  // namespace

namespace {

TEST_F(StoreTest, RemovalBesideADamagedDirectoryNodeIsAnError) {
    // Removing a name hands its key bytes to the next node; a next node
    // whose key would then pass the longest key is damage, refused before
    // a byte is moved.
    save("AB", {"AB Q"});
    save("ABC", {"ABC Q"});
    BP* bp = buf_get(int32_t(vg_tab[0]->ucis[0].rdir_root), BT_RDIR, 2);
    uint8_t* img = bp->bfr;
    ASSERT_TRUE(blk_is_bottom(img));
    const uint8_t ab[] = {'A', 'B', 0};
    blk_find_entry(img, ab, 3);
    ASSERT_EQ(blk_found, kFoundExact);
    int next = blk_node + 2 + img[blk_node + 1] + 3;
    ASSERT_EQ(img[next], 2);   // "ABC" shares "AB"
    // The next node claims 255 bytes of its own besides the shared two.
    img[next + 1] = 255;
    std::memset(img + next + 2, 'Z', 255);
    put_ptr3(img + next + 2 + 255, 0);
    blk_set_used(img, next + 2 + 255 + 3);
    bp->flags |= BF_CHANGED;
    buf_release(bp);
    try {
        remove("AB");
        ADD_FAILURE() << "no error";
    } catch (const MError& e) {
        EXPECT_EQ(e.cls, 0);
        EXPECT_EQ(e.code, 4505);   // the check that names it
    }
}

TEST_F(StoreTest, FullVolumeLeavesTheStoredRoutineAndNoBlockTaken) {
    save("A", {"A Q 1"});
    const int32_t first = rtn_dir_find("A", 1, 1);
    std::vector<int32_t> taken;
    try {
        for (;;) {
            BP* bp = blk_alloc(BT_DATA, 0, 1);
            taken.push_back(bp->blk);
            buf_release(bp);
        }
    } catch (const MError& e) {
        EXPECT_EQ(e.cls, 7);
        EXPECT_EQ(e.code, 34);
    }
    for (int i = 0; i < 3; ++i) {
        blk_free(taken.back(), nullptr);
        taken.pop_back();
    }
    ASSERT_EQ(free_blocks(), 3);
    std::vector<std::string> big{"A ;big"};
    for (int i = 0; i < 300; ++i) big.push_back("L" + std::to_string(i) + " S X=" + std::to_string(i) + " Q");
    try {
        save("A", big);
        ADD_FAILURE() << "no error";
    } catch (const MError& e) {
        EXPECT_EQ(e.cls, 7);
        EXPECT_EQ(e.code, 34);
    }
    EXPECT_EQ(free_blocks(), 3);
    EXPECT_EQ(rtn_dir_find("A", 1, 1), first);
    const uint8_t* table[kMaxCodeBlocks + 1];
    uint32_t stamp = 0;
    EXPECT_EQ(rtn_store.load_code(uint32_t(first), table, &stamp), 0);
    for (int32_t b : taken) blk_free(b, nullptr);
    save("A", big);
    EXPECT_NE(rtn_dir_find("A", 1, 1), first);
}

// The replaced-copy counts seen each time a routine's code is read.
std::vector<size_t> retired_at_load;
int load_counting(uint32_t first, const uint8_t** table, uint32_t* stamp) {
    retired_at_load.push_back(rtn_copies().retired);
    return rtn_load_code(first, table, stamp);
}

TEST_F(StoreTest, ReplacedCodeLivesWhileAnOlderLevelRunsItAndIsFreedAfter) {
    // A calls B; B's XECUTE stores a new A (the same first line, one line
    // more).  While B runs, A's level still points into the old code;
    // returning into A moves it to the new code and the old copy goes.
    rtn_copies_sweep();
    ASSERT_EQ(rtn_copies().retired, 0u);
    const size_t live = rtn_copies().live;
    rtn_store.load_code = load_counting;
    save("B", {"B X \"ZL N ZS A\" Q"});
    for (int round = 1; round <= 20; ++round) {
        SCOPED_TRACE(round);
        save("A", {"A D ^B W \"old\" Q", " W \"one\""});
        save("N", {"A D ^B W \"old\" Q", " W \"two\""});
        retired_at_load.clear();
        EXPECT_EQ(direct("D ^A W \"|\",$T(+2^A)"), "old| W \"two\"");
        // Linking A and B, relinking B while A's old code is held, then A.
        EXPECT_EQ(retired_at_load, (std::vector<size_t>{0, 0, 1, 1}));
        EXPECT_EQ(rtn_copies().retired, 0u);
        EXPECT_LE(rtn_copies().live, live + 2);   // A and B
    }
    // A direct-mode save of a routine that no level runs frees its old
    // copy at once.
    EXPECT_EQ(direct("D ^A"), "old");
    save("A", {"A W \"three\" Q"});
    EXPECT_EQ(rtn_copies().retired, 0u);
    EXPECT_EQ(direct("D ^A"), "three");
}

TEST_F(StoreTest, DamagedChainsGiveErrorsNotWildReads) {
    // A routine of 300 lines (several p-code, label and source blocks) is
    // damaged in its stored blocks, then loaded, called and read by $TEXT
    // as a new process would (nothing of it remembered).  Each answer is
    // the output, or the error's name and class:code.
    struct Case {
        const char* what;
        int pos;      // chain position of the damaged block
        size_t off;   // kLine0: the first line's count word
        int width;    // bytes, or 3 for the right link
        uint32_t value;   // kDirRoot: the global directory's root block
        const char* zload;
        const char* do_label;
        const char* do_first;
        const char* text_label;
        const char* text_line;
    };
    constexpr size_t kLine0 = 0xFFFF;
    constexpr uint32_t kDirRoot = 0xFFFFFFFE;
    constexpr uint32_t kSelf = 0xFFFFFFFD;   // the damaged block's own number
    const Case cases[] = {
        {"format", 0, RH_FORMAT, 1, 9, "ok", "PLDER 6:7", "PLDER 6:7", "L250 S X=250 Q", "L2 S X=2 Q"},
        {"link to a directory block", 0, 0, 3, kDirRoot, "DKSER 7:7", "DKSER 7:7", "DKSER 7:7", "DKSER 7:7",
         "DKSER 7:7"},
        {"link 0", 0, 0, 3, 0, "NOPGM 4:3", "NOPGM 4:3", "NOPGM 4:3", "SYSTM 0:3304", ""},
        {"link past the volume", 0, 0, 3, 0xFFFFFF, "DKHER 7:33", "DKHER 7:33", "DKHER 7:33", "DKHER 7:33",
         "DKHER 7:33"},
        {"p-code blocks past the chain", 0, RH_CODEBLOCKS, 1, 200, "ok", "NOPGM 4:3", "NOPGM 4:3", "L250 S X=250 Q",
         "L2 S X=2 Q"},
        {"no p-code blocks", 0, RH_CODEBLOCKS, 1, 0, "ok", "PLDER 6:20", "PLDER 6:20", "L250 S X=250 Q",
         "L2 S X=2 Q"},
        {"line count past the block", 0, kLine0, 2, 0x7FFF, "ok", "PLDER 6:20", "PLDER 6:20", "L250 S X=250 Q",
         "L2 S X=2 Q"},
        {"line offset past the lines", 1, PB_OFFSETS, 1, 0xFF, "ok", "PLDER 6:20", "PLDER 6:20", "L250 S X=250 Q",
         "L2 S X=2 Q"},
        {"block's first line out of turn", 1, PB_FIRST, 2, 0x7000, "ok", "PLDER 6:20", "PLDER 6:20",
         "L250 S X=250 Q", "L2 S X=2 Q"},
        {"source offset past the block", 0, RH_SRCOFF, 2, 5000, "NOPGM 4:3", "250", "1", "L250 S X=250 Q", ""},
        {"source place past the chain", 0, RH_SRCBLK + 3, 1, 250, "NOPGM 4:3", "250", "1", "", ""},
        {"link in a circle", 1, 0, 3, kSelf, "DKSER 7:41", "PLDER 6:20", "PLDER 6:20", "", ""},
    };
    std::vector<std::string> src{"D ;damaged"};
    for (int i = 1; i <= 300; ++i) src.push_back("L" + std::to_string(i) + " S X=" + std::to_string(i) + " Q");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        save("D", src);
        const int32_t first = rtn_dir_find("D", 1, 1);
        ASSERT_GT(first, 0);
        int32_t blk = first;
        for (int i = 0; i < k.pos; ++i) blk = blk_right(buf_look(blk, i ? BT_RTNCONT : BT_RTN)->bfr);
        BP* bp = buf_get(blk, k.pos ? BT_RTNCONT : BT_RTN, 2);
        uint8_t* img = bp->bfr;
        const size_t off = k.off == kLine0 ? img[PB_OFFSETS] * 2u : k.off;
        const uint32_t v = k.value == kDirRoot ? uint32_t(vg_tab[0]->ucis[0].gdir_root)
                           : k.value == kSelf  ? uint32_t(blk)
                                               : k.value;
        if (k.width == 1) img[off] = uint8_t(v);
        else if (k.width == 2) store_u16le(img + off, uint16_t(v));
        else blk_set_right(img, int32_t(v));
        bp->flags |= BF_CHANGED;
        buf_release(bp);
        rtn_dir_changed();   // as after a restart: nothing of D is remembered
        auto answer = [&](const std::string& line) {
            direct("S $ZE=\"\"");
            std::string out = direct(line);
            std::string e = ze();
            if (e.empty()) return out;
            size_t gt = e.find('>');
            std::string where = e.substr(e.find(":::") + 3);
            return e.substr(1, gt - 1) + " " + where.substr(0, where.rfind(':'));
        };
        EXPECT_EQ(answer("ZL D W \"ok\""), k.zload);
        EXPECT_EQ(answer("D L250^D W X"), k.do_label);
        EXPECT_EQ(answer("D ^D W X"), k.do_first);
        EXPECT_EQ(answer("W $T(L250^D)"), k.text_label);
        EXPECT_EQ(answer("W $T(+3^D)"), k.text_line);
        direct("ZR");
    }
}

TEST_F(StoreTest, TheCheckersCallNoRoutineSoundThatADoRefuses) {
    // A routine of 300 lines is damaged in one of the ways that make a DO
    // of it raise <PLDER>: $ZVERIFY, from the routine's first block and
    // from the routine directory as %zvkvrfy walks it, reports the code of
    // that fault, and the volume checker finds the routine cannot be run.
    struct Case {
        const char* what;
        int pos;        // chain position of the damaged block
        size_t off;     // kLine0: the first line's count word
        int width;      // bytes
        uint32_t value;
        const char* error;   // what a DO raises
        int code;            // what $ZVERIFY reports
    };
    constexpr size_t kLine0 = 0xFFFF;
    const Case cases[] = {
        {"a format after the current one", 0, RH_FORMAT, 1, 9, "PLDER 6:7", 68},
        {"a format before the current one", 0, RH_FORMAT, 1, 4, "PLDER 6:7", 68},
        {"no p-code blocks", 0, RH_CODEBLOCKS, 1, 0, "PLDER 6:20", 65},
        {"the other byte order without a twin", 0, RH_NATIVE, 1, 0, "PLDER 6:20", 66},
        {"line count past the block", 0, kLine0, 2, 0x7FFF, "PLDER 6:20", 67},
        {"no words in the first line", 0, kLine0, 2, 0, "PLDER 6:20", 67},
        {"block's last line past its index", 0, PB_LAST, 2, 0xFFFF, "PLDER 6:20", 67},
        {"line offset past the lines", 1, PB_OFFSETS, 1, 0xFF, "PLDER 6:20", 67},
        {"block's first line out of turn", 1, PB_FIRST, 2, 0x7000, "PLDER 6:20", 67},
    };
    std::vector<std::string> src{"D ;damaged"};
    for (int i = 1; i <= 300; ++i) src.push_back("L" + std::to_string(i) + " S X=" + std::to_string(i) + " Q");
    const int32_t rdir = int32_t(vg_tab[0]->ucis[0].rdir_root);
    // Whether a report ("code,path,offset" entries joined by "^") has an
    // entry of the code.
    auto has_code = [](const std::string& report, int code) {
        const std::string entry = std::to_string(code) + ",";
        return report.compare(0, entry.size(), entry) == 0 || report.find("^" + entry) != std::string::npos;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        save("D", src);
        const int32_t first = rtn_dir_find("D", 1, 1);
        ASSERT_GT(first, 0);
        ASSERT_EQ(blk_verify(first, 0, 0, 20, nullptr), "");
        ASSERT_EQ(check_volume().findings, std::vector<std::string>{});
        int32_t blk = first;
        for (int i = 0; i < k.pos; ++i) blk = blk_right(buf_look(blk, i ? BT_RTNCONT : BT_RTN)->bfr);
        BP* bp = buf_get(blk, k.pos ? BT_RTNCONT : BT_RTN, 2);
        uint8_t* img = bp->bfr;
        const size_t off = k.off == kLine0 ? img[PB_OFFSETS] * 2u : k.off;
        if (k.width == 1) img[off] = uint8_t(k.value);
        else store_u16le(img + off, uint16_t(k.value));
        bp->flags |= BF_CHANGED;
        buf_release(bp);
        rtn_dir_changed();   // as after a restart: nothing of D is remembered
        direct("S $ZE=\"\"");
        direct("D ^D");
        const std::string e = ze();
        ASSERT_FALSE(e.empty()) << "D ^D ran";
        const std::string where = e.substr(e.find(":::") + 3);
        EXPECT_EQ(e.substr(1, e.find('>') - 1) + " " + where.substr(0, where.rfind(':')), k.error);
        const std::string from_first = blk_verify(first, 0, 0, 20, nullptr);
        EXPECT_TRUE(has_code(from_first, k.code)) << from_first;
        const std::string from_dir = blk_verify(rdir, 0, 0, 20, nullptr);
        EXPECT_TRUE(has_code(from_dir, k.code)) << from_dir;
        const std::vector<std::string> found = check_volume().findings;
        EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const std::string& f) {
            return f.find("routine at block " + std::to_string(first) + " cannot be run") != std::string::npos;
        })) << (found.empty() ? std::string("sound") : found[0]);
    }
    // The fault of lines in a later block is reported at that block (the
    // blocks of a chain are one level of the walk).
    save("D", src);
    const int32_t first = rtn_dir_find("D", 1, 1);
    const int32_t second = blk_right(buf_look(first, BT_RTN)->bfr);
    BP* bp = buf_get(second, BT_RTNCONT, 2);
    store_u16le(bp->bfr + PB_FIRST, 0x7000);
    bp->flags |= BF_CHANGED;
    buf_release(bp);
    EXPECT_EQ(blk_verify(first, 0, 0, 20, nullptr), "67," + std::to_string(second) + "," + std::to_string(PB_FIRST));
}

TEST_F(StoreTest, RoutineNamesAreCachedAndResidentRoutinesAreFoundFirst) {
    save("A", {"A W \"a\" Q"});
    save("B", {"B W \"b\" Q"});
    const int32_t a = rtn_dir_find("A", 1, 1);
    EXPECT_EQ(rtn_cache_hits("A", 1, 1), 0);
    EXPECT_EQ(rtn_dir_find("A", 1, 1), a);
    EXPECT_EQ(rtn_cache_hits("A", 1, 1), 1);
    EXPECT_EQ(rtn_dir_find("ABCDEFGHI", 9, 1), 0);
    EXPECT_EQ(rtn_cache_hits("ABCDEFGHI", 9, 1), -1);
    // A save drops the name's entry: the new chain is found.
    save("A", {"A W \"a2\" Q"});
    EXPECT_EQ(rtn_cache_hits("A", 1, 1), -1);
    const int32_t a2 = rtn_dir_find("A", 1, 1);
    EXPECT_NE(a2, a);

    EXPECT_EQ(rtn_resident_add("A", 1, 0), 1);
    EXPECT_EQ(rtn_resident_add("A", 1, 0), -1);
    EXPECT_EQ(rtn_resident_add("NOSUCH", 6, 0), 0);
    EXPECT_EQ(rtn_resident_add("ABCDEFGHI", 9, 0), 0);
    // The directory block leaving its buffer ends B's entry, not A's.
    ASSERT_EQ(rtn_dir_find("B", 1, 1) > 0, true);
    const int a_hits = rtn_cache_hits("A", 1, 1);
    db_flush_all();   // the directory block's changes are written first
    BP* dir = buf_get(int32_t(vg_tab[0]->ucis[0].rdir_root), BT_RDIR, 1);
    buf_invalidate(dir);
    buf_release(dir);
    EXPECT_EQ(rtn_dir_find("A", 1, 1), a2);
    EXPECT_EQ(rtn_cache_hits("A", 1, 1), a_hits + 1);
    rtn_dir_find("B", 1, 1);
    EXPECT_EQ(rtn_cache_hits("B", 1, 1), 0);   // read again and cached afresh

    // A resident routine runs from its copy: its stored first block is
    // damaged meanwhile, and only a call after it stops being resident
    // reads the chain again.
    auto set_format = [&](int32_t blk, uint8_t v) {
        BP* bp = buf_get(blk, BT_RTN, 2);
        bp->bfr[RH_FORMAT] = v;
        bp->flags |= BF_CHANGED;
        buf_release(bp);
    };
    set_format(a2, 9);
    EXPECT_EQ(direct("D ^A"), "a2");
    EXPECT_EQ(rtn_resident_remove("A", 1, 0), 1);
    EXPECT_EQ(rtn_resident_remove("A", 1, 0), 0);
    EXPECT_NE(direct("D ^A").find("<PLDER>"), std::string::npos);
    // A routine that cannot be loaded is not made resident.
    EXPECT_EQ(test::error_of([&] { rtn_resident_add("A", 1, 0); }), std::make_pair(6, 7));
    set_format(a2, RH_FORMAT_CURRENT);
    rtn_dir_changed();   // as after a restart: the mended block is read again

    // Removing a resident routine takes it out.
    EXPECT_EQ(rtn_resident_add("A", 1, 0), 1);
    remove("A");
    EXPECT_EQ(rtn_dir_find("A", 1, 1), 0);
    EXPECT_EQ(rtn_resident_remove("A", 1, 0), 0);
    EXPECT_NE(direct("D ^A").find("<NOPGM>"), std::string::npos);

    // ZFLUSH empties the cached names; resident routines stay.
    EXPECT_EQ(rtn_resident_add("B", 1, 0), 1);
    save("C", {"C Q"});
    rtn_dir_find("C", 1, 1);
    EXPECT_EQ(rtn_cache_hits("C", 1, 1), 0);
    direct("ZFLUSH");
    EXPECT_EQ(rtn_cache_hits("C", 1, 1), -1);
    EXPECT_GE(rtn_cache_hits("B", 1, 1), 0);
    EXPECT_EQ(rtn_resident_remove("B", 1, 0), 1);
}

TEST_F(StoreTest, GlobalNamesAreCachedForAUciThatAsksAndDroppedByKill) {
    // Four globals in turn take every reference descriptor, so each
    // reference resolves its directory entry again.
    const std::string round = "S ^G=$G(^G)+1,^H=1,^I=1,^J=1,^ABCDEFGHIJ=1";
    direct(round);
    EXPECT_EQ(gdir_cache_hits("G", 1, 1), -1);   // the UCI does not ask
    vg_tab[0]->ucis[0].flags |= 0x04;
    direct(round);
    direct(round);
    EXPECT_GE(gdir_cache_hits("G", 1, 1), 1);
    EXPECT_EQ(gdir_cache_hits("ABCDEFGHIJ", 10, 1), -1);   // longer than 8
    // KILL of the whole global drops its entry: no stale top block.
    direct("K ^G");
    EXPECT_EQ(gdir_cache_hits("G", 1, 1), -1);
    EXPECT_EQ(direct("W ^H,^I,^J,$D(^G)"), "1110");
    EXPECT_EQ(direct("S ^G(5)=5 W ^H,^I,^J,^G(5)"), "1115");
    // The top block leaving its buffer ends the entry.
    direct("W ^G(5),^H,^I,^J");
    int32_t top = 0;
    {
        gref_build_name("G", 1, nullptr, 0, GOP_DATA, 0);
        top = gref_cur()->ptrblk;
    }
    ASSERT_GT(top, 0);
    const int hits = gdir_cache_hits("G", 1, 1);
    db_flush_all();
    BP* bp = buf_get(top, BT_PTR, 1);
    buf_invalidate(bp);
    buf_release(bp);
    EXPECT_EQ(direct("W ^H,^I,^J,^G(5)"), "1115");
    EXPECT_LE(gdir_cache_hits("G", 1, 1), hits);
    // ZFLUSH frees the tables.
    direct("ZFLUSH");
    EXPECT_EQ(gdir_cache_hits("H", 1, 1), -1);
    vg_tab[0]->ucis[0].flags &= uint8_t(~0x04);
}

}  // namespace
