// Job objects: one per job number while referenced, with members over the
// job record's fields (each of a fixed width, some writable).
#include "automation/job_object.h"

#include <algorithm>
#include <vector>

#include "automation/mval_variant.h"
#include "base/stringstack.h"
#include "base/values.h"
#include "engine/functions/functions.h"
#include "engine/job/job.h"
#include "engine/job/jobs.h"
#include "platform/com/dispatch.h"

namespace zvk {

using namespace com;

namespace {

constexpr HRESULT kTooManyArguments = hr(0x800F0001);
constexpr HRESULT kArgumentMissing = hr(0x800F0002);
constexpr HRESULT kReadOnly = hr(0x800F0003);
// Job numbers run from 0 (the start-up job) to the partition count; this
// program runs one job.
constexpr int32_t kPartitions = 1;

struct Member {
    const char* name;
    uint8_t width;  // bytes: 1 and 2 read unsigned, 4 as a 32-bit integer
    bool writable;
    void* (*field)(job_rec* j);
};

// Row i is DISPID i; row 0 is the default member, the job number.
const Member kMembers[] = {
    {"", 2, false, nullptr},
    {"commands", 4, true, [](job_rec* j) -> void* { return &j->commands; }},
    {"dstack", 2, false, [](job_rec* j) -> void* { return &j->dstack; }},
    {"partsize", 4, true, [](job_rec* j) -> void* { return &j->partsize; }},
    {"priority", 2, true, [](job_rec* j) -> void* { return &j->priority; }},
    {"totinter", 4, true, [](job_rec* j) -> void* { return &j->totinter; }},
    {"waitqid", 1, false, [](job_rec* j) -> void* { return &j->waitqid; }},
    // The lock wait queue is kept as a pointer; no job waits in a queue in
    // this program, so the member reads 0 rather than any part of an address.
    {"waitque", 4, false, nullptr},
};
constexpr DispId kMemberCount = DispId(sizeof kMembers / sizeof kMembers[0]);

class JobObject;
std::vector<JobObject*> g_objects;

// The record of job n, or null when its slot is empty.
job_rec* job_record(int32_t n) {
    if (n == 0) return &startup_job_storage;
    if (cur_job && cur_job->jobno == n) return cur_job;
    return nullptr;
}

// An argument as an M integer (a text by its numeric interpretation).
HRESULT argument_int(Variant* v, int32_t* out) {
    mval m;
    if (variant_to_val(&m, v, MVF_NO_SPARSE) != MVC_OK) return DISP_E_TYPEMISMATCH;
    switch (m.type) {
    case MV_INT: *out = m.u.i; return S_OK;
    case MV_DEC: *out = dec_to_int(&m.u.r); return S_OK;
    case MV_STR: *out = str_to_int(m.str, m.len); return S_OK;
    case MV_OBJ: return DISP_E_TYPEMISMATCH;
    default: *out = 0; return S_OK;
    }
}

class JobObject final : public Object<Dispatch> {
  public:
    explicit JobObject(int32_t job) : job_(job) { g_objects.insert(g_objects.begin(), this); }
    ~JobObject() override {
        g_objects.erase(std::remove(g_objects.begin(), g_objects.end(), this), g_objects.end());
    }
    int32_t job() const { return job_; }

    HRESULT get_type_info_count(uint32_t* out) override {
        if (out) *out = 0;
        return S_OK;
    }
    HRESULT get_type_info(uint32_t, uint32_t, TypeInfo** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_ids_of_names(const Guid&, const char16_t* const* names, uint32_t count, uint32_t,
                             DispId* out) override {
        HRESULT h = S_OK;
        for (uint32_t i = 0; i < count; ++i) {
            out[i] = DISPID_UNKNOWN;
            if (i == 0)
                for (DispId k = 1; k < kMemberCount; ++k)
                    if (names[0] && names_equal(std::u16string_view(names[0]), kMembers[k].name)) out[0] = k;
            if (out[i] == DISPID_UNKNOWN) h = DISP_E_UNKNOWNNAME;
        }
        return h;
    }
    HRESULT invoke(DispId id, const Guid&, uint32_t, uint16_t flags, DispParams* params, Variant* result,
                   ExcepInfo*, uint32_t*) override {
        if (id < 0 || id >= kMemberCount) return DISP_E_UNKNOWNNAME;
        if (flags & DISPATCH_PROPERTYPUTREF) return E_INVALIDARG;
        job_rec* j = job_record(job_);
        if (!j) return E_INVALIDARG;
        const Member& m = kMembers[id];
        const uint32_t argc = params ? params->arg_count : 0;
        if (flags & DISPATCH_PROPERTYPUT) {
            if (id == 0) return E_INVALIDARG;
            if (!m.writable) return kReadOnly;
            if (argc == 0) return kArgumentMissing;
            if (argc > 1) return kTooManyArguments;
            int32_t v = 0;
            HRESULT h = argument_int(&params->args[0], &v);
            if (failed(h)) return h;
            store(m.field(j), m.width, uint32_t(v));
            return S_OK;
        }
        if (argc > 0) return kTooManyArguments;
        if (!result) return S_OK;
        if (id == 0) {
            *result = variant_i4(int32_t(j->jobno) + jobno_base);
            return S_OK;
        }
        *result = variant_i4(m.field ? load(m.field(j), m.width) : 0);
        return S_OK;
    }

  private:
    static void store(void* p, uint8_t width, uint32_t v) {
        switch (width) {
        case 1: *static_cast<uint8_t*>(p) = uint8_t(v); break;
        case 2: *static_cast<uint16_t*>(p) = uint16_t(v); break;
        default: *static_cast<uint32_t*>(p) = v; break;
        }
    }
    static int32_t load(const void* p, uint8_t width) {
        switch (width) {
        case 1: return *static_cast<const uint8_t*>(p);
        case 2: return *static_cast<const uint16_t*>(p);
        default: return int32_t(*static_cast<const uint32_t*>(p));
        }
    }

    int32_t job_;
};

}  // namespace

int32_t jobobj_get(int argc, const mval* arg, mval* out) {
    out->set_none();
    if (argc > 1) return kTooManyArguments;
    int32_t n;
    if (argc == 0 || !arg) {
        n = cur_job ? int32_t(cur_job->jobno) : 0;
    } else {
        mval a = *arg;
        switch (a.type) {
        case MV_INT: n = a.u.i; break;
        case MV_DEC: n = dec_to_int(&a.u.r); break;
        case MV_STR: n = str_to_int(a.str, a.len); break;
        default: return E_INVALIDARG;
        }
        n -= jobno_base;
    }
    if (n < 0 || n > kPartitions) return E_INVALIDARG;
    JobObject* obj = nullptr;
    for (JobObject* o : g_objects)
        if (o->job() == n) obj = o;
    if (!obj) obj = new (std::nothrow) JobObject(n);
    if (!obj) return E_OUTOFMEMORY;
    obj->add_ref();
    out->type = MV_OBJ;
    out->flags = 0;
    out->len = 1;
    out->str = reinterpret_cast<char*>(static_cast<Dispatch*>(obj));
    return 0;
}

size_t jobobj_count() { return g_objects.size(); }

}  // namespace zvk
