/* block_transfer.c - routine calls built field by field: texts of any
   bytes (commas too), results of by-reference arguments, and arrays.

   Build and run:
     cc block_transfer.c $(pkg-config --cflags --libs zvkapi) -o block_transfer
     ./block_transfer HOST PORT USER PASSWORD

   The server as in connect_xecute.c, with the routine ZVKEX (ZVKEX.m). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zvkapi.h>

/* Argument types. */
enum { BY_VALUE = 0, BY_REFERENCE = 1, ARRAY = 4, ARRAY_BY_REFERENCE = 5 };

/* The request buffer: any size will do, it is sent whenever it fills. */
static char request[128];
static int32_t fill;

/* A text field, typed (type >= 0) or an untyped part of an array (-1). */
static int32_t field(int32_t connection, int32_t type, const char* text, int32_t* run) {
    return PTDO2FIELD(connection, request, (int32_t)sizeof request, &fill, type, text, (int32_t)strlen(text),
                      run);
}

/* The reply's fields one at a time.  A run of empty fields (the length -1,
   then their number) is handed out as that many empty fields. */
struct reply {
    int32_t connection;
    int32_t empty_left;
};

static int32_t next_field(struct reply* r, char* text, int32_t capacity) {
    char word[4];
    int32_t length = 0;
    int32_t rc;
    text[0] = 0;
    if (r->empty_left > 0) {
        --r->empty_left;
        return 0;
    }
    if ((rc = PTDO2FIELDLENGTH(r->connection, word, 4, &length))) return rc;
    if (length == -1) {
        if ((rc = PTDO2FIELDLENGTH(r->connection, word, 4, &length))) return rc;
        r->empty_left = length - 1; /* this field is the first of them */
        return 0;
    }
    /* At most capacity - 1 bytes are kept, the rest is dropped. */
    if ((rc = PTDO2FIELDDATA(r->connection, text, capacity - 1, &length))) return rc;
    text[length] = 0;
    return 0;
}

/* Sends the call and reads the reply's header. */
static int32_t send_call(int32_t connection, const char* what) {
    int32_t type = 0;
    int32_t count = 0;
    int32_t rc = PTDO2SEND(connection, request, (int32_t)sizeof request, &fill, &type, &count, 0);
    if (rc == 0) printf("%s: reply %c, count %d\n", what, (char)type, (int)count);
    return rc == 0 && type != 'R' ? -1 : rc;
}

int main(int argc, char** argv) {
    static const char* const elements[] = {"10", "", "", "7", "25"};
    struct reply reply;
    char text[256];
    char number[32];
    int32_t run;
    int32_t rc;
    int32_t connection;
    int i;

    if (argc != 5) {
        fprintf(stderr, "usage: block_transfer HOST PORT USER PASSWORD\n");
        return 2;
    }
    connection = ZVK_LOGIN2(argv[1], (int32_t)atoi(argv[2]), NULL, NULL, argv[4], 0, 0, argv[3]);
    if (connection >= 10000) {
        fprintf(stderr, "login failed: %d\n", (int)connection);
        return 1;
    }
    reply.connection = connection;

    /* $$GREET^ZVKEX(who,.N): a value holding a comma, which the argument
       text of ZVK_DO cannot carry, and a by-reference argument.  Two
       fields (type and data) for each argument. */
    fill = 0;
    rc = PTDO2START(connection, "GREET^ZVKEX", request, (int32_t)sizeof request, &fill, 4);
    if (!rc) rc = field(connection, BY_VALUE, "Ada, Countess of Lovelace", NULL);
    if (!rc) rc = field(connection, BY_REFERENCE, "", NULL);
    if (!rc) rc = send_call(connection, "GREET");
    /* The result, then the by-reference argument's new value. */
    reply.empty_left = 0;
    if (!rc) rc = next_field(&reply, text, (int32_t)sizeof text);
    if (!rc) rc = next_field(&reply, number, (int32_t)sizeof number);
    if (!rc) printf("GREET: \"%s\", N=%s\n", text, number);
    PTDO2FINISH(connection);
    if (rc) fprintf(stderr, "GREET failed: %d\n", (int)rc);

    /* $$TOTAL^ZVKEX(.L,.N) with a one-dimensional array of 5 elements by
       value: its type, its dimension count, each dimension's element
       count, then the elements, empty ones held back in a run (the
       counter starts at 0) and not set on the server.  The routine sees
       L="1~5", L(0)=10, L(3)=7, L(4)=25. */
    fill = 0;
    rc = PTDO2START(connection, "TOTAL^ZVKEX", request, (int32_t)sizeof request, &fill, 4);
    if (!rc) rc = field(connection, ARRAY, "1", NULL);
    if (!rc) rc = field(connection, -1, "5", NULL);
    run = 0;
    for (i = 0; i < 5 && !rc; ++i) rc = field(connection, -1, elements[i], &run);
    if (!rc) rc = PTDO2ENDARRAY(connection, request, (int32_t)sizeof request, &fill, &run);
    if (!rc) rc = field(connection, BY_REFERENCE, "", NULL);
    if (!rc) rc = send_call(connection, "TOTAL");
    reply.empty_left = 0;
    if (!rc) rc = next_field(&reply, text, (int32_t)sizeof text);
    if (!rc) rc = next_field(&reply, number, (int32_t)sizeof number);
    if (!rc) printf("TOTAL: %s of %s elements\n", text, number);
    PTDO2FINISH(connection);
    if (rc) fprintf(stderr, "TOTAL failed: %d\n", (int)rc);

    /* D SCALE^ZVKEX(.M,10) (call kind 1: DO, no value) with a 2 x 3 array
       by reference.  Elements go and come with the first index varying
       fastest: M(0,0), M(1,0), M(0,1), M(1,1), M(0,2), M(1,2).  The reply
       holds the (empty) result, then every element. */
    fill = 0;
    rc = PTDO2START2(connection, "SCALE^ZVKEX", request, (int32_t)sizeof request, &fill, 4, 1);
    if (!rc) rc = field(connection, ARRAY_BY_REFERENCE, "2", NULL);
    if (!rc) rc = field(connection, -1, "2", NULL);
    if (!rc) rc = field(connection, -1, "3", NULL);
    run = 0;
    for (i = 1; i <= 6 && !rc; ++i) {
        sprintf(number, "%d", i);
        rc = field(connection, -1, number, &run);
    }
    if (!rc) rc = PTDO2ENDARRAY(connection, request, (int32_t)sizeof request, &fill, &run);
    if (!rc) rc = field(connection, BY_VALUE, "10", NULL);
    if (!rc) rc = send_call(connection, "SCALE");
    reply.empty_left = 0;
    if (!rc) rc = next_field(&reply, text, (int32_t)sizeof text);
    if (!rc) printf("SCALE:");
    for (i = 0; i < 6 && !rc; ++i) {
        rc = next_field(&reply, number, (int32_t)sizeof number);
        if (!rc) printf(" M(%d,%d)=%s", i % 2, i / 2, number);
    }
    if (!rc) printf("\n");
    PTDO2FINISH(connection);
    if (rc) fprintf(stderr, "SCALE failed: %d\n", (int)rc);

    /* An M error (here a label the routine lacks): the reply 'E' holds its
       text, "<LINER>..."; ZVK_ERROR gives its number. */
    fill = 0;
    rc = PTDO2START(connection, "NOSUCH^ZVKEX", request, (int32_t)sizeof request, &fill, 0);
    if (!rc) rc = send_call(connection, "NOSUCH");
    reply.empty_left = 0;
    if (rc == -1 && next_field(&reply, text, (int32_t)sizeof text) == 0) {
        char* end = strchr(text, '>');
        if (end) end[1] = 0;
        printf("NOSUCH: error %d %s\n", (int)ZVK_ERROR(text), text);
    }
    PTDO2FINISH(connection);

    ZVK_LOGOUT(connection);
    ZVK_RUNDOWN();
    return 0;
}
