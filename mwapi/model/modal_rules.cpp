// The rules of MODAL that need no window.
#include "mwapi/model/modal_rules.h"

#include "mwapi/model/entity.h"
#include "mwapi/model/keywords.h"

namespace zvk::mw {

// The mere presence of ZBLDMODE, whatever its value, makes this false for each kind.
bool ModalIs(const MAttrTbl& t, std::string_view kind) {
    return t.Present(kw::MODAL) && !t.Present(kw::ZBLDMODE) && t.Text(kw::MODAL) == kind;
}

bool ModalIs(MElementRef ref, std::string_view kind) {
    MEntity* e = ref.IsValid() ? ref.GetEntity() : nullptr;
    return e != nullptr && ModalIs(e->Table(), kind);
}

bool IsModal(const MAttrTbl& t) {
    return ModalIs(t, "APPLICATION") || ModalIs(t, "PARENT") || ModalIs(t, "ANCESTORS");
}

MElementRef WindowParent(MElementRef ref) {
    MElementRef p = ref.GetParentRef();
    return p.IsValid() && (p.GetType() == etype::APPLICATION || p.GetType() == etype::ZMDI) ? p : MElementRef();
}

// The climb starts at the parent of `of`, so a window is not its own ancestor.
bool IsWindowAncestor(MElementRef maybe, MElementRef of) {
    for (MElementRef up = WindowParent(of); up.IsValid(); up = WindowParent(up))
        if (up == maybe) return true;
    return false;
}

bool HasSuperAncestor(MElementRef ref) {
    MElementRef up = ref.GetParentRef();
    while (up.IsValid() && (up.GetType() == etype::APPLICATION || up.GetType() == etype::ZMDI)) {
        if (ModalIs(up, "ZSUPER")) return true;
        up = up.GetParentRef();
    }
    // The loop stops at the first element that is not a window: the display, or a chain that
    // simply ran out, gives false.
    return up.IsValid() && !up.IsDisplay();
}

bool ModalConflict(MElementRef ref) {
    MEntity* e = ref.IsValid() ? ref.GetEntity() : nullptr;
    if (e == nullptr) return false;
    const MAttrTbl& t = e->Table();
    const MElementRef parent = WindowParent(ref);
    // IsModal leaves out ZSUPER, so a ZSUPER window under a PARENT-modal parent conflicts, while a
    // plain window under a ZSUPER parent does not. Only the direct parent counts here; the
    // APPLICATION test below climbs the whole chain.
    if (!IsModal(t) && parent.IsValid() && IsModal(parent.GetEntity()->Table())) return true;
    return ModalIs(t, "APPLICATION") && HasSuperAncestor(ref);
}

}  // namespace zvk::mw
