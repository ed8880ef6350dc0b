// Routine storage in memory for tests: each stored routine is a chain of
// 1 KB blocks found by name, read through the same operations that the
// database's routine storage gives the routine code.  A test derives its
// writer from ChainStore and points chain_store at it.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/routine.h"

namespace zvk::test {

struct ChainStore {
    std::map<std::string, uint32_t> dir;                              // name -> first block
    std::map<uint32_t, std::vector<std::vector<uint8_t>>> chains;     // first block -> blocks
    std::map<uint32_t, uint32_t> stamps;                              // first block -> save stamp
};

inline ChainStore* chain_store = nullptr;

// The storage operations over chain_store; a routine without a stamp of its
// own has the stamp 1.
inline rtn_store_ops chain_store_ops() {
    struct Cursor {
        uint32_t first;
        size_t pos;
    };
    rtn_store_ops ops{};
    ops.dir_find = [](const char* name, size_t len, uint16_t) -> int32_t {
        auto it = chain_store->dir.find(std::string(name, len));
        return it == chain_store->dir.end() ? 0 : int32_t(it->second);
    };
    ops.load_code = [](uint32_t first, const uint8_t** table, uint32_t* stamp) -> int {
        auto it = chain_store->chains.find(first);
        if (it == chain_store->chains.end()) return 6;
        table[0] = it->second[0].data();
        table[1] = nullptr;
        auto st = chain_store->stamps.find(first);
        *stamp = st == chain_store->stamps.end() ? 1 : st->second;
        return 0;
    };
    ops.open = [](rtn_rctx* ctx, uint32_t first, int* status) -> const uint8_t* {
        auto it = chain_store->chains.find(first);
        if (it == chain_store->chains.end()) {
            *status = 6;
            return nullptr;
        }
        ctx->store = new Cursor{first, 0};
        return it->second[0].data();
    };
    ops.next = [](rtn_rctx* ctx) -> const uint8_t* {
        auto* c = static_cast<Cursor*>(ctx->store);
        auto& chain = chain_store->chains[c->first];
        if (c->pos + 1 >= chain.size()) return nullptr;
        return chain[++c->pos].data();
    };
    ops.close = [](rtn_rctx* ctx) { delete static_cast<Cursor*>(ctx->store); };
    return ops;
}

}  // namespace zvk::test
