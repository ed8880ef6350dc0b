// What a property browser asks an object about its properties: the page
// that edits one, the values to offer in a list (PerPropertyBrowsing), and
// the heading it is listed under (CategorizeProperties).
#pragma once
#include <string>
#include <vector>

#include "platform/com/dispatch.h"

namespace zvk::com {

inline constexpr Guid IID_IPerPropertyBrowsing = guid("{376BD3AA-3845-101B-84ED-08002B2EC713}");
inline constexpr Guid IID_ICategorizeProperties = guid("{4D07FC10-F931-11CE-B001-00AA006884E5}");

// No property page edits this property.
constexpr HRESULT PERPROP_E_NOPAGEAVAILABLE = hr(0x80040200);

class PerPropertyBrowsing : public Unknown {
  public:
    static constexpr Guid iid = IID_IPerPropertyBrowsing;
    virtual HRESULT get_display_string(DispId id, Bstr* out) = 0;
    virtual HRESULT map_property_to_page(DispId id, Guid* out) = 0;
    // The texts to offer and a cookie for each (the two lists are as long).
    virtual HRESULT get_predefined_strings(DispId id, std::vector<std::u16string>* strings,
                                           std::vector<uint32_t>* cookies) = 0;
    virtual HRESULT get_predefined_value(DispId id, uint32_t cookie, Variant* out) = 0;
};

// Categories: the standard ones are negative, an object's own positive.
constexpr int32_t PROPCAT_Misc = -2;
constexpr int32_t PROPCAT_Behavior = -6;
constexpr int32_t PROPCAT_Data = -7;

class CategorizeProperties : public Unknown {
  public:
    static constexpr Guid iid = IID_ICategorizeProperties;
    virtual HRESULT map_property_to_category(DispId id, int32_t* out) = 0;
    virtual HRESULT get_category_name(int32_t category, uint32_t lcid, Bstr* out) = 0;
};

}  // namespace zvk::com
