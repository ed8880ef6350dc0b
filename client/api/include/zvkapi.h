/* The client API library: log in to an M server over TCP/IP, run M code
   there, reach its local variables and globals, and call routines with
   arguments of any size.  Plain C; every function returns a 32-bit integer,
   0 or an error number of 10000 or more (the login functions return a
   connection handle, 1 to 1024, on success), and never blocks longer than
   the connection's receive time-out without hearing from the server.

   The library holds no locks: callers enter it one thread at a time, with
   one request at a time on each connection. */
#ifndef ZVK_CLIENT_API_H
#define ZVK_CLIENT_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZVK_API __attribute__((visibility("default")))

/* Error numbers of the library itself (M errors from the server come back
   as the numbers ZVK_ERROR gives for their texts). */
enum {
    ZVK_E_CONNECT = 10001, /* no server, or the connection failed */
    ZVK_E_NOT_INITIALIZED = 10003,
    ZVK_E_NETWORK_DOWN = 10004,
    ZVK_E_NO_SOCKETS = 10005,    /* no more sockets or connection slots */
    ZVK_E_PEER = 10006,          /* connection failed, peer closed, server "local" */
    ZVK_E_NO_CONNECTION = 10007, /* handle not in the connection table */
    ZVK_E_PARTITION = 10008,
    ZVK_E_SOCKETS_LIBRARY = 10010,
    ZVK_E_SOCKETS_VERSION = 10011,
    ZVK_E_BLOCKING = 10013,
    ZVK_E_TIMEOUT = 10016, /* time-out, or a negative time-out */
    ZVK_E_GDB_SIZE = 10020,
    ZVK_E_NO_GDB = 10021,
    ZVK_E_LOCK_KIND = 10022,
    ZVK_E_ORDER_END = 10023,
    ZVK_E_NO_SDB = 10024,
    ZVK_E_POSITION = 10025,
    ZVK_E_PARTITION_UNCONFIRMED = 10026,
    ZVK_E_NOT_LOCKED = 10027,
    ZVK_E_SUBSCRIPT_SPACE = 10028,
    ZVK_E_NAME = 10029,
    ZVK_E_UCI = 10030,
    ZVK_E_VOLUME_GROUP = 10031,
    ZVK_E_SUBSCRIPT = 10032,
    ZVK_E_NO_SDB_BUFFER = 10033,
    ZVK_E_ARGUMENT = 10034, /* missing argument or value too long */
    ZVK_E_UNKNOWN_ERROR = 10035,
    ZVK_E_VERIFICATION = 10038,
    ZVK_E_REPLY = 10039, /* malformed or unexpected reply */
    ZVK_E_ARGUMENT_BLOCK = 10040,
    ZVK_E_NAKED_LOCK = 10051 /* lock or unlock without a global name */
};

/* A global's name, UCI and volume group (28 bytes). */
typedef struct zvk_gdb_rec {
    int32_t used_size;   /* 25 once initialised */
    int32_t name_length; /* 0: a naked reference */
    char name[9];
    char uci[4];
    char volume_group[4];
    char unused[3];
} zvk_gdb_rec;

enum { ZVK_GDB_SIZE = 28, ZVK_SDB_SIZE = 608, ZVK_SDB_MAX_SUBSCRIPTS = 84, ZVK_SDB_TEXT_SIZE = 256 };

/* Up to 84 subscripts in a fixed buffer of 608 bytes.  Each subscript is
   found by its offset into text[] (not by an address), so the buffer may
   be copied or moved freely.  Use the ZVK_SDB_ functions to change it. */
typedef struct zvk_sdb_buf {
    int32_t size; /* 608 */
    int32_t count;
    int32_t used;                           /* sum of (length + 2) over the subscripts */
    int32_t free_offset;                    /* next free byte of text[] */
    int32_t offset[ZVK_SDB_MAX_SUBSCRIPTS]; /* subscript i+1 starts at text[offset[i]] */
    char text[ZVK_SDB_TEXT_SIZE];
} zvk_sdb_buf;

/* The typed argument block of _zvk_do2.  size must be sizeof(zvk_do2_block). */
typedef struct zvk_do2_block {
    int32_t size;
    int32_t count;          /* 0 to 9999 arguments */
    const int32_t* types;   /* 0 by value, 1 by reference, or a server type */
    const int32_t* lengths; /* bytes of each argument's input */
    int32_t* capacities;    /* in: room for a result; out: its length */
    char** data;            /* each argument's bytes; type 1 receives the result */
} zvk_do2_block;

/* Connections and login. */
ZVK_API int32_t ZVK_INITIALIZE(void);
ZVK_API int32_t ZVK_RUNDOWN(void);
ZVK_API int32_t ZVK_VERSION(char* buffer16);
ZVK_API int32_t ZVK_OPTIONS(int32_t set_bits, int32_t clear_bits);
ZVK_API int32_t ZVK_TIMEOUT(int32_t connection, int32_t seconds);
ZVK_API int32_t ZVK_ERROR(const char* m_error_text);
ZVK_API int32_t ZVK_LOGIN(const char* server, int32_t port, char* uci, char* volume_group,
                          const char* password, int32_t server_timeout, int32_t partition_size);
ZVK_API int32_t ZVK_LOGIN2(const char* server, int32_t port, char* uci, char* volume_group,
                           const char* password, int32_t server_timeout, int32_t partition_size,
                           const char* user);
ZVK_API int32_t ZVK_LOGIN3(const char* server, int32_t port, char* uci, char* volume_group,
                           const char* password, int32_t server_timeout, int32_t partition_size,
                           const char* user, char* version, int32_t version_length);
ZVK_API int32_t ZVK_LOGOUT(int32_t connection);
ZVK_API int32_t ZVK_KEEPALIVE(int32_t connection);

/* Execute, call and local variables. */
ZVK_API int32_t ZVK_XECUTE2(int32_t connection, const char* command, char* output, int32_t* capacity_length);
ZVK_API int32_t ZVK_XECUTE(int32_t connection, const char* command, char* output, int32_t capacity);
ZVK_API int32_t ZVK_DO(int32_t connection, const char* routine, const char* arguments, char* result,
                       int32_t capacity);
ZVK_API int32_t ZVK_DO2(int32_t connection, const char* routine, const char* arguments, char* result,
                        int32_t capacity);
/* The call with a typed argument block and results by reference. */
ZVK_API int32_t _zvk_do2(int32_t connection, const char* routine, zvk_do2_block* block, char* result,
                         int32_t* capacity_length);
ZVK_API int32_t ZVK_PARTSIZE(int32_t connection, int32_t kilobytes);
ZVK_API int32_t ZVK_LOCAL_GET(int32_t connection, const char* name, char* buffer, int32_t capacity);
ZVK_API int32_t ZVK_LOCAL_SET(int32_t connection, const char* name, const char* value);
ZVK_API int32_t ZVK_LOCAL_KILL(int32_t connection, const char* name);

/* Global and subscript descriptors. */
ZVK_API int32_t ZVK_GDB_INITIALIZE(int32_t size, zvk_gdb_rec* gdb);
ZVK_API int32_t ZVK_GDB_CLEAR(zvk_gdb_rec* gdb);
ZVK_API int32_t ZVK_GDB_INSERT(const char* name, zvk_gdb_rec* gdb, char* uci, char* volume_group);
ZVK_API int32_t ZVK_GDB_EXTRACT(const zvk_gdb_rec* gdb, char* name, int32_t* name_length, char* uci,
                                char* volume_group);
ZVK_API int32_t ZVK_SDB_INITIALIZE(int32_t size, zvk_sdb_buf* sdb);
ZVK_API int32_t ZVK_SDB_CLEAR(zvk_sdb_buf* sdb);
ZVK_API int32_t ZVK_SDB_COUNT(const zvk_sdb_buf* sdb, int32_t* count);
ZVK_API int32_t ZVK_SDB_EXTRACT(const zvk_sdb_buf* sdb, int32_t position, char* text);
ZVK_API int32_t ZVK_SDB_INSERT(int32_t position, const char* text, zvk_sdb_buf* sdb);
ZVK_API int32_t ZVK_SDB_INSERT_NULL(int32_t position, zvk_sdb_buf* sdb);

/* Global operations. */
ZVK_API int32_t ZVK_GLOBAL_GET(int32_t connection, const zvk_gdb_rec* gdb, const zvk_sdb_buf* sdb,
                               char* value, int32_t capacity);
ZVK_API int32_t ZVK_GLOBAL_SET(int32_t connection, const zvk_gdb_rec* gdb, const zvk_sdb_buf* sdb,
                               const char* value);
ZVK_API int32_t ZVK_GLOBAL_SET_NULL(int32_t connection, const zvk_gdb_rec* gdb, const zvk_sdb_buf* sdb);
ZVK_API int32_t ZVK_GLOBAL_KILL(int32_t connection, const zvk_gdb_rec* gdb, const zvk_sdb_buf* sdb);
ZVK_API int32_t ZVK_GLOBAL_DATA(int32_t connection, const zvk_gdb_rec* gdb, const zvk_sdb_buf* sdb,
                                int32_t* data);
ZVK_API int32_t ZVK_GLOBAL_ORDER(int32_t connection, const zvk_gdb_rec* gdb, zvk_sdb_buf* sdb, int32_t flags,
                                 char* subscript, int32_t capacity);
ZVK_API int32_t ZVK_GLOBAL_QUERY(int32_t connection, const zvk_gdb_rec* gdb, zvk_sdb_buf* sdb,
                                 zvk_sdb_buf* result);
ZVK_API int32_t ZVK_GLOBAL_LOCK(int32_t connection, int32_t kind, const zvk_gdb_rec* gdb,
                                const zvk_sdb_buf* sdb, int32_t timeout_seconds);
ZVK_API int32_t ZVK_GLOBAL_UNLOCK(int32_t connection, int32_t kind, const zvk_gdb_rec* gdb,
                                  const zvk_sdb_buf* sdb);

/* Block transfer: a routine call built field by field in a caller's
   buffer (fill starts at 0), then its reply read field by field.  A run
   counter of -1 sends empty fields as they come; 0 lets runs of them be
   sent compressed to servers that take it. */
ZVK_API int32_t PTDO2START(int32_t connection, const char* routine, char* buffer, int32_t capacity,
                           int32_t* fill, int32_t field_count);
ZVK_API int32_t PTDO2START2(int32_t connection, const char* routine, char* buffer, int32_t capacity,
                            int32_t* fill, int32_t field_count, int32_t call_kind);
ZVK_API int32_t PTDO2FIELD(int32_t connection, char* buffer, int32_t capacity, int32_t* fill, int32_t type,
                           const char* data, int32_t length, int32_t* run_count);
ZVK_API int32_t PTDO2BLOCK(int32_t connection, char* buffer, int32_t capacity, int32_t* fill, int32_t type,
                           const char* data, int32_t length);
ZVK_API int32_t PTDO2ENDARRAY(int32_t connection, char* buffer, int32_t capacity, int32_t* fill,
                              int32_t* run_count);
ZVK_API int32_t PTDO2SEND(int32_t connection, char* buffer, int32_t capacity, int32_t* fill,
                          int32_t* reply_type, int32_t* reply_count, int32_t unused);
ZVK_API int32_t PTDO2SEND2(int32_t connection, char* buffer, int32_t unused_capacity, int32_t* fill,
                           int32_t* reply_type, int32_t* reply_count, int32_t unused, char* header,
                           int32_t header_capacity);
ZVK_API int32_t PTDO2FIELDLENGTH(int32_t connection, char* buffer, int32_t capacity, int32_t* length);
ZVK_API int32_t PTDO2FIELDDATA(int32_t connection, char* buffer, int32_t capacity, int32_t* length);
ZVK_API int32_t PTDO2FINISH(int32_t connection);

#ifdef __cplusplus
}
#endif

#endif
