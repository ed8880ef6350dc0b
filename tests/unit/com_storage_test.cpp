// Storages and streams of the object layer: the compound file's bytes
// checked field by field against the format, round trips of streams
// around the mini stream's cutoff and the sector size, nested storages,
// enumeration, destruction, copies into another file, sharing between
// openers, and damaged files (a table of known damage and a fuzz over
// mutated bytes) that must fail with a storage error and never crash.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/com/storage.h"

namespace {

using namespace zvk::com;

// STGM_CREATE replaces an element of the same name. The tests that want STG_E_FILEALREADYEXISTS
// spell out the mode without it.
constexpr uint32_t kNew = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
// Streams have to be opened exclusively even for reading; the mode test below gets
// STG_E_INVALIDFLAG for STGM_SHARE_DENY_NONE.
constexpr uint32_t kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

// Reads low byte first, whatever the host's order. The caller keeps at + 1 inside the file; there
// is no range check.
uint16_t u16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    // The bytes are widened before the shift: a byte promotes to int, and 0x80 shifted by 24 would
    // not fit there.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
// The counterpart of u32, used to damage files. It changes four bytes in place, so at + 3 must lie
// inside the vector.
void set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    // 131 is odd, so a run of 256 bytes holds each byte value once, and i >> 8 shifts the next run
    // by one. With seed 1 the runs start with 7, 8, 9 and so on, so swapped or repeated sectors
    // show up in a comparison.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
    return v;
}

// Writes the whole stream in one call and treats a short write as E_FAIL. The stream is released
// on return, which is when its changes are written, so callers need no commit in direct mode.
HRESULT put_stream(Storage* s, const char16_t* name, const std::vector<uint8_t>& data) {
    Ref<Stream> st;
    HRESULT h = s->create_stream(name, kNew, st.put());
    if (failed(h)) return h;
    uint32_t written = 0;
    h = st->write(data.data(), static_cast<uint32_t>(data.size()), &written);
    return failed(h) ? h : (written == data.size() ? S_OK : E_FAIL);
}

// Takes the size from stat and reads everything in one call; fewer bytes than stat promised is
// E_FAIL. An empty stream succeeds with an empty vector. If the stream cannot be opened, out is
// left as it was.
HRESULT get_stream(Storage* s, const char16_t* name, std::vector<uint8_t>* out) {
    Ref<Stream> st;
    HRESULT h = s->open_stream(name, kRead, st.put());
    if (failed(h)) return h;
    StatStg stat;
    h = st->stat(&stat, STATFLAG_NONAME);
    if (failed(h)) return h;
    out->assign(size_t(stat.size), 0);
    uint32_t got = 0;
    h = st->read(out->data(), static_cast<uint32_t>(out->size()), &got);
    return failed(h) ? h : (got == out->size() ? S_OK : E_FAIL);
}

// Names in the order of the enumeration, on which some tests depend. A failed enumeration gives
// the same empty list as an empty storage.
std::vector<std::u16string> names_of(Storage* s) {
    std::vector<std::u16string> out;
    Ref<EnumStatStg> e;
    if (failed(s->enum_elements(e.put()))) return out;
    StatStg st;
    uint32_t n = 0;
    while (e->next(1, &st, &n) == S_OK && n == 1) out.push_back(st.name);
    return out;
}

// The file of the golden test: "Small" (5 bytes, in the mini stream),
// "Big" (5000 bytes, in sectors), the storage "Sub" holding an empty
// stream "Inner", all written through the interfaces.
std::vector<uint8_t> sample_file() {
    // The bytes are held outside the inner block, so they remain when the block releases the
    // storages. That release completes the file, so the contents are fetched after it.
    Ref<LockBytes> bytes = lock_bytes_on_memory();
    {
        Ref<Storage> root;
        EXPECT_EQ(storage_create_on(bytes.get(), kNew, root.put()), S_OK);
        EXPECT_EQ(put_stream(root.get(), u"Small", {'h', 'e', 'l', 'l', 'o'}), S_OK);
        EXPECT_EQ(put_stream(root.get(), u"Big", pattern(5000, 1)), S_OK);
        Ref<Storage> sub;
        EXPECT_EQ(root->create_storage(u"Sub", kNew, sub.put()), S_OK);
        // Gives Sub a class identifier that uses all sixteen bytes, so that the golden test can
        // check their order in the file.
        EXPECT_EQ(sub->set_class(guid("{12345678-9ABC-DEF0-1122-334455667788}")), S_OK);
        EXPECT_EQ(put_stream(sub.get(), u"Inner", {}), S_OK);
    }
    std::vector<uint8_t> out;
    EXPECT_EQ(lock_bytes_contents(bytes.get(), &out), S_OK);
    return out;
}

HRESULT open_bytes(const std::vector<uint8_t>& file, Ref<Storage>* out, uint32_t mode = kRead) {
    // The local reference ends with this function, so the opened storage has to hold the bytes by
    // a reference of its own.
    Ref<LockBytes> bytes = lock_bytes_on_memory(file);
    return storage_open_on(bytes.get(), mode, out->put());
}

TEST(ComStorage, FileBytesFollowTheFormat) {
    // The header fills the first 512 bytes, so sector n starts at (n + 1) * 512: the directory at
    // 1024, the mini FAT at 2048, the mini stream at 2560 and Big at 3072. Header and fifteen
    // sectors make 16 * 512 bytes.
    const std::vector<uint8_t> f = sample_file();
    // Sectors: 0 FAT, 1-2 directory, 3 mini FAT, 4 mini stream, 5-14 Big.
    ASSERT_EQ(f.size(), 16u * 512);
    const uint8_t signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    EXPECT_EQ(std::memcmp(f.data(), signature, 8), 0);
    for (size_t i = 8; i < 24; ++i) EXPECT_EQ(f[i], 0) << "header class id byte " << i;
    struct Field {
        size_t offset;
        int size;
        uint32_t value;
        const char* meaning;
    };
    // kFree and kNone are the same number with two meanings: an unused sector in the FAT, and no
    // sibling or child in the directory.
    constexpr uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSect = 0xFFFFFFFD, kNone = 0xFFFFFFFF;
    // Shifts are powers of two: 9 gives sectors of 512 bytes and 6 gives mini sectors of 64. The
    // list of FAT sectors starts at 76 with room for 109 entries, so the last one is at 76 + 4 *
    // 108 = 508.
    const Field header[] = {
        {24, 2, 0x003E, "minor version"},    {26, 2, 3, "major version"},
        {28, 2, 0xFFFE, "byte order"},       {30, 2, 9, "sector shift"},
        {32, 2, 6, "mini sector shift"},     {40, 4, 0, "directory sectors"},
        {44, 4, 1, "FAT sectors"},           {48, 4, 1, "first directory sector"},
        {52, 4, 0, "transaction"},           {56, 4, 4096, "mini cutoff"},
        {60, 4, 3, "first mini FAT sector"}, {64, 4, 1, "mini FAT sectors"},
        {68, 4, kEnd, "first DIFAT"},        {72, 4, 0, "DIFAT sectors"},
        {76, 4, 0, "FAT sector 0"},          {80, 4, kFree, "FAT sector 1"},
        {508, 4, kFree, "FAT sector 108"},
    };
    for (const Field& h : header)
        EXPECT_EQ(h.size == 2 ? u16(f, h.offset) : u32(f, h.offset), h.value) << h.meaning;

    // The FAT (sector 0 at 512).
    const uint32_t fat[] = {kFatSect, 2, kEnd, kEnd, kEnd, 6, 7, 8, 9, 10, 11, 12, 13, 14, kEnd, kFree};
    // An entry holds the number of the next sector. Sector 0 is marked as the FAT itself, 1 leads
    // to 2 for the directory, and 5 leads through to 14 for Big, since 5000 bytes take ten
    // sectors. The sixteenth entry is free because there are fifteen sectors.
    for (size_t i = 0; i < std::size(fat); ++i) EXPECT_EQ(u32(f, 512 + 4 * i), fat[i]) << "FAT entry " << i;
    EXPECT_EQ(u32(f, 512 + 508), kFree);

    // Directory entries: ids by storage and name order (shorter first):
    // 0 root, 1 Big, 2 Sub, 3 Small, 4 Inner; Sub at the top of the
    // root's tree with Big and Small below it, red.
    struct Entry {
        const char16_t* name;
        uint8_t type, colour;
        uint32_t left, right, child, start;
        uint32_t size;
    };
    // start counts in different units. Big has 5000 bytes, over the cutoff of 4096, so its 5 is a
    // sector; Small has 5 bytes, so its 0 is a mini sector inside the mini stream. The root's
    // start and size describe that mini stream, one mini sector of 64 bytes.
    const Entry dir[] = {
        {u"Root Entry", 5, 1, kNone, kNone, 2, 4, 64},
        {u"Big", 2, 0, kNone, kNone, kNone, 5, 5000},
        {u"Sub", 1, 1, 1, 3, 4, 0, 0},
        {u"Small", 2, 0, kNone, kNone, kNone, 0, 5},
        {u"Inner", 2, 1, kNone, kNone, kNone, kEnd, 0},
    };
    for (size_t i = 0; i < std::size(dir); ++i) {
        // An entry takes 128 bytes, so a sector holds four and Inner is the first one in sector 2.
        // The sum works across the border because the two sectors are neighbours in the file.
        const size_t at = 1024 + 128 * i;  // sectors 1 and 2 follow each other
        const std::u16string name = dir[i].name;
        for (size_t k = 0; k < name.size(); ++k) EXPECT_EQ(u16(f, at + 2 * k), name[k]) << "entry " << i;
        EXPECT_EQ(u16(f, at + 2 * name.size()), 0) << "entry " << i;
        // The length is in bytes and counts the closing zero: "Big" gives (3 + 1) * 2 = 8.
        EXPECT_EQ(u16(f, at + 64), (name.size() + 1) * 2) << "entry " << i;
        EXPECT_EQ(f[at + 66], dir[i].type) << "entry " << i;
        EXPECT_EQ(f[at + 67], dir[i].colour) << "entry " << i;
        EXPECT_EQ(u32(f, at + 68), dir[i].left) << "entry " << i;
        EXPECT_EQ(u32(f, at + 72), dir[i].right) << "entry " << i;
        EXPECT_EQ(u32(f, at + 76), dir[i].child) << "entry " << i;
        EXPECT_EQ(u32(f, at + 116), dir[i].start) << "entry " << i;
        EXPECT_EQ(u32(f, at + 120), dir[i].size) << "entry " << i;
        // The size field has eight bytes; its upper half must be zero.
        EXPECT_EQ(u32(f, at + 124), 0u) << "entry " << i;
    }
    // Sub's class identifier in the GUID's memory layout.
    const uint8_t clsid[] = {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE,
                             0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    // The first three parts of the GUID are stored low byte first, so 12345678 becomes 78 56 34
    // 12, while the last eight bytes stay in written order. The field is at offset 80 of entry 2.
    EXPECT_EQ(std::memcmp(f.data() + 1024 + 128 * 2 + 80, clsid, 16), 0);
    // Unused entries: no siblings, no child, nothing else.
    for (size_t i = 5; i < 8; ++i) {
        // Two directory sectors hold eight entries and five are in use, so these three fill up the
        // second sector.
        const size_t at = 1024 + 128 * i;
        EXPECT_EQ(u32(f, at + 68), kNone);
        EXPECT_EQ(u32(f, at + 72), kNone);
        EXPECT_EQ(u32(f, at + 76), kNone);
        EXPECT_EQ(f[at + 66], 0);
    }
    // Mini FAT (sector 3): Small's one mini sector.
    EXPECT_EQ(u32(f, 2048), kEnd);
    EXPECT_EQ(u32(f, 2052), kFree);
    // Mini stream (sector 4) and Big (sectors 5-14).
    EXPECT_EQ(std::string(f.begin() + 2560, f.begin() + 2565), "hello");
    // The rest of the mini sector after the five bytes is zero, not left-over memory.
    EXPECT_EQ(f[2565], 0);
    const std::vector<uint8_t> big = pattern(5000, 1);
    // A plain comparison works because Big's sectors follow each other from 5 to 14.
    EXPECT_TRUE(std::equal(big.begin(), big.end(), f.begin() + 3072));
}

TEST(ComStorage, ANewStorageIsAFileAtOnce) {
    // Made and released with nothing in it: a header, a FAT sector and a
    // directory sector holding the root alone.
    Ref<LockBytes> bytes = lock_bytes_on_memory();
    {
        Ref<Storage> root;
        ASSERT_EQ(storage_create_on(bytes.get(), kNew, root.put()), S_OK);
    }
    std::vector<uint8_t> f;
    ASSERT_EQ(lock_bytes_contents(bytes.get(), &f), S_OK);
    ASSERT_EQ(f.size(), 3u * 512);
    // The FAT's own two entries: sector 0 is the FAT, and sector 1, the directory, ends its chain
    // at once.
    EXPECT_EQ(u32(f, 512), 0xFFFFFFFDu);
    EXPECT_EQ(u32(f, 516), 0xFFFFFFFEu);
    EXPECT_EQ(f[1024 + 66], 5);
    // The root has no mini stream yet, so its start is the end marker and not a sector number.
    EXPECT_EQ(u32(f, 1024 + 116), 0xFFFFFFFEu);
    Ref<Storage> again;
    ASSERT_EQ(open_bytes(f, &again), S_OK);
    EXPECT_TRUE(names_of(again.get()).empty());
    // Without STGM_CREATE, bytes that hold something are kept.
    EXPECT_EQ(storage_create_on(bytes.get(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, again.put()),
              STG_E_FILEALREADYEXISTS);
}

TEST(ComStorage, StreamsOfEverySizeComeBack) {
    // The sizes sit on both sides of the two borders: 64, the mini sector, and 4096, where a
    // stream leaves the mini stream. 70000 bytes take 137 sectors, more than the 128 entries of
    // one FAT sector.
    const size_t sizes[] = {0, 1, 63, 64, 65, 4095, 4096, 4097, 70000};
    Ref<LockBytes> bytes = lock_bytes_on_memory();
    {
        Ref<Storage> root;
        ASSERT_EQ(storage_create_on(bytes.get(), kNew, root.put()), S_OK);
        for (size_t i = 0; i < std::size(sizes); ++i) {
            // Names run from Sa to Si. The seed is the size, so a stream that came back with
            // another one's bytes would not match.
            const std::u16string name{u'S', char16_t(u'a' + i)};
            ASSERT_EQ(put_stream(root.get(), name.c_str(), pattern(sizes[i], uint32_t(sizes[i]))), S_OK)
                << sizes[i];
        }
    }
    Ref<Storage> again;
    // The first storage has been released by now, so what is read comes from the written bytes and
    // not from its memory.
    ASSERT_EQ(storage_open_on(bytes.get(), kRead, again.put()), S_OK);
    for (size_t i = 0; i < std::size(sizes); ++i) {
        const std::u16string name{u'S', char16_t(u'a' + i)};
        std::vector<uint8_t> back;
        ASSERT_EQ(get_stream(again.get(), name.c_str(), &back), S_OK) << sizes[i];
        EXPECT_EQ(back, pattern(sizes[i], uint32_t(sizes[i]))) << sizes[i];
    }
}

TEST(ComStorage, StreamsSeekGrowShrinkAndRefuseWhatTheirModeForbids) {
    Ref<LockBytes> bytes = lock_bytes_on_memory();
    Ref<Storage> root;
    ASSERT_EQ(storage_create_on(bytes.get(), kNew, root.put()), S_OK);
    Ref<Stream> s;
    ASSERT_EQ(root->create_stream(u"data", kNew, s.put()), S_OK);
    uint64_t pos = 0;
    // Seeking past the end is allowed and does not yet change the size; the write at 10 then makes
    // the stream 12 bytes long.
    EXPECT_EQ(s->seek(10, STREAM_SEEK_SET, &pos), S_OK);
    uint32_t n = 0;
    EXPECT_EQ(s->write("xy", 2, &n), S_OK);  // the gap reads as zeros
    EXPECT_EQ(s->seek(-1, STREAM_SEEK_SET, &pos), STG_E_INVALIDFUNCTION);
    // Counted from the end: 12 - 3 = 9, the last zero of the gap. The refused seek before it does
    // not matter, as the end is the reference point.
    EXPECT_EQ(s->seek(-3, STREAM_SEEK_END, &pos), S_OK);
    EXPECT_EQ(pos, 9u);
    char buf[8] = {};
    // Asking for more than is left is no error: three of the eight bytes come back and n tells so.
    EXPECT_EQ(s->read(buf, 8, &n), S_OK);
    EXPECT_EQ(n, 3u);
    // The length is given because the text starts with a zero byte, at which a plain C string
    // would end.
    EXPECT_EQ(std::string(buf, 3), std::string("\0xy", 3));
    // 5000 bytes belong in sectors and 4 bytes in the mini stream, so the data has to move both
    // ways. The commit in between writes the larger form out first.
    EXPECT_EQ(s->set_size(5000), S_OK);  // across the cutoff and back
    EXPECT_EQ(s->commit(0), S_OK);
    EXPECT_EQ(s->set_size(4), S_OK);
    s.reset();  // the release writes what changed
    Ref<Storage> copy;
    std::vector<uint8_t> now;
    // The root is still open here: releasing the stream was enough to bring its change into the
    // bytes. The four bytes left are from the gap, hence the zeros.
    ASSERT_EQ(lock_bytes_contents(bytes.get(), &now), S_OK);
    ASSERT_EQ(open_bytes(now, &copy), S_OK);
    std::vector<uint8_t> back;
    ASSERT_EQ(get_stream(copy.get(), u"data", &back), S_OK);
    EXPECT_EQ(back, std::vector<uint8_t>(4, 0));
    // Read-only: no writes, no new elements; one open at a time.
    Ref<Stream> r;
    ASSERT_EQ(copy->open_stream(u"data", kRead, r.put()), S_OK);
    EXPECT_EQ(r->write("a", 1, &n), STG_E_ACCESSDENIED);
    Ref<Stream> twice;
    // Refused because r still holds the stream open, although both opens are for reading.
    EXPECT_EQ(copy->open_stream(u"data", kRead, twice.put()), STG_E_ACCESSDENIED);
    EXPECT_EQ(copy->create_stream(u"new", kNew, twice.put()), STG_E_ACCESSDENIED);
    EXPECT_EQ(copy->destroy_element(u"data"), STG_E_ACCESSDENIED);
    // The flags are checked before the question whether the stream is already open, so this gives
    // another error than the open above.
    EXPECT_EQ(copy->open_stream(u"data", STGM_READ | STGM_SHARE_DENY_NONE, twice.put()), STG_E_INVALIDFLAG);
}

TEST(ComStorage, NamesAreCheckedAndCompareWithoutCase) {
    Ref<LockBytes> bytes = lock_bytes_on_memory();
    Ref<Storage> root;
    ASSERT_EQ(storage_create_on(bytes.get(), kNew, root.put()), S_OK);
    // An empty name, the four forbidden characters and a name of 32 units. The limit is 31 units,
    // which with the closing zero fill the 64 bytes of the name field.
    const char16_t* bad[] = {u"", u"a/b", u"a\\b", u"a:b", u"a!b", u"0123456789012345678901234567890x"};
    for (const char16_t* name : bad) EXPECT_EQ(put_stream(root.get(), name, {}), STG_E_INVALIDNAME);
    EXPECT_EQ(put_stream(root.get(), u"0123456789012345678901234567890", {1}), S_OK);  // 31 units
    // A control character at the start of a name is allowed.
    EXPECT_EQ(put_stream(root.get(), u"\x05SummaryInformation", {2}), S_OK);
    ASSERT_EQ(put_stream(root.get(), u"Contents", {3}), S_OK);
    Ref<Stream> s;
    // Without STGM_CREATE a name that differs in case alone is a collision. The stream read back
    // below still holds its byte, so the refused create changed nothing.
    EXPECT_EQ(root->create_stream(u"CONTENTS", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, s.put()),
              STG_E_FILEALREADYEXISTS);
    std::vector<uint8_t> back;
    EXPECT_EQ(get_stream(root.get(), u"contents", &back), S_OK);
    EXPECT_EQ(back, std::vector<uint8_t>{3});
}

TEST(ComStorage, NestedStoragesAreListedDestroyedAndCopied) {
    // The process id keeps runs side by side from sharing these files.
    const auto dir = std::filesystem::temp_directory_path() / ("com_storage_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string a = (dir / "a.stg").string(), b = (dir / "b.stg").string();
    {
        Ref<Storage> root;
        ASSERT_EQ(storage_create_file(a, kNew, root.put()), S_OK);
        Ref<Storage> outer, inner;
        ASSERT_EQ(root->create_storage(u"Outer", kNew, outer.put()), S_OK);
        ASSERT_EQ(outer->create_storage(u"Inner", kNew, inner.put()), S_OK);
        ASSERT_EQ(put_stream(inner.get(), u"deep", pattern(5000, 3)), S_OK);
        ASSERT_EQ(put_stream(outer.get(), u"state", pattern(10, 4)), S_OK);
        ASSERT_EQ(put_stream(root.get(), u"top", pattern(7, 5)), S_OK);
        ASSERT_EQ(put_stream(root.get(), u"gone", pattern(7, 6)), S_OK);
        // An open stream of a destroyed element answers that it is gone.
        Ref<Stream> open;
        ASSERT_EQ(root->open_stream(u"gone", kRead, open.put()), S_OK);
        // Destroying succeeds even while the stream is open; it is the open stream that stops
        // working, with STG_E_REVERTED.
        EXPECT_EQ(root->destroy_element(u"gone"), S_OK);
        uint32_t n = 0;
        char c;
        EXPECT_EQ(open->read(&c, 1, &n), STG_E_REVERTED);
        EXPECT_EQ(root->destroy_element(u"gone"), STG_E_FILENOTFOUND);
        Ref<Storage> none;
        // The element exists but is a stream, and asking for a storage of that name answers as if
        // there were none.
        EXPECT_EQ(root->open_storage(u"top", kRead, none.put()), STG_E_FILENOTFOUND);  // a stream
        // The order is that of the directory, shorter names first, not that of creation: "top"
        // with three letters comes before "Outer" with five.
        EXPECT_EQ(names_of(root.get()), (std::vector<std::u16string>{u"top", u"Outer"}));
        // Into itself would never end.
        EXPECT_EQ(root->move_element_to(u"Outer", inner.get(), u"Loop", STGMOVE_COPY), STG_E_ACCESSDENIED);
    }
    {
        Ref<Storage> target;
        ASSERT_EQ(storage_create_file(b, kNew, target.put()), S_OK);
        // A stream named Copy stands in the way, so the copy of a storage has to replace an
        // element of another type.
        ASSERT_EQ(put_stream(target.get(), u"Copy", {9}), S_OK);  // replaced by the copy
    }
    {
        Ref<Storage> root, target;
        // The files are opened again after the blocks above have released them, since an exclusive
        // open would otherwise be refused.
        ASSERT_EQ(storage_open_file(a, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root.put()), S_OK);
        ASSERT_EQ(storage_open_file(b, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, target.put()), S_OK);
        EXPECT_EQ(root->move_element_to(u"Outer", target.get(), u"Copy", STGMOVE_COPY), S_OK);
        // A move is a copy followed by the loss of the source: further down "top" is missing from
        // the first file and its bytes are read from Moved.
        EXPECT_EQ(root->move_element_to(u"top", target.get(), u"Moved", STGMOVE_MOVE), S_OK);
        EXPECT_EQ(root->move_element_to(u"nothing", target.get(), u"x", STGMOVE_COPY), STG_E_FILENOTFOUND);
    }
    Ref<Storage> root, target;
    ASSERT_EQ(storage_open_file(a, kRead, root.put()), S_OK);
    ASSERT_EQ(storage_open_file(b, kRead, target.put()), S_OK);
    EXPECT_EQ(names_of(root.get()), std::vector<std::u16string>{u"Outer"});
    EXPECT_EQ(names_of(target.get()), (std::vector<std::u16string>{u"Copy", u"Moved"}));
    Ref<Storage> copy, inner;
    ASSERT_EQ(target->open_storage(u"Copy", kRead, copy.put()), S_OK);
    ASSERT_EQ(copy->open_storage(u"Inner", kRead, inner.put()), S_OK);
    std::vector<uint8_t> back;
    ASSERT_EQ(get_stream(inner.get(), u"deep", &back), S_OK);
    EXPECT_EQ(back, pattern(5000, 3));
    ASSERT_EQ(get_stream(copy.get(), u"state", &back), S_OK);
    EXPECT_EQ(back, pattern(10, 4));
    ASSERT_EQ(get_stream(target.get(), u"Moved", &back), S_OK);
    EXPECT_EQ(back, pattern(7, 5));
    root.reset();
    target.reset();
    std::filesystem::remove_all(dir);
}

TEST(ComStorage, ManyElementsNeedMoreThanOneFatAndDifatSectors) {
    // 8 MB of streams: more than 109 FAT sectors, so the DIFAT chain is
    // written and read.
    Ref<LockBytes> bytes = lock_bytes_on_memory();
    {
        Ref<Storage> root;
        // In transacted mode the changes are held back until the commit below; without it the
        // streams would be lost when the root is released.
        ASSERT_EQ(storage_create_on(bytes.get(), kNew | STGM_TRANSACTED, root.put()), S_OK);
        for (int i = 0; i < 130; ++i) {
            std::u16string name = u"s";
            for (char c : std::to_string(i)) name += char16_t(c);
            ASSERT_EQ(put_stream(root.get(), name.c_str(), pattern(65000, uint32_t(i))), S_OK);
        }
        ASSERT_EQ(root->commit(0), S_OK);
    }
    std::vector<uint8_t> f;
    ASSERT_EQ(lock_bytes_contents(bytes.get(), &f), S_OK);
    // 65000 bytes take 127 sectors, so 130 streams take 16510. At 128 entries to a FAT sector that
    // is about 129 FAT sectors before the directory and the FAT itself are counted, and the header
    // can list 109. The few that remain fit in one DIFAT sector.
    EXPECT_GT(u32(f, 44), 109u);
    EXPECT_EQ(u32(f, 72), 1u);
    Ref<Storage> root;
    ASSERT_EQ(open_bytes(f, &root), S_OK);
    EXPECT_EQ(names_of(root.get()).size(), 130u);
    std::vector<uint8_t> back;
    // The last stream made, whose sectors are likely to need the later part of the FAT.
    ASSERT_EQ(get_stream(root.get(), u"s129", &back), S_OK);
    EXPECT_EQ(back, pattern(65000, 129));
}

TEST(ComStorage, DamagedFilesGiveStorageErrors) {
    const std::vector<uint8_t> good = sample_file();
    using Edit = std::function<void(std::vector<uint8_t>&)>;
    // An edit changes a copy of a good file in one respect, so the expected error belongs to that
    // damage.
    struct Case {
        const char* what;
        Edit edit;
        HRESULT expected;
    };
    // Offsets follow the golden test: header fields as they are, FAT entry n at 512 + 4 * n,
    // directory entry n at 1024 + 128 * n. Sending entry 14 back to 5 closes Big's chain into a
    // ring, and a size of 5200 exceeds the 10 * 512 = 5120 bytes of its sectors.
    const Case cases[] = {
        {"empty", [](auto& f) { f.clear(); }, STG_E_FILEALREADYEXISTS},
        {"not a compound file", [](auto& f) { f[0] = 'M'; }, STG_E_FILEALREADYEXISTS},
        {"header cut short", [](auto& f) { f.resize(300); }, STG_E_INVALIDHEADER},
        {"bad byte order", [](auto& f) { f[28] = 0xFF; }, STG_E_INVALIDHEADER},
        {"bad sector shift", [](auto& f) { f[30] = 12; }, STG_E_INVALIDHEADER},
        {"bad mini sector shift", [](auto& f) { f[32] = 7; }, STG_E_INVALIDHEADER},
        {"truncated before the directory", [](auto& f) { f.resize(1024); }, STG_E_DOCFILECORRUPT},
        {"truncated inside Big", [](auto& f) { f.resize(5000); }, STG_E_DOCFILECORRUPT},
        {"FAT sector past the end", [](auto& f) { set32(f, 76, 999); }, STG_E_DOCFILECORRUPT},
        {"too many FAT sectors", [](auto& f) { set32(f, 44, 0x7FFFFFFF); }, STG_E_DOCFILECORRUPT},
        {"a cycle in Big's chain", [](auto& f) { set32(f, 512 + 4 * 14, 5); }, STG_E_DOCFILECORRUPT},
        {"a chain into the FAT", [](auto& f) { set32(f, 512 + 4 * 9, 0); }, STG_E_DOCFILECORRUPT},
        {"a directory loop", [](auto& f) { set32(f, 1024 + 128 * 1 + 68, 2); }, STG_E_DOCFILECORRUPT},
        {"a storage inside itself", [](auto& f) { set32(f, 1024 + 128 * 2 + 76, 2); }, STG_E_DOCFILECORRUPT},
        {"a sibling past the directory", [](auto& f) { set32(f, 1024 + 128 + 72, 4000); },
         STG_E_DOCFILECORRUPT},
        {"Big's size past the end", [](auto& f) { set32(f, 1024 + 128 + 120, 1000000); },
         STG_E_DOCFILECORRUPT},
        {"Big's size past its chain", [](auto& f) { set32(f, 1024 + 128 + 120, 5200); },
         STG_E_DOCFILECORRUPT},
        {"Small's mini sector past the mini stream", [](auto& f) { set32(f, 1024 + 128 * 3 + 116, 40); },
         STG_E_DOCFILECORRUPT},
        {"mini stream cut short", [](auto& f) { set32(f, 1024 + 120, 0); }, STG_E_DOCFILECORRUPT},
        {"a root that is no root", [](auto& f) { f[1024 + 66] = 1; }, STG_E_DOCFILECORRUPT},
        {"an entry of unknown type", [](auto& f) { f[1024 + 128 + 66] = 9; }, STG_E_DOCFILECORRUPT},
        {"a name length too long", [](auto& f) { f[1024 + 128 + 64] = 66; }, STG_E_DOCFILECORRUPT},
        {"two entries of one name",
         [](auto& f) {
             // "Small" becomes a second "Big".
             f[1024 + 128 * 3] = 'B';
             // Names are 16-bit units with the low byte first, so the letters go to even offsets
             // and the high bytes are zero already. The length becomes (3 + 1) * 2 = 8, so that
             // nothing but the duplicate name is wrong.
             f[1024 + 128 * 3 + 2] = 'i';
             f[1024 + 128 * 3 + 4] = 'g';
             f[1024 + 128 * 3 + 6] = 0;
             f[1024 + 128 * 3 + 64] = 8;
         },
         STG_E_DOCFILECORRUPT},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> f = good;
        c.edit(f);
        Ref<Storage> s;
        EXPECT_EQ(open_bytes(f, &s), c.expected) << c.what;
        // A failed open must not hand out a storage, even a partly read one.
        EXPECT_FALSE(s) << c.what;
    }
    // A file cut at a sector's end inside Big's last sector reads the rest
    // as zeros (some writers leave the last sector short).
    std::vector<uint8_t> short_tail = good;
    // 7792 bytes remain, which ends 112 bytes into Big's last sector, starting at 7680. get_stream
    // still has to deliver all 5000 bytes; the 4488 compared below lie before the cut.
    short_tail.resize(good.size() - 400);
    Ref<Storage> s;
    ASSERT_EQ(open_bytes(short_tail, &s), S_OK);
    std::vector<uint8_t> back;
    ASSERT_EQ(get_stream(s.get(), u"Big", &back), S_OK);
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + 4488, pattern(5000, 1).begin()));
}

// Mutated files open with a storage error or open and read without harm.
TEST(ComStorage, FuzzedFilesNeverCrash) {
    const std::vector<uint8_t> good = sample_file();
    // The seed is fixed and the generator is defined by the standard, so the same files come up on
    // each run and the round number in a message is enough to find one again.
    std::mt19937 rng(20240601);
    int opened = 0;
    for (int round = 0; round < 4000; ++round) {
        std::vector<uint8_t> f = good;
        const int edits = 1 + int(rng() % 6);
        for (int e = 0; e < edits; ++e) {
            // Mostly the header, the FAT and the directory.
            const size_t limit = rng() % 4 == 0 ? f.size() : 2560;
            // 2560 bytes cover the header, the FAT, the directory and the mini FAT, where a change
            // affects the structure. One edit in four may fall anywhere, contents included.
            const size_t at = rng() % limit;
            switch (rng() % 4) {
            case 0: f[at] = static_cast<uint8_t>(rng()); break;
            case 1: f[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
            // Small numbers pass for real ones, as the file has fifteen sectors and eight
            // directory entries. That gives links to wrong but existing places, which random bytes
            // would seldom do. Rounding down to a multiple of four hits whole fields and stays
            // inside the file.
            case 2: set32(f, at & ~size_t(3), static_cast<uint32_t>(rng() % 20)); break;
            // The last sixteen values of 32 bits, among them the markers for a free sector, the
            // end of a chain and a FAT sector, so markers turn up where numbers belong.
            default: set32(f, at & ~size_t(3), 0xFFFFFFF0u + rng() % 16); break;
            }
        }
        // The cut comes after the edits, which need the full length for their offsets.
        if (rng() % 10 == 0) f.resize(rng() % f.size());
        Ref<Storage> s;
        // Opened for writing, because files that are accepted are also changed below.
        const HRESULT h = open_bytes(f, &s, STGM_READWRITE | STGM_SHARE_EXCLUSIVE);
        if (failed(h)) {
            // Any error will do as long as it is a storage error; the exact code depends on where
            // the damage fell.
            EXPECT_EQ(hresult_facility(h), FACILITY_STORAGE) << round;
            continue;
        }
        ++opened;
        // Walk everything, then change it: the writer must cope with what
        // the reader accepted.
        std::function<void(Storage*, int)> walk = [&](Storage* st, int depth) {
            Ref<EnumStatStg> e;
            ASSERT_EQ(st->enum_elements(e.put()), S_OK);
            StatStg item;
            uint32_t n = 0;
            while (e->next(1, &item, &n) == S_OK) {
                if (item.type == STGTY_STREAM) {
                    std::vector<uint8_t> data;
                    // What the open accepted must be readable: damage in a chain has to be found
                    // when opening, not when a stream is read.
                    EXPECT_EQ(get_stream(st, item.name.c_str(), &data), S_OK);
                } else if (depth < 8) {
                    Ref<Storage> sub;
                    ASSERT_EQ(st->open_storage(item.name.c_str(), kRead, sub.put()), S_OK);
                    walk(sub.get(), depth + 1);
                }
            }
        };
        walk(s.get(), 0);
        EXPECT_EQ(put_stream(s.get(), u"added", pattern(100, 2)), S_OK);
        // The commit makes the writer lay out a file whose structure came from damaged input.
        EXPECT_EQ(s->commit(0), S_OK);
    }
    // Guards the test itself: if every file were refused, the walk and the write would go untested
    // without a sign.
    EXPECT_GT(opened, 0);
}

// An open for writing holds the file: another opener that wants to write,
// or to keep others from writing, is refused, in this process and in
// another.
TEST(ComStorage, AFileOpenForWritingIsHeldAgainstOtherOpeners) {
    const auto dir = std::filesystem::temp_directory_path() / ("com_share_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "held.stg").string();
    {
        Ref<Storage> s;
        ASSERT_EQ(storage_create_file(path, kNew, s.put()), S_OK);
    }
    // Two pipes keep the processes in step: on ready the child reports whether its open succeeded,
    // and on done the parent tells it to leave.
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Ref<Storage> s;
        // The child opens the file and holds it until a byte arrives on done. It leaves by _exit,
        // so neither destructors nor the test framework's own ending run a second time in the
        // copy.
        const HRESULT h = storage_open_file(path, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, s.put());
        char c = succeeded(h) ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(done[0], &c, 1);
        ::_exit(0);
    }
    // The child goes however the checks end.
    struct Reap {
        pid_t child;
        int done;
        // The byte is needed because the child also has a copy of the writing end, so closing the
        // parent's would not end its read. Waiting for the child means that its hold on the file
        // is gone when the destructor returns.
        ~Reap() {
            char c = 0;
            (void)!::write(done, &c, 1);
            int status = 0;
            (void)::waitpid(child, &status, 0);
        }
    };
    // An optional, so that the child can be let go early with reset, while a failed ASSERT that
    // leaves the test still runs the destructor.
    std::optional<Reap> reap(std::in_place, child, done[1]);
    char c = 0;
    // Blocks until the child has tried its open. Without this the checks below might reach the
    // file before the child does.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y') << "the child could not open the file";
    Ref<Storage> s;
    // The reader wants to keep writers out, and there is one already, so even an open for reading
    // is refused.
    EXPECT_EQ(storage_open_file(path, STGM_READ | STGM_SHARE_DENY_WRITE, s.put()), STG_E_SHAREVIOLATION);
    EXPECT_EQ(storage_open_file(path, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, s.put()), STG_E_SHAREVIOLATION);
    EXPECT_EQ(storage_create_file(path, kNew, s.put()), STG_E_SHAREVIOLATION);
    reap.reset();
    // The child's file is still a compound file: the refused create did
    // not empty it.
    EXPECT_EQ(storage_open_file(path, STGM_READ | STGM_SHARE_DENY_WRITE, s.put()), S_OK);
    // Readers that refuse writers share the file; a writer is refused.
    Ref<Storage> second, writer;
    // Here both openers are in this process, and the writer on the next line is refused all the
    // same, so the check does not depend on the other process.
    EXPECT_EQ(storage_open_file(path, STGM_READ | STGM_SHARE_DENY_WRITE, second.put()), S_OK);
    EXPECT_EQ(storage_open_file(path, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, writer.put()),
              STG_E_SHAREVIOLATION);
    // Both readers go before the last create, whose answer should come from the file being there
    // and not from its being shared.
    s.reset();
    second.reset();
    EXPECT_EQ(storage_open_file((dir / "missing.stg").string(), kRead, s.put()), STG_E_FILENOTFOUND);
    // A missing folder on the way gives another error than a missing file in a folder that exists.
    EXPECT_EQ(storage_open_file((dir / "no" / "x.stg").string(), kRead, s.put()), STG_E_PATHNOTFOUND);
    EXPECT_EQ(storage_create_file(path, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, s.put()),
              STG_E_FILEALREADYEXISTS)
        << "without STGM_CREATE an existing file stays";
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
    s.reset();
    std::filesystem::remove_all(dir);
}

TEST(ComStorage, StorageErrorsHaveNamesAndTexts) {
    const HRESULT codes[] = {STG_E_INVALIDNAME,    STG_E_FILENOTFOUND,     STG_E_FILEALREADYEXISTS,
                             STG_E_ACCESSDENIED,   STG_E_TOOMANYOPENFILES, STG_E_INSUFFICIENTMEMORY,
                             STG_E_SHAREVIOLATION, STG_E_LOCKVIOLATION,    STG_E_INVALIDHEADER,
                             STG_E_DOCFILECORRUPT, STG_E_REVERTED,         STG_E_MEDIUMFULL};
    // In the same order as codes above; the two lists are compared by position, so a new code
    // needs an entry in both.
    const uint32_t values[] = {0x800300FC, 0x80030002, 0x80030050, 0x80030005, 0x80030004, 0x80030008,
                               0x80030020, 0x80030021, 0x800300FB, 0x80030109, 0x80030102, 0x80030070};
    for (size_t i = 0; i < std::size(codes); ++i) {
        EXPECT_EQ(uint32_t(codes[i]), values[i]);
        // rfind from position 0 finds the prefix at the start or not at all, so this tests that
        // the name begins with STG_E_.
        EXPECT_EQ(std::string(hresult_name(codes[i])).rfind("STG_E_", 0), 0u);
        // The text has to be words for the error and not a message that merely repeats its number.
        EXPECT_EQ(hresult_text(codes[i]).find("error 0x"), std::string::npos);
    }
}

}  // namespace
