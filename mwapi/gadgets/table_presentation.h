// TABLE as a grid control: "M.Grid" made in a site of the view's control
// container, its window the gadget's control window.  Realize sends the
// gadget's font (read back from the grid into FFACE, FSIZE and FSTYLE, so
// M sees what the grid kept), colours, GRID and, at creation, FRAMED;
// each apply then brings the grid in line with the model (MTableSync);
// the grid's property notifications come back as the selection.  Live
// references of a row's ROWHEIGHT and a column's COLWIDTH read the grid,
// TOPSHOW and LEFTSHOW its scroll position.  Shown while its window is
// hidden, the gadget waits for the window.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "mwapi/gadgets/gadget_presentation.h"
#include "mwapi/gadgets/table_grid.h"
#include "mwapi/gadgets/table_sync.h"
#include "mwapi/model/table_gadget.h"
#include "mwapi/windows/control_container.h"

namespace zvk::mw {

class MpTable : public MpTitledGadget, public ControlSiteOwner, public MTableSyncHost, public MTableView {
  public:
    explicit MpTable(MEntity& entity);
    ~MpTable() override;

    MeTable& TableEntity() { return static_cast<MeTable&>(Entity()); }
    CGridCtrl* Grid() const { return grid_.get(); }
    MTableSync* Sync() const { return sync_.get(); }
    bool ShowPending() const { return pending_show_; }

    bool Realize(bool create) override;
    bool RedrawIfDirtyGadget(bool first) override;
    bool QueryAttribute(int id, std::string& out) override;
    void FitToContent() override;
    void SetPos(ui::Point at) override;
    void SetSize(ui::Size size) override;
    bool SetVisible(bool show) override;

    // The height of a grid row and the width of a grid column in pixels
    // (0 when the grid has no such index); a row's own ROWHEIGHT and a
    // column's own COLWIDTH in pixels sent to the grid (0 counts as 1).
    std::int32_t GetRowHeightAt(std::int32_t row);
    std::int32_t GetColWidthAt(std::int32_t col);
    void ApplyRowHeight(std::int32_t pixels, std::int32_t row) override;
    void ApplyColWidth(std::int32_t pixels, std::int32_t col) override;

    // A pointer event on the grid names the row and the column under the
    // pointer (ROW, COL; empty past the last), PMOVE and PDRAG none; CLICK
    // and DBLCLICK name the cell their press was on.
    void AddPointerAttrs(int event_id, int x, int y, MQEventWindow& event) override;
    // The window the grid takes the user's pointer and keys in (the grid's
    // own, or the one inside it that shows its cells).
    ui::Hwnd InputWindow() const { return cells_ != ui::kNoWindow ? cells_ : hwnd_; }

    // ---- ControlSiteOwner ---------------------------------------------------
    int OnControlEvent(int kind, com::DispId id, com::DispParams* params) override;
    std::string ControlDisplayName() override;

    // ---- MTableSyncHost -------------------------------------------------------
    int PixelsPerInch(bool vertical) override;
    std::int32_t MeasurePixels(std::string_view text, bool vertical) override;
    void QueueSelectEvent(const MESpec& spec, int id, const int* attr_ids, const std::string* values,
                          int count) override;

    // ---- MTableView -----------------------------------------------------------
    std::int32_t TopRow() override;
    std::int32_t LeftCol() override;
    bool SizeText(bool row, std::int32_t index, std::string& out) override;
    bool DefaultSizeText(bool row, std::string& out) override;
    void ShowIfPending() override;

  protected:
    bool CreateWnd() override;
    bool OnControlMessage(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) override;

  private:
    // The messages of the grid's input window: the gadget's part (focus,
    // Tab, the window's keys, KEYDOWN, CHAR, the pointer events with the
    // focus first), then the grid's.
    ui::LResult CellsProc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l);
    void ReleaseCells();

    void PlaceSite();
    void SendFont(bool face, bool size, bool style);
    // The button a press (`down`) or a release message is of: 0 left,
    // 1 middle, 2 right; -1 for any other message.
    static int PressedIndex(std::uint32_t message, bool down);

    // The cell each button was last pressed on, as the grid showed it
    // before the press; the button whose release is being handled.
    struct PressedCell {
        std::int32_t row = 0, col = 0;
        bool set = false;
    };
    std::array<PressedCell, 3> pressed_{};
    int releasing_ = -1;

    ControlSite* site_ = nullptr;
    ui::Hwnd cells_ = ui::kNoWindow;
    ui::WindowProc cells_proc_;
    std::unique_ptr<CGridCtrl> grid_;
    std::unique_ptr<MTableSync> sync_;
    bool pending_show_ = false;
};

std::unique_ptr<MPresentation> MakeTablePresentation(MEntity& entity);
// The TABLE type's entity maker and presentation factory.
void RegisterTable();

}  // namespace zvk::mw
