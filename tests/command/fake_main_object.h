// A stand-in for the main program's command object, as an automation
// client sees it: DO (1), XECUTE (2) and the status (4).  The M.Command
// tests register it in the running-object table, in their own process or
// from the program fake_main.
#pragma once
#include <string>

#include "platform/com/dispatch_table.h"

namespace fakemain {

using namespace zvk::com;

struct Settings {
    Variant status = variant_i4(-1);  // what DISPID 4 answers
    bool halted = false;              // XECUTE "HALT" was run
    std::u16string last_command;
    uint32_t last_do_count = 0;
};
inline Settings g_settings;

inline constexpr ParamInfo kXecuteParams[] = {{"line", VT_BSTR}};
inline constexpr ParamInfo kDoParams[] = {{"entry", VT_VARIANT},
                                          {"a1", VT_VARIANT, true},
                                          {"a2", VT_VARIANT, true},
                                          {"a3", VT_VARIANT, true},
                                          {"a4", VT_VARIANT, true}};
inline constexpr MemberInfo kMembers[] = {
    {"DO", 1, MemberKind::method, VT_VARIANT, kDoParams},
    {"XECUTE", 2, MemberKind::method, VT_BSTR, kXecuteParams},
    {"STATUS", 4, MemberKind::get, VT_I4},
};

// XECUTE "w $zv" answers a version; "ERROR" fails as an M error <UNDEF>
// (class 2, code 7) does; "HALT" ends the serving program; anything else
// answers "ran:" and the line.  DO answers the entry and the number of
// arguments, adds 1 to by-reference numbers and puts "changed" into
// by-reference Variants.
class FakeMain final : public TableObject<FakeMain> {
  public:
    static constexpr ClassInfo kClass{IID_IDispatch, "FakeMain", kMembers};
    HRESULT call(const MemberInfo& m, CallArgs& args, Variant* result, ExcepInfo* ex) override {
        if (m.dispid == 4) return variant_copy(result, &g_settings.status);
        if (m.dispid == 2) {
            std::u16string line(bstr_view(args[0].bstr));
            g_settings.last_command = line;
            if (line == u"ERROR")
                return excepinfo_fill(ex, hr(0x80040607), "ZVK", "<UNDEF>ERR+1^FAKE:::2:7:");
            if (line == u"HALT") g_settings.halted = true;
            *result = variant_bstr(line == u"w $zv" ? u"4.4 fake" : u"ran:" + line);
            return S_OK;
        }
        uint32_t n = 0;
        for (uint32_t i = 1; i < args.count(); ++i) {
            if (!args.has(i)) break;
            ++n;
            Variant& a = args[i];
            if (a.vt == (VT_BYREF | VT_I4)) *a.pi4 += 1;
            if (a.vt == (VT_BYREF | VT_VARIANT)) {
                variant_clear(a.pvar);
                *a.pvar = variant_bstr(u"changed");
            }
        }
        g_settings.last_do_count = n;
        ScopedVariant entry;
        variant_change_type(&entry, &args[0], 0, VT_BSTR);
        *result = variant_bstr(std::u16string(bstr_view(entry.bstr)) + u"/" + char16_t(u'0' + n));
        return S_OK;
    }
};

}  // namespace fakemain
