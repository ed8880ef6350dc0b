// The test control's members, state, face and input.
#include "controls/testctl/test_control.h"

#include <cstring>
#include <string>

#include "controls/base/control_base.h"
#include "platform/com/bstr.h"
#include "platform/ui/messages.h"

namespace zvk::ctl::testctl {

using namespace zvk::com;

// Implements one control class that serves four CLSIDs; the stored CLSID decides where they
// differ, in misc_status and windowed. Automation calls arrive in call, while mouse, space bar and
// mnemonic input all end in click. A property write compares, asks through request_edit, stores,
// then reports through changed, in that order. Painting reads only the caption, the value and the
// ambient colours and font, and save_state and load_state carry the four properties as bytes.
// Controls and factories count themselves in g_objects, which DllCanUnloadNow reads together with
// g_locks.
std::atomic<int> g_objects{0};
std::atomic<int> g_locks{0};

namespace {

constexpr ParamInfo kText[] = {{"value", VT_BSTR}};
constexpr ParamInfo kBool[] = {{"value", VT_BOOL}};
constexpr ParamInfo kI4[] = {{"value", VT_I4}};
constexpr ParamInfo kRaise[] = {{"Count", VT_I4}, {"Text", VT_BSTR}};

// A property takes two rows with one DISPID, a get and a put, so call has to look at the kind as
// well as the DISPID.
constexpr MemberInfo kMembers[] = {
    {"Value", DISPID_VALUE, MemberKind::get, VT_BOOL},
    {"Value", DISPID_VALUE, MemberKind::put, VT_EMPTY, kBool},
    {"Caption", DISPID_CAPTION, MemberKind::get, VT_BSTR},
    {"Caption", DISPID_CAPTION, MemberKind::put, VT_EMPTY, kText},
    {"Text", DISPID_TEXT, MemberKind::get, VT_BSTR},
    {"Text", DISPID_TEXT, MemberKind::put, VT_EMPTY, kText},
    {"Number", kDispNumber, MemberKind::get, VT_I4},
    {"Number", kDispNumber, MemberKind::put, VT_EMPTY, kI4},
    {"DoClick", DISPID_DOCLICK, MemberKind::method},
    {"RaiseChange", kDispRaiseChange, MemberKind::method, VT_I4, kRaise},
};
constexpr ClassInfo kMembersInfo{kMembersIid, "IZvkTestControl", kMembers};
static_assert(class_info_valid(kMembersInfo));

// The events, with their parameters in call order (Text first).
constexpr ParamInfo kChange[] = {{"Text", VT_BSTR}, {"Count", VT_I4}, {"Answer", VT_BYREF | VT_I4}};
constexpr MemberInfo kEvents[] = {
    {"Click", DISPID_CLICK, MemberKind::method},
    {"Change", kEventChange, MemberKind::method, VT_EMPTY, kChange},
};
constexpr ClassInfo kEventsInfo{kEventsIid, "DZvkTestControlEvents", kEvents};

// Both rows are defaults: the first for calls into the control, the second, marked as a source,
// for the events it fires.
constexpr ImplementedInterface kInterfaces[] = {
    {&kMembersInfo, IMPLTYPEFLAG_FDEFAULT},
    {&kEventsInfo, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
};
constexpr CoClassInfo kCoClasses[] = {
    {kControlClsid, "ZvkTestControl", kInterfaces},
    {kLabelClsid, "ZvkTestLabel", kInterfaces},
    {kInvisibleClsid, "ZvkTestInvisible", kInterfaces},
    {kWindowlessClsid, "ZvkTestWindowless", kInterfaces},
};

const CoClassInfo* coclass_of(const Guid& clsid) {
    for (const CoClassInfo& c : kCoClasses)
        if (c.clsid == clsid) return &c;
    return nullptr;
}

void put_u16(std::vector<uint8_t>* out, uint16_t v) {
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}
void put_u32(std::vector<uint8_t>* out, uint32_t v) {
    // Shifting gives the low byte first whatever the host's byte order: 0x01020304 goes out as 04
    // 03 02 01.
    for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}
// Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more does not shift
// into the sign bit of an int. The caller must have four bytes at p.
uint32_t get_u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

constexpr uint16_t kLayoutVersion = 1;
constexpr int kBox = 13;  // the tick box's side, in pixels

class TestControl final : public ControlBase {
  public:
    TestControl(Unknown* outer, const CoClassInfo& c) : ControlBase(outer, c), clsid_(c.clsid) {
        ++g_objects;
        // The virtual call reaches this class's own init_state, because the base and the members
        // are already constructed here.
        init_state();
    }
    ~TestControl() override { --g_objects; }

    // Reads a[0] and a[1] by the types declared in kMembers without looking at vt, so the
    // arguments must already have those types. Arguments come in declared order. A put that the
    // container refuses still answers S_OK.
    HRESULT call(const MemberInfo& m, CallArgs& a, Variant* result, ExcepInfo*) override {
        const bool put = m.kind == MemberKind::put;
        switch (m.dispid) {
        case DISPID_VALUE:
            if (!put) {
                *result = variant_bool(value_);
                return S_OK;
            }
            return set_value(a[0].boolean != VARIANT_FALSE);
        case DISPID_CAPTION:
            if (!put) {
                *result = variant_bstr(utf8_to_utf16(caption_));
                return S_OK;
            }
            return set_text(DISPID_CAPTION, &caption_, a[0]);
        case DISPID_TEXT:
            if (!put) {
                *result = variant_bstr(utf8_to_utf16(text_));
                return S_OK;
            }
            return set_text(DISPID_TEXT, &text_, a[0]);
        case kDispNumber:
            if (!put) {
                *result = variant_i4(number_);
                return S_OK;
            }
            // Writing the value already held neither asks the container nor notifies it.
            if (a[0].i4 == number_) return S_OK;
            if (!request_edit(kDispNumber)) return S_OK;
            number_ = a[0].i4;
            changed(kDispNumber);
            return S_OK;
        case DISPID_DOCLICK:
            click();
            return S_OK;
        case kDispRaiseChange: {
            // Sinks write through a pointer to this local, so it has to live until fire_event
            // returns. RaiseChange(3, "x") sends args[2] = "x", args[1] = 3 and args[0] = the
            // address of answer.
            int32_t answer = 0;
            // Arguments last first: Answer, Count, Text.
            Variant args[3];
            args[0].vt = VT_BYREF | VT_I4;
            args[0].pi4 = &answer;
            args[1] = variant_i4(a[0].i4);
            args[2] = variant_bstr(bstr_view(a[1].bstr));
            fire_event(kEventChange, args, 3);
            // Only the string needs releasing; the other two hold a plain integer and a pointer to
            // the local.
            variant_clear(&args[2]);
            *result = variant_i4(answer);
            return S_OK;
        }
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

  protected:
    // The freshly initialised state takes 21 bytes: 4 for version and flags, 4 for the number, 4 +
    // 5 for "&Test" and 4 for the empty text's length.
    void save_state(std::vector<uint8_t>* out) override {
        out->clear();
        put_u16(out, kLayoutVersion);
        put_u16(out, value_ ? 1 : 0);
        put_u32(out, uint32_t(number_));
        put_u32(out, uint32_t(caption_.size()));
        out->insert(out->end(), caption_.begin(), caption_.end());
        put_u32(out, uint32_t(text_.size()));
        out->insert(out->end(), text_.begin(), text_.end());
    }

    HRESULT load_state(std::span<const uint8_t> b) override {
        // Twelve bytes reach to the end of the first length; the loop checks for the second one
        // itself.
        if (b.size() < 12 || (b[0] | b[1] << 8) != kLayoutVersion) return E_FAIL;
        const bool value = (b[2] & 1) != 0;
        const int32_t number = int32_t(get_u32(&b[4]));
        size_t at = 8;
        // Everything is parsed into locals, and the members are assigned only after the last
        // check, so no failure leaves a half-loaded control.
        std::string texts[2];
        for (std::string& t : texts) {
            if (b.size() - at < 4) return E_FAIL;
            const uint32_t n = get_u32(&b[at]);
            at += 4;
            // at never passes b.size(), so the subtraction cannot wrap. Comparing n with what
            // remains also avoids a sum that a huge n could overflow.
            if (n > b.size() - at) return E_FAIL;
            t.assign(reinterpret_cast<const char*>(&b[at]), n);
            at += n;
        }
        if (at != b.size()) return E_FAIL;
        value_ = value;
        number_ = number;
        caption_ = std::move(texts[0]);
        text_ = std::move(texts[1]);
        return S_OK;
    }

    void init_state() override {
        value_ = false;
        number_ = 0;
        caption_ = "&Test";
        text_.clear();
    }

    void paint(ui::Canvas& cv, const ui::Rect& r) override {
        const ui::Colour back = ambient_back_colour();
        const ui::Colour fore = ambient_fore_colour();
        cv.fill_rect(r, back);
        // Centres the box vertically: in a height of 24, (24 - 13) / 2 = 5, so it runs from r.top
        // + 5 to r.top + 18.
        const int top = r.top + (r.height() - kBox) / 2;
        const ui::Rect box{r.left + 2, top, r.left + 2 + kBox, top + kBox};
        cv.frame_rect(box, fore);
        if (value_) cv.fill_rect(ui::Rect{box.left + 3, box.top + 3, box.right - 3, box.bottom - 3}, fore);
        // The caption without its "&", the mnemonic underlined.
        std::string shown;
        size_t underline = std::string::npos;
        for (size_t i = 0; i < caption_.size(); ++i) {
            // "&&" shows one "&", a lone "&" at the very end is shown as it is, and only the first
            // single "&" sets the underline. "A&&B&C" gives "A&BC" with underline = 3.
            if (caption_[i] == '&' && i + 1 < caption_.size()) {
                ++i;
                if (caption_[i] != '&' && underline == std::string::npos) underline = shown.size();
            }
            shown += caption_[i];
        }
        const ui::FontSpec font = ambient_font();
        const ui::FontMetrics fm = cv.metrics(font);
        const int tx = box.right + 4;
        const int ty = r.top + (r.height() - fm.height) / 2;
        cv.text(ui::Point{tx, ty}, shown, font, fore, back, false);
        if (underline != std::string::npos) {
            // The line runs between the widths of the text before the letter and the text
            // including it; for "&Test" the first is empty and x0 starts at tx.
            const int x0 = tx + cv.text_width(shown.substr(0, underline), font);
            const int x1 = tx + cv.text_width(shown.substr(0, underline + 1), font);
            cv.line(ui::Point{x0, ty + fm.height - 1}, ui::Point{x1, ty + fm.height - 1}, fore);
        }
    }

    uint32_t misc_status() override {
        uint32_t m = OLEMISC_SETCLIENTSITEFIRST;
        if (clsid_ == kLabelClsid) m |= OLEMISC_ACTSLIKELABEL;
        if (clsid_ == kInvisibleClsid) m |= OLEMISC_INVISIBLEATRUNTIME;
        return m;
    }

    bool windowed() override { return !(clsid_ == kWindowlessClsid); }

    // Scans the caption by the same rules as paint, so the accelerator is the underlined letter.
    // Only the first is reported, and a caption without one gives an empty list.
    ControlInfo control_info() override {
        ControlInfo info;
        for (size_t i = 0; i + 1 < caption_.size(); ++i) {
            if (caption_[i] != '&') continue;
            const char c = caption_[i + 1];
            if (c == '&') {
                ++i;
                continue;
            }
            ControlAccelerator acc;
            // Virtual key codes of letters equal their upper-case ASCII codes, so 't' (116)
            // becomes 84.
            acc.vk = uint32_t(c >= 'a' && c <= 'z' ? c - 32 : c);
            acc.alt = true;
            info.accelerators.push_back(acc);
            break;
        }
        return info;
    }

    void mnemonic() override { click(); }

    bool message(uint32_t msg, ui::WParam w, ui::LParam, ui::LResult* result) override {
        if (msg == ui::WM_LBUTTONDOWN) {
            // The focus is requested before click, so it comes ahead of the Click event. Without a
            // window layer only this step is skipped.
            if (ui::WindowLayer* layer = window_layer()) layer->set_focus(hwnd());
            click();
            *result = 0;
            return true;
        }
        if (msg == ui::WM_KEYDOWN && w == ui::VK_SPACE) {
            click();
            *result = 0;
            return true;
        }
        return false;
    }

    SizeL natural_extent() override { return {himetric_from_pixels(120), himetric_from_pixels(24)}; }

  private:
    HRESULT set_value(bool v) {
        if (v == value_) return S_OK;
        if (!request_edit(DISPID_VALUE)) return S_OK;
        value_ = v;
        changed(DISPID_VALUE);
        return S_OK;
    }

    // The id must be the DISPID of the property kept in field, since the container is asked and
    // told by it. The comparison is made on the stored UTF-8 form.
    HRESULT set_text(DispId id, std::string* field, const Variant& v) {
        std::string s = utf16_to_utf8(bstr_view(v.bstr));
        if (s == *field) return S_OK;
        if (!request_edit(id)) return S_OK;
        *field = std::move(s);
        changed(id);
        return S_OK;
    }

    // Value is settled before Click fires, so sinks read the new state. Click fires even when the
    // container refused the change, because set_value's result is not looked at.
    void click() {
        set_value(!value_);
        fire_event(DISPID_CLICK);
    }

    Guid clsid_;
    bool value_ = false;
    int32_t number_ = 0;
    std::string caption_;
    std::string text_;
};

class Factory final : public Object<ClassFactory> {
  public:
    // A factory counts as a live object too, so a client holding only a class object still keeps
    // DllCanUnloadNow at S_FALSE.
    explicit Factory(const CoClassInfo& c) : class_(c) { ++g_objects; }
    ~Factory() override { --g_objects; }
    HRESULT create_instance(Unknown* outer, const Guid& iid, void** out) override {
        return make_aggregable<TestControl>(outer, iid, out, class_);
    }
    HRESULT lock_server(bool lock) override {
        // Each lock needs its matching unlock, as DllCanUnloadNow tests for exactly zero.
        g_locks += lock ? 1 : -1;
        return S_OK;
    }

  private:
    // Refers into kCoClasses, whose static storage outlives the factories.
    const CoClassInfo& class_;
};

}  // namespace

Ref<ClassFactory> make_factory(const Guid& clsid) {
    const CoClassInfo* c = coclass_of(clsid);
    if (!c) return nullptr;
    return make<Factory>(*c);
}

}  // namespace zvk::ctl::testctl
