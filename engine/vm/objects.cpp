// Automation objects in M values: reference counts, member chains (values,
// property puts, DO of a method), default members and the M errors of
// automation failures.  The calls themselves go through the automation
// layer's services (engine/xcall).
//
// A compiled member chain, after its word 0x17EF (engine/compiler/pcode.h):
// a word {0, members}, the base object operand, then per member a word
// {arguments + 1, or 0 without parentheses; form} and the member (form
// 1-253 a name of that many 16-bit characters, 255 a 32-bit id, 0 a 16-bit
// id; 254 is not a member), then the arguments in source order: an
// expression, 0x14EF for an omitted one, ".name" (0x00E0 and the
// variable), or 0x1DEF, a word {0, form}, the name or id and the value (a
// named argument).
#include <cstring>
#include <utility>

#include "base/arith.h"
#include "base/errors.h"
#include "base/stringstack.h"
#include "base/values.h"
#include "engine/functions/function_table.h"
#include "engine/functions/functions.h"
#include "engine/locals/locals.h"
#include "engine/vm/vm.h"
#include "engine/xcall/xcall.h"

namespace zvk {

using namespace pcode;

namespace {

// The engine's own result codes for its objects and chains.
constexpr uint32_t kTooManyArguments = 0x800F0001;
constexpr uint32_t kArgumentMissing = 0x800F0002;
constexpr uint32_t kReadOnly = 0x800F0003;
constexpr uint32_t kNotObject = 0x800F0004;
// A member form that names no member, or named arguments given in a way the
// member's own form does not allow.
constexpr uint32_t kBadMember = 1;
// The empty object (no interface) called.
constexpr uint32_t kEmptyObject = 5;
// No room for a step's arrays on the string stack.
constexpr uint32_t kNoRoom = 6;

constexpr uint8_t kFormId16 = 0;
constexpr uint8_t kFormInvalid = 254;

constexpr uint16_t kOwned = 1;

bool owned(const mval& v) { return v.type == MV_OBJ && v.len != 0 && v.str; }

void add_ref(void* iface) {
    if (iface && automation_services.obj_addref) automation_services.obj_addref(iface);
}

void release(void* iface) {
    if (iface && automation_services.obj_release) automation_services.obj_release(iface);
}

void drop(mval* v) {
    if (owned(*v)) release(v->str);
    if (v->type == MV_OBJ) v->len = 0;
}

// One step of a chain: the call and the object value it applies to.
struct Step {
    ObjCall call;
    mval object;  // owned or borrowed
};

// Gives back, also when an error leaves the chain, the references a step
// holds: its object's and those of object arguments that calls returned.
void step_release(Step* s) {
    drop(&s->object);
    for (uint32_t i = 0; i <= s->call.argc; ++i) drop(&s->call.args[i]);
}

class StepGuard {
  public:
    explicit StepGuard(Step* s) : s_(s) {}
    ~StepGuard() {
        if (s_) step_release(s_);
    }
    StepGuard(const StepGuard&) = delete;
    StepGuard& operator=(const StepGuard&) = delete;
    Step* dismiss() { return std::exchange(s_, nullptr); }
    Step* get() const { return s_; }

  private:
    Step* s_;
};

uint32_t getids(ObjCall* c) {
    return automation_services.obj_getids ? automation_services.obj_getids(c) : kNotObject;
}

uint32_t invoke(ObjCall* c, uint16_t flags, mval* result) {
    return automation_services.obj_invoke ? automation_services.obj_invoke(c, flags, result) : kNotObject;
}

// Pushes n bytes, 8-aligned; false when the string stack has no room.
template <class T>
T* stap_array(size_t n) {
    stap_align8();
    const size_t bytes = sizeof(T) * n;
    if (stap + bytes > stap_limit) return nullptr;
    T* p = reinterpret_cast<T*>(stap);
    stap += bytes;
    return p;
}

// A member or named-argument name or id at pcodep, form from its head
// word.  A name is copied onto the string stack, zero-ended.
struct MemberRef {
    bool named = false;  // an argument given with a name or id
    bool by_name = false;
    int32_t id = 0;
    const char16_t* name = nullptr;
};

uint32_t read_member(uint8_t form, MemberRef* out) {
    if (form == MEMBER_DISPID) {
        uint32_t v;
        std::memcpy(&v, pcodep, 4);
        pcodep += 2;
        out->id = int32_t(v);
        return 0;
    }
    if (form == kFormId16) {
        out->id = int16_t(*pcodep++);
        return 0;
    }
    if (form == kFormInvalid) return kBadMember;
    char16_t* name = stap_array<char16_t>(size_t(form) + 1);
    if (!name) return kNoRoom;
    for (unsigned i = 0; i < form; ++i) name[i] = char16_t(pcodep[i]);
    name[form] = 0;
    pcodep += form;
    out->by_name = true;
    out->name = name;
    return 0;
}

// Reads one member with its arguments into a new step for `object`.  With
// for_put the step keeps entry 0 of its arguments for the value a put
// assigns.  The arguments are evaluated left to right; a text that lies in
// a variable or in the code is copied, so that a later argument cannot
// change it before the call.
Step* read_step(const mval& object, uint32_t* code) {
    const uint16_t head = *pcodep++;
    const unsigned with_args = head & 0xFFu;
    const uint8_t form = uint8_t(head >> 8);
    const uint32_t argc = with_args ? with_args - 1 : 0;

    Step* s = stap_array<Step>(1);
    mval* args = s ? stap_array<mval>(argc + 1) : nullptr;
    int32_t* ids = args ? stap_array<int32_t>(argc + 1) : nullptr;
    const char16_t** names = ids ? stap_array<const char16_t*>(argc + 1) : nullptr;
    // Per source position: named or not, with the name or id.
    MemberRef* refs = names ? stap_array<MemberRef>(argc) : nullptr;
    mval* source = refs ? stap_array<mval>(argc) : nullptr;
    if (!source) {
        *code = kNoRoom;
        return nullptr;
    }
    for (uint32_t i = 0; i <= argc; ++i) {
        args[i].set_none();
        ids[i] = 0;
        names[i] = nullptr;
    }
    s->call.object = object.str;
    s->call.argc = argc;
    s->call.named = 0;
    s->call.args = args;
    s->call.ids = ids;
    s->call.names = names;
    s->object = object;
    // From here the step holds the object; an argument that fails to
    // evaluate gives back what the step holds.
    StepGuard guard(s);

    MemberRef member;
    *code = read_member(form, &member);
    if (*code) return guard.dismiss();
    ids[0] = member.id;
    names[0] = member.name;

    uint32_t named = 0;
    bool named_by_name = false, named_by_id = false;
    for (uint32_t i = 0; i < argc; ++i) {
        refs[i] = MemberRef{};
        source[i].set_none();
        uint16_t w = *pcodep;
        if (w == W_EMPTY_PARAM) {
            ++pcodep;
            continue;
        }
        if (w == W_NAMED_ARG) {
            ++pcodep;
            const uint8_t nform = uint8_t(*pcodep++ >> 8);
            uint32_t rc = read_member(nform, &refs[i]);
            if (rc) {
                *code = rc;
                return guard.dismiss();
            }
            refs[i].named = true;
            (refs[i].by_name ? named_by_name : named_by_id) = true;
            ++named;
        }
        mval v;
        opnd_valobj(&v);
        if (v.type == MV_STR && (v.flags & MF_STORE_MASK) != 0 && v.len > 0) {
            v.str = stap_push_bytes(v.str, v.len);
            v.flags = uint8_t(v.flags & ~MF_STORE_MASK);
        }
        args[i + 1] = v;
    }
    for (uint32_t i = 0; i < argc; ++i) source[i] = args[i + 1];
    // Named arguments are all given by name or all by id, and by name only
    // for a member given by name.
    if ((named_by_name && named_by_id) || (named_by_name && !member.by_name)) {
        *code = kBadMember;
        return guard.dismiss();
    }
    // Call order: the named arguments, then the positional ones, each last
    // first.
    uint32_t at = 1;
    for (uint32_t i = argc; i-- > 0;) {
        if (!refs[i].named) continue;
        args[at] = source[i];
        ids[at] = refs[i].id;
        names[at] = refs[i].name;
        ++at;
    }
    for (uint32_t i = argc; i-- > 0;)
        if (!refs[i].named) args[at++] = source[i];
    s->call.named = named;
    if (named_by_name) {
        *code = getids(&s->call);
    } else if (member.by_name) {
        // Only the member's name is looked up; the named arguments keep
        // the ids they were given.
        s->call.named = 0;
        *code = getids(&s->call);
        s->call.named = named;
    }
    return guard.dismiss();
}

// Evaluates a member chain (its word read) up to its last member and gives
// the last step's request.  Intermediate members are called as method or
// property get; each object between is released once the next call is made.
Step* chain_eval() {
    const unsigned members = *pcodep++ >> 8;
    mval cur;
    opnd_valobj(&cur);
    if (members == 0) {
        drop(&cur);
        obj_error(kBadMember);
    }
    for (unsigned k = 0;; ++k) {
        if (cur.type != MV_OBJ) obj_error(kNotObject);
        if (!cur.str) {
            drop(&cur);
            obj_error(kEmptyObject);
        }
        uint32_t code = 0;
        Step* s = read_step(cur, &code);
        if (!s) {
            drop(&cur);
            obj_error(code);
        }
        StepGuard guard(s);
        if (code) obj_error(code);
        if (k + 1 == members) return guard.dismiss();
        mval next;
        next.set_none();
        code = invoke(&s->call, kObjMethod | kObjGet, &next);
        if (code) obj_error(code);
        cur = next;
        // The step's object and arguments go when the guard ends; the
        // result is the next step's object.
    }
}

[[noreturn]] void raise_undef_object() { err_raise(err::UNDEF_4_32, 0); }

// The text of an object for comparisons: its default member's text.
void object_text(mval* out, const mval* obj) {
    mval v = *obj;
    obj_default_value(&v);
    if (v.type == MV_OBJ || v.type == MV_NONE) raise_undef_object();
    val_to_str(&v);
    *out = v;
}

uint32_t create_object(unsigned mask, mval* out, const mval* name) {
    return automation_services.obj_create ? automation_services.obj_create(mask, out, name) : kNotObject;
}

uint32_t get_object(unsigned mask, mval* out, const mval* path, const mval* cls) {
    return automation_services.obj_get ? automation_services.obj_get(mask, out, path, cls) : kNotObject;
}

int32_t job_object(int argc, const mval* arg, mval* out) {
    return automation_services.jobobj_get ? automation_services.jobobj_get(argc, arg, out)
                                          : int32_t(kNotObject);
}

}  // namespace

void objects_init() {
    lv_services.obj_addref = add_ref;
    lv_services.obj_release = release;
    obj_text_hook = object_text;
    fn_objects.release = release;
    if (automation_services.obj_create) fn_objects.create = create_object;
    if (automation_services.obj_get) fn_objects.get = get_object;
    if (automation_services.jobobj_get) sv_hook.jobobj_get = job_object;
}

void obj_value_release(mval* v) { drop(v); }

void obj_error(uint32_t code) {
    switch (code) {
    case 0x80020001: err_raise(err::OBJCT_5_28, 1);
    case 0x80020006: err_raise(err::UNDEF_4_32, 2);
    case 0x8002000B: err_raise(err::UNDEF_4_33);
    case 0x80040001: err_raise(err::OBJCT_5_28, 3);
    case 0x80040002: err_raise(err::OBJCT_5_28, 4);
    case 0x8007000E: err_raise(err::PGMOV_6_1);
    case 0x80070057: err_raise(err::OBJCT_5_28, 5);
    case kTooManyArguments: err_raise(err::DPARM_4_23);
    case kArgumentMissing: err_raise(err::SYNTX_4_12);
    case kReadOnly: err_raise(err::OBJCT_5_31);
    case kNotObject: err_raise(err::OBJCT_5_28);
    default: err_raise(err::OBJCT_5_28, long(int32_t(code)));
    }
}

bool obj_default_value(mval* v) {
    if (v->type != MV_OBJ) return true;
    mval obj = *v;
    mval arg;
    arg.set_none();
    int32_t id = 0;
    const char16_t* name = nullptr;
    ObjCall call;
    call.object = obj.str;
    call.args = &arg;
    call.ids = &id;
    call.names = &name;
    mval result;
    result.set_none();
    uint32_t code = invoke(&call, kObjGet, &result);
    drop(&obj);
    if (code) obj_error(code);
    *v = result;
    // A default member that gives an object again has no plain value.
    if (v->type == MV_OBJ) drop(v);
    return true;
}

void* obj_prop_ref(uint16_t) { return chain_eval(); }

bool obj_prop_put(void* prop, const mval* value) {
    auto* s = static_cast<Step*>(prop);
    StepGuard guard(s);
    s->call.args[0] = *value;
    s->call.args[0].len = value->type == MV_OBJ ? 0 : value->len;  // the caller keeps its reference
    const uint16_t flags = value->type == MV_OBJ ? kObjPutRef : kObjPut;
    uint32_t code = invoke(&s->call, flags, nullptr);
    s->call.args[0].set_none();
    if (code) obj_error(code);
    return true;
}

void obj_prop_drop(void* prop) { step_release(static_cast<Step*>(prop)); }

void obj_chain_value(mval* out) {
    StepGuard guard(chain_eval());
    mval result;
    result.set_none();
    uint32_t code = invoke(&guard.get()->call, kObjMethod | kObjGet, &result);
    if (code) obj_error(code);
    *out = result;
}

int obj_do_method() {
    // The kind byte's word, then the member chain.
    ++pcodep;
    if (*pcodep != W_MEMBERS) {
        // The call did not compile: its error word stands for the chain.
        if (is_expr_error_word(*pcodep)) {
            mval v;
            opnd_val(&v);
        }
        err_raise(err::SYNTX_5_12);
    }
    ++pcodep;
    StepGuard guard(chain_eval());
    if (*pcodep == 0) {
        ++pcodep;
    } else if (!opnd_bool()) {
        return LR_CONTINUE;
    }
    uint32_t code = invoke(&guard.get()->call, kObjMethod, nullptr);
    if (code) obj_error(code);
    return LR_CONTINUE;
}

namespace fn {

// A member chain as an operand (kind 14, column 15).
void fn_object_members(uint16_t, mval* out) { obj_chain_value(out); }

}  // namespace fn

}  // namespace zvk
