// Job objects: one automation object per job number, made on first
// request and gone at its last release; its default member is the job
// number (plus the job-number base) and its members show fields of the
// job's record, some of them writable.
#include <cstddef>
#include <new>
#include <vector>

#include "automation/sysobj.h"
#include "base/values.h"
#include "engine/functions/functions.h"
#include "engine/job/jobs.h"
#include "engine/routines/routine.h"

namespace zvk {

using namespace com;

namespace {

// This program runs one job; job number 0 stands for the start-up job.
constexpr int32_t kJobSlots = 1;

// The fields of a job record the members show, in a plain block the
// member access reads and writes; taken from the record before each call
// and the writable ones put back after a put.
struct job_fields {
    uint16_t jobno;
    uint32_t commands;
    int16_t dstack;
    uint32_t partsize;
    uint16_t priority;
    uint32_t totinter;
    uint8_t waitqid;
    uint32_t waitque;  // the wait queue's address as dumps show it
};

constexpr uint16_t at(size_t offset) { return uint16_t(offset); }

constexpr sysobj_member kJobMembers[] = {
    {.name = "", .dispid = 0},
    {.name = "commands", .dispid = 1, .offset = at(offsetof(job_fields, commands)), .access = 0x84},
    {.name = "dstack", .dispid = 2, .offset = at(offsetof(job_fields, dstack)), .access = 2},
    {.name = "partsize", .dispid = 3, .offset = at(offsetof(job_fields, partsize)), .access = 0x84},
    {.name = "priority", .dispid = 4, .offset = at(offsetof(job_fields, priority)), .access = 0x82},
    {.name = "totinter", .dispid = 5, .offset = at(offsetof(job_fields, totinter)), .access = 0x84},
    {.name = "waitqid", .dispid = 6, .offset = at(offsetof(job_fields, waitqid)), .access = 1},
    {.name = "waitque", .dispid = 7, .offset = at(offsetof(job_fields, waitque)), .access = 4},
};
static_assert(sysobj_table_valid(kJobMembers));

// The record of job n: 0 the start-up job, else the running job when it
// has that number.
job_rec* job_record(int32_t n) {
    if (n == 0) return &startup_job_storage;
    job_rec* j = cur_job;
    return j && j->jobno == n ? j : nullptr;
}

class JobObject;
std::vector<JobObject*> job_objects;

class JobObject final : public SysObject {
  public:
    explicit JobObject(int32_t job) : SysObject(kJobMembers), job_(job) {}
    int32_t job() const { return job_; }

  protected:
    HRESULT handle(DispId id, uint16_t flags, DispParams* params, Variant* result) override {
        job_rec* j = job_record(job_);
        if (!j) return E_INVALIDARG;
        job_fields f{};
        f.jobno = uint16_t(job_);
        f.commands = j->commands;
        f.dstack = j->dstack;
        f.partsize = j->partsize;
        f.priority = j->priority;
        f.totinter = j->totinter;
        f.waitqid = j->waitqid;
        f.waitque = j->waitque ? dump_addr(j->waitque) : 0;
        Variant dflt;
        dflt.vt = VT_I4;
        dflt.i4 = job_ + jobno_base;
        const HRESULT h = sysobj_prop(*this, id, flags, params, result, &f, &dflt);
        if (h == S_OK && (flags & DISPATCH_PROPERTYPUT)) {
            j->commands = f.commands;
            j->partsize = f.partsize;
            j->priority = f.priority;
            j->totinter = f.totinter;
        }
        return h;
    }

    void destroyed() override {
        std::erase(job_objects, this);
        delete this;
    }

  private:
    int32_t job_;
};

}  // namespace

size_t job_objects_alive() { return job_objects.size(); }

int32_t jobobj_get(int argc, const mval* arg, mval* out) {
    out->set_none();
    if (argc > 1) return kHrTooManyArgs;
    int32_t n = cur_job ? int32_t(cur_job->jobno) : 0;
    if (argc == 1 && arg) {
        // The job number as M gives it: an integer, a number or a text.
        switch (arg->type) {
        case MV_INT: n = arg->u.i; break;
        case MV_DEC: n = dec_to_int(&arg->u.r); break;
        case MV_STR: n = str_to_int(arg->str, arg->len); break;
        default: return E_INVALIDARG;
        }
        n -= jobno_base;
    }
    if (n < 0 || n > kJobSlots) return E_INVALIDARG;
    for (JobObject* o : job_objects)
        if (o->job() == n) {
            sysobj_owned_value(*o, out);
            return S_OK;
        }
    auto* o = new (std::nothrow) JobObject(n);
    if (!o) return E_OUTOFMEMORY;
    job_objects.insert(job_objects.begin(), o);
    sysobj_owned_value(*o, out);
    return S_OK;
}

}  // namespace zvk
