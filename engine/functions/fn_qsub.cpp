// $QLENGTH and $QSUBSCRIPT: splitting and validating the text of a name
// reference (environment part, name, subscripts).
#include <cstring>

#include "engine/functions/fn_internal.h"
#include "engine/vm/vm.h"

namespace zvk::fn {

namespace {

struct Span {
    size_t from = 0, to = 0;   // [from, to) of the reference text
};

struct RefParts {
    bool has_env = false;
    Span env;                  // inside the brackets or bars
    Span name;
    int32_t subscripts = 0;
    Span wanted;               // the subscript asked for, quotes included
    bool found = false;
};

[[noreturn]] void bad_reference() { err_raise(err::SYNTX_5_12); }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_close(char c) { return c == ',' || c == ')'; }

// The position after the quoted string that begins at t[i] (a doubled
// quote stands for one inside it); a string left open is a bad reference.
size_t past_quoted(const char* t, size_t n, size_t i) {
    ++i;
    for (;;) {
        if (i >= n) bad_reference();
        if (t[i] == '"') {
            if (i + 1 < n && t[i + 1] == '"') {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
}

// Validates the whole text and notes where subscript `want` lies.
RefParts split_reference(const char* t, size_t n, int32_t want) {
    RefParts r;
    if (n == 0) bad_reference();
    size_t i = 0;
    if (t[0] == '^' && n > 1 && (t[1] == '[' || t[1] == '|')) {
        r.has_env = true;
        i = 2;
        r.env.from = i;
        for (;;) {
            if (i >= n) bad_reference();
            char c = t[i];
            if (c == ']' || c == '|') break;
            if (c == '"') {
                i = past_quoted(t, n, i);
                if (i >= n || (t[i] != ',' && t[i] != ']' && t[i] != '|')) bad_reference();
                continue;
            }
            if (c == ',') {
                ++i;
                if (i >= n || t[i] == ',' || t[i] == ']' || t[i] == '|') bad_reference();
                continue;
            }
            bad_reference();
        }
        r.env.to = i;
        ++i;   // the closing character
    } else {
        char c = t[0];
        if (!is_letter(c) && !is_digit(c) && c != '%' && c != '^') err_raise(err::SYNTX_2_4);
    }
    r.name.from = i;
    for (; i < n && t[i] != '('; ++i) {
        char c = t[i];
        if (is_letter(c) || is_digit(c)) continue;
        if (c == '%' && (i == 0 || t[i - 1] == ']' || t[i - 1] == '|' || t[i - 1] == '^')) continue;
        if (c == '$' && i == 1) continue;
        if (c == '^' && i == 0) continue;
        bad_reference();
    }
    r.name.to = i;
    if (i >= n) return r;

    // Subscripts: i is at "(".
    r.subscripts = 1;
    size_t sub_start = i + 1;
    bool point = false;
    ++i;
    for (;;) {
        if (i >= n) bad_reference();
        const char c = t[i];
        const char before = t[i - 1];
        const bool at_start = before == '(' || before == ',';
        const char after = i + 1 < n ? t[i + 1] : '\0';
        if (c == ')' || c == ',') {
            if (r.subscripts == want) {
                r.wanted = {sub_start, i};
                r.found = true;
            }
            if (c == ')') return r;
            if (i + 1 >= n || is_close(after)) bad_reference();
            ++r.subscripts;
            sub_start = i + 1;
            point = false;
            ++i;
            continue;
        }
        if (c == '"') {
            if (!at_start) bad_reference();
            i = past_quoted(t, n, i);
            if (i >= n || !is_close(t[i])) bad_reference();
            continue;
        }
        if (c >= '1' && c <= '9') {
            ++i;
            continue;
        }
        if (c == '-') {
            if (!at_start || i + 1 >= n || is_close(after)) bad_reference();
            ++i;
            continue;
        }
        if (c == '.') {
            if (point) bad_reference();
            point = true;
            ++i;
            continue;
        }
        if (c == '0') {
            if (point && (i + 1 >= n || is_close(after))) bad_reference();
            if (before == ',' && (i + 1 >= n || !is_close(after))) bad_reference();
            ++i;
            continue;
        }
        bad_reference();
    }
}

// Copies [from, to) of t onto the string stack, dropping the quotes of
// quoted strings (a doubled quote inside gives one).
void unquoted(mval* out, const char* t, size_t from, size_t to) {
    char* d = stap_push(to - from);
    size_t k = 0;
    for (size_t i = from; i < to; ++i) {
        if (t[i] != '"') {
            d[k++] = t[i];
            continue;
        }
        // A quoted string: its characters up to the closing quote.
        for (++i; i < to; ++i) {
            if (t[i] == '"') {
                if (i + 1 < to && t[i + 1] == '"') {
                    d[k++] = '"';
                    ++i;
                    continue;
                }
                break;
            }
            d[k++] = t[i];
        }
    }
    stap = d + k;
    out->set_str(d, uint16_t(k), MF_STORE_STAP);
}

}  // namespace

int32_t fn_qlength(uint16_t) {
    mval ref;
    opnd_str(&ref);
    return split_reference(ref.str, ref.len, 0).subscripts;
}

void fn_qsubscript(uint16_t, mval* out) {
    mval ref;
    opnd_str(&ref);
    int32_t n = opnd_int();
    if (stap > stap_limit) err_raise(err::STKOV_6_5);
    const RefParts r = split_reference(ref.str, ref.len, n);
    const char* t = ref.str;
    if (n == -1) {
        if (!r.has_env) return empty_string(out);
        return unquoted(out, t, r.env.from, r.env.to);
    }
    if (n == 0) {
        const size_t len = r.name.to - r.name.from;
        char* d = stap_push(len + (r.has_env ? 1 : 0));
        char* w = d;
        if (r.has_env) *w++ = '^';
        if (len) std::memcpy(w, t + r.name.from, len);
        out->set_str(d, uint16_t(w + len - d), MF_STORE_STAP);
        return;
    }
    if (n < -1 || !r.found) return empty_string(out);
    unquoted(out, t, r.wanted.from, r.wanted.to);
}

}  // namespace zvk::fn
