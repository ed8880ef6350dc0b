/* Client API libraries with some export groups only, for the binding
   tests of M.Command: FAKE_API_SECOND adds the second group and the third
   without PTDO2FIELD.  Logging in answers connection 7; calls answer
   their routine or command in the output. */
#include <stdint.h>
#include <string.h>

/* Builds a shared library whose exported functions keep no state and return fixed results, so a
   caller can check which names it found and what text it passed. ZVK_XECUTE and ZVK_DO copy their
   input into the caller's buffer through put; both logins return 7 and the other functions 0. The
   attribute keeps each name visible to a dynamic loader even when the library is built with hidden
   visibility. */
#define EXPORT __attribute__((visibility("default")))

static void put(char* out, int32_t capacity, const char* a, const char* b) {
    /* Without room for the terminator nothing is written. The signed test must also come before
       the casts below, which would turn a negative capacity into a huge size. */
    if (!out || capacity < 1) return;
    size_t n = 0;
    /* The test on n + 1 keeps one byte for the terminator: capacity 4 with x: and abc gives x:a
       and a zero. */
    for (const char* p = a; *p && n + 1 < (size_t)capacity; ++p) out[n++] = *p;
    for (const char* p = b; p && *p && n + 1 < (size_t)capacity; ++p) out[n++] = *p;
    out[n] = 0;
}

EXPORT int32_t ZVK_INITIALIZE(void) { return 0; }
EXPORT int32_t ZVK_RUNDOWN(void) { return 0; }
EXPORT int32_t ZVK_TIMEOUT(int32_t c, int32_t s) { (void)c; (void)s; return 0; }
EXPORT int32_t ZVK_LOGIN(const char* server, int32_t port, char* uci, char* group, const char* password,
                         int32_t timeout, int32_t part) {
    (void)server; (void)port; (void)uci; (void)group; (void)password; (void)timeout; (void)part;
    return 7;
}
EXPORT int32_t ZVK_LOGOUT(int32_t c) { (void)c; return 0; }
EXPORT int32_t ZVK_XECUTE(int32_t c, const char* command, char* out, int32_t capacity) {
    (void)c;
    put(out, capacity, "x:", command);
    return 0;
}
/* The routine and its argument text, as "routine|arguments". */
EXPORT int32_t ZVK_DO(int32_t c, const char* routine, const char* args, char* out, int32_t capacity) {
    (void)c;
    /* Holds 511 characters, so a routine of up to 510 keeps its bar; args goes straight into out
       and is not bound by this size. */
    char both[512];
    put(both, sizeof both, routine, "|");
    put(out, capacity, both, args);
    return 0;
}

#ifdef FAKE_API_SECOND
EXPORT int32_t ZVK_XECUTE2(int32_t c, const char* command, char* out, int32_t* cap) {
    (void)c; (void)command; (void)out; (void)cap; return 0;
}
EXPORT int32_t ZVK_DO2(int32_t c, const char* r, const char* a, char* out, int32_t cap) {
    (void)c; (void)r; (void)a; (void)out; (void)cap; return 0;
}
EXPORT int32_t ZVK_LOGIN2(const char* s, int32_t p, char* u, char* g, const char* pw, int32_t t, int32_t ps,
                          const char* user) {
    (void)s; (void)p; (void)u; (void)g; (void)pw; (void)t; (void)ps; (void)user; return 7;
}
EXPORT int32_t ZVK_KEEPALIVE(int32_t c) { (void)c; return 0; }
EXPORT int32_t PTDO2START(void) { return 0; }
EXPORT int32_t PTDO2ENDARRAY(void) { return 0; }
EXPORT int32_t PTDO2FIELDLENGTH(void) { return 0; }
EXPORT int32_t PTDO2FIELDDATA(void) { return 0; }
EXPORT int32_t PTDO2FINISH(void) { return 0; }
EXPORT int32_t PTDO2SEND(void) { return 0; }
EXPORT int32_t ZVK_ERROR(const char* t) { (void)t; return 0; }
#endif
