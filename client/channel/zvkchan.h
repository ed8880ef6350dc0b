/* The client side of the local channels of zvkgui, for C and C++ programs:
 * the local API channel (send a request text to an M job that serves the
 * channel with ZVKAPI, get its reply) and the SQL channel (the peer of an M
 * job that opened the channel with ZVKSQL's IpcOpen).  Both work only
 * between processes of one user on one computer. */
#ifndef ZVKCHAN_H
#define ZVKCHAN_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Results of every call. */
enum {
    ZVKCHAN_OK = 0,
    ZVKCHAN_NOT_FOUND = 1, /* no job has a channel of that name open */
    ZVKCHAN_BAD_AREA = 2,  /* the shared area is not of the channel's shape */
    ZVKCHAN_TOO_LONG = 3,  /* a text longer than 4096 bytes: nothing was sent */
    ZVKCHAN_TIMEOUT = 4,   /* the time given passed */
    ZVKCHAN_GONE = 5,      /* the job no longer serves the channel */
    ZVKCHAN_BAD_REPLY = 6, /* the area holds a length beyond its data area */
    ZVKCHAN_BAD_ARGUMENT = 7,
    ZVKCHAN_SYSTEM = 8, /* a host call failed */
    ZVKCHAN_BUSY = 9    /* the time given passed while the job still ran an
                           earlier client's request: nothing was sent */
};

/* The largest request, reply or message. */
#define ZVKCHAN_DATA_SIZE 4096

/* A short English text for a result. */
const char* zvkchan_result_text(int result);

/* ---- the local API channel ---- */
typedef struct zvkchan_api zvkchan_api;

/* Attaches to the channel `name` (its first 32 characters count). */
int zvkchan_api_open(const char* name, zvkchan_api** out);
/* Sends one request and waits for its reply: at most `cap` bytes are
 * stored in reply and *reply_len receives the reply's whole length.  A
 * timeout_ms below 0 waits as long as the job serves the channel.  Other
 * clients of the channel wait their turn, and for the job to finish a
 * request whose client gave up or died; each reply carries its request's
 * sequence number, so a reply meant for another request is never taken. */
int zvkchan_api_request(zvkchan_api* c, const char* request, size_t len, char* reply, size_t cap,
                        size_t* reply_len, int timeout_ms);
/* Asks the serving job to stop serving (its Run returns); no reply. */
int zvkchan_api_stop(zvkchan_api* c);
void zvkchan_api_close(zvkchan_api* c);

/* ---- the SQL channel ---- */
typedef struct zvkchan_sql zvkchan_sql;

/* Attaches to the channel `name` (its first 64 characters count) and marks
 * the peer attached. */
int zvkchan_sql_attach(const char* name, zvkchan_sql** out);
/* Sends one message of at most 4096 bytes; waits first until the job has
 * read all of the previous one. */
int zvkchan_sql_send(zvkchan_sql* c, const void* data, size_t len, int timeout_ms);
/* Waits for the job's next message: at most `cap` bytes are stored and
 * *len receives the message's whole length. */
int zvkchan_sql_receive(zvkchan_sql* c, void* buffer, size_t cap, size_t* len, int timeout_ms);
/* Marks the peer detached (the job's next read or write returns 2). */
void zvkchan_sql_detach(zvkchan_sql* c);

#ifdef __cplusplus
}
#endif

#endif
