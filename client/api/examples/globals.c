/* globals.c - set, read, walk, lock and kill global nodes through the
   global and subscript descriptors.

   Build and run:
     cc globals.c $(pkg-config --cflags --libs zvkapi) -o globals
     ./globals HOST PORT USER PASSWORD

   The server as in connect_xecute.c.  The example uses the global
   ^ZVKEX and kills it at the end. */
#include <stdio.h>
#include <stdlib.h>
#include <zvkapi.h>

/* The subscripts of a descriptor as ("s1","s2"). */
static void print_subscripts(const zvk_sdb_buf* sdb) {
    char text[ZVK_SDB_TEXT_SIZE];
    int32_t count = 0;
    int32_t i;
    ZVK_SDB_COUNT(sdb, &count);
    printf("(");
    for (i = 1; i <= count; ++i) {
        ZVK_SDB_EXTRACT(sdb, i, text);
        printf("%s\"%s\"", i > 1 ? "," : "", text);
    }
    printf(")");
}

int main(int argc, char** argv) {
    static const char* const fruit[][2] = {{"pear", "5"}, {"apple", "3"}, {"fig", "7"}};
    zvk_gdb_rec gdb;
    zvk_sdb_buf sdb;
    char value[64];
    char next[64];
    int32_t data = 0;
    int32_t rc;
    int32_t connection;
    int i;

    if (argc != 5) {
        fprintf(stderr, "usage: globals HOST PORT USER PASSWORD\n");
        return 2;
    }
    connection = ZVK_LOGIN2(argv[1], (int32_t)atoi(argv[2]), NULL, NULL, argv[4], 0, 0, argv[3]);
    if (connection >= 10000) {
        fprintf(stderr, "login failed: %d\n", (int)connection);
        return 1;
    }

    /* The global ^ZVKEX (no UCI or volume group: the server's own). */
    ZVK_GDB_INITIALIZE(ZVK_GDB_SIZE, &gdb);
    ZVK_GDB_INSERT("ZVKEX", &gdb, NULL, NULL);
    ZVK_SDB_INITIALIZE(ZVK_SDB_SIZE, &sdb);

    /* ^ZVKEX("fruit")="kinds", ^ZVKEX("fruit",name)=count. */
    ZVK_SDB_INSERT(1, "fruit", &sdb);
    rc = ZVK_GLOBAL_SET(connection, &gdb, &sdb, "kinds");
    printf("set ^ZVKEX(\"fruit\"): %d\n", (int)rc);
    for (i = 0; i < 3; ++i) {
        ZVK_SDB_INSERT(2, fruit[i][0], &sdb); /* replaces subscript 2 */
        rc = ZVK_GLOBAL_SET(connection, &gdb, &sdb, fruit[i][1]);
        printf("set ^ZVKEX(\"fruit\",\"%s\")=%s: %d\n", fruit[i][0], fruit[i][1], (int)rc);
    }

    ZVK_SDB_INSERT(1, "fruit", &sdb); /* position 1 starts afresh */
    rc = ZVK_GLOBAL_DATA(connection, &gdb, &sdb, &data);
    printf("$DATA(^ZVKEX(\"fruit\")): %d %d\n", (int)rc, (int)data);

    /* A $ORDER walk: an empty last subscript to start; flag 1 keeps the
       descriptor on the node found, until the end (10023) removes it. */
    ZVK_SDB_INSERT_NULL(2, &sdb);
    for (;;) {
        rc = ZVK_GLOBAL_ORDER(connection, &gdb, &sdb, 1, next, (int32_t)sizeof next - 1);
        if (rc != 0) break;
        ZVK_GLOBAL_GET(connection, &gdb, &sdb, value, (int32_t)sizeof value - 1);
        printf("order: %s = %s\n", next, value);
    }
    printf("order end: %d, ", (int)rc);
    print_subscripts(&sdb);
    printf(" left\n");

    /* Backwards (flags 1 + 2). */
    ZVK_SDB_INSERT_NULL(2, &sdb);
    while (ZVK_GLOBAL_ORDER(connection, &gdb, &sdb, 3, next, (int32_t)sizeof next - 1) == 0)
        printf("backwards: %s\n", next);

    /* A $QUERY walk over the whole global, each node's subscripts stored
       into the descriptor itself. */
    ZVK_SDB_CLEAR(&sdb);
    while ((rc = ZVK_GLOBAL_QUERY(connection, &gdb, &sdb, NULL)) == 0) {
        ZVK_GLOBAL_GET(connection, &gdb, &sdb, value, (int32_t)sizeof value - 1);
        printf("query: ^ZVKEX");
        print_subscripts(&sdb);
        printf(" = %s\n", value);
    }
    printf("query end: %d\n", (int)rc);

    /* A lock of ^ZVKEX("fruit"), held by this connection, and its release. */
    ZVK_SDB_INSERT(1, "fruit", &sdb);
    printf("lock: %d\n", (int)ZVK_GLOBAL_LOCK(connection, 0, &gdb, &sdb, 2));
    printf("unlock: %d\n", (int)ZVK_GLOBAL_UNLOCK(connection, 1, &gdb, &sdb));

    /* Kill the whole global: no subscripts. */
    ZVK_SDB_CLEAR(&sdb);
    printf("kill ^ZVKEX: %d\n", (int)ZVK_GLOBAL_KILL(connection, &gdb, &sdb));
    rc = ZVK_GLOBAL_DATA(connection, &gdb, &sdb, &data);
    printf("$DATA(^ZVKEX): %d %d\n", (int)rc, (int)data);
    rc = ZVK_GLOBAL_GET(connection, &gdb, &sdb, value, (int32_t)sizeof value - 1);
    printf("get ^ZVKEX: %d (%s)\n", (int)rc, rc == 10053 ? "<UNDEF>" : "?");

    ZVK_LOGOUT(connection);
    ZVK_RUNDOWN();
    return 0;
}
