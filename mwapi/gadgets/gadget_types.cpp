// Registering the gadget types.
#include "mwapi/gadgets/gadget_types.h"

#include "mwapi/gadgets/check_box_presentation.h"
#include "mwapi/gadgets/custom_presentation.h"
#include "mwapi/gadgets/date_presentation.h"
#include "mwapi/gadgets/document_presentation.h"
#include "mwapi/gadgets/frame_presentation.h"
#include "mwapi/gadgets/generic_box_presentation.h"
#include "mwapi/gadgets/label_presentation.h"
#include "mwapi/gadgets/list_button_presentation.h"
#include "mwapi/gadgets/long_list_presentation.h"
#include "mwapi/gadgets/list_box_presentation.h"
#include "mwapi/gadgets/list_entry_presentation.h"
#include "mwapi/gadgets/push_button_presentation.h"
#include "mwapi/gadgets/number_presentation.h"
#include "mwapi/gadgets/radio_set_presentation.h"
#include "mwapi/gadgets/scroll_bar_presentation.h"
#include "mwapi/gadgets/symbol_presentation.h"
#include "mwapi/gadgets/table_presentation.h"
#include "mwapi/gadgets/text_presentation.h"

namespace zvk::mw {

// Makes the gadget types known by calling one registration function for each type. As
// RegisterGenericBox shows, such a function ties a type code to an entity maker and a presentation
// factory, and may install more: there, the loader of draw images. A new type needs its header
// included and its call added here, or this function leaves it unregistered.
void RegisterGadgetTypes() {
    RegisterPushButton();
    RegisterLabel();
    RegisterGroupFrame();
    RegisterSymbol();
    RegisterListButton();
    RegisterLongList();
    RegisterText();
    RegisterListBox();
    RegisterListEntry();
    RegisterCheckBox();
    RegisterRadioButtonSet();
    RegisterGenericBox();
    RegisterScrollBar();
    RegisterZNum();
    RegisterDocument();
    RegisterZDate();
    RegisterCustom();
    RegisterTable();
}

}  // namespace zvk::mw
