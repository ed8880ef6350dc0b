// Tape drives behind one interface with two back ends: a host tape drive
// (a path under /dev/, driven through the host's magnetic-tape requests)
// and an image file that records blocks and tape marks (platform/README.md
// gives its format).  Every operation runs to its end before it returns
// and answers with one outcome code; nothing here raises or logs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zvk {

// The outcome of a tape operation, in host-independent terms.
enum class tape_rc : uint8_t {
    ok,
    tape_mark,         // a tape mark was met (and passed)
    end_of_data,       // no more recorded data
    load_point,        // the beginning of the tape was met
    end_of_medium,     // the physical end of the tape
    no_medium,         // no tape in the drive, or the drive is offline
    medium_changed,    // the tape was changed since the last operation
    bad_block_length,  // the block is longer than the buffer (the start was read)
    partition,         // partition failure
    write_protected,   // the tape cannot be written
    bus_reset,         // the drive was reset
    other,             // any other failure (a damaged image included)
};

class tape_drive {
public:
    virtual ~tape_drive() = default;
    // Reads the next block; a block longer than cap gives its first cap
    // bytes and bad_block_length.  A tape mark gives *got = 0 and
    // tape_mark, positioned after the mark.
    virtual tape_rc read(void* buf, uint32_t cap, uint32_t* got) = 0;
    // Writes one block (n > 0) at the position; what followed is lost.
    virtual tape_rc write(const void* buf, uint32_t n) = 0;
    virtual tape_rc write_mark() = 0;
    // Spaces over count blocks (negative: backwards).  A tape mark stops
    // the motion with tape_mark: forward after the mark, backward before it.
    virtual tape_rc space_blocks(int count) = 0;
    // Spaces over count tape marks: forward to just after the mark,
    // backward to just before it (on its load-point side).
    virtual tape_rc space_marks(int count) = 0;
    virtual tape_rc rewind() = 0;
    // Erases from the position to the end of the tape.
    virtual tape_rc erase() = 0;
    virtual tape_rc retension() = 0;
    virtual tape_rc end_of_data() = 0;  // spaces to the end of the recorded data
    virtual tape_rc unload() = 0;
    // The drive's state without moving: ok, load_point (online, at the
    // beginning), no_medium or another failure.
    virtual tape_rc status() = 0;
};

// Whether a path names a host tape drive (anything under /dev/).
bool tape_path_is_drive(const std::string& path);

// Opens the drive or the image named by path; an image file that does not
// exist is created empty, one that cannot be written is opened read-only
// (its writes answer write_protected).  Null when it cannot be opened (or
// a file is not a tape image); *host_errno then tells why.  An image opened
// again in the same process is where its last close left it (unless the
// file changed meanwhile).
std::unique_ptr<tape_drive> tape_open(const std::string& path, int* host_errno);

}  // namespace zvk
