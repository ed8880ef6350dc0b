// Device parameters: the evaluated list of OPEN, USE, ZUSE or CLOSE
// converted against the kind table of the device's driver.
#include "base/errors.h"
#include "base/stringstack.h"
#include "base/values.h"
#include "devices/io.h"

namespace zvk {

namespace {

constexpr uint16_t kKindInteger = 0;
constexpr uint16_t kKindString = 3;

// Converts v in place to the kind of its position: strings and decimals
// become integers, numbers become their canonic text.  Other types cannot
// be a parameter.
void convert(mval* v, uint16_t kind) {
    if (v->type != MV_INT && v->type != MV_DEC && v->type != MV_STR)
        err_raise(err::SYNTX_4_11, long(v->type));
    if (kind == kKindInteger)
        val_to_int(v);
    else if (kind == kKindString)
        val_to_str(v);
}

}  // namespace

void io_devparams(const io_plist* list, const uint16_t* kinds, mval** slots, int mode, mval* extra) {
    const size_t n = kinds ? kinds[0] : 0;
    for (size_t i = 0; i < n; ++i) slots[i] = nullptr;
    if (mode == 0 || !list || list->count == 0) return;
    size_t i = 0;
    for (; i < list->count; ++i) {
        io_param& p = list->items[i];
        if ((p.head & 0xFF) != 1) break;
        size_t pos = p.head >> 8;
        // A position the driver does not have was evaluated and is dropped.
        if (pos == 0 || pos > n) continue;
        convert(&p.value, kinds[pos]);
        slots[pos - 1] = &p.value;
    }
    extra->set_none();
    if (i < list->count) {
        const io_param& p = list->items[i];
        if (p.head != ((1u << 8) | 2u) || mode == 2) err_raise(err::SYNTX_2_12);
        *extra = p.value;
        ++i;
    }
    if (i < list->count) err_raise(err::SYNTX_2_12);
}

}  // namespace zvk
