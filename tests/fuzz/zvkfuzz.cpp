// zvkfuzz: feeds zvkgui random and broken M lines, and damaged volumes, and
// reports every crash, sanitizer finding or hang with its seed and the
// smallest input that still shows it (tests/fuzz/README.md).
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "tests/fuzz/mgen.h"
#include "tests/fuzz/netfuzz.h"
#include "tests/fuzz/runner.h"
#include "tests/fuzz/volfuzz.h"

using namespace zvk::fuzz;

namespace {

// Shown by main on stderr, with exit code 2, whenever the arguments are refused. parse_args does
// not read this text, so a new option has to be added in both places.
const char kUsage[] =
    "usage: zvkfuzz lines  --bin DIR [--seed N] [--count LINES] [--batch N] [--time-limit S]\n"
    "                      [--timeout S] [--mutate PCT] [--windows PCT] [--no-database] [--skip-known]\n"
    "                      [--batch-seed X] [--replay FILE] [--print] [--keep] [--out DIR]\n"
    "                      [--max-failures N] [--program PATH]\n"
    "       zvkfuzz volume --bin DIR [--seed N] [--count CASES] [--time-limit S] [--timeout S]\n"
    "                      [--case-seed X] [--case FILE] [--out DIR] [--max-failures N]\n"
    "       zvkfuzz packets [--seed N] [--count CASES] [--time-limit S] [--transport LIB]\n"
    "                      [--case-seed X] [--out DIR] [--max-failures N]\n";

// Filled once by parse_args and only read afterwards. Harness keeps a reference to it rather than
// a copy, so it has to live longer than the Harness. An empty string or optional means the option
// was not given.
struct Options {
    std::string mode;
    std::string bin;
    std::string program;  // zvkgui, unless a stand-in is given
    uint64_t seed = 1;
    long count = 2000;
    int batch = 40;
    double timeout = 10;
    double time_limit = 0;  // 0: no limit
    int mutate = 25;
    int windows = 0;  // share of window lines
    bool database = true;
    bool skip_known = false;
    std::optional<uint64_t> one_seed;  // --batch-seed / --case-seed
    std::string replay;                // --replay / --case
    std::string transport;             // packets: the transport library to feed
    bool print = false;
    bool keep = false;  // leave the scratch directory (its run/ has the last process's files)
    std::string out = "fuzz-failures";
    int max_failures = 5;
    // Budget handed to reduce. With 400, report_lines gives 400 to the whole lines and then 100 to
    // the words of each line that has at least two; report_volume gives 200 to the edits and 200
    // to the lines. A hang starts from a quarter of it.
    int reduce_runs = 400;
};

// Seconds on the monotonic clock, so setting the system time during a long run cannot stretch or
// cut --time-limit. Only differences between two calls mean anything.
double now_seconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Gives 18 characters whatever the value: "0x" and 16 digits with leading zeros. The callers that
// build file names rely on this width, since substr(10) then leaves the low 8 digits.
std::string hex64(uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%016" PRIx64, v);
    return buf;
}

// A line as it can be read on a terminal: control bytes and bytes above
// 126 as \xNN, TAB as \t.
std::string visible(const std::string& s) {
    std::string v;
    // The byte is taken as unsigned so that 0xE9 compares as 233 and prints as \xe9; a negative
    // char would be sign-extended by the format.
    for (unsigned char ch : s) {
        // TAB has to be tested before the general case, which would otherwise print it as \x09. A
        // backslash is escaped too, as \x5c, so a backslash followed by t in the input cannot be
        // mistaken for a TAB.
        if (ch == '\t') {
            v += "\\t";
        } else if (ch < 32 || ch > 126 || ch == '\\') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", ch);
            v += buf;
        } else {
            v += char(ch);
        }
    }
    return v;
}

// Refuses in two ways that main treats alike: it returns false for a missing mode or an unknown
// option, and throws for a missing value or an unreadable number. Seeds are read with base 0, so
// the 0x form that hex64 prints in a rerun command can be pasted back, as can plain decimal.
bool parse_args(int argc, char** argv, Options* o) {
    if (argc < 2) return false;
    o->mode = argv[1];
    if (o->mode != "lines" && o->mode != "volume" && o->mode != "packets") return false;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument and moves i past it, so the loop does not see it as an option.
        // Whatever follows is taken, even if it begins with dashes.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::invalid_argument(a);
            return argv[++i];
        };
        if (a == "--bin")
            o->bin = value();
        else if (a == "--program")
            o->program = value();
        else if (a == "--seed")
            o->seed = std::stoull(value(), nullptr, 0);
        else if (a == "--count")
            o->count = std::stol(value());
        else if (a == "--batch")
            o->batch = std::stoi(value());
        else if (a == "--timeout")
            o->timeout = std::stod(value());
        else if (a == "--time-limit")
            o->time_limit = std::stod(value());
        else if (a == "--mutate")
            o->mutate = std::stoi(value());
        else if (a == "--windows")
            o->windows = std::stoi(value());
        else if (a == "--no-database")
            o->database = false;
        else if (a == "--skip-known")
            o->skip_known = true;
        else if (a == "--batch-seed" || a == "--case-seed")
            o->one_seed = std::stoull(value(), nullptr, 0);
        else if (a == "--replay" || a == "--case")
            o->replay = value();
        else if (a == "--print")
            o->print = true;
        else if (a == "--keep")
            o->keep = true;
        else if (a == "--out")
            o->out = value();
        else if (a == "--max-failures")
            o->max_failures = std::stoi(value());
        else if (a == "--transport")
            o->transport = value();
        else if (a == "--reduce-runs")
            o->reduce_runs = std::stoi(value());
        else
            return false;
    }
    // Printing a batch needs only the generator, and packets are fed inside this process, so
    // neither needs the directory of built programs.
    if (o->bin.empty() && !o->print && o->mode != "packets") return false;
    // The processes run in a scratch directory: paths must not be relative.
    if (!o->bin.empty()) o->bin = std::filesystem::absolute(o->bin).lexically_normal().string();
    if (o->program.empty()) o->program = o->bin + "/zvkgui";
    o->program = std::filesystem::absolute(o->program).string();
    o->out = std::filesystem::absolute(o->out).string();
    if (!o->replay.empty()) o->replay = std::filesystem::absolute(o->replay).string();
    return true;
}

// Runs the program under test for the two modes that start other processes. make_template prepares
// the volume first; then each input goes through run_batch or run_volume_case, and a failing
// Outcome goes to report_lines or report_volume, which call the same runner again and again to
// shrink the input. The volume and the run directory live under scratch_, which the destructor
// removes.
class Harness {
  public:
    explicit Harness(const Options& o) : o_(o) {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal. If it fails, scratch_ stays empty and ready() returns
        // false.
        char tmpl[] = "/tmp/zvkfuzz.XXXXXX";
        char* d = mkdtemp(tmpl);
        if (d) scratch_ = d;
    }
    // The error code overload keeps remove_all from throwing out of a destructor. The empty test
    // covers a Harness that never got its directory.
    ~Harness() {
        std::error_code ec;
        if (o_.keep)
            std::printf("scratch directory kept: %s\n", scratch_.c_str());
        else if (!scratch_.empty())
            std::filesystem::remove_all(scratch_, ec);
    }
    bool ready() const { return !scratch_.empty(); }

    int run_lines_mode();
    int run_volume_mode();

  private:
    bool make_template();
    Outcome run_batch(const std::vector<std::string>& lines);
    Outcome run_volume_case(const VolumeCase& c);
    // While a hang is reduced each try gets a shorter time (a hang stays
    // one) and the tries are fewer.
    void reducing(const Outcome& first) {
        // With the default timeout of 10 a hang is retried at 2.5 seconds with 100 runs. The floor
        // of 2 seconds keeps a slow but healthy start from looking like the hang being reduced: a
        // timeout of 4 gives 2, not 1.
        timeout_ = first.verdict == Verdict::hang ? std::max(2.0, o_.timeout / 4) : o_.timeout;
        runs_ = first.verdict == Verdict::hang ? o_.reduce_runs / 4 : o_.reduce_runs;
    }
    // Puts back only the time limit. runs_ needs no reset because reducing() sets it before each
    // use.
    void reduced() { timeout_ = o_.timeout; }
    void keep(const std::string& name, const std::string& text, std::string* path);
    void report_lines(const std::string& origin, const std::string& again,
                      const std::vector<std::string>& lines, const Outcome& first);
    void report_volume(const std::string& origin, const std::string& again, const VolumeCase& c,
                       const Outcome& first);

    // Has to be declared before timeout_ and runs_: members are initialized in order of
    // declaration, and both of those read it.
    const Options& o_;
    double timeout_ = o_.timeout;
    int runs_ = o_.reduce_runs;
    std::string scratch_;
    std::string template_;        // pristine volume for line batches
    std::vector<uint8_t> image_;  // filled volume for damage
};

// Makes an empty volume with zvkvol and, for volume mode, fills it by running fill_lines() through
// the program, then loads the file into image_. It must succeed before any run_batch or
// run_volume_case. Its time limits are fixed and do not follow --timeout.
bool Harness::make_template() {
    // With --no-database template_ stays empty, and run_batch takes that as the sign to start the
    // program without a volume.
    if (!o_.database && o_.mode == "lines") return true;
    std::string dir = scratch_ + "/make";
    std::filesystem::create_directories(dir);
    write_lines(dir + "/empty.txt", {});
    // zvkvol is taken from --bin even when --program names another program to test.
    Outcome c =
        run_process({o_.bin + "/zvkvol", "create", "volume.zvk", "1024"}, dir, dir + "/empty.txt", 60);
    if (c.failed() || !std::filesystem::exists(dir + "/volume.zvk")) {
        std::fprintf(stderr, "zvkfuzz: cannot make a volume with %s/zvkvol\n", o_.bin.c_str());
        return false;
    }
    template_ = dir + "/volume.zvk";
    if (o_.mode == "lines") return true;
    write_lines(dir + "/fill.txt", fill_lines());
    Outcome f = run_process({o_.program, "+ZVKIXX", "+ZVKDBXX=volume.zvk"}, dir, dir + "/fill.txt", 120);
    if (f.failed()) {
        std::fprintf(stderr, "zvkfuzz: filling the volume failed: %s\n%s\n", f.kind.c_str(),
                     f.report.c_str());
        return false;
    }
    // Read only after the filling process has ended, so the image holds what it left on disk. An
    // image below 65536 bytes counts as a failed fill and ends the run with exit code 2.
    std::ifstream in(template_, std::ios::binary);
    image_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return image_.size() >= 64 * 1024;
}

// Runs one list of lines in a new process. The volume is copied from the template each time, so
// globals set by one batch cannot reach the next, and each try of a reduction starts from the same
// state as the first run.
Outcome Harness::run_batch(const std::vector<std::string>& lines) {
    std::string dir = scratch_ + "/run";
    std::filesystem::create_directories(dir);
    std::vector<std::string> argv = {o_.program, "+ZVKIXX"};
    if (!template_.empty()) {
        copy_file(template_, dir + "/volume.zvk");
        argv.push_back("+ZVKDBXX=volume.zvk");
    }
    write_lines(dir + "/input.txt", lines);
    return run_process(argv, dir, dir + "/input.txt", timeout_);
}

// Runs two processes on one damaged image: zvkvol check, then the walk by the program. A failure
// of the checker is returned at once, with a prefix on its kind that keeps it apart from a failure
// of the walk, and the walk is not run.
Outcome Harness::run_volume_case(const VolumeCase& c) {
    std::string dir = scratch_ + "/run";
    std::filesystem::create_directories(dir);
    std::vector<uint8_t> img = image_;
    // The edits go into a copy in list order, so a later one wins where two overlap. Bytes past
    // the end are dropped: an edit of 3 bytes at the last offset changes 1 byte, and the image
    // never grows.
    for (const Edit& e : c.edits)
        for (size_t i = 0; i < e.bytes.size() && e.offset + i < img.size(); ++i)
            img[e.offset + i] = e.bytes[i];
    // The checker and the walk each get their own file, so nothing the first process does to its
    // copy can change what the second one reads.
    for (const char* name : {"/volume.zvk", "/check.zvk"}) {
        std::ofstream out(dir + name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(img.data()), long(img.size()));
    }
    write_lines(dir + "/empty.txt", {});
    Outcome check =
        run_process({o_.bin + "/zvkvol", "check", "check.zvk"}, dir, dir + "/empty.txt", timeout_);
    if (check.failed()) {
        check.kind = "zvkvol check: " + check.kind;
        return check;
    }
    // Must be read before the walk starts, because the walk's output is read from the same
    // stdout.txt further down.
    bool clean = false;
    for (const std::string& l : read_lines(dir + "/stdout.txt"))
        if (l.find("no damage") != std::string::npos) clean = true;
    write_lines(dir + "/input.txt", c.lines);
    Outcome walk = run_process({o_.program, "+ZVKIXX", "+ZVKDBXX=volume.zvk"}, dir, dir + "/input.txt", timeout_);
    // A failed walk keeps its own verdict. If the checker did not say "no damage", a <DKSER> in
    // the walk is the expected answer to the damage and is not looked for.
    if (walk.failed() || !clean) return walk;
    // Damage the engine refuses is damage the checker must report.
    for (const std::string& l : read_lines(dir + "/stdout.txt")) {
        if (l.find("<DKSER>") == std::string::npos) continue;
        walk.verdict = Verdict::missed;
        walk.kind = "zvkvol check found no damage, the walk met <DKSER>";
        walk.report = "--- the walk:\n" + l;
        break;
    }
    return walk;
}

// Sets *path to the file's full name, or to a message in brackets if it could not be opened.
// Callers print it either way, and they print the reduced input as well, so a bad --out does not
// lose the case.
void Harness::keep(const std::string& name, const std::string& text, std::string* path) {
    std::error_code ec;
    std::filesystem::create_directories(o_.out, ec);
    *path = o_.out + "/" + name;
    std::ofstream out(*path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) *path = "(could not write " + *path + ")";
}

// Announces the failure, shrinks it by whole lines and then by words, keeps the result and prints
// it. The rerun command is flushed first, so it is already visible if the long reduction is
// interrupted.
void Harness::report_lines(const std::string& origin, const std::string& again,
                           const std::vector<std::string>& lines, const Outcome& first) {
    std::printf("FAIL: %s in %s\n  rerun: %s\n", first.kind.c_str(), origin.c_str(), again.c_str());
    std::fflush(stdout);
    // A try counts only if both verdict and kind match the first failure. Otherwise the reduction
    // could drift to a different bug and report that under this heading.
    std::function<bool(const std::vector<std::string>&)> same = [&](const std::vector<std::string>& ls) {
        Outcome o = run_batch(ls);
        return o.verdict == first.verdict && o.kind == first.kind;
    };
    reducing(first);
    std::vector<std::string> small = reduce(lines, same, runs_);
    // Then the words of each line (pieces between blanks).
    for (size_t i = 0; i < small.size(); ++i) {
        // Two blanks in a row yield an empty word, so join gives both back; that matters in M,
        // where an argumentless command is followed by two blanks. A line with no blank is left as
        // it is.
        std::vector<std::string> words;
        std::istringstream in(small[i]);
        for (std::string w; std::getline(in, w, ' ');) words.push_back(w);
        if (words.size() < 2) continue;
        auto join = [](const std::vector<std::string>& ws) {
            std::string l;
            for (size_t k = 0; k < ws.size(); ++k) l += (k ? " " : "") + ws[k];
            return l;
        };
        std::function<bool(const std::vector<std::string>&)> line_fails =
            [&](const std::vector<std::string>& ws) {
                // Each try replaces only line i in a copy of small, where the earlier lines are
                // already shortened. small itself changes only when reduce returns.
                std::vector<std::string> v = small;
                v[i] = join(ws);
                return same(v);
            };
        small[i] = join(reduce(words, line_fails, runs_ / 4));
    }
    // One more run gets a report that belongs to the reduced input. It comes before reduced(), so
    // it uses the time limit the reduction used. If it does not fail this time, the first report
    // is printed instead.
    Outcome last = run_batch(small);
    reduced();
    std::string text;
    for (const std::string& l : small) text += l + "\n";
    std::string path;
    // The name comes from a hash of the reduced text, so batches that shrink to the same lines
    // write the same file instead of piling up copies.
    keep("lines-" + hex64(std::hash<std::string>{}(text)).substr(10) + ".m", text, &path);
    std::printf("  reduced to %zu line%s (%s):\n", small.size(), small.size() == 1 ? "" : "s", path.c_str());
    for (const std::string& l : small) std::printf("  | %s\n", visible(l).c_str());
    std::printf("%s\n", (last.failed() ? last.report : first.report).c_str());
    std::fflush(stdout);
}

// Like report_lines, but for the two parts of a volume case: first the edits, with the full walk,
// then the walk, with the edits that are left.
void Harness::report_volume(const std::string& origin, const std::string& again, const VolumeCase& c,
                            const Outcome& first) {
    std::printf("FAIL: %s in %s\n  rerun: %s\n", first.kind.c_str(), origin.c_str(), again.c_str());
    std::fflush(stdout);
    auto same = [&](const VolumeCase& v) {
        Outcome o = run_volume_case(v);
        return o.verdict == first.verdict && o.kind == first.kind;
    };
    VolumeCase small = c;
    // Takes its other half from small at the time of the call, so lines_fail below already works
    // with the reduced edits.
    std::function<bool(const std::vector<Edit>&)> edits_fail = [&](const std::vector<Edit>& e) {
        VolumeCase v = small;
        v.edits = e;
        return same(v);
    };
    reducing(first);
    small.edits = reduce(small.edits, edits_fail, runs_ / 2);
    std::function<bool(const std::vector<std::string>&)> lines_fail = [&](const std::vector<std::string>& l) {
        VolumeCase v = small;
        v.lines = l;
        return same(v);
    };
    small.lines = reduce(small.lines, lines_fail, runs_ / 2);
    Outcome last = run_volume_case(small);
    reduced();
    std::string text = case_text(small);
    std::string path;
    keep("volume-" + hex64(std::hash<std::string>{}(text)).substr(10) + ".case", text, &path);
    std::printf("  reduced case (%s):\n", path.c_str());
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) std::printf("  | %s\n", visible(l).c_str());
    std::printf("%s\n", (last.failed() ? last.report : first.report).c_str());
    std::fflush(stdout);
}

// Returns 0 if nothing failed, 1 if something did and 2 if the run could not be carried out.
// --print needs neither volume nor program and so returns before make_template; --replay runs one
// kept file instead of generated batches.
int Harness::run_lines_mode() {
    if (o_.print) {
        LineGen g(o_.one_seed.value_or(batch_seed(o_.seed, 0)),
                  {o_.database, o_.mutate, o_.skip_known, o_.windows});
        for (const std::string& l : g.batch(o_.batch)) std::printf("%s\n", visible(l).c_str());
        return 0;
    }
    if (!make_template()) return 2;
    if (!o_.replay.empty()) {
        std::vector<std::string> lines = read_lines(o_.replay);
        Outcome o = run_batch(lines);
        if (!o.failed()) {
            std::printf("%s: %zu lines ran to their end\n", o_.replay.c_str(), lines.size());
            return 0;
        }
        report_lines(o_.replay, "zvkfuzz lines --replay " + o_.replay, lines, o);
        return 1;
    }
    double start = now_seconds(), last_note = start;
    long lines_run = 0;
    int batches = 0, failures = 0;
    std::map<std::string, int> kinds;
    for (uint64_t i = 0;; ++i) {
        // Count and time limit are looked at only between batches, so the last batch may go past
        // either, and a reduction under way is finished first.
        if (lines_run >= o_.count) break;
        if (o_.time_limit > 0 && now_seconds() - start > o_.time_limit) break;
        // Each batch has its own seed, derived from the run's seed and the index, so it can be
        // repeated without running the batches before it.
        uint64_t bs = o_.one_seed.value_or(batch_seed(o_.seed, i));
        LineGen g(bs, {o_.database, o_.mutate, o_.skip_known, o_.windows});
        std::vector<std::string> lines = g.batch(o_.batch);
        Outcome o = run_batch(lines);
        lines_run += long(lines.size());
        ++batches;
        // If the program cannot be started, every further batch would end the same way, so the run
        // stops instead of counting failures.
        if (o.verdict == Verdict::no_start) {
            std::fprintf(stderr, "zvkfuzz: %s\n", o.kind.c_str());
            return 2;
        }
        if (o.failed()) {
            ++failures;
            ++kinds[o.kind];
            // Must name each setting that LineGen and batch() receive, since the batch seed alone
            // does not fix the lines. A new generator option belongs here too.
            std::string again = "zvkfuzz lines --bin " + o_.bin + " --batch-seed " + hex64(bs) + " --batch " +
                                std::to_string(o_.batch) + " --mutate " + std::to_string(o_.mutate) +
                                " --windows " + std::to_string(o_.windows) +
                                (o_.database ? "" : " --no-database") +
                                (o_.skip_known ? " --skip-known" : "");
            report_lines("batch " + std::to_string(i) + " of seed " + std::to_string(o_.seed) +
                             " (batch seed " + hex64(bs) + ")",
                         again, lines, o);
            if (failures >= o_.max_failures) break;
        }
        if (o_.one_seed) break;
        if (now_seconds() - last_note > 60) {
            last_note = now_seconds();
            std::printf("... %ld lines in %d batches, %d failing\n", lines_run, batches, failures);
            std::fflush(stdout);
        }
    }
    std::printf("zvkfuzz lines: seed %" PRIu64 ", %ld lines in %d batches, %.1f s, %d failing batch%s\n",
                o_.seed, lines_run, batches, now_seconds() - start, failures, failures == 1 ? "" : "es");
    for (const auto& [kind, n] : kinds) std::printf("  %d x %s\n", n, kind.c_str());
    return failures ? 1 : 0;
}

int Harness::run_volume_mode() {
    if (!make_template()) return 2;
    if (!o_.replay.empty()) {
        std::ifstream in(o_.replay, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        VolumeCase c;
        // Reading through the buffer iterators leaves the stream state alone, so good() still
        // tells whether the open worked. An empty file that did open goes on to parse_case.
        if (!in.good() && text.empty()) {
            std::fprintf(stderr, "zvkfuzz: cannot read %s\n", o_.replay.c_str());
            return 2;
        }
        if (!parse_case(text, &c)) {
            std::fprintf(stderr, "zvkfuzz: %s is not a volume case\n", o_.replay.c_str());
            return 2;
        }
        Outcome o = run_volume_case(c);
        if (!o.failed()) {
            std::printf("%s: %zu edits, %zu lines: no crash, no hang\n", o_.replay.c_str(), c.edits.size(),
                        c.lines.size());
            return 0;
        }
        report_volume(o_.replay, "zvkfuzz volume --case " + o_.replay, c, o);
        return 1;
    }
    double start = now_seconds(), last_note = start;
    int cases = 0, failures = 0;
    std::map<std::string, int> kinds;
    for (uint64_t i = 0; i < uint64_t(o_.count); ++i) {
        if (o_.time_limit > 0 && now_seconds() - start > o_.time_limit) break;
        uint64_t cs = o_.one_seed.value_or(batch_seed(o_.seed, i));
        // The generator keeps a reference to image_, so the image must not change or go away while
        // g is in use. run_volume_case damages its own copy.
        VolumeGen g(cs, image_);
        VolumeCase c = g.make();
        Outcome o = run_volume_case(c);
        ++cases;
        if (o.verdict == Verdict::no_start) {
            std::fprintf(stderr, "zvkfuzz: %s\n", o.kind.c_str());
            return 2;
        }
        if (o.failed()) {
            ++failures;
            ++kinds[o.kind];
            report_volume("case " + std::to_string(i) + " of seed " + std::to_string(o_.seed) +
                              " (case seed " + hex64(cs) + ")",
                          "zvkfuzz volume --bin " + o_.bin + " --case-seed " + hex64(cs), c, o);
            if (failures >= o_.max_failures) break;
        }
        if (o_.one_seed) break;
        if (now_seconds() - last_note > 60) {
            last_note = now_seconds();
            std::printf("... %d damaged volumes, %d failing\n", cases, failures);
            std::fflush(stdout);
        }
    }
    std::printf("zvkfuzz volume: seed %" PRIu64 ", %d damaged volumes, %.1f s, %d failing\n", o_.seed, cases,
                now_seconds() - start, failures);
    for (const auto& [kind, n] : kinds) std::printf("  %d x %s\n", n, kind.c_str());
    return failures ? 1 : 0;
}

// ---- packets -------------------------------------------------------------------

// The packet cases run in process, a few thousand to a child process: a
// child that dies (a fault, a sanitizer report) leaves the index of the
// case it was on in shared memory, and that case is reported.
int run_packets_mode(const Options& o) {
    // Done before any fork, so the children inherit the loaded library.
    if (!o.transport.empty() && !packet_transport(o.transport)) {
        std::fprintf(stderr, "zvkfuzz: cannot load the transport library %s\n", o.transport.c_str());
        return 2;
    }
    // Builds the case again from its seed instead of being handed it, because the parent calls
    // this after a child has died along with its memory. This rests on PacketGen giving the same
    // case for the same seed.
    auto report = [&](uint64_t cs, const std::string& what) {
        PacketCase c = PacketGen(cs).make();
        std::string text = "case seed " + hex64(cs) + "\n" + packet_text(c);
        std::error_code ec;
        std::filesystem::create_directories(o.out, ec);
        std::string path = o.out + "/packet-" + hex64(cs).substr(10) + ".txt";
        std::ofstream(path) << what << "\n" << text;
        std::printf("FAIL: %s\n  rerun: zvkfuzz packets --case-seed %s%s\n  kept: %s\n%s", what.c_str(),
                    hex64(cs).c_str(), o.transport.empty() ? "" : (" --transport " + o.transport).c_str(),
                    path.c_str(), text.c_str());
        std::fflush(stdout);
    };
    if (o.one_seed) {
        PacketCase c = PacketGen(*o.one_seed).make();
        std::printf("%s", packet_text(c).c_str());
        // The case is fed in this very process, so its text must be out before feed_packet, which
        // may not return.
        std::fflush(stdout);
        std::string f = feed_packet(c);
        if (f.empty()) {
            std::printf("every check held\n");
            return 0;
        }
        report(*o.one_seed, f);
        return 1;
    }
    // Shared and anonymous, so what a child stores is seen by the parent even after the child is
    // killed; a private mapping would leave the parent reading 0. volatile keeps the store before
    // each case from being optimized away.
    auto* at = static_cast<volatile uint64_t*>(
        mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (at == MAP_FAILED) return 2;
    const double start = now_seconds();
    double last_note = start;
    const uint64_t kPerChild = 5000;
    uint64_t done = 0;
    int failures = 0;
    while (done < uint64_t(o.count) && failures < o.max_failures) {
        if (o.time_limit > 0 && now_seconds() - start > o.time_limit) break;
        // With a count of 12000 the children take 0 to 4999, 5000 to 9999 and 10000 to 11999.
        const uint64_t first = done, last = std::min<uint64_t>(uint64_t(o.count), done + kPerChild);
        // fork copies unwritten stdio output. Without this flush, a child that reports a failure
        // would print the parent's pending text a second time.
        std::fflush(stdout);
        pid_t pid = fork();
        if (pid < 0) return 2;
        if (pid == 0) {
            for (uint64_t i = first; i < last; ++i) {
                *at = i;
                const uint64_t cs = batch_seed(o.seed, i);
                std::string f = feed_packet(PacketGen(cs).make());
                if (!f.empty()) {
                    report(cs, f);
                    // Exit code 3 tells the parent that the case is already reported. _exit skips
                    // the parent's inherited exit handlers and does not flush stdio, which is why
                    // report flushes by itself.
                    _exit(3);
                }
            }
            _exit(0);
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            done = last;
        } else {
            ++failures;
            if (!(WIFEXITED(status) && WEXITSTATUS(status) == 3)) {
                std::string what = WIFSIGNALED(status) ? "signal " + std::string(strsignal(WTERMSIG(status)))
                                                       : "exit code " + std::to_string(WEXITSTATUS(status));
                report(batch_seed(o.seed, *at), what + " (a sanitizer report above, if any)");
            }
            // Resumes just after the case that stopped the child: if it was on 5123, the next
            // child takes 5124 up to 10123, or less if the count ends sooner. The bad case is not
            // run again.
            done = *at + 1;
        }
        if (now_seconds() - last_note > 60) {
            last_note = now_seconds();
            std::printf("... %" PRIu64 " packet cases, %d failing\n", done, failures);
        }
    }
    std::printf("zvkfuzz packets: seed %" PRIu64 ", %" PRIu64 " cases, %.1f s, %d failing\n", o.seed, done,
                now_seconds() - start, failures);
    munmap(const_cast<uint64_t*>(at), sizeof(uint64_t));
    return failures ? 1 : 0;
}

}  // namespace

// Exit codes: 0 when nothing failed, 1 when a failure was found, 2 for bad arguments or a run that
// could not be set up.
int main(int argc, char** argv) {
    Options o;
    try {
        if (!parse_args(argc, argv, &o)) {
            std::fputs(kUsage, stderr);
            return 2;
        }
    } catch (const std::exception&) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (o.mode == "packets") return run_packets_mode(o);
    // Created after o and so destroyed before it, which the destructor needs because it still
    // reads the keep option. Packets mode returns earlier and makes no scratch directory.
    Harness h(o);
    if (!h.ready()) {
        std::fprintf(stderr, "zvkfuzz: no scratch directory\n");
        return 2;
    }
    return o.mode == "lines" ? h.run_lines_mode() : h.run_volume_mode();
}
