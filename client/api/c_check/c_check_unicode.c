/* Uses the Unicode client library from C through its header and shared
   library: the version and the error table as units, and a login that
   fails without a server.  Exits 0 when every answer is the expected one. */
#include <stdio.h>

#include "zvkapiu.h"

static int failures = 0;

static void expect(const char* what, long got, long want) {
    if (got != want) {
        printf("%s: got %ld, want %ld\n", what, got, want);
        ++failures;
    }
}

int main(void) {
    static const char want[] = "4.4.0 Beta-C";
    zvk_unit version[16];
    zvk_unit undef[] = {'<', 'U', 'N', 'D', 'E', 'F', '>', 'x', 0};
    zvk_unit local[] = {'l', 'o', 'c', 'a', 'l', 0};
    zvk_unit none[] = {0};
    static const zvk_unit long_uci[] = {'a', 'b', 'c', 'd', 0};
    static const zvk_unit group[] = {'v', 'g', '1', 0};
    int i;

    expect("version", ZVKU_VERSION(version), 0);
    for (i = 0; want[i]; ++i) expect("version unit", version[i], want[i]);
    expect("error", ZVKU_ERROR(undef), 10053);
    expect("login to local", ZVKU_LOGIN(local, 1666, NULL, NULL, none, 0, 0), 10006);
    /* The UCI and volume group are only read: const units will do. */
    expect("long uci", ZVKU_LOGIN(local, 1666, long_uci, group, none, 0, 0), 10030);
    expect("unit size", (long)sizeof(zvk_unit), 2);
    return failures ? 1 : 0;
}
