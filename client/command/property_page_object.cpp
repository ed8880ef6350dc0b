// The property page objects: each wraps one of the page dialogs and
// answers the object layer's page interface, reports changes to its site
// and applies through the objects' dispatch interfaces.  The dialog is made
// on the window layer the site lends, else on the one this process set
// (set_page_window_layer), else on a headless layer of the page's own.
#include "client/command/property_page_object.h"

#include <memory>

#include "client/command/command_ids.h"
#include "client/command/command_object.h"
#include "client/command/property_pages.h"
#include "platform/ui/headless/headless_backend.h"

namespace zvk::command {

using namespace com;

namespace {

// Shared by the pages that get no layer from their site. Null until set_page_window_layer is given
// a Ui.
std::unique_ptr<ui::FacadeWindowLayer> g_window_layer;

// Dialog units of the pages' size (271 x 105) in pixels of the fixed
// 8 x 16 cell.
constexpr int32_t kPageWidth = 271 * 2, kPageHeight = 105 * 2;

class PageObject final : public Object<com::PropertyPage> {
  public:
    // The count keeps DllCanUnloadNow at S_FALSE while a page exists.
    explicit PageObject(const Guid& clsid) : clsid_(clsid) { ++g_live_objects; }
    ~PageObject() override {
        // Torn down from user to used: the page works in the layer, the layer stands on the Ui,
        // and the Ui on the backend. The live count drops last, when nothing of the page is left.
        page_.reset();
        own_layer_.reset();
        own_ui_.reset();
        own_backend_.reset();
        --g_live_objects;
    }

    HRESULT set_page_site(PropertyPageSite* site) override {
        site_ = Ref<PropertyPageSite>(site);
        return S_OK;
    }

    HRESULT activate(uint32_t parent, const PageRect& rect, bool) override {
        // One activation at a time: deactivate must come before the next.
        if (page_) return E_UNEXPECTED;
        // The layer is chosen at each activation, and kept until the
        // deactivation: the site's, when it lends one.
        layer_ = nullptr;
        if (site_) {
            Ref<PropertyPageSiteWindows> windows;
            if (succeeded(site_->query_interface(IID_IPropertyPageSiteWindows, windows.put_void())) && windows)
                layer_ = windows->window_layer();
        }
        ui::WindowLayer& u = window_layer();
        // A window handle only has meaning in its own layer, so the parent is checked against the
        // layer just chosen. Zero means no parent.
        if (parent && !u.is_window(parent)) return E_INVALIDARG;
        if (clsid_ == kGeneralPageClsid)
            page_ = std::make_unique<GeneralPage>(u);
        else
            page_ = std::make_unique<TcpipPage>(u);
        // Must come before show, which fills the fields from the first object.
        page_->set_objects(objects_);
        page_->on_change = [this] {
            if (site_) site_->on_status_change(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
        };
        if (!page_->show(parent)) {
            // Dropping the page lets a later activate try again instead of answering E_UNEXPECTED.
            page_.reset();
            return E_FAIL;
        }
        // show makes the window at the page's default size; this puts it in the container's
        // rectangle.
        return move(rect);
    }

    HRESULT deactivate() override {
        // The page goes first, because its windows were made in the layer that is forgotten next.
        page_.reset();
        layer_ = nullptr;
        return S_OK;
    }

    HRESULT get_page_info(PageInfo* info) override {
        if (!info) return E_POINTER;
        bool general = clsid_ == kGeneralPageClsid;
        info->title = general ? "General" : "TCPIP";
        info->doc_string = general ? "ZVK-OLE General Property Page" : "ZVK-OLE TCPIP Property Page";
        info->width = kPageWidth;
        info->height = kPageHeight;
        return S_OK;
    }

    HRESULT set_objects(uint32_t count, Unknown* const* objects) override {
        if (HRESULT hr = page_objects(count, objects, kCommandIid, &objects_); failed(hr)) return hr;
        // Only hands over the list. The fields keep what they show, as they are filled in show.
        if (page_) page_->set_objects(objects_);
        return S_OK;
    }

    HRESULT show(uint32_t command) override {
        if (!page_) return E_UNEXPECTED;
        window_layer().show_window(page_->window(), int(command));
        return S_OK;
    }

    HRESULT move(const PageRect& rect) override {
        if (!page_) return E_UNEXPECTED;
        window_layer().move_window(page_->window(), ui::Rect{rect.left, rect.top, rect.right, rect.bottom});
        return S_OK;
    }

    HRESULT is_page_dirty() override { return page_ && page_->changed() ? S_OK : S_FALSE; }

    HRESULT apply() override {
        // Without a page or objects there is nothing to write; this counts as success and the site
        // is not told.
        if (!page_ || objects_.empty()) return S_OK;
        page_->apply();
        if (site_) site_->on_status_change(PROPPAGESTATUS_CLEAN);
        return S_OK;
    }

  private:
    // The page's own headless layer is built at first need and kept until the object is destroyed,
    // so later activations can use it again.
    ui::WindowLayer& window_layer() {
        if (layer_) return *layer_;
        if (g_window_layer) return *g_window_layer;
        if (!own_layer_) {
            own_backend_ = std::make_unique<ui::HeadlessBackend>();
            own_ui_ = std::make_unique<ui::Ui>(*own_backend_);
            own_layer_ = std::make_unique<ui::FacadeWindowLayer>(*own_ui_, false);
        }
        return *own_layer_;
    }

    Guid clsid_;
    Ref<PropertyPageSite> site_;
    std::vector<Ref<Dispatch>> objects_;
    // A plain pointer, not owned.
    ui::WindowLayer* layer_ = nullptr;  // the site's, while active
    std::unique_ptr<ui::HeadlessBackend> own_backend_;
    std::unique_ptr<ui::Ui> own_ui_;
    std::unique_ptr<ui::FacadeWindowLayer> own_layer_;
    std::unique_ptr<command::PropertyPage> page_;
};

class PageFactory final : public Object<ClassFactory> {
  public:
    explicit PageFactory(const Guid& clsid) : clsid_(clsid) {}
    HRESULT create_instance(Unknown* outer, const Guid& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // The page cannot be made part of an outer object.
        if (outer) return CLASS_E_NOAGGREGATION;
        // The reference held here ends with the function, so a page that lacks the asked interface
        // is destroyed at once.
        Ref<PageObject> page = make<PageObject>(clsid_);
        return page->query_interface(iid, out);
    }
    HRESULT lock_server(bool lock) override {
        // Locks are counted, so each needs its own unlock before DllCanUnloadNow can answer S_OK.
        lock ? ++g_server_locks : --g_server_locks;
        return S_OK;
    }

  private:
    Guid clsid_;
};

}  // namespace

Ref<ClassFactory> make_page_factory(const Guid& clsid) {
    // PageObject treats every class but General as TCPIP, so other classes have to be stopped
    // here.
    if (!(clsid == kGeneralPageClsid) && !(clsid == kTcpipPageClsid)) return {};
    return make<PageFactory>(clsid);
}

void set_page_window_layer(ui::Ui* ui) {
    // The old layer is destroyed here, so no page may still be active in it. Null sends later
    // activations back to a layer of their own.
    g_window_layer = ui ? std::make_unique<ui::FacadeWindowLayer>(*ui, false) : nullptr;
}

}  // namespace zvk::command
