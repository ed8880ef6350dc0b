// Reference-counted objects: the base interface (`Unknown`: interface
// lookup by identifier and the reference count), the owning pointer `Ref`,
// and `Object`, the implementation base that answers the lookup from the
// list of interfaces a class derives from.
#pragma once
#include <atomic>
#include <cstdint>
#include <utility>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

namespace zvk::com {

// Every interface derives from Unknown and names its identifier as a
// static `iid`.  query_interface gives the interface with one reference
// added; release frees the object when the count reaches 0.
class Unknown {
  public:
    static constexpr Guid iid = IID_IUnknown;
    // Further identifiers an interface answers to (a derived interface
    // answers its base's); hidden by interfaces that have such.
    static constexpr bool also_answers(const Guid&) { return false; }
    virtual HRESULT query_interface(const Guid& iid, void** out) = 0;
    virtual uint32_t add_ref() = 0;
    virtual uint32_t release() = 0;

  protected:
    ~Unknown() = default;
};

// Holds one reference.  Ref<T>::adopt takes over a reference the caller
// already owns (an out parameter); the constructor from a pointer adds one.
template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    explicit Ref(T* p) : p_(p) {
        if (p_) p_->add_ref();
    }
    Ref(const Ref& o) : Ref(o.p_) {}
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U>
    Ref(Ref<U>&& o) noexcept : p_(o.detach()) {}
    ~Ref() { reset(); }
    Ref& operator=(Ref o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    static Ref adopt(T* p) {
        Ref r;
        r.p_ = p;
        return r;
    }
    void reset() {
        if (T* p = std::exchange(p_, nullptr)) p->release();
    }
    T* detach() { return std::exchange(p_, nullptr); }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For an out parameter: drops what is held and gives the slot.
    T** put() {
        reset();
        return &p_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }

  private:
    T* p_ = nullptr;
};

// Asks an object for interface I; empty when it has none.
template <class I, class U>
Ref<I> query(U* obj) {
    Ref<I> r;
    if (obj) obj->query_interface(I::iid, r.put_void());
    return r;
}

// The implementation base: Object<Self, I1, I2...> answers IID_IUnknown and
// each Ii (and each interface Ii lists in its `bases` when it has one).  A
// new object has no reference; make<T>() gives the first.
template <class... Ifaces>
class Object : public Ifaces... {
  public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    uint32_t add_ref() override { return ++refs_; }
    uint32_t release() override {
        uint32_t n = --refs_;
        if (n == 0) {
            // References taken and given back while the object is
            // destroyed (an aggregated part releasing its outer) find
            // it alive and do not destroy it twice.
            refs_ = 1u << 30;
            delete this;
        }
        return n;
    }
    HRESULT query_interface(const Guid& id, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (id == IID_IUnknown) {
            *out = unknown();
        } else {
            (void)((match<Ifaces>(id, out)) || ...);
            if (!*out) return query_more(id, out);
        }
        add_ref();
        return S_OK;
    }
    Unknown* unknown() { return static_cast<Unknown*>(static_cast<First*>(this)); }

  protected:
    // A class that answers further identifiers (by delegation, or an
    // interface it does not derive from) overrides this; it sets *out and
    // adds the reference itself.
    virtual HRESULT query_more(const Guid&, void**) { return E_NOINTERFACE; }

  private:
    template <class A, class...>
    struct first {
        using type = A;
    };
    using First = typename first<Ifaces...>::type;

    template <class I>
    bool match(const Guid& id, void** out) {
        if (id == I::iid || I::also_answers(id)) {
            *out = static_cast<I*>(this);
            return true;
        }
        return false;
    }

    std::atomic<uint32_t> refs_{0};
};

// An object that may be aggregated: made with an outer object's unknown,
// every interface it derives from hands query_interface, add_ref and
// release to that outer unknown (the controlling unknown), so the pair is
// one object to its callers (the identity rule: IID_IUnknown asked of any
// of its interfaces gives the outer's).  The outer holds the inner unknown
// (inner()), which answers the object's own interfaces and counts its
// life.  Made without an outer, the inner unknown is its own controlling
// unknown and the object behaves as an Object does.  Classes that never
// aggregate stay on Object and pay nothing for this.
//
// An outer that keeps one of the inner's interfaces from query_interface
// releases itself once right after (that reference went to the outer), and
// never releases the kept pointer; it releases the inner unknown last.
template <class... Ifaces>
class AggregableObject : public Ifaces... {
  public:
    explicit AggregableObject(Unknown* outer = nullptr) : outer_(outer ? outer : &inner_) {}
    AggregableObject(const AggregableObject&) = delete;
    AggregableObject& operator=(const AggregableObject&) = delete;
    virtual ~AggregableObject() = default;

    uint32_t add_ref() override { return outer_->add_ref(); }
    uint32_t release() override { return outer_->release(); }
    HRESULT query_interface(const Guid& id, void** out) override { return outer_->query_interface(id, out); }

    // The non-delegating unknown: the outer's reference on this object.
    Unknown* inner() { return &inner_; }
    // The unknown callers see: the outer's, or the inner when alone.
    Unknown* controlling() { return outer_; }
    bool aggregated() const { return outer_ != &inner_; }

  protected:
    // Further identifiers the object answers itself; sets *out and adds
    // the reference (through add_ref, which reaches the controlling
    // unknown) itself.
    virtual HRESULT query_more(const Guid&, void**) { return E_NOINTERFACE; }

  private:
    template <class A, class...>
    struct first {
        using type = A;
    };
    using First = typename first<Ifaces...>::type;

    // The object's own lookup, without delegation.
    HRESULT own_query(const Guid& id, void** out) {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (id == IID_IUnknown) {
            *out = &inner_;
            inner_.add_ref();
            return S_OK;
        }
        (void)((match<Ifaces>(id, out)) || ...);
        if (!*out) return query_more(id, out);
        add_ref();
        return S_OK;
    }
    template <class I>
    bool match(const Guid& id, void** out) {
        if (id == I::iid || I::also_answers(id)) {
            *out = static_cast<I*>(this);
            return true;
        }
        return false;
    }

    class Inner final : public Unknown {
      public:
        explicit Inner(AggregableObject& owner) : owner_(owner) {}
        HRESULT query_interface(const Guid& id, void** out) override { return owner_.own_query(id, out); }
        uint32_t add_ref() override { return ++refs_; }
        uint32_t release() override {
            uint32_t n = --refs_;
            if (n == 0) {
                // Calls made while the object is destroyed find it alive.
                refs_ = 1u << 30;
                delete &owner_;
            }
            return n;
        }

      private:
        AggregableObject& owner_;
        std::atomic<uint32_t> refs_{0};
    };

    Inner inner_{*this};
    Unknown* outer_;
};

// A class factory's making of an aggregable object: with an outer only
// IID_IUnknown may be asked (CLASS_E_NOAGGREGATION else), and the answer
// is the inner unknown; without one the interface asked for.
template <class T, class... Args>
HRESULT make_aggregable(Unknown* outer, const Guid& iid, void** out, Args&&... args) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer && !(iid == IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    T* obj = new T(outer, std::forward<Args>(args)...);
    Unknown* inner = obj->inner();
    inner->add_ref();
    HRESULT h = outer ? (*out = inner, inner->add_ref(), S_OK) : inner->query_interface(iid, out);
    inner->release();
    return h;
}

template <class T, class... Args>
Ref<T> make(Args&&... args) {
    return Ref<T>(new T(std::forward<Args>(args)...));
}

}  // namespace zvk::com
