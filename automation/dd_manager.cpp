// The data-dictionary manager (the system object's "mao") and its sessions,
// one per UCI and volume, each with its call layer and databases.
#include "automation/dd_model.h"
#include "database/volume.h"
#include "engine/job/job.h"

namespace zvk::dd {

using namespace com;

namespace {

// Gives clients a session for a UCI and volume and keeps one session for each such pair.
// Manager::call turns the arguments, or the current job when both are omitted, into a 16-bit word,
// and session() looks that word up in sessions_ or makes and attaches a new Session. Attaching
// creates the call layer and then the databases, in that order, because the databases work through
// the layer. Later reads of a session's Databases go through ensure_databases again, which picks
// up changed definitions. The manager itself is a single object that lives as long as the process.
constexpr ParamInfo kSessionParams[] = {{"vUCI", VT_VARIANT, true}, {"vVOL", VT_VARIANT, true}};
constexpr MemberInfo kManagerMembers[] = {
    {"Session", kFirstId, MemberKind::method, VT_DISPATCH, kSessionParams},
    {"Session", kFirstId, MemberKind::get, VT_DISPATCH, kSessionParams},
};
constexpr ClassInfo kManagerClass{kIidManager, "_ICMaoManager", kManagerMembers};
static_assert(class_info_valid(kManagerClass));

constexpr MemberInfo kSessionMembers[] = {
    {"Databases", kFirstId, MemberKind::get, VT_DISPATCH},
    {"MTime", kFirstId + 1, MemberKind::get, VT_I4},
    {"Description", kFirstId + 2, MemberKind::get, VT_BSTR},
};
constexpr ClassInfo kSessionClass{kIidSession, "_ICMaoSession", kSessionMembers};
static_assert(class_info_valid(kSessionClass));

// Packs three characters by their low five bits, the form in which volume and UCI names are
// compared below. "ABC" gives 2048 + 128 + 6 = 2182, and "abc" gives the same. It reads s[0] to
// s[2] unchecked, so the caller must ensure the length.
uint16_t name_word(std::u16string_view s) {
    return uint16_t(((s[0] & 31) << 11) + ((s[1] & 31) << 6) + ((s[2] & 31) << 1));
}

// Automation clients pass a left-out optional argument as a VT_ERROR variant, so that counts as
// omitted just like an argument that is not there.
bool omitted(CallArgs& args, uint32_t i) {
    if (!args.has(i)) return true;
    const Variant& v = args[i];
    return v.vt == VT_ERROR;
}

}  // namespace

// Gives the volume group's index times 32 plus the UCI's place counted from 1: group 1 and entry 2
// give 32 + 2 + 1 = 35. A found word is therefore above 0, which leaves 0 to mean no match. The
// scan ends at the first empty place in vg_tab.
uint16_t uci_word(std::u16string_view uci, std::u16string_view volume) {
    if (uci.size() != 3 || volume.size() != 3) return 0;
    const uint16_t vw = name_word(volume), uw = name_word(uci);
    for (int g = 0; g < VG_COUNT && vg_tab[g]; ++g) {
        const vg_rec* v = vg_tab[g];
        if (v->pname != vw || v->state != VGS_MOUNTED) continue;
        const int n = uci_entries < UCI_TABLE_SIZE ? uci_entries : UCI_TABLE_SIZE;
        for (int i = 0; i < n; ++i)
            if (v->ucis[i].name == uw) return uint16_t(g * 32 + i + 1);
        // The first mounted volume with the name settles the answer; later groups are not searched
        // for the UCI.
        return 0;
    }
    return 0;
}

// ---- session ---------------------------------------------------------------------

Session::Session() : DdObject(kSessionClass) {}

// The layer must be in place before ensure_databases, which refuses to work without one. A session
// is attached once; a second call is refused and changes nothing.
HRESULT Session::attach(uint16_t ucivol) {
    if (layer_) return fail(kErrConnected);
    layer_ = Ref<CallLayer>(new CallLayer(ucivol));
    return ensure_databases();
}

HRESULT Session::ensure_databases() {
    if (!layer_) return fail(kErrNotConnected);
    if (!databases_) {
        Ref<Databases> d(new Databases(layer_));
        // A collection that could not be built is not kept: the next call
        // starts again.
        if (HRESULT h = d->build(this); failed(h)) return h;
        // This must come before the refresh below, because resolve_table answers null as long as
        // databases_ is not set.
        databases_ = std::move(d);
    } else if (HRESULT h = databases_->build(this); failed(h)) {
        // Built again only when the dictionary's serial has moved on, so
        // that definitions made since show; objects a client holds stay.
        return h;
    }
    return databases_->refresh();
}

// The reference is split at its first dot: "A.B.C" means table "B.C" of database "A". A text
// without a dot names no table.
Table* Session::resolve_table(std::u16string_view ref) const {
    if (!databases_) return nullptr;
    const size_t dot = ref.find(u'.');
    if (dot == std::u16string_view::npos) return nullptr;
    Database* db = databases_->find(ref.substr(0, dot));
    if (!db || !db->tables()) return nullptr;
    return db->tables()->find(ref.substr(dot + 1));
}

HRESULT Session::call(const MemberInfo& m, CallArgs&, Variant* result, ExcepInfo*) {
    switch (m.dispid - kFirstId) {
    case 0:
        if (HRESULT h = ensure_databases(); failed(h)) return h;
        databases_->to_result(result);
        return S_OK;
    case 1:
        if (!layer_) return fail(kErrNotConnected);
        result->vt = VT_I4;
        // The counter is unsigned but VT_I4 is signed, so 3000000000 ms reaches the client as
        // -1294967296.
        result->i4 = int32_t(layer_->time_in_m());
        return S_OK;
    default:
        if (!layer_) return fail(kErrNotConnected);
        result->vt = VT_BSTR;
        result->bstr = bstr_alloc(bstr_view(layer_->exception().description));
        return S_OK;
    }
}

// ---- manager ---------------------------------------------------------------------

Manager::Manager() : DdObject(kManagerClass) {}

// Sessions go with their last reference; clients that still hold one keep
// theirs.
Manager::~Manager() = default;

// On success the caller owns one reference to *out, whether the session was found or made; on
// failure *out is null. A session that fails to attach is never entered in the map, so the next
// request for the same word starts afresh.
HRESULT Manager::session(uint16_t ucivol, Session** out) {
    *out = nullptr;
    if (auto it = sessions_.find(ucivol); it != sessions_.end()) {
        *out = it->second.get();
        (*out)->add_ref();
        return S_OK;
    }
    Ref<Session> s(new Session());
    if (HRESULT h = s->attach(ucivol); failed(h)) return h;
    // The map takes a reference of its own, and detach then hands the local one to the caller
    // without dropping it.
    sessions_.emplace(ucivol, s);
    *out = s.detach();
    return S_OK;
}

HRESULT Manager::call(const MemberInfo&, CallArgs& args, Variant* result, ExcepInfo*) {
    uint16_t word = 0;
    // The current job is used only when both arguments are omitted. With just one of them given,
    // the loop below runs and refuses an argument that is not there.
    if (omitted(args, 0) && omitted(args, 1)) {
        job_rec* j = cur_job;
        if (!j) return fail(kErrBadUciVol);
        word = j->ucivol;
    } else {
        ScopedVariant texts[2];
        for (uint32_t i = 0; i < 2; ++i) {
            if (!args.has(i) || failed(variant_change_type(&texts[i], &args[i], 0, VT_BSTR))) {
                fail(kErrParamType);
                // The reported error describes the parameters, but the client gets the type
                // mismatch code and not the one from fail.
                return DISP_E_TYPEMISMATCH;
            }
        }
        word = uci_word(bstr_view(texts[0].bstr), bstr_view(texts[1].bstr));
    }
    if (word == 0) return fail(kErrBadUciVol);
    Session* s = nullptr;
    if (HRESULT h = session(word, &s); failed(h)) return h;
    result->vt = VT_DISPATCH;
    // The reference gained from session() passes to the result, so none is added here.
    result->disp = static_cast<Dispatch*>(s);
    return S_OK;
}

Manager& manager() {
    // Made once and kept for the whole run: clients may hold sessions up
    // to the process's end.
    static Manager* const the_manager = [] {
        auto* m = new Manager();
        // This reference is never given back, so the count cannot reach zero when clients release
        // theirs.
        m->add_ref();
        return m;
    }();
    return *the_manager;
}

// The caller receives a reference of its own and must release it.
Dispatch* manager_dispatch() {
    Manager& m = manager();
    m.add_ref();
    return static_cast<Dispatch*>(&m);
}

}  // namespace zvk::dd
