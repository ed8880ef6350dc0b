/* Round trips per second of the client library's shared object against
   the client server (a zvkgui job running START^%zvkcs) on loopback: a
   global get, a global set, a one-line Xecute and a local get, each N
   times, every request waiting for its reply.  bench/client_server starts
   the server and runs it:
     client_server_roundtrip PORT USER PASSWORD [N [KIND [wait]]]
   KIND 1 to 4 runs only that one (global get, global set, Xecute, local
   get), so that the server's instructions per request of each kind can be
   counted under callgrind.  With "wait" it writes "ready" once it is
   logged in and set up, and waits for a line on its input before the
   requests, so that the server's processor time can be read without the
   login's (its password check is a slow hash by design). */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "zvkapi.h"

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

enum { GLOBAL_GET, GLOBAL_SET, XECUTE, LOCAL_GET };

static int32_t one(int kind, int32_t c, const zvk_gdb_rec* gdb, const zvk_sdb_buf* sdb) {
    char out[256];
    switch (kind) {
    case GLOBAL_GET:
        return ZVK_GLOBAL_GET(c, gdb, sdb, out, (int32_t)sizeof out);
    case GLOBAL_SET:
        return ZVK_GLOBAL_SET(c, gdb, sdb, "a value of some length");
    case XECUTE:
        return ZVK_XECUTE(c, "S X=1", out, (int32_t)sizeof out);
    default:
        return ZVK_LOCAL_GET(c, "X", out, (int32_t)sizeof out);
    }
}

int main(int argc, char** argv) {
    static const char* const names[] = {"global get", "global set", "xecute S X=1", "local get"};
    if (argc < 4 || argc > 7) {
        fprintf(stderr, "usage: client_server_roundtrip PORT USER PASSWORD [N [KIND [wait]]]\n");
        return 2;
    }
    const int32_t port = (int32_t)atoi(argv[1]);
    const long n = argc > 4 ? atol(argv[4]) : 5000;
    const int only = argc > 5 ? atoi(argv[5]) : 0;
    const int wait = argc > 6 && strcmp(argv[6], "wait") == 0;
    if (port <= 0 || n <= 0 || only < 0 || only > 4 || (argc > 6 && !wait)) {
        fprintf(stderr, "client_server_roundtrip: a port, a count above 0 and a kind of 0 to 4 are needed\n");
        return 2;
    }
    char uci[4] = "";
    char vg[4] = "";
    if (ZVK_INITIALIZE() != 0) {
        fprintf(stderr, "client_server_roundtrip: the library did not start\n");
        return 1;
    }
    const int32_t c = ZVK_LOGIN2("127.0.0.1", port, uci, vg, argv[3], 0, 0, argv[2]);
    if (c <= 0 || c >= 10000) {
        fprintf(stderr, "client_server_roundtrip: login failed: %d\n", (int)c);
        return 1;
    }
    zvk_gdb_rec gdb;
    zvk_sdb_buf sdb;
    ZVK_GDB_INITIALIZE(ZVK_GDB_SIZE, &gdb);
    ZVK_GDB_INSERT("BENCH", &gdb, NULL, NULL);
    ZVK_SDB_INITIALIZE(ZVK_SDB_SIZE, &sdb);
    ZVK_SDB_INSERT(1, "node", &sdb);
    ZVK_SDB_INSERT(2, "7", &sdb);
    /* The node and the local exist before the gets are timed. */
    int32_t rc = ZVK_GLOBAL_SET(c, &gdb, &sdb, "a value of some length");
    if (rc == 0) rc = ZVK_LOCAL_SET(c, "X", "a local value");
    if (rc != 0) {
        fprintf(stderr, "client_server_roundtrip: setting up: %d\n", (int)rc);
        return 1;
    }
    if (wait) {
        char line[16];
        printf("ready\n");
        fflush(stdout);
        if (!fgets(line, (int)sizeof line, stdin)) return 1;
    }
    int status = 0;
    for (int kind = GLOBAL_GET; kind <= LOCAL_GET; ++kind) {
        if (only && kind != only - 1) continue;
        const double start = now();
        for (long i = 0; i < n; ++i) {
            rc = one(kind, c, &gdb, &sdb);
            if (rc != 0) {
                fprintf(stderr, "client_server_roundtrip: %s %ld: %d\n", names[kind], i, (int)rc);
                status = 1;
                break;
            }
        }
        if (rc != 0) break;
        const double seconds = now() - start;
        printf("%-13s %6ld in %6.3f s: %8.0f a second, %7.1f us each\n", names[kind], n, seconds,
               (double)n / seconds, seconds * 1e6 / (double)n);
    }
    ZVK_LOGOUT(c);
    ZVK_RUNDOWN();
    return status;
}
