// The presentation of the terminal elements (MTERM, ZMTERM): the terminal
// frame of the shell, made when a device shows its screen in the window
// and destroyed when the device lets go; terminal window #1's frame, which
// the console owns, is shown by the element "1" without being owned.
// Until a frame shows, the element's attributes wait in its table, and
// POS, SIZE and ZSCROLLAREA read what the frame a device makes will have
// (a window M made gets its place when it is made); once it shows, TITLE,
// ITITLE, POS, SIZE, ZVTAREA, ZSCROLLAREA, ZMTFONT, ZTBVISIBLE, MIN, ZMAX
// and ICON follow M's SETs, POS, SIZE, ZSCROLLAREA and ZMTFONT read what
// the frame has (in cells of the font it draws with, the user's pick in
// its font box included), and the user's minimising and maximising show
// in MIN and ZMAX.  A shown APPLICATION-modal terminal
// window disables the other windows as a modal plain window does.  Window
// #1, which no modal window disables (the prompt still takes lines there),
// is disabled while ESTART waits under an APPLICATION-modal window and no
// READ of it waits: it could take no line then.  It also installs the
// shell's hooks through which devices 31-37 and window #1 find, bind and
// release their elements.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "mwapi/model/element.h"
#include "mwapi/model/terminal_element.h"
#include "mwapi/values/units.h"
#include "mwapi/windows/graphic_cache.h"
#include "mwapi/windows/modal_windows.h"
#include "platform/ui/menus.h"
#include "platform/ui/ui.h"
#include "shell/fonts/terminal_fonts.h"
#include "shell/termwin/terminal_frame.h"

namespace zvk::mw {

class MpMTerm : public MPresentation, public ModalWindow {
  public:
    explicit MpMTerm(MeMTermBase& entity);
    ~MpMTerm() override;
    MpMTerm(const MpMTerm&) = delete;
    MpMTerm& operator=(const MpMTerm&) = delete;

    bool Realize(bool create) override;
    bool QueryAttribute(int id, std::string& out) override;
    std::uint32_t GetWnd() const override;
    // The enabled state worked out again (a modal window came or went).
    void Notify(MNotification& n) override;

    // Makes the frame on a window layer for a device (left and top place
    // a window given no POS); null when it cannot be made or one shows.
    terminal_frame* Attach(ui::Ui& ui, const terminal_host& host, int left, int top);
    // Shows the element in a frame someone else owns (window #1's); false
    // when a frame shows already.
    bool Adopt(terminal_frame& frame, ui::Ui& ui);
    // The frame goes (an adopted one is only let go).
    void Detach();
    terminal_frame* Frame() { return frame_; }

    // Window #1's enabled state worked out again before the program waits
    // (ESTART began or ended its wait, a READ of window #1 began or
    // ended): disabled while held by a waiting ESTART, when it also hands
    // the activation it had to the APPLICATION-modal window shown last.
    static void SettleWindowOne();

  private:
    ui::Ui& FontUi() const;
    // The terminal font ZMTFONT names (the stock font when absent), and
    // ZMTFONT rewritten with what was found.
    void ChooseFont();
    // The font the window draws with: the frame's, which the user may
    // have picked in its font box, else the one ZMTFONT chose.
    terminal_font CurrentFont() const;
    Units ElementUnits() const;
    UnitMetrics Metrics() const;
    // What a frame made now would show, for a window no device has opened
    // yet: its place (POS, else the place planned for it), the cells of
    // its screen and of its buffer.
    bool QueryUnopened(int id, std::string& out) const;
    // A value of the table in cells (columns first); false when absent or
    // unreadable.
    bool CellsOf(int id, int* columns, int* rows) const;
    // The screen and buffer the table asks for (the device's size before
    // the window shows when ZVTAREA was not given).
    terminal_geometry Geometry() const;
    bool ApplyIcon();
    void ApplyPos();
    void ApplyMinMax();
    // ZVTAREA (screen_changed) or ZSCROLLAREA changed while the frame
    // shows: the screen and its buffer take the new sizes.
    bool ApplyScreen(bool screen_changed);
    // What the frame shows, the element's after a frame came: the window
    // map, the user's placement, the titles, the modal effect.
    void Connect();
    void Disconnect();
    void OnPlacement(std::uint32_t kind);
    void SetEnabled(bool enabled);
    // Window #1 while ESTART waits (not in a callback's READ of it) and an
    // APPLICATION-modal window shows: no line can be taken there.
    bool HeldByEstart() const;
    // Enabled: no modal window disables it, and no waiting ESTART holds it.
    bool WantsEnabled();
    MElementRef ModalSelf() override { return entity_.Self(); }
    MAttrTbl& ModalTable() override { return entity_.Table(); }

    MeMTermBase& entity_;
    GraphicHold icon_image_;  // ICON's, held while the frame shows it
    ui::Ui* ui_ = nullptr;
    terminal_font font_;
    // Where a window M made opens when POS does not say (a device's own
    // window opens where the device places it).
    bool planned_ = false;
    int planned_left_ = 0, planned_top_ = 0;
    // An owned frame holds the menus: they go after it.
    std::unique_ptr<ui::Menus> menus_;
    std::unique_ptr<terminal_frame> owned_;
    terminal_frame* frame_ = nullptr;
    ui::Hwnd mapped_view_ = ui::kNoWindow;
    ui::Hwnd mapped_frame_ = ui::kNoWindow;
};

// The factories of both types and the shell's hooks.
void RegisterTerminalPresentations();

}  // namespace zvk::mw
