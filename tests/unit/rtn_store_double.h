// Routine storage in memory for tests: each stored routine is a chain of
// 1 KB blocks found by name, read through the same operations that the
// database's routine storage gives the routine code.  A test derives its
// writer from ChainStore and points chain_store at it.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/routines/routine.h"

namespace zvk::test {

struct ChainStore {
    std::map<std::string, uint32_t> dir;                              // name -> first block
    std::map<uint32_t, std::vector<std::vector<uint8_t>>> chains;     // first block -> blocks
    std::map<uint32_t, uint32_t> stamps;                              // first block -> save stamp
    uint32_t next_block = 10;

    static void put16(std::vector<uint8_t>& b, size_t off, uint16_t v) {
        b[off] = uint8_t(v);
        b[off + 1] = uint8_t(v >> 8);
    }

    // Stores a compiled routine as routine storage lays it out: the first
    // block holds the header, the local-name table, the p-code and its line
    // index; the second the label table, then the source lines (none when
    // `source` is null).  Returns the first block's number.
    uint32_t write(const std::string& name, const rtn_object& o, uint32_t stamp = 1,
                   const rtn_line* source = nullptr) {
        std::vector<uint8_t> first(kRtnBlock, 0), second(kRtnBlock, 0);
        first[RH_FORMAT] = RH_FORMAT_CURRENT;
        first[RH_NAMELEN] = uint8_t(name.size());
        std::memcpy(&first[RH_NAME], name.data(), name.size());
        first[RH_CODEBLOCKS] = 1;
        first[RH_SRCBLOCKS] = 1;
        first[RH_LABBLOCKS] = 1;
        first[RH_NATIVE] = 1;
        const uint32_t num = next_block;
        next_block += 2;
        put_i32(&first[RH_LABBLK], int32_t((num + 1) | (1u << 24)), true);
        put_i32(&first[RH_SRCBLK], int32_t((num + 1) | (1u << 24)), true);
        std::memcpy(&first[RH_CLVN], o.clvntab, o.clvn_size);
        size_t at = (RH_CLVN + o.clvn_size + 1) & ~size_t(1);
        int32_t index = 0;
        for (const uint16_t* line = o.pcode; *line; line += 1 + *line, ++index) {
            const size_t bytes = (size_t(*line) + 1) * 2;
            first[PB_OFFSETS - size_t(index)] = uint8_t(at / 2);
            std::memcpy(&first[at], line, bytes);
            at += bytes;
        }
        put16(first, PB_FIRST, 0);
        put16(first, PB_HIGH, uint16_t(index));   // no line needs the 512
        put16(first, PB_LAST, uint16_t(index - 1));
        std::memcpy(&second[0], o.labels, o.labels_size);
        size_t src = o.labels_size;
        put16(first, RH_LABOFF, 0);
        put16(first, RH_SRCOFF, uint16_t(src));
        uint16_t count = 0;
        for (const rtn_line* l = source; l; l = l->next, ++count) {
            put16(second, src, l->len);
            second[src + 2] = l->lablen;
            std::memcpy(&second[src + 3], l->text, l->len);
            src += (size_t(l->len) + 4) & ~size_t(1);
        }
        put16(second, src, 0xFFFF);
        put16(second, SB_LINES, count);
        chains[num] = {first, second};
        stamps[num] = stamp;
        dir[name] = num;
        return num;
    }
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
