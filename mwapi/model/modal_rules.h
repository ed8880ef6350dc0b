// The rules of MODAL that need no window: which kind of modal window a
// window is (none in build mode), its window parent, its ZSUPER
// ancestors, and the conflict a new window's MODAL may have with the
// windows above it.  The plain window and the MDI frame check the
// conflict at their first apply; the presentations' modal effect
// (mwapi/windows/modal_windows) reads the same rules.
#pragma once
#include <string_view>

#include "mwapi/model/attr_table.h"
#include "mwapi/model/element.h"

namespace zvk::mw {

// MODAL is `kind` ("ANCESTORS", "APPLICATION", "PARENT", "ZSUPER"); a
// window in build mode is never modal.  Reads the table only, so it also
// serves a window whose element is being freed.
bool ModalIs(const MAttrTbl& t, std::string_view kind);
bool ModalIs(MElementRef ref, std::string_view kind);
// MODAL is ANCESTORS, APPLICATION or PARENT (ZSUPER disables nothing).
bool IsModal(const MAttrTbl& t);
// The parent when it is a window that can hold others (APPLICATION or
// ZMDI), else none.
MElementRef WindowParent(MElementRef ref);
// `maybe` is a window up the chain of window parents of `of`.
bool IsWindowAncestor(MElementRef maybe, MElementRef of);
// Up the window parents a ZSUPER-modal one is met, or the chain ends at
// something other than the display.
bool HasSuperAncestor(MElementRef ref);
// A window that is not modal under a modal parent, or an APPLICATION-
// modal window with a ZSUPER (or no window) ancestor: MWAPI error 54 on
// MODAL at the window's first apply.
bool ModalConflict(MElementRef ref);

}  // namespace zvk::mw
