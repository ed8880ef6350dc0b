// The data-dictionary collections (databases, tables, fields, keys,
// subtables) and the items of a table (field, key, subtable): filled once
// from %ddIFf, answered from memory afterwards.
#include "automation/dd_model.h"

namespace zvk::dd {

using namespace com;

namespace {

// Serves the dictionary's databases, tables, fields, keys and subtables to Automation clients as
// collections of ready-made objects. The build methods fetch the names and other texts first and
// then make one item for each row; a member call on a field, key or subtable is a switch over the
// dispid that copies out a stored value. A CallError from the layer is caught in build and leaves
// as a reported kErrMServer, so the caller sees a result code. Refresh is a second pass over
// tables already built, in which each renews its subtables. A Subtable keeps only a reference text
// and finds its table through the session.
constexpr ParamInfo kItemParams[] = {{"name", VT_VARIANT, true}};

// Count, Item (the default member) and _NewEnum of every collection.
constexpr MemberInfo kCollectionMembers[] = {
    {"Count", kFirstId, MemberKind::get, VT_I4},
    {"Item", DISPID_VALUE, MemberKind::method, VT_DISPATCH, kItemParams},
    {"Item", DISPID_VALUE, MemberKind::get, VT_DISPATCH, kItemParams},
    {"_NewEnum", DISPID_NEWENUM, MemberKind::method, VT_UNKNOWN},
    {"_NewEnum", DISPID_NEWENUM, MemberKind::get, VT_UNKNOWN},
};

constexpr ClassInfo kDatabasesClass{kIidDatabases, "_ICMaoDatabases", kCollectionMembers};
constexpr ClassInfo kTablesClass{kIidTables, "_ICMaoTables", kCollectionMembers};
constexpr ClassInfo kFieldsClass{kIidFields, "_ICMaoFields", kCollectionMembers};
constexpr ClassInfo kSubtablesClass{kIidSubtables, "_ICMaoSubtables", kCollectionMembers};
constexpr ClassInfo kKeysClass{kIidKeys, "_ICMaoKeys", kCollectionMembers};
// The member table checked here is the one all five collection classes point to.
static_assert(class_info_valid(kDatabasesClass));

// The offsets from kFirstId are the case numbers in Key::call, so a member added or moved here
// needs the same change there; otherwise it is answered with another member's value.
constexpr MemberInfo kKeyMembers[] = {
    {"name", kFirstId, MemberKind::get, VT_BSTR},
    {"Index", kFirstId + 1, MemberKind::get, VT_I4},
    {"Expr", kFirstId + 2, MemberKind::get, VT_BSTR},
};
constexpr ClassInfo kKeyClass{kIidKey, "_ICMaoKey", kKeyMembers};
static_assert(class_info_valid(kKeyClass));

constexpr MemberInfo kFieldMembers[] = {
    {"name", kFirstId, MemberKind::get, VT_BSTR},
    {"Index", kFirstId + 1, MemberKind::get, VT_I4},
    {"Description", kFirstId + 2, MemberKind::get, VT_BSTR},
    {"Type", kFirstId + 3, MemberKind::get, VT_BSTR},
    {"TypeInfo", kFirstId + 4, MemberKind::get, VT_BSTR},
};
constexpr ClassInfo kFieldClass{kIidField, "_ICMaoField", kFieldMembers};
static_assert(class_info_valid(kFieldClass));

// Table carries DISPID_VALUE, which makes it the default member, and is listed both as method and
// as property get so that a client may ask for it either way.
constexpr MemberInfo kSubtableMembers[] = {
    {"name", kFirstId, MemberKind::get, VT_BSTR},
    {"Index", kFirstId + 1, MemberKind::get, VT_I4},
    {"Description", kFirstId + 2, MemberKind::get, VT_BSTR},
    {"Table", DISPID_VALUE, MemberKind::method, VT_DISPATCH},
    {"Table", DISPID_VALUE, MemberKind::get, VT_DISPATCH},
};
constexpr ClassInfo kSubtableClass{kIidSubtable, "_ICMaoSubtable", kSubtableMembers};
static_assert(class_info_valid(kSubtableClass));

// The result gets its own copy of the text, which the receiver frees, so an item can hand out the
// same stored string again and again. Whatever out held before is overwritten without being
// released, so it must come in empty.
void text_result(Variant* out, std::u16string_view s) {
    out->vt = VT_BSTR;
    out->bstr = bstr_alloc(s);
}

void int_result(Variant* out, int32_t n) {
    out->vt = VT_I4;
    out->i4 = n;
}

}  // namespace

// ---- items -------------------------------------------------------------------------

Field::Field(std::u16string name, int32_t index, std::u16string description, std::u16string type,
             std::u16string info)
    : DdObject(kFieldClass),
      name_(std::move(name)),
      index_(index),
      description_(std::move(description)),
      type_(std::move(type)),
      info_(std::move(info)) {}

// The dispid less kFirstId picks the stored value, for instance 3 for Type; TypeInfo, the last
// member, falls to the default branch.
HRESULT Field::call(const MemberInfo& m, CallArgs&, Variant* result, ExcepInfo*) {
    switch (m.dispid - kFirstId) {
    case 0: text_result(result, name_); break;
    case 1: int_result(result, index_); break;
    case 2: text_result(result, description_); break;
    case 3: text_result(result, type_); break;
    default: text_result(result, info_); break;
    }
    return S_OK;
}

Key::Key(std::u16string name, int32_t index, std::u16string expr)
    : DdObject(kKeyClass), name_(std::move(name)), index_(index), expr_(std::move(expr)) {}

HRESULT Key::call(const MemberInfo& m, CallArgs&, Variant* result, ExcepInfo*) {
    switch (m.dispid - kFirstId) {
    case 0: text_result(result, name_); break;
    case 1: int_result(result, index_); break;
    default: text_result(result, expr_); break;
    }
    return S_OK;
}

Subtable::Subtable(Session* session, std::u16string name, int32_t index, std::u16string description,
                   std::u16string table_ref)
    : DdObject(kSubtableClass),
      session_(session),
      name_(std::move(name)),
      index_(index),
      description_(std::move(description)),
      ref_(std::move(table_ref)) {}

// The reference is resolved at each request and no table pointer is kept, so after the session's
// databases have been built again the answer is the current table and not one from the old
// collection.
HRESULT Subtable::call(const MemberInfo& m, CallArgs&, Variant* result, ExcepInfo*) {
    // Table is numbered DISPID_VALUE and not counted from kFirstId, so it has to be taken before
    // the switch.
    if (m.dispid == DISPID_VALUE) {
        // A reference that names no table of the session is refused.
        Table* t = session_ ? session_->resolve_table(ref_) : nullptr;
        if (!t) return fail(kErrNoTable);
        t->to_result(result);
        return S_OK;
    }
    switch (m.dispid - kFirstId) {
    case 0: text_result(result, name_); break;
    case 1: int_result(result, index_); break;
    default: text_result(result, description_); break;
    }
    return S_OK;
}

// ---- fields, keys, subtables ---------------------------------------------------------

Fields::Fields() : CollectionBase(kFieldsClass, kErrTablesIndex, kErrNoTable) {}

// The count is asked for first because the listing call needs it. Items are made only after both
// calls have returned, so a failed call leaves the collection as it was. Build appends without
// clearing, so it is meant to succeed once per collection.
HRESULT Fields::build(CallLayer& layer, std::u16string_view field_handle) {
    Texts names, descriptions, types, infos;
    try {
        const int32_t n = layer.field_count(field_handle);
        layer.fields(field_handle, n, names, descriptions, types, infos);
    } catch (const CallError&) {
        return fail(kErrMServer, kIidField);
    }
    // names sets the number of rows and the other lists are read at the same positions, so they
    // must be at least as long. The position becomes the item's Index, counted from 0: three names
    // give 0, 1 and 2.
    for (size_t i = 0; i < names.size(); ++i)
        items_.emplace_back(new Field(names[i], int32_t(i), descriptions[i], types[i], infos[i]));
    return S_OK;
}

Keys::Keys() : CollectionBase(kKeysClass, kErrTablesIndex, kErrNoTable) {}

HRESULT Keys::build(CallLayer& layer, std::u16string_view field_handle) {
    Texts names, exprs;
    try {
        const int32_t n = layer.key_count(field_handle);
        layer.keys(field_handle, n, names, exprs);
    } catch (const CallError&) {
        return fail(kErrMServer, kIidTable);
    }
    for (size_t i = 0; i < names.size(); ++i) items_.emplace_back(new Key(names[i], int32_t(i), exprs[i]));
    return S_OK;
}

Subtables::Subtables() : CollectionBase(kSubtablesClass, kErrTablesIndex, kErrNoTable) {}

// The count comes from the caller, whereas Fields and Keys ask for theirs. The session is passed
// into each item because Subtable::call needs it to find the table.
HRESULT Subtables::build(Session* session, CallLayer& layer, std::u16string_view field_handle,
                         int32_t count) {
    Texts refs, names, descriptions;
    try {
        layer.subtables(field_handle, count, refs, names, descriptions);
    } catch (const CallError&) {
        return fail(kErrMServer);
    }
    for (size_t i = 0; i < names.size(); ++i)
        items_.emplace_back(new Subtable(session, names[i], int32_t(i), descriptions[i], refs[i]));
    return S_OK;
}

// ---- tables and databases -----------------------------------------------------------

Tables::Tables(Ref<CallLayer> layer)
    : CollectionBase(kTablesClass, kErrTablesIndex, kErrNoTable), layer_(std::move(layer)) {}

// The downcast holds because build puts nothing but Table objects into items_; anything else added
// there would break it.
Table* Tables::table(size_t i) const { return static_cast<Table*>(at(i)); }

std::u16string Tables::item_name(size_t i) const { return table(i)->name(); }

Table* Tables::find(std::u16string_view name) const {
    // A negative index means the name is unknown, and it must be caught before the conversion to
    // size_t turns it into a huge position.
    const int32_t i = index_of(name);
    return i < 0 ? nullptr : table(size_t(i));
}

// A table is entered only once its init, which needs the database's name, has succeeded. The first
// failure ends the build and its code is passed on unchanged.
HRESULT Tables::build(Database& db, Session* session) {
    Texts names;
    if (HRESULT h = db.table_names(names); failed(h)) return h;
    for (const std::u16string& name : names) {
        Ref<Table> t(new Table(layer_, session, name));
        if (HRESULT h = t->init(db.name()); failed(h)) return h;
        items_.emplace_back(std::move(t));
    }
    return S_OK;
}

HRESULT Tables::refresh() {
    for (size_t i = 0; i < items_.size(); ++i)
        if (HRESULT h = table(i)->refresh_subtables(); failed(h)) return h;
    return S_OK;
}

Databases::Databases(Ref<CallLayer> layer)
    : CollectionBase(kDatabasesClass, kErrDatabasesIndex, kErrNoDatabase), layer_(std::move(layer)) {}

Database* Databases::database(size_t i) const { return static_cast<Database*>(at(i)); }

std::u16string Databases::item_name(size_t i) const { return database(i)->name(); }

Database* Databases::find(std::u16string_view name) const {
    const int32_t i = index_of(name);
    return i < 0 ? nullptr : database(size_t(i));
}

// The dictionary's serial decides whether there is work. With 7 stored and 7 answered, the items
// stay and the cost is one M call; an answer of 8 has the names read again and the databases made
// anew. That makes it cheap enough for Session::ensure_databases to call on each access.
HRESULT Databases::build(Session* session) {
    Texts names;
    try {
        const int32_t serial = layer_->serial();
        if (serial == serial_) return S_OK;
        serial_ = serial;
        layer_->database_names(names);
    } catch (const CallError&) {
        return fail(kErrMServer);
    }
    // The old objects are not carried over, so a pointer from database() or find() does not
    // outlast a rebuild unless its holder has a reference of its own.
    items_.clear();
    for (const std::u16string& name : names) {
        Ref<Database> d(new Database(layer_, session, name));
        if (HRESULT h = d->init(); failed(h)) return h;
        items_.emplace_back(std::move(d));
    }
    return S_OK;
}

// A database whose tables() is null is passed over, and the first table that fails ends the walk.
HRESULT Databases::refresh() {
    for (size_t i = 0; i < items_.size(); ++i)
        if (Tables* t = database(i)->tables())
            if (HRESULT h = t->refresh(); failed(h)) return h;
    return S_OK;
}

}  // namespace zvk::dd
