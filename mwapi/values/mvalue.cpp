// The classification and collation of MValue.
#include "mwapi/values/mvalue.h"

namespace zvk::mw {

namespace {

// Decides whether a text is a canonic number and orders texts with numbers first by value, then
// strings by bytes. Classification yields a sign and a count of integer digits, from which two
// numbers can be compared without converting them. MValue keeps both beside its text, while
// collate works them out on each call; the two share one comparison and so agree.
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
    // Handled apart because the scan below wants a first digit from 1 to 9, which also refuses
    // "-0", "012" and "0.5".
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
    // Without trailing zeros each value has one spelling, so equal numbers have equal bytes. A
    // refusal leaves both results 0.
    if (t.back() == '0') return;
    integer_digits = digits;
    sign = s;
}

void MValue::assign(std::string_view text) {
    clear();
    if (text.empty()) return;
    classify_number(text, int_digits_, sign_);
    // A new string is made, so copies sharing the old bytes keep them.
    text_ = std::make_shared<const std::string>(text);
}

namespace {

// The collation of two classified texts (sign 0 for a string).
int compare_classified(std::string_view a, int a_digits, int a_sign, std::string_view b, int b_digits,
                       int b_sign) {
    if ((a_sign != 0) != (b_sign != 0)) return a_sign != 0 ? -1 : 1;
    if (a_sign == 0) return compare_bytes(a, b);
    if (a_sign != b_sign) return a_sign;
    // With equally many integer digits, byte order is value order: "1.25" sorts before "1.3". The
    // sign reverses it for negatives.
    if (a_digits == b_digits) return compare_bytes(a, b) * a_sign;
    // Zero counts one integer digit, as "1" does, yet sorts below every
    // positive number ".5" included and above every negative one.
    if (a == "0") return -b_sign;
    if (b == "0") return a_sign;
    // More integer digits means a larger magnitude: "12" sorts after "9", but "-12" before "-9".
    return a_digits < b_digits ? -a_sign : a_sign;
}

}  // namespace

int MValue::compare(const MValue& other) const {
    return compare_classified(text(), int_digits_, sign_, other.text(), other.int_digits_, other.sign_);
}

int collate(std::string_view a, std::string_view b) {
    int a_digits, a_sign, b_digits, b_sign;
    classify_number(a, a_digits, a_sign);
    classify_number(b, b_digits, b_sign);
    return compare_classified(a, a_digits, a_sign, b, b_digits, b_sign);
}

}  // namespace zvk::mw
