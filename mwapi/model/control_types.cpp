// Type tables of hosted control classes, their cache, and event arguments.
#include "mwapi/model/control_types.h"

#include <algorithm>

#include "mwapi/values/mvalue.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/settings.h"

namespace zvk::mw {

using namespace zvk::com;

// ---- one event ---------------------------------------------------------------------------

MCtlEventInfo::MCtlEventInfo(MCtlEventList* owner, DispId id, std::string name)
    : owner_(owner), id_(id), name_(std::move(name)) {}

void MCtlEventInfo::AddParam(std::string name, int position, DispId id) {
    // The three lists are parallel and sorted by name, so each insertion uses the same index in
    // all of them. With Y declared at position 0 and X at 1, the names become X, Y and the
    // positions 1, 0. Equal names keep the order in which they were added.
    std::size_t at = 0;
    while (at < names_.size() && collate(names_[at], name) <= 0) ++at;
    names_.insert(names_.begin() + std::ptrdiff_t(at), std::move(name));
    positions_.insert(positions_.begin() + std::ptrdiff_t(at), position);
    ids_.insert(ids_.begin() + std::ptrdiff_t(at), id);
}

bool MCtlEventInfo::FindParam(std::string_view name, int* index) const {
    // On failure the index tells where the name would follow: the last parameter sorting before
    // it, or -1 when it comes first. With A and C, looking for B gives false and 0.
    int before = -1;
    for (std::size_t i = 0; i < names_.size(); ++i) {
        const int c = collate(names_[i], name);
        if (c == 0) {
            *index = int(i);
            return true;
        }
        // The names are sorted, so no match can come after a larger one.
        if (c > 0) break;
        before = int(i);
    }
    *index = before;
    return false;
}

int MCtlEventInfo::FindByPosition(int position) const {
    // Positions are in declared order while the result is an index in name order, so the two must
    // not be mixed.
    for (std::size_t i = 0; i < positions_.size(); ++i)
        if (positions_[i] == position) return int(i);
    return -1;
}

int MCtlEventInfo::FindByDispid(DispId id) const {
    for (std::size_t i = 0; i < ids_.size(); ++i)
        if (ids_[i] == id) return int(i);
    return -1;
}

// ---- a class's table ------------------------------------------------------------------------

MCtlEventList::~MCtlEventList() { MCtlEventListCache::Get().Remove(this); }

bool MCtlEventList::ReadEvents(const CoClassInfo& coclass) {
    // The restricted flag is in the mask but not in the wanted value, so a restricted source
    // interface is passed over even when it is the default one.
    constexpr uint32_t mask = IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE | IMPLTYPEFLAG_FRESTRICTED;
    const ClassInfo* source = nullptr;
    for (const ImplementedInterface& i : coclass.interfaces)
        if ((i.flags & mask) == (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)) {
            source = i.type;
            break;
        }
    if (!source) return false;
    for (const MemberInfo& m : source->members) {
        if (m.kind != MemberKind::method || !m.name) continue;
        auto info = std::make_unique<MCtlEventInfo>(this, m.dispid, m.name);
        // A parameter's id is its position, as the member tables name them.
        for (std::size_t p = 0; p < m.params.size(); ++p)
            info->AddParam(m.params[p].name ? m.params[p].name : "", int(p), DispId(p));
        // The events are kept in name order, and one with an equal name goes after those already
        // there, so FindByName finds the one declared first.
        std::size_t at = 0;
        while (at < events_.size() && collate(events_[at]->Name(), info->Name()) <= 0) ++at;
        events_.insert(events_.begin() + std::ptrdiff_t(at), std::move(info));
    }
    return true;
}

bool MCtlEventList::ReadProperties(const ClassInfo& members, ValueDecl value_decl) {
    for (const MemberInfo& m : members.members) {
        if (m.kind == MemberKind::method || !m.name) continue;
        // A dispatch id can be listed more than once; the first name read for it stays and later
        // ones are skipped.
        if (std::find(prop_ids_.begin(), prop_ids_.end(), m.dispid) != prop_ids_.end()) continue;
        prop_names_.emplace_back(m.name);
        prop_ids_.push_back(m.dispid);
        // Only a boolean or three-state declaration records the id of Value. With a plain
        // declaration it is listed like any other property.
        if (std::string_view(m.name) == "Value") {
            if (value_decl == ValueDecl::bool_alias) {
                value_id_ = m.dispid;
                boolean_value_ = true;
            } else if (value_decl == ValueDecl::tristate_enum) {
                value_id_ = m.dispid;
                three_state_value_ = true;
            }
        }
    }
    return true;
}

bool MCtlEventList::ReadFromObject(Unknown* control) {
    bool ok = false;
    ValueDecl decl = ValueDecl::plain;
    // The class information is read first because it also tells how Value is declared, which
    // ReadProperties needs. Without it the declaration counts as plain.
    if (auto provide = query<ProvideClassInfo>(control)) {
        const CoClassInfo* coclass = nullptr;
        if (succeeded(provide->get_class_info(&coclass)) && coclass) {
            ok = ReadEvents(*coclass);
            decl = coclass->value_decl;
        }
    }
    if (auto disp = query<Dispatch>(control)) {
        uint32_t count = 0;
        if (succeeded(disp->get_type_info_count(&count)) && count == 1) {
            Ref<TypeInfo> type;
            const ClassInfo* members = nullptr;
            if (succeeded(disp->get_type_info(0, 0, type.put())) && type &&
                succeeded(type->get_class_info(&members)) && members)
                ok = ReadProperties(*members, decl);
        }
    }
    // True when at least one of the two parts was read: a control without a default event source
    // still succeeds through its properties, and failing to read those does not undo the events.
    return ok;
}

const MCtlEventInfo* MCtlEventList::FindByName(std::string_view name) const {
    // The result points into this table and is good only while the table lives.
    for (const auto& e : events_)
        if (collate(e->Name(), name) == 0) return e.get();
    return nullptr;
}

const MCtlEventInfo* MCtlEventList::FindByDispid(DispId id) const {
    for (const auto& e : events_)
        if (e->MemberId() == id) return e.get();
    return nullptr;
}

std::string MCtlEventList::GetPropertyName(DispId id) const {
    // The standard ids are answered first, so these names win over whatever the control calls the
    // same ids.
    switch (id) {
    case DISPID_BACKCOLOR: return "BackColor";
    case DISPID_BORDERSTYLE: return "BorderStyle";
    case DISPID_BACKSTYLE: return "BackStyle";
    case DISPID_FONT: return "Font";
    case DISPID_FORECOLOR: return "ForeColor";
    case DISPID_ENABLED: return "Enabled";
    case DISPID_HWND: return "hWnd";
    case DISPID_TEXT: return "Text";
    case DISPID_CAPTION: return "Caption";
    default: break;
    }
    for (std::size_t i = 0; i < prop_ids_.size(); ++i)
        if (prop_ids_[i] == id) return prop_names_[i];
    return {};
}

// ---- the cache ------------------------------------------------------------------------------

MCtlEventListCache& MCtlEventListCache::Get() {
    // Never destroyed: type tables that gadgets still hold when the
    // process ends take themselves out of it after static destruction.
    static MCtlEventListCache* cache = new MCtlEventListCache;
    return *cache;
}

// The cache holds plain pointers and keeps no table alive. The table's destructor calls this, so
// that no pointer to a destroyed table stays behind.
void MCtlEventListCache::Remove(const MCtlEventList* table) { std::erase(tables_, table); }

std::shared_ptr<MCtlEventList> MCtlEventListCache::FindByClsid(const Guid& clsid) {
    for (MCtlEventList* t : tables_)
        if (t->Clsid() == clsid) return t->shared_from_this();
    return nullptr;
}

std::shared_ptr<MCtlEventList> MCtlEventListCache::AcquireFromObject(Unknown* control) {
    auto object = query<OleObject>(control);
    Guid clsid{};
    // The class id is the key of the cache, so a control that cannot tell its own gets no table.
    if (!object || failed(object->get_user_class_id(&clsid))) return nullptr;
    if (auto t = FindByClsid(clsid)) return t;
    auto t = std::make_shared<MCtlEventList>(clsid);
    // The result is not used: a table with nothing in it is cached too, and later controls of the
    // class share it while it is held.
    t->ReadFromObject(control);
    tables_.push_back(t.get());
    return t;
}

std::shared_ptr<MCtlEventList> MCtlEventListCache::Acquire(const CoClassInfo& coclass, const ClassInfo* members) {
    // A cached table is returned as it is, and the members passed in are then not read.
    if (auto t = FindByClsid(coclass.clsid)) return t;
    auto t = std::make_shared<MCtlEventList>(coclass.clsid);
    t->ReadEvents(coclass);
    if (members) t->ReadProperties(*members, coclass.value_decl);
    tables_.push_back(t.get());
    return t;
}

// ---- event arguments --------------------------------------------------------------------------

std::unique_ptr<MCtlEventArgs> MCtlEventArgs::Build(const DispParams* params, const MCtlEventInfo& event,
                                                    std::shared_ptr<MCtlEventList> holder) {
    std::unique_ptr<MCtlEventArgs> a(new MCtlEventArgs);
    a->event_ = &event;
    // The event belongs to the type table, so holding the table keeps the event pointer good for
    // the life of the arguments.
    a->holder_ = std::move(holder);
    const std::size_t n = event.ParamCount();
    a->values_.assign(n, Variant{});
    // A source of -1 marks a parameter that was not passed; otherwise it is the index in the
    // caller's array, which WriteBack needs.
    a->sources_.assign(n, -1);
    a->byref_.assign(n, 0);
    if (!params || !params->args) return a;
    const uint32_t count = params->arg_count;
    // Limited to the argument count, so that the named part cannot run past the array.
    const uint32_t named = std::min(params->named_count, count);
    for (uint32_t i = 0; i < count; ++i) {
        int slot;
        if (i < named)
            slot = params->named_ids ? event.FindByDispid(params->named_ids[i]) : -1;
        else
            slot = event.FindByPosition(int(count - 1 - i));
        // Arguments that match no parameter are dropped, and when two match the same one, the
        // first is kept.
        if (slot < 0 || a->sources_[std::size_t(slot)] >= 0) continue;
        const Variant& in = params->args[i];
        const VarType base = VarType(in.vt & ~VT_BYREF);
        const bool byref = (in.vt & VT_BYREF) != 0;
        // Empty, error, unknown-object and array values are treated as not passed; so are the null
        // references and null objects tested next.
        if (base == VT_EMPTY || base == VT_ERROR || base == VT_UNKNOWN || (base & VT_ARRAY)) continue;
        if (byref && !in.byref) continue;
        if (base == VT_DISPATCH && !byref && !in.disp) continue;
        Variant converted;
        // Objects stay objects and all other values become text. An argument that cannot be
        // converted counts as not passed.
        if (failed(variant_change_type(&converted, &in, 0, base == VT_DISPATCH ? VT_DISPATCH : VT_BSTR))) continue;
        // The list takes over the converted value and the destructor clears it, so it must not be
        // cleared here as well.
        a->values_[std::size_t(slot)] = converted;
        a->sources_[std::size_t(slot)] = int(i);
        a->byref_[std::size_t(slot)] = byref ? 1 : 0;
        ++a->used_;
    }
    return a;
}

MCtlEventArgs::~MCtlEventArgs() {
    for (Variant& v : values_) variant_clear(&v);
}

// NextArg answers Size() when nothing is left, while this function answers -1, as PrevArg does.
int MCtlEventArgs::FirstArg() const { return NextArg(-1) < Size() ? NextArg(-1) : -1; }
int MCtlEventArgs::LastArg() const { return PrevArg(Size() - 1); }

int MCtlEventArgs::PrevArg(int i) const {
    for (i = std::min(i, Size() - 1); i >= 0; --i)
        if (Passed(i)) return i;
    return -1;
}

int MCtlEventArgs::NextArg(int i) const {
    // Starting from -1 finds the first passed argument, and anything lower is treated the same
    // way.
    for (i = std::max(i + 1, 0); i < Size(); ++i)
        if (Passed(i)) return i;
    return Size();
}

std::string MCtlEventArgs::GetArgText(int i) const {
    // The index is not checked here or in the three accessors below; callers must keep it from 0
    // to Size() - 1.
    const Variant& v = values_[std::size_t(i)];
    return v.vt == VT_BSTR ? utf16_to_utf8(bstr_view(v.bstr)) : std::string();
}

void MCtlEventArgs::SetArgText(int i, std::string_view text) {
    Variant& v = values_[std::size_t(i)];
    variant_clear(&v);
    v = variant_bstr(utf8_to_utf16(text));
}

Dispatch* MCtlEventArgs::GetArgObject(int i) const {
    const Variant& v = values_[std::size_t(i)];
    // No reference is added: the pointer is good only while this argument keeps its value.
    return v.vt == VT_DISPATCH ? v.disp : nullptr;
}

void MCtlEventArgs::SetArgObject(int i, Dispatch* object) {
    Variant& v = values_[std::size_t(i)];
    variant_clear(&v);
    v.vt = VT_DISPATCH;
    // The caller's reference is taken over, not added to, and is released when the argument is
    // replaced or destroyed.
    v.disp = object;
}

void MCtlEventArgs::WriteBack(DispParams* params) {
    // These must be the parameters Build was given, because the stored sources are indexes into
    // their array.
    if (!params || !params->args) return;
    for (int i = 0; i < Size(); ++i) {
        if (!Passed(i) || !IsByRef(i)) continue;
        const int src = sources_[std::size_t(i)];
        if (src < 0 || uint32_t(src) >= params->arg_count) continue;
        Variant& target = params->args[src];
        if (!(target.vt & VT_BYREF) || !target.byref) continue;
        const VarType base = VarType(target.vt & ~VT_BYREF);
        Variant value;
        // Objects and variants are copied as they are; other values are converted to the type of
        // the caller's variable. The text "12" for a VT_I4 variable is stored as the number 12.
        // When this fails, the variable keeps its old value.
        if (base == VT_DISPATCH || base == VT_VARIANT) {
            if (failed(variant_copy(&value, &values_[std::size_t(i)]))) continue;
        } else if (failed(variant_change_type(&value, &values_[std::size_t(i)], 0, base))) {
            continue;
        }
        switch (base) {
        case VT_I2: *target.pi2 = value.i2; break;
        case VT_BOOL: *target.pbool = value.boolean; break;
        case VT_I4: *target.pi4 = value.i4; break;
        case VT_R4: *target.pr4 = value.r4; break;
        case VT_R8: *target.pr8 = value.r8; break;
        case VT_CY: *target.pcy = value.cy; break;
        case VT_DATE: *target.pdate = value.date; break;
        case VT_UI1: *target.pui1 = value.ui1; break;
        case VT_BSTR:
            // The old string is freed first, because its only pointer is about to be overwritten.
            bstr_free(*target.pbstr);
            *target.pbstr = value.bstr;
            value.vt = VT_EMPTY;  // handed over
            break;
        case VT_DISPATCH:
            // The caller's slot owns a reference: the old one is released.
            if (*target.pdisp) (*target.pdisp)->release();
            *target.pdisp = value.disp;
            // Emptied as for the string: otherwise the clearing below would release the reference
            // the caller now holds.
            value.vt = VT_EMPTY;
            break;
        // The caller's variant gets a copy of its own, so the local value is still cleared below.
        case VT_VARIANT: variant_copy(target.pvar, &value); break;
        default: break;
        }
        variant_clear(&value);
    }
}

// ---- the toolbox picture ------------------------------------------------------------------------

std::string GetToolboxBitmapSource(std::string_view clsid_text) {
    std::string key = kClassesKey;
    key += "/CLSID/";
    key += clsid_text;
    key += "/ToolboxBitmap32";
    std::string value;
    // A missing and an empty entry both give the empty string, without the "R," prefix.
    if (!settings_get_string(key, "", value) || value.empty()) return {};
    if (value.size() > 255) value.resize(255);
    const std::size_t comma = value.rfind(',');
    // The last comma is the one before the picture number, so commas within the file name do no
    // harm. Spaces after it are removed: "a.ocx, 3" becomes "a.ocx,3" and the result is
    // "R,a.ocx,3". A value without a comma is used unchanged.
    if (comma != std::string::npos) {
        std::size_t end = comma + 1;
        while (end < value.size() && value[end] == ' ') ++end;
        value.erase(comma + 1, end - comma - 1);
    }
    std::string out = "R,";
    out += value;
    return out;
}

}  // namespace zvk::mw
