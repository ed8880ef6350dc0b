// Error information of the calling thread: what the last failing member
// set (the class's identifier, source, description, help file and
// context), taken once by the caller.
#pragma once
#include <cstdint>
#include <string>

#include "platform/com/dispatch.h"

namespace zvk::com {

class ErrorInfo : public Unknown {
  public:
    static constexpr Guid iid = IID_IErrorInfo;
    virtual HRESULT get_guid(Guid* out) = 0;
    virtual HRESULT get_source(Bstr* out) = 0;
    virtual HRESULT get_description(Bstr* out) = 0;
    virtual HRESULT get_help_file(Bstr* out) = 0;
    virtual HRESULT get_help_context(uint32_t* out) = 0;
};

// An object answers this to say which of its interfaces set error
// information on failure.
class SupportErrorInfo : public Unknown {
  public:
    static constexpr Guid iid = IID_ISupportErrorInfo;
    virtual HRESULT interface_supports_error_info(const Guid& iid) = 0;
};

struct ErrorFields {
    Guid guid;
    std::string source;
    std::string description;
    std::string help_file;
    uint32_t help_context = 0;
};

Ref<ErrorInfo> make_error_info(const ErrorFields& f);
// Replaces this thread's error information (null clears it).
void error_info_set(Ref<ErrorInfo> info);
// Sets it from fields and returns `code`, for `return error_info_raise(...)`.
HRESULT error_info_raise(HRESULT code, const ErrorFields& f);
// Takes this thread's error information, leaving none (S_FALSE and null
// when there is none).
HRESULT error_info_get(ErrorInfo** out);

// The texts of an ErrorInfo as UTF-8 (for callers that show them).
ErrorFields error_info_fields(ErrorInfo* e);

// In-process server libraries carry their own copy of this layer; when the
// loader finds `zvk_com_attach` in one it hands it this table, so error
// information set inside the library lands in the loading program's slot.
struct ModuleLink {
    void (*set)(ErrorInfo*);      // adds its own reference
    HRESULT (*get)(ErrorInfo**);  // as error_info_get
};
const ModuleLink* module_link_of_host();
void module_attach(const ModuleLink* link);

}  // namespace zvk::com
