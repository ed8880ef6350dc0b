// The text gadget on the window layer: the back end's one-line edit field
// (platform/ui/peers.h) with its title beside or above it.  The field
// shows VALUE in the gadget's font, limits typing to CHARMAX, masks its
// text with ZPASSWORDCHAR, is read-only without CANCHANGE (on the button
// face's colour), and selects and replaces by INSELECT and SELECTVAL at
// the end of each command, after VALUE.  Keys typed into it pass through
// the gadget first (Tab, Enter and Esc for the window, CHAR, KEYDOWN,
// KEYUP, a mnemonic); each edit of the user's sets CHANGED and VALUE.
// Sizes in M are those of the text area inside the field's frame.
#pragma once
#include <memory>

#include "mwapi/gadgets/gadget_presentation.h"
#include "mwapi/model/text_gadget.h"
#include "platform/ui/peers.h"

namespace zvk::mw {

class MpText : public MpTitledGadget {
  public:
    explicit MpText(MEntity& entity);
    ~MpText() override;

    MeText& Text() { return static_cast<MeText&>(Entity()); }
    ui::EditPeer* Peer() { return peer_.get(); }

    bool Realize(bool create) override;
    bool RedrawIfDirtyGadget(bool first) override;
    // VALUE, INSELECT and SELECTVAL as the field has them now (VALUE and
    // SELECTVAL in ANSI); SIZE is the text area's.
    bool QueryAttribute(int id, std::string& out) override;
    void SizeInUnits(const UnitValue& size) override;
    void FitToContent() override;
    bool OnControlNotify(std::uint32_t code) override;
    // Leaving the field, or Enter pressing a button from it: an edit whose
    // notice is still on its way counts already, so that CHANGE stands for
    // UNFOCUS.
    void OnFocusLost(std::uint32_t next) override;
    void CommitInput() override;
    // Reached by Tab, Shift+Tab or a mnemonic, or focused as its window
    // opens, a one-line field selects its whole text, so that typing
    // replaces it; a click places the caret where it hit instead.
    void OnKeyboardFocus() override;

  protected:
    bool CreateWnd() override;
    bool OnControlMessage(std::uint32_t message, ui::WParam w, ui::LParam l, ui::LResult* result) override;
    // The field's style as it is made (FRAMED and ZHIDESEL counted).
    virtual std::uint32_t FieldStyle();
    // What the field's frame (and scroll bars) add to the text area.
    virtual ui::Size FrameRoom() const;

    bool framed_ = true;

  private:
    void ShowColours();

    std::unique_ptr<ui::EditPeer> peer_;
};

// The entity maker and presentation factory of TEXT.
void RegisterText();

}  // namespace zvk::mw
