// The database and table objects of the data dictionary.
#include "automation/dd_model.h"

namespace zvk::dd {

using namespace com;

namespace {

// Serves the automation members of a database and its tables on top of a shared CallLayer. A
// Database builds its Tables collection once in init; a Table fetches its handles, fields and keys
// in init, and its subtables only when refresh_subtables runs. Each call() picks its branch from
// the distance of the dispid from kFirstId, so the member rows and the call() bodies have to
// change together. A CallError thrown by the layer inside the try blocks becomes a kErrMServer
// failure.
constexpr MemberInfo kDatabaseMembers[] = {
    {"Tables", kFirstId, MemberKind::get, VT_DISPATCH},
    {"name", kFirstId + 1, MemberKind::get, VT_BSTR},
};
constexpr ClassInfo kDatabaseClass{kIidDatabase, "_ICMaoDatabase", kDatabaseMembers};
static_assert(class_info_valid(kDatabaseClass));

constexpr MemberInfo kTableMembers[] = {
    {"name", kFirstId, MemberKind::get, VT_BSTR},
    {"IsTyped", kFirstId + 1, MemberKind::get, VT_I2},
    {"Fields", kFirstId + 2, MemberKind::get, VT_DISPATCH},
    {"Subtables", kFirstId + 3, MemberKind::get, VT_DISPATCH},
    {"Keys", kFirstId + 4, MemberKind::get, VT_DISPATCH},
    {"OpenRecordSet", kFirstId + 5, MemberKind::method, VT_DISPATCH},
};
constexpr ClassInfo kTableClass{kIidTable, "_ICMaoTable", kTableMembers};
static_assert(class_info_valid(kTableClass));

}  // namespace

Database::Database(Ref<CallLayer> layer, Session* session, std::u16string name)
    : DdObject(kDatabaseClass), layer_(std::move(layer)), session_(session), name_(std::move(name)) {}

HRESULT Database::init() {
    // Repeated calls keep the collection already built. tables_ is assigned only after build
    // succeeds, so a failed init leaves it empty and can be tried again.
    if (tables_) return S_OK;
    Ref<Tables> t(new Tables(layer_));
    if (HRESULT h = t->build(*this, session_); failed(h)) return h;
    tables_ = std::move(t);
    return S_OK;
}

HRESULT Database::table_names(Texts& out) {
    try {
        layer_->table_names(name_, out);
    } catch (const CallError&) {
        return fail(kErrMServer);
    }
    return S_OK;
}

HRESULT Database::call(const MemberInfo& m, CallArgs&, Variant* result, ExcepInfo*) {
    if (m.dispid == kFirstId) {
        if (!tables_) return E_POINTER;
        tables_->to_result(result);
        return S_OK;
    }
    // Every dispid but kFirstId ends up here, which today means name alone; a further row in
    // kDatabaseMembers needs a branch of its own above.
    result->vt = VT_BSTR;
    result->bstr = bstr_alloc(name_);
    return S_OK;
}

Table::Table(Ref<CallLayer> layer, Session* session, std::u16string name)
    : DdObject(kTableClass), layer_(std::move(layer)), session_(session), name_(std::move(name)) {}

// Has to succeed before call() can serve Fields or Keys, because those cases use fields_ and keys_
// without testing them.
HRESULT Table::init(std::u16string_view database) {
    try {
        CallLayer::TableHandles h = layer_->table_handles(database, name_);
        field_handle_ = std::move(h.field);
        data_handle_ = std::move(h.data);
        key_handle_ = std::move(h.key);
    } catch (const CallError&) {
        return fail(kErrMServer);
    }
    Ref<Fields> f(new Fields());
    if (HRESULT h = f->build(*layer_, field_handle_); failed(h)) return h;
    fields_ = std::move(f);
    Ref<Keys> k(new Keys());
    if (HRESULT h = k->build(*layer_, field_handle_); failed(h)) return h;
    keys_ = std::move(k);
    return S_OK;
}

HRESULT Table::refresh_subtables() {
    int32_t n = 0;
    try {
        n = layer_->subtable_count(field_handle_);
    } catch (const CallError&) {
        return fail(kErrMServer);
    }
    // The count is already in hand here, so a failed count leaves the previous collection in
    // place, while a failed build leaves none.
    subtables_.reset();
    Ref<Subtables> s(new Subtables());
    if (HRESULT h = s->build(session_, *layer_, field_handle_, n); failed(h)) return h;
    subtables_ = std::move(s);
    return S_OK;
}

Table* Table::resolve(std::u16string_view ref) const {
    return session_ ? session_->resolve_table(ref) : nullptr;
}

HRESULT Table::call(const MemberInfo& m, CallArgs&, Variant* result, ExcepInfo*) {
    switch (m.dispid - kFirstId) {
    case 0:
        result->vt = VT_BSTR;
        result->bstr = bstr_alloc(name_);
        return S_OK;
    case 1:
        result->vt = VT_I2;
        // -1 is the automation value for true: a table without a data handle counts as typed, and
        // OpenRecordSet refuses the same tables.
        result->i2 = data_handle_ ? 0 : -1;
        return S_OK;
    case 2: fields_->to_result(result); return S_OK;
    case 3:
        // After a failed refresh the table has no subtables to show.
        if (!subtables_) return fail(kErrMServer);
        subtables_->to_result(result);
        return S_OK;
    case 4: keys_->to_result(result); return S_OK;
    default: break;
    }
    // OpenRecordSet
    if (!data_handle_) return fail(kErrTypedTable, kIidRecordSet);
    Ref<RecordSet> rs(new RecordSet(layer_, this, nullptr, std::nullopt));
    // Both steps come before to_result, so a record set that fails to open or to take its handles
    // is never handed to the caller.
    if (HRESULT h = rs->init(); failed(h)) return h;
    if (HRESULT h = rs->set_handles(data_handle_, key_handle_); failed(h)) return h;
    rs->to_result(result);
    return S_OK;
}

}  // namespace zvk::dd
