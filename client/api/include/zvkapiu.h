/* The Unicode client library, libzvkapiu.so: the client API with texts of
   16-bit UTF-16 units.  Every entry is exported under a name that carries
   its ordinal, ZVKU_<ordinal>, and callers that bind the library at run
   time look the entries up by that number; the macros below give each one
   a readable name for callers that link it.  Results are those of the
   ANSI library (include/zvkapi.h): 0, a connection handle, or an error
   number of 10000 or more.

   Texts are converted to the server's character set (the ANSI code page,
   CP1252) before they are sent, and back when they come; a unit the code
   page lacks is sent as "?".  Lengths and capacities count units, and each
   unit is one byte on the wire.  The request buffer of a block transfer,
   raw blocks and the 4-byte field lengths are wire bytes, as in the ANSI
   library.

   Buffers are the caller's, as in the ANSI library: texts passed as const
   are only read (the UCI and volume group of a login included, which are
   sent in upper case but never changed in the caller's units), and output
   buffers take at most their capacity in units and a terminating zero. */
#ifndef ZVK_CLIENT_API_UNICODE_H
#define ZVK_CLIENT_API_UNICODE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
typedef char16_t zvk_unit;
#else
typedef uint16_t zvk_unit;
#endif

#define ZVKU_API __attribute__((visibility("default")))

ZVKU_API int32_t ZVKU_1000(void); /* initialise */
ZVKU_API int32_t ZVKU_1001(void); /* run down */
/* Log in, seven arguments (no user name). */
ZVKU_API int32_t ZVKU_1002(const zvk_unit* server, int32_t port, const zvk_unit* uci,
                           const zvk_unit* volume_group, const zvk_unit* password, int32_t server_timeout,
                           int32_t partition_size);
/* Log in, ten arguments: the user name and a buffer for the server's
   version text (version_length units and a terminating zero). */
ZVKU_API int32_t ZVKU_1003(const zvk_unit* server, int32_t port, const zvk_unit* uci,
                           const zvk_unit* volume_group, const zvk_unit* password, int32_t server_timeout,
                           int32_t partition_size, const zvk_unit* user, zvk_unit* version,
                           int32_t version_length);
ZVKU_API int32_t ZVKU_1004(int32_t connection);                  /* log out */
ZVKU_API int32_t ZVKU_1005(int32_t connection);                  /* keep alive */
ZVKU_API int32_t ZVKU_1006(zvk_unit* buffer16);                  /* the library's version */
ZVKU_API int32_t ZVKU_1008(int32_t connection, const zvk_unit* command, zvk_unit* output,
                           int32_t capacity);                    /* execute */
ZVKU_API int32_t ZVKU_1009(int32_t connection, const zvk_unit* command, zvk_unit* output,
                           int32_t* capacity_length);            /* execute, length out */
ZVKU_API int32_t ZVKU_1010(int32_t connection, const zvk_unit* routine, const zvk_unit* arguments,
                           zvk_unit* result, int32_t capacity);  /* call with a text of arguments */
ZVKU_API int32_t ZVKU_1011(int32_t connection, const zvk_unit* routine, const zvk_unit* arguments,
                           zvk_unit* result, int32_t capacity);  /* the same */
ZVKU_API int32_t ZVKU_1012(int32_t connection, int32_t seconds); /* receive time-out */
ZVKU_API int32_t ZVKU_1013(const zvk_unit* m_error_text);        /* error text to number */

/* Block transfer. */
ZVKU_API int32_t ZVKU_1038(int32_t connection, const zvk_unit* routine, char* buffer, int32_t capacity,
                           int32_t* fill, int32_t field_count); /* start */
ZVKU_API int32_t ZVKU_1039(int32_t connection, char* buffer, int32_t capacity, int32_t* fill, int32_t type,
                           const zvk_unit* data, int32_t length, int32_t* run_count); /* a field */
ZVKU_API int32_t ZVKU_1040(int32_t connection);                                      /* finish */
ZVKU_API int32_t ZVKU_1041(int32_t connection, char* buffer, int32_t capacity, int32_t* fill,
                           int32_t* reply_type, int32_t* reply_count, int32_t unused); /* send */
ZVKU_API int32_t ZVKU_1042(int32_t connection, char* buffer, int32_t capacity, int32_t* fill,
                           int32_t* run_count); /* end an array */
ZVKU_API int32_t ZVKU_1043(int32_t connection, char* buffer, int32_t capacity,
                           int32_t* length); /* a field's length */
ZVKU_API int32_t ZVKU_1044(int32_t connection, zvk_unit* buffer, int32_t capacity,
                           int32_t* length); /* a field's data */
ZVKU_API int32_t ZVKU_1045(int32_t connection, char* buffer, int32_t unused_capacity, int32_t* fill,
                           int32_t* reply_type, int32_t* reply_count, int32_t unused, char* header,
                           int32_t header_capacity); /* send, second form */
ZVKU_API int32_t ZVKU_1046(int32_t connection, char* buffer, int32_t capacity, int32_t* fill, int32_t type,
                           const char* data, int32_t length); /* a raw block */
ZVKU_API int32_t ZVKU_1047(int32_t connection, const zvk_unit* routine, char* buffer, int32_t capacity,
                           int32_t* fill, int32_t field_count, int32_t call_kind); /* start with a call kind */

#define ZVKU_INITIALIZE ZVKU_1000
#define ZVKU_RUNDOWN ZVKU_1001
#define ZVKU_LOGIN ZVKU_1002
#define ZVKU_LOGIN3 ZVKU_1003
#define ZVKU_LOGOUT ZVKU_1004
#define ZVKU_KEEPALIVE ZVKU_1005
#define ZVKU_VERSION ZVKU_1006
#define ZVKU_XECUTE ZVKU_1008
#define ZVKU_XECUTE2 ZVKU_1009
#define ZVKU_DO ZVKU_1010
#define ZVKU_DO2 ZVKU_1011
#define ZVKU_TIMEOUT ZVKU_1012
#define ZVKU_ERROR ZVKU_1013
#define ZVKU_PTDO2START ZVKU_1038
#define ZVKU_PTDO2FIELD ZVKU_1039
#define ZVKU_PTDO2FINISH ZVKU_1040
#define ZVKU_PTDO2SEND ZVKU_1041
#define ZVKU_PTDO2ENDARRAY ZVKU_1042
#define ZVKU_PTDO2FIELDLENGTH ZVKU_1043
#define ZVKU_PTDO2FIELDDATA ZVKU_1044
#define ZVKU_PTDO2SEND2 ZVKU_1045
#define ZVKU_PTDO2BLOCK ZVKU_1046
#define ZVKU_PTDO2START2 ZVKU_1047

#ifdef __cplusplus
}
#endif

#endif
