// The two property pages of the M.Command object, "General" and "TCPIP":
// dialogs of a window layer whose fields are filled from the first object,
// enabled by its Type, and applied to every object.  The objects are
// reached through their dispatch interface (property gets and puts), so
// every put marks an object changed for its container.  The layer is the
// one the container lends (platform/ui/window_layer.h): the page's
// controls are windows of the container's, which draw themselves and take
// the keys and the pointer as a desktop dialog's controls do.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "client/command/command_object.h"
#include "platform/ui/window_layer.h"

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
    // Where it stands on the page, in dialog units (x, y, width, height),
    // and where its label stands (width 0: it has none).
    ui::Rect place;
    ui::Rect label_place;
    std::size_t caret = 0;  // edit fields: the byte the caret stands before
};

class PropertyPage {
  public:
    PropertyPage(ui::WindowLayer& ui, std::string title);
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
    // presses a button.  They also take the keys and the pointer: typing
    // and editing keys in a field, Space on a box or button, Up and Down
    // (or a click, which drops its list) on the combo box, Tab and
    // Shift+Tab from control to control.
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
    ui::LResult page_proc(ui::Hwnd h, std::uint32_t msg, ui::WParam w, ui::LParam l);
    bool key(PageControl& c, std::uint32_t vk);
    void character(PageControl& c, std::uint32_t ch);
    void paint(const PageControl& c, ui::Hwnd h);
    void place_caret(const PageControl& c);
    void next_control(std::uint32_t from, bool back);
    void drop_list(PageControl& c);

    ui::WindowLayer& ui_;
    std::string title_;
    std::vector<PageControl> controls_;
    std::vector<com::Ref<com::Dispatch>> objects_;
    ui::Hwnd hwnd_ = 0;
    bool changed_ = false;
    bool syncing_ = false;  // the page itself is setting a control's text
    std::uint32_t focus_ = 0;  // the control that has the keyboard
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
    explicit GeneralPage(ui::WindowLayer& ui);
    void apply() override;
    // The "..." button asks this for a path: the layer's open-file dialog
    // titled "Browse", unless a test puts its own answer here.  An empty
    // answer changes nothing.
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
    explicit TcpipPage(ui::WindowLayer& ui);
    void apply() override;

  private:
    void fill() override;
};

}  // namespace zvk::command
