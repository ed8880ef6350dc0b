/* connect_xecute.c - log in to an M server, run M code there, call a
   routine and use the connection's local variables.

   Build and run:
     cc connect_xecute.c $(pkg-config --cflags --libs zvkapi) -o connect_xecute
     ./connect_xecute HOST PORT USER PASSWORD

   The server is this system's client server: on the M side,
     D ADDUSER^%zvkcs("USER","PASSWORD")   ; once
     D START^%zvkcs(PORT)                   ; serves until D STOP^%zvkcs
   with the routine ZVKEX of this folder (ZVKEX.m) stored there. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zvkapi.h>

/* The name of an M error, "<DIVER>" of "<DIVER>XEC+3^ROUTINE...". */
static const char* error_name(char* text) {
    char* end = strchr(text, '>');
    if (end) end[1] = 0;
    return text;
}

int main(int argc, char** argv) {
    char version[16];
    char server_version[65];
    char output[256];
    char value[64];
    int32_t length;
    int32_t rc;
    int32_t connection;

    if (argc != 5) {
        fprintf(stderr, "usage: connect_xecute HOST PORT USER PASSWORD\n");
        return 2;
    }
    ZVK_INITIALIZE();
    ZVK_VERSION(version);
    printf("library %s\n", version);

    /* No UCI or volume group: the server's own.  The version buffer takes
       its length and a NUL. */
    connection = ZVK_LOGIN3(argv[1], (int32_t)atoi(argv[2]), NULL, NULL, argv[4], 0, 0, argv[3],
                            server_version, (int32_t)sizeof server_version - 1);
    if (connection >= 10000) {
        fprintf(stderr, "login failed: %d\n", (int)connection);
        return 1;
    }
    printf("logged in\n");
    ZVK_TIMEOUT(connection, 10);

    /* A command line: its output, and its length through the pointer
       (the capacity counts the NUL). */
    length = (int32_t)sizeof output;
    rc = ZVK_XECUTE2(connection, "F I=1:1:3 W I*I,\" \"", output, &length);
    printf("xecute: %d, %d bytes \"%s\"\n", (int)rc, (int)length, output);

    /* An M error comes back as its number, the error text in the output. */
    rc = ZVK_XECUTE(connection, "W 1/0", output, (int32_t)sizeof output);
    printf("error: %d %s\n", (int)rc, error_name(output));

    /* A routine called as a function with arguments by value: one text,
       cut at the commas (the capacity leaves room for the NUL). */
    rc = ZVK_DO(connection, "ADD^ZVKEX", "4,5", value, (int32_t)sizeof value - 1);
    printf("ADD^ZVKEX(4,5): %d %s\n", (int)rc, value);

    /* The connection's own local variables. */
    rc = ZVK_LOCAL_SET(connection, "GREETING", "hello");
    printf("set GREETING: %d\n", (int)rc);
    rc = ZVK_XECUTE(connection, "W $L(GREETING)", output, (int32_t)sizeof output);
    printf("its length on the server: %d %s\n", (int)rc, output);
    rc = ZVK_LOCAL_GET(connection, "GREETING", value, (int32_t)sizeof value - 1);
    printf("get GREETING: %d %s\n", (int)rc, value);
    rc = ZVK_LOCAL_KILL(connection, "GREETING");
    printf("kill GREETING: %d\n", (int)rc);
    rc = ZVK_LOCAL_GET(connection, "GREETING", value, (int32_t)sizeof value - 1);
    printf("get GREETING: %d %s\n", (int)rc, error_name(value));

    printf("logout: %d\n", (int)ZVK_LOGOUT(connection));
    ZVK_RUNDOWN();
    return 0;
}
