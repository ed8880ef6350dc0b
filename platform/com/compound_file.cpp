// The compound file: a small file system in one file, of sectors chained
// through an allocation table, holding a tree of named storages and
// streams.  All numbers are little-endian.
//
// The header, at offset 0 (it fills the first sector):
//   offset  size  meaning
//   0       8     signature D0 CF 11 E0 A1 B1 1A E1
//   8       16    class identifier, zero
//   24      2     minor version, 0x003E
//   26      2     major version: 3 (512-byte sectors) or 4 (4096-byte)
//   28      2     byte order mark, 0xFFFE
//   30      2     sector shift: 9 with version 3, 12 with version 4
//   32      2     mini sector shift, 6 (64-byte mini sectors)
//   34      6     reserved, zero
//   40      4     directory sector count (0 with version 3)
//   44      4     allocation-table (FAT) sector count
//   48      4     first directory sector
//   52      4     transaction signature, zero
//   56      4     mini stream cutoff, 4096: smaller streams live in the
//                 mini stream
//   60      4     first mini FAT sector (ENDOFCHAIN when none)
//   64      4     mini FAT sector count
//   68      4     first DIFAT sector (ENDOFCHAIN when none)
//   72      4     DIFAT sector count
//   76      436   the first 109 FAT sector numbers (FREESECT after the last)
//
// Sector n starts at byte (n + 1) * sector size.  The FAT holds one 32-bit
// entry per sector: the next sector of its chain, or ENDOFCHAIN
// 0xFFFFFFFE, FREESECT 0xFFFFFFFF, FATSECT 0xFFFFFFFD (a FAT sector),
// DIFSECT 0xFFFFFFFC (a DIFAT sector).  A DIFAT sector holds sector size /
// 4 - 1 more FAT sector numbers and, last, the next DIFAT sector.
//
// The directory is a chain of 128-byte entries; entry 0 is the root:
//   offset  size  meaning
//   0       64    name, UTF-16, zero-terminated (at most 31 units)
//   64      2     name length in bytes with the terminator
//   66      1     type: 0 unused, 1 storage, 2 stream, 5 root
//   67      1     colour in the red-black tree: 0 red, 1 black
//   68      4     left sibling (NOSTREAM 0xFFFFFFFF when none)
//   72      4     right sibling
//   76      4     child: the root of the storage's own tree
//   80      16    class identifier of a storage
//   96      4     state bits
//   100     8     creation time
//   108     8     modification time
//   116     4     first sector: a stream's data, the root's mini stream
//   120     8     size in bytes (with version 3 only the low 32 bits count)
// The children of a storage form a binary search tree in name order (a
// shorter name first, then unit by unit upper-cased).  A stream below the
// cutoff is kept in 64-byte mini sectors of the mini stream (the root's
// data) and chained through the mini FAT, which is itself a chain of
// sectors.
//
// This writer makes version 3 files laid out as: FAT sectors, DIFAT
// sectors, directory, mini FAT, mini stream, then each large stream in
// sequence; siblings as a balanced tree whose deepest level is red.
#include "platform/com/compound_file.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace zvk::com::cfb {

namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr uint32_t kHeaderDifat = 109;
constexpr uint32_t kMiniCutoff = 4096;
constexpr uint32_t kMiniSector = 64;
constexpr uint32_t kEntrySize = 128;
// Storages nested deeper than this are taken for damage: real files nest a
// few levels, and the tree is walked and freed recursively.
constexpr int kMaxDepth = 256;

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t get64(const uint8_t* p) { return uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32; }
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put64(uint8_t* p, uint64_t v) {
    put32(p, static_cast<uint32_t>(v));
    put32(p + 4, static_cast<uint32_t>(v >> 32));
}
void get_guid(const uint8_t* p, Guid* g) {
    g->data1 = get32(p);
    g->data2 = get16(p + 4);
    g->data3 = get16(p + 6);
    std::memcpy(g->data4, p + 8, 8);
}
void put_guid(uint8_t* p, const Guid& g) {
    put32(p, g.data1);
    put16(p + 4, g.data2);
    put16(p + 6, g.data3);
    std::memcpy(p + 8, g.data4, 8);
}

char16_t upper(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
    if (c == 0xFF) return 0x178;
    return c;
}

// ---- reading ----------------------------------------------------------------------------

struct RawEntry {
    std::u16string name;
    uint8_t type = 0;
    uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    Guid clsid;
    uint32_t state_bits = 0;
    uint64_t created = 0, modified = 0;
    uint32_t start = 0;
    uint64_t size = 0;
};

class Reader {
  public:
    explicit Reader(LockBytes* bytes) : bytes_(bytes) {}
    HRESULT read(std::shared_ptr<Node>* root);

  private:
    HRESULT read_sector(uint32_t n, uint8_t* out);
    // The sectors of a chain in `table`, each claimed in `owned` (a sector
    // met twice is a loop or two chains sharing it: damage).
    HRESULT chain(const std::vector<uint32_t>& table, uint32_t start, std::vector<bool>& owned,
                  std::vector<uint32_t>* out);
    HRESULT read_chain(const std::vector<uint32_t>& sectors, std::vector<uint8_t>* out);
    HRESULT stream_data(const RawEntry& e, std::vector<uint8_t>* out);
    HRESULT children_of(uint32_t child, std::vector<uint32_t>* out);

    LockBytes* bytes_;
    uint64_t file_size_ = 0;
    uint32_t sector_size_ = 512;
    uint32_t sector_count_ = 0;
    bool version4_ = false;
    std::vector<uint32_t> fat_;
    std::vector<uint32_t> mini_fat_;
    std::vector<bool> owned_;
    std::vector<bool> mini_owned_;
    std::vector<uint8_t> mini_stream_;
    std::vector<RawEntry> entries_;
    std::vector<bool> placed_;
};

HRESULT Reader::read_sector(uint32_t n, uint8_t* out) {
    const uint64_t at = (uint64_t(n) + 1) * sector_size_;
    uint32_t got = 0;
    HRESULT h = bytes_->read_at(at, out, sector_size_, &got);
    if (failed(h)) return h;
    // The last sector may be cut short by a writer: the rest reads as zeros.
    if (got < sector_size_) std::memset(out + got, 0, sector_size_ - got);
    return S_OK;
}

HRESULT Reader::chain(const std::vector<uint32_t>& table, uint32_t start, std::vector<bool>& owned,
                      std::vector<uint32_t>* out) {
    for (uint32_t s = start; s != kEndOfChain; s = table[s]) {
        if (s >= table.size() || s >= owned.size() || owned[s]) return STG_E_DOCFILECORRUPT;
        owned[s] = true;
        out->push_back(s);
    }
    return S_OK;
}

HRESULT Reader::read_chain(const std::vector<uint32_t>& sectors, std::vector<uint8_t>* out) {
    out->resize(size_t(sectors.size()) * sector_size_);
    for (size_t i = 0; i < sectors.size(); ++i) {
        HRESULT h = read_sector(sectors[i], out->data() + i * sector_size_);
        if (failed(h)) return h;
    }
    return S_OK;
}

HRESULT Reader::stream_data(const RawEntry& e, std::vector<uint8_t>* out) {
    if (e.size == 0) return S_OK;
    if (e.size > file_size_ || e.size > kMaxStreamSize) return STG_E_DOCFILECORRUPT;
    std::vector<uint32_t> sectors;
    if (e.size < kMiniCutoff) {
        HRESULT h = chain(mini_fat_, e.start, mini_owned_, &sectors);
        if (failed(h)) return h;
        if (uint64_t(sectors.size()) * kMiniSector < e.size) return STG_E_DOCFILECORRUPT;
        out->resize(size_t(e.size));
        for (size_t i = 0; i < sectors.size() && i * kMiniSector < e.size; ++i) {
            const size_t at = size_t(sectors[i]) * kMiniSector;
            if (at + kMiniSector > mini_stream_.size()) return STG_E_DOCFILECORRUPT;
            const size_t n = std::min<size_t>(kMiniSector, size_t(e.size) - i * kMiniSector);
            std::memcpy(out->data() + i * kMiniSector, mini_stream_.data() + at, n);
        }
        return S_OK;
    }
    HRESULT h = chain(fat_, e.start, owned_, &sectors);
    if (failed(h)) return h;
    if (uint64_t(sectors.size()) * sector_size_ < e.size) return STG_E_DOCFILECORRUPT;
    sectors.resize(size_t((e.size + sector_size_ - 1) / sector_size_));
    h = read_chain(sectors, out);
    if (failed(h)) return h;
    out->resize(size_t(e.size));
    return S_OK;
}

// The entries of a storage's sibling tree, each placed once in the whole
// directory.
HRESULT Reader::children_of(uint32_t child, std::vector<uint32_t>* out) {
    std::vector<uint32_t> todo;
    if (child != kNoStream) todo.push_back(child);
    while (!todo.empty()) {
        const uint32_t id = todo.back();
        todo.pop_back();
        if (id >= entries_.size() || placed_[id]) return STG_E_DOCFILECORRUPT;
        placed_[id] = true;
        const RawEntry& e = entries_[id];
        if (e.type != kStorage && e.type != kStream) return STG_E_DOCFILECORRUPT;
        out->push_back(id);
        if (e.left != kNoStream) todo.push_back(e.left);
        if (e.right != kNoStream) todo.push_back(e.right);
    }
    return S_OK;
}

HRESULT Reader::read(std::shared_ptr<Node>* root_out) {
    StatStg st;
    HRESULT h = bytes_->stat(&st, STATFLAG_NONAME);
    if (failed(h)) return h;
    file_size_ = st.size;
    uint8_t header[512] = {};
    uint32_t got = 0;
    h = bytes_->read_at(0, header, sizeof header, &got);
    if (failed(h)) return h;
    if (got < sizeof kSignature || std::memcmp(header, kSignature, sizeof kSignature) != 0)
        return STG_E_FILEALREADYEXISTS;
    if (got < sizeof header) return STG_E_INVALIDHEADER;
    const uint16_t major = get16(header + 26);
    const uint16_t shift = get16(header + 30);
    if (get16(header + 28) != 0xFFFE || !((major == 3 && shift == 9) || (major == 4 && shift == 12)) ||
        get16(header + 32) != 6 || get32(header + 56) != kMiniCutoff)
        return STG_E_INVALIDHEADER;
    version4_ = major == 4;
    sector_size_ = 1u << shift;
    if (file_size_ < sector_size_) return STG_E_DOCFILECORRUPT;
    const uint64_t sectors = (file_size_ - sector_size_ + sector_size_ - 1) / sector_size_;
    if (sectors > kMaxRegSect) return STG_E_DOCFILECORRUPT;
    sector_count_ = static_cast<uint32_t>(sectors);
    const uint32_t per_sector = sector_size_ / 4;

    try {
        owned_.assign(sector_count_, false);
        // The FAT's sectors: from the header, then the DIFAT chain.
        const uint32_t fat_count = get32(header + 44);
        if (fat_count > sector_count_) return STG_E_DOCFILECORRUPT;
        std::vector<uint32_t> fat_sectors;
        for (uint32_t i = 0; i < kHeaderDifat && fat_sectors.size() < fat_count; ++i)
            fat_sectors.push_back(get32(header + 76 + 4 * i));
        std::vector<uint8_t> sector(sector_size_);
        for (uint32_t next = get32(header + 68); fat_sectors.size() < fat_count;) {
            if (next >= sector_count_ || owned_[next]) return STG_E_DOCFILECORRUPT;
            owned_[next] = true;
            h = read_sector(next, sector.data());
            if (failed(h)) return h;
            for (uint32_t i = 0; i + 1 < per_sector && fat_sectors.size() < fat_count; ++i)
                fat_sectors.push_back(get32(sector.data() + 4 * i));
            next = get32(sector.data() + 4 * (per_sector - 1));
        }
        fat_.reserve(size_t(fat_count) * per_sector);
        for (uint32_t s : fat_sectors) {
            if (s >= sector_count_ || owned_[s]) return STG_E_DOCFILECORRUPT;
            owned_[s] = true;
            h = read_sector(s, sector.data());
            if (failed(h)) return h;
            for (uint32_t i = 0; i < per_sector; ++i) fat_.push_back(get32(sector.data() + 4 * i));
        }

        // The directory.
        std::vector<uint32_t> dir_sectors;
        h = chain(fat_, get32(header + 48), owned_, &dir_sectors);
        if (failed(h)) return h;
        if (dir_sectors.empty()) return STG_E_DOCFILECORRUPT;
        std::vector<uint8_t> dir;
        h = read_chain(dir_sectors, &dir);
        if (failed(h)) return h;
        entries_.resize(dir.size() / kEntrySize);
        for (size_t i = 0; i < entries_.size(); ++i) {
            const uint8_t* p = dir.data() + i * kEntrySize;
            RawEntry& e = entries_[i];
            e.type = p[66];
            if (e.type == kUnused) continue;
            const uint16_t name_bytes = get16(p + 64);
            if (name_bytes < 2 || name_bytes > 64 || name_bytes % 2 != 0) return STG_E_DOCFILECORRUPT;
            for (uint16_t k = 0; k + 1 < name_bytes / 2; ++k) {
                const char16_t c = get16(p + 2 * k);
                if (c == 0) break;
                e.name += c;
            }
            e.left = get32(p + 68);
            e.right = get32(p + 72);
            e.child = get32(p + 76);
            get_guid(p + 80, &e.clsid);
            e.state_bits = get32(p + 96);
            e.created = get64(p + 100);
            e.modified = get64(p + 108);
            e.start = get32(p + 116);
            e.size = version4_ ? get64(p + 120) : get32(p + 120);
        }
        if (entries_.empty() || entries_[0].type != kRoot) return STG_E_DOCFILECORRUPT;
        placed_.assign(entries_.size(), false);
        placed_[0] = true;

        // The mini FAT and the mini stream (the root's data).
        // A file without a mini FAT may name sector 0 or ENDOFCHAIN as its
        // first: the count says there is none.
        std::vector<uint32_t> mini_fat_sectors;
        if (get32(header + 64) != 0) {
            h = chain(fat_, get32(header + 60), owned_, &mini_fat_sectors);
            if (failed(h)) return h;
        }
        std::vector<uint8_t> mini_fat_bytes;
        h = read_chain(mini_fat_sectors, &mini_fat_bytes);
        if (failed(h)) return h;
        mini_fat_.resize(mini_fat_bytes.size() / 4);
        for (size_t i = 0; i < mini_fat_.size(); ++i) mini_fat_[i] = get32(mini_fat_bytes.data() + 4 * i);
        mini_owned_.assign(mini_fat_.size(), false);
        const RawEntry& root_entry = entries_[0];
        if (root_entry.size > 0) {
            if (root_entry.size > file_size_) return STG_E_DOCFILECORRUPT;
            std::vector<uint32_t> mini_sectors;
            h = chain(fat_, root_entry.start, owned_, &mini_sectors);
            if (failed(h)) return h;
            if (uint64_t(mini_sectors.size()) * sector_size_ < root_entry.size) return STG_E_DOCFILECORRUPT;
            h = read_chain(mini_sectors, &mini_stream_);
            if (failed(h)) return h;
            mini_stream_.resize(size_t(root_entry.size));
        }

        // The tree, storage by storage.
        auto root = std::make_shared<Node>();
        root->type = kRoot;
        root->name = root_entry.name;
        root->clsid = root_entry.clsid;
        root->state_bits = root_entry.state_bits;
        root->created = root_entry.created;
        root->modified = root_entry.modified;
        struct Pending {
            Node* node;
            uint32_t child;
            int depth;
        };
        std::vector<Pending> todo{{root.get(), root_entry.child, 0}};
        while (!todo.empty()) {
            const Pending p = todo.back();
            todo.pop_back();
            if (p.depth > kMaxDepth) return STG_E_DOCFILECORRUPT;
            std::vector<uint32_t> ids;
            h = children_of(p.child, &ids);
            if (failed(h)) return h;
            for (uint32_t id : ids) {
                const RawEntry& e = entries_[id];
                if (e.name.empty()) return STG_E_DOCFILECORRUPT;
                auto node = std::make_shared<Node>();
                node->name = e.name;
                node->type = e.type;
                node->clsid = e.clsid;
                node->state_bits = e.state_bits;
                node->created = e.created;
                node->modified = e.modified;
                if (e.type == kStream) {
                    h = stream_data(e, &node->data);
                    if (failed(h)) return h;
                } else {
                    todo.push_back({node.get(), e.child, p.depth + 1});
                }
                p.node->children.push_back(std::move(node));
            }
            auto& kids = p.node->children;
            std::sort(kids.begin(), kids.end(),
                      [](const auto& a, const auto& b) { return compare_names(a->name, b->name) < 0; });
            for (size_t i = 1; i < kids.size(); ++i)
                if (compare_names(kids[i - 1]->name, kids[i]->name) == 0) return STG_E_DOCFILECORRUPT;
        }
        *root_out = std::move(root);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

// ---- writing ----------------------------------------------------------------------------

struct Placed {
    const Node* node;
    uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    uint8_t colour = 1;
    uint32_t start = kEndOfChain;
    uint64_t size = 0;
};

// Makes a balanced tree of ids[lo, hi) and answers its root; depth of each
// in `depth`.
uint32_t balance(std::vector<Placed>& placed, const std::vector<uint32_t>& ids, size_t lo, size_t hi,
                 int level, std::vector<int>& depth) {
    if (lo >= hi) return kNoStream;
    const size_t mid = lo + (hi - lo) / 2;
    const uint32_t id = ids[mid];
    depth[id] = level;
    placed[id].left = balance(placed, ids, lo, mid, level + 1, depth);
    placed[id].right = balance(placed, ids, mid + 1, hi, level + 1, depth);
    return id;
}

uint32_t sectors_for(uint64_t bytes, uint32_t size) {
    return static_cast<uint32_t>((bytes + size - 1) / size);
}

}  // namespace

int compare_names(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (size_t i = 0; i < a.size(); ++i) {
        const char16_t x = upper(a[i]), y = upper(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

HRESULT read_compound_file(LockBytes* bytes, std::shared_ptr<Node>* root) {
    Reader reader(bytes);
    return reader.read(root);
}

HRESULT write_compound_file(const Node& root, std::vector<uint8_t>* out) try {
    constexpr uint32_t kSector = 512;
    constexpr uint32_t kPer = kSector / 4;
    // Entries: the root, then each storage's children in name order,
    // storage after storage as they are met.
    std::vector<Placed> placed{{&root}};
    std::vector<int> depth(1, 0);
    for (size_t i = 0; i < placed.size(); ++i) {
        const Node* n = placed[i].node;
        if (n->type == kStream || n->children.empty()) continue;
        std::vector<uint32_t> ids;
        for (const auto& c : n->children) {
            ids.push_back(static_cast<uint32_t>(placed.size()));
            placed.push_back({c.get()});
        }
        depth.resize(placed.size(), 0);
        placed[i].child = balance(placed, ids, 0, ids.size(), 0, depth);
        int deepest = 0;
        for (uint32_t id : ids) deepest = std::max(deepest, depth[id]);
        for (uint32_t id : ids) placed[id].colour = deepest > 0 && depth[id] == deepest ? 0 : 1;
    }
    if (placed.size() >= kMaxRegSect) return STG_E_MEDIUMFULL;

    // Small streams in the mini stream, in entry order.
    uint32_t mini_count = 0;
    uint64_t big_sectors = 0;
    for (Placed& p : placed) {
        if (p.node->type != kStream) continue;
        p.size = p.node->data.size();
        if (p.size > kMaxStreamSize) return STG_E_MEDIUMFULL;
        if (p.size == 0) continue;
        if (p.size < kMiniCutoff) {
            p.start = mini_count;
            mini_count += sectors_for(p.size, kMiniSector);
        } else {
            big_sectors += sectors_for(p.size, kSector);
        }
    }
    const uint32_t dir_sectors = sectors_for(uint64_t(placed.size()) * kEntrySize, kSector);
    const uint32_t mini_fat_sectors = sectors_for(mini_count, kPer);
    const uint32_t mini_stream_sectors = sectors_for(uint64_t(mini_count) * kMiniSector, kSector);
    const uint64_t data = uint64_t(dir_sectors) + mini_fat_sectors + mini_stream_sectors + big_sectors;
    uint64_t fat_count = 0, difat_count = 0;
    for (;;) {
        difat_count = fat_count > kHeaderDifat ? (fat_count - kHeaderDifat + kPer - 2) / (kPer - 1) : 0;
        const uint64_t need = (data + fat_count + difat_count + kPer - 1) / kPer;
        if (need <= fat_count) break;
        fat_count = need;
    }
    const uint64_t total = fat_count + difat_count + data;
    if (total >= kMaxRegSect) return STG_E_MEDIUMFULL;

    const uint32_t first_difat = static_cast<uint32_t>(fat_count);
    const uint32_t first_dir = static_cast<uint32_t>(fat_count + difat_count);
    const uint32_t first_mini_fat = first_dir + dir_sectors;
    const uint32_t first_mini_stream = first_mini_fat + mini_fat_sectors;
    uint32_t next_big = first_mini_stream + mini_stream_sectors;

    std::vector<uint32_t> fat(size_t(fat_count) * kPer, kFreeSect);
    auto link = [&fat](uint32_t start, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) fat[start + i] = i + 1 < count ? start + i + 1 : kEndOfChain;
    };
    for (uint32_t i = 0; i < fat_count; ++i) fat[i] = kFatSect;
    for (uint32_t i = 0; i < difat_count; ++i) fat[first_difat + i] = kDifSect;
    link(first_dir, dir_sectors);
    link(first_mini_fat, mini_fat_sectors);
    link(first_mini_stream, mini_stream_sectors);
    for (Placed& p : placed) {
        if (p.node->type != kStream || p.size < kMiniCutoff) continue;
        const uint32_t n = sectors_for(p.size, kSector);
        p.start = next_big;
        link(next_big, n);
        next_big += n;
    }
    placed[0].start = mini_count ? first_mini_stream : kEndOfChain;
    placed[0].size = uint64_t(mini_count) * kMiniSector;

    out->assign(size_t(total + 1) * kSector, 0);
    uint8_t* file = out->data();
    auto sector_at = [file](uint64_t n) { return file + (n + 1) * kSector; };

    // Header.
    std::memcpy(file, kSignature, sizeof kSignature);
    put16(file + 24, 0x003E);
    put16(file + 26, 3);
    put16(file + 28, 0xFFFE);
    put16(file + 30, 9);
    put16(file + 32, 6);
    put32(file + 44, static_cast<uint32_t>(fat_count));
    put32(file + 48, first_dir);
    put32(file + 56, kMiniCutoff);
    put32(file + 60, mini_fat_sectors ? first_mini_fat : kEndOfChain);
    put32(file + 64, mini_fat_sectors);
    put32(file + 68, difat_count ? first_difat : kEndOfChain);
    put32(file + 72, static_cast<uint32_t>(difat_count));
    for (uint32_t i = 0; i < kHeaderDifat; ++i) put32(file + 76 + 4 * i, i < fat_count ? i : kFreeSect);

    // FAT and DIFAT.
    for (size_t i = 0; i < fat.size(); ++i) put32(sector_at(i / kPer) + 4 * (i % kPer), fat[i]);
    for (uint32_t d = 0; d < difat_count; ++d) {
        uint8_t* s = sector_at(first_difat + d);
        for (uint32_t i = 0; i + 1 < kPer; ++i) {
            const uint64_t fat_index = kHeaderDifat + uint64_t(d) * (kPer - 1) + i;
            put32(s + 4 * i, fat_index < fat_count ? static_cast<uint32_t>(fat_index) : kFreeSect);
        }
        put32(s + 4 * (kPer - 1), d + 1 < difat_count ? first_difat + d + 1 : kEndOfChain);
    }

    // Directory; unused entries have no siblings and no child.
    for (uint32_t i = 0; i < dir_sectors * (kSector / kEntrySize); ++i) {
        uint8_t* e = sector_at(first_dir + i / 4) + (i % 4) * kEntrySize;
        if (i >= placed.size()) {
            put32(e + 68, kNoStream);
            put32(e + 72, kNoStream);
            put32(e + 76, kNoStream);
            continue;
        }
        const Placed& p = placed[i];
        const Node& n = *p.node;
        const size_t units = std::min<size_t>(n.name.size(), 31);
        for (size_t k = 0; k < units; ++k) put16(e + 2 * k, n.name[k]);
        put16(e + 64, static_cast<uint16_t>((units + 1) * 2));
        e[66] = i == 0 ? uint8_t(kRoot) : n.type;
        e[67] = i == 0 ? 1 : p.colour;
        put32(e + 68, p.left);
        put32(e + 72, p.right);
        put32(e + 76, p.child);
        if (n.type != kStream) {
            put_guid(e + 80, n.clsid);
            put32(e + 96, n.state_bits);
            put64(e + 100, n.created);
            put64(e + 108, n.modified);
        }
        put32(e + 116, n.type == kStorage ? 0 : p.start);
        put64(e + 120, n.type == kStorage ? 0 : p.size);
    }

    // Mini FAT and mini stream.
    std::vector<uint32_t> mini_fat(size_t(mini_fat_sectors) * kPer, kFreeSect);
    for (const Placed& p : placed) {
        if (p.node->type != kStream || p.size == 0 || p.size >= kMiniCutoff) continue;
        const uint32_t n = sectors_for(p.size, kMiniSector);
        for (uint32_t i = 0; i < n; ++i) mini_fat[p.start + i] = i + 1 < n ? p.start + i + 1 : kEndOfChain;
        std::memcpy(sector_at(first_mini_stream) + size_t(p.start) * kMiniSector, p.node->data.data(),
                    size_t(p.size));
    }
    for (size_t i = 0; i < mini_fat.size(); ++i)
        put32(sector_at(first_mini_fat + i / kPer) + 4 * (i % kPer), mini_fat[i]);
    // The mini stream's sectors follow each other, so one copy above
    // reached across sector boundaries correctly.

    // Large streams.
    for (const Placed& p : placed)
        if (p.node->type == kStream && p.size >= kMiniCutoff)
            std::memcpy(sector_at(p.start), p.node->data.data(), size_t(p.size));
    return S_OK;
} catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
}

}  // namespace zvk::com::cfb
