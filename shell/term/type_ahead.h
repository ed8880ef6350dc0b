// The type-ahead ring of a terminal device: 256 bytes with a write and a
// read index.  Empty when the indexes are equal, full when the write index
// is one behind the read index, so it holds at most 255 bytes.
#pragma once
#include <cstdint>

namespace zvk {

struct type_ahead {
    uint8_t ring[256];
    uint16_t write_index;
    uint16_t read_index;

    bool empty() const { return write_index == read_index; }
    bool full() const { return ((write_index + 1) & 0xFF) == read_index; }
    int pending() const { return (write_index - read_index) & 0xFF; }
    // Stores a byte; false (and nothing stored) when the ring is full.
    bool put(uint8_t b) {
        if (full()) return false;
        ring[write_index] = b;
        write_index = uint16_t((write_index + 1) & 0xFF);
        return true;
    }
    // The next byte as 0-255, or -1 when empty.
    int get() {
        if (empty()) return -1;
        int b = ring[read_index];
        read_index = uint16_t((read_index + 1) & 0xFF);
        return b;
    }
    void clear() { write_index = read_index = 0; }
};

}  // namespace zvk
