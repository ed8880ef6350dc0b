// Aggregation and connection points of the object layer: the identity
// rules of an aggregated object (every interface reaches the outer's
// unknown, the inner unknown answers the inner's own), who keeps whom
// alive, and sinks advised to a point, fired and unadvised while fired.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"

using namespace zvk::com;

namespace {

constexpr Guid IID_ITestA = guid("{5E0A1C11-0000-4000-8000-0000000000A1}");
constexpr Guid IID_ITestB = guid("{5E0A1C11-0000-4000-8000-0000000000B2}");
constexpr Guid IID_ITestOuter = guid("{5E0A1C11-0000-4000-8000-0000000000C3}");

class TestA : public Unknown {
  public:
    static constexpr Guid iid = IID_ITestA;
    virtual int a() = 0;
};
class TestB : public Unknown {
  public:
    static constexpr Guid iid = IID_ITestB;
    virtual int b() = 0;
};
class TestOuter : public Unknown {
  public:
    static constexpr Guid iid = IID_ITestOuter;
};

int g_inner_alive = 0;
int g_outer_alive = 0;

class Inner final : public AggregableObject<TestA, TestB> {
  public:
    explicit Inner(Unknown* outer) : AggregableObject(outer) { ++g_inner_alive; }
    ~Inner() override { --g_inner_alive; }
    int a() override { return 1; }
    int b() override { return 2; }
};

// An outer object holding an Inner: it answers TestOuter itself and
// everything else through the inner unknown, keeping TestA as a cached
// pointer the way an aggregating object does.
class Outer final : public Object<TestOuter> {
  public:
    Outer() { ++g_outer_alive; }
    ~Outer() override {
        inner_.reset();
        --g_outer_alive;
    }
    HRESULT init() {
        HRESULT h = make_aggregable<Inner>(unknown(), IID_IUnknown, inner_.put_void());
        if (failed(h)) return h;
        h = inner_->query_interface(IID_ITestA, reinterpret_cast<void**>(&cached_a_));
        if (succeeded(h)) release();  // the cached pointer's reference went to us
        return h;
    }
    TestA* cached_a() { return cached_a_; }
    Unknown* inner() { return inner_.get(); }

  protected:
    HRESULT query_more(const Guid& id, void** out) override { return inner_->query_interface(id, out); }

  private:
    Ref<Unknown> inner_;
    TestA* cached_a_ = nullptr;
};

Unknown* identity(Unknown* p) {
    Ref<Unknown> u;
    EXPECT_EQ(p->query_interface(IID_IUnknown, u.put_void()), S_OK);
    return u.get();
}

TEST(ComAggregation, EveryInterfaceOfThePairAnswersTheOutersIdentity) {
    Ref<Outer> outer = make<Outer>();
    ASSERT_EQ(outer->init(), S_OK);
    Unknown* me = outer->unknown();
    Ref<TestA> a = query<TestA>(me);
    Ref<TestB> b = query<TestB>(me);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->a(), 1);
    EXPECT_EQ(b->b(), 2);
    // IID_IUnknown from any interface, the inner's included, is the outer.
    EXPECT_EQ(identity(a.get()), me);
    EXPECT_EQ(identity(b.get()), me);
    EXPECT_EQ(identity(me), me);
    // From the inner's interfaces the outer's own interface is reachable.
    EXPECT_TRUE(query<TestOuter>(b.get()));
    // The inner unknown itself answers IUnknown with itself, and the
    // inner's interfaces, never the outer's.
    Ref<Unknown> innerself;
    EXPECT_EQ(outer->inner()->query_interface(IID_IUnknown, innerself.put_void()), S_OK);
    EXPECT_EQ(innerself.get(), outer->inner());
    void* p = nullptr;
    EXPECT_EQ(outer->inner()->query_interface(IID_ITestOuter, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
}

TEST(ComAggregation, ReferencesOnTheInnersInterfacesKeepTheOuterAlive) {
    Ref<TestB> b;
    {
        Ref<Outer> outer = make<Outer>();
        ASSERT_EQ(outer->init(), S_OK);
        b = query<TestB>(outer->unknown());
        ASSERT_EQ(g_outer_alive, 1);
    }
    // Only the inner's interface is held, and it holds the outer.
    EXPECT_EQ(g_outer_alive, 1);
    EXPECT_EQ(g_inner_alive, 1);
    EXPECT_EQ(b->b(), 2);
    b.reset();
    EXPECT_EQ(g_outer_alive, 0);
    EXPECT_EQ(g_inner_alive, 0);
}

TEST(ComAggregation, CachedPointerStaysUsableAndCountsNothing) {
    Ref<Outer> outer = make<Outer>();
    ASSERT_EQ(outer->init(), S_OK);
    EXPECT_EQ(outer->cached_a()->a(), 1);
    // One reference (ours): add_ref through the cached pointer reaches the
    // outer, and the count comes back to it.
    EXPECT_EQ(outer->cached_a()->add_ref(), 2u);
    EXPECT_EQ(outer->cached_a()->release(), 1u);
    outer.reset();
    EXPECT_EQ(g_outer_alive, 0);
    EXPECT_EQ(g_inner_alive, 0);
}

TEST(ComAggregation, AloneTheObjectIsItsOwnControllingUnknown) {
    Ref<TestA> a;
    ASSERT_EQ(make_aggregable<Inner>(nullptr, IID_ITestA, a.put_void()), S_OK);
    EXPECT_EQ(g_inner_alive, 1);
    Ref<TestB> b = query<TestB>(a.get());
    ASSERT_TRUE(b);
    EXPECT_EQ(identity(a.get()), identity(b.get()));
    EXPECT_FALSE(query<TestOuter>(a.get()));
    a.reset();
    b.reset();
    EXPECT_EQ(g_inner_alive, 0);
}

TEST(ComAggregation, AnOuterMayAskOnlyForTheUnknown) {
    Ref<Outer> outer = make<Outer>();
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(make_aggregable<Inner>(outer->unknown(), IID_ITestA, &p), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(g_inner_alive, 0);
}

// ---- connection points ----

class Events : public Unknown {
  public:
    static constexpr Guid iid = IID_ITestB;
    virtual void fired(int n) = 0;
};

struct Log {
    std::vector<std::pair<int, int>> calls;  // (sink, argument)
};

class Sink final : public Object<Events> {
  public:
    Sink(Log& log, int id) : log_(log), id_(id) {}
    void fired(int n) override {
        log_.calls.push_back({id_, n});
        if (on_fire) on_fire();
    }
    std::function<void()> on_fire;

  private:
    Log& log_;
    int id_;
};

class NotASink final : public Object<TestA> {
  public:
    int a() override { return 0; }
};

class Source final : public Object<ConnectionPointContainer> {
  public:
    HRESULT enum_connection_points(std::vector<Guid>* out) override {
        *out = {point.interface_id()};
        return S_OK;
    }
    HRESULT find_connection_point(const Guid& id, ConnectionPoint** out) override {
        *out = nullptr;
        if (!(id == point.interface_id())) return CONNECT_E_NOCONNECTION;
        point.add_ref();
        *out = &point;
        return S_OK;
    }
    ConnectionPointPart point{*unknown(), *this, IID_ITestB, 3};
};

TEST(ComConnectionPoint, AdviseChecksTheSinkAndGivesCookiesUpToTheLimit) {
    Ref<Source> src = make<Source>();
    Log log;
    uint32_t cookie = 99;
    Ref<NotASink> wrong = make<NotASink>();
    EXPECT_EQ(src->point.advise(wrong->unknown(), &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    std::vector<uint32_t> cookies;
    for (int i = 0; i < 3; ++i) {
        Ref<Sink> s = make<Sink>(log, i);
        ASSERT_EQ(src->point.advise(s->unknown(), &cookie), S_OK);
        cookies.push_back(cookie);
    }
    EXPECT_NE(cookies[0], cookies[1]);
    EXPECT_NE(cookies[1], cookies[2]);
    Ref<Sink> extra = make<Sink>(log, 9);
    EXPECT_EQ(src->point.advise(extra->unknown(), &cookie), CONNECT_E_ADVISELIMIT);
    EXPECT_EQ(src->point.unadvise(cookies[1]), S_OK);
    EXPECT_EQ(src->point.unadvise(cookies[1]), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(src->point.unadvise(12345), CONNECT_E_NOCONNECTION);
    // The point's container and interface, through the container's lookup.
    Ref<ConnectionPoint> cp;
    ASSERT_EQ(src->find_connection_point(IID_ITestB, cp.put()), S_OK);
    EXPECT_EQ(src->find_connection_point(IID_ITestA, cp.put()), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(src->find_connection_point(IID_ITestB, cp.put()), S_OK);
    Ref<ConnectionPointContainer> back;
    ASSERT_EQ(cp->get_connection_point_container(back.put()), S_OK);
    EXPECT_EQ(back.get(), static_cast<ConnectionPointContainer*>(src.get()));
    // Firing reaches the two left, in the order they were advised.
    src->point.for_each<Events>([](Events* e) { e->fired(7); });
    EXPECT_EQ(log.calls, (std::vector<std::pair<int, int>>{{0, 7}, {2, 7}}));
    log.calls.clear();
    EXPECT_TRUE(src->point.first<Events>([](Events* e) { e->fired(8); }));
    EXPECT_EQ(log.calls, (std::vector<std::pair<int, int>>{{0, 8}}));
}

TEST(ComConnectionPoint, SinksUnadvisedWhileFiredAreSafe) {
    Ref<Source> src = make<Source>();
    Log log;
    uint32_t c0 = 0, c1 = 0, c2 = 0;
    Ref<Sink> s0 = make<Sink>(log, 0), s1 = make<Sink>(log, 1), s2 = make<Sink>(log, 2);
    ASSERT_EQ(src->point.advise(s0->unknown(), &c0), S_OK);
    ASSERT_EQ(src->point.advise(s1->unknown(), &c1), S_OK);
    ASSERT_EQ(src->point.advise(s2->unknown(), &c2), S_OK);
    // The first sink unadvises itself and the third; the second drops
    // every reference but the point's and unadvises itself.
    s0->on_fire = [&] {
        src->point.unadvise(c0);
        src->point.unadvise(c2);
    };
    s1->on_fire = [&] { src->point.unadvise(c1); };
    s1.reset();
    s2.reset();
    EXPECT_EQ(src->point.for_each<Events>([](Events* e) { e->fired(1); }), 2u);
    EXPECT_EQ(log.calls, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));
    EXPECT_EQ(src->point.sink_count(), 0u);
    // A sink advised during a firing is called from the next one on.
    log.calls.clear();
    Ref<Sink> late = make<Sink>(log, 5);
    uint32_t cl = 0;
    s0->on_fire = [&] {
        if (!cl) src->point.advise(late->unknown(), &cl);
    };
    ASSERT_EQ(src->point.advise(s0->unknown(), &c0), S_OK);
    src->point.for_each<Events>([](Events* e) { e->fired(2); });
    src->point.for_each<Events>([](Events* e) { e->fired(3); });
    EXPECT_EQ(log.calls, (std::vector<std::pair<int, int>>{{0, 2}, {0, 3}, {5, 3}}));
}

}  // namespace
