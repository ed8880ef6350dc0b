// The per-thread error information slot and the error record object.
#include "platform/com/error_info.h"

namespace zvk::com {
namespace {

// Carries the details of a failure from the member that failed to its caller through a slot that
// each thread has for itself. Raising an error builds a record from the fields, stores it and
// returns the given code; getting it moves it out, so a second get finds nothing. Once a link from
// another module is attached, both directions use its functions instead of the local slot.
class ErrorRecord final : public Object<ErrorInfo> {
  public:
    explicit ErrorRecord(const ErrorFields& f) : f_(f) {}
    HRESULT get_guid(Guid* out) override {
        if (!out) return E_POINTER;
        *out = f_.guid;
        return S_OK;
    }
    HRESULT get_source(Bstr* out) override { return text(f_.source, out); }
    HRESULT get_description(Bstr* out) override { return text(f_.description, out); }
    HRESULT get_help_file(Bstr* out) override { return text(f_.help_file, out); }
    HRESULT get_help_context(uint32_t* out) override {
        if (!out) return E_POINTER;
        *out = f_.help_context;
        return S_OK;
    }

  private:
    static HRESULT text(const std::string& s, Bstr* out) {
        if (!out) return E_POINTER;
        *out = s.empty() ? nullptr : bstr_from_utf8(s);
        // An empty text is a null string and a success; null for a text that is not empty means
        // the allocation failed.
        return s.empty() || *out ? S_OK : E_OUTOFMEMORY;
    }
    ErrorFields f_;
};

thread_local ErrorInfo* t_slot = nullptr;
const ModuleLink* g_link = nullptr;

void local_set(ErrorInfo* e) {
    // The new object gains its reference before the old one is released, so setting the object
    // already in the slot cannot destroy it.
    if (e) e->add_ref();
    if (t_slot) t_slot->release();
    t_slot = e;
}

HRESULT local_get(ErrorInfo** out) {
    if (!out) return E_POINTER;
    *out = t_slot;
    // The slot's reference passes to the caller, who must release it.
    t_slot = nullptr;
    return *out ? S_OK : S_FALSE;
}

constexpr ModuleLink kHostLink{local_set, local_get};

}  // namespace

Ref<ErrorInfo> make_error_info(const ErrorFields& f) { return make<ErrorRecord>(f); }

void error_info_set(Ref<ErrorInfo> info) {
    if (g_link)
        g_link->set(info.get());
    else
        local_set(info.get());
}

HRESULT error_info_raise(HRESULT code, const ErrorFields& f) {
    error_info_set(make_error_info(f));
    return code;
}

HRESULT error_info_get(ErrorInfo** out) { return g_link ? g_link->get(out) : local_get(out); }

ErrorFields error_info_fields(ErrorInfo* e) {
    ErrorFields f;
    if (!e) return f;
    e->get_guid(&f.guid);
    Bstr s = nullptr;
    // A getter that fails leaves its field empty, and the others are still read.
    if (succeeded(e->get_source(&s))) f.source = utf16_to_utf8(bstr_view(s)), bstr_free(s);
    s = nullptr;
    if (succeeded(e->get_description(&s))) f.description = utf16_to_utf8(bstr_view(s)), bstr_free(s);
    s = nullptr;
    if (succeeded(e->get_help_file(&s))) f.help_file = utf16_to_utf8(bstr_view(s)), bstr_free(s);
    e->get_help_context(&f.help_context);
    return f;
}

const ModuleLink* module_link_of_host() { return &kHostLink; }

// The module's own table is stored as null, which selects the direct local path.
void module_attach(const ModuleLink* link) { g_link = (link == &kHostLink) ? nullptr : link; }

}  // namespace zvk::com
