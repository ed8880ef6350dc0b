// $ZZVK codes of the before-image journal (200-206, 211): open, find the
// end, roll back, start, close the file, journal position, close, request.
// Starting and closing group 0's journal from M also records it in (or
// drops it from) the volume's configuration, so that the next start of
// zvkgui starts it again, rolling back after a crash.
#include <cstring>
#include <string>

#include "database/database.h"
#include "base/values.h"
#include "database/volume.h"
#include "engine/functions/zzvk.h"
#include "engine/levels/levels.h"
#include "engine/routines/routine.h"

namespace zvk::zzvk {

namespace {

int32_t arg_group(ZArgs& a) { return in_range(a.arg_int(), 0, 31); }

// The roll-forward after a rollback: $$ROLLFWD^DEJRNL(group name, old oldest
// sequence, journal position, 0, 0, group state, 1) replays the logical
// journal from the "B" record of the old oldest sequence.  The group state
// goes as its 256 bytes (an address means nothing to M code).  An error
// that ends the call, or a missing routine, counts as nothing replayed.
long rollfwd_m(int group, uint32_t oldest, const uint8_t* pos, const uint8_t* gstate) {
    static const char kLabel[] = "ROLLFWD", kRoutine[] = "DEJRNL";
    if (rtn_entry_absent(kLabel, sizeof kLabel - 1, kRoutine, sizeof kRoutine - 1)) return -1;
    char* base = stap;
    char name[3] = {' ', ' ', ' '};
    if (group >= 0 && group < int(VG_COUNT) && vg_tab[group]) name_unpack(vg_tab[group]->pname, name);
    char* texts = stap_push(3 + 20 + 256);
    std::memcpy(texts, name, 3);
    std::memcpy(texts + 3, pos, 20);
    std::memcpy(texts + 23, gstate, 256);
    parmtab* t = setup_parmtab(7);
    mval* a = t->args();
    a[0].set_str(texts, 3, MF_STORE_DATA);
    a[1].set_int(int32_t(oldest));
    a[2].set_str(texts + 3, 20, MF_STORE_DATA);
    a[3].set_int(0);
    a[4].set_int(0);
    a[5].set_str(texts + 23, 256, MF_STORE_DATA);
    a[6].set_int(1);
    mval result;
    result.set_none();
    long r = -1;
    if (xe_domumps(&result, kLabel, sizeof kLabel - 1, kRoutine, sizeof kRoutine - 1, t, nullptr) &&
        result.type != MV_NONE) {
        val_to_int(&result);
        r = result.u.i;
    }
    stap = base;
    return r;
}

struct rollfwd_hook_installer {
    rollfwd_hook_installer() { bij_rollfwd_hook = rollfwd_m; }
} rollfwd_hook_installed;

}  // namespace

void z_bij_fopen(ZArgs& a, mval* out) {
    int32_t g = arg_group(a);
    mval name = a.arg_text();
    std::string file(name.str, name.len);
    int_result(out, bij_fopen(g, file.c_str()));
}

void z_bij_findend(ZArgs& a, mval* out) { int_result(out, bij_findend(arg_group(a))); }

void z_bij_recover(ZArgs& a, mval* out) { int_result(out, bij_recover(arg_group(a))); }

void z_bij_start(ZArgs& a, mval* out) {
    int32_t g = arg_group(a);
    int32_t roll = a.arg_int();
    int32_t ticks = a.arg_int();
    int r = bij_start(g, roll, ticks);
    if (r >= 0 && g == 0) (void)bij_config_record(bij_state_of(0).file.c_str());
    int_result(out, r);
}

void z_bij_fclose(ZArgs& a, mval* out) { int_result(out, bij_fclose(arg_group(a))); }

void z_bij_setjpos(ZArgs& a, mval* out) {
    int32_t g = arg_group(a);
    int32_t seq = a.arg_int();
    mval pos = a.arg_text();
    (void)bij_setjpos(g, uint32_t(seq), reinterpret_cast<const uint8_t*>(pos.str), pos.len);
    int_result(out, 0);
}

void z_bij_close(ZArgs& a, mval* out) {
    int32_t g = arg_group(a);
    int r = bij_close(g);
    if (r == 0 && g == 0) (void)bij_config_record(nullptr);
    int_result(out, r);
}

void z_bij_request(ZArgs& a, mval* out) {
    int32_t g = a.left() ? in_range(a.arg_int(), -1, 31) : -1;
    char letter = 'J';
    if (a.left()) {
        mval l = a.arg_text();
        if (l.len != 1) bad_value();
        letter = l.str[0];
        if (letter != 'J' && letter != 'M') bad_value();
    }
    int_result(out, bij_request(g, letter));
}

}  // namespace zvk::zzvk
