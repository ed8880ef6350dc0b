// Level frames: one per DO, XECUTE, extrinsic call or direct-mode line.
#pragma once
#include <cstdint>

namespace zvk {

struct lvframe {
    lvframe* parent;          // calling level, null at the bottom
    lvframe* rtnframe;        // the routine frame of this level (itself for a routine level)
    char* savedbase;          // string-stack level base when the level started
    char rtnname[9];          // routine name, NUL-terminated ("**ZVK**" for the start-up job)
    int32_t profmark;         // line profiler mark, -1 = not profiled
    uint16_t ucivol;
    const char* src;          // the current line's source text
    uint16_t srclen;
    const uint16_t* pcode;    // p-code of the running line
};

}  // namespace zvk
