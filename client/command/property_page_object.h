// The property pages as objects of the object layer: class factories for
// the "General" and "TCPIP" page classes, and the window layer the pages
// are shown in.
#pragma once
#include "platform/com/dispatch.h"
#include "platform/com/property_page.h"
#include "platform/ui/ui.h"

namespace zvk::command {

// The class factory of the page class clsid (General or TCPIP); null for
// another class.
com::Ref<com::ClassFactory> make_page_factory(const com::Guid& clsid);

// The window layer the pages of this module make their windows in (the
// container's, on its thread).  Without one a page makes a headless
// window layer of its own, so that it can still be activated and applied.
void set_page_window_layer(ui::Ui* ui);

}  // namespace zvk::command
