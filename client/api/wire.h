// The client wire format.  A field is a 4-byte big-endian length and that
// many bytes; an integer travels as its decimal text.  A request is a
// command field, a count field and the fields; a reply is a one-byte type
// field, a count field (0 to 999) and the fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace m::client_api {

constexpr uint32_t kRunMark = 0xFFFFFFFFu;  // a run of empty fields follows
constexpr int32_t kMaxReplyCount = 999;
constexpr size_t kIntegerCapacity = 1024;

void append_length(std::string& out, uint32_t length);
void append_field(std::string& out, const char* bytes, size_t length);
void append_text(std::string& out, const std::string& text);
void append_integer(std::string& out, int64_t value);

// The decimal value of a text with an optional sign, up to the first other
// character; values beyond 32 bits are held at the nearest bound.
int32_t decimal_value(const char* text, size_t length);

// A request assembled in a caller's buffer: when a piece does not fit, the
// buffer is filled to the brim and sent, and writing goes on at its start.
class BufferedRequest {
  public:
    BufferedRequest(int32_t connection, char* buffer, int32_t capacity, int32_t* fill);
    int32_t status() const { return status_; }
    void raw(const char* bytes, size_t length);
    void length_word(uint32_t length);
    void field(const char* bytes, size_t length);
    void integer(int64_t value);
    void text(const char* text);
    int32_t flush();

  private:
    int32_t connection_;
    char* buffer_;
    size_t capacity_;
    int32_t* fill_;
    int32_t status_ = 0;
};

struct ReplyHeader {
    char type = 0;
    int32_t count = 0;
};

// Reads a reply's type and count: 10039 for a type field not one byte long
// or a count outside 0 to 999.
int32_t read_header(int32_t connection, ReplyHeader* header);
int32_t read_length(int32_t connection, uint32_t* length);
int32_t read_integer(int32_t connection, int32_t* value);
// Reads a field keeping at most max bytes; the rest is read and dropped.
int32_t read_string(int32_t connection, std::string* text, size_t max);
// Reads a field into buffer: at most capacity bytes and a NUL (none when
// buffer is null); *stored gets the bytes kept.
int32_t read_text(int32_t connection, char* buffer, int32_t capacity, int32_t* stored);
// Reads the bytes of a field whose length was read: at most capacity
// bytes kept, no NUL; the rest is read and dropped.
int32_t read_data(int32_t connection, uint32_t length, char* buffer, int32_t capacity, int32_t* stored);

}  // namespace m::client_api
