// The device object, which describes the device table and any device's
// record, and the $IO object, which describes the job's current device.
// Addresses go out as the 32-bit values the engine's dumps show.
#include <string>

#include "automation/sysobj.h"
#include "devices/io.h"
#include "engine/routines/routine.h"
#include "platform/com/bstr.h"

namespace zvk {

using namespace com;

namespace {

void put_i4(Variant* result, int32_t v) {
    result->vt = VT_I4;
    result->i4 = v;
}

// The 32-bit value M code is given for a record's or a driver's address.
int32_t address_value(const void* p) { return int32_t(dump_addr(p)); }

// ---- the device object ----------------------------------------------------------

constexpr sysobj_member kDeviceMembers[] = {
    {.name = "", .dispid = 0},
    {.name = "ddb", .dispid = 1},
    {.name = "devtype", .dispid = 2},
    {.name = "drvque", .dispid = 3},
};
static_assert(sysobj_table_valid(kDeviceMembers));

class DeviceObject final : public SysObject {
  public:
    DeviceObject() : SysObject(kDeviceMembers) {}

  protected:
    // A put reads as a get: nothing of the table can be changed here.
    HRESULT handle(DispId id, uint16_t, DispParams* params, Variant* result) override {
        if (!result) return S_OK;
        if (params->arg_count > 1) return kHrTooManyArgs;
        const bool given = params->arg_count == 1;
        int32_t n = 0;
        if (given)
            if (HRESULT h = sysobj_arg_int(&params->args[0], &n); failed(h)) return h;
        if (id == 0) return device_list(given, n, result);
        devrec* d = nullptr;
        if (given) {
            d = dev_get(n);
        } else {
            int io = 0;
            d = io_current(&io);
        }
        // A number the table has no record for names no device.
        if (!d) return E_INVALIDARG;
        switch (id) {
        case 1: put_i4(result, address_value(d)); break;
        case 2: put_i4(result, d->cls); break;
        default: put_i4(result, address_value(d->driver)); break;
        }
        return S_OK;
    }

  private:
    // The numbers of the devices the table has, from 1 up, separated by
    // commas; with a type, only the devices of that type.
    static HRESULT device_list(bool typed, int32_t type, Variant* result) {
        std::string list;
        for (int n = 1; n <= kDeviceCount; ++n) {
            const devrec* d = dev_get(n);
            if (!d || (typed && d->cls != type)) continue;
            if (!list.empty()) list += ',';
            list += std::to_string(n);
        }
        result->bstr = bstr_from_utf8(list);
        if (!result->bstr) return E_OUTOFMEMORY;
        result->vt = VT_BSTR;
        return S_OK;
    }
};

DeviceObject the_devices;

// ---- the $IO object ---------------------------------------------------------------

constexpr sysobj_member kIoMembers[] = {
    {.name = "", .dispid = 0},    {.name = "$x", .dispid = 1},      {.name = "$y", .dispid = 2},
    {.name = "$za", .dispid = 3}, {.name = "$zb", .dispid = 4},     {.name = "$zc", .dispid = 5},
    {.name = "ddb", .dispid = 6}, {.name = "devtype", .dispid = 7}, {.name = "drvque", .dispid = 8},
};
static_assert(sysobj_table_valid(kIoMembers));

class IoObject final : public SysObject {
  public:
    IoObject() : SysObject(kIoMembers) {}

  protected:
    HRESULT handle(DispId id, uint16_t, DispParams* params, Variant* result) override {
        if (params->arg_count > 0) return kHrTooManyArgs;
        if (!result) return S_OK;
        // $ZA, $ZB and $ZC have names here but no values.
        if (id >= 3 && id <= 5) return DISP_E_UNKNOWNNAME;
        int io = 0;
        const devrec* d = io_current(&io);
        // Without a current device every member reads 0.
        int32_t v = 0;
        switch (id) {
        case 0: v = io; break;
        case 1: v = d ? d->x : 0; break;
        case 2: v = d ? d->y : 0; break;
        case 6: v = d ? address_value(d) : 0; break;
        case 7: v = d ? d->cls : 0; break;
        default: v = d ? address_value(d->driver) : 0; break;
        }
        put_i4(result, v);
        return S_OK;
    }
};

IoObject the_io;

}  // namespace

SysObject& device_object() { return the_devices; }
SysObject& io_object() { return the_io; }

int32_t devobj_get(int argc, const mval*, mval* out) {
    if (argc > 0) return kHrTooManyArgs;
    sysobj_owned_value(the_devices, out);
    return S_OK;
}

int32_t io_getobject(int argc, const mval*, mval* out) {
    if (argc > 0) return kHrTooManyArgs;
    sysobj_owned_value(the_io, out);
    return S_OK;
}

}  // namespace zvk
