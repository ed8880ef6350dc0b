// The client library's connection layer: the process and connection
// tables, socket input and output bounded by each connection's receive
// time-out, and what keeps a connection's replies in step with its
// requests (the drain, and the late replies of requests that timed out).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace m::client_api {

// Whether the library may send requests: 0, or 10003 before the first
// initialisation and after a run-down.
int32_t library_ready();

// 0 when the handle names an open connection of the table; else 10003 or
// 10007.  Every request checks this before it touches the connection.
int32_t check_connection(int32_t connection);

// Sends every byte, waiting for room at most the receive time-out at a time.
int32_t send_all(int32_t connection, const char* bytes, size_t length);
int32_t send_all(int32_t connection, const std::string& bytes);

// Replies are read through a buffer of each connection, so that a reply
// usually takes one read of the socket.
// Waits until length bytes have come: 0, 10016 after a silence as long as
// the time-out, 10006 when the server closed first.  A time-out before the
// first byte of a framed reply leaves that reply to come late (see
// next_late_reply); one in the middle of a reply ends the connection.
int32_t receive_exact(int32_t connection, char* buffer, size_t length);

// Waits for bytes and takes what one read gives (at least one byte).
int32_t receive_some(int32_t connection, char* buffer, size_t capacity, size_t* got);

// Reads and throws away exactly count bytes, waiting as receive_exact.
int32_t skip_exact(int32_t connection, uint64_t count);

// Throws away every byte that has already arrived, without waiting: the
// bytes read ahead and those waiting on the socket (not while late replies
// are due: those are passed over whole, see next_late_reply).
void drain(int32_t connection);

// How a request's reply is framed: a type, a count and that many fields;
// an Xecute's output up to its end marker and the fields behind it; or
// read field by field by the caller (block transfers), so that its end is
// not known here.
enum class ReplyForm : uint8_t { fields, output, unframed };

// Starts a request whose reply has the given form: drains the connection
// only when an earlier request left it out of step, so a request on a
// connection in step makes no call to the system before its send.
void begin_request(int32_t connection, ReplyForm form);

// Ends a request's frame: rc is what the request answers.  A reply with
// bytes left unread, or one that could not be read (10039), puts the
// connection out of step for the next begin_request.
void end_request(int32_t connection, int32_t rc);

// Puts the last count bytes taken back in front of the read buffer: a
// reader took them with the end of its reply and they are the next
// reply's (or surplus, which the end of the request finds).  They are
// still there, since no read came after them; were they not, the
// connection is marked out of step.
void give_back(int32_t connection, size_t count);

// A request's reply is read only after the replies that came late to
// requests that timed out, each passed over whole: while this gives one
// (the oldest, in *form), the caller passes over it and reports with
// late_reply_passed (0 when it was passed over).  A time-out before a
// byte of it came keeps it (and the request's own reply) for later; any
// other failure ends the connection, whose place among its replies is lost.
bool next_late_reply(int32_t connection, ReplyForm* form);
void late_reply_passed(int32_t connection, int32_t rc);

// Throws away only the bytes read ahead, without a call to the system;
// the drain before the next request takes what may still be waiting.
void drop_buffered(int32_t connection);

// Whether the server of the last login takes runs of empty fields
// compressed; set by a login to a server newer than "4.0.0".
bool server_takes_compressed_runs();
void mark_server_version(const std::string& version);

// Block transfers remember that the next field length is a run count.
bool& expecting_run_count(int32_t connection);

// The client's version text of the login request: the ANSI library's, and
// the Unicode library's, whose "/U" asks the server to confirm that it
// serves Unicode clients.
inline constexpr char kAnsiClientVersion[] = "API4.4.0";
inline constexpr char kUnicodeClientVersion[] = "API4.4.0/U";

// A copy of text (null: empty) with a-z in upper case.  UCI and volume
// group texts are upper-cased this way: the caller's text is never written.
std::string upper_case_copy(const char* text);

// The whole login (argument checks, connection, the "L" request, the check
// of the reply); the connection handle or an error number.  Only version
// is written.
int32_t login(const char* server, int32_t port, const char* uci, const char* volume_group,
              const char* password, int32_t server_timeout, int32_t partition_size, const char* user,
              char* version, int32_t version_length, const char* client_version);

// The clock the login's challenge is taken from; tests fix it.
using clock_fn = std::time_t (*)();
void set_clock_for_testing(clock_fn clock);

// The host-name lookup (IPv4, the address in network order); tests put
// their own in its place.
using resolver_fn = bool (*)(const std::string& name, uint32_t* address);
void set_resolver_for_testing(resolver_fn resolver);

// How many connects the library has tried since the last reset.
int connect_attempts_for_testing();

// Forgets every table as if the process had just started (tests only).
void reset_for_testing();

}  // namespace m::client_api
