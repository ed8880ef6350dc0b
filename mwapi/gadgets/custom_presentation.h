// CUSTOM as a hosted control: the control named by the gadget's TYPE text
// ("{CLSID}", a ProgID of the class registry, or "<name>" of a saved
// state) made in a site of the view's control container, its window the
// gadget's control window, its class's type table bound to the CEVENT
// list (names the control does not fire are removed with MWAPI error 47),
// its events delivered to their CEVENT callbacks at once (by-reference
// arguments written back), its property notifications as PROPCHANGING
// (which may refuse the change) and PROPCHANGED, its value switching the
// other members of its ZEXCLUSIVE group off, its mnemonics, its part as
// the window's default button, and its automation object as the gadget's
// object value.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mwapi/gadgets/ctl_site.h"
#include "mwapi/gadgets/gadget_presentation.h"
#include "mwapi/model/control_types.h"
#include "mwapi/model/custom_gadget.h"
#include "mwapi/windows/graphic_cache.h"

namespace zvk::mw {

// A saved control state, as the custom storage yields it: the class it
// names, whether a compound file image follows, and the stream positioned
// at the control's data.
struct SavedControlState {
    com::Guid clsid{};
    bool storage = false;
    com::Stream* stream = nullptr;  // the holder's stream interface
    com::Ref<com::Unknown> holder;   // keeps the stream
};
// Finds a saved state by name (from the program's resources first unless
// the gadget is under build mode); false when there is none.
using ControlStateLoader = std::function<bool(const std::string& name, bool resources_first, SavedControlState*)>;

class MpCustom : public MpUntitledGadget, public ControlSiteOwner, public MCustomView {
  public:
    explicit MpCustom(MEntity& entity);
    ~MpCustom() override;

    MeCustom& Custom() { return static_cast<MeCustom&>(Entity()); }
    MCtlSite* Site() const { return site_; }
    const std::shared_ptr<MCtlEventList>& Types() const { return types_; }
    // The control's natural size, as it was made.
    ui::Size CreatedSize() const { return created_; }

    bool Realize(bool create) override;
    void FitToContent() override;
    void SetPos(ui::Point at) override;
    void SetSize(ui::Size size) override;
    bool SetVisible(bool show) override;
    void OnFocusLost(std::uint32_t next) override;
    void OnMnemonic(unsigned character) override;
    // The keys the control eats itself: CTRLINFO_EATS_RETURN, _ESCAPE.
    std::uint32_t WantsEnterKey() const;
    // A key for the control's in-place active object first: true when it
    // took the key.
    bool TranslateAccelerator(const ui::Msg& msg);

    // ---- ControlSiteOwner ---------------------------------------------------
    int OnControlEvent(int kind, com::DispId id, com::DispParams* params) override;
    void OnControlFocus(bool got) override;
    std::string ControlDisplayName() override;
    bool ControlIsDefault() override { return is_default_; }

    // ---- MCustomView ----------------------------------------------------------
    bool ShowPending() const override { return pending_show_; }
    void ShowAgain() override;
    bool MatchesControlMnemonic(unsigned character) override;
    bool ActsLikeLabel() override;
    bool ActsLikeButton() override;
    void SetDefaultButton(bool on) override;
    void ResetExclusive() override;
    com::Dispatch* ControlDispatch() override;

    // Refits the build frame around the control window (the extended
    // control shows the control while the window is in design mode).
    void RefitBuildFrame() { PlaceBuildFrame(); }
    // The toolbox image of the control's class, or null.
    const ui::Image* ToolboxImage();

    // Where saved states come from (the gadget types install the custom
    // storage's reader).
    static void SetStateLoader(ControlStateLoader loader);

  protected:
    bool CreateWnd() override;
    // The pointer on the control's window: a press takes the gadget's focus
    // first (held while another element's leave callback runs), then the
    // control gets it, as it gets the pointer's moves.  The notices the
    // control's own parts send it meanwhile (a tab strip's bar asking for
    // the tab pressed) wait for the press: the control acts on them after
    // the gadget's FOCUS, as on the press itself.
    bool OnControlMessage(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) override;
    // The press's focus change came to its end: the held notices go on to
    // the control when the focus came, else they go.
    void ClearPendingPointer() override;

  private:
    // The class the control text names (and its saved state); false when
    // it names none.
    bool ResolveClass(const std::string& text, ControlCreateSpec* spec, SavedControlState* state);
    void PlaceSite();
    // Whether the window layer's focus is on the control's window or in it.
    bool FocusInside();
    // The notices held for a press go on to the control, in order.
    void PassHeldNotices();

    struct HeldNotice {
        std::uint32_t message;
        ui::WParam w;
        ui::LParam l;
    };
    std::vector<HeldNotice> held_notices_;
    MCtlSite* site_ = nullptr;
    std::shared_ptr<MCtlEventList> types_;
    ui::Size created_{0, 0};
    bool pending_show_ = false;
    bool is_default_ = false;
    // The hosted control's class (the extended control's until resolved).
    com::Guid clsid_;
    GraphicHold toolbox_;
    bool toolbox_tried_ = false;
};

std::unique_ptr<MPresentation> MakeCustomPresentation(MEntity& entity);
// The CUSTOM type's entity maker and presentation factory.
void RegisterCustom();

}  // namespace zvk::mw
