// The entries of the Unicode client library, each under the name that
// carries its ordinal.  Each converts its texts to the server's character
// set, calls the ANSI entry of the same role, and converts what comes
// back; the login says "/U" in its client version so that the server
// confirms it serves Unicode clients.
#include <algorithm>
#include <cstring>
#include <vector>

#include "client/api/connection.h"
#include "client/api/include/zvkapi.h"
#include "client/api/include/zvkapiu.h"
#include "client/api/wide_text.h"

using namespace m::client_api;

namespace {

// The login with the texts as bytes: the caller's units are only read (the
// UCI and volume group are upper-cased in the ANSI login's own copies).
int32_t wide_login(const char16_t* server, int32_t port, const char16_t* uci, const char16_t* volume_group,
                   const char16_t* password, int32_t server_timeout, int32_t partition_size,
                   const char16_t* user, char16_t* version, int32_t version_length) {
    // These objects own the converted bytes and must outlive the login call, which gets pointers
    // into them. A null text yields a null pointer from c_str, so null and empty stay distinct.
    NarrowText s = narrow(server), p = narrow(password), u = narrow(user), c = narrow(uci),
               g = narrow(volume_group);
    // A null version or a length of zero or less leaves no room, and the login is then told so.
    const int32_t room = version && version_length > 0 ? version_length : 0;
    // The extra byte keeps a terminating zero behind a text that fills the whole room.
    std::vector<char> v(size_t(room) + 1, '\0');
    const int32_t rc = login(s.c_str(), port, c.c_str(), g.c_str(), p.c_str(), server_timeout, partition_size,
                             u.c_str(), v.data(), room, kUnicodeClientVersion);
    // This runs whatever rc is; the vector starts zeroed, so a login that wrote nothing yields an
    // empty text. The terminator is written even for a length of 0. With version_length 10, up to
    // 10 units are stored and the zero may land at index 10, so the caller's array needs 11 units.
    if (version && version_length >= 0) {
        const size_t n = ::strnlen(v.data(), size_t(room));
        widen_into(v.data(), n, version);
        version[n] = 0;
    }
    return rc;
}

// Output of up to capacity units and a terminating zero, through a byte
// buffer of the same size.
void widen_output(const std::vector<char>& bytes, size_t n, char16_t* out) {
    // Callers pass null here when there is no room, which leaves the caller's memory untouched,
    // without even a terminator.
    if (!out) return;
    widen_into(bytes.data(), n, out);
    out[n] = 0;
}

}  // namespace

extern "C" {

int32_t ZVKU_1000(void) { return ZVK_INITIALIZE(); }

int32_t ZVKU_1001(void) { return ZVK_RUNDOWN(); }

int32_t ZVKU_1002(const char16_t* server, int32_t port, const char16_t* uci, const char16_t* volume_group,
                  const char16_t* password, int32_t server_timeout, int32_t partition_size) {
    // This form has no user parameter, so it logs in with an empty user text rather than a null
    // one, and asks for no version back.
    return wide_login(server, port, uci, volume_group, password, server_timeout, partition_size, u"", nullptr,
                      0);
}

int32_t ZVKU_1003(const char16_t* server, int32_t port, const char16_t* uci, const char16_t* volume_group,
                  const char16_t* password, int32_t server_timeout, int32_t partition_size,
                  const char16_t* user, char16_t* version, int32_t version_length) {
    return wide_login(server, port, uci, volume_group, password, server_timeout, partition_size, user,
                      version, version_length);
}

int32_t ZVKU_1004(int32_t connection) { return ZVK_LOGOUT(connection); }

int32_t ZVKU_1005(int32_t connection) { return ZVK_KEEPALIVE(connection); }

int32_t ZVKU_1006(char16_t* buffer16) {
    if (!buffer16) return ZVK_E_ARGUMENT;
    char bytes[16];
    const int32_t rc = ZVK_VERSION(bytes);
    // All 16 bytes are converted, whatever they hold, so buffer16 must have space for 16 units. On
    // failure nothing is copied, because bytes may then be uninitialized.
    if (rc == 0) widen_into(bytes, sizeof bytes, buffer16);
    return rc;
}

int32_t ZVKU_1008(int32_t connection, const char16_t* command, char16_t* output, int32_t capacity) {
    // Room counts text units without the terminator, so an output of capacity 80 must hold 81
    // units.
    const int32_t room = output && capacity > 0 ? capacity : 0;
    std::vector<char> bytes(size_t(room) + 1, '\0');
    // The narrowed command is a temporary that lives until the end of this full expression, long
    // enough for the call to use its pointer. A null output stays null, while an output without
    // room is passed as a valid pointer with room 0.
    const int32_t rc = ZVK_XECUTE(connection, narrow(command).c_str(), output ? bytes.data() : nullptr, room);
    // The length is found by looking for the first zero byte, so output containing a zero is cut
    // there. ZVKU_1009 goes by a returned length instead and keeps such bytes.
    widen_output(bytes, ::strnlen(bytes.data(), size_t(room)), room ? output : nullptr);
    return rc;
}

int32_t ZVKU_1009(int32_t connection, const char16_t* command, char16_t* output, int32_t* capacity_length) {
    const int32_t room = output && capacity_length && *capacity_length > 0 ? *capacity_length : 0;
    std::vector<char> bytes(size_t(room) + 1, '\0');
    // The call gets a local length, so the caller's variable changes only once the result has been
    // bounded.
    int32_t length = room;
    const int32_t rc =
        ZVK_XECUTE2(connection, narrow(command).c_str(), output ? bytes.data() : nullptr, &length);
    // The returned length is held between 0 and room before it is used as an index: with room 10,
    // a length of 25 gives 10 and a length of -1 gives 0.
    const size_t n = length < 0 ? 0 : std::min(size_t(length), size_t(room));
    widen_output(bytes, n, room ? output : nullptr);
    // The caller gets the number of units stored, not counting the terminator, and this happens on
    // failure too.
    if (capacity_length) *capacity_length = int32_t(n);
    return rc;
}

int32_t ZVKU_1010(int32_t connection, const char16_t* routine, const char16_t* arguments, char16_t* result,
                  int32_t capacity) {
    const int32_t room = result && capacity > 0 ? capacity : 0;
    std::vector<char> bytes(size_t(room) + 1, '\0');
    // Both temporaries stay alive through the call. A null routine or argument text reaches ZVK_DO
    // as null.
    const int32_t rc = ZVK_DO(connection, narrow(routine).c_str(), narrow(arguments).c_str(),
                              result ? bytes.data() : nullptr, room);
    widen_output(bytes, ::strnlen(bytes.data(), size_t(room)), room ? result : nullptr);
    return rc;
}

int32_t ZVKU_1011(int32_t connection, const char16_t* routine, const char16_t* arguments, char16_t* result,
                  int32_t capacity) {
    return ZVKU_1010(connection, routine, arguments, result, capacity);
}

int32_t ZVKU_1012(int32_t connection, int32_t seconds) { return ZVK_TIMEOUT(connection, seconds); }

int32_t ZVKU_1013(const char16_t* m_error_text) { return ZVK_ERROR(narrow(m_error_text).c_str()); }

int32_t ZVKU_1038(int32_t connection, const char16_t* routine, char* buffer, int32_t capacity, int32_t* fill,
                  int32_t field_count) {
    // Only the routine name is text. The buffer holds request bytes in wire form, so it is passed
    // on unconverted with its fill.
    return PTDO2START(connection, narrow(routine).c_str(), buffer, capacity, fill, field_count);
}

int32_t ZVKU_1039(int32_t connection, char* buffer, int32_t capacity, int32_t* fill, int32_t type,
                  const char16_t* data, int32_t length, int32_t* run_count) {
    // A negative length has to be refused before the view is built, since it would turn into a
    // huge size_t. Null data is accepted with length 0 only.
    if (length < 0 || (length > 0 && !data)) return ZVK_E_ARGUMENT;
    // The view goes by length and not by a terminator, so zero units inside the data are kept.
    // Each unit becomes exactly one byte, which is why the caller's length can be passed on
    // unchanged as a byte count.
    const std::string bytes = narrow(std::u16string_view(data ? data : u"", size_t(length)));
    return PTDO2FIELD(connection, buffer, capacity, fill, type, bytes.data(), length, run_count);
}

int32_t ZVKU_1040(int32_t connection) { return PTDO2FINISH(connection); }

int32_t ZVKU_1041(int32_t connection, char* buffer, int32_t capacity, int32_t* fill, int32_t* reply_type,
                  int32_t* reply_count, int32_t unused) {
    return PTDO2SEND(connection, buffer, capacity, fill, reply_type, reply_count, unused);
}

int32_t ZVKU_1042(int32_t connection, char* buffer, int32_t capacity, int32_t* fill, int32_t* run_count) {
    return PTDO2ENDARRAY(connection, buffer, capacity, fill, run_count);
}

int32_t ZVKU_1043(int32_t connection, char* buffer, int32_t capacity, int32_t* length) {
    return PTDO2FIELDLENGTH(connection, buffer, capacity, length);
}

int32_t ZVKU_1044(int32_t connection, char16_t* buffer, int32_t capacity, int32_t* length) {
    // The length is tested on entry because it is handed on to the call and used afterwards to
    // bound the conversion.
    if (!length || *length < 0) return ZVK_E_ARGUMENT;
    const int32_t room = buffer && capacity > 0 ? capacity : 0;
    std::vector<char> bytes(size_t(room) + 1, '\0');
    const int32_t rc = PTDO2FIELDDATA(connection, room ? bytes.data() : nullptr, room, length);
    // The smaller of the length and the room bounds the conversion: a length of 50 with room 20
    // converts 20 units. No terminator is added, so the caller must go by the length.
    if (room) widen_into(bytes.data(), size_t(std::min(*length, room)), buffer);
    return rc;
}

int32_t ZVKU_1045(int32_t connection, char* buffer, int32_t unused_capacity, int32_t* fill,
                  int32_t* reply_type, int32_t* reply_count, int32_t unused, char* header,
                  int32_t header_capacity) {
    return PTDO2SEND2(connection, buffer, unused_capacity, fill, reply_type, reply_count, unused, header,
                      header_capacity);
}

int32_t ZVKU_1046(int32_t connection, char* buffer, int32_t capacity, int32_t* fill, int32_t type,
                  const char* data, int32_t length) {
    // The data here is already bytes, unlike the units ZVKU_1039 takes, so it passes through
    // without conversion.
    return PTDO2BLOCK(connection, buffer, capacity, fill, type, data, length);
}

int32_t ZVKU_1047(int32_t connection, const char16_t* routine, char* buffer, int32_t capacity, int32_t* fill,
                  int32_t field_count, int32_t call_kind) {
    return PTDO2START2(connection, narrow(routine).c_str(), buffer, capacity, fill, field_count, call_kind);
}

}  // extern "C"
