// The configuration object ($SYSTEM.): its default member is the text of
// $SYSTEM; its other members read and write the words of the engine's
// system table by name.
#include <cstddef>

#include "automation/mval_variant.h"
#include "automation/sysobj.h"
#include "base/stringstack.h"
#include "engine/functions/functions.h"
#include "engine/job/jobs.h"

namespace zvk {

using namespace com;

namespace {

// Exposes engine settings to automation callers as one shared object. A table maps each member
// name to an id, an offset into sys_table and an access code. Id 0 is answered here by building
// text on the string stack; other ids go to sysobj_prop, which works on sys_tab itself, so a put
// changes the live engine setting.
constexpr uint8_t kRead1 = 1, kRead2 = 2, kWrite1 = 0x81, kWrite2 = 0x82, kWrite4 = 0x84;

constexpr uint16_t at(size_t offset) { return uint16_t(offset); }

// The low bits of an access code give the field's width in bytes and 0x80 marks it writable: 0x82
// is a writable two-byte word. A width must match its field, or access would touch neighbouring
// bytes or miss part of the value.
constexpr sysobj_member kConfigMembers[] = {
    {.name = "", .dispid = 0},
    {.name = "cntnum", .dispid = 1, .offset = at(offsetof(sys_table, cntnum)), .access = kRead2},
    {.name = "config", .dispid = 2, .offset = at(offsetof(sys_table, config)), .access = kRead2},
    {.name = "control", .dispid = 3, .offset = at(offsetof(sys_table, control)), .access = kWrite2},
    {.name = "control2", .dispid = 4, .offset = at(offsetof(sys_table, control2)), .access = kWrite2},
    {.name = "control3", .dispid = 5, .offset = at(offsetof(sys_table, control3)), .access = kRead2},
    {.name = "hspldev", .dispid = 6, .offset = at(offsetof(sys_table, hspldev)), .access = kWrite2},
    {.name = "idfcoll", .dispid = 7, .offset = at(offsetof(sys_table, idfcoll)), .access = kWrite1},
    {.name = "maxlock", .dispid = 8, .offset = at(offsetof(sys_table, maxlock)), .access = kWrite4},
    {.name = "odfcoll", .dispid = 9, .offset = at(offsetof(sys_table, odfcoll)), .access = kWrite1},
    {.name = "slogdev", .dispid = 10, .offset = at(offsetof(sys_table, slogdev)), .access = kWrite2},
    {.name = "spldev", .dispid = 11, .offset = at(offsetof(sys_table, spldev)), .access = kWrite2},
    {.name = "sysmax", .dispid = 12, .offset = at(offsetof(sys_table, sysmax)), .access = kWrite2},
    {.name = "ucimax", .dispid = 13, .offset = at(offsetof(sys_table, ucimax)), .access = kRead2},
};
static_assert(sysobj_table_valid(kConfigMembers));
// Pins the widths of four fields against their codes; the other entries have to be checked by hand
// when sys_table changes.
static_assert(sizeof(sys_table::idfcoll) == 1 && sizeof(sys_table::odfcoll) == 1 &&
              sizeof(sys_table::maxlock) == 4 && sizeof(sys_table::control) == 2);

class ConfigObject final : public SysObject {
  public:
    ConfigObject() : SysObject(kConfigMembers) {}

  protected:
    HRESULT handle(DispId id, uint16_t flags, DispParams* params, Variant* result) override {
        if (id != 0) return sysobj_prop(*this, id, flags, params, result, &sys_tab, nullptr);
        // The default member is computed, with no field behind it to store into.
        if (flags & DISPATCH_PROPERTYPUT) return E_INVALIDARG;
        if (params->arg_count > 0) return kHrTooManyArgs;
        if (!result) return S_OK;
        char* const mark = stap;
        mval text;
        sv_system(&text);
        const int code = val_to_variant(result, &text, false);
        // The text may lie above the mark, so the stack is cut back only after the conversion has
        // read it.
        stap = mark;
        // Whatever the conversion's failure code, the caller sees E_OUTOFMEMORY.
        return code == MVC_OK ? S_OK : E_OUTOFMEMORY;
    }
};

ConfigObject the_config;

}  // namespace

SysObject& config_object() { return the_config; }

int32_t cfgobj_get(int argc, const mval*, mval* out) {
    // On this refusal out is left untouched.
    if (argc > 0) return kHrTooManyArgs;
    sysobj_owned_value(the_config, out);
    return S_OK;
}

}  // namespace zvk
