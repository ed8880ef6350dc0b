// Delivering notifications to elements.
#include "mwapi/model/notification.h"

#include <vector>

#include "mwapi/model/entity.h"
#include "mwapi/model/model.h"

namespace zvk::mw {

void MEncloseNotification::Add(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    if (empty) {
        left = l, top = t, right = r, bottom = b;
        empty = false;
        return;
    }
    if (l < left) left = l;
    if (t < top) top = t;
    if (r > right) right = r;
    if (b > bottom) bottom = b;
}

void Notify(MElementRef to, MNotification& n) {
    // An element whose entity is being destroyed takes nothing.
    MEntity* e = to.IsValid() ? to.GetEntity() : nullptr;
    if (e) e->Notify(n);
}

void NotifyAll(const MElementList& list, MNotification& n) {
    // A copy: a receiver may change the list.
    std::vector<MElementRef> refs;
    refs.reserve(list.Count());
    for (std::size_t i = 0; i < list.Count(); ++i) refs.push_back(list.At(i));
    for (MElementRef ref : refs) Notify(ref, n);
}

void NotifyChildWindows(MElementRef parent, MNotification& n) {
    MElementList& windows = MModel::Get().Roots().windows;
    std::vector<MElementRef> refs;
    for (std::size_t i = 0; i < windows.Count(); ++i) {
        MElementRef w = windows.At(i);
        MElementRef p = w.GetParentRef();
        // A window whose parent window is not listed (being deleted) is
        // reached as one without a parent.
        std::size_t at;
        const bool window_parent =
            p.IsValid() && p.IsWindow() && windows.Find(p.GetName(), &at) && windows.At(at) == p;
        if (parent.IsNull() ? !window_parent : p == parent) refs.push_back(w);
    }
    for (MElementRef ref : refs) Notify(ref, n);
}

}  // namespace zvk::mw
