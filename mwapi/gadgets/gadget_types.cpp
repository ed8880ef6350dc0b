// Registering the gadget types.
#include "mwapi/gadgets/gadget_types.h"

#include "mwapi/gadgets/push_button_presentation.h"

namespace zvk::mw {

void RegisterGadgetTypes() { RegisterPushButton(); }

}  // namespace zvk::mw
