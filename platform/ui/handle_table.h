// 32-bit handles for objects of the window layer: a table from handle to
// object, so no pointer is ever handed out as a handle.
#pragma once

#include <cstdint>
#include <unordered_map>

namespace zvk::ui {

// Hands out handles from a running counter, skipping the reserved values
// (0 and the small numbers that stand for z-order places, and the top of
// the range that stands for filters) and any handle still in use.  A
// handle that was removed comes back only after the counter has gone
// round all 2^32 values, so a stale handle finds nothing rather than a
// newer object.
template <typename T>
class HandleTable {
  public:
    static constexpr std::uint32_t kFirst = 0x10;
    static constexpr std::uint32_t kLast = 0xFFFFFFEFu;

    explicit HandleTable(std::uint32_t next = kFirst) : next_(next) {}

    // The object's new handle; 0 only when every handle is in use.
    std::uint32_t add(T value) {
        for (std::uint64_t tries = 0; tries <= kLast - kFirst; ++tries) {
            std::uint32_t h = next_;
            next_ = (next_ >= kLast || next_ < kFirst) ? kFirst : next_ + 1;
            if (h < kFirst || h > kLast || objects_.count(h) != 0) continue;
            objects_.emplace(h, std::move(value));
            return h;
        }
        return 0;
    }

    // The object under the handle, or null.
    T* find(std::uint32_t h) {
        auto it = objects_.find(h);
        return it == objects_.end() ? nullptr : &it->second;
    }
    const T* find(std::uint32_t h) const {
        auto it = objects_.find(h);
        return it == objects_.end() ? nullptr : &it->second;
    }

    bool remove(std::uint32_t h) { return objects_.erase(h) != 0; }
    std::size_t size() const { return objects_.size(); }

  private:
    std::uint32_t next_;
    std::unordered_map<std::uint32_t, T> objects_;
};

}  // namespace zvk::ui
