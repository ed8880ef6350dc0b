/* Uses the client library from C through its header and shared library:
   the version, the error table, the descriptors, and a login that fails
   without a server.  UCI and volume-group texts are string literals, which
   lie in read-only memory: the library only reads them.  Exits 0 when
   every answer is the expected one. */
#include <stdio.h>
#include <string.h>

#include "zvkapi.h"

static int failures = 0;

static void expect(const char* what, long got, long want) {
    if (got != want) {
        printf("%s: got %ld, want %ld\n", what, got, want);
        ++failures;
    }
}

int main(void) {
    char version[16];
    zvk_gdb_rec gdb;
    zvk_sdb_buf sdb;
    char uci[4];
    char text[256];
    int32_t count = -1;

    expect("version", ZVK_VERSION(version), 0);
    expect("version text", strcmp(version, "4.4.0 Beta-C"), 0);
    expect("error", ZVK_ERROR("<UNDEF>x+1^R"), 10053);
    expect("gdb size", (long)sizeof(zvk_gdb_rec), ZVK_GDB_SIZE);
    expect("sdb size", (long)sizeof(zvk_sdb_buf), ZVK_SDB_SIZE);
    expect("gdb init", ZVK_GDB_INITIALIZE(ZVK_GDB_SIZE, &gdb), 0);
    expect("gdb insert", ZVK_GDB_INSERT("%A1", &gdb, "abc", "vg1"), 0);
    expect("gdb extract", ZVK_GDB_EXTRACT(&gdb, NULL, NULL, uci, NULL), 0);
    expect("uci upper", strcmp(uci, "ABC"), 0);
    expect("sdb init", ZVK_SDB_INITIALIZE(ZVK_SDB_SIZE, &sdb), 0);
    expect("sdb insert", ZVK_SDB_INSERT(1, "x\"y", &sdb), 0);
    expect("sdb count", ZVK_SDB_COUNT(&sdb, &count), 0);
    expect("count", count, 1);
    expect("sdb extract", ZVK_SDB_EXTRACT(&sdb, 1, text), 0);
    expect("subscript", strcmp(text, "x\"y"), 0);
    expect("login local", ZVK_LOGIN("local", 1666, NULL, NULL, NULL, 0, 0), ZVK_E_PEER);
    expect("partition", ZVK_LOGIN("127.0.0.1", 1666, NULL, NULL, NULL, 0, 19), ZVK_E_PARTITION);
    expect("long uci", ZVK_LOGIN("127.0.0.1", 1666, "abcd", NULL, NULL, 0, 0), ZVK_E_UCI);
    expect("group without uci", ZVK_LOGIN("127.0.0.1", 1666, "", "vg1", NULL, 0, 0), ZVK_E_VOLUME_GROUP);
    expect("timeout", ZVK_TIMEOUT(5, 10), ZVK_E_NO_CONNECTION);
    expect("block start", PTDO2START(1, "", text, 64, &count, 0), ZVK_E_ARGUMENT);
    expect("rundown", ZVK_RUNDOWN(), 0);
    return failures == 0 ? 0 : 1;
}
