// The tab collection (IMTabs) and the tab objects (IMTab): thin views on a
// control's tabs.  Indexes callers see count from 1; the control's from 0.
//
// Both reach their control through a link the control clears as it goes,
// so a collection or tab kept after its control was released answers as
// one with no control: the getters give 0, false, no text or no object,
// and the rest does nothing.  A tab's index is fixed when it is made: after
// a Remove of an earlier tab it addresses the tab that moved into its
// place.
#pragma once
#include <memory>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/ui/ui_types.h"

namespace zvk::ctl::tabstrip {

// What the collection and its tabs act on (0-based indexes).
class TabOwner {
  public:
    virtual int tab_count() = 0;
    // False for no such tab.
    virtual bool tab_caption(int index, std::string* out) = 0;
    virtual int selected_tab() = 0;  // -1: none
    // Selects a tab without any event.
    virtual void select_tab(int index) = 0;
    // The tab's rectangle in pixels of the window; empty without one.
    virtual ui::Rect tab_rect(int index) = 0;
    // Every tab's size (TabWidthStyle 2 uses the width).
    virtual void set_tab_size(int width, int height) = 0;
    // Each refuses with kBadIndex or kBadValue (a caption too long, too
    // many tabs) and then changes nothing.
    virtual com::HRESULT insert_tab(int index, const std::string& caption) = 0;
    virtual com::HRESULT remove_tab(int index) = 0;
    virtual void clear_tabs() = 0;
    virtual com::HRESULT replace_caption(int index, const std::string& caption) = 0;

  protected:
    ~TabOwner() = default;
};

// The control's side of the link; owner is cleared when the control goes.
struct TabLink {
    TabOwner* owner = nullptr;
};

// A collection on the link (no link: a collection on nothing).
com::Ref<com::Dispatch> make_tabs(std::shared_ptr<TabLink> link);
// A tab object for the 0-based index.
com::Ref<com::Dispatch> make_tab(std::shared_ptr<TabLink> link, int index);

}  // namespace zvk::ctl::tabstrip
