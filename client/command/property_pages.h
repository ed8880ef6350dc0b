// The two property pages of the M.Command object, "General" and "TCPIP":
// dialogs of the window layer whose fields are filled from the first
// object, enabled by its Type, and applied to every object.  The objects
// are reached through their dispatch interface (property gets and puts),
// so every put marks an object changed for its container.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "client/command/command_object.h"
#include "platform/ui/ui.h"

namespace zvk::command {

// One control of a page: a label and an edit field, a check box, a combo
// box, a button or a caption.
struct PageControl {
    enum Kind { caption, edit, password, check, combo, button } kind;
    std::uint32_t id;
    std::string label;
    std::string text;      // edit and combo: the text shown
    bool checked = false;  // check boxes
    int selection = -1;    // combo boxes
    std::vector<std::string> entries;
    bool enabled = true;
};

class PropertyPage {
  public:
    PropertyPage(ui::Ui& ui, std::string title);
    virtual ~PropertyPage();
    PropertyPage(const PropertyPage&) = delete;
    PropertyPage& operator=(const PropertyPage&) = delete;

    const std::string& title() const { return title_; }
    // The objects the page edits (the first fills the fields).
    void set_objects(std::vector<com::Ref<com::Dispatch>> objects);
    void set_objects(const std::vector<CommandObject*>& objects);
    // Called when a field changes after the page was shown.
    std::function<void()> on_change;
    // Creates the dialog (271 x 105 dialog units) as a child of parent, or
    // top-level for 0, and fills it from the first object.
    ui::Hwnd show(ui::Hwnd parent);
    // Writes the fields to every object.
    virtual void apply() = 0;
    bool changed() const { return changed_; }

    // What a person does on the page.  The controls' windows take the
    // same as messages: WM_SETTEXT types into an edit field, BM_SETCHECK
    // checks a box, CB_SETCURSEL selects a combo box entry, BM_CLICK
    // presses a button.
    void type_text(std::uint32_t id, const std::string& text);
    void set_check(std::uint32_t id, bool checked);
    void select(std::uint32_t id, int entry);
    void click(std::uint32_t id);

    PageControl* control(std::uint32_t id);
    ui::Hwnd window() const { return hwnd_; }
    ui::Hwnd control_window(std::uint32_t id) const;

  protected:
    virtual void fill() = 0;
    virtual void on_select(std::uint32_t) {}
    virtual void on_click(std::uint32_t) {}
    void enable(std::uint32_t id, bool on);
    void sync(const PageControl& c);
    void mark_changed();
    ui::LResult control_proc(std::uint32_t id, ui::Hwnd h, std::uint32_t msg, ui::WParam w, ui::LParam l);

    ui::Ui& ui_;
    std::string title_;
    std::vector<PageControl> controls_;
    std::vector<com::Ref<com::Dispatch>> objects_;
    ui::Hwnd hwnd_ = 0;
    bool changed_ = false;
    bool syncing_ = false;  // the page itself is setting a control's text
};

// "General": Type (0 - LOCALOLE, 1 - TCPIP), Bufferlen, Params, Server with
// its "..." button, and the four mode check boxes.
class GeneralPage final : public PropertyPage {
  public:
    enum : std::uint32_t {
        kCaption = 100,
        kType,
        kBufferlen,
        kParams,
        kServer,
        kBrowse,
        kDoMode,
        kArrayMode,
        kIsUnicode,
        kExplicitCallType
    };
    explicit GeneralPage(ui::Ui& ui);
    void apply() override;
    // The "..." button asks this for a path (the open-file dialog "Browse");
    // an empty answer changes nothing.
    std::function<std::string(const std::string& title)> browse;

  private:
    void fill() override;
    void on_select(std::uint32_t id) override;
    void on_click(std::uint32_t id) override;
    void update_enabled();
};

// "TCPIP": Username, Password (shown masked), Timeout, LocalTimeout, Port,
// Partsize, UCI and Volgrp; disabled for a LOCALOLE object.
class TcpipPage final : public PropertyPage {
  public:
    enum : std::uint32_t {
        kUsername = 200,
        kPassword,
        kTimeout,
        kLocalTimeout,
        kPort,
        kPartsize,
        kUci,
        kVolgrp
    };
    explicit TcpipPage(ui::Ui& ui);
    void apply() override;

  private:
    void fill() override;
};

}  // namespace zvk::command
