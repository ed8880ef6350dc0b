// Property bags: a container keeps an object's properties as named values
// (in a text form, say) and hands the object a bag to read them from or
// write them to (PersistPropertyBag).  make_memory_property_bag gives a
// bag in memory that keeps its values in the order they were first
// written, for containers and tests.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/com/object.h"
#include "platform/com/variant.h"

namespace zvk::com {

inline constexpr Guid IID_IPropertyBag = guid("{55272A00-42CB-11CE-8135-00AA004BB851}");
inline constexpr Guid IID_IPersistPropertyBag = guid("{37D84F60-42CB-11CE-8135-00AA004BB851}");

class PropertyBag : public Unknown {
  public:
    static constexpr Guid iid = IID_IPropertyBag;
    // Reads the value named `name` into *value.  The caller sets value->vt
    // to the type it wants (VT_EMPTY: as stored); the bag converts.
    // E_INVALIDARG when the bag has no such value, a conversion's failure
    // when it cannot be given as that type.  error_log may be null.
    virtual HRESULT read(const char16_t* name, Variant* value, Unknown* error_log) = 0;
    // Writes (or replaces) the value named `name`, a copy of *value.
    virtual HRESULT write(const char16_t* name, const Variant* value) = 0;
};

class PersistPropertyBag : public Unknown {
  public:
    static constexpr Guid iid = IID_IPersistPropertyBag;
    virtual HRESULT get_class_id(Guid* out) = 0;
    virtual HRESULT init_new() = 0;
    virtual HRESULT load(PropertyBag* bag, Unknown* error_log) = 0;
    // save_all: write every property, also those at their defaults.
    virtual HRESULT save(PropertyBag* bag, bool clear_dirty, bool save_all) = 0;
};

// A bag in memory.  Names compare without regard to case.  A bag may be
// told to refuse writes after a number of them (fail_writes_after), so
// that a caller's handling of a failing write can be seen.
class MemoryPropertyBag : public Object<PropertyBag> {
  public:
    ~MemoryPropertyBag() override;
    HRESULT read(const char16_t* name, Variant* value, Unknown* error_log) override;
    HRESULT write(const char16_t* name, const Variant* value) override;

    // The values in the order they were first written.
    const std::vector<std::pair<std::u16string, Variant>>& values() const { return values_; }
    // After this many more successful writes, writes fail with STG_E_MEDIUMFULL
    // (negative: never).
    int fail_writes_after = -1;

  private:
    std::vector<std::pair<std::u16string, Variant>> values_;
};

Ref<MemoryPropertyBag> make_memory_property_bag();

}  // namespace zvk::com
