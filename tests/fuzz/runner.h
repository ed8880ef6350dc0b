// Running the system under test: one process with its input from a file,
// a time limit, and a verdict on how it ended.  Also the reducer that cuts a
// failing input down to what still fails.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zvk::fuzz {

enum class Verdict {
    ok,         // ended by itself (any exit code)
    signal,     // killed by SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL ...
    sanitizer,  // a sanitizer report in its error output
    hang,       // still running at the time limit
    no_start,   // could not be started
    missed,     // the volume checker found no damage the walk then met
};

struct Outcome {
    Verdict verdict = Verdict::ok;
    // What kind of failure, fine enough that a reduced input is held to
    // the same fault: "SIGSEGV", "AddressSanitizer: heap-use-after-free",
    // "runtime error", "timeout".
    std::string kind;
    std::string report;  // the sanitizer report or the last output, shortened
    bool failed() const { return verdict != Verdict::ok; }
};

// Runs `argv` in directory `dir` with standard input from `input` (a file)
// and standard output and error into files of `dir`.
Outcome run_process(const std::vector<std::string>& argv, const std::string& dir, const std::string& input,
                    double timeout_seconds);

// Writes lines, each ended by a new line, to `path`.
bool write_lines(const std::string& path, const std::vector<std::string>& lines);
std::vector<std::string> read_lines(const std::string& path);
bool copy_file(const std::string& from, const std::string& to);

// Cuts `items` down while `still_fails` holds (delta debugging: drops
// halves, quarters ... of the items and keeps what still fails), within
// `max_runs` tries.
template <typename T>
std::vector<T> reduce(std::vector<T> items, const std::function<bool(const std::vector<T>&)>& still_fails,
                      int max_runs) {
    size_t chunks = 2;
    int runs = 0;
    while (items.size() >= 2 && runs < max_runs) {
        size_t size = (items.size() + chunks - 1) / chunks;
        bool cut = false;
        for (size_t start = 0; start < items.size() && runs < max_runs; start += size) {
            std::vector<T> rest(items.begin(), items.begin() + long(start));
            rest.insert(rest.end(), items.begin() + long(std::min(items.size(), start + size)), items.end());
            ++runs;
            if (!rest.empty() && still_fails(rest)) {
                items = std::move(rest);
                chunks = std::max<size_t>(chunks - 1, 2);
                cut = true;
                break;
            }
        }
        if (!cut) {
            if (size == 1) break;
            chunks = std::min(items.size(), chunks * 2);
        }
    }
    return items;
}

}  // namespace zvk::fuzz
