// Shared set-up of the tests of values and operators: a string area of
// its own for each test (the job's string stack is pointed at it and put
// back afterwards) and the values and error checks those tests build on.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "base/errors.h"
#include "base/mval.h"
#include "base/stringstack.h"

namespace zvk::test {

// Points stap at a static area of Size bytes (512 kept free at its end)
// for each test.
template <size_t Size>
class StringAreaTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_stap_ = stap;
        saved_limit_ = stap_limit;
        stap = area_;
        stap_limit = area_ + sizeof area_ - 512;
    }
    void TearDown() override {
        stap = saved_stap_;
        stap_limit = saved_limit_;
    }
    alignas(8) static inline char area_[Size];
    char* saved_stap_ = nullptr;
    char* saved_limit_ = nullptr;
};

// A string value over s, as a literal of compiled code holds it.
inline mval text_val(const char* s) {
    mval v;
    v.set_str(const_cast<char*>(s), uint16_t(std::strlen(s)), MF_STORE_CODE);
    return v;
}

// The decimal m * 10^e.
inline mval dec_val(uint64_t m, int e, bool neg = false) {
    mreal r;
    r.set(m, e, neg);
    mval v;
    v.set_dec(r);
    return v;
}

// (class, code) of the M error an action raises, {-1, -1} when none.
template <class F>
std::pair<int, int> error_of(F&& f) {
    try {
        f();
    } catch (const MError& e) {
        return {e.cls, e.code};
    }
    return {-1, -1};
}

}  // namespace zvk::test
