// The local store alone, without the interpreter: the processor time of one
// SET, fetch, $ORDER step and KILL of a node A(R,K) for levels of 1,000 to
// 1,000,000 keys, keys in order and in a random order (the Park-Miller
// sequence of bench/locals_scale.m).  Each figure is a million operations
// (1e6/N rows of N keys), timed by the thread's processor clock, so the
// load of a shared machine moves it less than a wall-clock figure; each
// figure is the least of a few rounds.
//   build/bench/locals_store [max_keys [rounds [min_keys [ordered|random]]]]
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/memory.h"
#include "base/stringstack.h"
#include "engine/job/job.h"
#include "engine/locals/locals.h"

using namespace zvk;

namespace {

alignas(16) char string_area[1 << 16];
job_rec job{};

double cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// A(r,k) as a reference on the string stack.
varref* ref_of(int32_t r, int32_t k) {
    stap_align8();
    auto* ref = reinterpret_cast<varref*>(stap_push(sizeof(varref) + 2 * sizeof(mval)));
    std::memset(ref, 0, sizeof *ref);
    ref->kind = REF_LETTER;
    ref->ch = 'A';
    ref->nsubs = 2;
    ref->subs()[0].set_int(r);
    ref->subs()[1].set_int(k);
    return ref;
}

// The keys of row r: 1..n in order, or n steps of x = x*16807 mod (2^31-1)
// from x = r.
void row_keys(int32_t r, int n, bool random, std::vector<int32_t>& out) {
    out.resize(size_t(n));
    uint64_t x = uint64_t(r);
    for (int i = 0; i < n; ++i) {
        if (random) {
            x = x * 16807 % 2147483647;
            out[size_t(i)] = int32_t(x);
        } else {
            out[size_t(i)] = i + 1;
        }
    }
}

enum Op { SET, FETCH, ORDER, KILL };

void run_op(Op op, int rows, int n, bool random, std::vector<int32_t>& keys) {
    for (int r = 1; r <= rows; ++r) {
        row_keys(r, n, random, keys);
        if (op == ORDER) {
            // $ORDER(A(r,k)) from "" to the end.
            int32_t k = 0;
            bool start = true;
            for (;;) {
                char* mark = stap;
                varref* ref = ref_of(r, k);
                if (start) ref->subs()[1].set_str(stap, 0);
                auto* e = static_cast<SUBSTE*>(lvn_order_ref(ref, 2, 1));
                stap = mark;
                if (!e) break;
                k = e->svint;
                start = false;
            }
            continue;
        }
        for (int i = 0; i < n; ++i) {
            char* mark = stap;
            varref* ref = ref_of(r, keys[size_t(i)]);
            switch (op) {
            case SET: {
                mval v;
                v.set_int(i);
                dv_store(lvn_lookup(1, ref), &v);
                break;
            }
            case FETCH: {
                mval v;
                dv_fetch(lvn_lookup(0, ref), &v);
                break;
            }
            case KILL: {
                DV* d = lvn_lookup(0, ref);
                if (!(d->dvflag & KILLED)) lvn_kill_node(&job, d, 1);
                break;
            }
            default: break;
            }
            stap = mark;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int max_keys = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const int min_keys = argc > 3 ? std::atoi(argv[3]) : 1000;
    const char* only = argc > 4 ? argv[4] : "";
    job.maxblock = 32768;
    job.maxstr = 32768;
    job.partsize = 2u << 30;
    cur_job = &job;
    part_current = &job;
    stap_attach(string_area, string_area + sizeof string_area - 512);
    locals_init();
    std::vector<int32_t> keys;
    // A first round puts the partition's memory in place.
    run_op(SET, 1, 1000000, false, keys);
    run_op(KILL, 1, 1000000, false, keys);
    std::printf("ns per operation (processor time)\n%-8s %8s %8s %8s %8s %8s\n", "keys", "order", "SET",
                "fetch", "$ORDER", "KILL");
    for (int random = 0; random < 2; ++random) {
        if (std::strcmp(only, random ? "ordered" : "random") == 0) continue;
        for (int n = min_keys; n <= max_keys; n *= 10) {
            const int rows = 1000000 / n;
            double t[4] = {1e9, 1e9, 1e9, 1e9};
            double gen = 1e9;
            for (int round = 0; round < rounds; ++round) {
                for (int op = SET; op <= KILL; ++op) {
                    const double t0 = cpu_seconds();
                    run_op(Op(op), rows, n, random != 0, keys);
                    const double dt = cpu_seconds() - t0;
                    if (dt < t[op]) t[op] = dt;
                }
                // The key generation alone, taken off each figure.
                const double t0 = cpu_seconds();
                for (int r = 1; r <= rows; ++r) row_keys(r, n, random != 0, keys);
                const double dt = cpu_seconds() - t0;
                if (dt < gen) gen = dt;
            }
            std::printf("%-8d %8s", n, random ? "random" : "ordered");
            for (int op = SET; op <= KILL; ++op) std::printf(" %8.0f", (t[op] - (op == ORDER ? 0 : gen)) * 1e3);
            std::printf("\n");
            if (job.lnames1[0] != nullptr && job.lnames1[0]->dv->subs) {
                std::printf("nodes left after KILL\n");
                return 1;
            }
        }
    }
    return 0;
}
