// The connection point's sinks and firing.
#include "platform/com/connection_point.h"

#include <algorithm>

namespace zvk::com {

HRESULT ConnectionPointPart::query_interface(const Guid& id, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The point's own identity: the container's object keeps IUnknown.
    if (id == ConnectionPoint::iid) {
        *out = static_cast<ConnectionPoint*>(this);
        add_ref();
        return S_OK;
    }
    // The owner answers for IUnknown, so asking the point and asking its owner lead to the same
    // identity; any reference is counted there, not here.
    if (id == IID_IUnknown) return owner_.query_interface(id, out);
    return E_NOINTERFACE;
}

HRESULT ConnectionPointPart::get_connection_interface(Guid* out) {
    if (!out) return E_POINTER;
    *out = iid_;
    return S_OK;
}

HRESULT ConnectionPointPart::get_connection_point_container(ConnectionPointContainer** out) {
    if (!out) return E_POINTER;
    container_.add_ref();
    *out = &container_;
    return S_OK;
}

HRESULT ConnectionPointPart::advise(Unknown* sink, uint32_t* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!sink) return E_POINTER;
    // A limit of 0 means no limit; with a limit of 1, a second sink is refused until the first is
    // unadvised.
    if (limit_ != 0 && sinks_.size() >= limit_) return CONNECT_E_ADVISELIMIT;
    Ref<Unknown> held;
    // The list keeps the pointer the sink answers for iid_, not the one passed in. A success that
    // yields null is refused too.
    if (failed(sink->query_interface(iid_, held.put_void())) || !held) return CONNECT_E_CANNOTCONNECT;
    const uint32_t c = next_cookie_++;
    // After 0xFFFFFFFF the counter wraps to 0, the value a failed advise leaves in *cookie, so it
    // moves on to 1.
    if (next_cookie_ == 0) next_cookie_ = 1;
    sinks_.push_back(Sink{c, std::move(held)});
    *cookie = c;
    return S_OK;
}

HRESULT ConnectionPointPart::unadvise(uint32_t cookie) {
    auto it = std::find_if(sinks_.begin(), sinks_.end(), [&](const Sink& s) { return s.cookie == cookie; });
    if (it == sinks_.end()) return CONNECT_E_NOCONNECTION;
    // The sink's reference goes after it left the list: its release may
    // call back into this point.
    Ref<Unknown> gone = std::move(it->sink);
    sinks_.erase(it);
    return S_OK;
}

void ConnectionPointPart::unadvise_all() {
    // The swap empties sinks_ before any reference drops, so a sink that calls unadvise while
    // being released gets CONNECT_E_NOCONNECTION.
    std::vector<Sink> gone;
    gone.swap(sinks_);
}

bool ConnectionPointPart::advised(uint32_t cookie) const {
    return std::any_of(sinks_.begin(), sinks_.end(), [&](const Sink& s) { return s.cookie == cookie; });
}

uint32_t ConnectionPointPart::fire_dispatch(DispId id, Variant* args, uint32_t count) {
    return for_each<Dispatch>([&](Dispatch* d) {
        // Arguments are all positional and, by the IDispatch convention, stored last first. Sinks
        // share the one array, while each call gets its own result, which is discarded along with
        // the HRESULT.
        DispParams params{args, nullptr, count, 0};
        ScopedVariant result;
        d->invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    });
}

}  // namespace zvk::com
