// The compound file that holds a version 5 spreadsheet: a container of
// 512-byte sectors with one stream.  Layout (all little-endian):
//
//   header (512 bytes): signature D0 CF 11 E0 A1 B1 1A E1; 16 zero bytes;
//     minor version 0x3E, major version 3, byte order FFFE, sector shift 9,
//     mini sector shift 6; 6 zero bytes; 0 directory sectors (version 3);
//     the number of FAT sectors; the first directory sector; 0; the mini
//     stream cut-off 4096; the first mini FAT sector and their number (end
//     of chain and 0 without); the first extra FAT-list sector (end of
//     chain) and their number (0); 109 FAT sector numbers (FFFFFFFF unused).
//   sectors: the stream's (or, for a stream under 4096 bytes, the mini
//     stream's, which holds it in 64-byte mini sectors), one directory
//     sector, the mini FAT sector when there is one, the FAT sectors.
//   directory: 128-byte entries: the root (type 5; its stream is the mini
//     stream), the stream (type 2), two empty entries.
//
// Chains end with FFFFFFFE; FAT sectors are marked FFFFFFFD, free entries
// FFFFFFFF.  109 FAT sectors (over 7 MB) are the most the header lists;
// a larger stream is refused.
#include "controls/report/engine/export_files.h"

namespace zvk::prneng {

namespace {

constexpr uint32_t kEndOfChain = 0xFFFFFFFE, kFatSector = 0xFFFFFFFD, kFree = 0xFFFFFFFF;
constexpr size_t kSector = 512, kMiniSector = 64, kMiniCutoff = 4096;

void put16(std::string& s, uint16_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8);
}
void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}

std::string dir_entry(std::string_view name, uint8_t type, uint32_t child, uint32_t start, uint32_t size) {
    std::string e;
    for (char c : name) put16(e, uint16_t(uint8_t(c)));  // ASCII names
    if (type) put16(e, 0);
    const auto name_bytes = uint16_t(e.size());
    e.resize(64, '\0');
    put16(e, name_bytes);
    e += char(type);
    e += char(type ? 1 : 0);  // black
    put32(e, kFree);          // left sibling
    put32(e, kFree);          // right sibling
    put32(e, child);
    e.append(16 + 4 + 8 + 8, '\0');  // class, state, times
    put32(e, start);
    put32(e, size);
    put32(e, 0);
    return e;
}

// A chain of n sectors from first, in the table.
void chain(std::vector<uint32_t>& table, uint32_t first, size_t n) {
    for (size_t i = 0; i < n; ++i) table.push_back(i + 1 < n ? uint32_t(first + i + 1) : kEndOfChain);
}

}  // namespace

bool compound_file_bytes(std::string_view stream_name, const std::string& stream, std::string* out) {
    const bool mini = stream.size() < kMiniCutoff;
    std::string data = stream;
    size_t mini_sectors = 0;
    if (mini) {
        mini_sectors = (data.size() + kMiniSector - 1) / kMiniSector;
        data.resize(mini_sectors * kMiniSector, '\0');
    }
    const size_t data_sectors = (data.size() + kSector - 1) / kSector;
    data.resize(data_sectors * kSector, '\0');
    const auto dir_sector = uint32_t(data_sectors);
    const uint32_t minifat_sector = mini ? dir_sector + 1 : kEndOfChain;
    const size_t before_fat = data_sectors + 1 + (mini ? 1 : 0);
    size_t fat_sectors = 1;
    while (fat_sectors * (kSector / 4) < before_fat + fat_sectors) ++fat_sectors;
    if (fat_sectors > 109) return false;

    std::vector<uint32_t> fat;
    chain(fat, 0, data_sectors);
    fat.push_back(kEndOfChain);  // the directory
    if (mini) fat.push_back(kEndOfChain);
    fat.insert(fat.end(), fat_sectors, kFatSector);
    fat.resize(fat_sectors * (kSector / 4), kFree);

    std::string& o = *out;
    o.clear();
    o += "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    o.append(16, '\0');
    put16(o, 0x3E);
    put16(o, 3);
    put16(o, 0xFFFE);
    put16(o, 9);
    put16(o, 6);
    o.append(6, '\0');
    put32(o, 0);
    put32(o, uint32_t(fat_sectors));
    put32(o, dir_sector);
    put32(o, 0);
    put32(o, uint32_t(kMiniCutoff));
    put32(o, minifat_sector);
    put32(o, mini ? 1 : 0);
    put32(o, kEndOfChain);
    put32(o, 0);
    for (size_t i = 0; i < 109; ++i) put32(o, i < fat_sectors ? uint32_t(before_fat + i) : kFree);

    o += data;
    const auto size = uint32_t(stream.size());
    std::string dir = dir_entry("Root Entry", 5, 1, mini ? 0 : kEndOfChain,
                                mini ? uint32_t(mini_sectors * kMiniSector) : 0);
    dir += dir_entry(stream_name, 2, kFree, 0, size);  // sector 0 or mini sector 0
    dir += dir_entry("", 0, kFree, 0, 0);
    dir += dir_entry("", 0, kFree, 0, 0);
    o += dir;
    if (mini) {
        std::vector<uint32_t> minifat;
        chain(minifat, 0, mini_sectors);
        minifat.resize(kSector / 4, kFree);
        for (uint32_t v : minifat) put32(o, v);
    }
    for (uint32_t v : fat) put32(o, v);
    return true;
}

}  // namespace zvk::prneng
