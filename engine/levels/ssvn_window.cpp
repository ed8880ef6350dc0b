// The window system's structured variables: the descriptor's subscripts
// become texts for the window model, which answers through window_hook;
// its answers come back as strings on the string stack.  Also the call of
// an event's callback, EXEC^%mMWAPI.
#include "engine/levels/ssvn_window.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/stringstack.h"
#include "base/values.h"
#include "database/database.h"
#include "engine/job/job.h"
#include "engine/levels/levels.h"
#include "engine/vm/vm.h"

namespace zvk {

window_services window_hook{};
lvframe* window_args_frame = nullptr;
bool window_changes_held = false;

namespace {

// The frames whose commands hold changes of the window variables,
// innermost last.
std::vector<lvframe*> held_frames;

// Runs a SET, KILL or MERGE of a window variable: inside a command of
// several arguments of the current frame its changes are kept for the
// command's end.
template <class Op>
void window_update(Op op) {
    lvframe* const frame = cur_job ? cur_job->curframe : nullptr;
    if (!frame || frame != window_args_frame || !window_hook.hold || !window_hook.command_end) {
        op();
        return;
    }
    if (held_frames.empty() || held_frames.back() != frame) held_frames.push_back(frame);
    window_changes_held = true;
    window_hook.hold(frame);
    try {
        op();
    } catch (...) {
        window_hook.hold(nullptr);
        throw;
    }
    window_hook.hold(nullptr);
}

constexpr unsigned kMaxWindowSubs = 31;

// The descriptor's subscripts, copied: the model may run M code (a
// callback) that refills the descriptor.
struct window_ref {
    int kind = 0;
    int count = 0;
    std::string texts[kMaxWindowSubs];
    std::string_view subs[kMaxWindowSubs];
};

void read_ref(window_ref* r) {
    const uint8_t* d = cur_job->ssvn;
    if (!d) err_internal(9920);
    uint16_t id, count;
    std::memcpy(&id, d + kSsvnId, 2);
    std::memcpy(&count, d + kSsvnCount, 2);
    // ^$DISPLAY, ^$EVENT, ^$WINDOW: the model's kinds 1, 3 and 4.
    r->kind = id == SSVN_DISPLAY ? 1 : id == SSVN_EVENT ? 3 : id == SSVN_WINDOW ? 4 : 0;
    if (!r->kind) err_raise(err::UNDEF_4_29);
    // A reference deeper than any element path of the model names nothing.
    if (count > kMaxWindowSubs) err_raise(err::SBSCR_5_13);
    const uint8_t* p = d + kSsvnSubs;
    r->count = count;
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t n = *p++;
        r->texts[i].assign(reinterpret_cast<const char*>(p), n);
        p += n;
    }
    for (unsigned i = 0; i < count; ++i) r->subs[i] = r->texts[i];
}

void need(const void* op) {
    if (!op) err_raise(err::UNDEF_4_29);
}

void put_string(const std::string& text, mval* out) {
    if (text.size() > 0xFFFF) err_raise(err::MXSTR_5_0);
    char* at = stap_push_bytes(text.data(), text.size());
    out->set_str(at, uint16_t(text.size()), MF_STORE_STAP);
}

}  // namespace

bool window_ssvn(uint16_t id) { return id <= SSVN_WINDOW; }

void window_args_end(lvframe* frame, lvframe* outer, bool raise) {
    if (frame == outer) return;
    auto it = held_frames.end();
    while (it != held_frames.begin()) {
        --it;
        if (*it != frame) continue;
        held_frames.erase(it);
        window_changes_held = !held_frames.empty();
        window_hook.command_end(frame, raise);
        return;
    }
}

int window_data() {
    need(reinterpret_cast<const void*>(window_hook.data));
    window_ref r;
    read_ref(&r);
    return window_hook.data(r.kind, r.subs, r.count);
}

void window_get(mval* out) {
    need(reinterpret_cast<const void*>(window_hook.get));
    window_ref r;
    read_ref(&r);
    std::string text;
    void* object = nullptr;
    if (!window_hook.get(r.kind, r.subs, r.count, &text, &object)) {
        out->set_none();
        return;
    }
    if (object) {
        // An object value owning the reference the model gave.
        out->type = MV_OBJ;
        out->flags = 0;
        out->len = 1;
        out->str = static_cast<char*>(object);
        return;
    }
    put_string(text, out);
}

void window_value(mval* out) {
    window_get(out);
    if (out->type == MV_NONE) err_raise(err::UNDEF_4_1);
}

void window_set(const mval* value) {
    need(reinterpret_cast<const void*>(window_hook.set));
    window_ref r;
    read_ref(&r);
    mval v = *value;
    std::string text;
    if (v.type == MV_STR) {
        text.assign(v.str, v.len);
    } else {
        StapMark mark;
        val_to_str(&v);
        text.assign(v.str, v.len);
    }
    window_update([&] { window_hook.set(r.kind, r.subs, r.count, text); });
}

void window_kill() {
    need(reinterpret_cast<const void*>(window_hook.kill));
    window_ref r;
    read_ref(&r);
    window_update([&] { window_hook.kill(r.kind, r.subs, r.count); });
}

void window_walk(mval* out, int kind, int dir) {
    window_ref r;
    read_ref(&r);
    std::string text;
    if (kind == GOP_QUERY || kind == GOP_QUERY1) {
        need(reinterpret_cast<const void*>(window_hook.query));
        window_hook.query(r.kind, r.subs, r.count, dir < 0 ? -1 : 1, &text);
        if (kind == GOP_QUERY1 && text.empty()) {
            out->set_int(-1);
            return;
        }
        put_string(text, out);
        return;
    }
    need(reinterpret_cast<const void*>(window_hook.order));
    // $NEXT starts from -1 and ends with -1.
    if (kind == GOP_NEXT && r.count > 0 && r.subs[r.count - 1] == "-1") r.subs[r.count - 1] = {};
    window_hook.order(r.kind, r.subs, r.count, dir < 0 ? -1 : 1, &text);
    if (kind == GOP_NEXT && text.empty()) {
        out->set_int(-1);
        return;
    }
    put_string(text, out);
}

void window_merge_in(const std::vector<window_node>& nodes) {
    need(reinterpret_cast<const void*>(window_hook.merge_in));
    window_ref r;
    read_ref(&r);
    for (const window_node& node : nodes)
        if (r.count + node.subs.size() > kMaxWindowSubs) err_raise(err::SBSCR_5_13);
    window_update([&] { window_hook.merge_in(r.kind, r.subs, r.count, nodes); });
}

void window_merge_out(std::vector<window_node>* nodes) {
    need(reinterpret_cast<const void*>(window_hook.merge_out));
    window_ref r;
    read_ref(&r);
    window_hook.merge_out(r.kind, r.subs, r.count, nodes);
}

bool mwapi_event_exec(std::string_view callback, const std::string_view* argument, int* cls, int* code) {
    StapMark mark;
    parmtab* table = setup_parmtab(2);
    char* at = stap_push_bytes(callback.data(), callback.size());
    table->args()[0].set_str(at, uint16_t(callback.size() > 0xFFFF ? 0xFFFF : callback.size()),
                             MF_STORE_STAP);
    if (argument) {
        char* a = stap_push_bytes(argument->data(), argument->size());
        table->args()[1].set_str(a, uint16_t(argument->size() > 0xFFFF ? 0xFFFF : argument->size()),
                                 MF_STORE_STAP);
    } else {
        table->args()[1].set_none();
    }
    // ESTOP ends a callback as a normal end: the error texts its unwind
    // leaves are put back as they were.
    std::string ecode_before;
    {
        StapMark keep;
        mval e;
        ecode_get(&e);
        if (e.type == MV_STR) ecode_before.assign(e.str, e.len);
    }
    std::string ze_before;
    {
        mval z;
        ze_get(&z);
        if (z.type == MV_STR) ze_before.assign(z.str, z.len);
    }
    static const char kLabel[] = "EXEC", kRoutine[] = "%mMWAPI";
    if (xe_domumps(nullptr, kLabel, 4, kRoutine, 7, table, nullptr)) return true;
    const err_rec* e = cur_job->err;
    *cls = e ? e->cls : 0;
    *code = e ? e->code : 0;
    if (*cls == err_class(err::BKERR_6_34) && *code == err_code(err::BKERR_6_34)) {
        ecode_add(nullptr, 0);
        std::size_t start = 0;
        while (start < ecode_before.size()) {
            std::size_t comma = ecode_before.find(',', start);
            if (comma == std::string::npos) comma = ecode_before.size();
            if (comma > start) ecode_add(ecode_before.data() + start, comma - start);
            start = comma + 1;
        }
        ze_append(false, ze_before.data(), ze_before.size());
        return true;
    }
    return false;
}

}  // namespace zvk
