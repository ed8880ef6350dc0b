// MValue: a shared text with its canonic-number classification, ordered in
// the window system's collation (numbers first by value, then strings by
// bytes).  It is the type of every key that must be kept in order: element
// names, choice values, table rows and columns, keywords.
#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace zvk::mw {

class MValue {
  public:
    MValue() = default;
    explicit MValue(std::string_view text) { assign(text); }

    // Replaces the text and classifies it once, so that comparisons never
    // parse numbers.  The empty text needs no storage.
    void assign(std::string_view text);
    void clear() {
        text_.reset();
        int_digits_ = 0;
        sign_ = 0;
    }

    std::string_view text() const { return text_ ? std::string_view(*text_) : std::string_view(); }
    size_t size() const { return text_ ? text_->size() : 0; }
    bool empty() const { return size() == 0; }
    // True for a canonic number: "0", "12", "-3.25", ".5", but not "012",
    // "1.", "1.50", "+1", "-0", "0.5" or "1E3".
    bool is_number() const { return sign_ != 0; }
    // Digits before the point of a canonic number (0 for ".5", 1 for "0").
    int integer_digits() const { return int_digits_; }
    // +1 or -1 for a number, 0 for a string.
    int sign() const { return sign_; }

    // Negative, zero or positive as this value sorts before, with or after
    // the other.
    int compare(const MValue& other) const;
    bool operator==(const MValue& other) const { return compare(other) == 0; }
    bool operator<(const MValue& other) const { return compare(other) < 0; }

  private:
    // Copies share the bytes.
    std::shared_ptr<const std::string> text_;
    int int_digits_ = 0;
    int sign_ = 0;
};

// The number classification alone: sets digits and sign as MValue keeps
// them (both 0 for a string).
void classify_number(std::string_view text, int& integer_digits, int& sign);
inline bool is_canonic_number(std::string_view text) {
    int digits, sign;
    classify_number(text, digits, sign);
    return sign != 0;
}
// The window collation of two texts without keeping them: what
// MValue(a).compare(MValue(b)) answers.
int collate(std::string_view a, std::string_view b);

// Finds `name` among `count` names kept in that collation (`name_at(i)`
// gives the i-th): true when present; `index` is its place, or where it
// would be inserted.
template <class NameAt>
bool find_collated(std::size_t count, NameAt name_at, std::string_view name, std::size_t* index) {
    std::size_t lo = 0, hi = count;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        const int c = collate(name_at(mid), name);
        if (c == 0) {
            *index = mid;
            return true;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    *index = lo;
    return false;
}

}  // namespace zvk::mw
