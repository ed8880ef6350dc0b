// The site of a CUSTOM gadget's control.
#include "mwapi/gadgets/ctl_site.h"

#include <new>

#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"

namespace zvk::mw {

using namespace zvk::com;

MCtlSite* MCtlSite::Create(ControlContainer& container, ControlSiteOwner* owner, MElementRef gadget,
                           const ControlCreateSpec& spec) {
    MCtlSite* site = nullptr;
    try {
        site = container.NewSite<MCtlSite>(owner);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    MErrorState& errors = MModel::Get().Errors();
    bool created = false;
    try {
        created = succeeded(site->CreateControl(spec));
    } catch (...) {
        // A control that throws on the way is not made.
        errors.SetLastOleError(-1);
        created = false;
    }
    // Only a control invisible at run time may be without a window while
    // the window runs.
    if (created && site->ControlHwnd() == ui::kNoWindow && !site->HiddenAtRunTime()) {
        errors.SetLastOleError(-2);
        created = false;
    }
    if (created) return site;
    container.DestroySite(site);
    errors.SetAttribute(56, gadget, kw::TYPE);
    return nullptr;
}

void MCtlSite::Destroy(MCtlSite* site) {
    if (!site || !site->Container()) return;
    const uint32_t kept = site->Container()->DestroySite(site);
    if (kept > 0) {
        MErrorState& errors = MModel::Get().Errors();
        errors.SetLastOleError(int32_t(kept));
        errors.Reset(57);
    }
}

HRESULT MCtlSite::get_moniker(uint32_t, uint32_t, Unknown** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

HRESULT MCtlSite::show_object() {
    MapWindow();
    return S_OK;
}

HRESULT MCtlSite::on_in_place_deactivate() {
    UnmapWindow();
    return ControlSite::on_in_place_deactivate();
}

}  // namespace zvk::mw
