// OPEN, CLOSE, USE, ZUSE, ZQUIT, ZZVK and the installation of the
// variable commands.
#include "engine/commands/commands.h"

#include <cstring>


#include "devices/io.h"
#include "engine/commands/cmd_kill.h"
#include "engine/commands/cmd_set.h"
#include "engine/levels/levels.h"
#include "base/errors.h"
#include "engine/vm/vm.h"
#include "engine/functions/function_table.h"
#include "engine/job/job.h"
#include "engine/compiler/pcode.h"
#include "engine/functions/functions.h"
#include "engine/routines/routine.h"
#include "base/stringstack.h"

namespace zvk {

using namespace pcode;


namespace {

constexpr int32_t kDumpModeCode = 1984;
constexpr int32_t kPcodeDumpCode = 5291949;
constexpr int32_t kDumpCache = 1949;
constexpr int32_t kDumpLocals = 1950;
constexpr int32_t kDumpMemory = 1951;
constexpr int32_t kDumpEvents = 1952;
constexpr int32_t kDumpLevels = 1953;
constexpr int32_t kDumpNewFrames = 1955;
constexpr int32_t kDumpNakeds = 1954;
constexpr int32_t kDumpSsvn = 1956;

// The compiled device parameters after the device number: a count, then
// per parameter a {group, position} word and its value.  All are evaluated
// here in their order; the device layer converts them for the driver.
io_plist device_params() {
    io_plist list{0, nullptr};
    unsigned n = *pcodep++;
    if (n == 0) return list;
    stap_align8();
    list.items = reinterpret_cast<io_param*>(stap_push(sizeof(io_param) * n));
    for (unsigned i = 0; i < n; ++i) {
        list.items[i].head = *pcodep++;
        opnd_val(&list.items[i].value);
        list.count = uint16_t(i + 1);
    }
    return list;
}

}  // namespace

int cmd_open(uint16_t) {
    int32_t dev = opnd_int();
    io_plist list = device_params();
    if (io_open(dev, 1, &list) != 0) err_raise(err::NODEV_4_5, dev);
    return LR_CONTINUE;
}

int cmd_close(uint16_t) {
    int32_t dev = opnd_int();
    io_plist list = device_params();
    if (io_close(dev, 1, &list) < 0) err_raise(err::NODEV_4_5, dev);
    return LR_CONTINUE;
}

namespace {

int use_device(int mode) {
    int32_t dev = opnd_int();
    io_plist list = device_params();
    if (io_use(dev, mode, 0, &list) != 0) err_raise(err::NOPEN_5_5, dev);
    return LR_CONTINUE;
}

}  // namespace

int cmd_use(uint16_t) { return use_device(1); }
int cmd_zuse(uint16_t) { return use_device(2); }

namespace {

// ---- user-defined Z commands, functions and special variables -------------

enum ZextKind { ZX_COMMAND = 0, ZX_FUNCTION = 1, ZX_SVAR = 2 };

constexpr unsigned kMaxZArgs = 9;

// Runs the M label that implements an extension: ZZname goes to label name
// of %ZZCMNDS, %ZZFUNCS or %ZZSVARS, any other name to the label of that
// name in %mZCMNDS, %mZFUNCS or %mZSVARS (labels cut to 8 characters).
// pcodep is at the {argument count, name length} word.  The arguments
// become $1...$n of the called code: the job's argument area is saved for
// the called level, which restores it when it ends.
void zext_call(int kind, mval* result) {
    static const char* const kZZ[3] = {"%ZZCMNDS", "%ZZFUNCS", "%ZZSVARS"};
    static const char* const kZ[3] = {"%mZCMNDS", "%mZFUNCS", "%mZSVARS"};
    job_rec* j = cur_job;
    const auto* b = reinterpret_cast<const uint8_t*>(pcodep);
    const unsigned argc = b[0];
    const unsigned len = b[1];
    const char* name = reinterpret_cast<const char*>(b + 2);
    pcodep += (2 + len + 1) / 2;
    if (argc > kMaxZArgs) err_raise(err::DPARM_4_23, long(argc));
    const char* label = name;
    size_t llen = len;
    const char* routine = kZ[kind];
    if (len > 2 && name[0] == 'Z' && name[1] == 'Z') {
        label += 2;
        llen -= 2;
        routine = kZZ[kind];
    }
    if (llen > 8) llen = 8;
    // A name that no extension routine implements is unknown to the
    // language: a command is (2,13) <CMMND>, a function or special
    // variable (2,6) <FUNCT>, before any argument is evaluated.
    if (rtn_entry_absent(label, llen, routine, std::strlen(routine)))
        err_raise(kind == ZX_COMMAND ? err::CMMND_2_13 : err::FUNCT_2_6);
    cstack_check();
    stap_align8();
    auto* area = reinterpret_cast<parmtab*>(stap_push(kArgAreaBytes));
    std::memset(area, 0, kArgAreaBytes);
    area->count = uint16_t(argc);
    for (unsigned i = 0; i < argc; ++i) {
        mval* a = &area->args()[i];
        opnd_valobj(a);
        // A text in a variable could change while the called code runs.
        if (a->type == MV_STR && (a->flags & MF_STORE_MASK) == MF_STORE_DATA && a->len) {
            a->str = stap_push_bytes(a->str, a->len);
            a->flags = uint8_t(a->flags & ~MF_STORE_MASK);
        }
    }
    CalledLevelSaves back(j, area, false);
    j->flags = uint16_t(j->flags | JF_ENGINE_CALL);
    parmtab* table = kind == ZX_COMMAND ? nullptr : setup_parmtab(0);
    domumps(kind == ZX_COMMAND ? nullptr : result, label, llen, routine, std::strlen(routine), table);
}

}  // namespace

int cmd_zext(uint16_t) {
    zext_call(ZX_COMMAND, nullptr);
    return LR_CONTINUE;
}

// The user's $Z extension function and special variable (the function
// table's rows of the words 0x11EF and 0x12EF).
void zext_function(uint16_t, mval* out) { zext_call(ZX_FUNCTION, out); }
void zext_svar(uint16_t, mval* out) { zext_call(ZX_SVAR, out); }

// ZQUIT: the error unwind with argument 1, or the integer operand 0 or 1.
int cmd_zquit(uint16_t) {
    uint16_t form = *pcodep++;
    int32_t arg = 1;
    if (form == 1) {
        arg = opnd_int();
        if (arg != 0 && arg != 1) err_raise(err::SYNTX_5_12);
    } else if (form != 0) {
        err_raise(err::PLDER_6_7);
    }
    err_raise(err::ZQUIT_6_15, arg);
}

namespace {

// The dumps of ZZVK, on the trace device.
void zzvk_dump(job_rec* j, int32_t code) {
    switch (code) {
    case kPcodeDumpCode:
        pcode_dump(pcodep, -5, 15);
        break;
    case kDumpLocals:
        dump_locals(j, nullptr);
        break;
    case kDumpMemory:
        dump_memory();
        break;
    case kDumpEvents:
        dump_events();
        break;
    case kDumpLevels:
        dump_levels(j);
        break;
    case kDumpNewFrames:
        dump_newframes(j);
        break;
    case kDumpCache:
        dump_cache();
        break;
    case kDumpNakeds:
        dump_nakeds(j);
        break;
    case kDumpSsvn:
        dump_ssvn(j);
        break;
    }
}

}  // namespace

int cmd_zzvk(uint16_t) {
    int argc = 1;
    if ((*pcodep & 0xFFu) <= 15) argc = *pcodep++ & 0xFF;
    int32_t code = opnd_int();
    int32_t arg = 0;
    if (argc >= 2) arg = opnd_int();
    // The dumps of codes above 1948 take a job's $JOB as second operand;
    // the engine runs one job, so every number names the running job.
    job_rec* j = cur_job;
    if (code <= 1948 && argc >= 2) j->tracedev = uint16_t(arg);
    if ((code >= kDumpCache && code <= kDumpSsvn) || code == kPcodeDumpCode) {
        TraceDevice on;
        zzvk_dump(j, code);
    } else if (code == kDumpModeCode) {
        j->dumpmode = uint16_t(kDumpModeCode);
    } else {
        debug_zzvk(code, arg, argc);
    }
    return LR_CONTINUE;
}

}  // namespace zvk
