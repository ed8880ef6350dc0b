// A reusable connection point: one outgoing interface of an object, the
// sinks advised to it by cookie, and firing to them.  It lives as a member
// of the object that fires (its container): references and lookups are the
// owner's, so the point lives as long as the object does.
//
// Firing walks a snapshot of the sinks, each held by a reference of its
// own for the call, and skips a sink unadvised meanwhile: a sink may
// unadvise itself or another one while it is being called, and one advised
// during the firing is not called by it.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/com/control.h"
#include "platform/com/dispatch.h"

namespace zvk::com {

class ConnectionPointPart final : public ConnectionPoint {
  public:
    // owner: the unknown whose references the point counts; container: the
    // object's ConnectionPointContainer; limit: the most sinks at once
    // (0: no limit).
    ConnectionPointPart(Unknown& owner, ConnectionPointContainer& container, const Guid& iid,
                        uint32_t limit = 0)
        : owner_(owner), container_(container), iid_(iid), limit_(limit) {}
    ConnectionPointPart(const ConnectionPointPart&) = delete;
    ConnectionPointPart& operator=(const ConnectionPointPart&) = delete;

    HRESULT query_interface(const Guid& id, void** out) override;
    uint32_t add_ref() override { return owner_.add_ref(); }
    uint32_t release() override { return owner_.release(); }

    HRESULT get_connection_interface(Guid* out) override;
    HRESULT get_connection_point_container(ConnectionPointContainer** out) override;
    HRESULT advise(Unknown* sink, uint32_t* cookie) override;
    HRESULT unadvise(uint32_t cookie) override;

    const Guid& interface_id() const { return iid_; }
    size_t sink_count() const { return sinks_.size(); }
    // Lets every sink go (the owner is closing).
    void unadvise_all();

    // Calls fn(I*) for each sink advised when the firing began and still
    // advised when its turn comes; the number of sinks called.
    template <class I, class Fn>
    uint32_t for_each(Fn&& fn) {
        uint32_t called = 0;
        for (const Sink& s : snapshot()) {
            if (!advised(s.cookie)) continue;
            fn(static_cast<I*>(s.sink.get()));
            ++called;
        }
        return called;
    }
    // Calls fn(I*) for the first sink only (the one advised earliest);
    // false when there is none.
    template <class I, class Fn>
    bool first(Fn&& fn) {
        if (sinks_.empty()) return false;
        Ref<Unknown> s = sinks_.front().sink;
        fn(static_cast<I*>(s.get()));
        return true;
    }

    // For a point whose interface is a Dispatch: invokes the member as a
    // method on each sink (args last first, as DispParams holds them); a
    // by-reference argument a sink writes reaches the caller's storage.
    // The number of sinks called.
    uint32_t fire_dispatch(DispId id, Variant* args, uint32_t count);

  private:
    struct Sink {
        uint32_t cookie;
        Ref<Unknown> sink;  // the interface the point serves, as the sink answered it
    };
    std::vector<Sink> snapshot() const { return sinks_; }
    bool advised(uint32_t cookie) const;

    Unknown& owner_;
    ConnectionPointContainer& container_;
    Guid iid_;
    uint32_t limit_;
    uint32_t next_cookie_ = 1;
    std::vector<Sink> sinks_;
};

}  // namespace zvk::com
