// Output through the terminal core: megabytes per second of three kinds of
// output written to an 80-column, 25-line screen with 300 lines of history,
// in writes of 256 bytes: plain lines, lines coloured by SGR with cursor
// moves, and random bytes.  The view draws nothing, so the figure is the
// parser and the buffer alone; each is the best of a few rounds of the
// thread's processor time.
//   build/bench/term_output [megabytes [rounds]]
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <time.h>

#include "bench/term_null.h"
#include "shell/term/term_core.h"

using namespace zvk;
using zvk::bench::null_engine;
using zvk::bench::null_view;

namespace {

double cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

std::string plain_lines(size_t size) {
    std::string s;
    for (int i = 0; s.size() < size; ++i)
        s += "Line " + std::to_string(i) + " of the listing: the quick brown fox jumps over the lazy dog\r\n";
    return s;
}

std::string coloured(size_t size) {
    std::string s;
    for (int i = 0; s.size() < size; ++i) {
        s += "\x1b[" + std::to_string(i % 24 + 1) + ";1H\x1b[1;3" + std::to_string(i % 8) + ";4" +
             std::to_string((i + 3) % 8) + "m" + "NAME" + std::to_string(i) + "\x1b[0m  \x1b[K" + "value " +
             std::to_string(i * 7) + "\x1b[7m*\x1b[27m\r\n";
    }
    return s;
}

std::string random_bytes(size_t size) {
    std::mt19937 rng(7);
    std::string s(size, '\0');
    for (char& c : s) c = char(rng() % 256);
    return s;
}

double best_rate(const std::string& data, int rounds) {
    double best = 0;
    for (int r = 0; r < rounds; ++r) {
        null_view view;
        null_engine engine;
        term_core core(view, engine);
        if (!core.create(80, 300, 80, 25)) return 0;
        core.write("\x1b[?7h");
        double start = cpu_seconds();
        for (size_t at = 0; at < data.size(); at += 256) {
            size_t n = std::min<size_t>(256, data.size() - at);
            core.write(reinterpret_cast<const uint8_t*>(data.data() + at), n);
        }
        double secs = cpu_seconds() - start;
        double rate = double(data.size()) / (1024.0 * 1024.0) / secs;
        if (rate > best) best = rate;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t megabytes = argc > 1 ? size_t(std::atoi(argv[1])) : 16;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const size_t size = megabytes * 1024 * 1024;
    struct kind {
        const char* name;
        std::string data;
    } kinds[] = {{"plain lines", plain_lines(size)},
                 {"SGR and moves", coloured(size)},
                 {"random bytes", random_bytes(size)}};
    for (const auto& k : kinds) std::printf("%-14s %8.1f MB/s\n", k.name, best_rate(k.data, rounds));
    return 0;
}
