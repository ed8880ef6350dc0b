// The grid wrapper: one Dispatch call per accessor.
#include "mwapi/gadgets/table_grid.h"

#include "platform/host_codepage.h"

namespace zvk::mw {

namespace {

// One UTF-16 unit comes out for each byte, so the text keeps its length. The cast keeps a byte
// such as 0xE9 at 233 where char is signed.
std::u16string ansi_to_utf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char c : text) out.push_back(host_ansi_char(std::uint8_t(c)));
    return out;
}

// The way back works unit by unit too: a surrogate pair gives two bytes, not one.
std::string utf16_to_ansi(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) out.push_back(char(host_ansi_byte(c)));
    return out;
}

// Guards each narrowing to the grid's 16-bit numbers: 32767 passes, while 32768 would turn into
// -32768.
bool fits_i2(std::int32_t v) { return v >= -32768 && v <= 32767; }

}  // namespace

// A null grid is allowed: Invoke then answers E_POINTER, so gets give their empty value and puts a
// failure.
CGridCtrl::CGridCtrl(com::Dispatch* grid) : grid_(grid) {
    if (grid_) grid_->add_ref();
}

CGridCtrl::~CGridCtrl() {
    if (grid_) grid_->release();
}

// Gets, puts and method calls all end here. For a put, Automation wants the new value passed as a
// named argument, DISPID_PROPERTYPUT; the one name belongs to args[0], so the value has to be the
// first element. put_id is a local because params only points at it during the call.
com::HRESULT CGridCtrl::Invoke(com::DispId id, std::uint16_t flags, com::Variant* args, std::uint32_t count,
                               com::Variant* result) {
    if (!grid_) return com::E_POINTER;
    com::DispId put_id = com::DISPID_PROPERTYPUT;
    com::DispParams params;
    params.args = args;
    params.arg_count = count;
    if (flags & (com::DISPATCH_PROPERTYPUT | com::DISPATCH_PROPERTYPUTREF)) {
        params.named_ids = &put_id;
        params.named_count = 1;
    }
    // The grid may fill this with strings that the receiver has to free, hence the clear after the
    // call.
    com::ExcepInfo excep;
    const com::HRESULT h = grid_->invoke(id, com::IID_NULL, com::LOCALE_USER_DEFAULT, flags, &params, result,
                                         &excep, nullptr);
    // What the grid says about a refusal is not passed on.
    com::excepinfo_clear(&excep);
    return h;
}

// The grid's own answer stays in result, which frees it, and out gets a converted value that the
// caller must clear if it is a string or an object. A failed conversion counts as a failed get.
// Each get overwrites failed_; puts and method calls leave it alone.
bool CGridCtrl::Get(com::DispId id, com::VarType vt, com::Variant* out, com::Variant* args, std::uint32_t count) {
    com::ScopedVariant result;
    com::HRESULT h = Invoke(id, com::DISPATCH_PROPERTYGET, args, count, &result);
    if (com::succeeded(h)) h = com::variant_change_type(out, &result, 0, vt);
    failed_ = com::failed(h);
    return !failed_;
}

com::HRESULT CGridCtrl::Put(com::DispId id, com::Variant* args, std::uint32_t count) {
    return Invoke(id, com::DISPATCH_PROPERTYPUT, args, count, nullptr);
}

// A 0 may be the grid's value or a failure; only LastFailed tells them apart.
std::int32_t CGridCtrl::GetI2(com::DispId id) {
    com::Variant v;
    if (!Get(id, com::VT_I2, &v)) return 0;
    // Sign-extended.
    return std::int32_t(v.i2);
}

// Without the check 70000 would arrive as 4464 (70000 - 65536).
com::HRESULT CGridCtrl::PutI2(com::DispId id, std::int32_t v) {
    // A number the grid's 16 bits cannot hold is never sent wrapped.
    if (!fits_i2(v)) return com::DISP_E_OVERFLOW;
    com::Variant arg = com::variant_i2(std::int16_t(v));
    return Put(id, &arg, 1);
}

com::HRESULT CGridCtrl::PutI4(com::DispId id, std::int32_t v) {
    com::Variant arg = com::variant_i4(v);
    return Put(id, &arg, 1);
}

bool CGridCtrl::GetBool(com::DispId id) {
    com::Variant v;
    if (!Get(id, com::VT_BOOL, &v)) return false;
    // Automation's true is -1, so the test is against 0, not 1.
    return v.boolean != 0;
}

com::HRESULT CGridCtrl::PutBool(com::DispId id, bool on) {
    com::Variant arg = com::variant_bool(on);
    return Put(id, &arg, 1);
}

std::int32_t CGridCtrl::GetIndexedI4(com::DispId id, std::int32_t index) {
    if (!fits_i2(index)) {
        // Get is not reached for such an index, so the failure is recorded here.
        failed_ = true;
        return 0;
    }
    com::Variant arg = com::variant_i2(std::int16_t(index));
    com::Variant v;
    if (!Get(id, com::VT_I4, &v, &arg, 1)) return 0;
    return v.i4;
}

com::HRESULT CGridCtrl::PutIndexedI4(com::DispId id, std::int32_t index, std::int32_t value) {
    if (!fits_i2(index)) return com::DISP_E_OVERFLOW;
    // Last first: the value, then the index.
    com::Variant args[2] = {com::variant_i4(value), com::variant_i2(std::int16_t(index))};
    // Invoke's named id goes with args[0], the value; the index stays positional.
    return Put(id, args, 2);
}

com::HRESULT CGridCtrl::SetText(std::string_view text) {
    // Owns the string made for the call and frees it on return.
    com::ScopedVariant arg(com::variant_bstr(ansi_to_utf16(text)));
    return Put(grid_dispid::kText, &arg, 1);
}

std::string CGridCtrl::GetText() {
    com::ScopedVariant v;
    if (!Get(grid_dispid::kText, com::VT_BSTR, &v)) return {};
    // The view points into v's string, so the copy is made before v goes.
    return utf16_to_ansi(com::bstr_view(v.bstr));
}

std::string CGridCtrl::GetFontName() {
    com::ScopedVariant v;
    if (!Get(grid_dispid::kFontName, com::VT_BSTR, &v)) return {};
    return utf16_to_ansi(com::bstr_view(v.bstr));
}

com::HRESULT CGridCtrl::SetFontName(std::string_view face) {
    com::ScopedVariant arg(com::variant_bstr(ansi_to_utf16(face)));
    return Put(grid_dispid::kFontName, &arg, 1);
}

float CGridCtrl::GetFontSize() {
    com::Variant v;
    if (!Get(grid_dispid::kFontSize, com::VT_R4, &v)) return 0;
    return v.r4;
}

com::HRESULT CGridCtrl::SetFontSize(float points) {
    com::Variant arg;
    arg.vt = com::VT_R4;
    arg.r4 = points;
    return Put(grid_dispid::kFontSize, &arg, 1);
}

bool CGridCtrl::GetFontBold() { return GetBool(grid_dispid::kFontBold); }
com::HRESULT CGridCtrl::SetFontBold(bool on) { return PutBool(grid_dispid::kFontBold, on); }
bool CGridCtrl::GetFontItalic() { return GetBool(grid_dispid::kFontItalic); }
com::HRESULT CGridCtrl::SetFontItalic(bool on) { return PutBool(grid_dispid::kFontItalic, on); }
bool CGridCtrl::GetFontUnderline() { return GetBool(grid_dispid::kFontUnderline); }
com::HRESULT CGridCtrl::SetFontUnderline(bool on) { return PutBool(grid_dispid::kFontUnderline, on); }

com::Dispatch* CGridCtrl::GetPicture() {
    com::ScopedVariant v;
    if (!Get(grid_dispid::kPicture, com::VT_DISPATCH, &v)) return nullptr;
    com::Dispatch* d = v.disp;
    // v drops its reference on return; this one is the caller's.
    if (d) d->add_ref();
    return d;
}

com::HRESULT CGridCtrl::SetPicture(com::Dispatch* picture) {
    com::ScopedVariant arg(com::variant_dispatch(picture));
    return Put(grid_dispid::kPicture, &arg, 1);
}

com::HRESULT CGridCtrl::InsertRow(std::string_view text, std::int32_t index) {
    if (!fits_i2(index)) return com::DISP_E_OVERFLOW;
    // Last first: the index (an I2 variant), then the text.
    com::ScopedVariant text_arg(com::variant_bstr(ansi_to_utf16(text)));
    // text_arg still owns the string and must outlive the call.
    com::Variant args[2] = {com::variant_i2(std::int16_t(index)), text_arg};
    com::ScopedVariant result;
    const com::HRESULT h = Invoke(grid_dispid::kInsertRow, com::DISPATCH_METHOD, args, 2, &result);
    return h;
}

com::HRESULT CGridCtrl::DeleteRow(std::int32_t index) {
    if (!fits_i2(index)) return com::DISP_E_OVERFLOW;
    com::Variant arg = com::variant_i2(std::int16_t(index));
    // Takes whatever the method returns and clears it; the caller gets only the HRESULT.
    com::ScopedVariant result;
    return Invoke(grid_dispid::kDeleteRow, com::DISPATCH_METHOD, &arg, 1, &result);
}

}  // namespace zvk::mw
