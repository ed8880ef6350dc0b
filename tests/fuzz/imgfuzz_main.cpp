// zvkimgfuzz: damaged bitmap, icon and cursor files through the image
// readers, in process.  A crash is reported with the case that caused it
// (the handler prints the seed that makes it again).
//   zvkimgfuzz [--seed N] [--count CASES] [--case-seed X]
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "tests/fuzz/imgfuzz.h"

namespace {

// Runs generated cases one after another and counts those whose check fails; a crash is reported
// from the signal handler. main formats g_case_line before it sets g_in_case, so the handler finds
// the text ready and only has to write it. A failing case prints its own seed, and --case-seed
// feeds that value straight to ImageGen, without case_seed.
volatile std::sig_atomic_t g_in_case = 0;
char g_case_line[96];

void on_fatal(int sig) {
    if (g_in_case) {
        const ssize_t n = write(2, g_case_line, std::strlen(g_case_line));
        (void)n;
    }
    // With the default action back in place, the raised signal ends the process with its usual
    // status instead of entering this handler again.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Multiplying by an odd number is one-to-one in 64 bits, so different i in one run give different
// seeds.
uint64_t case_seed(uint64_t seed, uint64_t i) { return seed * 0x100000001B3ull ^ (i + 1) * 0x9E3779B97F4A7C15ull; }

}  // namespace

int main(int argc, char** argv) {
    uint64_t seed = 1, count = 2000, only = 0;
    bool one = false;
    // Options come in pairs; a last word without a value is not looked at.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--seed") seed = std::strtoull(argv[i + 1], nullptr, 0);
        else if (a == "--count") count = std::strtoull(argv[i + 1], nullptr, 0);
        else if (a == "--case-seed") {
            only = std::strtoull(argv[i + 1], nullptr, 0);
            one = true;
        } else {
            std::fprintf(stderr, "usage: zvkimgfuzz [--seed N] [--count CASES] [--case-seed X]\n");
            return 2;
        }
    }
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) std::signal(sig, on_fatal);
    int failures = 0;
    const uint64_t cases = one ? 1 : count;
    for (uint64_t i = 0; i < cases; ++i) {
        const uint64_t s = one ? only : case_seed(seed, i);
        std::snprintf(g_case_line, sizeof g_case_line, "FAIL: crash in case seed 0x%" PRIx64 "\n", s);
        zvk::fuzz::ImageGen gen(s);
        const zvk::fuzz::ImageCase c = gen.make();
        g_in_case = 1;
        const std::string what = zvk::fuzz::check_image_case(c);
        g_in_case = 0;
        if (what.empty()) continue;
        ++failures;
        std::printf("FAIL: %s\n  rerun: zvkimgfuzz --case-seed 0x%" PRIx64 "\n  %s\n", what.c_str(), s,
                    zvk::fuzz::describe_image_case(c).c_str());
    }
    std::printf("zvkimgfuzz: seed %" PRIu64 ", %" PRIu64 " cases, %d failing\n", seed, cases, failures);
    return failures == 0 ? 0 : 1;
}
