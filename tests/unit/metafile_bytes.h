// Metafiles built byte by byte for tests: a standard header, records of
// 16-bit words and the end record, optionally behind a placeable header.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace zvk::testmf {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& b, std::uint16_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
inline void put32(Bytes& b, std::uint32_t v) {
    put16(b, std::uint16_t(v));
    put16(b, std::uint16_t(v >> 16));
}

class Builder {
  public:
    // A record: its function and parameters (each a 16-bit word).
    Builder& rec(std::uint16_t function, std::initializer_list<int> words) {
        put32(records_, std::uint32_t(3 + words.size()));
        put16(records_, function);
        for (int w : words) put16(records_, std::uint16_t(w));
        return *this;
    }
    Builder& rec(std::uint16_t function, const std::vector<int>& words) {
        put32(records_, std::uint32_t(3 + words.size()));
        put16(records_, function);
        for (int w : words) put16(records_, std::uint16_t(w));
        return *this;
    }
    // A colour reference as two words.
    static std::vector<int> rgb(int r, int g, int b) { return {r | (g << 8), b}; }
    Builder& window(int x, int y, int w, int h) { return rec(0x020B, {y, x}).rec(0x020C, {h, w}); }
    Builder& brush(int style, int r, int g, int b, int hatch = 0) {
        return rec(0x02FC, {style, r | (g << 8), b, hatch});
    }
    Builder& pen(int style, int width, int r, int g, int b) {
        return rec(0x02FA, {style, width, 0, r | (g << 8), b});
    }
    Builder& select(int index) { return rec(0x012D, {index}); }
    Builder& rectangle(int l, int t, int r, int b) { return rec(0x041B, {b, r, t, l}); }
    Builder& text_out(int x, int y, const std::string& s) {
        std::vector<int> w{int(s.size())};
        for (std::size_t i = 0; i < s.size(); i += 2)
            w.push_back(std::uint8_t(s[i]) | (i + 1 < s.size() ? std::uint8_t(s[i + 1]) << 8 : 0));
        w.push_back(y);
        w.push_back(x);
        return rec(0x0521, w);
    }
    Builder& placeable(int l, int t, int r, int b, int inch) {
        placeable_ = true;
        box_[0] = l, box_[1] = t, box_[2] = r, box_[3] = b;
        inch_ = inch;
        return *this;
    }
    Builder& objects(int n) {
        objects_ = n;
        return *this;
    }

    Bytes bytes() const {
        Bytes out;
        if (placeable_) {
            put32(out, 0x9AC6CDD7u);
            put16(out, 0);
            for (int v : box_) put16(out, std::uint16_t(v));
            put16(out, std::uint16_t(inch_));
            put32(out, 0);
            std::uint16_t sum = 0;
            for (std::size_t i = 0; i < out.size(); i += 2) sum ^= std::uint16_t(out[i] | (out[i + 1] << 8));
            put16(out, sum);
        }
        const std::uint32_t words = std::uint32_t(9 + records_.size() / 2 + 3);
        put16(out, 1);
        put16(out, 9);
        put16(out, 0x0300);
        put32(out, words);
        put16(out, std::uint16_t(objects_));
        put32(out, 64);
        put16(out, 0);
        out.insert(out.end(), records_.begin(), records_.end());
        put32(out, 3);  // the end record
        put16(out, 0);
        return out;
    }

  private:
    Bytes records_;
    bool placeable_ = false;
    int box_[4] = {0, 0, 0, 0};
    int inch_ = 0;
    int objects_ = 8;
};

// A small picture: a window of 100 by 50, a red rectangle outlined in
// black at (10, 10)-(50, 40), a blue line along y = 5 from x 60 to 90 and
// the green text "Hi" at (60, 20) on a transparent background.
inline Bytes sample() {
    Builder b;
    b.window(0, 0, 100, 50)
        .brush(0, 255, 0, 0)
        .select(0)
        .pen(0, 1, 0, 0, 0)
        .select(1)
        .rectangle(10, 10, 50, 40)
        .pen(0, 1, 0, 0, 255)
        .select(2)
        .rec(0x0214, {5, 60})
        .rec(0x0213, {5, 90})
        .rec(0x0209, {0 | (200 << 8), 0})
        .rec(0x0102, {1})
        .text_out(60, 20, "Hi");
    return b.bytes();
}

}  // namespace zvk::testmf
