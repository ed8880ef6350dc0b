// Making volume files: an empty first file with its label, map blocks, the
// manager UCI's empty global and routine directories, the UCI table block
// and a configuration block.  The engine never writes a label; the volume
// tool (zvkvol) makes volumes with these functions.
#pragma once
#include <cstdint>
#include <string>

namespace zvk {

// Block layout of a new volume.
constexpr uint32_t NEWVOL_GDIR = 2;    // global directory root of UCI 1
constexpr uint32_t NEWVOL_RDIR = 3;    // routine directory root of UCI 1
constexpr uint32_t NEWVOL_UCITAB = 4;  // UCI table block
constexpr uint32_t NEWVOL_CFG = 5;     // configuration block
constexpr uint32_t NEWVOL_MIN_BLOCKS = 6;
constexpr uint32_t NEWVOL_MAX_BLOCKS = 0xFFFFFF;  // 24-bit block numbers

struct vol_create_opts {
    const char* volume_name = "SYS";  // three letters, codes 0x40-0x5F
    const char* uci_name = "MGR";
    uint32_t buffers = 0;  // configuration block values (0 = keep the option's)
    uint32_t partsize = 0;
    uint32_t stacksize = 0;
    uint32_t stapsize = 0;
    const char* appvol = "APP";
    bool config_block = true;  // false: label names no configuration block
};

// The number of blocks a volume of `blocks` blocks is given: a last group
// that would hold only its first block (the map block beyond the end) gets
// that map block too.
uint32_t vol_create_size(uint32_t blocks);

// Builds block `block` of a new volume of `blocks` blocks into out (1024
// bytes).  `blocks` must already be vol_create_size'd.
void vol_build_block(uint32_t block, uint32_t blocks, const vol_create_opts& o, uint8_t* out);

// Writes a new volume file; refuses an existing file.  Returns 0, or a host
// error number with a message in *err.
uint32_t vol_create(const char* path, uint32_t blocks, const vol_create_opts& o, std::string* err);

// Reads block 0 (and the configuration block) of a volume file and writes
// the label fields as "name: value" lines.  Returns 0 or a host error.
uint32_t vol_info(const char* path, std::string* out, std::string* err);

}  // namespace zvk
