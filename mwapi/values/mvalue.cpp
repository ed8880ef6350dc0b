// The classification and collation of MValue.
#include "mwapi/values/mvalue.h"

namespace zvk::mw {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Unsigned byte order; a proper prefix sorts first.
int compare_bytes(std::string_view a, std::string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace

void classify_number(std::string_view t, int& integer_digits, int& sign) {
    integer_digits = 0;
    sign = 0;
    if (t == "0") {
        integer_digits = 1;
        sign = 1;
        return;
    }
    size_t i = 0;
    int s = 1;
    if (i < t.size() && t[i] == '-') {
        s = -1;
        ++i;
    }
    if (i >= t.size()) return;
    int digits = 0;
    if (t[i] >= '1' && t[i] <= '9') {
        while (i < t.size() && is_digit(t[i])) {
            ++digits;
            ++i;
        }
        if (i == t.size()) {
            integer_digits = digits;
            sign = s;
            return;
        }
    }
    if (t[i] != '.') return;
    ++i;
    if (i >= t.size()) return;
    for (size_t j = i; j < t.size(); ++j)
        if (!is_digit(t[j])) return;
    if (t.back() == '0') return;
    integer_digits = digits;
    sign = s;
}

void MValue::assign(std::string_view text) {
    clear();
    if (text.empty()) return;
    classify_number(text, int_digits_, sign_);
    text_ = std::make_shared<const std::string>(text);
}

int MValue::compare(const MValue& other) const {
    bool a_num = is_number();
    bool b_num = other.is_number();
    if (a_num != b_num) return a_num ? -1 : 1;
    if (!a_num) return compare_bytes(text(), other.text());
    if (sign_ != other.sign_) return sign_;
    if (int_digits_ == other.int_digits_) return compare_bytes(text(), other.text()) * sign_;
    // Zero counts one integer digit, as "1" does, yet sorts below every
    // positive number ".5" included and above every negative one.
    if (text() == "0") return -other.sign_;
    if (other.text() == "0") return sign_;
    return int_digits_ < other.int_digits_ ? -sign_ : sign_;
}

}  // namespace zvk::mw
