// The site of a control a CUSTOM gadget hosts: the view's control site
// with what an M window does not offer refused (no moniker, no scrolling,
// no property frame, no container's accelerators, no undo), answering only
// the client site, the in-place site, the control site and the ambient
// properties (and the window layer the view's windows live on), handing
// the control the extended control object it lives in as its extended
// control (so it reads its own Name through its site), keeping the
// container's window-to-site map from the control's ShowObject to its
// in-place deactivation, tying the control's focus to the window's focus
// handling, and recording why a creation failed (the last object error:
// -1 an exception, -2 no window) or how many references a control kept
// when the site went (MWAPI error 57).
#pragma once
#include <cstdint>
#include <string>

#include "mwapi/model/element.h"
#include "mwapi/windows/control_container.h"

namespace zvk::mw {

class MCtlSite : public ControlSite {
  public:
    using ControlSite::ControlSite;

    // Creates the site in the container and the control in it; false (the
    // site gone, MWAPI error 56 on TYPE of `gadget`) when it failed.
    static MCtlSite* Create(ControlContainer& container, ControlSiteOwner* owner, MElementRef gadget,
                            const ControlCreateSpec& spec);
    // Tears the site down (MWAPI error 57 when the control kept references
    // to it, their number the last object error).
    static void Destroy(MCtlSite* site);

    HRESULT save_object() override { return com::E_NOTIMPL; }
    HRESULT get_moniker(uint32_t, uint32_t, com::Unknown** out) override;
    HRESULT show_object() override;
    HRESULT on_show_window(bool) override { return com::S_OK; }
    HRESULT request_new_object_layout() override { return com::E_NOTIMPL; }
    HRESULT context_sensitive_help(bool) override { return com::E_NOTIMPL; }
    HRESULT can_in_place_activate() override { return com::S_OK; }
    HRESULT on_in_place_activate() override { return com::S_OK; }
    HRESULT scroll(com::SizeL) override { return com::S_FALSE; }
    HRESULT on_in_place_deactivate() override;
    HRESULT discard_undo_state() override { return com::S_OK; }
    HRESULT lock_in_place_active(bool) override { return com::E_NOTIMPL; }
    HRESULT translate_accelerator(const ui::Msg&, uint32_t) override { return com::E_NOTIMPL; }
    HRESULT show_property_frame() override { return com::E_NOTIMPL; }

  protected:
    // The site's object is the extended control "M.Extended", which the
    // control reaches as its site's extended control.
    bool ObjectIsExtended() const override { return true; }
    // The sinks answer their own identifiers; the site itself nothing
    // beyond its four interfaces and the window layer's.
    HRESULT query_more(const com::Guid&, void**) override { return com::E_NOINTERFACE; }
};

}  // namespace zvk::mw
