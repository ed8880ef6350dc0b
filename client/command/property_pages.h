// The two property pages of the M.Command object, "General" and "TCPIP":
// dialogs of a window layer whose fields are filled from the first object,
// enabled by its Type, and applied to every object.  The objects are
// reached through their dispatch interface (property gets and puts), so
// every put marks an object changed for its container.  The layer is the
// one the container lends (platform/ui/window_layer.h); each page is a
// dialog of the layer's dialogs (platform/ui/dialog_window.h), whose
// controls take the keys and the pointer as a desktop dialog's controls do.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "client/command/command_object.h"
#include "platform/ui/dialog_window.h"
#include "platform/ui/window_layer.h"

namespace zvk::command {

class PropertyPage {
  public:
    PropertyPage(ui::WindowLayer& ui, std::string title, std::vector<ui::DialogItem> items);
    virtual ~PropertyPage() = default;
    PropertyPage(const PropertyPage&) = delete;
    PropertyPage& operator=(const PropertyPage&) = delete;

    const std::string& title() const { return title_; }
    // The objects the page edits (the first fills the fields).
    void set_objects(std::vector<com::Ref<com::Dispatch>> objects);
    void set_objects(const std::vector<CommandObject*>& objects);
    // Called when a person changes a field after the page was shown.
    std::function<void()> on_change;
    // Creates the dialog (271 x 105 dialog units) as a child of parent, or
    // top-level for 0, and fills it from the first object.
    ui::Hwnd show(ui::Hwnd parent);
    // Writes the fields to every object.
    virtual void apply() = 0;
    bool changed() const { return changed_; }

    // What a person does on the page, sent to the controls' windows as the
    // messages they take: WM_SETTEXT types into an edit field, BM_CLICK
    // toggles a check box (set_check, when it is not as asked) or presses
    // a button, CB_SETCURSEL selects a combo box entry.  The controls also
    // take the keys and the pointer: typing and editing keys in a field,
    // Space on a box or button, Up and Down (or a click, which drops its
    // list) on the combo box, Tab and Shift+Tab from control to control.
    // A disabled control takes none of them.
    void type_text(std::uint32_t id, const std::string& text);
    void set_check(std::uint32_t id, bool checked);
    void select(std::uint32_t id, int entry);
    void click(std::uint32_t id);

    ui::Hwnd window() const { return dialog_.hwnd(); }
    ui::Hwnd control_window(std::uint32_t id) const;

  protected:
    virtual void fill() = 0;
    // A person's change of the control `id` (after the page is marked
    // changed, except for a button).
    virtual void on_person(std::uint32_t) {}
    ui::DialogItem& item(std::uint32_t id) { return *dialog_.item(id); }
    // Puts a field's text (shown by the dialog itself: not a change).
    void show_text(std::uint32_t id, std::string text);

    ui::WindowLayer& ui_;
    std::string title_;
    ui::DialogWindow dialog_;
    std::vector<com::Ref<com::Dispatch>> objects_;
    bool changed_ = false;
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
    void on_person(std::uint32_t id) override;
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
