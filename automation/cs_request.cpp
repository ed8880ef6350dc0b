// The client server's request reader and global reference check.
#include "automation/cs_request.h"

namespace zvk::cs {

// Reads one client request from a byte buffer and checks global reference texts. Reader works from
// the start of the bytes with one position, and its steps are called in wire order: code, count,
// then the plain fields, or a routine and its arguments. A step that returns false has either set
// an error or noted how many bytes it needs, and run() turns that into the Outcome. Nothing is
// kept between calls, so a longer buffer is read again from its first byte. The reference
// functions are separate scanners: one rebuilds M code from checked pieces, the other splits a
// simple reference into name and subscripts.
bool is_call(std::string_view code) { return code == "D" || code == "DD" || code == "DE"; }

namespace {

constexpr uint32_t kRun = 0xFFFFFFFFu;   // a run of empty fields, or a sparse array without a top

// The length bounds matter as much as the digits: callers pass at most 9 as hi, which keeps
// number() within int32_t. With lo at 1 an empty text fails.
bool digits(std::string_view v, size_t lo, size_t hi) {
    if (v.size() < lo || v.size() > hi) return false;
    for (char c : v)
        if (c < '0' || c > '9') return false;
    return true;
}

// The caller must have checked the text first, since nothing here looks for other characters or
// overflow. "-12" gives -12, and an empty text gives 0.
int32_t number(std::string_view v) {
    int32_t n = 0;
    bool minus = !v.empty() && v[0] == '-';
    for (char c : v.substr(minus ? 1 : 0)) n = n * 10 + (c - '0');
    return minus ? -n : n;
}

// Serves one request and is then thrown away. Its steps return false both for an error and for too
// few bytes; error_ tells the two apart, so a step that refuses input must go through fail().
class Reader {
public:
    Reader(std::string_view bytes, bool logged_in, Request* out, const Limits& limits)
        : b_(bytes), in_(logged_in), r_(out), lim_(limits), build_(out != nullptr) {}

    Outcome run() {
        // The steps write to *r_ without testing for null, so a check without a caller's request
        // needs this stand-by object.
        if (!build_) r_ = &scratch_;
        *r_ = Request();
        Outcome o;
        if (request()) {
            o.state = Read::kReady;
            o.used = at_;
        } else if (error_) {
            o.state = Read::kError;
            o.error = error_;
        } else {
            // No error and not finished means that take() ran out of bytes, so want_ has been set.
            o.want = want_;
        }
        return o;
    }

private:
    std::string_view b_;
    // Never passes b_.size(), which keeps the subtraction in take() from wrapping round.
    size_t at_ = 0;
    bool in_;
    Request* r_;
    const Limits& lim_;
    // Without a request to fill the bytes are only checked: nothing is
    // copied, so that checking a request that comes in many pieces again
    // at each piece costs little.
    bool build_;
    Request scratch_;
    const char* error_ = nullptr;
    // Counted from the start of the request, not from at_: with 10 bytes read and a 4-byte length
    // next, it is 14.
    size_t want_ = 0;
    uint64_t total_ = 0;
    // Runs on over all sparse arguments of the request, while the node count in sparse() starts
    // again with each one.
    uint64_t built_ = 0;

    bool fail(const char* e) {
        error_ = e;
        return false;
    }

    // On too few bytes at_ stays where it was and *out is not set. The view points into the
    // caller's buffer, so what must outlive the buffer has to be copied.
    bool take(size_t n, std::string_view* out) {
        if (b_.size() - at_ < n) {
            want_ = at_ + n;
            return false;
        }
        *out = b_.substr(at_, n);
        at_ += n;
        return true;
    }

    // Big-endian: the bytes 0, 0, 1, 2 give 258. These bytes are not counted here, because count()
    // adds 4 for a field's length.
    bool word(uint32_t* v, size_t n = 4) {
        std::string_view w;
        if (!take(n, &w)) return false;
        *v = 0;
        for (char c : w) *v = *v << 8 | uint8_t(c);
        return true;
    }

    // The request's running size: each field or raw piece counts its
    // bytes and 4.
    bool count(size_t n) {
        total_ += n + 4;
        return total_ <= lim_.total || fail("MXSTR");
    }

    // A field, or (*run true) a run of *runs empty fields.
    bool field_or_run(std::string_view* v, bool* run, uint32_t* runs) {
        uint32_t n;
        if (!word(&n)) return false;
        *run = n == kRun;
        if (*run) return word(runs);
        // Tested before the bytes are taken; otherwise a too large length would be answered with a
        // wait for more bytes instead of an error.
        if (n > lim_.field) return fail("MXSTR");
        return take(n, v) && count(n);
    }

    // A field where a run cannot stand.
    bool field(std::string_view* v) {
        bool run;
        uint32_t runs;
        if (!field_or_run(v, &run, &runs)) return false;
        return !run || fail("SYNTX");
    }

    // n raw bytes of a sparse array.
    bool raw(size_t n, std::string_view* v) { return take(n, v) && count(n); }
    // Unlike word(), this counts as a piece of its own: a 4-byte number adds 8 to the running size
    // and a 2-byte one adds 6.
    bool raw_word(uint32_t* v, size_t n = 4) {
        std::string_view w;
        if (!raw(n, &w)) return false;
        *v = 0;
        for (char c : w) *v = *v << 8 | uint8_t(c);
        return true;
    }

    bool request() {
        std::string_view v;
        if (!field(&v)) return false;
        r_->code.assign(v);
        // Tested as soon as the code field is whole, so a client that is not logged in is refused
        // without waiting for its count.
        if (!in_ && v != "L") return fail("PASSWD");
        if (!field(&v)) return false;
        // digits() has to come first: it makes number() valid, and five digits can still say
        // 99999, which the second test refuses.
        if (!digits(v, 1, 5) || number(v) > 20001) return fail("SYNTX");
        const int32_t n = number(v);
        if (!in_ && n != 10) return fail("PASSWD");
        r_->count = n;
        if (!is_call(r_->code)) {
            for (int32_t k = 0; k < n; ++k) {
                if (!field(&v)) return false;
                if (build_) r_->fields.emplace_back(v);
            }
            return true;
        }
        // A call's count is the routine plus two for each argument, so it is odd: 5 means a
        // routine and two arguments. An array still counts as two, however many fields follow its
        // type.
        if (n < 1 || n % 2 == 0) return fail("SYNTX");
        if (uint32_t(n - 1) / 2 > lim_.args) return fail("MXSTR");
        if (!field(&v)) return false;
        r_->routine.assign(v);
        for (int32_t k = 1; k < n; k += 2)
            if (!argument()) return false;
        return true;
    }

    bool argument() {
        std::string_view v;
        if (!field(&v)) return false;
        // The sign is set aside for the digit check, but number() gets the whole text: "-4"
        // becomes type -4 and is read as a plain value, not as an array.
        const bool minus = !v.empty() && v[0] == '-';
        if (!digits(v.substr(minus ? 1 : 0), 1, 5)) return fail("SYNTX");
        r_->args.emplace_back();
        // The reference stays good while the argument is filled, because args does not grow again
        // until the next argument.
        Arg& a = r_->args.back();
        a.type = number(v);
        if (a.type == 4 || a.type == 5) return array(&a);
        if (a.type == 8 || a.type == 9) return sparse(&a);
        if (!field(&v)) return false;
        a.value.assign(v);
        return true;
    }

    // The dimension count, each dimension's element count, then the
    // elements, the first index varying fastest; runs of empty elements
    // may stand among them.
    bool array(Arg* a) {
        std::string_view v;
        if (!field(&v)) return false;
        if (!digits(v, 1, 2) || number(v) < 1 || number(v) > 16) return fail("SYNTX");
        const int32_t dims = number(v);
        uint64_t elements = 1;
        for (int32_t d = 0; d < dims; ++d) {
            if (!field(&v)) return false;
            if (!digits(v, 1, 9)) return fail("SYNTX");
            a->counts.push_back(number(v));
            elements *= uint64_t(number(v));
            // Tested after each factor, so the product stays small enough for 64 bits: at the
            // default limit it is at most 100000 times 999999999. A dimension of 0 makes the
            // product 0, and no elements are read.
            if (elements > lim_.nodes) return fail("MXSTR");
        }
        for (uint64_t i = 0; i < elements;) {
            bool run;
            uint32_t runs;
            if (!field_or_run(&v, &run, &runs)) return false;
            if (run) {
                // A run must move forward and end inside the array. With 6 elements and i at 2, a
                // run of 4 ends exactly at 6 and a run of 5 is refused.
                if (runs < 1 || i + runs > elements) return fail("SYNTX");
                i += runs;
                continue;
            }
            // Empty elements are left out but still use up an index, so the stored index, not the
            // place in the vector, tells where an element belongs.
            if (build_ && !v.empty()) a->elements.emplace_back(uint32_t(i), std::string(v));
            ++i;
        }
        return true;
    }

    // A raw block: the top value (or the length 2**32-1 for none), then
    // nodes, each the length of its new subscript bytes, the count of bytes
    // it shares with the text before it, the new bytes, and its value as a
    // length and bytes; a node of no new bytes sharing none ends it.
    bool sparse(Arg* a) {
        std::string_view v;
        uint32_t n;
        if (!raw_word(&n)) return false;
        if (n != kRun) {
            if (n > lim_.field) return fail("MXSTR");
            if (!raw(n, &v)) return false;
            a->has_top = true;
            a->top.assign(v);
        }
        // Kept apart from the nodes because a mere check stores none, yet must still refuse a node
        // that shares more than the text before it has. It starts at 0, so the first node can
        // share nothing.
        size_t before = 0;   // the length of the text before
        for (uint64_t count = 0;; ++count) {
            uint32_t added, shared, len;
            if (!raw_word(&added)) return false;
            if (added > lim_.field) return fail("MXSTR");
            if (!raw_word(&shared, 2)) return false;
            // Stands before the node limit, so an array of exactly lim_.nodes nodes can still be
            // ended.
            if (shared == 0 && added == 0) return true;
            if (shared > before) return fail("SYNTX");
            // Counts the full text, not just the bytes sent: a node sharing 1000 bytes and adding
            // 2 costs 1002, as that is what building it takes.
            built_ += uint64_t(shared) + added;
            if (uint64_t(shared) + added > lim_.field || built_ > lim_.build || count >= lim_.nodes)
                return fail("MXSTR");
            std::string_view fresh, value;
            if (added > 0 && !raw(added, &fresh)) return false;
            if (!raw_word(&len)) return false;
            if (len > lim_.field) return fail("MXSTR");
            if (len > 0 && !raw(len, &value)) return false;
            before = shared + added;
            if (!build_) continue;
            SparseNode node;
            // After "1,10", a node that shares 2 bytes and adds "2" becomes "1,2".
            if (!a->nodes.empty()) node.subs.assign(a->nodes.back().subs, 0, shared);
            node.subs.append(fresh);
            node.value.assign(value);
            a->nodes.push_back(std::move(node));
        }
    }
};

bool alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Quoted texts or integers separated by commas up to the closing byte z,
// from *at; *at moves past z.  "" when they are not.
std::string_view items(std::string_view t, size_t* at, char z) {
    const size_t start = *at;
    enum { kItem, kText, kQuote, kInteger, kSign } s = kItem;
    while (*at < t.size()) {
        const char c = t[(*at)++];
        const bool digit = c >= '0' && c <= '9';
        switch (s) {
        case kItem:
            if (c == '"') s = kText;
            else if (digit) s = kInteger;
            else if (c == '-') s = kSign;
            else return {};
            break;
        case kText:
            if (c == '"') s = kQuote;
            break;
        // A quote inside a text may end it or be the first of a doubled pair; the next byte
        // decides, and a second quote goes back into the text.
        case kQuote:
            if (c == '"') s = kText;
            else if (c == ',') s = kItem;
            else if (c == z) return t.substr(start, *at - 1 - start);
            else return {};
            break;
        case kSign:
            if (!digit) return {};
            s = kInteger;
            break;
        case kInteger:
            if (c == ',') s = kItem;
            else if (c == z) return t.substr(start, *at - 1 - start);
            else if (!digit) return {};
            break;
        }
    }
    return {};
}

}  // namespace

Outcome read_request(std::string_view bytes, bool logged_in, Request* out, const Limits& limits) {
    return Reader(bytes, logged_in, out, limits).run();
}

// Takes environment, name and subscripts in turn and builds the code from those pieces: (1,2)
// becomes ^(1,2). An empty view stands for a part that is absent, which works because items()
// never returns an empty list as valid.
std::string global_ref_code(std::string_view t) {
    size_t at = 0;
    std::string_view env, name, subs;
    if (!t.empty() && t[0] == '[') {
        at = 1;
        env = items(t, &at, ']');
        if (env.empty()) return {};
    }
    const size_t name_at = at;
    if (at < t.size() && t[at] == '%') ++at;
    while (at < t.size() && alnum(t[at])) ++at;
    name = t.substr(name_at, at - name_at);
    if (name.empty() && !env.empty()) return {};
    if (name.size() > 31) return {};
    if (at < t.size() && t[at] == '(') {
        ++at;
        subs = items(t, &at, ')');
        if (subs.empty()) return {};
    }
    // The result is built from the pieces, so without this test X(1)Y would pass as ^X(1).
    if (at != t.size()) return {};
    if (name.empty() && subs.empty()) return {};
    std::string code = "^";
    if (!env.empty()) {
        code += '[';
        code += env;
        code += ']';
    }
    code += name;
    if (!subs.empty()) {
        code += '(';
        code += subs;
        code += ')';
    }
    return code;
}

namespace {

bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A name of 1 to 8 characters from *at: "%" or a letter, then letters and
// digits.
bool plain_name(std::string_view t, size_t* at) {
    const size_t start = *at;
    if (*at >= t.size() || !(t[*at] == '%' || letter(t[*at]))) return false;
    ++*at;
    while (*at < t.size() && alnum(t[*at])) ++*at;
    return *at - start <= 8;
}

// A canonic integer of 1 to 9 digits.
bool plain_integer(std::string_view v, int32_t* n) {
    const bool minus = !v.empty() && v[0] == '-';
    const std::string_view d = v.substr(minus ? 1 : 0);
    // Refuses "", "-", "007" and "-0", which are not canonic. The limit of nine digits keeps the
    // value, at most 999999999, inside int32_t.
    if (d.empty() || d.size() > 9 || (d[0] == '0' && (d.size() > 1 || minus))) return false;
    if (!digits(d, 1, 9)) return false;
    *n = number(v);
    return true;
}

}  // namespace

// X("a""b",-5) gives the name X, the text a"b and the number -5. On false the name and subscripts
// may be partly filled, so the caller must not use them.
bool plain_global_ref(std::string_view t, std::string* name, std::vector<PlainSub>* subs) {
    size_t at = 0;
    if (!plain_name(t, &at) || (at == 1 && t[0] == '%')) return false;
    name->assign(t.substr(0, at));
    subs->clear();
    if (at == t.size()) return true;
    if (t[at] != '(' || t.back() != ')') return false;
    ++at;
    // The place of the last ")", which the scan must reach exactly. A quoted text that is still
    // open there fails.
    const size_t end = t.size() - 1;
    for (;;) {
        PlainSub s;
        if (at < end && t[at] == '"') {
            ++at;
            for (;;) {
                if (at >= end) return false;
                const char c = t[at++];
                // Bytes from 128 up are refused whether char is signed or not: they are either
                // below 32 or above 126.
                if (c < 32 || c > 126) return false;
                if (c != '"') {
                    s.text += c;
                    continue;
                }
                if (at < end && t[at] == '"') {
                    s.text += '"';
                    ++at;
                    continue;
                }
                break;
            }
        } else {
            size_t stop = at;
            while (stop < end && t[stop] != ',') ++stop;
            // Also refuses X() and X(1,), where the piece between the separators is empty.
            if (!plain_integer(t.substr(at, stop - at), &s.number)) return false;
            s.integer = true;
            at = stop;
        }
        subs->push_back(std::move(s));
        if (at == end) return true;
        if (t[at] != ',') return false;
        ++at;
    }
}

bool plain_local_name(std::string_view name) {
    size_t at = 0;
    if (!plain_name(name, &at) || at != name.size()) return false;
    // plain_name() has shown the name is not empty, and a name shorter than six characters simply
    // cannot match the prefix.
    return name.substr(0, 6) != "%zvkcs" && name != "%";
}

}  // namespace zvk::cs
