// Exception records, argument fetching by position, and the enumerator
// over a snapshot of values.
#include "platform/com/dispatch.h"

#include <vector>

namespace zvk::com {

// Builds the pieces a Dispatch call passes around: its error record, its converted arguments and a
// list to walk. Filling an error record clears it first, so the record must already be initialised
// when it comes in. The enumerator copies its values when made, so later changes to the caller's
// array do not alter the sequence.
void excepinfo_clear(ExcepInfo* e) {
    if (!e) return;
    bstr_free(e->source);
    bstr_free(e->description);
    bstr_free(e->help_file);
    *e = ExcepInfo{};
}

HRESULT excepinfo_fill(ExcepInfo* e, HRESULT scode, std::string_view source, std::string_view description) {
    if (e) {
        excepinfo_clear(e);
        e->scode = scode;
        e->source = bstr_from_utf8(source);
        e->description = description.empty() ? nullptr : bstr_from_utf8(description);
    }
    // Returned even when e is null, so a member can end with this call as its result.
    return DISP_E_EXCEPTION;
}

HRESULT disp_get_param(const DispParams* params, uint32_t position, VarType vt, Variant* out,
                       uint32_t* arg_err) {
    if (!params || !out || params->named_count > params->arg_count || (params->arg_count && !params->args))
        return E_INVALIDARG;
    int64_t index = -1;
    // A named argument whose id equals the position wins over a positional one.
    for (uint32_t k = 0; k < params->named_count; ++k)
        if (params->named_ids && params->named_ids[k] == DispId(position)) index = k;
    uint32_t positional = params->arg_count - params->named_count;
    // Named arguments come first and positional ones follow in reverse: with 3 arguments, 1 of
    // them named, position 0 is args[2], position 1 is args[1], and position 2 is found only by
    // name.
    if (index < 0 && position < positional) index = params->arg_count - 1 - position;
    if (index < 0) return DISP_E_PARAMNOTFOUND;
    HRESULT h = variant_change_type(out, &params->args[index], 0, vt);
    if (failed(h)) {
        // This is the index into args, not the position asked for.
        if (arg_err) *arg_err = uint32_t(index);
        return h == E_OUTOFMEMORY ? h : DISP_E_TYPEMISMATCH;
    }
    return S_OK;
}

namespace {

class SnapshotEnum final : public Object<EnumVariant> {
  public:
    HRESULT init(const Variant* items, uint32_t count) {
        // Sized before copying, so the destructor clears whatever was copied if a later copy
        // fails.
        items_.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            HRESULT h = variant_copy(&items_[i], &items[i]);
            if (failed(h)) return h;
        }
        return S_OK;
    }
    ~SnapshotEnum() override {
        for (Variant& v : items_) variant_clear(&v);
    }
    HRESULT next(uint32_t count, Variant* out, uint32_t* fetched) override {
        if (!out && count) return E_POINTER;
        uint32_t n = 0;
        while (n < count && pos_ < items_.size()) {
            // The caller's slots count as uninitialised; a value still held there is not released.
            variant_init(&out[n]);
            HRESULT h = variant_copy(&out[n], &items_[pos_]);
            if (failed(h)) {
                for (uint32_t k = 0; k < n; ++k) variant_clear(&out[k]);
                if (fetched) *fetched = 0;
                return h;
            }
            ++n;
            ++pos_;
        }
        if (fetched) *fetched = n;
        // With 5 values and pos_ at 3, asking for 4 yields 2 and S_FALSE.
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT skip(uint32_t count) override {
        // pos_ never passes the size, so this cannot wrap.
        size_t left = items_.size() - pos_;
        if (count > left) {
            pos_ = items_.size();
            return S_FALSE;
        }
        pos_ += count;
        return S_OK;
    }
    HRESULT reset() override {
        pos_ = 0;
        return S_OK;
    }
    HRESULT clone(EnumVariant** out) override {
        if (!out) return E_POINTER;
        auto c = make<SnapshotEnum>();
        HRESULT h = c->init(items_.data(), static_cast<uint32_t>(items_.size()));
        if (failed(h)) return h;
        // The clone continues from the same place, then moves independently.
        c->pos_ = pos_;
        *out = c.detach();
        return S_OK;
    }

  private:
    std::vector<Variant> items_;
    size_t pos_ = 0;
};

}  // namespace

Ref<EnumVariant> make_variant_enum(const Variant* items, uint32_t count) {
    auto e = make<SnapshotEnum>();
    // Null means a value could not be copied.
    if (failed(e->init(items, count))) return nullptr;
    return e;
}

}  // namespace zvk::com
