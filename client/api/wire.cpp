// Writing fields and requests, and reading replies field by field.
#include "client/api/wire.h"

#include <cstring>

#include "client/api/connection.h"
#include "client/api/include/zvkapi.h"

namespace m::client_api {

// Encodes and decodes the length-prefixed fields of the client protocol. The append functions
// build a request in a string, while BufferedRequest writes the same encoding into a caller's
// buffer, sends it whenever it fills and leaves the remainder to flush. The read functions consume
// the connection strictly in order, so a field must be read or skipped to its end before the next
// length word can be found.
void append_length(std::string& out, uint32_t length) {
    out += char(length >> 24);
    out += char(length >> 16);
    out += char(length >> 8);
    out += char(length);
}

void append_field(std::string& out, const char* bytes, size_t length) {
    append_length(out, uint32_t(length));
    out.append(bytes, length);
}

void append_text(std::string& out, const std::string& text) { append_field(out, text.data(), text.size()); }

void append_integer(std::string& out, int64_t value) { append_text(out, std::to_string(value)); }

int32_t decimal_value(const char* text, size_t length) {
    size_t i = 0;
    bool negative = false;
    // The sign is consumed only as the first character. Text without digits after it, or empty
    // text, gives 0.
    if (i < length && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Holding the value at 2^31 keeps long digit strings from overflowing the 64-bit sum and
        // still reaches both bounds: "4294967296" ends as 2147483647 and "-4294967296" as
        // -2147483648.
        if (value > 0x80000000LL) value = 0x80000000LL;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return int32_t(value);
}

BufferedRequest::BufferedRequest(int32_t connection, char* buffer, int32_t capacity, int32_t* fill)
    : connection_(connection), buffer_(buffer), capacity_(capacity > 0 ? size_t(capacity) : 0), fill_(fill) {
    // A bad argument is kept as the status. Since raw and flush test the status first, they do not
    // touch a null fill or buffer afterwards.
    if (!buffer || capacity <= 0 || !fill || *fill < 0 || *fill > capacity) status_ = ZVK_E_ARGUMENT;
}

void BufferedRequest::raw(const char* bytes, size_t length) {
    // The first failed send sticks: later pieces are dropped without effect, so a caller can write
    // a whole request and check the result of flush.
    while (status_ == 0 && length > 0) {
        size_t fill = size_t(*fill_);
        // With nothing buffered, a piece of at least the capacity is sent straight from its
        // source. For capacity 100, fill 30 and a piece of 250, 70 bytes complete the buffer, 100
        // go out directly and 80 stay buffered.
        if (fill == 0 && length >= capacity_) {
            status_ = send_all(connection_, bytes, capacity_);
            bytes += capacity_;
            length -= capacity_;
            continue;
        }
        const size_t room = capacity_ - fill;
        const size_t n = length < room ? length : room;
        std::memcpy(buffer_ + fill, bytes, n);
        fill += n;
        bytes += n;
        length -= n;
        *fill_ = int32_t(fill);
        // A full buffer is sent at once, so raw leaves fill below capacity. A buffer handed over
        // already full also comes here, with 0 bytes copied.
        if (fill == capacity_) {
            status_ = send_all(connection_, buffer_, capacity_);
            *fill_ = 0;
        }
    }
}

void BufferedRequest::length_word(uint32_t length) {
    // The most significant byte goes first: a length of 258 becomes the bytes 0, 0, 1, 2.
    const char word[4] = {char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
    raw(word, 4);
}

void BufferedRequest::field(const char* bytes, size_t length) {
    length_word(uint32_t(length));
    raw(bytes, length);
}

void BufferedRequest::integer(int64_t value) {
    const std::string text = std::to_string(value);
    field(text.data(), text.size());
}

void BufferedRequest::text(const char* text) { field(text, std::strlen(text)); }

int32_t BufferedRequest::flush() {
    if (status_ == 0 && *fill_ > 0) {
        status_ = send_all(connection_, buffer_, size_t(*fill_));
        *fill_ = 0;
    }
    return status_;
}

int32_t read_length(int32_t connection, uint32_t* length) {
    // Unsigned bytes matter here: a signed 0x80 would be sign-extended and spoil the higher bytes
    // of the length.
    unsigned char word[4];
    if (int32_t rc = receive_exact(connection, reinterpret_cast<char*>(word), 4)) return rc;
    *length = uint32_t(word[0]) << 24 | uint32_t(word[1]) << 16 | uint32_t(word[2]) << 8 | word[3];
    return 0;
}

int32_t read_data(int32_t connection, uint32_t length, char* buffer, int32_t capacity, int32_t* stored) {
    *stored = 0;
    const size_t room = buffer && capacity > 0 ? size_t(capacity) : 0;
    const size_t keep = length < room ? length : room;
    if (keep > 0)
        if (int32_t rc = receive_exact(connection, buffer, keep)) return rc;
    *stored = int32_t(keep);
    // The rest of the field is consumed in full so that the next field of
    // the reply is read from its own length word.
    return skip_exact(connection, length - keep);
}

int32_t read_text(int32_t connection, char* buffer, int32_t capacity, int32_t* stored) {
    *stored = 0;
    uint32_t length = 0;
    if (int32_t rc = read_length(connection, &length)) return rc;
    if (int32_t rc = read_data(connection, length, buffer, capacity, stored)) return rc;
    // The zero goes behind the kept bytes, so the buffer needs capacity plus one bytes. A failed
    // read returns earlier and writes no zero.
    if (buffer && capacity >= 0) buffer[*stored] = 0;
    return 0;
}

int32_t read_string(int32_t connection, std::string* text, size_t max) {
    uint32_t length = 0;
    if (int32_t rc = read_length(connection, &length)) return rc;
    // The string gets its final size before the read: with max 1024 and a field of 5000, 1024
    // bytes are kept and read_data drops 3976.
    text->assign(length < max ? length : max, '\0');
    int32_t stored = 0;
    if (int32_t rc = read_data(connection, length, text->data(), int32_t(text->size()), &stored)) return rc;
    text->resize(size_t(stored));
    return 0;
}

int32_t read_integer(int32_t connection, int32_t* value) {
    // An integer's text is short; a longer field is no integer at all and
    // is refused at once rather than read.
    uint32_t length = 0;
    if (int32_t rc = read_length(connection, &length)) return rc;
    if (length > kIntegerCapacity) return ZVK_E_REPLY;
    std::string text(length, '\0');
    if (int32_t rc = receive_exact(connection, text.data(), length)) return rc;
    *value = decimal_value(text.data(), text.size());
    return 0;
}

int32_t read_header(int32_t connection, ReplyHeader* header) {
    uint32_t length = 0;
    if (int32_t rc = read_length(connection, &length)) return rc;
    // The type is received into a single char, so another length must be refused before any of it
    // is read.
    if (length != 1) return ZVK_E_REPLY;
    if (int32_t rc = receive_exact(connection, &header->type, 1)) return rc;
    uint32_t count_length = 0;
    if (int32_t rc = read_length(connection, &count_length)) return rc;
    // An empty count is refused here because decimal_value would turn it into a valid-looking 0.
    if (count_length == 0 || count_length > kIntegerCapacity) return ZVK_E_REPLY;
    std::string count(count_length, '\0');
    if (int32_t rc = receive_exact(connection, count.data(), count_length)) return rc;
    header->count = decimal_value(count.data(), count.size());
    if (header->count < 0 || header->count > kMaxReplyCount) return ZVK_E_REPLY;
    return 0;
}

}  // namespace m::client_api
