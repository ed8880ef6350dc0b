// The compound file's tree as read from or written to its bytes (the
// format is described at the top of compound_file.cpp).  Private to the
// object layer: storage.cpp keeps the tree and serves it as storages and
// streams.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/storage.h"

namespace zvk::com::cfb {

enum : uint8_t { kUnused = 0, kStorage = 1, kStream = 2, kRoot = 5 };

struct Node {
    std::u16string name;
    uint8_t type = kStorage;
    Guid clsid;
    uint32_t state_bits = 0;
    uint64_t created = 0;
    uint64_t modified = 0;
    std::vector<uint8_t> data;                    // a stream's bytes
    std::vector<std::shared_ptr<Node>> children;  // a storage's, in name order
    // The storage or stream object open on it, if any; set false when the
    // element is destroyed so that its open object knows.
    bool open = false;
    bool alive = true;
};

// The order of names within a storage: a shorter name first, names of one
// length by their units upper-cased (a-z and the Latin-1 letters).
int compare_names(std::u16string_view a, std::u16string_view b);

// The largest stream this writer keeps (the 512-byte sector form holds
// sizes below 4 GB).
constexpr uint64_t kMaxStreamSize = 0xFFFFFFFFull - 4096;

// Reads the whole file: S_OK and its root, or STG_E_FILEALREADYEXISTS
// (not a compound file), STG_E_INVALIDHEADER, STG_E_DOCFILECORRUPT, a read
// failure.  Every count and chain is checked against the file's size
// before anything is allocated, so a damaged file costs no more memory
// than its own size.
HRESULT read_compound_file(LockBytes* bytes, std::shared_ptr<Node>* root);
// The bytes of a compound file (version 3, 512-byte sectors) holding the
// tree.
HRESULT write_compound_file(const Node& root, std::vector<uint8_t>* out);

}  // namespace zvk::com::cfb
