// The long list gadget on the window layer: a container window of ours
// (mwapi/gadgets/long_list_container.h) with the back end's list of the
// loaded rows inside it, the thumb track and the scroll buttons.  The
// buttons, and the arrow, page, Home and End keys at the edges of the
// shown rows, fire the GO events; the list's selections follow the
// gadget's rules; a row is one character height of the gadget's font.
#pragma once
#include <array>
#include <memory>

#include "mwapi/gadgets/gadget_presentation.h"
#include "mwapi/gadgets/long_list_container.h"
#include "mwapi/model/long_list.h"
#include "platform/ui/peers.h"

namespace zvk::mw {

class MpLongList : public MpTitledGadget {
  public:
    explicit MpLongList(MEntity& entity);
    ~MpLongList() override;

    MeLongList& LongList() { return static_cast<MeLongList&>(Entity()); }
    ui::ListPeer* List() { return list_.get(); }
    const LongListLayout& Layout() const { return layout_; }
    bool ButtonEnabled(int index) const { return enabled_[std::size_t(index)]; }
    const LongListThumb& Thumb() const { return thumb_; }

    bool Realize(bool create) override;
    bool QueryAttribute(int id, std::string& out) override;
    void SetSize(ui::Size size) override;
    void SizeInUnits(const UnitValue& size) override;
    void FitToContent() override;
    bool RedrawIfDirtyGadget(bool first) override;
    // A row picked while the focus came is dropped with the press when the
    // focus is refused.
    void ClearPendingPointer() override;

    // The height of a list of whole rows for a height: the rows it needs
    // (at least one), whole.
    int CalcListHeight(int height, int* rows = nullptr);
    // Fires a GO event (GOTOP ... GODOWN by button index) when it can:
    // from the keyboard with KEY naming the modifiers held.
    void FireGoEvent(int button, bool from_keyboard);

  protected:
    bool CreateWnd() override;
    bool OnControlMessage(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) override;
    void Paint(ui::Canvas& canvas, ui::Rect client) override;

  private:
    ui::LResult ListProc(ui::Hwnd hwnd, std::uint32_t message, ui::WParam w, ui::LParam l);
    // A key on the list: a GO event at the edges of the shown rows; true
    // when it fired one (the list does not see the key).
    bool OnListKey(std::uint32_t vk);
    void OnUserSelection();
    void LayOut();
    int RowHeight();
    // The room a size in character units leaves around the rows.
    ui::Size InnerMargin() const;
    bool InCharUnits();

    std::unique_ptr<ui::ListPeer> list_;
    ui::WindowProc list_proc_;
    LongListLayout layout_;
    LongListThumb thumb_;
    bool track_shown_ = false;
    std::array<bool, LongListLayout::kButtons> enabled_{};
    int pushed_ = -1;  // the button held down
    int item_height_ = 0;
    // A row the user picked waits for the focus.
    bool selection_held_ = false;
};

// The entity maker and presentation factory of LONGLIST.
void RegisterLongList();

}  // namespace zvk::mw
