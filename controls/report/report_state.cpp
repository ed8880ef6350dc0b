// The property state, the indexed lists and both saved forms.
#include "controls/report/report_state.h"

#include <algorithm>
#include <cstring>

#include "platform/com/bstr.h"

namespace zvk::ctl::report {

using namespace zvk::com;

// ---- IndexedStringList ----

HRESULT IndexedStringList::get(int16_t index, std::string* out) const {
    if (index < 0) return kInvalidIndex;
    // Looked up with find, because a read must not add an element to the list.
    auto it = items_.find(index);
    *out = it == items_.end() ? std::string() : it->second;
    return S_OK;
}

HRESULT IndexedStringList::put(int16_t index, std::string_view text) {
    if (index < 0) return kInvalidIndex;
    items_[index] = std::string(text);
    return S_OK;
}

std::vector<std::pair<int16_t, std::string>> IndexedStringList::elements() const {
    std::vector<std::pair<int16_t, std::string>> out;
    for (const auto& [i, t] : items_)
        if (!t.empty()) out.emplace_back(i, t);
    return out;
}

bool IndexedStringList::has_text() const {
    return std::any_of(items_.begin(), items_.end(), [](const auto& e) { return !e.second.empty(); });
}

// ---- the state ----

void ReportState::reset() {
    for (int i = 0; i < kPropCount; ++i) {
        text[i].clear();
        list[i].clear();
        const Family f = kProps[i].family;
        const bool numeric = kProps[i].type != PropType::BSTR && kProps[i].type != PropType::ARRAY &&
                             kProps[i].type != PropType::CURSOR;
        // The table's default goes only to numeric properties of the plain and synonym families;
        // texts, arrays, cursors and the numeric properties of other families get 0.
        num[i] = (numeric && (f == Family::plain || f == Family::synonym)) ? kProps[i].def : 0;
    }
    pending_selection.clear();
}

namespace {

// Exchanges the settings of s and block.
void swap_settings(ReportState& s, ReportSettings& b) {
    // Position i of a block array belongs to the property at position i of the matching kBlock
    // list, so both must stay in step. num[0] is pDetailCopies, which is why a fresh
    // ReportSettings has its 1 there.
    for (size_t i = 0; i < std::size(kBlockNumbers); ++i) std::swap(s.num[kBlockNumbers[i]], b.num[i]);
    for (size_t i = 0; i < std::size(kBlockTexts); ++i) std::swap(s.text[kBlockTexts[i]], b.text[i]);
    for (size_t i = 0; i < std::size(kBlockLists); ++i) std::swap(s.list[kBlockLists[i]], b.list[i]);
    std::swap(s.pending_selection, b.pending_selection);
    std::swap(s.private_data, b.private_data);
}

}  // namespace

void store_settings(ReportState& s, ReportSettings& block) {
    // The block is emptied before the swap, since whatever it holds at that moment ends up in s.
    // With DetailCopies 3 in s, the block ends with 3 and s with 1.
    block = ReportSettings{};
    swap_settings(s, block);
}

void load_settings(ReportState& s, ReportSettings& block) {
    // The temporary keeps the old settings of s out of the block, where a single swap would leave
    // them; they are destroyed with it on return.
    ReportSettings empty;
    swap_settings(s, empty);  // s now empty, `empty` holds what s had
    swap_settings(s, block);  // s gets the block's, the block the empty set
}

namespace {

// Shifting puts the lowest byte first whatever the host's byte order: 0x00055000 becomes 00 50 05
// 00.
void put_u32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void put_u16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
uint32_t get_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t get_u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// An inch is 2540 HIMETRIC units. Half the divisor is added so that a non-negative extent rounds
// to the nearest unit, and the product is taken in 64 bits so that it cannot overflow. 100 pixels
// give 254048 / 96 = 2646, and pixels_of(2646) gives 255286 / 2540 = 100 again.
int32_t himetric_of(int32_t px) { return int32_t((int64_t(px) * 2540 + kScreenDpi / 2) / kScreenDpi); }
int32_t pixels_of(int32_t hm) { return int32_t((int64_t(hm) * kScreenDpi + 1270) / 2540); }

// Bytes pulled from a stream as they are needed.
class Pull {
  public:
    explicit Pull(Stream* s) : s_(s) {}
    // Makes at least n bytes available from the start (fewer at the
    // stream's end: then false).  A stream error goes to *err.
    bool have(size_t n) {
        // A read may deliver less than was asked, so the loop goes on until n bytes are there, the
        // stream ends or it fails.
        while (buf_.size() < n) {
            uint8_t chunk[4096];
            // Only the missing bytes are asked for, so the stream is not read past n and the
            // buffer grows only with bytes that arrived.
            const size_t want = std::min(sizeof chunk, n - buf_.size());
            uint32_t got = 0;
            HRESULT h = s_->read(chunk, uint32_t(want), &got);
            if (failed(h)) {
                err = h;
                return false;
            }
            if (got == 0) return false;
            buf_.insert(buf_.end(), chunk, chunk + got);
        }
        return true;
    }
    // The pointer holds only until the next have(), which may move the buffer as it grows.
    const uint8_t* data() const { return buf_.data(); }
    size_t size() const { return buf_.size(); }
    HRESULT err = S_OK;

  private:
    Stream* s_;
    std::vector<uint8_t> buf_;
};

// The archive forms' items, read through a window of 1024 bytes.
class Archive {
  public:
    // The window starts with what the caller has already taken from the stream. That must not
    // exceed kWindow, or the room computed in fit() would wrap around.
    Archive(Stream* s, std::vector<uint8_t> first) : s_(s), win_(std::move(first)) {}
    bool byte(uint8_t* v) {
        if (!fit(1)) return false;
        *v = win_[at_++];
        return true;
    }
    bool word(uint16_t* v) {
        if (!fit(2)) return false;
        *v = get_u16(&win_[at_]);
        at_ += 2;
        return true;
    }
    bool dword(uint32_t* v) {
        if (!fit(4)) return false;
        *v = get_u32(&win_[at_]);
        at_ += 4;
        return true;
    }
    // The length is one byte; 0xFF there announces a 16-bit length, and 0xFFFF in that a 32-bit
    // one. A text of 300 bytes starts with FF 2C 01.
    bool text(std::string* out) {
        uint8_t b;
        if (!byte(&b)) return false;
        uint32_t n = b;
        if (b == 0xFF) {
            uint16_t w;
            if (!word(&w)) return false;
            n = w;
            if (w == 0xFFFF && !dword(&n)) return false;
        }
        if (!fit(n)) return false;
        out->assign(reinterpret_cast<const char*>(&win_[at_]), n);
        at_ += n;
        return true;
    }
    HRESULT err = S_OK;

  private:
    static constexpr size_t kWindow = 1024;
    // Makes n unread bytes available from at_ on. Callers take their address in win_ only
    // afterwards, since a refill moves the data and sets at_ back to 0.
    bool fit(size_t n) {
        if (win_.size() - at_ >= n) return true;
        // A longer item can never fit the window. err stays S_OK here, so load_archive reports
        // E_FAIL.
        if (n > kWindow) return false;
        // With 100 bytes in the window and 98 of them used, the last 2 move to the front and up to
        // 1022 are read in behind them.
        win_.erase(win_.begin(), win_.begin() + ptrdiff_t(at_));
        at_ = 0;
        const size_t room = kWindow - win_.size();
        if (room > 0) {
            std::vector<uint8_t> more(room);
            uint32_t got = 0;
            HRESULT h = s_->read(more.data(), uint32_t(room), &got);
            if (failed(h)) {
                err = h;
                return false;
            }
            win_.insert(win_.end(), more.begin(), more.begin() + got);
        }
        return win_.size() >= n;
    }
    Stream* s_;
    std::vector<uint8_t> win_;
    size_t at_ = 0;
};

HRESULT load_archive(ReportState& s, Archive& a, bool with_version, int32_t* w, int32_t* h) {
    auto fail = [&] { return failed(a.err) ? a.err : E_FAIL; };
    uint32_t v, width, height, ignored;
    if (with_version && !a.dword(&v)) return fail();
    // The extent is handed out as stored, without the pixels_of conversion that load_binary
    // applies to the block's header.
    if (!a.dword(&width) || !a.dword(&height) || !a.dword(&ignored)) return fail();
    *w = int32_t(width);
    *h = int32_t(height);
    auto txt = [&](PropIndex p) { return a.text(&s.text[p]); };
    auto wrd = [&](PropIndex p) {
        uint16_t x;
        if (!a.word(&x)) return false;
        // A 16-bit item fills an enumeration's low half; the upper stays 0.
        s.num[p] = kProps[p].type == PropType::ENUM ? int32_t(x) : int32_t(int16_t(x));
        return true;
    };
    auto boo = [&](PropIndex p) {
        uint8_t x;
        if (!a.byte(&x)) return false;
        s.num[p] = x != 0 ? 1 : 0;
        return true;
    };
    // The order of this chain is the format itself. It stops at the first item that cannot be
    // read: earlier properties stay changed, later ones keep their values.
    bool ok = txt(pReportFileName) && wrd(pDestination) && wrd(pWindowLeft) && wrd(pWindowTop) &&
              wrd(pWindowWidth) && wrd(pWindowHeight) && txt(pWindowTitle) && wrd(pWindowBorderStyle) &&
              boo(pWindowControlBox) && boo(pWindowMaxButton) && boo(pWindowMinButton) &&
              wrd(pCopiesToPrinter) && txt(pPrintFileName) && wrd(pPrintFileType) && txt(pSelectionFormula) &&
              txt(pGroupSelectionFormula) && txt(pConnect) && txt(pUserName) && wrd(pReportSource) &&
              txt(pBoundReportHeading) && boo(pBoundReportFooter);
    // The closing text belongs to no property and is dropped, but the load fails when it cannot be
    // read.
    if (ok && with_version) {
        std::string ignored_text;
        ok = txt(pSQLQuery) && boo(pDiscardSavedData) && boo(pWindowControls) && txt(pPrinterDriver) &&
             txt(pPrinterName) && txt(pPrinterPort) && wrd(pDetailCopies) && wrd(pPrinterStartPage) &&
             wrd(pPrinterStopPage) && wrd(pPrinterCollation) && wrd(pWindowState) && wrd(pMarginLeft) &&
             wrd(pMarginRight) && wrd(pMarginTop) && wrd(pMarginBottom) && boo(pPrintFileUseRptNumberFmt) &&
             boo(pPrintFileUseRptDateFmt) && txt(pPrintFileCharSepSeparator) && txt(pPrintFileCharSepQuote) &&
             txt(pEMailSubject) && txt(pEMailMessage) && txt(pEMailToList) && txt(pEMailCCList) &&
             a.text(&ignored_text);
    }
    return ok ? S_OK : fail();
}

}  // namespace

std::vector<uint8_t> save_binary(const ReportState& s, int32_t width_px, int32_t height_px) {
    std::vector<uint8_t> b;
    put_u32(b, kGeneration);
    // This zero and the two fillers after it are what load_binary checks to tell the block from
    // the archive forms.
    put_u32(b, 0);
    put_u32(b, 0xBADDFADD);
    put_u32(b, 0xBADDFADD);
    put_u32(b, uint32_t(himetric_of(width_px)));
    put_u32(b, uint32_t(himetric_of(height_px)));
    for (const ScalarField& f : kScalarRecord) {
        if (f.width == 2)
            put_u16(b, uint16_t(s.num[f.prop]));
        else
            put_u32(b, uint32_t(s.num[f.prop]));
    }
    b.push_back(s.num[pProgressDialog] != 0 ? 1 : 0);
    put_u16(b, uint16_t(s.num[pPrintFileLinesPerPage]));
    for (PropIndex p : kPreviewSwitches) b.push_back(s.num[p] != 0 ? 1 : 0);
    std::vector<uint8_t> area;
    for (uint16_t slot : kTextSlots) {
        // The reserved slot is written with length 0, because a slot is known by its position
        // alone and leaving it out would shift those behind it.
        const std::string* t = slot == kReservedSlot ? nullptr : &s.text[slot];
        if (!t || t->empty()) {
            put_u32(area, 0);
            continue;
        }
        // The text "abc" is written as length 4, its three bytes and a zero.
        put_u32(area, uint32_t(t->size() + 1));
        area.insert(area.end(), t->begin(), t->end());
        area.push_back(0);
    }
    put_u32(b, uint32_t(area.size()));
    b.insert(b.end(), area.begin(), area.end());
    return b;
}

HRESULT load_binary(ReportState& s, Stream* stream, int32_t* width_px, int32_t* height_px) {
    if (!stream) return E_POINTER;
    Pull in(stream);
    // The result is ignored because a whole archive may be shorter than 100 bytes; only a stream
    // error ends the load here.
    in.have(100);
    if (failed(in.err)) return in.err;
    if (in.size() < 20) return E_FAIL;
    const uint32_t v0 = get_u32(in.data()), v1 = get_u32(in.data() + 4), v2 = get_u32(in.data() + 8),
                   v3 = get_u32(in.data() + 12);
    constexpr uint32_t kFiller = 0xBADDFADD;
    // Without a version the archive opens with width, height and the ignored value, so the third
    // word is 0; with one, all of these sit a word later and the fourth is 0.
    if (v0 != 0 && v0 != 0x00040005 && v1 != 0 && v2 == 0 && v3 != 0) {
        // The stream has already moved past the bytes pulled so far, so they are handed on as the
        // start of the archive's window.
        Archive a(stream, std::vector<uint8_t>(in.data(), in.data() + in.size()));
        return load_archive(s, a, false, width_px, height_px);
    }
    if (v0 == 0x00040005 && v1 != 0 && v2 != 0 && v3 == 0) {
        Archive a(stream, std::vector<uint8_t>(in.data(), in.data() + in.size()));
        return load_archive(s, a, true, width_px, height_px);
    }
    size_t l_at, slots;
    if (v1 != 0 || v2 != kFiller || v3 != kFiller) return E_UNEXPECTED;
    switch (v0) {
    // The fixed part ends at 24 + 64 = 88; ProgressDialog and the lines per page add 3 bytes (91),
    // the twelve switches another 12 (103).
    case 0x00040006: l_at = 88, slots = 19; break;
    case 0x00050000: l_at = 91, slots = 26; break;
    case 0x00050002: l_at = 91, slots = 27; break;
    case kGeneration: l_at = 103, slots = 28; break;
    default: return E_UNEXPECTED;
    }
    // The fixed fields read below all lie before l_at, so this one check covers their offsets.
    if (!in.have(l_at + 4)) return failed(in.err) ? in.err : E_FAIL;
    const uint8_t* d = in.data();
    *width_px = pixels_of(int32_t(get_u32(d + 16)));
    *height_px = pixels_of(int32_t(get_u32(d + 20)));
    size_t at = 24;
    for (const ScalarField& f : kScalarRecord) {
        s.num[f.prop] = f.width == 2 ? int32_t(int16_t(get_u16(d + at))) : int32_t(get_u32(d + at));
        at += f.width;
    }
    // Fields that a generation lacks are not touched and keep the value s came with.
    if (v0 != 0x00040006) {
        s.num[pProgressDialog] = d[88];
        s.num[pPrintFileLinesPerPage] = int16_t(get_u16(d + 89));
    }
    if (v0 == kGeneration)
        for (size_t i = 0; i < 12; ++i) s.num[kPreviewSwitches[i]] = d[91 + i];
    // The text area: its length is the stream's word, so it is pulled in
    // as it comes and never allocated ahead of the bytes that back it.
    const uint64_t area_len = get_u32(d + l_at);
    const size_t start = l_at + 4;
    if (!in.have(start + area_len)) return failed(in.err) ? in.err : E_FAIL;
    // Taken after the last have(), which may have moved the buffer; d is no longer valid from here
    // on.
    const uint8_t* area = in.data() + start;
    size_t pos = 0;
    for (size_t i = 0; i < slots; ++i) {
        // pos never exceeds area_len, so these subtractions cannot wrap, and comparing n with what
        // is left avoids a sum that might.
        if (area_len - pos < 4) return E_FAIL;
        const uint32_t n = get_u32(area + pos);
        pos += 4;
        if (n > area_len - pos) return E_FAIL;
        if (kTextSlots[i] != kReservedSlot && n > 0) {
            const char* t = reinterpret_cast<const char*>(area + pos);
            // The text ends at the first zero within its n bytes; a slot without a zero is taken
            // whole.
            s.text[kTextSlots[i]].assign(t, strnlen(t, n));
        }
        pos += n;
    }
    return S_OK;
}

// ---- the property bag ----

namespace {

// The saved properties in the bag's order, with the value a save without
// the all-properties flag leaves out (texts: when empty).
struct BagRow {
    PropIndex prop;
    // Only save_bag compares with this value; load_bag never puts it into the state.
    int32_t test;
};
constexpr BagRow kBagOrder[] = {
    {pReportFileName, 0}, {pDestination, 0}, {pWindowLeft, 100}, {pWindowTop, 100}, {pWindowWidth, 490},
    {pWindowHeight, 300}, {pWindowTitle, 0}, {pWindowBorderStyle, 2}, {pWindowControlBox, 1},
    {pWindowMaxButton, 1}, {pWindowMinButton, 1}, {pCopiesToPrinter, 1}, {pPrintFileName, 0},
    {pPrintFileType, 0}, {pSelectionFormula, 0}, {pGroupSelectionFormula, 0}, {pConnect, 0}, {pUserName, 0},
    {pReportSource, 0}, {pBoundReportHeading, 0}, {pBoundReportFooter, 0},
    // from 0x00040005
    {pSQLQuery, 0}, {pDiscardSavedData, 0}, {pWindowControls, 1}, {pPrinterDriver, 0}, {pPrinterName, 0},
    {pPrinterPort, 0}, {pDetailCopies, 1}, {pPrinterStartPage, 0}, {pPrinterStopPage, 0},
    {pPrinterCollation, 2}, {pWindowState, 0}, {pMarginLeft, 0}, {pMarginRight, 0}, {pMarginTop, 0},
    {pMarginBottom, 0}, {pPrintFileUseRptNumberFmt, 0}, {pPrintFileUseRptDateFmt, 0},
    {pPrintFileCharSepSeparator, 0}, {pPrintFileCharSepQuote, 0}, {pEMailSubject, 0}, {pEMailMessage, 0},
    {pEMailToList, 0}, {pEMailCCList, 0},
    // from 0x00050000
    {pProgressDialog, 1}, {pExchangeProfile, 0}, {pExchangePassword, 0}, {pExchangeFolder, 0},
    {pPrintFileODBCSource, 0}, {pPrintFileODBCUser, 0}, {pPrintFileODBCPassword, 0},
    {pPrintFileODBCTable, 0}, {pPrintFileLinesPerPage, 0},
    // from 0x00050002
    {pReportTitle, 0},
    // from 0x00055000
    {pGridSource, 0}, {pWindowShowGroupTree, 0}, {pWindowAllowDrillDown, 0}, {pWindowShowNavigationCtls, 1},
    {pWindowShowCancelBtn, 1}, {pWindowShowPrintBtn, 1}, {pWindowShowExportBtn, 1}, {pWindowShowZoomCtl, 1},
    {pWindowShowCloseBtn, 0}, {pWindowShowProgressCtls, 1}, {pWindowShowSearchBtn, 0},
    {pWindowShowPrintSetupBtn, 0}, {pWindowShowRefreshBtn, 0},
};
// Where each version's group begins in kBagOrder, and the version above
// which it is read.
struct BagGroup {
    size_t first;
    uint32_t above;
};
// Each limit is one below the version that brought the group, so 0x00050000 passes 0x0004FFFF but
// not 0x00050001 and reads rows 0 to 52.
constexpr BagGroup kBagGroups[] = {{0, 0}, {21, 0x00040004}, {44, 0x0004FFFF}, {53, 0x00050001}, {54, 0x00054FFF}};
constexpr size_t kBagCount = sizeof kBagOrder / sizeof kBagOrder[0];
// A row added or removed also shifts the first indexes of the groups behind it, which have to be
// changed along with this count.
static_assert(kBagCount == 67);

bool is_text(PropIndex p) { return kProps[p].type == PropType::BSTR; }

}  // namespace

HRESULT save_bag(const ReportState& s, PropertyBag* bag, bool save_all) {
    if (!bag) return E_POINTER;
    // The version is written even when every property is left out, since load_bag takes a missing
    // one as 0 and then reads only the first group.
    Variant version = variant_i4(int32_t(kGeneration));
    if (HRESULT h = bag->write(u"_Version", &version); failed(h)) return h;
    for (const BagRow& r : kBagOrder) {
        const std::u16string name = utf8_to_utf16(kProps[r.prop].name);
        ScopedVariant v;
        if (is_text(r.prop)) {
            if (!save_all && s.text[r.prop].empty()) continue;
            static_cast<Variant&>(v) = variant_bstr(utf8_to_utf16(s.text[r.prop]));
        } else {
            if (!save_all && s.num[r.prop] == r.test) continue;
            if (kProps[r.prop].type == PropType::BOOL) {
                v.vt = VT_BOOL;
                v.boolean = int16_t(s.num[r.prop]);
            } else {
                static_cast<Variant&>(v) = variant_i2(int16_t(s.num[r.prop]));
            }
        }
        // The first failed write ends the save; what was written before it stays in the bag.
        if (HRESULT h = bag->write(name.c_str(), &v); failed(h)) return h;
    }
    return S_OK;
}

void load_bag(ReportState& s, PropertyBag* bag, Unknown* error_log) {
    if (!bag) return;
    uint32_t version = 0;
    {
        ScopedVariant v;
        // The type set before a read tells the bag which type is wanted. A version that comes back
        // as another type counts as 0.
        v.vt = VT_I4;
        if (succeeded(bag->read(u"_Version", &v, error_log)) && v.vt == VT_I4) version = uint32_t(v.i4);
    }
    for (size_t g = 0; g < std::size(kBagGroups); ++g) {
        // The limits rise from group to group, so the first one not passed ends the load.
        if (g > 0 && version <= kBagGroups[g].above) break;
        const size_t end = g + 1 < std::size(kBagGroups) ? kBagGroups[g + 1].first : kBagCount;
        for (size_t i = kBagGroups[g].first; i < end; ++i) {
            const PropIndex p = kBagOrder[i].prop;
            const std::u16string name = utf8_to_utf16(kProps[p].name);
            ScopedVariant v;
            if (is_text(p)) {
                v.vt = VT_BSTR;
                if (failed(bag->read(name.c_str(), &v, error_log)) || v.vt != VT_BSTR) continue;
                std::string t = utf16_to_utf8(bstr_view(v.bstr));
                // An empty text in the bag does not replace what s already holds.
                if (!t.empty()) s.text[p] = std::move(t);
                continue;
            }
            const bool boolean = kProps[p].type == PropType::BOOL;
            v.vt = boolean ? VT_BOOL : VT_I2;
            if (failed(bag->read(name.c_str(), &v, error_log))) continue;
            // Either type is accepted whichever was asked for; a value of another type leaves the
            // property alone.
            if (v.vt == VT_BOOL)
                s.num[p] = v.boolean;
            else if (v.vt == VT_I2)
                s.num[p] = v.i2;  // enumerations: sign-extended
        }
    }
}

}  // namespace zvk::ctl::report
