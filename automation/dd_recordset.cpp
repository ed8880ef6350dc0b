// The record set: moves through a table's records by its primary or a
// secondary key, reads and writes the current record through its buffer,
// adds, updates and deletes records, and opens child record sets on the
// subtables of its current record.
#include <algorithm>

#include "automation/dd_model.h"

namespace zvk::dd {

using namespace com;

namespace {

// The third value marks a parameter the client may leave out; key_index then falls back to the
// first key.
constexpr ParamInfo kKeyName[] = {{"keyName", VT_VARIANT, true}};
constexpr ParamInfo kFieldName[] = {{"fieldName", VT_BSTR}};
constexpr ParamInfo kFieldPut[] = {{"fieldName", VT_BSTR}, {"value", VT_BSTR}};
constexpr ParamInfo kEntry[] = {{"fieldName", VT_BSTR}, {"entryIndex", VT_I4}};
constexpr ParamInfo kEntryPut[] = {{"fieldName", VT_BSTR}, {"entryIndex", VT_I4}, {"value", VT_BSTR}};
constexpr ParamInfo kTableField[] = {{"tableFieldName", VT_BSTR}};
constexpr ParamInfo kSKeyName[] = {{"sKeyName", VT_VARIANT, true}};
constexpr ParamInfo kKeyValue[] = {{"keyValue", VT_BSTR}, {"sKeyName", VT_VARIANT, true}};

// Offsets from kFirstId, which call() subtracts again. Clients may have bound to these numbers, so
// new members must not shift existing ones; 4 and 6 are left unused. kMoveFirst is 9 and so has
// DISPID 0x60020009.
enum : int {
    kBof,
    kEof,
    kKey,
    kFields,
    kMFields = 5,
    kMCount = 7,
    kOpenRecordSet,
    kMoveFirst,
    kMoveLast,
    kMoveNext,
    kMovePrev,
    kMoveTo,
    kMoveAfter,
    kMoveBefore,
    kExists,
    kMClear,
    kMDelete,
    kEdit,
    kAddNew,
    kUpdate,
    kCancel,
    kDelete,
};

constexpr DispId id(int member) { return kFirstId + member; }

// The get and put forms of Fields and of MFields share one id each, and only the member kind tells
// them apart. The parameter order here is the one in which the methods below read args.
constexpr MemberInfo kRecordSetMembers[] = {
    {"Bof", id(kBof), MemberKind::get, VT_I2},
    {"Eof", id(kEof), MemberKind::get, VT_I2},
    {"Key", id(kKey), MemberKind::get, VT_BSTR, kKeyName},
    {"Fields", id(kFields), MemberKind::get, VT_BSTR, kFieldName},
    {"Fields", id(kFields), MemberKind::put, VT_EMPTY, kFieldPut},
    {"MFields", id(kMFields), MemberKind::get, VT_BSTR, kEntry},
    {"MFields", id(kMFields), MemberKind::put, VT_EMPTY, kEntryPut},
    {"MCount", id(kMCount), MemberKind::get, VT_I4, kFieldName},
    {"OpenRecordSet", id(kOpenRecordSet), MemberKind::method, VT_DISPATCH, kTableField},
    {"MoveFirst", id(kMoveFirst), MemberKind::method, VT_EMPTY, kSKeyName},
    {"MoveLast", id(kMoveLast), MemberKind::method, VT_EMPTY, kSKeyName},
    {"MoveNext", id(kMoveNext), MemberKind::method, VT_EMPTY, kSKeyName},
    {"MovePrev", id(kMovePrev), MemberKind::method, VT_EMPTY, kSKeyName},
    {"MoveTo", id(kMoveTo), MemberKind::method, VT_I2, kKeyValue},
    {"MoveAfter", id(kMoveAfter), MemberKind::method, VT_EMPTY, kKeyValue},
    {"MoveBefore", id(kMoveBefore), MemberKind::method, VT_EMPTY, kKeyValue},
    {"Exists", id(kExists), MemberKind::method, VT_I2, kKeyValue},
    {"MClear", id(kMClear), MemberKind::method, VT_EMPTY, kFieldName},
    {"MDelete", id(kMDelete), MemberKind::method, VT_EMPTY, kEntry},
    {"Edit", id(kEdit), MemberKind::method},
    {"AddNew", id(kAddNew), MemberKind::method},
    {"Update", id(kUpdate), MemberKind::method},
    {"Cancel", id(kCancel), MemberKind::method},
    {"Delete", id(kDelete), MemberKind::method},
};
constexpr ClassInfo kRecordSetClass{kIidRecordSet, "_ICMaoRecordSet", kRecordSetMembers};
static_assert(class_info_valid(kRecordSetClass));

// Automation's true is -1 with all bits set, not 1, and it is carried here in a VT_I2.
void bool_result(Variant* out, bool b) {
    out->vt = VT_I2;
    out->i2 = b ? -1 : 0;
}

// Reads the string member without looking at the variant's type, so the parameter must be declared
// VT_BSTR in the member table.
std::u16string_view text_arg(CallArgs& args, uint32_t i) { return bstr_view(args[i].bstr); }

}  // namespace

// Leaves the set without a buffer and without data: init() must follow to build the buffer, and
// set_handles() to attach data. The reference on the parent is not taken here but in open_child().
RecordSet::RecordSet(Ref<CallLayer> layer, Table* table, RecordSet* parent,
                     std::optional<std::u16string> sub_name)
    : DdObject(kRecordSetClass),
      layer_(std::move(layer)),
      table_(table),
      parent_(parent),
      sub_name_(std::move(sub_name)),
      field_handle_(table->field_handle()) {}

// The parent lists its children as plain pointers, so the child must take itself off the list.
// That comes before the release, which may destroy the parent and the list with it. A set without
// a parent has nothing to undo.
RecordSet::~RecordSet() {
    if (!parent_) return;
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_->release();
}

// Must succeed before the first move, because set_position() uses the buffer without testing it.
HRESULT RecordSet::init() {
    try {
        buffer_ = std::make_unique<RecordBuffer>(*layer_, table_->fields());
    } catch (const CallError&) {
        return fail_m();
    }
    return S_OK;
}

HRESULT RecordSet::fail_m() { return fail(kErrMServer); }

// Attaches the set to a table's data, or detaches it when data is absent. Detaching leaves
// position_ as it was; the members that depend on it test data_handle_ first and answer
// kErrNoParentRecord. Attaching puts the set before the first record, or at kEmpty when there is
// none, and reads no record yet.
HRESULT RecordSet::set_handles(const std::optional<std::u16string>& data,
                               const std::optional<std::u16string>& key) {
    if (!data) {
        data_handle_.reset();
        key_handle_.reset();
        return S_OK;
    }
    data_handle_ = data;
    // A missing key handle becomes empty text, so that key_handle_ holds a value whenever
    // data_handle_ does and can be dereferenced after testing data_handle_ alone.
    key_handle_ = key.value_or(u"");
    try {
        position_ = layer_->is_empty(*data_handle_) ? kEmpty : kBeforeFirst;
    } catch (const CallError&) {
        return fail_m();
    }
    return S_OK;
}

// Goes down the whole tree, since the data of a grandchild also hangs on the record being left.
void RecordSet::detach_children() {
    for (RecordSet* c : children_) {
        c->set_handles(std::nullopt, std::nullopt);
        c->detach_children();
    }
}

// Points each open child at its subtable in the new current record. It needs record_handle_,
// key_handle_ and current_key_, so set_position() calls it last. Grandchildren stay detached until
// their own parent moves onto a record.
HRESULT RecordSet::refresh_children() {
    for (RecordSet* c : children_) {
        std::optional<std::u16string> data, key;
        try {
            data = layer_->sub_data_handle(*record_handle_, *c->sub_name_);
            key = layer_->sub_key_handle(*key_handle_, *current_key_, *c->sub_name_);
        } catch (const CallError&) {
            return fail_m();
        }
        if (HRESULT h = c->set_handles(data, key); failed(h)) return fail_m();
    }
    return S_OK;
}

// True when this set or one anywhere below it has a pending Edit or AddNew. Moves and Delete ask
// this first, because leaving the record would detach children whose changes are not yet written.
bool RecordSet::updating() const {
    if (mode_ != kNone) return true;
    return std::any_of(children_.begin(), children_.end(), [](const RecordSet* c) { return c->updating(); });
}

// The one place where the current record changes. It drops all state of the old record and
// detaches the children before it reads the new one; an empty key means no record and takes the
// position in if_empty. The key must not refer to current_key_, which is reset before the key is
// read.
HRESULT RecordSet::set_position(const std::u16string& key, Position if_empty) {
    current_key_.reset();
    record_handle_.reset();
    key_values_.clear();
    buffer_->clear();
    detach_children();
    if (key.empty()) {
        position_ = if_empty;
        return S_OK;
    }
    position_ = kOnRecord;
    current_key_ = key;
    try {
        record_handle_ = layer_->record_handle(*data_handle_, key);
        buffer_->load(*layer_, *record_handle_);
        const Keys& keys = table_->keys();
        // Keeps the record's value for each key in the order of the table's keys, so the index
        // from key_index() also picks the value here. Key and the moves by secondary key read
        // these instead of asking M again.
        for (int32_t i = 0; i < keys.count(); ++i)
            key_values_.push_back(
                layer_->record_key_value(field_handle_, *record_handle_, keys.key(size_t(i))->name()));
    } catch (const CallError&) {
        return fail_m();
    }
    return refresh_children();
}

// An argument left out, whether absent or passed as VT_ERROR, gives 0. The callers treat 0 as the
// primary key and go through the data handle; higher numbers go through the key handle.
HRESULT RecordSet::key_index(CallArgs& args, uint32_t i, int32_t* out) {
    *out = 0;
    if (!args.has(i)) return S_OK;
    const Variant& v = args[i];
    if (v.vt == VT_ERROR) return S_OK;
    const char16_t* name = nullptr;
    if (v.vt == VT_BSTR)
        name = v.bstr;
    else if (v.vt == (VT_BSTR | VT_BYREF) && v.pbstr)
        name = *v.pbstr;
    else
        return E_INVALIDARG;
    *out = table_->keys().index_of(bstr_view(name));
    if (*out < 0) return fail(kErrNoKey);
    return S_OK;
}

// Finds the key of the target record and leaves the change of state to set_position(). The
// refusals come before the first call to M, so a refused move leaves the current record and its
// buffer as they were.
HRESULT RecordSet::move(int which, CallArgs& args) {
    if (!data_handle_) return fail(kErrNoParentRecord);
    if (updating()) return fail(kErrMoveUpdating);
    if (which == kMoveNext && (position_ == kEmpty || position_ == kAfterLast)) return fail(kErrMoveNextEof);
    if (which == kMovePrev && (position_ == kEmpty || position_ == kBeforeFirst))
        return fail(kErrMovePrevBof);
    int32_t k = 0;
    if (HRESULT h = key_index(args, 0, &k); failed(h)) return h;
    // Attaching new data sets position_ but does not clear current_key_, so the position decides
    // here: a step from either end starts with an empty key and not with one left from earlier
    // data.
    const bool from_start =
        (which == kMoveNext && position_ == kBeforeFirst) || (which == kMovePrev && position_ == kAfterLast);
    const std::u16string at = from_start || !current_key_ ? u"" : *current_key_;
    std::u16string target;
    try {
        if (k == 0) {
            const std::u16string& d = *data_handle_;
            target = which == kMoveFirst  ? layer_->first_key(d)
                     : which == kMoveLast ? layer_->last_key(d)
                     : which == kMoveNext ? layer_->next_key(d, at)
                                          : layer_->prev_key(d, at);
        } else {
            // A step along a secondary key passes both the key value and the record's own key,
            // because the value alone does not tell apart records that share it.
            const std::u16string& kn = table_->keys().key(size_t(k))->name();
            const std::u16string value =
                from_start || size_t(k) >= key_values_.size() ? u"" : key_values_[size_t(k)];
            const std::u16string& kh = *key_handle_;
            target = which == kMoveFirst  ? layer_->first_by_key(kh, kn)
                     : which == kMoveLast ? layer_->last_by_key(kh, kn)
                     : which == kMoveNext ? layer_->next_by_key(kh, kn, value, at)
                                          : layer_->prev_by_key(kh, kn, value, at);
        }
    } catch (const CallError&) {
        return fail_m();
    }
    // Where the set stands when nothing was found: no first or last record means there are no
    // records, so kEmpty; a step past the end gives kAfterLast, and one past the start
    // kBeforeFirst.
    const Position none = which == kMoveFirst || which == kMoveLast ? kEmpty
                          : which == kMoveNext                      ? kAfterLast
                                                                    : kBeforeFirst;
    return set_position(target, none);
}

// Steps from the value the client gives and not from the current record, so it works from whatever
// position the set is in.
HRESULT RecordSet::move_beside(bool after, CallArgs& args) {
    if (updating()) return fail(kErrMoveUpdating);
    if (!data_handle_) return fail(kErrNoParentRecord);
    const std::u16string_view value = text_arg(args, 0);
    if (value.empty()) return fail(kErrEmptyKey);
    int32_t k = 0;
    if (HRESULT h = key_index(args, 1, &k); failed(h)) return h;
    std::u16string target;
    try {
        if (k == 0) {
            target = after ? layer_->next_key(*data_handle_, value) : layer_->prev_key(*data_handle_, value);
        } else {
            const std::u16string& kn = table_->keys().key(size_t(k))->name();
            // The return values are not used: a target left empty means no neighbour, and
            // set_position() turns that into the end position.
            if (after)
                layer_->after_value(*key_handle_, kn, value, &target);
            else
                layer_->before_value(*key_handle_, kn, value, &target);
        }
    } catch (const CallError&) {
        return fail_m();
    }
    return set_position(target, after ? kAfterLast : kBeforeFirst);
}

// Serves both MoveTo and Exists. Exists moves nothing, so it is allowed while an update is
// pending. A value that is not found is no error: the result is 0 and the current record stays.
HRESULT RecordSet::move_to(CallArgs& args, Variant* result, bool only_ask) {
    if (!only_ask && updating()) return fail(kErrMoveUpdating);
    if (!data_handle_) return fail(kErrNoParentRecord);
    const std::u16string_view value = text_arg(args, 0);
    if (value.empty()) return fail(kErrEmptyKey);
    int32_t k = 0;
    if (HRESULT h = key_index(args, 1, &k); failed(h)) return h;
    std::u16string target;
    bool found = false;
    try {
        if (k == 0) {
            found = layer_->exists(*data_handle_, value);
            target = value;
        } else {
            found =
                layer_->first_with_value(*key_handle_, table_->keys().key(size_t(k))->name(), value, &target);
        }
    } catch (const CallError&) {
        return fail_m();
    }
    bool_result(result, found);
    if (!found || only_ask) return S_OK;
    return set_position(target, kAfterLast);
}

// Reads need a current record or a pending AddNew, whose values exist only in the buffer; writes
// need Edit or AddNew first. Changes stay in the buffer until Update.
HRESULT RecordSet::field_access(int member, bool put, CallArgs& args, Variant* result) {
    if (!data_handle_) return fail(kErrNoParentRecord);
    const bool writes = put || member == kMClear || member == kMDelete;
    if (writes && mode_ == kNone) return fail(kErrNotUpdating);
    if (!writes && position_ != kOnRecord && mode_ != kAdding) return fail(kErrNoCurrent);
    const int32_t at = table_->fields().index_of(text_arg(args, 0));
    if (at < 0) return fail(member == kMClear || member == kMDelete ? kErrNoSubtableField : kErrNoField);
    // The buffer holds one value per field in the order of the table's fields, so the position
    // found by name fits both.
    FieldValue& v = buffer_->at(size_t(at));
    uint16_t code = 0;
    HRESULT h = S_OK;
    switch (member) {
    case kFields:
    case kMFields: {
        // Clients count entries from 1 and the buffer from 0, so entry 1 becomes 0; -1 stands for
        // the field as a whole. The value to put is argument 1 for Fields but argument 2 for
        // MFields, after the entry index.
        const int32_t entry = member == kFields ? -1 : args[1].i4 - 1;
        if (put) {
            try {
                h = v.put(text_arg(args, member == kFields ? 1 : 2), *layer_, &code, entry);
            } catch (const CallError&) {
                return fail_m();
            }
        } else {
            std::u16string text;
            h = v.get(&text, &code, entry);
            if (!failed(h)) {
                result->vt = VT_BSTR;
                result->bstr = bstr_alloc(text);
            }
        }
        break;
    }
    case kMCount: {
        int32_t n = 0;
        h = v.count(&n, &code);
        if (!failed(h)) {
            result->vt = VT_I4;
            result->i4 = n;
        }
        break;
    }
    case kMClear: h = v.clear_entries(&code); break;
    default: h = v.delete_entry(args[1].i4 - 1, &code); break;
    }
    // The field value only returns its error number; reporting it here ties it to the record set's
    // interface. Other results pass through unchanged.
    if (h == DISP_E_EXCEPTION && code) return fail(code);
    return h;
}

// The buffer was filled when the set moved onto the record, so only the mode changes. A second
// Edit succeeds and keeps the values already put.
HRESULT RecordSet::edit() {
    if (!data_handle_) return fail(kErrNoParentRecord);
    if (mode_ == kAdding) return fail(kErrAdding);
    if (position_ != kOnRecord) return fail(kErrNoCurrent);
    mode_ = kEditing;
    return S_OK;
}

// Leaves the current record, so the children lose their data until Update lands on the new one.
// While already adding, a further AddNew is accepted and starts again with an empty buffer.
HRESULT RecordSet::add_new() {
    if (!data_handle_) return fail(kErrNoParentRecord);
    if (mode_ == kEditing ||
        std::any_of(children_.begin(), children_.end(), [](const RecordSet* c) { return c->updating(); }))
        return fail(kErrAddNewUpdating);
    if (HRESULT h = set_position(u"", kAfterLast); failed(h)) return h;
    buffer_->clear();
    mode_ = kAdding;
    return S_OK;
}

HRESULT RecordSet::update() {
    // Children write first and the first failure stops the rest; what was written before it stays
    // written. The loop runs over a copy, so changes to children_ during it do not disturb it.
    for (RecordSet* c : std::vector<RecordSet*>(children_))
        if (HRESULT h = c->update(); failed(h)) return h;
    if (mode_ == kEditing) {
        try {
            buffer_->write_old(*layer_, field_handle_, *data_handle_, *key_handle_, *current_key_);
        } catch (const CallError&) {
            // The mode is left alone on failure, so the values stay pending and the client can
            // call Update again or Cancel.
            return fail_m();
        }
        mode_ = kNone;
    } else if (mode_ == kAdding) {
        std::u16string key;
        try {
            key = buffer_->write_new(*layer_, field_handle_, *data_handle_, *key_handle_);
        } catch (const CallError&) {
            return fail_m();
        }
        mode_ = kNone;
        // Moves onto the record just written under the key M returned, which also loads the buffer
        // and gives the children their data.
        return set_position(key, kAfterLast);
    }
    return S_OK;
}

// Without data there is nothing to undo, and that counts as success. An edit is undone by loading
// the record again. A cancelled AddNew ends after the last record and does not return to the one
// that was current before it.
HRESULT RecordSet::cancel() {
    if (!data_handle_) return S_OK;
    if (mode_ == kEditing) {
        try {
            buffer_->load(*layer_, *record_handle_);
        } catch (const CallError&) {
            return fail_m();
        }
        mode_ = kNone;
    } else if (mode_ == kAdding) {
        buffer_->clear();
        mode_ = kNone;
        if (HRESULT h = set_position(u"", kAfterLast); failed(h)) return h;
    }
    // The children come after this set. If an AddNew was cancelled they are already detached, and
    // their cancel() returns at once.
    for (RecordSet* c : std::vector<RecordSet*>(children_))
        if (HRESULT h = c->cancel(); failed(h)) return h;
    return S_OK;
}

HRESULT RecordSet::erase() {
    if (!data_handle_) return fail(kErrNoParentRecord);
    if (updating()) return fail(kErrDeleteUpdating);
    if (position_ != kOnRecord) return fail(kErrNoCurrent);
    // The children's handles lie inside the record, so they are dropped before M deletes it.
    detach_children();
    std::u16string next;
    try {
        next = layer_->delete_record(field_handle_, *record_handle_, *key_handle_);
    } catch (const CallError&) {
        return fail_m();
    }
    // The set moves on to the record whose key delete_record() returned, or after the last when
    // that key is empty.
    return set_position(next, kAfterLast);
}

// A child may be opened while there is no current record. It then has no data and answers
// kErrNoParentRecord until the parent moves onto a record and refresh_children() attaches it.
HRESULT RecordSet::open_child(CallArgs& args, Variant* result) {
    const std::u16string_view name = text_arg(args, 0);
    Subtables* subs = table_->subtables();
    const int32_t at = subs ? subs->index_of(name) : -1;
    if (at < 0) return fail(kErrNoSubtableField);
    // A reference that names no table of the session opens nothing.
    Table* t = table_->resolve(subs->subtable(size_t(at))->table_ref());
    if (!t) return fail(kErrNoTable);
    std::optional<std::u16string> data, key;
    if (data_handle_ && position_ == kOnRecord) {
        try {
            data = layer_->sub_data_handle(*record_handle_, name);
            key = layer_->sub_key_handle(*key_handle_, *current_key_, name);
        } catch (const CallError&) {
            return fail_m();
        }
    }
    Ref<RecordSet> child(new RecordSet(layer_, t, this, std::u16string(name)));
    if (HRESULT h = child->init(); failed(h)) {
        // The child is not yet listed and holds no reference on this set, so its destructor must
        // not find a parent to release.
        child->parent_ = nullptr;
        return h;
    }
    // Listing the child and taking the reference belong together, since the destructor undoes
    // both. If attaching the data fails below, dropping the last reference to the child cleans up
    // that way.
    children_.push_back(child.get());
    add_ref();  // the child holds its parent
    if (data)
        if (HRESULT h = child->set_handles(data, key); failed(h)) return h;
    child->to_result(result);
    return S_OK;
}

HRESULT RecordSet::call(const MemberInfo& m, CallArgs& args, Variant* result, ExcepInfo*) {
    const int member = int(m.dispid - kFirstId);
    switch (member) {
    case kBof:
    case kEof:
        if (!data_handle_) return fail(kErrNoParentRecord);
        if (mode_ == kAdding) return fail(kErrAdding);
        // An empty set is at both ends at once, so Bof and Eof are both true.
        bool_result(result, position_ == kEmpty || position_ == (member == kBof ? kBeforeFirst : kAfterLast));
        return S_OK;
    case kKey: {
        if (!data_handle_) return fail(kErrNoParentRecord);
        if (mode_ == kAdding) return fail(kErrAdding);
        if (position_ != kOnRecord) return fail(kErrNoCurrent);
        int32_t k = 0;
        if (HRESULT h = key_index(args, 0, &k); failed(h)) return h;
        result->vt = VT_BSTR;
        result->bstr = bstr_alloc(size_t(k) < key_values_.size() ? key_values_[size_t(k)] : u"");
        return S_OK;
    }
    case kFields:
    case kMFields: return field_access(member, m.kind == MemberKind::put, args, result);
    case kMCount:
    case kMClear:
    case kMDelete: return field_access(member, false, args, result);
    case kOpenRecordSet: return open_child(args, result);
    case kMoveFirst:
    case kMoveLast:
    case kMoveNext:
    case kMovePrev: return move(member, args);
    case kMoveTo: return move_to(args, result, false);
    case kExists: return move_to(args, result, true);
    case kMoveAfter: return move_beside(true, args);
    case kMoveBefore: return move_beside(false, args);
    case kEdit: return edit();
    case kAddNew: return add_new();
    case kUpdate: return update();
    case kCancel: return cancel();
    // Delete arrives here as the one member without a case. A member added to the table needs its
    // own case above, or calling it would delete the current record.
    default: return erase();
    }
}

}  // namespace zvk::dd
