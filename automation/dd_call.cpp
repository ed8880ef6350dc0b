// The data-dictionary call layer: each operation calls entry points of
// %ddIFf in the current job, switched to the session's UCI for the call.
#include "automation/dd_call.h"

#include <chrono>
#include <cstring>

#include "automation/mval_variant.h"
#include "base/errors.h"
#include "base/stringstack.h"
#include "database/database.h"
#include "devices/io.h"
#include "engine/job/job.h"
#include "engine/levels/levels.h"

namespace zvk::dd {

using namespace com;

// Turns each data-dictionary operation into a call of a labelled entry of one M routine, with
// texts as arguments and a text as the answer. The operations go through ask(), number() or
// call(); call() hands the work to entry_runner when one is set and otherwise to run_in_m(), which
// prepares the job, runs the entry and puts the job back. A failure becomes a CallError carrying
// the layer's exception record. Lists are fetched one item per call, either by number from 1 or by
// passing the last answer back until an empty one comes.
EntryRunner entry_runner = nullptr;

namespace {

constexpr char kRoutine[] = "%ddIFf";
constexpr size_t kOutputCapacity = 5000;  // device 64's buffer

// The digits and the sign are ASCII, so each char widens to one unit unchanged.
std::u16string decimal(int32_t n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// Puts the job's UCI back however the call ends.
struct UciSwitch {
    job_rec* job;
    uint16_t saved;
    ~UciSwitch() {
        if (job->ucivol == saved) return;
        // Switching back can throw, and an exception that leaves a destructor ends the process. If
        // the switch fails, the saved word is set directly instead.
        try {
            gref_job_uci(saved);
        } catch (const db_failure&) {
            job->ucivol = saved;
        }
    }
};

// The caller's error traps stay out of the routine's calls: an error there
// ends the call and is told to the client, never handled by M code that
// happened to be running when the object was called, nor shown on the
// principal device as direct mode shows its errors.
struct TrapsAside {
    job_rec* job;
    etrap_text* etrap;
    ztrap_ent* ztraps;
    // Holds just the JF_DIRECT bit, or 0 when it was not set, so putting it back with an OR leaves
    // the other flags as the call left them.
    uint16_t direct;
    explicit TrapsAside(job_rec* j)
        : job(j), etrap(j->etrap), ztraps(j->ztraps), direct(uint16_t(j->flags & JF_DIRECT)) {
        // With both trap pointers null, an error in the routine finds none of the caller's traps
        // and comes back as a failed run.
        j->etrap = nullptr;
        j->ztraps = nullptr;
        j->flags = uint16_t(j->flags & ~JF_DIRECT);
    }
    ~TrapsAside() {
        job->etrap = etrap;
        job->ztraps = ztraps;
        // The entries given back belong to the caller's levels.
        level_rare_at(job, job->dstack);
        job->flags |= direct;
    }
};

}  // namespace

// Reads as M reads a number's start, but whole digits only: "-12abc" is -12, "--5" is 5, "3.7" is
// 3, and an empty text or one that starts with a letter is 0.
int32_t leading_number(std::u16string_view t) {
    size_t i = 0;
    bool negative = false;
    while (i < t.size() && (t[i] == u'+' || t[i] == u'-')) negative ^= t[i++] == u'-';
    int64_t v = 0;
    for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
        v = v * 10 + (t[i] - u'0');
        // Held at the top on each digit, so v times 10 cannot overflow 64 bits however long the
        // text is. The lowest result is -2147483647.
        if (v > INT32_MAX) v = INT32_MAX;
    }
    return int32_t(negative ? -v : v);
}

CallLayer::~CallLayer() { excepinfo_clear(&excep_); }

uint32_t CallLayer::release() {
    // The count is copied to a local because the object, and refs_ with it, is gone after the
    // delete.
    const uint32_t n = --refs_;
    if (n == 0) delete this;
    return n;
}

namespace {

// Runs the entry in the current job under the UCI/volume word; fills the
// answer, or the exception record and returns DISP_E_EXCEPTION.
HRESULT run_in_m(uint16_t ucivol, std::string_view label, std::initializer_list<std::u16string_view> args,
                 bool want, std::u16string* answer, ExcepInfo* excep) {
    job_rec* j = cur_job;
    if (!j) return E_UNEXPECTED;
    HRESULT h = S_OK;
    // Made before the switch, so its destructor sees the old word on every way out from here,
    // exceptions included.
    UciSwitch uci{j, j->ucivol};
    // The arguments are put on the string stack; this mark lets one assignment at the end drop
    // them all, also after an error part way through.
    char* const base = stap;
    try {
        if (j->ucivol != ucivol) gref_job_uci(ucivol);
        parmtab* table = setup_parmtab(unsigned(args.size()));
        unsigned i = 0;
        // Compared with the length in bytes after conversion, since that is what the M string will
        // hold, not with the number of UTF-16 units.
        const uint32_t limit = mval_string_limit() - 4;
        for (std::u16string_view a : args) {
            const std::string bytes = units_to_ansi(a);
            // A text longer than an M string is refused, never cut.
            if (bytes.size() > limit) {
                h = E_INVALIDARG;
                break;
            }
            // The argument must point at a copy on the string stack, because the local text is
            // gone at the end of this turn of the loop, before the routine runs.
            char* p = stap_push_bytes(bytes.data(), bytes.size());
            table->args()[i++].set_str(p, uint16_t(bytes.size()), MF_STORE_DATA);
        }
        if (h == S_OK) {
            // Empties the output buffer, so that the size read after the run is that of this
            // call's output alone.
            mbuf_reset();
            // Noted before the run. An error code that was there already belongs to the caller and
            // must not be cleared away with this call's own.
            const bool no_ecode = ecode_empty();
            mval result;
            result.set_none();
            // Lives to the end of this block, so the traps stay aside while the error text is read
            // and the error code dealt with.
            TrapsAside traps(j);
            const int ok = xe_domumps(want ? &result : nullptr, label.data(), label.size(), kRoutine,
                                      sizeof kRoutine - 1, table, nullptr);
            size_t used = 0;
            (void)mbuf_data(&used);
            // A run that filled the output buffer counts as failed even if the routine ended well:
            // 4999 bytes pass, 5000 do not.
            if (ok && used < kOutputCapacity) {
                if (want) {
                    std::u16string buf(size_t(mval_string_limit()) + 1, u'\0');
                    // The buffer is made for the longest M string and then cut to the length that
                    // was converted.
                    buf.resize(val_to_wide(buf.data(), &result, buf.size() - 1));
                    *answer = std::move(buf);
                }
            } else {
                excepinfo_clear(excep);
                excep->source = bstr_from_utf8("ZVK");
                // An M error is told by its class and code, the class in steps of 256: class 2
                // with code 5 adds 517 to the base. A run that failed without an error record gets
                // the same code as one with too much output.
                if (!ok && j->err) {
                    excep->scode = hr(kScodeMError + uint32_t(j->err->cls) * 256 + uint32_t(j->err->code));
                    mval ze;
                    ze_get(&ze);
                    excep->description = bstr_alloc(ansi_to_units(std::string_view(ze.str, ze.len)));
                } else {
                    excep->scode = hr(kScodeOutput);
                }
                // The failure is this call's, told to the client; the job
                // does not go on as if an error were in progress.
                if (no_ecode) ecode_add(nullptr, 0);
                h = DISP_E_EXCEPTION;
            }
        }
    } catch (const MError&) {
        h = E_OUTOFMEMORY;  // the string stack cannot take the arguments
    } catch (const db_failure&) {
        h = E_FAIL;  // the session's UCI is not there any more
    }
    // Comes after the answer and the error text have been copied into strings of their own, as a
    // result may still point into the string stack.
    stap = base;
    return h;
}

}  // namespace

std::optional<std::u16string> CallLayer::call(std::string_view label,
                                              std::initializer_list<std::u16string_view> args, bool want) {
    const auto start = std::chrono::steady_clock::now();
    std::u16string answer;
    // A runner that is set takes the place of the job altogether; it is not given the UCI word and
    // has to fill the answer and the exception record itself.
    const HRESULT h = entry_runner ? entry_runner(label, args, want, &answer, &excep_)
                                   : run_in_m(ucivol_, label, args, want, &answer, &excep_);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // Added before the failure test, so failed calls count too. Each call is cut to whole
    // milliseconds, so one of 0.9 ms adds nothing.
    time_ms_ += uint32_t(ms.count());
    // DISP_E_EXCEPTION just says that the record holds the real code, so that code is thrown;
    // other failures are thrown as they are.
    if (failed(h)) throw CallError(h == DISP_E_EXCEPTION ? excep_.scode : h, u"Invoke failed", &excep_);
    if (!want) return std::nullopt;
    return answer;
}

// An answer that does not start with a number counts as 0, so a list count read this way then
// yields an empty list.
int32_t CallLayer::number(std::string_view label, std::initializer_list<std::u16string_view> args) {
    return leading_number(ask(label, args));
}

int32_t CallLayer::serial() { return number("GDDSer", {}); }

void CallLayer::database_names(Texts& out) {
    // The scan starts from "0" and feeds each name back in to get the next one. Names are added to
    // out, which is not emptied first.
    std::u16string at = u"0";
    for (;;) {
        at = ask("DBNScn", {at});
        if (at.empty()) return;
        out.push_back(at);
    }
}

void CallLayer::table_names(std::u16string_view db, Texts& out) {
    std::u16string at = u"0";
    for (;;) {
        at = ask("TBNScn", {db, at});
        if (at.empty()) return;
        out.push_back(at);
    }
}

CallLayer::TableHandles CallLayer::table_handles(std::u16string_view db, std::u16string_view table) {
    TableHandles h;
    h.field = ask("GTbFHan", {db, table});
    // Needs the field handle, so that is fetched first. When the answer is "1" the data and key
    // handles stay unset, which callers must allow for.
    if (ask("IsTbTypd", {h.field}) != u"1") {
        h.data = ask("GTbDHan", {db, table});
        h.key = ask("GTbKHan", {db, table});
    }
    return h;
}

std::u16string CallLayer::record_handle(std::u16string_view data, std::u16string_view key) {
    return ask("GTbRHan", {data, key});
}

std::u16string CallLayer::sub_data_handle(std::u16string_view record, std::u16string_view name) {
    return ask("GTSuDHan", {record, name});
}

std::u16string CallLayer::sub_key_handle(std::u16string_view keyh, std::u16string_view key,
                                         std::u16string_view name) {
    return ask("GTSuKHan", {keyh, key, name});
}

int32_t CallLayer::field_count(std::u16string_view field) { return number("GetNF", {field}); }

// The four lists run in parallel: position k in each belongs to field k + 1. The name is asked for
// by number and the rest by name, so the name is moved into its list last.
void CallLayer::fields(std::u16string_view field, int32_t n, Texts& names, Texts& descriptions, Texts& types,
                       Texts& infos) {
    for (int32_t i = 1; i <= n; ++i) {
        std::u16string name = ask("GTbFnm", {field, decimal(i)});
        descriptions.push_back(ask("GTbFdsc", {field, name}));
        types.push_back(ask("GTbFty", {field, name}));
        infos.push_back(ask("GTbFtyr", {field, name}));
        names.push_back(std::move(name));
    }
}

int32_t CallLayer::subtable_count(std::u16string_view field) { return number("GetNS", {field}); }

void CallLayer::subtables(std::u16string_view field, int32_t n, Texts& refs, Texts& names,
                          Texts& descriptions) {
    for (int32_t i = 1; i <= n; ++i) {
        std::u16string name = ask("GTbSnm", {field, decimal(i)});
        descriptions.push_back(ask("GTbSdsc", {field, name}));
        refs.push_back(ask("GTbStab", {field, name}));
        names.push_back(std::move(name));
    }
}

int32_t CallLayer::key_count(std::u16string_view field) { return number("GetNK", {field}); }

// As with fields, the M side counts keys from 1, and the name has to be fetched before its
// expression can be asked for.
void CallLayer::keys(std::u16string_view field, int32_t n, Texts& names, Texts& exprs) {
    for (int32_t i = 1; i <= n; ++i) {
        std::u16string name = ask("GTbKnm", {field, decimal(i)});
        exprs.push_back(ask("GTbKex", {field, name}));
        names.push_back(std::move(name));
    }
}

std::u16string CallLayer::ref_key_name(std::u16string_view field, std::u16string_view selector) {
    return ask("GetRKN", {field, selector});
}

bool CallLayer::is_empty(std::u16string_view data) { return ask("IsEmpty", {data}) == u"1"; }

// Just the answer "1" means yes; an empty or different answer is taken as no.
bool CallLayer::exists(std::u16string_view data, std::u16string_view key) {
    return ask("PExists", {data, key}) == u"1";
}

std::u16string CallLayer::first_key(std::u16string_view data) { return ask("GFPKV", {data}); }
std::u16string CallLayer::last_key(std::u16string_view data) { return ask("GLPKV", {data}); }
std::u16string CallLayer::next_key(std::u16string_view data, std::u16string_view key) {
    return ask("GNPKV", {data, key});
}
std::u16string CallLayer::prev_key(std::u16string_view data, std::u16string_view key) {
    return ask("GPPKV", {data, key});
}

// *primary is written when a record is found and keeps its old text otherwise, so the returned
// bool has to be tested.
bool CallLayer::first_with_value(std::u16string_view keyh, std::u16string_view kn, std::u16string_view value,
                                 std::u16string* primary) {
    std::u16string k = ask("GFSKPK", {keyh, kn, value});
    if (k.empty()) return false;
    *primary = std::move(k);
    return true;
}

std::u16string CallLayer::first_by_key(std::u16string_view keyh, std::u16string_view kn) {
    return ask("GFSKPV", {keyh, kn});
}
std::u16string CallLayer::last_by_key(std::u16string_view keyh, std::u16string_view kn) {
    return ask("GLSKPV", {keyh, kn});
}
std::u16string CallLayer::next_by_key(std::u16string_view keyh, std::u16string_view kn,
                                      std::u16string_view value, std::u16string_view primary) {
    return ask("GNSKPV", {keyh, kn, value, primary});
}
std::u16string CallLayer::prev_by_key(std::u16string_view keyh, std::u16string_view kn,
                                      std::u16string_view value, std::u16string_view primary) {
    return ask("GPSKPV", {keyh, kn, value, primary});
}

// Takes two calls: the first finds the neighbouring value, the second a primary key for it. When
// there is no such value the second call is saved and *primary is made empty, unlike in
// first_with_value().
std::u16string CallLayer::after_value(std::u16string_view keyh, std::u16string_view kn,
                                      std::u16string_view value, std::u16string* primary) {
    std::u16string s = ask("GASK", {keyh, kn, value});
    *primary = s.empty() ? std::u16string() : ask("GFSKPK", {keyh, kn, s});
    return s;
}

std::u16string CallLayer::before_value(std::u16string_view keyh, std::u16string_view kn,
                                       std::u16string_view value, std::u16string* primary) {
    // Mirrors after_value(), but the primary key comes from GLSKPK instead of GFSKPK; the two must
    // not be swapped.
    std::u16string s = ask("GBSK", {keyh, kn, value});
    *primary = s.empty() ? std::u16string() : ask("GLSKPK", {keyh, kn, s});
    return s;
}

std::u16string CallLayer::record_key_value(std::u16string_view field, std::u16string_view record,
                                           std::u16string_view kn) {
    // The routine takes the key name before the record, the other way round from this method's
    // parameters.
    return ask("GRecKV", {field, kn, record});
}

std::u16string CallLayer::field_value(std::u16string_view record, std::u16string_view name) {
    return ask("GRecFV", {record, name});
}

void CallLayer::entries(std::u16string_view record, std::u16string_view name, Texts& out) {
    const int32_t n = number("GRecFNE", {record, name});
    // Entries are numbered from 1 on the M side, while the record buffer counts from 0; adding
    // them in order keeps entry j at index j - 1 of an empty list.
    for (int32_t j = 1; j <= n; ++j) out.push_back(ask("GRecFE", {record, name, decimal(j)}));
}

void CallLayer::put_value(std::u16string_view update, std::u16string_view name, std::u16string_view value) {
    call("PRecFV", {update, name, value}, false);
}

void CallLayer::put_entries(std::u16string_view update, std::u16string_view name, const Texts& entries) {
    // Sent even when there are no entries, as it is then the one call that tells the routine about
    // an empty list. Two entries a and b follow as 1, a and 2, b.
    call("ClrMult", {update, name}, false);
    int32_t k = 0;
    for (const std::u16string& e : entries) call("PRecFE", {update, name, decimal(++k), e}, false);
}

std::u16string CallLayer::update_handle(std::u16string_view key) { return ask("GuHan", {key}); }

// The answer is returned to the caller, whereas update_old() asks for none; both expect the values
// to have been put under the update handle before.
std::u16string CallLayer::update_new(std::u16string_view field, std::u16string_view data,
                                     std::u16string_view keyh, std::u16string_view update) {
    return ask("UpdNew", {field, data, keyh, update});
}

void CallLayer::update_old(std::u16string_view field, std::u16string_view data, std::u16string_view keyh,
                           std::u16string_view update) {
    call("UpdOld", {field, data, keyh, update}, false);
}

std::u16string CallLayer::delete_record(std::u16string_view field, std::u16string_view record,
                                        std::u16string_view keyh) {
    return ask("DelRec", {field, record, keyh});
}

}  // namespace zvk::dd
