// Global and subscript descriptors, the global reference text built from
// them, and the global operations: get, set, kill, $DATA, $ORDER, $QUERY,
// lock and unlock.
#include <cstring>
#include <string>
#include <vector>

#include "client/api/connection.h"
#include "client/api/decorated.h"
#include "client/api/include/zvkapi.h"
#include "client/api/request.h"
#include "client/api/wire.h"

// Callers pass these sizes to the initialize functions and own the memory, so a changed field
// would break programs built against the header. The fields add up to 4 + 4 + 9 + 4 + 4 + 3 = 28
// bytes.
static_assert(sizeof(zvk_gdb_rec) == ZVK_GDB_SIZE);
// Four integers, 84 offsets and the text area: 16 + 336 + 256 = 608 bytes.
static_assert(sizeof(zvk_sdb_buf) == ZVK_SDB_SIZE);

namespace m::client_api {
namespace {

// The bytes of zvk_gdb_rec up to the end of volume_group: 4 + 4 + 9 + 4 + 4.
constexpr int32_t kGdbUsedSize = 25;
// Limits the bytes already used plus the new text's length, not just one subscript's length. The 2
// bytes each subscript takes beyond its text then still fit in the area of 256.
constexpr size_t kMaxSubscript = 254;
constexpr size_t kMaxSetValue = 512;
// The longest text read back from a $ORDER or $QUERY reply.
constexpr size_t kMaxReference = 1024;

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The "%" is accepted in first place only: "%AB1" passes, "A%B", "1AB" and a name of nine
// characters do not. ZVK_GDB_INSERT relies on the limit of 8 when it copies into the 9-byte field.
bool m_name(const char* name) {
    const size_t n = std::strlen(name);
    if (n == 0 || n > 8) return false;
    if (name[0] != '%' && !is_letter(name[0])) return false;
    for (size_t i = 1; i < n; ++i)
        if (!is_letter(name[i]) && !is_digit(name[i])) return false;
    return true;
}

// The descriptor's fields as texts, never reading past their places
// whatever the caller's memory holds.
std::string field_text(const char* field, size_t width) {
    // The callers pass one less than the array's size (8 for name, 3 for uci and volume_group), so
    // a field without a NUL is cut there and the text still fits an output buffer of the field's
    // size.
    return std::string(field, ::strnlen(field, width));
}

// name_length decides whether there is a name at all: at 0 or below the result is empty, whatever
// bytes the name field holds, and the reference counts as naked. A length larger than the text is
// cut down to the text.
std::string gdb_name(const zvk_gdb_rec& gdb) {
    const std::string name = field_text(gdb.name, 8);
    const int32_t n = gdb.name_length;
    if (n <= 0) return {};
    return name.substr(0, size_t(n) < name.size() ? size_t(n) : name.size());
}

// Whether the subscript descriptor is whole: its size, its count and each
// subscript's place inside the text area with a NUL after it.
bool sdb_sound(const zvk_sdb_buf& sdb) {
    // The count is checked before the loop because it bounds the reads of offset[]. The used field
    // is not checked here; sdb_insert refuses when its own reckoning falls below 0.
    if (sdb.size != ZVK_SDB_SIZE || sdb.count < 0 || sdb.count > ZVK_SDB_MAX_SUBSCRIPTS) return false;
    if (sdb.free_offset < 0 || sdb.free_offset > ZVK_SDB_TEXT_SIZE) return false;
    for (int32_t i = 0; i < sdb.count; ++i) {
        const int32_t at = sdb.offset[i];
        if (at < 0 || at >= ZVK_SDB_TEXT_SIZE) return false;
        // The search runs from the subscript to the end of the area, so a later strlen or string
        // copy of it stops inside text[].
        if (::memchr(sdb.text + at, 0, size_t(ZVK_SDB_TEXT_SIZE - at)) == nullptr) return false;
    }
    return true;
}

// position counts from 1 and must lie within the count of a descriptor that passed sdb_sound;
// nothing is checked again here.
std::string subscript(const zvk_sdb_buf& sdb, int32_t position) {
    const int32_t at = sdb.offset[position - 1];
    return std::string(sdb.text + at);
}

// Writes an M string literal: a"b becomes "a""b". split_reference undoes the same doubling when a
// reference comes back.
void quoted(std::string& out, const std::string& text) {
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// The M reference text of a descriptor pair: [UCI,VG]NAME("s1","s2"), or
// for a naked reference ("last").
std::string reference_text(const zvk_gdb_rec& gdb, const zvk_sdb_buf& sdb) {
    std::string out;
    const std::string name = gdb_name(gdb);
    if (name.empty()) {
        // No name and no subscript gives an empty text. The operations refuse such a pair before
        // they get here, by check_pair or by their own test for a name.
        if (sdb.count == 0) return out;
        out += '(';
        // Only the last subscript goes into a naked reference; earlier ones in the descriptor have
        // no effect on it.
        quoted(out, subscript(sdb, sdb.count));
        out += ')';
        return out;
    }
    const std::string uci = field_text(gdb.uci, 3);
    const std::string group = field_text(gdb.volume_group, 3);
    // A volume group is written only inside the UCI's brackets, so one without a UCI is left out.
    // With UCI AAA, group BBB and two subscripts the text is ["AAA","BBB"]ZVKEX("fruit","fig").
    if (uci.size() == 3) {
        out += '[';
        quoted(out, uci);
        if (group.size() == 3) {
            out += ',';
            quoted(out, group);
        }
        out += ']';
    }
    out += name;
    if (sdb.count > 0) {
        out += '(';
        for (int32_t i = 1; i <= sdb.count; ++i) {
            if (i > 1) out += ',';
            quoted(out, subscript(sdb, i));
        }
        out += ')';
    }
    return out;
}

// Stores text at position and makes it the last subscript. With "fruit" and "apple" held, used and
// free_offset are both 14; putting "fig" at position 2 takes both back to 7, writes at offset 7
// and leaves both at 12. The soundness check must come first, since the strlen calls below trust
// the offsets and the NULs.
int32_t sdb_insert(int32_t position, const char* text, zvk_sdb_buf* sdb) {
    if (!sdb) return ZVK_E_NO_SDB;
    if (!text) return ZVK_E_SUBSCRIPT;
    if (!sdb_sound(*sdb)) return ZVK_E_NO_SDB;
    // The pointer table has room for 84 subscripts.
    if (position < 1 || position > sdb->count + 1 || position > ZVK_SDB_MAX_SUBSCRIPTS) return ZVK_E_POSITION;
    // Position 1 empties the descriptor before the room is measured, so a text too long for it
    // leaves no subscripts. This is also where used and free_offset are reset after ZVK_SDB_CLEAR,
    // which sets only the count.
    if (position == 1) {
        sdb->count = 0;
        sdb->used = 0;
        sdb->free_offset = 0;
    }
    // The room is measured after the subscripts from position on are let
    // go: replacing the last subscript of a full descriptor (an $ORDER
    // walk) must not fail for the room the old one takes.
    const size_t length = std::strlen(text);
    // Worked out in a local variable so that a refusal for lack of room leaves the descriptor's
    // own fields alone.
    int32_t used = sdb->used;
    for (int32_t i = position; i <= sdb->count; ++i)
        used -= int32_t(std::strlen(sdb->text + sdb->offset[i - 1]) + 2);
    // An empty descriptor takes a text of 254 bytes, which brings used to 256; after that even an
    // empty subscript is refused.
    if (used < 0 || size_t(used) + length > kMaxSubscript) return ZVK_E_SUBSCRIPT_SPACE;
    // Replacing writes over the old subscript's place; appending goes on from the current free
    // place.
    if (position <= sdb->count) sdb->free_offset = sdb->offset[position - 1];
    sdb->used = used;
    // used + length <= 254 keeps the text, its NUL and a spare byte inside
    // the area, since the free place never lies past the used bytes.
    if (size_t(sdb->free_offset) + length + 2 > ZVK_SDB_TEXT_SIZE) return ZVK_E_SUBSCRIPT_SPACE;
    std::memcpy(sdb->text + sdb->free_offset, text, length + 1);
    sdb->offset[position - 1] = sdb->free_offset;
    // The count becomes the position, which is what drops the subscripts that stood after it.
    sdb->count = position;
    sdb->free_offset += int32_t(length + 2);
    sdb->used += int32_t(length + 2);
    return 0;
}

// Gives back the last subscript's bytes, its length + 2, and moves the free place to where it
// began, so the next append reuses them. It reads the subscript with strlen, so the descriptor
// must be sound.
void drop_last(zvk_sdb_buf* sdb) {
    if (sdb->count <= 0) return;
    const int32_t at = sdb->offset[sdb->count - 1];
    sdb->used -= int32_t(std::strlen(sdb->text + at) + 2);
    sdb->free_offset = at;
    --sdb->count;
}

// The checks every global operation makes before anything is sent.
int32_t check_pair(const zvk_gdb_rec* gdb, const zvk_sdb_buf* sdb) {
    // These checks need no connection, so a caller's bad descriptor is reported before a bad
    // handle. A pair without a name passes when it has a subscript, as a naked reference.
    if (!gdb) return ZVK_E_NO_GDB;
    if (!sdb || !sdb_sound(*sdb)) return ZVK_E_NO_SDB;
    if (gdb_name(*gdb).empty() && sdb->count == 0) return ZVK_E_NAME;
    return 0;
}

// Sends a request about one reference and reads its header; an 'E' reply
// becomes its error number, any type but 'R' 10039.  rc is 0 when the
// caller may read the 'R' reply's fields.
int32_t global_request(int32_t connection, const char* command, const std::string& reference,
                       std::initializer_list<std::string> more, ReplyHeader* header) {
    std::string request;
    append_text(request, command);
    // The number of fields that follow the command: 1 for a get, with the reference alone, and 2
    // for a set or a lock, which add a value or a time-out.
    append_integer(request, int64_t(1 + more.size()));
    append_text(request, reference);
    for (const std::string& field : more) append_text(request, field);
    if (int32_t rc = exchange(connection, request, header)) return rc;
    // Only an 'E' reply with exactly one field is taken as an M error; with another count it falls
    // through to the next test and gives 10039.
    if (header->type == 'E' && header->count == 1) return error_reply(connection);
    if (header->type != 'R') return ZVK_E_REPLY;
    return 0;
}

// Splits the subscripts of a reference text: the part between its first
// "(" and the ")" that closes it, cut at commas outside double quotes, each
// piece unquoted with doubled quotes made one.
bool split_reference(const std::string& text, std::vector<std::string>* pieces) {
    // A reference without "(" is the unsubscripted node: the result is true with no pieces, which
    // the caller must tell apart from a failure.
    const size_t open = text.find('(');
    if (open == std::string::npos) return true;
    std::string piece;
    bool in_quotes = false;
    for (size_t i = open + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (in_quotes) {
            // Two quotes in a row inside a quoted piece stand for one, so the second is skipped.
            // ("fruit","a""b") gives the pieces fruit and a"b.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                piece += '"';
                ++i;
            } else if (c == '"') {
                in_quotes = false;
            } else {
                piece += c;
            }
        } else if (c == '"') {
            in_quotes = true;
        } else if (c == ',' || c == ')') {
            // Reached only outside quotes, so a comma or ")" within a quoted subscript stays part
            // of it. Unquoted characters, such as those of a number, are kept as they are.
            pieces->push_back(piece);
            piece.clear();
            if (c == ')') return true;
        } else {
            piece += c;
        }
    }
    // The text ended before the closing ")", so the pieces gathered so far are not to be used.
    return false;
}

}  // namespace
}  // namespace m::client_api

using namespace m::client_api;

extern "C" {

int32_t ZVK_GDB_INITIALIZE(int32_t size, zvk_gdb_rec* gdb) {
    if (size != ZVK_GDB_SIZE) return ZVK_E_GDB_SIZE;
    if (!gdb) return ZVK_E_NO_GDB;
    // Zeroing makes name_length 0, which is the state without a name.
    std::memset(gdb, 0, sizeof *gdb);
    gdb->used_size = kGdbUsedSize;
    return 0;
}

int32_t ZVK_GDB_CLEAR(zvk_gdb_rec* gdb) {
    if (!gdb) return ZVK_E_NO_GDB;
    // The name's bytes stay in place; a length of 0 is enough for gdb_name to return nothing.
    gdb->name_length = 0;
    gdb->uci[0] = 0;
    gdb->volume_group[0] = 0;
    return 0;
}

int32_t ZVK_GDB_INSERT(const char* name, zvk_gdb_rec* gdb, const char* uci, const char* volume_group) {
    if (!gdb) return ZVK_E_NO_GDB;
    if (!name || !m_name(name)) return ZVK_E_NAME;
    const size_t n = std::strlen(name);
    // Clearing the whole field first keeps the end of a longer earlier name from showing after a
    // shorter one, and leaves a NUL after a name of 8 characters.
    std::memset(gdb->name, 0, sizeof gdb->name);
    std::memcpy(gdb->name, name, n);
    gdb->name_length = int32_t(n);
    // The fields are set in the order name, UCI, volume group, and a refusal leaves the ones
    // already set in place. Only a null uci means none: an empty text has size 0 and gives 10030.
    if (!uci) {
        gdb->uci[0] = 0;
        gdb->volume_group[0] = 0;
        return 0;
    }
    // The descriptor keeps upper-case copies; the caller's texts are only read.
    const std::string u = upper_case_copy(uci);
    if (u.size() != 3) return ZVK_E_UCI;
    // Three characters and their NUL, exactly the size of the field.
    std::memcpy(gdb->uci, u.c_str(), 4);
    if (!volume_group) {
        gdb->volume_group[0] = 0;
        return 0;
    }
    const std::string g = upper_case_copy(volume_group);
    if (g.size() != 3) return ZVK_E_VOLUME_GROUP;
    std::memcpy(gdb->volume_group, g.c_str(), 4);
    return 0;
}

int32_t ZVK_GDB_EXTRACT(const zvk_gdb_rec* gdb, char* name, int32_t* name_length, char* uci,
                        char* volume_group) {
    if (!gdb) return ZVK_E_NO_GDB;
    const std::string n = gdb_name(*gdb);
    if (name) std::memcpy(name, n.c_str(), n.size() + 1);
    // The length of the text copied out, which is shorter than the stored name_length when that
    // exceeds the text.
    if (name_length) *name_length = int32_t(n.size());
    const std::string u = field_text(gdb->uci, 3);
    if (uci) std::memcpy(uci, u.c_str(), u.size() + 1);
    const std::string g = field_text(gdb->volume_group, 3);
    if (volume_group) std::memcpy(volume_group, g.c_str(), g.size() + 1);
    return 0;
}

int32_t ZVK_SDB_INITIALIZE(int32_t size, zvk_sdb_buf* sdb) {
    if (size != ZVK_SDB_SIZE) return ZVK_E_NO_SDB;
    if (!sdb) return ZVK_E_NO_SDB_BUFFER;
    std::memset(sdb, 0, sizeof *sdb);
    sdb->size = ZVK_SDB_SIZE;
    return 0;
}

int32_t ZVK_SDB_CLEAR(zvk_sdb_buf* sdb) {
    if (!sdb) return ZVK_E_NO_SDB;
    // With a count of 0 the only position an insert accepts is 1, and that insert resets used and
    // free_offset, so they can stay stale until then.
    sdb->count = 0;
    return 0;
}

int32_t ZVK_SDB_COUNT(const zvk_sdb_buf* sdb, int32_t* count) {
    if (!sdb) return ZVK_E_NO_SDB;
    // Reads the count as it stands, without the soundness check ZVK_SDB_EXTRACT makes.
    if (count) *count = sdb->count;
    return 0;
}

int32_t ZVK_SDB_EXTRACT(const zvk_sdb_buf* sdb, int32_t position, char* text) {
    if (!sdb || !sdb_sound(*sdb)) return ZVK_E_NO_SDB;
    if (position < 1 || position > sdb->count) return ZVK_E_POSITION;
    if (text) {
        const std::string s = subscript(*sdb, position);
        std::memcpy(text, s.c_str(), s.size() + 1);
    }
    return 0;
}

int32_t ZVK_SDB_INSERT(int32_t position, const char* text, zvk_sdb_buf* sdb) {
    return sdb_insert(position, text, sdb);
}

int32_t ZVK_SDB_INSERT_NULL(int32_t position, zvk_sdb_buf* sdb) { return sdb_insert(position, "", sdb); }

int32_t ZVK_GLOBAL_GET(int32_t connection, const zvk_gdb_rec* gdb, const zvk_sdb_buf* sdb, char* value,
                       int32_t capacity) {
    if (int32_t rc = check_pair(gdb, sdb)) return rc;
    if (!value) return ZVK_E_ARGUMENT;
    if (int32_t rc = check_connection(connection)) return rc;
    ReplyHeader header;
    int32_t rc = global_request(connection, "4", reference_text(*gdb, *sdb), {}, &header);
    int32_t stored = 0;
    // The value buffer is written only for an 'R' reply with one field; after an M error such as
    // <UNDEF> it keeps what it held, so callers must look at the result first.
    if (rc == 0 && header.count == 1) rc = read_text(connection, value, capacity, &stored);
    return finish(connection, rc);
}

int32_t ZVK_GLOBAL_SET(int32_t connection, const zvk_gdb_rec* gdb, const zvk_sdb_buf* sdb,
                       const char* value) {
    // Tested before the descriptors and the connection: 512 bytes are accepted, 513 give 10034.
    if (value && std::strlen(value) > kMaxSetValue) return ZVK_E_ARGUMENT;
    if (int32_t rc = check_pair(gdb, sdb)) return rc;
    if (int32_t rc = check_connection(connection)) return rc;
    ReplyHeader header;
    const int32_t rc =
        global_request(connection, "3", reference_text(*gdb, *sdb), {value ? value : ""}, &header);
    return finish(connection, rc);
}

int32_t ZVK_GLOBAL_SET_NULL(int32_t connection, const zvk_gdb_rec* gdb, const zvk_sdb_buf* sdb) {
    return ZVK_GLOBAL_SET(connection, gdb, sdb, "");
}

int32_t ZVK_GLOBAL_KILL(int32_t connection, const zvk_gdb_rec* gdb, const zvk_sdb_buf* sdb) {
    if (int32_t rc = check_pair(gdb, sdb)) return rc;
    if (int32_t rc = check_connection(connection)) return rc;
    ReplyHeader header;
    return finish(connection, global_request(connection, "7", reference_text(*gdb, *sdb), {}, &header));
}

int32_t ZVK_GLOBAL_DATA(int32_t connection, const zvk_gdb_rec* gdb, const zvk_sdb_buf* sdb, int32_t* data) {
    if (int32_t rc = check_pair(gdb, sdb)) return rc;
    if (int32_t rc = check_connection(connection)) return rc;
    ReplyHeader header;
    int32_t rc = global_request(connection, "5", reference_text(*gdb, *sdb), {}, &header);
    int32_t value = 0;
    if (rc == 0 && header.count == 1) {
        rc = read_integer(connection, &value);
        // The caller's variable changes only when the integer was read without error.
        if (rc == 0 && data) *data = value;
    }
    return finish(connection, rc);
}

int32_t ZVK_GLOBAL_ORDER(int32_t connection, const zvk_gdb_rec* gdb, zvk_sdb_buf* sdb, int32_t flags,
                         char* subscript_out, int32_t capacity) {
    if (int32_t rc = check_pair(gdb, sdb)) return rc;
    if (int32_t rc = check_connection(connection)) return rc;
    ReplyHeader header;
    int32_t rc =
        global_request(connection, (flags & 2) ? "17" : "6", reference_text(*gdb, *sdb), {}, &header);
    if (rc || header.count != 1) return finish(connection, rc);
    std::string next;
    if ((rc = read_string(connection, &next, kMaxReference))) return finish(connection, rc);
    if (subscript_out && capacity >= 0) {
        // Cutting to the capacity affects only the caller's copy. The descriptor below gets the
        // whole subscript, so a small buffer does not send the walk astray. The NUL goes at index
        // n, so the buffer needs capacity + 1 bytes.
        const size_t n = next.size() < size_t(capacity) ? next.size() : size_t(capacity);
        std::memcpy(subscript_out, next.data(), n);
        subscript_out[n] = 0;
    }
    if (next.empty()) {
        // The end of the walk: the descriptor loses the subscript it walked.
        if (flags & 1) drop_last(sdb);
        return finish(connection, ZVK_E_ORDER_END);
    }
    // Replaces the last subscript, so the next call asks for the one after it. A descriptor
    // without subscripts has nothing to replace and is left alone.
    if ((flags & 1) && sdb->count > 0) (void)sdb_insert(sdb->count, next.c_str(), sdb);
    return finish(connection, 0);
}

int32_t ZVK_GLOBAL_QUERY(int32_t connection, const zvk_gdb_rec* gdb, zvk_sdb_buf* sdb, zvk_sdb_buf* result) {
    if (int32_t rc = check_pair(gdb, sdb)) return rc;
    // A separate result descriptor must already be initialised, because sdb_insert below refuses
    // one that is not sound; testing it here reports that before a request is sent.
    if (result && !sdb_sound(*result)) return ZVK_E_NO_SDB;
    if (int32_t rc = check_connection(connection)) return rc;
    ReplyHeader header;
    int32_t rc = global_request(connection, "12", reference_text(*gdb, *sdb), {}, &header);
    if (rc || header.count != 1) return finish(connection, rc);
    std::string next;
    if ((rc = read_string(connection, &next, kMaxReference))) return finish(connection, rc);
    // An empty text is the end of the walk; the descriptors stay as they are.
    if (next.empty()) return finish(connection, ZVK_E_ORDER_END);
    std::vector<std::string> pieces;
    if (!split_reference(next, &pieces)) return finish(connection, ZVK_E_REPLY);
    // The pieces are copies taken from the reply, so writing into sdb itself is fine even though
    // the request was built from it.
    zvk_sdb_buf* target = result ? result : sdb;
    // The insert at position 1 is what normally empties the target. Without pieces no insert
    // happens, so it has to be emptied here or it would keep the earlier node's subscripts.
    if (pieces.empty()) {
        target->count = 0;
        target->used = 0;
        target->free_offset = 0;
    }
    // Each later piece goes in at count + 1, an append. The first failure, such as 10028 for lack
    // of room, stops the loop and leaves the pieces stored so far.
    for (size_t i = 0; i < pieces.size() && rc == 0; ++i)
        rc = sdb_insert(int32_t(i + 1), pieces[i].c_str(), target);
    return finish(connection, rc);
}

int32_t ZVK_GLOBAL_LOCK(int32_t connection, int32_t kind, const zvk_gdb_rec* gdb, const zvk_sdb_buf* sdb,
                        int32_t timeout_seconds) {
    // check_pair is not used because a lock needs more than it asks: a naked reference would pass
    // there but gives 10051 here, even when it has subscripts.
    if (!gdb) return ZVK_E_NO_GDB;
    if (!sdb || !sdb_sound(*sdb)) return ZVK_E_NO_SDB;
    if (int32_t rc = check_connection(connection)) return rc;
    if (gdb_name(*gdb).empty()) return ZVK_E_NAKED_LOCK;
    static const char* const kCodes[] = {"9", "10", "11"};
    // Has to come before kCodes is indexed with kind.
    if (kind < 0 || kind > 2) return ZVK_E_LOCK_KIND;
    ReplyHeader header;
    int32_t rc = global_request(connection, kCodes[kind], reference_text(*gdb, *sdb),
                                {std::to_string(timeout_seconds)}, &header);
    // Starts at 1 so that an 'R' reply without a single field counts as obtained; only an explicit
    // 0 from the server becomes 10027.
    int32_t locked = 1;
    if (rc == 0 && header.count == 1) {
        rc = read_integer(connection, &locked);
        if (rc == 0 && locked == 0) rc = ZVK_E_NOT_LOCKED;
    }
    return finish(connection, rc);
}

int32_t ZVK_GLOBAL_UNLOCK(int32_t connection, int32_t kind, const zvk_gdb_rec* gdb, const zvk_sdb_buf* sdb) {
    if (int32_t rc = check_connection(connection)) return rc;
    ReplyHeader header;
    // Releasing every lock sends a request with a field count of 0. global_request cannot build
    // that, since it always adds a reference, so its handling of the reply is repeated here.
    if (kind == 0) {
        std::string request;
        append_text(request, "13");
        append_integer(request, 0);
        int32_t rc = exchange(connection, request, &header);
        if (rc == 0 && header.type == 'E' && header.count == 1)
            rc = error_reply(connection);
        else if (rc == 0 && header.type != 'R')
            rc = ZVK_E_REPLY;
        return finish(connection, rc);
    }
    if (kind != 1 && kind != 2) return ZVK_E_LOCK_KIND;
    std::string reference;
    // Both descriptors null leaves the reference empty, which is still sent as one field; giving
    // just one of them is an error.
    if (gdb || sdb) {
        if (!gdb) return ZVK_E_NO_GDB;
        if (!sdb || !sdb_sound(*sdb)) return ZVK_E_NO_SDB;
        if (gdb_name(*gdb).empty()) return ZVK_E_NAKED_LOCK;
        // An empty subscript is refused with 10032 here, before anything is sent; ZVK_GLOBAL_LOCK
        // has no such test.
        for (int32_t i = 1; i <= sdb->count; ++i)
            if (subscript(*sdb, i).empty()) return ZVK_E_SUBSCRIPT;
        reference = reference_text(*gdb, *sdb);
    }
    return finish(connection, global_request(connection, kind == 1 ? "14" : "15", reference, {}, &header));
}

}  // extern "C"

// One line for each public function above, giving it its lower-case second name; a function added
// to this group needs its own line here to have one.
ZVK_DECORATED(ZVK_GDB_INITIALIZE, _zvk_gdb_initialize);
ZVK_DECORATED(ZVK_GDB_CLEAR, _zvk_gdb_clear);
ZVK_DECORATED(ZVK_GDB_INSERT, _zvk_gdb_insert);
ZVK_DECORATED(ZVK_GDB_EXTRACT, _zvk_gdb_extract);
ZVK_DECORATED(ZVK_SDB_INITIALIZE, _zvk_sdb_initialize);
ZVK_DECORATED(ZVK_SDB_CLEAR, _zvk_sdb_clear);
ZVK_DECORATED(ZVK_SDB_COUNT, _zvk_sdb_count);
ZVK_DECORATED(ZVK_SDB_EXTRACT, _zvk_sdb_extract);
ZVK_DECORATED(ZVK_SDB_INSERT, _zvk_sdb_insert);
ZVK_DECORATED(ZVK_SDB_INSERT_NULL, _zvk_sdb_insert_null);
ZVK_DECORATED(ZVK_GLOBAL_GET, _zvk_global_get);
ZVK_DECORATED(ZVK_GLOBAL_SET, _zvk_global_set);
ZVK_DECORATED(ZVK_GLOBAL_SET_NULL, _zvk_global_set_null);
ZVK_DECORATED(ZVK_GLOBAL_KILL, _zvk_global_kill);
ZVK_DECORATED(ZVK_GLOBAL_DATA, _zvk_global_data);
ZVK_DECORATED(ZVK_GLOBAL_ORDER, _zvk_global_order);
ZVK_DECORATED(ZVK_GLOBAL_QUERY, _zvk_global_query);
ZVK_DECORATED(ZVK_GLOBAL_LOCK, _zvk_global_lock);
ZVK_DECORATED(ZVK_GLOBAL_UNLOCK, _zvk_global_unlock);
