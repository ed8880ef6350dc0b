// A library for the external-call tests: functions of each argument layout
// the default gate passes, called by name or by address.
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" {

int32_t xt_calls = 0;  // counts every call of xt_mark

int32_t xt_none() { return 42; }

int32_t xt_mark() { return ++xt_calls; }

// Each argument weighted by its position: a word out of place changes the sum.
int32_t xt_weigh5(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
    return a + 2 * b + 3 * c + 4 * d + 5 * e;
}

int32_t xt_weigh7(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g) {
    return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g;
}

int32_t xt_weigh10(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g, int32_t h,
                   int32_t i, int32_t j) {
    return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h + 9 * i + 10 * j;
}

// A byte result with more bits set than a byte holds: only the low byte counts.
int32_t xt_wide_byte() { return 0x1FF; }

double xt_half(int32_t v) { return v / 2.0; }

float xt_third(int32_t v) { return float(v) / 3.0f; }

// Mixed by-value and by-address arguments, as typed calls pass them.
double xt_mix(int8_t small, double d, const char* text, float f, int16_t mid) {
    return small + d + double(std::strlen(text)) * 1000 + double(f) + mid * 100000.0;
}

// Whole numbers of each width and an address, weighted by position, as the
// system's own packages take them; and an address as the result.
int32_t xt_ints(int8_t a, int16_t b, int32_t c, const char* text, int32_t d, int32_t e) {
    return a + 10 * b + 1000 * c + 100 * int32_t(std::strlen(text)) + 7 * d + 3 * e;
}

const char* xt_name() { return "xt"; }

// Writes its output argument.
int32_t xt_fill(char* out, int32_t n) {
    for (int32_t i = 0; i < n; ++i) out[i] = char('a' + i);
    out[n] = 0;
    return n;
}
}

// Functions that end the process the way a faulty library does.
extern "C" {

int32_t xt_fault() {
    std::raise(SIGSEGV);
    return 0;
}

int32_t xt_abort() { std::abort(); }
}
