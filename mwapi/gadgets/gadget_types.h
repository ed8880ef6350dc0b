// The gadget types there are: each registers its entity maker and its
// presentation factory, so that a window's G collection makes gadgets of
// its TYPE.
#pragma once

namespace zvk::mw {

// Registers every gadget type there is.
void RegisterGadgetTypes();

}  // namespace zvk::mw
