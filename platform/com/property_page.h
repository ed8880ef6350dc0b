// Property pages: the container's site of a page, a page that edits the
// properties of one or more objects, and an object's list of its pages.
// A container creates each page by its class identifier, gives it its
// site and the objects, activates it inside one of its windows (a 32-bit
// handle of the window layer), and asks it to apply what was changed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/object.h"

namespace zvk::ui {
class WindowLayer;  // platform/ui/window_layer.h
}

namespace zvk::com {

inline constexpr Guid IID_ISpecifyPropertyPages = guid("{B196B28B-BAB4-101A-B69C-00AA00341D07}");
inline constexpr Guid IID_IPropertyPageSite = guid("{B196B28C-BAB4-101A-B69C-00AA00341D07}");
inline constexpr Guid IID_IPropertyPage = guid("{B196B28D-BAB4-101A-B69C-00AA00341D07}");

// What a page tells its site.
inline constexpr uint32_t PROPPAGESTATUS_DIRTY = 0x1;     // a field changed
inline constexpr uint32_t PROPPAGESTATUS_VALIDATE = 0x2;  // the page's state may be applied
inline constexpr uint32_t PROPPAGESTATUS_CLEAN = 0x4;

struct PageRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A page's title, its size in pixels and its one-line description.
struct PageInfo {
    std::string title;
    int32_t width = 0;
    int32_t height = 0;
    std::string doc_string;
};

class PropertyPageSite : public Unknown {
  public:
    static constexpr Guid iid = IID_IPropertyPageSite;
    virtual HRESULT on_status_change(uint32_t flags) = 0;
    virtual HRESULT get_locale_id(uint32_t* lcid) = 0;
};

// A site whose container shows windows: it lends its window layer, so a
// page made by a loaded library puts its dialog among the container's
// windows (under the parent handle activate is given), drawn by the
// container's display and driven by its message loop.  A page asks its site
// for this interface when it is activated; a site without it leaves the page
// to a window layer of its own.
inline constexpr Guid IID_IPropertyPageSiteWindows = guid("{6E1F0B3A-52C4-4D8E-9A27-3B5D0C81F4E6}");

class PropertyPageSiteWindows : public Unknown {
  public:
    static constexpr Guid iid = IID_IPropertyPageSiteWindows;
    // The layer the parent window lives on; it outlives the page's window.
    virtual ui::WindowLayer* window_layer() = 0;
};

class PropertyPage : public Unknown {
  public:
    static constexpr Guid iid = IID_IPropertyPage;
    // The site the page reports changes to; null lets it go.
    virtual HRESULT set_page_site(PropertyPageSite* site) = 0;
    // Makes the page's window as a child of parent (0: top-level) over
    // rect.  E_UNEXPECTED while it is active.
    virtual HRESULT activate(uint32_t parent, const PageRect& rect, bool modal) = 0;
    // Destroys the page's window; the page may be activated again.
    virtual HRESULT deactivate() = 0;
    virtual HRESULT get_page_info(PageInfo* info) = 0;
    // The objects the page edits (count 0: none).  Each must answer the
    // interface the page edits; the first fills the fields.
    virtual HRESULT set_objects(uint32_t count, Unknown* const* objects) = 0;
    virtual HRESULT show(uint32_t show_command) = 0;
    virtual HRESULT move(const PageRect& rect) = 0;
    // S_OK when fields changed since the last apply, else S_FALSE.
    virtual HRESULT is_page_dirty() = 0;
    // Writes the fields to every object.
    virtual HRESULT apply() = 0;
};

class SpecifyPropertyPages : public Unknown {
  public:
    static constexpr Guid iid = IID_ISpecifyPropertyPages;
    // The class identifiers of the object's pages, in the order shown.
    virtual HRESULT get_pages(std::vector<Guid>* pages) = 0;
};

// The objects a page is given (its set_objects), each as the interface
// `iid` the page edits: E_POINTER for a missing list, E_NOINTERFACE when
// one object is null or lacks the interface (`out` is then left as it
// was).
inline HRESULT page_objects(uint32_t count, Unknown* const* objects, const Guid& iid,
                            std::vector<Ref<Dispatch>>* out) {
    if (count && !objects) return E_POINTER;
    std::vector<Ref<Dispatch>> found;
    for (uint32_t i = 0; i < count; ++i) {
        Ref<Dispatch> o;
        if (!objects[i] || failed(objects[i]->query_interface(iid, o.put_void())) || !o) return E_NOINTERFACE;
        found.push_back(std::move(o));
    }
    *out = std::move(found);
    return S_OK;
}

}  // namespace zvk::com
