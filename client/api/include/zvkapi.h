/* zvkapi.h - the client API library, libzvkapi.so.

   Log in to an M server over TCP/IP, run M code there, reach its local
   variables and globals, and call routines with arguments of any size.
   Plain C (C99 and C++); link with -lzvkapi (pkg-config --cflags --libs
   zvkapi).  Examples: connect_xecute.c, globals.c and block_transfer.c
   under client/api/examples/ (installed under share/doc/zvk/examples/).

   Results.  Every function returns a 32-bit integer: 0 for success, or an
   error number of 10000 or more (the enum below and the M error table
   after it).  The login functions return a connection handle from 1 to
   1024 instead of 0.  So "rc >= 10000" is a failure everywhere.

   Buffers.  Every buffer belongs to the caller.  The library keeps no
   pointer to any of them after a call returns, reads only the texts
   passed as const (string literals and read-only memory are fine there,
   the UCI and volume-group texts included), and writes only the buffers
   passed without const, within the sizes documented for each.  Texts are
   NUL-terminated 8-bit texts in the server's character set (CP1252).
   Output buffers are filled with at most their capacity and a NUL is
   added; note which capacities count the NUL and which do not:
     - ZVK_XECUTE, ZVK_XECUTE2: capacity counts the NUL (at most
       capacity - 1 bytes of output are kept);
     - every other function: capacity does not count the NUL (at most
       capacity bytes are kept, so the buffer needs capacity + 1 bytes).
   A value longer than its buffer is cut; the rest is read from the
   connection and dropped, so the connection stays in step.

   Time.  No call waits longer than the connection's receive time-out
   (ZVK_TIMEOUT, 30 seconds after login) without hearing from the server.

   Threads.  The library holds no locks: call it from one thread at a
   time, with one request at a time on each connection.

   Second names.  Every ZVK_ function is also exported under its
   lower-case name after an underscore (ZVK_LOGIN is also _zvk_login),
   the same code; _zvk_do2 is a function of its own (the typed argument
   block).  The block-transfer functions (PTDO2...) have their plain
   names only. */
#ifndef ZVK_CLIENT_API_H
#define ZVK_CLIENT_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZVK_API __attribute__((visibility("default")))

/* ---- Error numbers ---------------------------------------------------

   The library's own numbers: */
enum {
    ZVK_E_CONNECT = 10001,               /* no server name, a name that does not resolve, or no server
                                            answered at the address and port (after three attempts,
                                            or one with ZVK_OPTIONS bit 2) */
    ZVK_E_NOT_INITIALIZED = 10003,       /* a request after ZVK_RUNDOWN, before ZVK_INITIALIZE again */
    ZVK_E_NETWORK_DOWN = 10004,          /* the host's network is down */
    ZVK_E_NO_SOCKETS = 10005,            /* no more sockets, or all 1024 connection handles in use */
    ZVK_E_PEER = 10006,                  /* the server closed the connection, the connection failed,
                                            or the server name "local" was given to a login */
    ZVK_E_NO_CONNECTION = 10007,         /* the handle names no open connection */
    ZVK_E_PARTITION = 10008,             /* partition size out of range (login: 0 or at least 20;
                                            ZVK_PARTSIZE: 20 to 16384) */
    ZVK_E_SOCKETS_LIBRARY = 10010,       /* not returned on this system */
    ZVK_E_SOCKETS_VERSION = 10011,       /* not returned on this system */
    ZVK_E_BLOCKING = 10013,              /* not returned on this system */
    ZVK_E_TIMEOUT = 10016,               /* the server said nothing for the receive time-out, or
                                            ZVK_TIMEOUT was given a negative time-out */
    ZVK_E_GDB_SIZE = 10020,              /* ZVK_GDB_INITIALIZE: size is not ZVK_GDB_SIZE */
    ZVK_E_NO_GDB = 10021,                /* the global descriptor is null */
    ZVK_E_LOCK_KIND = 10022,             /* a lock kind other than 0, 1 or 2 */
    ZVK_E_ORDER_END = 10023,             /* ZVK_GLOBAL_ORDER, ZVK_GLOBAL_QUERY: the walk is at its end
                                            (also the M error <NOSIB>) */
    ZVK_E_NO_SDB = 10024,                /* the subscript descriptor is null, of the wrong size, or
                                            damaged (a count or an offset out of its place) */
    ZVK_E_POSITION = 10025,              /* a subscript position out of range */
    ZVK_E_PARTITION_UNCONFIRMED = 10026, /* ZVK_PARTSIZE: the server did not confirm the size */
    ZVK_E_NOT_LOCKED = 10027,            /* ZVK_GLOBAL_LOCK: not obtained within the time-out */
    ZVK_E_SUBSCRIPT_SPACE = 10028,       /* no room left in the subscript descriptor (also the M
                                            error <SBSCR>) */
    ZVK_E_NAME = 10029,                  /* a global name that is not an M name of 1 to 8 characters,
                                            a local name empty or longer than 8, or neither a global
                                            name nor a subscript to make a reference of */
    ZVK_E_UCI = 10030,                   /* a UCI text that is neither empty nor 3 characters */
    ZVK_E_VOLUME_GROUP = 10031,          /* a volume-group text that is neither empty nor 3
                                            characters, or a volume group without a UCI */
    ZVK_E_SUBSCRIPT = 10032,             /* a null subscript text, or ZVK_GLOBAL_UNLOCK of a node
                                            with an empty subscript */
    ZVK_E_NO_SDB_BUFFER = 10033,         /* ZVK_SDB_INITIALIZE: the buffer is null */
    ZVK_E_ARGUMENT = 10034,              /* a required argument is null or empty, a length or
                                            capacity is out of range, or a value is too long (also
                                            the M error <MXSTR>) */
    ZVK_E_UNKNOWN_ERROR = 10035,         /* an M error text that is not in the table below */
    ZVK_E_VERIFICATION = 10038,          /* the login's reply did not answer its challenge: not a
                                            server of this protocol */
    ZVK_E_REPLY = 10039,                 /* a malformed or unexpected reply */
    ZVK_E_ARGUMENT_BLOCK = 10040,        /* _zvk_do2: a bad argument block */
    ZVK_E_NAKED_LOCK = 10051             /* lock or unlock without a global name (also the M error
                                            <NAKED>) */
};

/* M errors.  An error of the server's M code comes back as a text that
   begins with the error's name ("<UNDEF>label+1^ROUTINE..."); the library
   returns the number of the first name in this table that the text begins
   with, else 10035 (ZVK_ERROR does the same for any text):

     <SBSCR> 10028   <NAKED> 10051   <PROT > 10052   <UNDEF> 10053
     <PGMOV> 10054   <STKOV> 10055   <NOSIB> 10023   <SYNTX> 10057
     <NOPGM> 10058   <MXSTR> 10034   <DKSER> 10060   <DKHER> 10061
     <CMMND> 10062   <FUNCT> 10063   <INDER> 10064   <DIVER> 10066
     <DKFUL> 10067   <LINER> 10068   <MERGE> 10069   <MODER> 10070
     <MXMEM> 10071   <MXNUM> 10072   <NODEV> 10073   <NOPEN> 10074
     <SYSTM> 10075   <DDPER> 10076   <BADCH> 10077   <ASYNC> 10078
     <BKERR> 10079   <DKRES> 10080   <DPARM> 10081   <EXPER> 10082
     <INHIB> 10083   <ISYNT> 10084   <MTERR> 10086   <NOSYS> 10087
     <NOUCI> 10088   <PCERR> 10089   <PLDER> 10090   <VWERR> 10091
     <ZCALL> 10092   <ZCERR> 10093   <ZSAVE> 10094   <ZSVGP> 10095
     <TPROC> 10096   <DSCON> 10097   <CLOBR> 10098   <PART>  10044
     <VER>   10045   <INVR>  10046   <ALLOW> 10047   <PASSWD> 10009
     <NOPART> 10014  <NOPORT> 10036

   <PASSWD> (10009) is a login refused for its user name or password.
   <DSCON> (10097) is a request the server gave up on (it took too long);
   <SYNTX> (10057) also a request the server could not read. */

/* ---- Descriptors -----------------------------------------------------

   A global's name, UCI and volume group: 28 bytes, filled by
   ZVK_GDB_INITIALIZE and ZVK_GDB_INSERT.  The texts are NUL-terminated
   inside their fields. */
typedef struct zvk_gdb_rec {
    int32_t used_size;   /* 25 once initialised */
    int32_t name_length; /* 0: no name, a naked reference */
    char name[9];        /* at most 8 characters */
    char uci[4];         /* 3 upper-case characters, or empty */
    char volume_group[4];
    char unused[3];
} zvk_gdb_rec;

enum { ZVK_GDB_SIZE = 28, ZVK_SDB_SIZE = 608, ZVK_SDB_MAX_SUBSCRIPTS = 84, ZVK_SDB_TEXT_SIZE = 256 };

/* Up to 84 subscripts in a fixed buffer of 608 bytes.  Subscript i
   (1 to count) is the NUL-terminated text at text[offset[i - 1]]: an
   offset, not an address, so the buffer may be copied or moved freely.
   Each subscript takes its length + 2 bytes of the text area, and their
   sum (used) is at most 254; so one subscript is at most 254 bytes.
   Change the buffer only through the ZVK_SDB_ functions. */
typedef struct zvk_sdb_buf {
    int32_t size;                           /* 608 */
    int32_t count;                          /* subscripts held, 0 to 84 */
    int32_t used;                           /* sum of (length + 2) over the subscripts */
    int32_t free_offset;                    /* next free byte of text[] */
    int32_t offset[ZVK_SDB_MAX_SUBSCRIPTS]; /* subscript i+1 starts at text[offset[i]] */
    char text[ZVK_SDB_TEXT_SIZE];
} zvk_sdb_buf;

/* The typed argument block of _zvk_do2, filled by the caller.  Argument i
   (0 to count - 1) is types[i], lengths[i] bytes at data[i] (any bytes;
   data[i] may be null when lengths[i] is 0) and, for a by-reference
   argument (type 1), capacities[i]: the room for its result, not counting
   the NUL, so data[i] must have capacities[i] + 1 bytes.  The call writes
   each by-reference result into data[i] (cut to the capacity, NUL added)
   and its length into capacities[i]; nothing else in the block is
   written. */
typedef struct zvk_do2_block {
    int32_t size;           /* sizeof(zvk_do2_block) */
    int32_t count;          /* 0 to 9999 arguments */
    const int32_t* types;   /* 0 by value, 1 by reference, or another type the server takes */
    const int32_t* lengths; /* bytes of each argument's input */
    int32_t* capacities;    /* in: room for a by-reference result; out: its length */
    char** data;            /* each argument's bytes; type 1 receives the result */
} zvk_do2_block;

/* ---- Connections -----------------------------------------------------

   ZVK_INITIALIZE starts the library for the process (a login does it too
   when it was never started); ZVK_RUNDOWN closes every connection of the
   process, after which requests give 10003 until ZVK_INITIALIZE.  Both
   return 0. */
ZVK_API int32_t ZVK_INITIALIZE(void);
ZVK_API int32_t ZVK_RUNDOWN(void);

/* Copies the library's version text ("4.4.0 Beta-C") and its NUL into
   buffer16, which must have 16 bytes.  10034 when it is null. */
ZVK_API int32_t ZVK_VERSION(char* buffer16);

/* Sets, then clears, bits of the process's option word.  Bit 2: a login
   tries to connect once instead of three times.  Returns 0. */
ZVK_API int32_t ZVK_OPTIONS(int32_t set_bits, int32_t clear_bits);

/* The longest the library waits for the server on this connection, in
   seconds (0: only what has already arrived is read).  10016 for a
   negative time-out, 10007 for a handle of no open connection. */
ZVK_API int32_t ZVK_TIMEOUT(int32_t connection, int32_t seconds);

/* The number of an M error text by the table above; 10035 when no name
   matches or the text is null. */
ZVK_API int32_t ZVK_ERROR(const char* m_error_text);

/* Log in.  Returns the connection handle (1 to 1024), or an error number.
     server          a dotted IPv4 address or a host name; "local" is
                     refused with 10006.
     port            the server's TCP port (this system's server: 1666).
     uci             null or "" for the server's default, else 3
                     characters (10030); sent in upper case.
     volume_group    null or "", else 3 characters, and only with a UCI
                     (10031); sent in upper case.
     password, user  null is the empty text (ZVK_LOGIN sends no user).
     server_timeout  seconds without a request after which the server
                     closes the connection; 0 for none.
     partition_size  KB asked for the connection's work; 0 for the
                     server's default, else at least 20 (10008).
     version         ZVK_LOGIN3: receives the server's version text, at
                     most version_length bytes and a NUL (the buffer needs
                     version_length + 1 bytes); may be null.
   uci and volume_group are only read: the caller's texts keep their case.
   Errors: 10001, 10003, 10005, 10006, 10016, 10038, 10039, and the
   server's refusal as an M error number (10009 for a wrong user or
   password).  A failed login leaves no connection open. */
ZVK_API int32_t ZVK_LOGIN(const char* server, int32_t port, const char* uci, const char* volume_group,
                          const char* password, int32_t server_timeout, int32_t partition_size);
ZVK_API int32_t ZVK_LOGIN2(const char* server, int32_t port, const char* uci, const char* volume_group,
                           const char* password, int32_t server_timeout, int32_t partition_size,
                           const char* user);
ZVK_API int32_t ZVK_LOGIN3(const char* server, int32_t port, const char* uci, const char* volume_group,
                           const char* password, int32_t server_timeout, int32_t partition_size,
                           const char* user, char* version, int32_t version_length);

/* Ends the connection (the server frees its local variables and locks);
   its handle is free again whatever the result.  10003, 10007, or a send
   error. */
ZVK_API int32_t ZVK_LOGOUT(int32_t connection);

/* Tells the server the client is still there (no reply is read), which
   restarts the login's server time-out. */
ZVK_API int32_t ZVK_KEEPALIVE(int32_t connection);

/* ---- Execute, call and local variables --------------------------------

   Every request returns 0, an error number of the library (10003, 10006,
   10007, 10016, 10039 ...), or the number of the M error the server's code
   raised.  Each first drops what is left of earlier replies, so a failed
   request leaves the connection usable. */

/* Runs an M command line on the server and collects what it writes.
     command          not null or empty (10034).
     output           may be null (the output is read and dropped).
     ZVK_XECUTE:      capacity bytes of output, the NUL counted: at most
                      capacity - 1 bytes of output are kept.
     ZVK_XECUTE2:     *capacity_length in: the same capacity; out: the
                      bytes stored, the NUL not counted.
   When the code raises an M error, the output buffer holds the error text
   instead and its number is returned.  The output ends at the first
   "<XEND>" it holds, the server's end mark. */
ZVK_API int32_t ZVK_XECUTE2(int32_t connection, const char* command, char* output, int32_t* capacity_length);
ZVK_API int32_t ZVK_XECUTE(int32_t connection, const char* command, char* output, int32_t capacity);

/* Calls an M routine as a function: $$LABEL^ROUTINE(arguments).
     routine    an entry reference, "LABEL^ROUTINE" or "^ROUTINE"; not null
                or empty (10034).
     arguments  the arguments by value as one text, cut at every comma:
                "4,5" is two arguments, "a,,b" three (the middle one
                empty), "" one empty argument, null none.  There is no
                quoting: an argument cannot hold a comma (use _zvk_do2 or
                block transfer for such values).
     result     receives the routine's value (a routine that quits without
                one gives ""), or the error text of an M error; at most
                capacity bytes and a NUL (capacity + 1 bytes); may be null.
   ZVK_DO2 is the same call as ZVK_DO. */
ZVK_API int32_t ZVK_DO(int32_t connection, const char* routine, const char* arguments, char* result,
                       int32_t capacity);
ZVK_API int32_t ZVK_DO2(int32_t connection, const char* routine, const char* arguments, char* result,
                        int32_t capacity);

/* The call with a typed argument block (see zvk_do2_block): arguments of
   any bytes, and results of by-reference arguments (type 1) written back
   into their data buffers, in argument order.  result and
   *capacity_length as ZVK_XECUTE2's, but capacity does not count the NUL
   (result needs *capacity_length + 1 bytes).  10040 for a null block, a
   wrong size, a count outside 0 to 9999, null arrays, a negative length
   or null data with a length. */
ZVK_API int32_t _zvk_do2(int32_t connection, const char* routine, zvk_do2_block* block, char* result,
                         int32_t* capacity_length);

/* Asks the server (its routine INT^%PARTSIZ, through an Xecute) for a
   partition of kilobytes KB, 20 to 16384 (10008 without a request);
   10026 when the server does not answer with that size, the M error's
   number when its code fails. */
ZVK_API int32_t ZVK_PARTSIZE(int32_t connection, int32_t kilobytes);

/* The connection's own local variables on the server (each connection has
   a set of its own, empty at login).  name is 1 to 8 characters (10029).
   ZVK_LOCAL_GET: buffer not null (10034), at most capacity bytes and a
   NUL; a variable without a value gives <UNDEF> (10053), its error text
   left in buffer.  ZVK_LOCAL_SET: value null is "". */
ZVK_API int32_t ZVK_LOCAL_GET(int32_t connection, const char* name, char* buffer, int32_t capacity);
ZVK_API int32_t ZVK_LOCAL_SET(int32_t connection, const char* name, const char* value);
ZVK_API int32_t ZVK_LOCAL_KILL(int32_t connection, const char* name);

/* ---- Global and subscript descriptors ----------------------------------

   A global node is named by a pair: a zvk_gdb_rec (name, UCI, volume
   group) and a zvk_sdb_buf (subscripts).  Both are the caller's memory,
   hold no connection and can be used on any connection.  From them each
   global operation makes the reference [UCI,VG]NAME("s1","s2",...): every
   subscript is sent as a quoted text (doubled quotes inside), which is the
   same node as the number for a canonic number ("1", "-2.5"), and a text
   otherwise ("01").  With no name the reference is naked: ("last
   subscript"), on the server's naked indicator.  None of these functions
   sends anything. */

/* size must be ZVK_GDB_SIZE (10020); gdb not null (10021).  Afterwards:
   no name, empty UCI and volume group. */
ZVK_API int32_t ZVK_GDB_INITIALIZE(int32_t size, zvk_gdb_rec* gdb);
/* Forgets name, UCI and volume group.  10021 for null. */
ZVK_API int32_t ZVK_GDB_CLEAR(zvk_gdb_rec* gdb);
/* Sets the global's name: "%" or a letter, then letters and digits, 1 to
   8 characters, without the caret (10029).  A null uci leaves UCI and
   volume group empty; else uci must be 3 characters (10030) and is stored
   in upper case; then a null volume_group leaves it empty, else it must be
   3 characters (10031), stored in upper case.  uci and volume_group are
   only read.  A failure after the name leaves the name set. */
ZVK_API int32_t ZVK_GDB_INSERT(const char* name, zvk_gdb_rec* gdb, const char* uci, const char* volume_group);
/* Copies the fields out; each out argument may be null.  name needs 9
   bytes, uci and volume_group 4 each. */
ZVK_API int32_t ZVK_GDB_EXTRACT(const zvk_gdb_rec* gdb, char* name, int32_t* name_length, char* uci,
                                char* volume_group);

/* size must be ZVK_SDB_SIZE (10024); sdb not null (10033).  Afterwards:
   no subscripts. */
ZVK_API int32_t ZVK_SDB_INITIALIZE(int32_t size, zvk_sdb_buf* sdb);
/* Drops every subscript.  10024 for null. */
ZVK_API int32_t ZVK_SDB_CLEAR(zvk_sdb_buf* sdb);
/* *count gets the number of subscripts (count may be null).  10024. */
ZVK_API int32_t ZVK_SDB_COUNT(const zvk_sdb_buf* sdb, int32_t* count);
/* Copies subscript position (1 to the count, else 10025) and its NUL into
   text (at most 255 bytes; may be null).  10024 for a null or damaged
   descriptor. */
ZVK_API int32_t ZVK_SDB_EXTRACT(const zvk_sdb_buf* sdb, int32_t position, char* text);
/* Sets subscript position to a copy of text and drops every subscript
   after it: position 1 starts afresh, count + 1 appends, anything from 1
   to the count replaces.  Position 0, above count + 1 or above 84: 10025.
   text null: 10032.  No room (the used bytes and the new text's length
   above 254, reckoned without the dropped subscripts): 10028, and the
   descriptor keeps its subscripts (at position 1 it is left empty).
   10024 for a null or damaged descriptor. */
ZVK_API int32_t ZVK_SDB_INSERT(int32_t position, const char* text, zvk_sdb_buf* sdb);
/* ZVK_SDB_INSERT of the empty text: the start of a $ORDER walk. */
ZVK_API int32_t ZVK_SDB_INSERT_NULL(int32_t position, zvk_sdb_buf* sdb);

/* ---- Global operations ---------------------------------------------------

   Each checks its arguments before it sends anything: gdb null 10021, sdb
   null or damaged 10024, neither a name nor a subscript 10029.  An M
   error on the server (such as <UNDEF> 10053 for a node without a value,
   <PROT > 10052 for a global the login may not change) is returned as its
   number. */

/* The node's value, at most capacity bytes and a NUL; value not null
   (10034). */
ZVK_API int32_t ZVK_GLOBAL_GET(int32_t connection, const zvk_gdb_rec* gdb, const zvk_sdb_buf* sdb,
                               char* value, int32_t capacity);
/* Sets the node to value (null is ""), at most 512 bytes (10034, nothing
   sent).  ZVK_GLOBAL_SET_NULL sets it to "". */
ZVK_API int32_t ZVK_GLOBAL_SET(int32_t connection, const zvk_gdb_rec* gdb, const zvk_sdb_buf* sdb,
                               const char* value);
ZVK_API int32_t ZVK_GLOBAL_SET_NULL(int32_t connection, const zvk_gdb_rec* gdb, const zvk_sdb_buf* sdb);
/* Kills the node and everything below it. */
ZVK_API int32_t ZVK_GLOBAL_KILL(int32_t connection, const zvk_gdb_rec* gdb, const zvk_sdb_buf* sdb);
/* *data (may be null) gets $DATA of the node: 0 none, 1 a value, 10
   nodes below only, 11 both. */
ZVK_API int32_t ZVK_GLOBAL_DATA(int32_t connection, const zvk_gdb_rec* gdb, const zvk_sdb_buf* sdb,
                                int32_t* data);
/* $ORDER of the node: the next subscript at the level of the last one
   into subscript (at most capacity bytes and a NUL; may be null).  Start
   a walk with an empty last subscript (ZVK_SDB_INSERT_NULL).  Flags:
     1  walk: the sdb's last subscript is replaced by the one found, so the
        next call goes on from there; at the end it is removed (the sdb
        has one subscript less than before the call);
     2  backwards: $ORDER(reference,-1).
   At the end of the walk: 10023 and an empty subscript. */
ZVK_API int32_t ZVK_GLOBAL_ORDER(int32_t connection, const zvk_gdb_rec* gdb, zvk_sdb_buf* sdb, int32_t flags,
                                 char* subscript, int32_t capacity);
/* $QUERY of the node: the subscripts of the next node that has a value
   are stored into result, or into sdb itself when result is null (the gdb
   is not changed, so the next node is in the same global).  10023 at the
   end, descriptors unchanged; 10039 for a reply that is no reference. */
ZVK_API int32_t ZVK_GLOBAL_QUERY(int32_t connection, const zvk_gdb_rec* gdb, zvk_sdb_buf* sdb,
                                 zvk_sdb_buf* result);
/* Lock kinds 0, 1 and 2 (else 10022) are sent as the server's requests 9,
   10 and 11; this system's server takes each as an incremental LOCK + of
   the node, held by the connection until it is released, the connection
   logs out or it drops.  When another job holds the node (or a node above
   or below it) and does not let go within timeout_seconds, or another
   connection of the server holds it (refused at once, whatever the
   time-out), the result is 10027.  The gdb must have a name (10051). */
ZVK_API int32_t ZVK_GLOBAL_LOCK(int32_t connection, int32_t kind, const zvk_gdb_rec* gdb,
                                const zvk_sdb_buf* sdb, int32_t timeout_seconds);
/* Kind 0: releases every lock of the connection (gdb and sdb are not
   looked at and may be null).  Kinds 1 and 2: releases one incremental
   lock of the node (the gdb needs a name, 10051; no subscript may be
   empty, 10032); with gdb and sdb both null the reference is empty, and
   every lock of the connection is released.  Another kind: 10022. */
ZVK_API int32_t ZVK_GLOBAL_UNLOCK(int32_t connection, int32_t kind, const zvk_gdb_rec* gdb,
                                  const zvk_sdb_buf* sdb);

/* ---- Block transfer ---------------------------------------------------------

   A routine call of any size, built field by field in a request buffer of
   the caller's, then its reply read field by field.  The buffer, its
   capacity (at least 1 byte; any size, it is sent whenever it fills) and
   the fill counter (set to 0 before the start) are passed to every call;
   the library keeps no state of the transfer but whether a run count is
   due.  Nothing else may be sent on the connection between the start and
   PTDO2FINISH.  Each call returns 0 or the first error met (10034 for a
   bad buffer, capacity or fill); after an error, call PTDO2FINISH and
   start again.

   Order of calls:
     1. PTDO2START (or PTDO2START2) with field_count = 2 x the number of
        arguments that follow the routine.
     2. For each argument, a typed field: PTDO2FIELD(type, data) with a run
        counter of -1 (or null).  Types:
          0  by value: the data is the value;
          1  by reference: the data is the value; the routine's new value
             comes back in the reply;
          4  an array by value, 5 by reference: PTDO2FIELD(type, the
             dimension count, 1 to 16), then PTDO2FIELD(-1, n) with each
             dimension's element count n, first dimension first, then
             every element with PTDO2FIELD(-1, element, &run) and a run
             counter set to 0 before the first element, the first index
             varying fastest (element (i, j) of a 3 x 2 array is number
             i + 3 * j), then PTDO2ENDARRAY(&run).  Empty elements are
             held back and sent as one run (to servers newer than "4.0.0")
             and are not set on the server.  The routine sees a local
             array whose top holds "count~n1~n2..." and whose elements lie
             under their indices from 0: A(i,j).
          8  a sparse array by value, 9 by reference: PTDO2BLOCK(type,
             stream) with the whole stream as raw bytes.
     3. PTDO2SEND: sends what is buffered and reads the reply's header,
        the type ('R' result, 'E' error) and the number of fields.
     4. Each field: PTDO2FIELDLENGTH, then PTDO2FIELDDATA with that length.
        A length of -1 announces a run of empty fields: the next
        PTDO2FIELDLENGTH gives their number, and no PTDO2FIELDDATA follows.
        An 'R' reply holds the result, then for each by-reference argument
        in order: one field (type 1), every element (type 5), or its
        stream (type 9).  An 'E' reply holds the M error text (ZVK_ERROR
        gives its number).
     5. PTDO2FINISH.
   See client/api/examples/block_transfer.c. */

/* Starts a call of routine ("LABEL^ROUTINE"; not null or empty, 10034) as
   a function, as ZVK_DO does.  PTDO2START2's call_kind: 1 calls it with
   DO (no value), 2 as a function that must return one, another kind as
   PTDO2START. */
ZVK_API int32_t PTDO2START(int32_t connection, const char* routine, char* buffer, int32_t capacity,
                           int32_t* fill, int32_t field_count);
ZVK_API int32_t PTDO2START2(int32_t connection, const char* routine, char* buffer, int32_t capacity,
                            int32_t* fill, int32_t field_count, int32_t call_kind);
/* Writes the type as a field (unless type is -1), then length bytes of
   data as a field (data may be null when length is 0; a negative length
   10034).  With run_count not null and not -1, and a server newer than
   "4.0.0" at the last login, an empty field is held back and counted in
   *run_count instead (after its type), to be sent as a run before the
   next field or by PTDO2ENDARRAY. */
ZVK_API int32_t PTDO2FIELD(int32_t connection, char* buffer, int32_t capacity, int32_t* fill, int32_t type,
                           const char* data, int32_t length, int32_t* run_count);
/* Writes the type as a field (unless -1), then length bytes of data as
   they are, without a length word. */
ZVK_API int32_t PTDO2BLOCK(int32_t connection, char* buffer, int32_t capacity, int32_t* fill, int32_t type,
                           const char* data, int32_t length);
/* Writes the empty fields held back in *run_count, and sets it to 0. */
ZVK_API int32_t PTDO2ENDARRAY(int32_t connection, char* buffer, int32_t capacity, int32_t* fill,
                              int32_t* run_count);
/* Sends what is in the buffer (*fill bytes) and reads the reply's header:
   *reply_type gets its type ('R' or 'E'), *reply_count its number of
   fields (each may be null).  The last argument is not used. */
ZVK_API int32_t PTDO2SEND(int32_t connection, char* buffer, int32_t capacity, int32_t* fill,
                          int32_t* reply_type, int32_t* reply_count, int32_t unused);
/* PTDO2SEND for callers that do not pass the request buffer's capacity:
   *fill bytes are sent.  header must not be null and header_capacity must
   be above 0 (10034); it is not written. */
ZVK_API int32_t PTDO2SEND2(int32_t connection, char* buffer, int32_t unused_capacity, int32_t* fill,
                           int32_t* reply_type, int32_t* reply_count, int32_t unused, char* header,
                           int32_t header_capacity);
/* Reads the next field's length: its 4 bytes (big-endian) into buffer
   (capacity at least 4, else 10034) and its value into *length (may be
   null): the byte count, or -1 for a run of empty fields, after which the
   next call gives the run's count.  10039 for a length with the top bit
   set that is not such a mark. */
ZVK_API int32_t PTDO2FIELDLENGTH(int32_t connection, char* buffer, int32_t capacity, int32_t* length);
/* Reads the field's *length bytes: at most capacity are stored in buffer
   (no NUL is added), the rest are read and dropped, and *length gets the
   bytes stored.  length not null and not negative (10034); 0 reads
   nothing. */
ZVK_API int32_t PTDO2FIELDDATA(int32_t connection, char* buffer, int32_t capacity, int32_t* length);
/* Ends the transfer: drops what is left of the reply.  Returns 0. */
ZVK_API int32_t PTDO2FINISH(int32_t connection);

#ifdef __cplusplus
}
#endif

#endif
