// A string-stack area of the test's own, with no job, for compiling lines
// outside a running job; the engine's stack and job come back afterwards.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/stringstack.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/scanner.h"
#include "engine/job/job.h"

namespace zvk::test {

class CompileAreaTest : public ::testing::Test {
protected:
    static constexpr size_t kArea = 1 << 21;
    void SetUp() override {
        saved_stap_ = stap;
        saved_limit_ = stap_limit;
        saved_job_ = cur_job;
        cur_job = nullptr;
        area_.assign(kArea, 0);
        stap = area_.data();
        stap_limit = area_.data() + kArea - 512;
    }
    void TearDown() override {
        stap = saved_stap_;
        stap_limit = saved_limit_;
        cur_job = saved_job_;
    }
    // The p-code words of one direct-mode line, compiled at the area's base.
    std::vector<uint16_t> words(const std::string& src) {
        stap = area_.data();
        CompiledText t = compile_text(src.data(), src.size());
        std::vector<uint16_t> w;
        for (const char* p = t.code; p <= t.end; p += 2) w.push_back(get_w(p));
        return w;
    }
    std::vector<char> area_;
    char* saved_stap_ = nullptr;
    char* saved_limit_ = nullptr;
    job_rec* saved_job_ = nullptr;
};

}  // namespace zvk::test
