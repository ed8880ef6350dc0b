// The report control object: its members from the property table, the
// access families, the methods, persistence, browsing and registration.
#include "controls/report/report_control.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "controls/base/control_base.h"
#include "controls/report/bound_sources.h"
#include "controls/report/engine_link.h"
#include "controls/report/report_convert.h"
#include "controls/report/report_pages.h"
#include "controls/report/report_properties.h"
#include "controls/report/report_push.h"
#include "controls/report/report_state.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/container_objects.h"
#include "platform/com/data_binding.h"
#include "platform/com/error_info.h"
#include "platform/com/property_bag.h"
#include "platform/com/property_browsing.h"
#include "platform/com/property_page.h"
#include "platform/com/storage.h"
#include "platform/print.h"
#include "platform/settings.h"

namespace zvk::ctl::report {

using namespace zvk::com;

std::atomic<int> g_objects{0};
std::atomic<int> g_locks{0};

namespace {

// ---- the member table ----

constexpr ParamInfo kI2[] = {{"value", VT_I2}};
constexpr ParamInfo kBool[] = {{"value", VT_BOOL}};
constexpr ParamInfo kI4[] = {{"value", VT_I4}};
constexpr ParamInfo kText[] = {{"value", VT_BSTR}};
constexpr ParamInfo kCursor[] = {{"value", VT_DISPATCH}};
constexpr ParamInfo kIndex[] = {{"index", VT_I2}};
constexpr ParamInfo kIndexText[] = {{"index", VT_I2}, {"value", VT_BSTR}};

constexpr VarType value_type(PropType t) {
    switch (t) {
    case PropType::I2: return VT_I2;
    case PropType::BOOL: return VT_BOOL;
    case PropType::I4:
    case PropType::ENUM: return VT_I4;
    case PropType::BSTR:
    case PropType::ARRAY: return VT_BSTR;
    case PropType::CURSOR: return VT_DISPATCH;
    }
    return VT_EMPTY;
}
constexpr std::span<const ParamInfo> get_params(PropType t) {
    return t == PropType::ARRAY ? std::span<const ParamInfo>(kIndex) : std::span<const ParamInfo>();
}
constexpr std::span<const ParamInfo> put_params(PropType t) {
    switch (t) {
    case PropType::I2: return kI2;
    case PropType::BOOL: return kBool;
    case PropType::I4:
    case PropType::ENUM: return kI4;
    case PropType::BSTR: return kText;
    case PropType::ARRAY: return kIndexText;
    case PropType::CURSOR: return kCursor;
    }
    return {};
}

constexpr ParamInfo kPage[] = {{"p", VT_I2}};
constexpr ParamInfo kZoom[] = {{"z", VT_I2}};
constexpr ParamInfo kFormula[] = {{"s", VT_BSTR}};
constexpr ParamInfo kLogOn[] = {
    {"dll", VT_BSTR}, {"server", VT_BSTR}, {"database", VT_BSTR}, {"userid", VT_BSTR}, {"Password", VT_BSTR}};
constexpr ParamInfo kLogOff[] = {{"id", VT_I2}, {"all", VT_BOOL}};
constexpr ParamInfo kNth[] = {{"n", VT_I2}};
constexpr ParamInfo kField[] = {{"n", VT_I2}, {"name", VT_BSTR}, {"width", VT_I2}};
constexpr ParamInfo kPrivate[] = {{"TableIndex", VT_I2}, {"DataTag", VT_I4}, {"Data", VT_VARIANT}};

enum : DispId {
    kAboutBox = -552, kPrintReport = 28, kPageFirst = 82, kPageNext = 83, kPageLast = 84, kPagePrevious = 85,
    kPageCount = 86, kPageShow = 87, kPageZoom = 88, kPageZoomNext = 89, kPrinterSelect = 90,
    kFetchSelectionFormula = 100, kReplaceSelectionFormula = 101, kRetrieveDataFiles = 102,
    kRetrieveLogonInfo = 103, kRetrieveSQLQuery = 104, kRetrieveStoredProcParams = 105, kLogOnServer = 106,
    kLogOffServer = 107, kGetNSubreports = 109, kGetNthSubreportName = 110, kReset = 112,
    kSpecifyDataSourceField = 113, kSetTablePrivateData = 127,
};

constexpr MemberInfo kMembers[] = {
#define ZVK_REPORT_MEMBER(n, id, t, ...)                                                             \
    {#n, id, MemberKind::get, value_type(PropType::t), get_params(PropType::t)},                     \
        {#n, id, MemberKind::put, VT_EMPTY, put_params(PropType::t)},
    ZVK_REPORT_PROPERTIES(ZVK_REPORT_MEMBER)
#undef ZVK_REPORT_MEMBER
    {"AboutBox", kAboutBox, MemberKind::method},
    {"PrintReport", kPrintReport, MemberKind::method, VT_I2},
    {"PageFirst", kPageFirst, MemberKind::method},
    {"PageNext", kPageNext, MemberKind::method},
    {"PageLast", kPageLast, MemberKind::method},
    {"PagePrevious", kPagePrevious, MemberKind::method},
    {"PageCount", kPageCount, MemberKind::method, VT_I2},
    {"PageShow", kPageShow, MemberKind::method, VT_EMPTY, kPage},
    {"PageZoom", kPageZoom, MemberKind::method, VT_EMPTY, kZoom},
    {"PageZoomNext", kPageZoomNext, MemberKind::method},
    {"PrinterSelect", kPrinterSelect, MemberKind::method},
    {"FetchSelectionFormula", kFetchSelectionFormula, MemberKind::method, VT_BSTR},
    {"ReplaceSelectionFormula", kReplaceSelectionFormula, MemberKind::method, VT_EMPTY, kFormula},
    {"RetrieveDataFiles", kRetrieveDataFiles, MemberKind::method, VT_I2},
    {"RetrieveLogonInfo", kRetrieveLogonInfo, MemberKind::method, VT_I2},
    {"RetrieveSQLQuery", kRetrieveSQLQuery, MemberKind::method},
    {"RetrieveStoredProcParams", kRetrieveStoredProcParams, MemberKind::method, VT_I2},
    {"LogOnServer", kLogOnServer, MemberKind::method, VT_I2, kLogOn},
    {"LogOffServer", kLogOffServer, MemberKind::method, VT_EMPTY, kLogOff},
    {"GetNSubreports", kGetNSubreports, MemberKind::method, VT_I2},
    {"GetNthSubreportName", kGetNthSubreportName, MemberKind::method, VT_BSTR, kNth},
    {"Reset", kReset, MemberKind::method},
    {"SpecifyDataSourceField", kSpecifyDataSourceField, MemberKind::method, VT_EMPTY, kField},
    {"SetTablePrivateData", kSetTablePrivateData, MemberKind::method, VT_EMPTY, kPrivate},
};
static_assert(sizeof kMembers / sizeof kMembers[0] == 2 * kPropCount + 24);
constexpr ClassInfo kCtrlInfo{kCtrlIid, "LumvaleCtrl", kMembers};
static_assert(class_info_valid(kCtrlInfo));
constexpr ClassInfo kEventsInfo{kEventsIid, "LumvaleReportEvents", {}};
constexpr ImplementedInterface kInterfaces[] = {
    {&kCtrlInfo, IMPLTYPEFLAG_FDEFAULT},
    {&kEventsInfo, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
};
constexpr CoClassInfo kCoClass{kReportClsid, "LumvaleReport", kInterfaces};

// ---- errors ----

constexpr HRESULT kWriteOnly = hr(0x800A018A);  // 394, string 3000
constexpr HRESULT kReadOnly = hr(0x800A017F);   // 383, string 3001

HRESULT raise_text(HRESULT code, std::string_view text) {
    ErrorFields f;
    f.guid = kCtrlIid;
    f.source = kObjectName;
    f.description = std::string(text);
    return error_info_raise(code, f);
}
HRESULT raise_string(HRESULT code, uint32_t id) { return raise_text(code, report_string(id)); }

// The control's own error codes, with the string each text is.
struct OwnError {
    int16_t code;
    uint32_t string_id;
};
constexpr OwnError kConnectAndLogon{400, 3100};
constexpr OwnError kNeedReportFile{401, 3101};
constexpr OwnError kSelectionAndReplace{402, 3102};
constexpr OwnError kNeedLibrary{403, 3103};
constexpr OwnError kTooLong{404, 3104};
constexpr OwnError kBadSubreportIndex{405, 3105};
constexpr OwnError kUnknownSubreport{406, 3106};
constexpr OwnError kBadDestination{505, 415};
constexpr OwnError kBadReportFile{507, 416};
constexpr OwnError kJobStarted{520, 422};
constexpr OwnError kNoDataSource{537, 425};
constexpr OwnError kNoGrid{537, 427};
constexpr OwnError kNoPrintableFields{537, 426};
constexpr OwnError kLogOnRefused{536, 424};

// The engine's code when the print engine's library cannot be loaded.
constexpr int16_t kEngineNotOpen = 503;
constexpr char kEngineNotOpenText[] = "The print engine is not open.";
// The engine's codes for an export without a file name and for a file that
// cannot be written, given by the control when it writes a data-bound
// report's definition itself (PrintFileType 7, the report file format).
constexpr int16_t kReportFileExport = 7;
constexpr int16_t kNoOutputFile = 519;
constexpr char kNoOutputFileText[] = "No output file name was given.";
constexpr int16_t kCannotWrite = 522;
constexpr char kCannotWriteText[] = "Cannot write the output file.";

// ---- the grid search ----

// Interfaces of the grid control a grid report reads; a grid is known by
// the first or the third.
constexpr Guid kGridData = IID_IGridRowSet;
constexpr Guid kGridColumns = IID_IGridNamedProperties;
constexpr Guid kGridControl = IID_IGridControl;

bool gives(Unknown* u, const Guid& iid) {
    if (!u) return false;
    void* p = nullptr;
    if (u->query_interface(iid, &p) != S_OK || !p) return false;
    static_cast<Unknown*>(p)->release();
    return true;
}

// 1: a grid known by its control interface (asked of the object, its
// OleObject, its OleControl and the OleControl of its OleObject); 2: one
// known by its data interface (the object or its OleObject); 0: no grid.
int grid_kind(Unknown* obj) {
    Ref<OleObject> oo = query<OleObject>(obj);
    Ref<OleControl> oc = query<OleControl>(obj);
    Ref<OleControl> ooc = query<OleControl>(oo.get());
    if (gives(obj, kGridControl) || gives(oo.get(), kGridControl) || gives(oc.get(), kGridControl) ||
        gives(ooc.get(), kGridControl))
        return 1;
    if (gives(obj, kGridData) || gives(oo.get(), kGridData)) return 2;
    return 0;
}

enum class NameRead { none, text, other };

// The object's Name as its extended control (through its site) answers it.
NameRead object_name(Unknown* obj, std::u16string* out) {
    Ref<OleObject> oo = query<OleObject>(obj);
    if (!oo) return NameRead::none;
    Ref<OleClientSite> site;
    if (failed(oo->get_client_site(site.put())) || !site) return NameRead::none;
    Ref<OleControlSite> cs = query<OleControlSite>(site.get());
    if (!cs) return NameRead::none;
    Ref<Dispatch> ext;
    if (failed(cs->get_extended_control(ext.put())) || !ext) return NameRead::none;
    const char16_t* names[] = {u"Name"};
    DispId id = 0;
    if (failed(ext->get_ids_of_names(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return NameRead::none;
    DispParams none;
    ScopedVariant v;
    if (failed(ext->invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr)))
        return NameRead::none;
    if (v.vt != VT_BSTR) return NameRead::other;
    *out = std::u16string(bstr_view(v.bstr));
    return NameRead::text;
}

bool same_text_any_case(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z') x = char16_t(x - 32);
        if (y >= u'a' && y <= u'z') y = char16_t(y - 32);
        if (x != y) return false;
    }
    return true;
}

// The objects embedded in the container of a site, or none.
std::vector<Ref<Unknown>> container_objects(OleClientSite* site) {
    std::vector<Ref<Unknown>> objects;
    if (!site) return objects;
    Ref<OleContainer> c;
    if (failed(site->get_container(c.put())) || !c) return objects;
    Ref<ContainerObjects> list = query<ContainerObjects>(c.get());
    if (list) list->objects(&objects);
    return objects;
}

// ---- the parts that answer the further interfaces ----

class ReportControl;

template <class I>
class Part : public I {
  public:
    explicit Part(ReportControl& owner) : owner_(owner) {}
    HRESULT query_interface(const Guid& id, void** out) override;
    uint32_t add_ref() override;
    uint32_t release() override;

  protected:
    ReportControl& owner_;
};

class BagPart final : public Part<PersistPropertyBag> {
  public:
    using Part::Part;
    HRESULT get_class_id(Guid* out) override;
    HRESULT init_new() override;
    HRESULT load(PropertyBag* bag, Unknown* log) override;
    HRESULT save(PropertyBag* bag, bool clear_dirty, bool save_all) override;
};

class StoragePart final : public Part<PersistStorage> {
  public:
    using Part::Part;
    HRESULT get_class_id(Guid* out) override;
    HRESULT is_dirty() override;
    HRESULT init_new(Storage*) override;
    HRESULT load(Storage* storage) override;
    HRESULT save(Storage* storage, bool same_as_load) override;
    HRESULT save_completed(Storage*) override;
    HRESULT hands_off_storage() override { return S_OK; }
};

class BrowsePart final : public Part<PerPropertyBrowsing> {
  public:
    using Part::Part;
    HRESULT get_display_string(DispId id, Bstr* out) override;
    HRESULT map_property_to_page(DispId id, Guid* out) override;
    HRESULT get_predefined_strings(DispId id, std::vector<std::u16string>* strings,
                                   std::vector<uint32_t>* cookies) override;
    HRESULT get_predefined_value(DispId id, uint32_t cookie, Variant* out) override;
};

class CategoryPart final : public Part<CategorizeProperties> {
  public:
    using Part::Part;
    HRESULT map_property_to_category(DispId id, int32_t* out) override;
    HRESULT get_category_name(int32_t category, uint32_t lcid, Bstr* out) override;
};

class DataPart final : public Part<DataObject> {
  public:
    using Part::Part;
    HRESULT get_data(const FormatEtc&, StgMedium*) override { return DV_E_FORMATETC; }
    HRESULT get_data_here(const FormatEtc&, StgMedium*) override { return DV_E_FORMATETC; }
    HRESULT query_get_data(const FormatEtc&) override { return DV_E_FORMATETC; }
    HRESULT get_canonical_format_etc(const FormatEtc&, FormatEtc*) override { return DV_E_FORMATETC; }
    HRESULT set_data(const FormatEtc& format, StgMedium* medium, bool release) override;
    HRESULT enum_format_etc(uint32_t, Unknown**) override { return E_NOTIMPL; }
    HRESULT d_advise(const FormatEtc&, uint32_t, Unknown*, uint32_t*) override { return E_NOTIMPL; }
    HRESULT d_unadvise(uint32_t) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT enum_d_advise(Unknown**) override { return OLE_E_ADVISENOTSUPPORTED; }
};

class BoundPart final : public Part<BoundObject> {
  public:
    using Part::Part;
    HRESULT on_source_changed(DispId id, int32_t bound, bool* owns_transfer) override;
    HRESULT is_dirty(DispId) override { return S_FALSE; }
};

class PagesPart final : public Part<SpecifyPropertyPages> {
  public:
    using Part::Part;
    HRESULT get_pages(std::vector<Guid>* pages) override {
        if (!pages) return E_POINTER;
        pages->assign(std::begin(kPropertyPages), std::end(kPropertyPages));
        return S_OK;
    }
};

class ReportControl final : public ControlBase {
  public:
    ReportControl(Unknown* outer, const CoClassInfo& c)
        : ControlBase(outer, c),
          bag_(*this),
          storage_(*this),
          browse_(*this),
          category_(*this),
          data_(*this),
          bound_(*this),
          pages_(*this) {
        ++g_objects;
    }
    ~ReportControl() override {
        close_job();
        --g_objects;
    }

    HRESULT call(const MemberInfo& m, CallArgs& a, Variant* result, ExcepInfo*) override {
        if (m.kind == MemberKind::method) return method(m.dispid, a, result);
        const int i = prop_index(m.dispid);
        if (i < 0) return DISP_E_MEMBERNOTFOUND;
        return m.kind == MemberKind::get ? get(PropIndex(i), a, result) : put(PropIndex(i), a);
    }

    // ---- OleObject: the site (whose window layer the preview lives on) ----
    HRESULT set_client_site(OleClientSite* site) override {
        // The open job's preview window lives on the layer the old site
        // lent: it goes while that site is still held.
        if (site != client_site()) close_job();
        return ControlBase::set_client_site(site);
    }

    // ---- OleObject: the host's name, the fixed size ----
    HRESULT set_host_names(const std::string& app, const std::string&) override {
        if (app == "Microsoft Access") hosted_by_access_ = true;
        return S_OK;
    }
    HRESULT set_extent(uint32_t aspect, SizeL) override {
        if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
        return E_FAIL;
    }
    HRESULT get_extent(uint32_t aspect, SizeL* out) override {
        if (!out) return E_POINTER;
        if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
        *out = natural_extent();
        return S_OK;
    }

    // ---- PersistStreamInit: the block is read as far as it goes ----
    HRESULT load(Stream* stream) override {
        if (!stream) return E_POINTER;
        ControlBase::init_new();  // the defaults, not dirty
        int32_t w = 0, h = 0;
        HRESULT r = load_binary(s_, stream, &w, &h);
        refresh();
        return r;
    }

    // ---- for the parts ----
    Unknown* outer() { return controlling(); }
    ReportState& state() { return s_; }
    bool is_dirty_now() { return is_dirty() == S_OK; }
    HRESULT stream_save(Stream* s, bool clear) { return save(s, clear); }
    HRESULT stream_load(Stream* s) { return load(s); }
    void reset_for_load() { ControlBase::init_new(); }
    void saved_elsewhere() { set_clean(); }
    bool last_storage_save_ok = false;
    void refresh() {
        // The subreport table of the new report is read when the control
        // drives the print engine; until then a load leaves it empty.
    }
    bool hosted_by_access() const { return hosted_by_access_; }
    // Asks the site for the cursor bound to `id`; keeps it when given.
    void fetch_cursor(DispId id) {
        Ref<BoundObjectSite> bs = query<BoundObjectSite>(client_site());
        if (!bs) return;
        Ref<Unknown> c;
        int32_t column = 0;
        if (bs->get_cursor(id, c.put(), &column) == S_OK && c) cursor_ = std::move(c);
    }
    void drop_cursor() { cursor_.reset(); }
    // The grid named `name` (any grid when empty) among the objects of
    // the container: its data interface, and its columns interface when
    // it has one.
    bool find_grid(const std::string& name, Ref<Unknown>* first, Ref<Unknown>* second) {
        first->reset();
        second->reset();
        const std::u16string wanted = utf8_to_utf16(name);
        for (const Ref<Unknown>& obj : container_objects(client_site())) {
            const int kind = grid_kind(obj.get());
            if (kind == 0) continue;
            if (!wanted.empty()) {
                std::u16string n;
                const NameRead r = object_name(obj.get(), &n);
                if (r == NameRead::other || (r == NameRead::text && !same_text_any_case(n, wanted))) continue;
            }
            if (kind == 1) {
                obj->query_interface(kGridData, first->put_void());
                if (!*first) continue;
                obj->query_interface(kGridColumns, second->put_void());
            } else {
                Ref<Unknown> data;
                if (obj->query_interface(kGridData, data.put_void()) != S_OK || !data) {
                    Ref<OleObject> oo = query<OleObject>(obj.get());
                    if (oo) oo->query_interface(kGridData, data.put_void());
                }
                *first = std::move(data);
            }
            return true;
        }
        return false;
    }
    // The names of the container's grids, in ascending order.
    void collect_grid_names() {
        names_.clear();
        for (const Ref<Unknown>& obj : container_objects(client_site())) {
            if (grid_kind(obj.get()) == 0) continue;
            std::u16string n;
            if (object_name(obj.get(), &n) == NameRead::text) names_.push_back(std::move(n));
        }
        // Letters compared without case first, then with it.
        std::sort(names_.begin(), names_.end(), [](const std::u16string& a, const std::u16string& b) {
            auto fold = [](std::u16string t) {
                for (char16_t& c : t)
                    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
                return t;
            };
            const std::u16string fa = fold(a), fb = fold(b);
            return fa != fb ? fa < fb : a < b;
        });
    }
    bool has_cursor() const { return bool(cursor_); }
    // The earlier generation's values taken over.
    void convert(const ConvertValues& v) {
        discard_subreports();
        s_.private_data.clear();
        apply_conversion(s_, v);
        device_mode_.clear();
        refresh();
    }
    std::vector<std::u16string>& names() { return names_; }

  protected:
    void save_state(std::vector<uint8_t>* out) override {
        *out = save_binary(s_, kPictureSize, kPictureSize);
    }
    HRESULT load_state(std::span<const uint8_t> bytes) override {
        Ref<Stream> st = stream_on_memory(bytes);
        s_.reset();
        int32_t w = 0, h = 0;
        return load_binary(s_, st.get(), &w, &h);
    }
    void init_state() override {
        // Before a load as for a new control: the previous report's
        // subreports, the data-bound columns and the table data go too.
        discard_subreports();
        s_.reset();
        s_.private_data.clear();
        columns_.clear();
    }
    void paint(ui::Canvas& cv, const ui::Rect& r) override {
        // The design-time picture: a sheet with ruled lines, at its own
        // size in the top-left corner.
        const ui::Rect sheet{r.left + 4, r.top + 2, r.left + kPictureSize - 4, r.top + kPictureSize - 2};
        cv.fill_rect(sheet, ui::Colour{255, 255, 255});
        cv.frame_rect(sheet, ui::Colour{0, 0, 0});
        for (int y = sheet.top + 5; y < sheet.bottom - 3; y += 4)
            cv.line(ui::Point{sheet.left + 3, y}, ui::Point{sheet.right - 3, y}, ui::Colour{0, 0, 128});
    }
    uint32_t misc_status() override { return kMiscStatus; }
    bool windowed() override { return true; }
    SizeL natural_extent() override { return {himetric_from_pixels(kPictureSize), himetric_from_pixels(kPictureSize)}; }

    HRESULT query_more(const Guid& id, void** out) override {
        for (const Guid& g : kCtrlIidAliases)
            if (id == g) return give(static_cast<Dispatch*>(this), out);
        if (id == IID_IPersistPropertyBag) return give(&bag_, out);
        if (id == IID_IPersistStorage) return give(&storage_, out);
        if (id == IID_IPerPropertyBrowsing) return give(&browse_, out);
        if (id == IID_ICategorizeProperties) return give(&category_, out);
        if (id == IID_IDataObject) return give(&data_, out);
        if (id == IID_IBoundObject) return give(&bound_, out);
        if (id == IID_ISpecifyPropertyPages) return give(&pages_, out);
        if (id == kDesignCursorIid) {
            // The bound cursor itself, at design time only; fetched from
            // the site when none is held yet.
            if (!design_mode()) return E_NOINTERFACE;
            if (!cursor_) fetch_cursor(kProps[pDataSource].dispid);
            if (!cursor_) return E_NOINTERFACE;
            *out = cursor_.get();
            cursor_->add_ref();
            return S_OK;
        }
        return E_NOINTERFACE;
    }

  private:
    template <class I>
    HRESULT give(I* p, void** out) {
        *out = p;
        p->add_ref();
        return S_OK;
    }

    // Design or run mode, decided once the container has answered.
    bool design_mode() {
        if (mode_known_) return design_;
        ScopedVariant v;
        if (!ambient(DISPID_AMBIENT_USERMODE, VT_BOOL, &v)) return false;
        mode_known_ = true;
        design_ = v.boolean == VARIANT_FALSE;
        return design_;
    }

    // ---- the last error ----
    void clear_error() {
        s_.num[pLastErrorNumber] = 0;
        s_.text[pLastErrorString].clear();
    }
    int16_t set_error(int16_t code, std::string_view text) {
        s_.num[pLastErrorNumber] = int16_t(20000 + code);
        s_.text[pLastErrorString] = std::string(text);
        return int16_t(s_.num[pLastErrorNumber]);
    }
    int16_t set_error(const OwnError& e) { return set_error(e.code, report_string(e.string_id)); }
    HRESULT raise_last() {
        return raise_text(hr(0x800A0000u | uint16_t(s_.num[pLastErrorNumber])), s_.text[pLastErrorString]);
    }
    HRESULT fail(const OwnError& e) {
        set_error(e);
        return raise_last();
    }

    // ---- values ----
    static Variant numeric(PropType t, int32_t v) {
        Variant r;
        switch (t) {
        case PropType::I2: r = variant_i2(int16_t(v)); break;
        case PropType::BOOL:
            r.vt = VT_BOOL;
            r.boolean = int16_t(v);
            break;
        default: r = variant_i4(v); break;
        }
        return r;
    }
    static int32_t numeric_of(PropType t, const Variant& v) {
        switch (t) {
        case PropType::I2: return v.i2;
        case PropType::BOOL: return v.boolean;
        default: return v.i4;
        }
    }
    static std::string text_of(const Variant& v) { return utf16_to_utf8(bstr_view(v.bstr)); }

    // A change of a plain property: notify, then dirty (changed does both).
    void announce(DispId id) { changed(id); }

    HRESULT put_plain_text(PropIndex p, std::string t, bool notify) {
        if (t == s_.text[p]) return S_OK;
        s_.text[p] = std::move(t);
        after_text_change(p);
        if (notify) announce(kProps[p].dispid);
        return S_OK;
    }
    void after_text_change(PropIndex p) {
        if (p == pReportFileName) {
            // The previous report's subreports and table data go with it.
            discard_subreports();
            s_.private_data.clear();
            refresh();
            if (!design_mode()) read_subreports();
        }
        if (p == pPrinterDriver || p == pPrinterName || p == pPrinterPort) device_mode_.clear();
    }

    // ---- get ----
    HRESULT get(PropIndex p, CallArgs& a, Variant* result) {
        const PropInfo& info = kProps[p];
        switch (info.family) {
        case Family::plain:
        case Family::synonym:
            if (info.type == PropType::BSTR) {
                *result = variant_bstr(utf8_to_utf16(s_.text[p]));
                return S_OK;
            }
            *result = numeric(info.type, s_.num[info.family == Family::synonym ? pCopiesToPrinter : p]);
            return S_OK;
        case Family::run_time:
            if (design_mode()) return raise_string(kWriteOnly, 3000);
            if (info.type == PropType::BSTR)
                *result = variant_bstr(utf8_to_utf16(s_.text[p]));
            else
                *result = numeric(info.type, s_.num[p]);
            return S_OK;
        case Family::status:
            *result = numeric(info.type, -1);
            if (design_mode()) return raise_string(kWriteOnly, 3000);
            *result = numeric(info.type, job_status(info.def));
            return S_OK;
        case Family::write_only: return raise_string(kWriteOnly, 3000);
        case Family::last_error:
            if (design_mode()) {
                if (p == pLastErrorNumber) *result = variant_i2(0);
                return raise_string(kWriteOnly, 3000);
            }
            if (p == pLastErrorNumber)
                *result = variant_i2(int16_t(s_.num[p]));
            else
                *result = variant_bstr(utf8_to_utf16(s_.text[p]));
            return S_OK;
        case Family::design_time:
            if (!design_mode()) return raise_string(kWriteOnly, 3000);
            result->vt = VT_DISPATCH;
            result->disp = nullptr;
            return S_OK;
        case Family::array: {
            std::string t;
            HRESULT h = s_.list[p].get(a[0].i2, &t);
            if (h == kInvalidIndex) return raise_string(kInvalidIndex, 3002);
            if (failed(h)) return h;
            *result = variant_bstr(utf8_to_utf16(t));
            return S_OK;
        }
        case Family::subreport:
            *result = variant_bstr(utf8_to_utf16(s_.text[p]));
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }

    // ---- put ----
    HRESULT put(PropIndex p, CallArgs& a) {
        const PropInfo& info = kProps[p];
        switch (info.family) {
        case Family::plain: return put_plain(p, a[0], true);
        case Family::synonym: return put_plain(pCopiesToPrinter, a[0], true);
        case Family::run_time:
            if (design_mode()) return raise_string(kReadOnly, 3001);
            return put_plain(p, a[0], true);
        case Family::status: return raise_string(kReadOnly, 3001);
        case Family::write_only:
            if (design_mode()) return raise_string(kReadOnly, 3001);
            if (print() != 0) return raise_last();
            return S_OK;
        case Family::last_error:
            if (p == pLastErrorNumber) {
                s_.num[p] = a[0].i2;
                return S_OK;
            }
            if (design_mode()) return raise_string(kReadOnly, 3001);
            return put_plain_text(p, text_of(a[0]), false);
        case Family::design_time:
            if (!design_mode()) return raise_string(kReadOnly, 3001);
            return S_OK;
        case Family::array: {
            if (p == pLogonInfo && !s_.text[pConnect].empty()) return fail(kConnectAndLogon);
            HRESULT h = s_.list[p].put(a[0].i2, text_of(a[1]));
            if (h == kInvalidIndex) return raise_string(kInvalidIndex, 3002);
            return h;
        }
        case Family::subreport:
            if (design_mode()) return raise_string(kReadOnly, 3001);
            return put_subreport(text_of(a[0]));
        }
        return DISP_E_MEMBERNOTFOUND;
    }

    HRESULT put_plain(PropIndex p, const Variant& v, bool notify) {
        const PropInfo& info = kProps[p];
        if (info.type == PropType::BSTR) {
            std::string t = text_of(v);
            if (p == pConnect && !t.empty() && s_.list[pLogonInfo].has_text()) return fail(kConnectAndLogon);
            if (p == pSelectionFormula && !s_.pending_selection.empty() && !t.empty())
                return fail(kSelectionAndReplace);
            return put_plain_text(p, std::move(t), notify);
        }
        int32_t n = numeric_of(info.type, v);
        if (p == pCopiesToPrinter && n <= 0) n = 1;
        if (n == s_.num[p]) return S_OK;
        s_.num[p] = n;
        if (notify) {
            if (p == pCopiesToPrinter) {
                // PrinterCopies is the same value: both are told, then dirty.
                announce(kProps[pCopiesToPrinter].dispid);
                announce(kProps[pPrinterCopies].dispid);
            } else {
                announce(info.dispid);
            }
        }
        return S_OK;
    }

    // The block of the subreport named `name`, of the main report for "",
    // or null for a name the table does not hold.
    ReportSettings* block_of(const std::string& name) {
        if (name.empty()) {
            if (!main_block_) main_block_.emplace();
            return &*main_block_;
        }
        for (Subreport& r : subreports_)
            if (r.name == name) return &r.block;
        return nullptr;
    }
    // Makes the report `name` ("" the main one) the one whose settings the
    // properties show: the shown report's settings go into its block and
    // the named one's come out of theirs.
    void switch_settings(const std::string& name) {
        ReportSettings* to = block_of(name);
        ReportSettings* from = block_of(s_.text[pSubreportToChange]);
        if (!to || !from || to == from) return;
        store_settings(s_, *from);
        load_settings(s_, *to);
        s_.text[pSubreportToChange] = name;
    }
    // The properties a switch moved, each announced to the container.
    void announce_settings() {
        for (PropIndex p : kBlockNumbers) announce(kProps[p].dispid);
        for (PropIndex p : kBlockTexts) announce(kProps[p].dispid);
        for (PropIndex p : kBlockLists) announce(kProps[p].dispid);
    }
    HRESULT put_subreport(std::string name) {
        clear_error();
        if (name == s_.text[pSubreportToChange]) return S_OK;  // nothing moves
        if (!block_of(name)) return fail(kUnknownSubreport);
        switch_settings(name);
        announce_settings();
        return S_OK;
    }
    // The subreport table and the main report's block go; when a
    // subreport's settings are shown, the main report's return first.
    void discard_subreports() {
        if (!s_.text[pSubreportToChange].empty() && main_block_) load_settings(s_, *main_block_);
        s_.text[pSubreportToChange].clear();
        subreports_.clear();
        main_block_.reset();
    }

    // ---- printing (the engine's side comes with the engine) ----
    // The outcome: 0, or the new LastErrorNumber.
    int16_t print() {
        switch (s_.num[pReportSource]) {
        case 0: return print_report_file();
        case 1: return print_bound(true);
        case 3: return print_bound(false);
        default: return 0;
        }
    }
    // A report of the rows of the data control (the cursor) or of the grid
    // on the form: the columns described, a definition file written for
    // them in the temporary folder and printed as the report file (which
    // offers the cursor or the grid on the engine's bound-data link), then
    // deleted.  Exported as a report file (type 7) the definition is the
    // report: it is written to PrintFileName and no job runs.
    int16_t print_bound(bool grid) {
        if (busy_) return set_error(kJobStarted);
        clear_error();
        prneng::BoundRowSource* source = nullptr;
        if (grid) {
            Ref<Unknown> data, columns;
            if (!find_grid(s_.text[pGridSource], &data, &columns)) return set_error(kNoGrid);
            grid_data_ = std::move(data);
            grid_columns_ = std::move(columns);
            source = grid_source();
        } else {
            if (!cursor_) return set_error(kNoDataSource);
            source = cursor_source();
        }
        std::vector<prneng::BoundColumn> all;
        const bool printable = describe_printable(source, &all);
        if (source) source->release();
        if (!printable) return set_error(kNoPrintableFields);
        const std::vector<prneng::BoundColumn> selected = select_columns(all, columns_);
        if (s_.num[pDestination] == 2 && s_.num[pPrintFileType] == kReportFileExport)
            return save_bound_definition(all, selected);
        const EngineEntries* e = open_engine();
        if (!e) return int16_t(s_.num[pLastErrorNumber]);
        if (!e->GetCtrlEnvLink || !e->GetCtrlEnvLink()) return set_error(kEngineNotOpen, kEngineNotOpenText);
        const std::string path = temporary_definition();
        std::string why;
        if (!path.empty())
            write_bound_definition(path, all, &selected, s_.text[pBoundReportHeading],
                                   s_.num[pBoundReportFooter] != 0, &why);
        std::string saved = std::move(s_.text[pReportFileName]);
        s_.text[pReportFileName] = path.empty() ? std::string("lvw") : path;
        // An untitled preview is named for the report, not for the
        // temporary file: its title, else the grid's name, else "Report".
        bound_name_ = !s_.text[pReportTitle].empty()           ? s_.text[pReportTitle]
                      : grid && !s_.text[pGridSource].empty() ? s_.text[pGridSource]
                                                               : std::string("Report");
        const int16_t r = print_report_file();
        bound_name_.clear();
        s_.text[pReportFileName] = std::move(saved);
        if (!path.empty()) ::unlink(path.c_str());
        return r;
    }
    // The definition of a data-bound report written to PrintFileName (whole
    // or not at all: an old file stays as it was when writing fails).
    int16_t save_bound_definition(const std::vector<prneng::BoundColumn>& all,
                                  const std::vector<prneng::BoundColumn>& selected) {
        const std::string& path = s_.text[pPrintFileName];
        if (path.empty()) return set_error(kNoOutputFile, kNoOutputFileText);
        std::string why;
        if (!write_bound_definition(path, all, &selected, s_.text[pBoundReportHeading],
                                    s_.num[pBoundReportFooter] != 0, &why))
            return set_error(kCannotWrite, why.empty() ? std::string(kCannotWriteText) : why);
        return 0;
    }
    prneng::BoundRowSource* grid_source() {
        Ref<GridRowSet> rows = query<GridRowSet>(grid_data_.get());
        Ref<GridNamedProperties> props = query<GridNamedProperties>(grid_columns_.get());
        return make_grid_source(rows.get(), props.get());
    }
    prneng::BoundRowSource* cursor_source() {
        Ref<RowCursor> rc = query<RowCursor>(cursor_.get());
        return make_cursor_source(rc.get());
    }
    // Offers the control's rows on the bound-data link for the job about to
    // open: the data control's cursor (not for a grid report) and the grid
    // (the one GridSource names on the form when there is one, else the one
    // the last grid report found).  False when another control's rows of
    // that kind are there.
    bool offer_rows(prneng::CtrlEnvLink* link) {
        if (s_.num[pReportSource] == 0) {
            Ref<Unknown> data, columns;
            if (find_grid(s_.text[pGridSource], &data, &columns)) {
                grid_data_ = std::move(data);
                grid_columns_ = std::move(columns);
            }
        }
        // The link releases a source it refuses.
        if (cursor_ && s_.num[pReportSource] != 1)
            if (prneng::BoundRowSource* c = cursor_source(); c && !link->register_cursor(this, c)) return false;
        if (grid_data_)
            if (prneng::BoundRowSource* g = grid_source(); g && !link->register_grid(this, g)) {
                link->withdraw(this);
                return false;
            }
        return true;
    }
    // A new empty file "lvw..." in the temporary folder (the current
    // folder when none is set or its path is too long), made with the
    // user's permissions; "" when none can be made.
    static std::string temporary_definition() {
        const char* dir = std::getenv("TMPDIR");
        std::string name = dir && *dir ? dir : P_tmpdir;
        if (name.size() > 260) name = ".";
        name += "/lvwXXXXXX";
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return std::string();
        ::close(fd);
        return name;
    }
    // The report file printed: the job the last print left open closed
    // (with this control's rows withdrawn from the bound-data link), the
    // rows offered on the link, a job opened, the settings pushed and the
    // job run.  The engine pulls the rows while the job runs; what it has
    // not taken by then is withdrawn, so that no offer of this control
    // outlives its print and another control on the form can print.
    int16_t print_report_file() {
        if (busy_) return set_error(kJobStarted);
        if (s_.text[pReportFileName].empty()) return set_error(kBadReportFile);
        clear_error();
        const EngineEntries* e = open_engine();
        if (!e) return int16_t(s_.num[pLastErrorNumber]);
        prneng::CtrlEnvLink* link = e->GetCtrlEnvLink ? e->GetCtrlEnvLink() : nullptr;
        // A job left open by the last print is closed first; a failure of
        // that close is kept as the last error but does not stop the print.
        if (job_) {
            if (link) link->withdraw(this);
            if (!e->JobClose(job_)) engine_error(job_);
        }
        job_ = 0;
        if (link && !offer_rows(link)) return set_error(kJobStarted);
        struct Withdraw {
            prneng::CtrlEnvLink* link;
            const void* owner;
            ~Withdraw() {
                if (link) link->withdraw(owner);
            }
        } withdraw{link, this};
        const prneng::pe_job job = e->JobOpen(s_.text[pReportFileName].c_str());
        if (!job) return engine_error(0);
        job_ = job;
        // The properties show the main report's settings while they are
        // pushed, and the selected subreport's again afterwards, whatever
        // happens on the way.
        const std::string selected = s_.text[pSubreportToChange];
        switch_settings("");
        const int16_t failure = push_reports(*e, job);
        switch_settings(selected);
        if (failure) return failure;
        busy_ = true;
        const bool ok = e->JobStart(job, 1) != 0;
        busy_ = false;
        if (!ok) return engine_error(job);
        // 0 even when closing the previous job failed: that error stays
        // in LastErrorNumber, but this print succeeded.
        return 0;
    }

    // The main report's settings, then each subreport's on a job of its
    // own under the main one: 0, or the new LastErrorNumber.
    int16_t push_reports(const EngineEntries& e, prneng::pe_job job) {
        PushContext c;
        c.e = &e;
        c.job = job;
        c.main_report = true;
        c.layer = window_layer();
        c.untitled_name = bound_name_;
        c.device_mode = device_mode_.size() == sizeof(prneng::DeviceMode) ? device_mode_.data() : nullptr;
        PushOutcome r = push_settings(c, s_);
        if (r.failed()) return push_failure(r, job);
        for (Subreport& sub : subreports_) {
            switch_settings(sub.name);
            const prneng::pe_job sj = e.SubreportJobOpen(job, sub.name.c_str());
            if (!sj) {
                switch_settings("");
                return engine_error(job);
            }
            c.job = sj;
            c.main_report = false;
            r = push_settings(c, s_);
            int16_t failure = r.failed() ? push_failure(r, sj) : 0;
            if (!e.SubreportJobClose(sj) && !failure) failure = engine_error(sj);
            switch_settings("");
            if (failure) return failure;
        }
        return 0;
    }
    int16_t push_failure(const PushOutcome& r, prneng::pe_job job) {
        if (r.kind == PushOutcome::own) return set_error(r.code, report_string(r.text_id));
        return engine_error(job);
    }

    // ---- the report's own settings, read through a job of their own ----
    HRESULT query_report(DispId id, Variant* result) {
        clear_error();
        if (s_.text[pReportFileName].empty()) return fail(kNeedReportFile);
        const EngineEntries* e = open_engine();
        if (!e) return raise_last();
        const prneng::pe_job job = e->JobOpen(s_.text[pReportFileName].c_str());
        if (!job) {
            engine_error(0);
            return raise_last();
        }
        const bool ok = read_report(*e, job, id, result);
        if (!ok) engine_error(job);
        e->JobClose(job);
        return ok ? S_OK : raise_last();
    }
    // A text the engine hands out (its handle freed); "" for a length of
    // at most 1.
    static std::string taken(void* h, int16_t len) {
        std::string t;
        if (h && len > 1) t.assign(static_cast<const char*>(h), size_t(len - 1));
        std::free(h);
        t.resize(std::strlen(t.c_str()));
        return t;
    }
    bool read_report(const EngineEntries& e, prneng::pe_job job, DispId id, Variant* result) {
        void* h = nullptr;
        int16_t len = 0;
        switch (id) {
        case kFetchSelectionFormula:
            if (!e.GetSelectionFormula(job, &h, &len)) return false;
            *result = variant_bstr(utf8_to_utf16(taken(h, len)));
            return true;
        case kRetrieveDataFiles: {
            const int16_t n = e.GetTableCount(job);
            if (n < 0) return false;
            s_.list[pDataFiles].clear();
            for (int16_t i = 0; i < n; ++i) {
                prneng::TableLocation loc{};
                loc.size = prneng::kTableLocationSize;
                if (!e.GetNthTableLocation(job, i, &loc)) return false;
                loc.location[sizeof loc.location - 1] = 0;
                s_.list[pDataFiles].put(i, loc.location);
            }
            *result = variant_i2(n);
            return true;
        }
        case kRetrieveLogonInfo: {
            const int16_t n = e.GetTableCount(job);
            if (n < 0) return false;
            s_.list[pLogonInfo].clear();
            for (int16_t i = 0; i < n; ++i) {
                prneng::LogOnInfo l{};
                l.size = prneng::kLogOnInfoSize;
                if (!e.GetNthTableLogOnInfo(job, i, &l)) return false;
                l.server[127] = l.database[127] = l.user_id[127] = 0;
                std::string t;
                auto part = [&t](const char* key, const char* v) {
                    if (!*v) return;
                    t += key;
                    t += '=';
                    t += v;
                    t += ';';
                };
                part("dsn", l.server);
                part("dsq", l.database);
                part("uid", l.user_id);
                s_.list[pLogonInfo].put(i, t);
            }
            *result = variant_i2(n);
            return true;
        }
        case kRetrieveSQLQuery: {
            PushContext c;
            c.e = &e;
            c.job = job;
            const PushOutcome r = push_database(c, s_);
            if (r.failed()) return false;
            if (!e.GetSqlQuery(job, &h, &len)) return false;
            if (len <= 1) {
                std::free(h);
                return true;
            }
            put_plain_text(pSQLQuery, query_lines(taken(h, len)), true);
            return true;
        }
        case kRetrieveStoredProcParams: {
            const int16_t n = e.GetStoredProcParamCount(job);
            if (n < 0) return false;
            s_.list[pStoredProcParam].clear();
            for (int16_t i = 0; i < n; ++i) {
                h = nullptr;
                len = 0;
                if (!e.GetNthStoredProcParam(job, i, &h, &len)) return false;
                s_.list[pStoredProcParam].put(i, taken(h, len));
            }
            *result = variant_i2(n);
            return true;
        }
        default: return true;
        }
    }
    // A query with each ORDER BY (blanks between, any case) on a line of
    // its own: the character before ORDER becomes a line break.
    static std::string query_lines(std::string q) {
        auto upper = [](char ch) { return ch >= 'a' && ch <= 'z' ? char(ch - 32) : ch; };
        std::string out;
        for (size_t i = 0; i < q.size(); ++i) {
            if (i > 0 && i + 5 <= q.size() && upper(q[i]) == 'O' && upper(q[i + 1]) == 'R' &&
                upper(q[i + 2]) == 'D' && upper(q[i + 3]) == 'E' && upper(q[i + 4]) == 'R') {
                size_t k = i + 5;
                while (k < q.size() && (q[k] == ' ' || q[k] == '\t')) ++k;
                if (k > i + 5 && k + 2 <= q.size() && upper(q[k]) == 'B' && upper(q[k + 1]) == 'Y') {
                    out.pop_back();
                    out += "\r\n";
                }
            }
            out += q[i];
        }
        return out;
    }

    // The new report's subreports, section by section; a report the engine
    // cannot open, or a failure on the way, leaves the table empty.
    void read_subreports() {
        if (s_.text[pReportFileName].empty()) return;
        const EngineEntries* e = engine(nullptr);
        if (!e) return;
        if (!engine_open_) {
            if (!e->EngineOpen()) return;
            engine_open_ = true;
        }
        const prneng::pe_job job = e->JobOpen(s_.text[pReportFileName].c_str());
        if (!job) return;
        std::vector<Subreport> names;
        bool ok = true;
        const int16_t sections = e->GetSectionCount(job);
        for (int16_t i = 0; ok && i < sections; ++i) {
            const int16_t code = e->GetNthSectionCode(job, i);
            const int16_t n = e->GetSubreportCountInSection(job, code);
            for (int16_t k = 0; ok && k < n; ++k) {
                prneng::SubreportInfo info{};
                info.size = prneng::kSubreportInfoSize;
                const uint32_t h = e->GetNthSubreportInSection(job, code, k);
                ok = h != 0 && e->GetSubreportInfo(job, h, &info);
                info.name[sizeof info.name - 1] = 0;
                if (ok) names.push_back(Subreport{info.name, {}});
            }
        }
        e->JobClose(job);
        if (ok) subreports_ = std::move(names);
    }

    // ---- the engine ----
    // The engine's entries, opened once; null with the last error set.
    const EngineEntries* open_engine() {
        std::string why;
        const EngineEntries* e = engine(&why);
        if (!e) {
            set_error(kEngineNotOpen, kEngineNotOpenText);
            return nullptr;
        }
        if (!engine_open_) {
            if (!e->EngineOpen()) {
                engine_error(0);
                return nullptr;
            }
            engine_open_ = true;
        }
        return e;
    }
    // The engine's error of job: 20000 plus its code, and its text when it
    // gives one (else the text stays as it was).
    int16_t engine_error(prneng::pe_job job) {
        const EngineEntries* e = engine(nullptr);
        if (!e) return set_error(kEngineNotOpen, kEngineNotOpenText);
        s_.num[pLastErrorNumber] = int16_t(20000 + e->JobErrorCode(job));
        void* h = nullptr;
        int16_t len = 0;
        if (e->JobErrorText(job, &h, &len) && h) {
            s_.text[pLastErrorString].assign(static_cast<const char*>(h), len > 0 ? size_t(len - 1) : 0);
            s_.text[pLastErrorString].resize(std::strlen(s_.text[pLastErrorString].c_str()));
        }
        std::free(h);
        return int16_t(s_.num[pLastErrorNumber]);
    }
    void close_job() {
        if (!job_) return;
        if (const EngineEntries* e = engine(nullptr)) e->JobClose(job_);
        job_ = 0;
    }
    // An item of the open job's status record (0 records read ... 5 first
    // page printed, 6 the status itself); -1 without a job.
    int32_t job_status(int32_t item) {
        if (!job_) return -1;
        const EngineEntries* e = engine(nullptr);
        if (!e) return -1;
        prneng::JobInfo info{};
        info.size = prneng::kJobInfoSize;
        const int32_t status = e->JobStatus(job_, &info);
        if (item == 6) return status;
        if (status == 0) return -1;
        switch (item) {
        case 0: return int32_t(info.records_printed);
        case 1: return int32_t(info.records_read);
        case 2: return int32_t(info.records_selected);
        case 3: return info.display_page;
        case 4: return info.latest_page;
        case 5: return info.start_page;
        default: return -1;
        }
    }
    // The preview's navigation on the open job.
    void preview(DispId id, CallArgs& a) {
        if (design_mode() || !job_) return;
        const EngineEntries* e = engine(nullptr);
        if (!e) return;
        switch (id) {
        case kPageFirst: e->ShowFirstPage(job_); break;
        case kPageNext: e->ShowNextPage(job_); break;
        case kPageLast: e->ShowLastPage(job_); break;
        case kPagePrevious: e->ShowPreviousPage(job_); break;
        case kPageShow: e->ShowNthPage(job_, a[0].i2); break;
        case kPageZoom: e->ZoomPreview(job_, a[0].i2); break;
        case kPageZoomNext: e->NextZoomLevel(job_); break;
        default: break;
        }
    }

    // The printer dialog on the window layer the container lends: its
    // choices become the printer properties and the device mode pushed
    // with the printer; Cancel (or no layer to show it on) changes nothing.
    void printer_dialog() {
        ui::WindowLayer* layer = window_layer();
        if (!layer) return;
        prneng::DeviceMode dm{};
        const bool had = device_mode_.size() == sizeof dm;
        if (had) std::memcpy(&dm, device_mode_.data(), sizeof dm);
        ui::PrintDialogSpec spec;
        const ui::Hwnd owner = ui::Hwnd(uint32_t(s_.num[pDialogParentHandle]));
        spec.owner = owner && layer->is_window(owner) ? owner : ui::kNoWindow;
        spec.printers = print_printers();
        spec.printer = print_default_printer();
        if (!s_.text[pPrinterDriver].empty() && !s_.text[pPrinterName].empty() && !s_.text[pPrinterPort].empty())
            spec.printer = s_.text[pPrinterName];
        spec.papers = print_paper_names();
        spec.paper = had && (dm.fields & prneng::kDmPaper) ? std::string(dm.paper, strnlen(dm.paper, sizeof dm.paper))
                                                           : print_default_paper();
        spec.landscape = had && (dm.fields & prneng::kDmOrientation) && dm.orientation == 2;
        spec.collate = had && (dm.fields & prneng::kDmCollate) && dm.collate;
        spec.copies = std::max<int>(1, s_.num[pCopiesToPrinter]);
        spec.min_page = 0;
        spec.max_page = 32767;
        const int start = s_.num[pPrinterStartPage], stop = s_.num[pPrinterStopPage];
        spec.page_range = start > 0 || stop > 0;
        spec.from_page = spec.page_range ? std::max(1, start) : 1;
        spec.to_page = spec.page_range ? (stop < 1 ? 32767 : stop) : 1;
        ui::PrintDialogAnswer a;
        {
            ModalBracket modal(*this);
            a = layer->print_dialog(spec);
        }
        if (!a.ok) return;
        std::string canonical;
        if (!print_lookup(a.printer, &canonical)) return;
        // The device mode the dialog returns: its copies are taken into
        // CopiesToPrinter, and the mode's own count goes back to 1.
        prneng::DeviceMode chosen{};
        chosen.size = prneng::kDeviceModeSize;
        chosen.fields = prneng::kDmOrientation | prneng::kDmCopies | prneng::kDmCollate;
        chosen.orientation = a.landscape ? 2 : 1;
        chosen.collate = a.collate ? 1 : 0;
        if (!a.paper.empty() && a.paper.size() < sizeof chosen.paper) {
            chosen.fields |= prneng::kDmPaper;
            std::memcpy(chosen.paper, a.paper.data(), a.paper.size());
        }
        s_.num[pCopiesToPrinter] = int16_t(std::clamp(a.copies, 1, 32767));
        chosen.copies = 1;
        s_.text[pPrinterDriver] = "zvkprint";
        s_.text[pPrinterName] = canonical;
        s_.text[pPrinterPort] = canonical == kPrintFilePrinter ? "FILE:" : "CUPS:";
        if (a.page_range) {
            s_.num[pPrinterStartPage] = int16_t(std::clamp(a.from_page, 0, 32767));
            s_.num[pPrinterStopPage] = a.to_page >= 32767 ? int16_t(-1) : int16_t(std::clamp(a.to_page, 0, 32767));
        }
        device_mode_.assign(reinterpret_cast<const uint8_t*>(&chosen),
                            reinterpret_cast<const uint8_t*>(&chosen) + sizeof chosen);
    }

    // ---- methods ----
    HRESULT method(DispId id, CallArgs& a, Variant* result) {
        switch (id) {
        case kAboutBox:
            // A modal dialog owned by the active window, on the layer the
            // container lends (none lent: nothing to show it on).
            if (ui::WindowLayer* layer = window_layer()) {
                ModalBracket modal(*this);
                about_box(layer, layer->get_active_window());
            }
            return S_OK;
        case kPrintReport:
            *result = variant_i2(design_mode() ? 0 : print());
            return S_OK;
        case kPageFirst:
        case kPageNext:
        case kPageLast:
        case kPagePrevious:
        case kPageShow:
        case kPageZoom:
        case kPageZoomNext: preview(id, a); return S_OK;
        case kPageCount: {
            const EngineEntries* e = design_mode() || !job_ ? nullptr : engine(nullptr);
            *result = variant_i2(e ? e->GetPageCount(job_) : int16_t(0));
            return S_OK;
        }
        case kPrinterSelect:
            if (!design_mode()) printer_dialog();
            return S_OK;
        case kFetchSelectionFormula:
        case kRetrieveDataFiles:
        case kRetrieveLogonInfo:
        case kRetrieveSQLQuery:
        case kRetrieveStoredProcParams: return query_report(id, result);
        case kReplaceSelectionFormula: {
            clear_error();
            if (!s_.text[pSelectionFormula].empty()) return fail(kSelectionAndReplace);
            std::string t = text_of(a[0]);
            s_.pending_selection = t.empty() ? std::string(" ") : std::move(t);
            return S_OK;
        }
        case kLogOnServer: {
            clear_error();
            if (bstr_len(a[0].bstr) == 0) return fail(kNeedLibrary);
            for (uint32_t i = 0; i < 5; ++i)
                if (bstr_len(a[i].bstr) >= 128) return fail(kTooLong);
            const EngineEntries* e = open_engine();
            if (!e) return raise_last();
            Connection conn;
            conn.id = int16_t(connections_.empty() ? 1 : connections_.front().id + 1);
            conn.library = text_of(a[0]);
            conn.logon.size = prneng::kLogOnInfoSize;
            std::string texts[4] = {text_of(a[1]), text_of(a[2]), text_of(a[3]), text_of(a[4])};
            char* fields[4] = {conn.logon.server, conn.logon.database, conn.logon.user_id, conn.logon.password};
            for (int i = 0; i < 4; ++i) {
                const size_t n = std::min<size_t>(texts[i].size(), 127);
                std::memcpy(fields[i], texts[i].data(), n);
                fields[i][n] = 0;
            }
            // A refused logon is not kept: logging it off later would
            // close a connection that never was.
            if (!e->ServerLogOn(conn.library.c_str(), &conn.logon)) return fail(kLogOnRefused);
            connections_.insert(connections_.begin(), conn);
            *result = variant_i2(conn.id);
            return S_OK;
        }
        case kLogOffServer: {
            clear_error();
            const int16_t id = a[0].i2;
            const bool all = a[1].boolean != 0;
            for (size_t i = 0; i < connections_.size();) {
                Connection& conn = connections_[i];
                if (!all && conn.id != id) {
                    ++i;
                    continue;
                }
                const EngineEntries* e = open_engine();
                if (!e) return raise_last();
                if (!e->ServerLogOff(conn.library.c_str(), &conn.logon)) {
                    // The open print job may hold the connection: close it
                    // and try once more.
                    close_job();
                    if (!e->ServerLogOff(conn.library.c_str(), &conn.logon)) {
                        engine_error(0);
                        return raise_last();
                    }
                }
                connections_.erase(connections_.begin() + std::ptrdiff_t(i));
            }
            return S_OK;
        }
        case kGetNSubreports:
            clear_error();
            if (s_.text[pReportFileName].empty()) {
                *result = variant_i2(-1);
                return fail(kNeedReportFile);
            }
            *result = variant_i2(int16_t(subreports_.size()));
            return S_OK;
        case kGetNthSubreportName: {
            clear_error();
            const int16_t n = a[0].i2;
            if (n < 0 || size_t(n) >= subreports_.size()) return fail(kBadSubreportIndex);
            *result = variant_bstr(utf8_to_utf16(subreports_[size_t(n)].name));
            return S_OK;
        }
        case kReset:
            if (design_mode()) return S_OK;
            device_mode_.clear();
            discard_subreports();
            columns_.clear();
            s_.private_data.clear();
            s_.reset();
            return S_OK;
        case kSpecifyDataSourceField: {
            if (a[0].i2 < 0) return raise_string(kInvalidIndex, 3002);
            DataSourceField c;
            c.position = a[0].i2;
            c.name = text_of(a[1]);
            c.width = a[2].i2;
            add_data_source_field(&columns_, std::move(c));
            return S_OK;
        }
        case kSetTablePrivateData: return set_table_private_data(a[0].i2, a[1].i4, a[2]);
        default: return DISP_E_MEMBERNOTFOUND;
        }
    }

    HRESULT set_table_private_data(int16_t table, int32_t tag, const Variant& data) {
        TablePrivateData e;
        e.table = table;
        e.tag = tag;
        switch (data.vt) {
        case VT_BSTR:
            e.has_text = true;
            e.text = text_of(data);
            break;
        case VT_BSTR | VT_BYREF:
            e.has_text = true;
            e.text = utf16_to_utf8(bstr_view(data.pbstr ? *data.pbstr : nullptr));
            break;
        case VT_DISPATCH: e.object = data.disp; break;
        case VT_UNKNOWN: e.object = data.unk; break;
        case VT_DISPATCH | VT_BYREF: e.object = data.pdisp ? *data.pdisp : nullptr; break;
        case VT_UNKNOWN | VT_BYREF: e.object = data.punk ? *data.punk : nullptr; break;
        default: return E_NOTIMPL;
        }
        for (TablePrivateData& old : s_.private_data)
            if (old.table == table) {
                old = std::move(e);
                return S_OK;
            }
        s_.private_data.insert(s_.private_data.begin(), std::move(e));
        return S_OK;
    }

    ReportState s_;
    BagPart bag_;
    StoragePart storage_;
    BrowsePart browse_;
    CategoryPart category_;
    DataPart data_;
    BoundPart bound_;
    PagesPart pages_;
    bool mode_known_ = false;
    bool design_ = false;
    bool hosted_by_access_ = false;
    bool busy_ = false;
    bool engine_open_ = false;
    prneng::pe_job job_ = 0;  // the job the last print left open
    struct Connection {
        int16_t id = 0;
        std::string library;
        prneng::LogOnInfo logon{};
    };
    std::vector<Connection> connections_;  // newest first
    Ref<Unknown> cursor_;
    std::vector<uint8_t> device_mode_;
    std::vector<DataSourceField> columns_;  // SpecifyDataSourceField's list
    std::string bound_name_;  // while a data-bound report prints: its untitled preview's name
    Ref<Unknown> grid_data_, grid_columns_;  // the grid the last grid report found
    struct Subreport {
        std::string name;
        ReportSettings block;
    };
    std::vector<Subreport> subreports_;  // of the report ReportFileName names
    // The main report's settings while a subreport's are in the control
    // (or while a print pushes a subreport's); made when first needed.
    std::optional<ReportSettings> main_block_;
    std::vector<std::u16string> names_;  // offered for GridSource
};

template <class I>
HRESULT Part<I>::query_interface(const Guid& id, void** out) {
    return owner_.outer()->query_interface(id, out);
}
template <class I>
uint32_t Part<I>::add_ref() {
    return owner_.outer()->add_ref();
}
template <class I>
uint32_t Part<I>::release() {
    return owner_.outer()->release();
}

// ---- PersistPropertyBag ----

HRESULT BagPart::get_class_id(Guid* out) {
    if (!out) return E_POINTER;
    *out = kReportClsid;
    return S_OK;
}
HRESULT BagPart::init_new() {
    owner_.reset_for_load();
    return S_OK;
}
HRESULT BagPart::load(PropertyBag* bag, Unknown* log) {
    owner_.reset_for_load();
    load_bag(owner_.state(), bag, log);
    owner_.refresh();
    return S_OK;
}
HRESULT BagPart::save(PropertyBag* bag, bool clear_dirty, bool save_all) {
    HRESULT h = save_bag(owner_.state(), bag, save_all);
    if (succeeded(h) && clear_dirty) owner_.saved_elsewhere();
    return h;
}

// ---- PersistStorage: the block in the stream "Contents" ----

HRESULT StoragePart::get_class_id(Guid* out) {
    if (!out) return E_POINTER;
    *out = kReportClsid;
    return S_OK;
}
HRESULT StoragePart::is_dirty() { return owner_.is_dirty_now() ? S_OK : S_FALSE; }
HRESULT StoragePart::init_new(Storage*) {
    owner_.reset_for_load();
    return S_OK;
}
HRESULT StoragePart::load(Storage* storage) {
    if (!storage) return E_POINTER;
    Ref<Stream> s;
    if (HRESULT h = storage->open_stream(u"Contents", STGM_READ | STGM_SHARE_EXCLUSIVE, s.put()); failed(h))
        return h;
    return owner_.stream_load(s.get());
}
HRESULT StoragePart::save(Storage* storage, bool) {
    if (!storage) return E_POINTER;
    Ref<Stream> s;
    if (HRESULT h = storage->create_stream(u"Contents", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, s.put());
        failed(h))
        return h;
    const HRESULT h = owner_.stream_save(s.get(), false);
    // Kept for save_completed, which marks the control clean.
    owner_.last_storage_save_ok = succeeded(h);
    return h;
}
HRESULT StoragePart::save_completed(Storage*) {
    if (owner_.last_storage_save_ok) owner_.saved_elsewhere();
    owner_.last_storage_save_ok = false;
    return S_OK;
}

// ---- browsing ----

HRESULT BrowsePart::get_display_string(DispId, Bstr* out) {
    if (out) *out = nullptr;
    return S_FALSE;
}
HRESULT BrowsePart::map_property_to_page(DispId id, Guid* out) {
    const Guid page = id == 3 ? kReportFilePage : id == 12 ? kPrintFilePage : Guid{};
    if (out) *out = page;
    return page == Guid{} ? PERPROP_E_NOPAGEAVAILABLE : S_OK;
}
HRESULT BrowsePart::get_predefined_strings(DispId id, std::vector<std::u16string>* strings,
                                           std::vector<uint32_t>* cookies) {
    if (owner_.hosted_by_access()) return S_FALSE;
    if (!strings || !cookies) return E_POINTER;
    strings->clear();
    cookies->clear();
    if (id == 114) {
        // The grids of the container's form, by name.
        owner_.collect_grid_names();
        for (uint32_t i = 0; i < owner_.names().size(); ++i) {
            strings->push_back(owner_.names()[i]);
            cookies->push_back(i);
        }
    }
    return S_OK;
}
HRESULT BrowsePart::get_predefined_value(DispId id, uint32_t cookie, Variant* out) {
    if (!out) return E_POINTER;
    variant_init(out);
    if (id != 114) return S_OK;
    if (cookie >= owner_.names().size()) return E_UNEXPECTED;
    *out = variant_bstr(owner_.names()[cookie]);
    return S_OK;
}

HRESULT CategoryPart::map_property_to_category(DispId id, int32_t* out) {
    if (!out) return E_POINTER;
    return report_category(id, out) ? S_OK : DISP_E_MEMBERNOTFOUND;
}
HRESULT CategoryPart::get_category_name(int32_t category, uint32_t, Bstr* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (category < kCatWindow || category > kCatEMail) return E_FAIL;
    const std::string_view t = report_string(uint32_t(2200 + category - kCatWindow));
    if (!t.empty()) *out = bstr_from_utf8(t);
    return S_OK;
}

// ---- data binding and conversion ----

HRESULT BoundPart::on_source_changed(DispId id, int32_t bound, bool* owns_transfer) {
    if (owns_transfer) *owns_transfer = true;
    if (bound == 1)
        owner_.fetch_cursor(id);
    else
        owner_.drop_cursor();
    return S_OK;
}

HRESULT DataPart::set_data(const FormatEtc& format, StgMedium* medium, bool release) {
    static const uint32_t convert_format = register_clipboard_format(kConvertFormatName);
    HRESULT result;
    if (!medium || medium->tymed != TYMED_ISTREAM || !medium->stream) {
        result = DV_E_TYMED;
    } else if (format.format != convert_format) {
        result = DV_E_FORMATETC;
    } else {
        ConvertValues v;
        result = read_conversion(medium->stream, &v);
        if (succeeded(result)) owner_.convert(v);
    }
    if (release && medium) release_stg_medium(medium);
    return failed(result) ? result : S_OK;
}

class Factory final : public Object<ClassFactory> {
  public:
    Factory() { ++g_objects; }
    ~Factory() override { --g_objects; }
    HRESULT create_instance(Unknown* outer, const Guid& iid, void** out) override {
        return make_aggregable<ReportControl>(outer, iid, out, kCoClass);
    }
    HRESULT lock_server(bool lock) override {
        g_locks += lock ? 1 : -1;
        return S_OK;
    }
};

}  // namespace

Ref<ClassFactory> make_factory(const Guid& clsid) {
    if (!(clsid == kReportClsid)) return nullptr;
    return make<Factory>();
}

HRESULT register_report(const std::string& path) {
    ClassRegistration r;
    r.clsid = kReportClsid;
    r.progid = kProgId;
    r.version_independent_progid = kProgId;
    r.description = kDisplayName;
    r.inproc_server = path;
    if (HRESULT h = class_register(r); failed(h)) return h;
    if (HRESULT h = register_pages(path); failed(h)) return h;
    // What a container or a design environment reads of the class beside
    // its server: its version, that it is a control, its OLEMISC bits, its
    // toolbox picture, its type library and the categories it belongs to
    // (a control; safe to load from a property bag, to initialise and to
    // script).
    std::string k(kClassesKey);
    k += "/CLSID/";
    k += guid_format(kReportClsid);
    const std::string misc = std::to_string(kMiscStatus);
    const std::string bitmap = path + ", 1";
    bool ok = settings_set_string(k + "/Version", "", "5.2") && settings_set_string(k + "/Control", "", "") &&
              settings_set_string(k + "/MiscStatus", "", "0") &&
              settings_set_string(k + "/MiscStatus/1", "", misc) &&
              settings_set_string(k + "/ToolboxBitmap32", "", bitmap) &&
              settings_set_string(k + "/TypeLib", "", guid_format(kLibId));
    for (const char* cat : {"{40FC6ED4-2438-11CF-A3DB-080036F12502}", "{0DE86A57-2BAA-11CF-A229-00AA003D7352}",
                            "{0DE86A53-2BAA-11CF-A229-00AA003D7352}", "{0DE86A52-2BAA-11CF-A229-00AA003D7352}"})
        ok = ok && settings_set_string(k + "/Implemented Categories/" + cat, "", "");
    // The type library the class names, served by the library itself: its
    // version's key with the description, the library's file, the control
    // flag and the folder of its help.
    std::string lib(kClassesKey);
    lib += "/TypeLib/";
    lib += guid_format(kLibId);
    lib += "/5.2";
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    ok = ok && settings_set_string(lib, "", kDisplayName) && settings_set_string(lib + "/0/win32", "", path) &&
         settings_set_string(lib + "/FLAGS", "", "2") && settings_set_string(lib + "/HELPDIR", "", folder);
    return ok ? S_OK : REGDB_E_WRITEREGDB;
}

HRESULT unregister_report() {
    std::string own(kClassesKey);
    own += "/CLSID/";
    own += guid_format(kReportClsid);
    // A 16-bit server of the class keeps its interfaces registered.
    std::string old_server;
    const bool old_server_there = settings_get_string(own + "/InprocServer", "", old_server);
    if (HRESULT h = class_unregister(kReportClsid); failed(h)) return h;
    unregister_pages();
    // This generation's type library; the library's key goes with it when
    // no other version (an earlier generation's) is left under it.
    std::string lib(kClassesKey);
    lib += "/TypeLib/";
    lib += guid_format(kLibId);
    settings_delete_key(lib + "/5.2");
    std::vector<std::string> versions;
    if (settings_list_keys(lib, versions) && versions.empty()) settings_delete_key(lib);
    // The entries the control's earlier generations left behind.
    auto drop = [](std::string_view sub, std::string_view name) {
        std::string k(kClassesKey);
        k += '/';
        k += sub;
        if (!name.empty()) {
            k += '/';
            k += name;
        }
        settings_delete_key(k);
    };
    static constexpr const char* kOldClasses[] = {
        "{64E63511-0CB1-22BD-31E7-2C5773179671}", "{64E63514-0CB1-22BD-31E7-2C5773179671}",
        "{64E63515-0CB1-22BD-31E7-2C5773179671}", "{64E63516-0CB1-22BD-31E7-2C5773179671}",
        "{64E63517-0CB1-22BD-31E7-2C5773179671}", "{64E63518-0CB1-22BD-31E7-2C5773179671}",
        "{64E63519-0CB1-22BD-31E7-2C5773179671}", "{64E6351A-0CB1-22BD-31E7-2C5773179671}"};
    for (const char* c : kOldClasses) drop("CLSID", c);
    drop("Lumvale.LumvaleReport.5", "");
    drop("Interface", "{64E63512-0CB1-22BD-31E7-2C5773179671}");
    drop("Interface", "{64E63513-0CB1-22BD-31E7-2C5773179671}");
    drop("TypeLib", "{64E63510-0CB1-22BD-31E7-2C5773179671}");
    if (!old_server_there) {
        drop("Interface", guid_format(kEventsIid));
        drop("Interface", guid_format(kCtrlIid));
    } else if (!settings_set_string(own + "/InprocServer", "", old_server)) {
        return E_FAIL;
    }
    drop("Interface", guid_format(kRowCursorIid));
    return S_OK;
}

HRESULT report_documentation(uint32_t, uint32_t context, Bstr* out) {
    if (!out) return S_OK;
    *out = nullptr;
    // The texts are the library's own in every locale.
    static std::mutex lock;
    std::string text;
    {
        std::lock_guard<std::mutex> g(lock);
        text = std::string(report_string(context & 0xFFFF));
    }
    if (!text.empty()) *out = bstr_from_utf8(text);
    return S_OK;
}

}  // namespace zvk::ctl::report
