// The record buffer of a record set: one value per field of the table,
// single or multiple, each with the check every written value must pass
// (a reference check against another table, or none).
#include "automation/dd_model.h"

namespace zvk::dd {

using namespace com;

// Holds a record's values between the calls that read it and the calls that write it. The
// RecordBuffer constructor cuts each field's type information with piece(), which counts from 1
// and gives an empty text for a part that is not there, and picks a single or multiple holder with
// an optional reference check. Putting a value runs the check before storing; loading stores what
// the call layer returns without checking. Writing first gets an update handle, then has each
// holder put its value there, and last asks the layer to apply the update.
std::u16string piece(std::u16string_view text, std::u16string_view delim, int n) {
    size_t from = 0;
    for (int i = 1; i < n; ++i) {
        const size_t at = delim.empty() ? std::u16string_view::npos : text.find(delim, from);
        if (at == std::u16string_view::npos) return {};
        from = at + delim.size();
    }
    const size_t end = delim.empty() ? std::u16string_view::npos : text.find(delim, from);
    return std::u16string(text.substr(from, end == std::u16string_view::npos ? text.npos : end - from));
}

namespace {

// Gives the caller both halves of a refusal: the error number in *code and the HRESULT that says
// to look there.
HRESULT refuse(uint16_t* code, uint16_t n) {
    *code = n;
    return DISP_E_EXCEPTION;
}

// A value must be the key of a record of the reference table: its primary
// key, or the secondary key the field names.
class RefCheck final : public ValueCheck {
  public:
    // The handles are fetched once here, so a later check costs a single call. A table without
    // data or key handles leaves those members empty.
    RefCheck(CallLayer& layer, std::u16string_view ref, std::u16string_view selector) {
        const std::u16string db = piece(ref, u".", 1), table = piece(ref, u".", 2);
        CallLayer::TableHandles h = layer.table_handles(db, table);
        field_ = std::move(h.field);
        data_ = h.data.value_or(u"");
        key_ = h.key.value_or(u"");
        // Must use field_ and not h.field, whose text was moved away above.
        key_name_ = layer.ref_key_name(field_, selector);
    }
    uint16_t check(CallLayer& layer, std::u16string_view value) override {
        // An empty value passes without a lookup, so a reference field can be left or made empty.
        if (value.empty()) return 0;
        for (char16_t c : value)
            if (c < 32) return kErrBadRefKey;
        // An empty key name means that the value is matched against the primary key; otherwise the
        // named secondary key is searched.
        if (key_name_.empty()) return layer.exists(data_, value) ? 0 : kErrNotInRef;
        // Needed for the call alone; whether a record was found is what counts.
        std::u16string primary;
        return layer.first_with_value(key_, key_name_, value, &primary) ? 0 : kErrNotInRef;
    }

  private:
    std::u16string field_, data_, key_, key_name_;
};

// An entry of -1 means that the caller named no entry, the one form a single value accepts. The
// operations on entries are refused with the same error.
class SingleValue final : public FieldValue {
  public:
    using FieldValue::FieldValue;
    HRESULT get(std::u16string* out, uint16_t* code, int32_t entry) override {
        if (entry != -1) return refuse(code, kErrNotMultiple);
        *out = value_;
        return S_OK;
    }
    HRESULT put(std::u16string_view v, CallLayer& layer, uint16_t* code, int32_t entry) override {
        if (entry != -1) return refuse(code, kErrNotMultiple);
        // The check comes before the assignment, so a refused value leaves the old one in place.
        if (uint16_t c = check(layer, v)) return refuse(code, c);
        value_ = v;
        return S_OK;
    }
    HRESULT count(int32_t*, uint16_t* code) override { return refuse(code, kErrNotMultiple); }
    void load(CallLayer& layer, std::u16string_view record) override {
        value_ = layer.field_value(record, name_);
    }
    void clear() override { value_.clear(); }
    void write(CallLayer& layer, std::u16string_view update) override {
        layer.put_value(update, name_, value_);
    }
    HRESULT clear_entries(uint16_t* code) override { return refuse(code, kErrNotMultiple); }
    HRESULT delete_entry(int32_t, uint16_t* code) override { return refuse(code, kErrNotMultiple); }

  private:
    std::u16string value_;
};

// Entries are numbered from 0 here. Reading or putting with -1 is refused, since no single value
// stands for the whole list.
class MultipleValue final : public FieldValue {
  public:
    using FieldValue::FieldValue;
    HRESULT get(std::u16string* out, uint16_t* code, int32_t entry) override {
        if (entry == -1) return refuse(code, kErrNotSingle);
        // The test for negative numbers must come first: the cast to size_t would turn them into
        // huge ones.
        if (entry < 0 || size_t(entry) >= entries_.size()) return refuse(code, kErrEntryIndex);
        *out = entries_[size_t(entry)];
        return S_OK;
    }
    HRESULT put(std::u16string_view v, CallLayer& layer, uint16_t* code, int32_t entry) override {
        if (entry == -1) return refuse(code, kErrNotSingle);
        if (uint16_t c = check(layer, v)) return refuse(code, c);
        // With three entries, 0 to 2 replace, 3 appends and 4 is refused, so the list never gets a
        // gap. The value was checked before the index, so when both are bad the value's error is
        // reported.
        if (entry >= 0 && size_t(entry) < entries_.size())
            entries_[size_t(entry)] = v;
        else if (entry >= 0 && size_t(entry) == entries_.size())
            entries_.emplace_back(v);
        else
            return refuse(code, kErrEntryIndex);
        return S_OK;
    }
    HRESULT count(int32_t* out, uint16_t*) override {
        *out = int32_t(entries_.size());
        return S_OK;
    }
    void load(CallLayer& layer, std::u16string_view record) override {
        // The layer appends to the list it is given, so it gets an empty one. The old entries stay
        // until the whole list has been read.
        Texts fresh;
        layer.entries(record, name_, fresh);
        entries_ = std::move(fresh);
    }
    void clear() override { entries_.clear(); }
    void write(CallLayer& layer, std::u16string_view update) override {
        layer.put_entries(update, name_, entries_);
    }
    HRESULT clear_entries(uint16_t*) override {
        entries_.clear();
        return S_OK;
    }
    HRESULT delete_entry(int32_t entry, uint16_t* code) override {
        if (entry < 0 || size_t(entry) >= entries_.size()) return refuse(code, kErrEntryIndex);
        // Later entries move down by one: after deleting entry 1 of three, the former entry 2 is
        // entry 1.
        entries_.erase(entries_.begin() + entry);
        return S_OK;
    }

  private:
    Texts entries_;
};

}  // namespace

// Type information such as multiple:x:ref:DB.TAB:K gives a multiple value checked against table
// TAB of DB with selector K. One holder is added per field, so values_ keeps the order of the
// fields.
RecordBuffer::RecordBuffer(CallLayer& layer, const Fields& fields) {
    for (int32_t i = 0; i < fields.count(); ++i) {
        const Field& f = *fields.field(size_t(i));
        const std::u16string& info = f.type_info();
        std::unique_ptr<ValueCheck> check;
        // A check this system does not know accepts everything, as a
        // string field does.
        if (piece(info, u":", 3) == u"ref")
            check = std::make_unique<RefCheck>(layer, piece(info, u":", 4), piece(info, u":", 5));
        // A kind this system does not know is read and written as a single
        // value.
        if (piece(info, u":", 1) == u"multiple")
            values_.push_back(std::make_unique<MultipleValue>(f.name(), std::move(check)));
        else
            values_.push_back(std::make_unique<SingleValue>(f.name(), std::move(check)));
    }
}

void RecordBuffer::load(CallLayer& layer, std::u16string_view record) {
    for (auto& v : values_) v->load(layer, record);
}

void RecordBuffer::clear() {
    for (auto& v : values_) v->clear();
}

// The values go to the update handle first and UpdOld comes last. A call that fails while a value
// is being put throws, so UpdOld is not reached with half the values.
void RecordBuffer::write_old(CallLayer& layer, std::u16string_view field, std::u16string_view data,
                             std::u16string_view keyh, std::u16string_view key) {
    const std::u16string update = layer.update_handle(key);
    for (auto& v : values_) v->write(layer, update);
    layer.update_old(field, data, keyh, update);
}

// The same steps with a handle for an empty key; the answer of UpdNew is passed back to the
// caller.
std::u16string RecordBuffer::write_new(CallLayer& layer, std::u16string_view field, std::u16string_view data,
                                       std::u16string_view keyh) {
    const std::u16string update = layer.update_handle(u"");
    for (auto& v : values_) v->write(layer, update);
    return layer.update_new(field, data, keyh, update);
}

}  // namespace zvk::dd
