/* A C program of a user's kind against the M server on loopback, through
   the client library's shared object: log in, run a line, call a routine,
   set, walk, read and kill globals, take and release a lock, meet M errors
   of calls and lines, take locks that other connections' code wants, log
   out.  Prints one line per step; the driver compares the lines.
     client_e2e PORT USER PASSWORD */
#define _POSIX_C_SOURCE 199309L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "zvkapi.h"

static void show(const char* what, long rc, const char* text) {
    printf("%s %ld%s%s\n", what, rc, text ? " " : "", text ? text : "");
}

/* A lock that another connection gives up by logging out: the server reads
   that connection's logout when it comes to it, so the lock is asked for
   again (for at most ten seconds) until it is had. */
static int32_t lock_when_free(int32_t c, const zvk_gdb_rec* gdb, const zvk_sdb_buf* sdb) {
    int32_t rc = 0;
    for (int i = 0; i < 200; ++i) {
        rc = ZVK_GLOBAL_LOCK(c, 1, gdb, sdb, 0);
        if (rc != 10027) break;
        const struct timespec pause = {0, 50 * 1000 * 1000};
        nanosleep(&pause, NULL);
    }
    return rc;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: client_e2e PORT USER PASSWORD\n");
        return 2;
    }
    const int32_t port = (int32_t)atoi(argv[1]);
    char out[512];
    char uci[4] = "";
    char vg[4] = "";
    zvk_gdb_rec gdb;
    zvk_sdb_buf sdb;
    int32_t n = 0;

    show("init", ZVK_INITIALIZE(), NULL);
    show("wrong password", ZVK_LOGIN2("127.0.0.1", port, uci, vg, "nope", 0, 0, argv[2]) >= 10000, NULL);
    int32_t c = ZVK_LOGIN2("127.0.0.1", port, uci, vg, argv[3], 0, 0, argv[2]);
    show("login", c > 0 && c < 10000, NULL);

    memset(out, 0, sizeof out);
    show("xecute", ZVK_XECUTE(c, "W \"sum=\",2+3", out, (int32_t)sizeof out), out);
    memset(out, 0, sizeof out);
    show("do", ZVK_DO(c, "ADD^CSR", "4,5", out, (int32_t)sizeof out), out);

    ZVK_GDB_INITIALIZE(ZVK_GDB_SIZE, &gdb);
    ZVK_GDB_INSERT("E2E", &gdb, NULL, NULL);
    ZVK_SDB_INITIALIZE(ZVK_SDB_SIZE, &sdb);
    static const char* const keys[] = {"b", "a", "c"};
    for (int i = 0; i < 3; ++i) {
        ZVK_SDB_CLEAR(&sdb);
        ZVK_SDB_INSERT(1, keys[i], &sdb);
        show("set", ZVK_GLOBAL_SET(c, &gdb, &sdb, keys[i]), keys[i]);
    }
    /* $ORDER from "" through the three subscripts. */
    ZVK_SDB_CLEAR(&sdb);
    ZVK_SDB_INSERT_NULL(1, &sdb);
    for (;;) {
        memset(out, 0, sizeof out);
        int32_t rc = ZVK_GLOBAL_ORDER(c, &gdb, &sdb, 1, out, (int32_t)sizeof out);
        if (rc != 0 || out[0] == 0) {
            show("order end", rc, NULL);
            break;
        }
        show("order", rc, out);
    }
    ZVK_SDB_CLEAR(&sdb);
    ZVK_SDB_INSERT(1, "c", &sdb);
    memset(out, 0, sizeof out);
    show("get", ZVK_GLOBAL_GET(c, &gdb, &sdb, out, (int32_t)sizeof out), out);
    show("data rc", ZVK_GLOBAL_DATA(c, &gdb, &sdb, &n), NULL);
    show("data", n, NULL);
    show("lock", ZVK_GLOBAL_LOCK(c, 1, &gdb, &sdb, 2), NULL);
    memset(out, 0, sizeof out);
    show("locked", ZVK_XECUTE(c, "W $D(^$LOCK(\"^E2E(\"\"c\"\")\"))", out, (int32_t)sizeof out), out);
    show("unlock", ZVK_GLOBAL_UNLOCK(c, 1, &gdb, &sdb), NULL);
    show("kill", ZVK_GLOBAL_KILL(c, &gdb, &sdb), NULL);
    show("data rc", ZVK_GLOBAL_DATA(c, &gdb, &sdb, &n), NULL);
    show("data", n, NULL);
    memset(out, 0, sizeof out);
    show("error", ZVK_XECUTE(c, "W 1/0", out, (int32_t)sizeof out), NULL);

    /* An M error of a request is its reply and names the client's code:
       the entry reference of a call, *XECUTE* for a line; the connection
       serves the next request. */
    static const struct {
        const char* what;
        const char* routine; /* a call, or NULL for a line */
        const char* code;
    } errors[] = {
        {"no such label", "NOSUCH^CSR", "1"},
        {"no such routine", "ADD^NOSUCH", "1,2"},
        {"too many arguments", "ADD^CSR", "1,2,3"},
        {"in the routine called", "DEEP^CSR", "0"},
        {"undefined in a line", NULL, "W NOSUCH"},
        {"no such label in a line", NULL, "S X=$$NOSUCH^CSR(1)"},
        {"no such label in a line's DO", NULL, "D NOSUCH^CSR"},
    };
    for (size_t i = 0; i < sizeof errors / sizeof errors[0]; ++i) {
        char next[64];
        memset(out, 0, sizeof out);
        memset(next, 0, sizeof next);
        int32_t rc = errors[i].routine ? ZVK_DO(c, errors[i].routine, errors[i].code, out, (int32_t)sizeof out)
                                       : ZVK_XECUTE(c, errors[i].code, out, (int32_t)sizeof out);
        int32_t then = ZVK_DO(c, "ADD^CSR", "4,5", next, (int32_t)sizeof next);
        printf("error %s %ld %s, then %ld %s\n", errors[i].what, (long)rc, out, (long)then, next);
    }

    /* Locks: a name that this connection holds is another connection's
       code's to wait for, and what that code takes is its own, released at
       its logout. */
    zvk_gdb_rec lg;
    zvk_sdb_buf ls;
    ZVK_GDB_INITIALIZE(ZVK_GDB_SIZE, &lg);
    ZVK_GDB_INSERT("E2L", &lg, NULL, NULL);
    ZVK_SDB_INITIALIZE(ZVK_SDB_SIZE, &ls);
    ZVK_SDB_INSERT(1, "1", &ls);
    show("lock 1", ZVK_GLOBAL_LOCK(c, 1, &lg, &ls, 0), NULL);
    int32_t c2 = ZVK_LOGIN2("127.0.0.1", port, uci, vg, argv[3], 0, 0, argv[2]);
    memset(out, 0, sizeof out);
    show("second: its code's locks", ZVK_XECUTE(c2, "L +^E2L(1):0 W $T L +^E2L(2):5 W $T L +^E2L:0 W $T", out,
                                                (int32_t)sizeof out), out);
    memset(out, 0, sizeof out);
    show("second: its call's lock", ZVK_DO(c2, "LK^CSR", "3", out, (int32_t)sizeof out), out);
    ZVK_SDB_INSERT(1, "2", &ls);
    show("lock 2", ZVK_GLOBAL_LOCK(c, 1, &lg, &ls, 2), NULL);
    ZVK_SDB_INSERT(1, "3", &ls);
    show("lock 3", ZVK_GLOBAL_LOCK(c, 1, &lg, &ls, 0), NULL);
    show("second: logout", ZVK_LOGOUT(c2), NULL);
    show("lock 3 after its logout", lock_when_free(c, &lg, &ls), NULL);
    ZVK_SDB_INSERT(1, "2", &ls);
    show("lock 2 after its logout", lock_when_free(c, &lg, &ls), NULL);
    show("unlock all", ZVK_GLOBAL_UNLOCK(c, 0, NULL, NULL), NULL);
    memset(out, 0, sizeof out);
    show("none left", ZVK_XECUTE(c, "W $D(^$LOCK(\"^E2L(1)\")),$D(^$LOCK(\"^E2L(2)\"))", out, (int32_t)sizeof out),
         out);
    show("logout", ZVK_LOGOUT(c), NULL);
    show("rundown", ZVK_RUNDOWN(), NULL);
    return 0;
}
