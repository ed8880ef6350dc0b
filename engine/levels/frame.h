// Level frames: one per DO, XECUTE, extrinsic call or direct-mode line.
// The opener of a level owns its frame (on its own machine stack) and
// chains it to the calling level's frame; the job's current frame is the
// innermost level and its handling frame the bottom one.
#pragma once
#include <cstdint>

namespace zvk {

struct mval;
struct lv_errrec;

// lvframe::state
enum : uint8_t {
    FS_XECUTE = 0,    // an XECUTE, indirection or direct-mode level
    FS_ROUTINE = 1,   // positioned on a line of a routine from the database
    FS_EDIT = 2,      // positioned on a line of the routine in the edit buffer
};

// lvframe::catchflags
enum : uint8_t {
    FC_CATCH = 1 << 0,     // an error ends the level instead of trapping it
    FC_CAUGHT = 1 << 1,    // an error ended the level
};

struct lvframe {
    lvframe* parent;          // calling level (xlink), null at the bottom
    lvframe* rtnframe;        // frame that owns the routine this level runs in (routp)
    char* savedbase;          // string-stack level base when the level started (xstapsave)
    char rtnname[9];          // routine name, NUL-terminated ("**ZVK**" for the start-up job)
    int32_t profmark;         // line profiler mark, -1 = not profiled
    uint16_t ucivol;
    const char* src;          // the current line's source text
    uint16_t srclen;
    const uint16_t* pcode;    // p-code of the running line

    void* clvntab;            // compiled-local name table of the routine
    void** locptr;            // compiled-local slot table (one pointer per name)
    uint16_t locnum;          // number of slots (loc#)
    const uint16_t** indptr;  // cell that receives the return point when this level calls deeper
    void* indnam;             // indirection name context
    const uint16_t* xsavesep; // saved p-code pointer while a deeper level runs
    lv_errrec* errrec;        // the level's error record ($STACK information), or null
    void* actuals;            // evaluated actual parameter list, or null
    uint16_t* et_pcode;       // compiled trap code of the level (partition block), or null
    uint32_t et_size;         // size the trap-code block was taken with
    mval* xresult;            // receives QUIT's value; non-null marks an extrinsic level
    const uint16_t* cur;      // start of the current line (its count word)
    const uint16_t* next;     // start of the next line to run
    void* curblk;             // p-code block that holds the current line
    uint16_t blkno;           // index of curblk in the job's block table (b#)
    uint16_t lineno;          // number of the current line, counted from 1 (l#)
    uint8_t dotlevel;         // argumentless-DO depth whose lines this level runs
    int16_t level;            // the level's number ($STACK while it runs); 0 at the bottom
    uint32_t rtblkno;         // directory block of the routine, 0 for the edit buffer
    uint32_t rtnstamp;        // the routine's date-and-time stamp
    uint32_t cmdcount;        // the job's command count when the level started
    uint16_t brkcol;          // debugger: smallest breakpoint command of the line, 0x7FFF none
    uint16_t brkcmd;          // debugger: command counter of the line
    uint16_t profrefs;        // profiler: global references since the last sample
    int16_t profindex;        // profiler: entry of the level, -1 not profiled
    uint8_t state;            // FS_*
    uint8_t xdflags;          // bits 0-1: where an owning frame's routine comes from
    uint8_t rtnloc[2];        // volume group and UCI the routine was loaded from
    uint8_t retcheck[8];      // the p-code around the return point
    uint8_t pcodenm;          // p-code format number of the routine
    uint8_t catchflags;       // FC_*
};

// Where an owning frame's routine comes from (lvframe::xdflags bits 0-1).
enum : uint8_t {
    XD_RTN_NONE = 0,          // no routine
    XD_RTN_STORED = 1,        // a stored routine, linked from its blocks
    XD_RTN_BUFFER = 2,        // the routine buffer, not compiled for the frame
    XD_RTN_COMPILED = 3,      // the routine buffer, compiled
    XD_RTN_MASK = 3,
};
inline unsigned rtn_source(const lvframe* f) { return f->xdflags & XD_RTN_MASK; }
inline void rtn_source_set(lvframe* f, unsigned source) {
    f->xdflags = uint8_t((f->xdflags & ~unsigned(XD_RTN_MASK)) | source);
}

}  // namespace zvk
