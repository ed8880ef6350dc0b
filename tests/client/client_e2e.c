/* A C program of a user's kind against the M server on loopback, through
   the client library's shared object: log in, run a line, call a routine,
   set, walk, read and kill globals, take and release a lock, log out.
   Prints one line per step; the driver compares the lines.
     client_e2e PORT USER PASSWORD */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zvkapi.h"

static void show(const char* what, long rc, const char* text) {
    printf("%s %ld%s%s\n", what, rc, text ? " " : "", text ? text : "");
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
    show("logout", ZVK_LOGOUT(c), NULL);
    show("rundown", ZVK_RUNDOWN(), NULL);
    return 0;
}
