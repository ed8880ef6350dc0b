// The presentation of the terminal elements (MTERM, ZMTERM): the terminal
// frame of the shell, made when a device shows its screen in the window
// and destroyed when the device lets go.  Until then the element's
// attributes wait in its table; once the frame shows, TITLE, POS, SIZE,
// ZMTFONT, ZTBVISIBLE, MIN, ZMAX and ICON follow M's SETs, and POS, SIZE,
// ZSCROLLAREA and ZMTFONT read what the frame has.  It also installs the
// shell's hooks through which devices 31-37 find, bind and release their
// elements.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "mwapi/model/terminal_element.h"
#include "mwapi/values/units.h"
#include "platform/ui/menus.h"
#include "platform/ui/ui.h"
#include "shell/fonts/terminal_fonts.h"
#include "shell/termwin/terminal_frame.h"

namespace zvk::mw {

class MpMTerm : public MPresentation {
  public:
    explicit MpMTerm(MeMTermBase& entity);
    ~MpMTerm() override;
    MpMTerm(const MpMTerm&) = delete;
    MpMTerm& operator=(const MpMTerm&) = delete;

    bool Realize(bool create) override;
    bool QueryAttribute(int id, std::string& out) override;
    std::uint32_t GetWnd() const override;

    // Makes the frame on a window layer for a device (left and top place
    // a window given no POS); null when it cannot be made or one shows.
    terminal_frame* Attach(ui::Ui& ui, const terminal_host& host, int left, int top);
    // The frame goes.
    void Detach();
    terminal_frame* Frame() { return frame_.get(); }

  private:
    ui::Ui& FontUi() const;
    // The terminal font ZMTFONT names (the stock font when absent), and
    // ZMTFONT rewritten with what was found.
    void ChooseFont();
    Units ElementUnits() const;
    UnitMetrics Metrics() const;
    // A value of the table in cells (columns first); false when absent or
    // unreadable.
    bool CellsOf(int id, int* columns, int* rows) const;
    bool ApplyIcon();
    void ApplyPos();
    void ApplyMinMax();

    MeMTermBase& entity_;
    ui::Ui* ui_ = nullptr;
    terminal_font font_;
    // The frame holds the menus: they go after it.
    std::unique_ptr<ui::Menus> menus_;
    std::unique_ptr<terminal_frame> frame_;
};

// The factories of both types and the shell's hooks.
void RegisterTerminalPresentations();

}  // namespace zvk::mw
