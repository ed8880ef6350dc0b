// Ours: a container that lists the objects embedded in it (the controls
// of a form), for a control that looks for another control beside it.
// The container a client site gives (OleClientSite::get_container)
// answers it when it can list them.
#pragma once
#include <vector>

#include "platform/com/object.h"

namespace zvk::com {

inline constexpr Guid IID_IContainerObjects = guid("{037A7E04-800A-4072-AB5D-7023DB328967}");

class ContainerObjects : public Unknown {
  public:
    static constexpr Guid iid = IID_IContainerObjects;
    // The embedded objects, each with a reference of its own, in the
    // container's order.
    virtual HRESULT objects(std::vector<Ref<Unknown>>* out) = 0;
};

}  // namespace zvk::com
