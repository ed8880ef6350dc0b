// A form for the report control's data-bound print, shared by its tests
// and its bench: the form's list of controls, the report control's site on
// the form (run or design mode, the cursor bound to DataSource), the
// OleObject face of a stand-in control on the form, the print engine
// linked into the program as the control's engine, and our grid control
// filled with a heading row and rows of texts.
#pragma once
#include <string>
#include <vector>

#include "com_test_util.h"
#include "controls/grid/grid_control.h"
#include "controls/report/engine_link.h"
#include "platform/com/bstr.h"
#include "platform/com/container_objects.h"
#include "platform/com/control.h"
#include "platform/com/data_binding.h"

namespace ctltest {

using namespace zvk::com;

// The engine linked into this program, as the report control's entries
// (its bound-data link too).
inline zvk::ctl::report::EngineEntries linked_engine() {
    zvk::ctl::report::EngineEntries e;
#define ZVK_LINKED_ENTRY(n) e.n = &zvk::prneng::n;
    ZVK_REPORT_ENGINE_ENTRIES(ZVK_LINKED_ENTRY)
#undef ZVK_LINKED_ENTRY
    e.GetCtrlEnvLink = &zvk::prneng::GetCtrlEnvLink;
    return e;
}

// The form: the controls it holds, in order.
class Form final : public Object<OleContainer, ContainerObjects> {
  public:
    HRESULT objects(std::vector<Ref<Unknown>>* out) override {
        *out = controls;
        return S_OK;
    }
    std::vector<Ref<Unknown>> controls;
};

// The report control's site: the ambient UserMode, the form as its
// container (none without one), and the cursor bound to DataSource, each
// request for it noted.
class ReportSite final : public Object<OleClientSite, BoundObjectSite, Dispatch> {
  public:
    explicit ReportSite(bool user_mode = true) : user_mode(user_mode) {}
    HRESULT save_object() override { return E_NOTIMPL; }
    HRESULT get_moniker(uint32_t, uint32_t, Unknown** out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_container(OleContainer** out) override {
        *out = form ? Ref<OleContainer>(static_cast<OleContainer*>(form.get())).detach() : nullptr;
        return form ? S_OK : E_NOINTERFACE;
    }
    HRESULT show_object() override { return S_OK; }
    HRESULT on_show_window(bool) override { return S_OK; }
    HRESULT request_new_object_layout() override { return E_NOTIMPL; }
    HRESULT get_cursor(DispId id, Unknown** out, int32_t* column) override {
        requests.push_back(id);
        *column = 0;
        *out = Ref<Unknown>(cursor.get()).detach();
        return *out ? S_OK : E_FAIL;
    }
    HRESULT get_type_info_count(uint32_t* out) override {
        *out = 0;
        return S_OK;
    }
    HRESULT get_type_info(uint32_t, uint32_t, TypeInfo** out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_ids_of_names(const Guid&, const char16_t* const*, uint32_t, uint32_t, DispId*) override {
        return E_NOTIMPL;
    }
    HRESULT invoke(DispId id, const Guid&, uint32_t, uint16_t, DispParams*, Variant* result, ExcepInfo*,
                   uint32_t*) override {
        if (id != DISPID_AMBIENT_USERMODE) return DISP_E_MEMBERNOTFOUND;
        *result = variant_bool(user_mode);
        return S_OK;
    }
    bool user_mode;
    Ref<Form> form;
    Ref<Unknown> cursor;
    std::vector<DispId> requests;
};

// A stand-in control on the form, as an OleObject: it takes a site and
// otherwise does nothing.  The interfaces of More come first (the first
// is the object's identity).
template <class... More>
class FormObject : public Object<More..., OleObject> {
  public:
    HRESULT set_client_site(OleClientSite*) override { return S_OK; }
    HRESULT get_client_site(OleClientSite** out) override {
        *out = nullptr;
        return E_FAIL;
    }
    HRESULT set_host_names(const std::string&, const std::string&) override { return S_OK; }
    HRESULT close(uint32_t) override { return S_OK; }
    HRESULT set_moniker(uint32_t, Unknown*) override { return E_NOTIMPL; }
    HRESULT get_moniker(uint32_t, uint32_t, Unknown**) override { return E_NOTIMPL; }
    HRESULT init_from_data(Unknown*, bool, uint32_t) override { return E_NOTIMPL; }
    HRESULT get_clipboard_data(uint32_t, Unknown**) override { return E_NOTIMPL; }
    HRESULT do_verb(int32_t, const zvk::ui::Msg*, OleClientSite*, int32_t, uint32_t, const RectL*) override {
        return S_OK;
    }
    HRESULT enum_verbs(Unknown**) override { return E_NOTIMPL; }
    HRESULT update() override { return S_OK; }
    HRESULT is_up_to_date() override { return S_OK; }
    HRESULT get_user_class_id(Guid*) override { return E_NOTIMPL; }
    HRESULT get_user_type(uint32_t, std::string*) override { return E_NOTIMPL; }
    HRESULT set_extent(uint32_t, SizeL) override { return S_OK; }
    HRESULT get_extent(uint32_t, SizeL*) override { return E_NOTIMPL; }
    HRESULT advise(Unknown*, uint32_t*) override { return E_NOTIMPL; }
    HRESULT unadvise(uint32_t) override { return E_NOTIMPL; }
    HRESULT enum_advise(Unknown**) override { return E_NOTIMPL; }
    HRESULT get_misc_status(uint32_t, uint32_t*) override { return E_NOTIMPL; }
    HRESULT set_color_scheme(const void*) override { return E_NOTIMPL; }
};

// Our grid control with the headings as its frozen first row (the
// columns' captions) and a row below it for each text of rows, its cells
// separated by tabs.  Null when the control cannot be made or filled.
inline Ref<Dispatch> make_grid(const std::vector<std::u16string>& headings,
                               const std::vector<std::string>& rows) {
    namespace gr = zvk::ctl::grid;
    Ref<Dispatch> grid;
    if (failed(gr::make_factory(gr::kGridClsid)->create_instance(nullptr, IID_IDispatch, grid.put_void())))
        return nullptr;
    auto put = [&](const char16_t* name, Variant v) {
        return succeeded(comtest::call(grid.get(), name, DISPATCH_PROPERTYPUT, {v}));
    };
    bool ok = put(u"Cols", variant_i2(int16_t(headings.size()))) && put(u"FixedRows", variant_i2(0)) &&
              put(u"Rows", variant_i2(1));
    for (size_t c = 0; ok && c < headings.size(); ++c)
        ok = put(u"Col", variant_i2(int16_t(c))) && put(u"Text", variant_bstr(headings[c]));
    for (size_t r = 0; ok && r < rows.size(); ++r)
        ok = succeeded(
            comtest::call(grid.get(), u"InsertRow", DISPATCH_METHOD, {variant_bstr(utf8_to_utf16(rows[r]))}));
    if (!ok || !put(u"FixedRows", variant_i2(1))) return nullptr;
    return grid;
}

}  // namespace ctltest
