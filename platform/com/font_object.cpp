// The font object: its members, its description and its persisted data.
#include "platform/com/font_object.h"

#include <cmath>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/control.h"
#include "platform/com/dispatch_table.h"
#include "platform/com/storage.h"
#include "platform/com/variant.h"

namespace zvk::com {

namespace {

// Implements a font whose description can be replaced whole, changed one property at a time by
// name, or loaded from and saved to a stream. Property puts edit a copy and finish in set_desc, so
// both ways of changing it share one validity check and mark the font dirty. Loading applies the
// same check but leaves the font clean. A description can also be read back from a foreign
// automation object that has properties of the same names.
constexpr uint8_t kLayoutVersion = 1;
// Bits of the stored flags byte; load refuses a byte with any other bit set.
constexpr uint8_t kItalic = 2, kUnderline = 4, kStrike = 8;

constexpr ParamInfo kText[] = {{"value", VT_BSTR}};
constexpr ParamInfo kReal[] = {{"value", VT_R8}};
constexpr ParamInfo kBool[] = {{"value", VT_BOOL}};
constexpr ParamInfo kShort[] = {{"value", VT_I2}};

// Font::call switches on these DISPIDs, so the two must change together. Name has DISPID_VALUE,
// which makes it the default member.
constexpr MemberInfo kMembers[] = {
    {"Name", 0, MemberKind::get, VT_BSTR},          {"Name", 0, MemberKind::put, VT_EMPTY, kText},
    {"Size", 2, MemberKind::get, VT_R8},            {"Size", 2, MemberKind::put, VT_EMPTY, kReal},
    {"Bold", 3, MemberKind::get, VT_BOOL},          {"Bold", 3, MemberKind::put, VT_EMPTY, kBool},
    {"Italic", 4, MemberKind::get, VT_BOOL},        {"Italic", 4, MemberKind::put, VT_EMPTY, kBool},
    {"Underline", 5, MemberKind::get, VT_BOOL},     {"Underline", 5, MemberKind::put, VT_EMPTY, kBool},
    {"Strikethrough", 6, MemberKind::get, VT_BOOL}, {"Strikethrough", 6, MemberKind::put, VT_EMPTY, kBool},
    {"Weight", 7, MemberKind::get, VT_I2},          {"Weight", 7, MemberKind::put, VT_EMPTY, kShort},
    {"Charset", 8, MemberKind::get, VT_I2},         {"Charset", 8, MemberKind::put, VT_EMPTY, kShort},
};

// A stream may deliver fewer bytes than asked, so reading goes on until n are there; a read of
// zero bytes means the data ended too early.
HRESULT read_exact(Stream* s, void* buf, uint32_t n) {
    auto* p = static_cast<uint8_t*>(buf);
    while (n > 0) {
        uint32_t got = 0;
        HRESULT h = s->read(p, n, &got);
        if (failed(h)) return h;
        if (got == 0) return STG_E_READFAULT;
        p += got;
        n -= got;
    }
    return S_OK;
}

class Font final : public TableObject<Font, FontObject, PersistStreamInit> {
  public:
    static constexpr ClassInfo kClass{guid("{6D3F1B27-94A2-4C05-8E61-2B7A0C9D3E14}"), "ZvkFont", kMembers};
    // The counter is borrowed and must outlive the font; null means no counting.
    Font(FontDesc d, std::atomic<int>* live) : d_(std::move(d)), live_(live) {
        if (live_) ++*live_;
    }
    ~Font() override {
        if (live_) --*live_;
    }

    // ---- FontObject ----
    FontDesc desc() const override { return d_; }
    // A refused description leaves both the font and its dirty mark as they were.
    HRESULT set_desc(const FontDesc& d) override {
        if (!font_desc_valid(d)) return E_INVALIDARG;
        d_ = d;
        dirty_ = true;
        return S_OK;
    }

    // ---- PersistStreamInit ----
    HRESULT get_class_id(Guid* out) override {
        if (!out) return E_POINTER;
        *out = kFontClsid;
        return S_OK;
    }
    HRESULT is_dirty() override { return dirty_ ? S_OK : S_FALSE; }
    HRESULT load(Stream* s) override {
        if (!s) return E_POINTER;
        // The fixed part, low byte first: version at 0, charset at 1, flags at 3, weight at 4,
        // size at 6, name length at 10. The name's bytes follow. save must write the same layout.
        uint8_t head[11];
        HRESULT h = read_exact(s, head, sizeof head);
        if (failed(h)) return h;
        FontDesc d;
        d.charset = uint16_t(head[1] | (head[2] << 8));
        const uint8_t flags = head[3];
        d.weight = uint16_t(head[4] | (head[5] << 8));
        // Example: bytes 44 42 01 00 (hex) give 82500, a size of 8.25.
        d.size = uint32_t(head[6]) | (uint32_t(head[7]) << 8) | (uint32_t(head[8]) << 16) | (uint32_t(head[9]) << 24);
        d.italic = flags & kItalic;
        d.underline = flags & kUnderline;
        d.strikethrough = flags & kStrike;
        std::string name(head[10], '\0');
        if (!name.empty()) {
            h = read_exact(s, name.data(), uint32_t(name.size()));
            if (failed(h)) return h;
        }
        d.name = std::move(name);
        // Everything was read into locals, so a refused or broken record leaves the font
        // unchanged, though the stream has moved on.
        if (head[0] != kLayoutVersion || (flags & ~(kItalic | kUnderline | kStrike)) || !font_desc_valid(d))
            return STG_E_READFAULT;
        d_ = std::move(d);
        dirty_ = false;
        return S_OK;
    }
    HRESULT save(Stream* s, bool clear_dirty) override {
        if (!s) return E_POINTER;
        std::vector<uint8_t> b;
        b.push_back(kLayoutVersion);
        b.push_back(uint8_t(d_.charset));
        b.push_back(uint8_t(d_.charset >> 8));
        b.push_back(uint8_t((d_.italic ? kItalic : 0) | (d_.underline ? kUnderline : 0) |
                            (d_.strikethrough ? kStrike : 0)));
        b.push_back(uint8_t(d_.weight));
        b.push_back(uint8_t(d_.weight >> 8));
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(d_.size >> (8 * i)));
        // The length fits one byte because font_desc_valid allows at most 255.
        b.push_back(uint8_t(d_.name.size()));
        b.insert(b.end(), d_.name.begin(), d_.name.end());
        uint32_t written = 0;
        HRESULT h = s->write(b.data(), uint32_t(b.size()), &written);
        if (failed(h)) return h;
        // A short write counts as a failure and leaves the dirty mark alone.
        if (written != b.size()) return STG_E_MEDIUMFULL;
        if (clear_dirty) dirty_ = false;
        return S_OK;
    }
    // Exact rather than an upper bound: the 11 fixed bytes plus the name, as save writes them.
    HRESULT get_size_max(uint64_t* out) override {
        if (!out) return E_POINTER;
        *out = 11 + d_.name.size();
        return S_OK;
    }
    HRESULT init_new() override {
        d_ = FontDesc();
        dirty_ = false;
        return S_OK;
    }

    // ---- members ----
    HRESULT call(const MemberInfo& m, CallArgs& a, Variant* result, ExcepInfo*) override {
        const bool put = m.kind == MemberKind::put;
        // Puts change this copy, and set_desc at the end checks it, so a bad value never reaches
        // the font.
        FontDesc d = d_;
        switch (m.dispid) {
        case 0:
            if (!put) {
                *result = variant_bstr(utf8_to_utf16(d_.name));
                return S_OK;
            }
            d.name = utf16_to_utf8(bstr_view(a[0].bstr));
            break;
        case 2:
            if (!put) {
                result->vt = VT_R8;
                // Sizes are kept in ten-thousandths: 82500 reads as 8.25.
                result->r8 = d_.size / 10000.0;
                return S_OK;
            }
            // Written as a negated comparison so that NaN is refused too.
            if (!(a[0].r8 > 0) || a[0].r8 * 10000.0 > kFontMaxSize) return E_INVALIDARG;
            d.size = uint32_t(std::lround(a[0].r8 * 10000.0));
            // A tiny positive size such as 0.00001 rounds to 0 and is raised to 1, the smallest
            // valid value.
            if (d.size == 0) d.size = 1;
            break;
        // Bold has no field of its own but is a view of the weight: 600 and above reads as true,
        // while a put stores 700 or 400. Putting true on a weight of 900 therefore lowers it to
        // 700.
        case 3:
            if (!put) {
                *result = variant_bool(d_.weight >= 600);
                return S_OK;
            }
            d.weight = a[0].boolean != VARIANT_FALSE ? 700 : 400;
            break;
        case 4:
        case 5:
        case 6: {
            bool& flag = m.dispid == 4 ? d.italic : m.dispid == 5 ? d.underline : d.strikethrough;
            if (!put) {
                *result = variant_bool(flag);
                return S_OK;
            }
            flag = a[0].boolean != VARIANT_FALSE;
            break;
        }
        case 7:
        case 8: {
            uint16_t& v = m.dispid == 7 ? d.weight : d.charset;
            if (!put) {
                *result = variant_i2(int16_t(v));
                return S_OK;
            }
            // VT_I2 is signed, so negative values are refused before the cast would turn them into
            // large ones. A weight of 0 passes here and is refused by set_desc.
            if (a[0].i2 < 0) return E_INVALIDARG;
            v = uint16_t(a[0].i2);
            break;
        }
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
        return set_desc(d);
    }

  private:
    FontDesc d_;
    std::atomic<int>* live_;
    bool dirty_ = false;
};

}  // namespace

// The name limit counts UTF-8 bytes, not characters.
bool font_desc_valid(const FontDesc& d) {
    return d.name.size() <= 255 && d.name.find('\0') == std::string::npos && d.size >= 1 &&
           d.size <= kFontMaxSize && d.weight >= 1 && d.weight <= 1000;
}

HRESULT font_create(const FontDesc& d, Dispatch** out, std::atomic<int>* live) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The constructor does not check, so an invalid description has to be stopped here.
    if (!font_desc_valid(d)) return E_INVALIDARG;
    *out = make<Font>(d, live).detach();
    return S_OK;
}

bool font_desc_of(Dispatch* font, FontDesc* out) {
    if (!font || !out) return false;
    // A font that answers FontObject gives its description directly, without conversions or
    // rounding.
    if (Ref<FontObject> ours = query<FontObject>(font)) {
        *out = ours->desc();
        return true;
    }
    // Looks up the name, reads the property and converts it to vt; a failure at any step gives
    // false, and the caller decides whether that matters.
    auto get = [&](const char16_t* name, VarType vt, Variant* v) {
        DispId id = DISPID_UNKNOWN;
        const char16_t* names[] = {name};
        if (failed(font->get_ids_of_names(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return false;
        ScopedVariant got;
        DispParams none;
        if (failed(font->invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &got, nullptr,
                                nullptr)))
            return false;
        return succeeded(variant_change_type(v, &got, 0, vt));
    };
    FontDesc d;
    ScopedVariant name, size, bold, italic, underline, strike, weight, charset;
    // Only the name is required; any other property that is absent or out of range keeps its
    // FontDesc default.
    if (!get(u"Name", VT_BSTR, &name)) return false;
    d.name = utf16_to_utf8(bstr_view(name.bstr));
    // Cut to the limit so that a long foreign name does not fail the final check.
    if (d.name.size() > 255) d.name.resize(255);
    if (get(u"Size", VT_R8, &size) && size.r8 > 0 && size.r8 * 10000.0 <= kFontMaxSize)
        d.size = std::max<uint32_t>(1, uint32_t(std::lround(size.r8 * 10000.0)));
    // Weight is preferred because it is finer than Bold, which is asked only when Weight is absent
    // or outside 1 to 1000.
    if (get(u"Weight", VT_I2, &weight) && weight.i2 >= 1 && weight.i2 <= 1000)
        d.weight = uint16_t(weight.i2);
    else if (get(u"Bold", VT_BOOL, &bold))
        d.weight = bold.boolean != VARIANT_FALSE ? 700 : 400;
    if (get(u"Charset", VT_I2, &charset) && charset.i2 >= 0) d.charset = uint16_t(charset.i2);
    if (get(u"Italic", VT_BOOL, &italic)) d.italic = italic.boolean != VARIANT_FALSE;
    if (get(u"Underline", VT_BOOL, &underline)) d.underline = underline.boolean != VARIANT_FALSE;
    if (get(u"Strikethrough", VT_BOOL, &strike)) d.strikethrough = strike.boolean != VARIANT_FALSE;
    // Still needed for what was not filtered above, such as a null character inside the name; *out
    // is then left unchanged.
    if (!font_desc_valid(d)) return false;
    *out = d;
    return true;
}

}  // namespace zvk::com
