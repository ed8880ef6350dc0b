// The fuzzer's random numbers: one 64-bit state per generator, so that a
// batch is reproduced from its seed alone on any host and compiler.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zvk::fuzz {

class Rng {
  public:
    explicit Rng(uint64_t seed) : state_(seed) {}

    // splitmix64: small, fast and the same everywhere (std::uniform_*
    // distributions are not).
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1 (0 when n <= 0).
    int below(int n) { return n <= 0 ? 0 : int(next() % uint64_t(n)); }
    // lo .. hi inclusive.
    int range(int lo, int hi) { return lo + below(hi - lo + 1); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T>
    const T& pick(const std::vector<T>& v) {
        return v[size_t(below(int(v.size())))];
    }
    template <typename T, size_t N>
    const T& pick(const T (&a)[N]) {
        return a[size_t(below(int(N)))];
    }

  private:
    uint64_t state_;
};

// The seed of batch `index` of a run started with `seed`: batches are
// independent, so one failing batch is rerun alone from this number.
inline uint64_t batch_seed(uint64_t seed, uint64_t index) {
    Rng r(seed * 0x100000001B3ull + index);
    r.next();
    return r.next();
}

}  // namespace zvk::fuzz
