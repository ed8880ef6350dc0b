// The formula language: a recursive-descent parser into a tree, and its
// evaluation over the fields of the current row.
#include "controls/report/engine/formula.h"

#include <strings.h>
#include <unicode/ustring.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/host_codepage.h"

namespace zvk::prneng {

// Parses formula text into a tree once, so that it can be evaluated row after row without reading
// the text again. Formula::parse builds nodes of this type through the parser and keeps the tree
// in root_. evaluate walks that tree with a fresh evaluator, which asks the caller's two lookups
// for field values and for other formulas by name. Null travels through the walk as a value of its
// own, while an error stops the work and the first message recorded is the one returned. select
// puts the rule for keeping a row on top, and dates are carried as day numbers that the two
// functions at the end make and take apart.
struct FormulaNode {
    enum op_t {
        kLiteral, kField, kNamed, kNeg, kNot, kAnd, kOr, kAdd, kSub, kMul, kDiv, kMod,
        kConcat, kEq, kNe, kLt, kLe, kGt, kGe, kCall,
    } op = kLiteral;
    FormulaValue value;  // kLiteral
    std::string name;    // kField, kNamed, kCall (the function, lower case)
    // Operands from left to right: one for kNeg and kNot, two for the binary operators. For kCall
    // the parser has already checked the number, so the evaluator indexes them without a test.
    std::vector<std::unique_ptr<FormulaNode>> args;
};

namespace {

// The parser allows this many levels and the evaluator four times as many. Both recurse on the
// call stack, so the limit must stay well within what the stack can hold.
constexpr int kMaxDepth = 200;  // nesting and formula-to-formula references

// Compares names without regard to letter case. The sizes are compared first because the views
// need not end in a zero byte.
bool same(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Texts are UTF-8; the text functions count, cut and change case by
// characters.  A byte that starts no valid sequence is a character of its
// own and is kept as it stands.

// A run of valid UTF-8 in upper or lower case by the full mappings of the
// character set (a German sharp s becomes "SS", a final sigma its own
// lower form); false when the converter refuses it.
bool map_case(std::string_view piece, bool upper, std::string* out) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t n16 = 0;
    // One UTF-16 unit per byte is enough room: characters of one to three bytes take one unit,
    // those of four bytes take two.
    std::u16string wide(piece.size(), u'\0');
    u_strFromUTF8(reinterpret_cast<UChar*>(wide.data()), int32_t(wide.size()), &n16, piece.data(),
                  int32_t(piece.size()), &status);
    if (U_FAILURE(status)) return false;
    // A full mapping makes at most three characters of one.
    std::u16string mapped(size_t(n16) * 3 + 1, u'\0');
    auto* to = reinterpret_cast<UChar*>(mapped.data());
    const auto* from = reinterpret_cast<const UChar*>(wide.data());
    // The empty locale name asks ICU for its language-neutral rules, so the result does not change
    // with the language set on the machine.
    int32_t m = upper ? u_strToUpper(to, int32_t(mapped.size()), from, n16, "", &status)
                      : u_strToLower(to, int32_t(mapped.size()), from, n16, "", &status);
    if (U_FAILURE(status)) return false;
    // A UTF-16 unit needs at most three bytes in UTF-8, since a surrogate pair spends two units on
    // four bytes. The extra byte leaves room for the closing zero.
    std::string back(size_t(m) * 3 + 1, '\0');
    int32_t n8 = 0;
    u_strToUTF8(back.data(), int32_t(back.size()), &n8, to, m, &status);
    if (U_FAILURE(status)) return false;
    back.resize(size_t(n8));
    *out += back;
    return true;
}

// The whole text in upper or lower case.  Each run of valid UTF-8 is
// mapped as one piece, so a mapping that looks at its neighbours sees
// them; a byte of no valid sequence stays as it is.
std::string change_case(std::string_view t, bool upper) {
    std::string out;
    out.reserve(t.size());
    size_t at = 0;
    while (at < t.size()) {
        size_t run = at;
        char32_t cp = 0;
        while (run < t.size()) {
            size_t k = host_utf8_step(t, run, &cp);
            // Both tests are needed: a genuine U+FFFD in the text takes three bytes and belongs to
            // the run, while a broken byte gives the same code point with a step of one.
            if (cp == 0xFFFD && k == 1) break;
            run += k;
        }
        if (run > at) {
            std::string_view piece = t.substr(at, run - at);
            // A piece the converter refuses is kept in its original case, so no text is lost.
            if (!map_case(piece, upper, &out)) out += piece;
            at = run;
        }
        if (at < t.size()) out += t[at++];  // a byte of no valid sequence
    }
    return out;
}

// Each grammar level is a method that calls the next tighter one: or, and, not, comparison, then +
// - &, then * / mod, unary minus, and single values. A null node means failure, with the reason in
// error, and the callers pass it up at once. Blanks are skipped before a symbol or word is tested,
// not after it.
struct parser {
    std::string_view s;
    size_t at = 0;
    int depth = 0;
    std::string error;

    // Keeps the first message, which comes from the innermost place that failed, and ignores later
    // ones. The position counts bytes from 1: for "1 +" the value is expected at offset 3,
    // reported as character 4.
    bool fail(const std::string& what) {
        if (error.empty()) {
            error = what;
            error += " at character ";
            error += std::to_string(at + 1);
            error += ".";
        }
        return false;
    }
    void blanks() {
        while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at]))) ++at;
    }
    // Takes a keyword in any letter case, but only as a whole word: "or" is not taken from the
    // start of "order". When it does not match, at has moved past blanks and nothing else.
    bool word_at(std::string_view w) {
        blanks();
        if (s.size() - at < w.size() || !same(s.substr(at, w.size()), w)) return false;
        size_t end = at + w.size();
        if (end < s.size() && (std::isalnum(static_cast<unsigned char>(s[end])) || s[end] == '_'))
            return false;
        at = end;
        return true;
    }
    // Takes a symbol without looking at what follows it, so a caller must try "<=" before "<".
    bool sym(std::string_view w) {
        blanks();
        if (s.substr(at, w.size()) != w) return false;
        at += w.size();
        return true;
    }
    using node = std::unique_ptr<FormulaNode>;
    // Takes ownership of the operands and adds those that are not null in order, so one function
    // serves leaves, unary and binary nodes.
    node make(FormulaNode::op_t op, node a = nullptr, node b = nullptr) {
        auto n = std::make_unique<FormulaNode>();
        n->op = op;
        if (a) n->args.push_back(std::move(a));
        if (b) n->args.push_back(std::move(b));
        return n;
    }

    // Entry for a whole formula, a bracketed part and a call's argument. Nesting has to pass
    // through here, negation() or unary(), so counting in these three bounds the recursion. The
    // count is not restored after an error, because the parse ends there.
    node expr() {
        if (++depth > kMaxDepth) {
            fail("The formula is nested too deeply");
            return nullptr;
        }
        node n = disj();
        --depth;
        return n;
    }
    // Loops instead of recursing, so operators of one level group from the left and a long row of
    // them does not use up depth. conj(), sum() and product() follow the same pattern.
    node disj() {
        node a = conj();
        while (a && word_at("or")) {
            node b = conj();
            if (!b) return nullptr;
            a = make(FormulaNode::kOr, std::move(a), std::move(b));
        }
        return a;
    }
    node conj() {
        node a = negation();
        while (a && word_at("and")) {
            node b = negation();
            if (!b) return nullptr;
            a = make(FormulaNode::kAnd, std::move(a), std::move(b));
        }
        return a;
    }
    // "not" binds looser than a comparison, so "not {A} = 1" denies the whole comparison. Repeated
    // "not" recurses and is therefore counted against the depth.
    node negation() {
        if (word_at("not")) {
            if (++depth > kMaxDepth) {
                fail("The formula is nested too deeply");
                return nullptr;
            }
            node a = negation();
            --depth;
            return a ? make(FormulaNode::kNot, std::move(a)) : nullptr;
        }
        return comparison();
    }
    node comparison() {
        node a = sum();
        if (!a) return nullptr;
        // The two-character operators stand first. With "<" ahead of "<>", the text "a <> b" would
        // be cut after "<" and the ">" left where a value is expected.
        static const std::pair<const char*, FormulaNode::op_t> ops[] = {
            {"<>", FormulaNode::kNe}, {"<=", FormulaNode::kLe}, {">=", FormulaNode::kGe},
            {"=", FormulaNode::kEq},  {"<", FormulaNode::kLt},  {">", FormulaNode::kGt}};
        for (auto& [t, op] : ops) {
            // At most one comparison is taken per level: in "1 < 2 < 3" the second "<" is left
            // over and parse() reports it as unexpected text. Brackets are needed to compare the
            // result of a comparison.
            if (sym(t)) {
                node b = sum();
                return b ? make(op, std::move(a), std::move(b)) : nullptr;
            }
        }
        return a;
    }
    // "+", "-" and "&" share one level and group from the left: 10 - 3 - 2 is 5. 1 + 2 & "x" gives
    // "3x", but "x" & 1 + 2 adds a number to a text and fails in evaluation.
    node sum() {
        node a = product();
        while (a) {
            FormulaNode::op_t op;
            if (sym("+")) op = FormulaNode::kAdd;
            else if (sym("-")) op = FormulaNode::kSub;
            else if (sym("&")) op = FormulaNode::kConcat;
            else break;
            node b = product();
            if (!b) return nullptr;
            a = make(op, std::move(a), std::move(b));
        }
        return a;
    }
    node product() {
        node a = unary();
        while (a) {
            FormulaNode::op_t op;
            if (sym("*")) op = FormulaNode::kMul;
            else if (sym("/")) op = FormulaNode::kDiv;
            else if (word_at("mod")) op = FormulaNode::kMod;
            else break;
            node b = unary();
            if (!b) return nullptr;
            a = make(op, std::move(a), std::move(b));
        }
        return a;
    }
    // The minus binds tighter than "*", so -2 * 3 is (-2) * 3.
    node unary() {
        if (sym("-")) {
            if (++depth > kMaxDepth) {
                fail("The formula is nested too deeply");
                return nullptr;
            }
            node a = unary();
            --depth;
            return a ? make(FormulaNode::kNeg, std::move(a)) : nullptr;
        }
        return primary();
    }
    node primary() {
        blanks();
        if (at >= s.size()) {
            fail("A value is missing");
            return nullptr;
        }
        char c = s[at];
        // Brackets leave no node of their own; the shape of the tree alone carries the grouping.
        if (c == '(') {
            ++at;
            node a = expr();
            if (!a) return nullptr;
            if (!sym(")")) {
                fail("\")\" is missing");
                return nullptr;
            }
            return a;
        }
        if (c == '"' || c == '\'') {
            ++at;
            std::string t;
            while (true) {
                if (at >= s.size()) {
                    fail("A text has no closing quote");
                    return nullptr;
                }
                if (s[at] == c) {
                    // A doubled quote stands for one quote inside the text, so 'it''s' reads as
                    // it's. The other kind of quote needs no doubling.
                    if (at + 1 < s.size() && s[at + 1] == c) {
                        t += c;
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                t += s[at++];
            }
            node n = make(FormulaNode::kLiteral);
            n->value.kind = FormulaValue::kText;
            n->value.text = std::move(t);
            return n;
        }
        // Accepts "5", "5.", ".5" and "1.25", with no sign and no exponent. In "1.2.3" the number
        // ends after "1.2" and the rest is reported as unexpected text.
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            size_t start = at;
            while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) ++at;
            if (at < s.size() && s[at] == '.') {
                ++at;
                while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) ++at;
            }
            // Copied because strtod needs a closing zero, and cut to the digits just scanned so
            // that it cannot read further into the formula.
            std::string digits(s.substr(start, at - start));
            if (digits == ".") {
                fail("A number has no digits");
                return nullptr;
            }
            node n = make(FormulaNode::kLiteral);
            n->value.kind = FormulaValue::kNumber;
            n->value.number = std::strtod(digits.c_str(), nullptr);
            return n;
        }
        if (c == '{') {
            // Everything up to the next "}" is the name, blanks and punctuation included.
            size_t close = s.find('}', at);
            if (close == std::string_view::npos) {
                fail("A field name has no closing \"}\"");
                return nullptr;
            }
            std::string_view name = s.substr(at + 1, close - at - 1);
            at = close + 1;
            node n;
            // "{@Total}" refers to another formula and is stored as "Total". Whether it exists is
            // asked only during evaluation, so formulas can be parsed in any order.
            if (!name.empty() && name[0] == '@') {
                n = make(FormulaNode::kNamed);
                name.remove_prefix(1);
            } else {
                n = make(FormulaNode::kField);
                // Only the part after the last dot is kept: "{Orders.Date}" looks up "Date", so
                // fields of the same name in two tables are not told apart here.
                size_t dot = name.rfind('.');
                if (dot != std::string_view::npos) name.remove_prefix(dot + 1);
            }
            if (name.empty()) {
                fail("A field name is empty");
                return nullptr;
            }
            n->name = std::string(name);
            return n;
        }
        if (std::isalpha(static_cast<unsigned char>(c))) {
            size_t start = at;
            while (at < s.size() && (std::isalnum(static_cast<unsigned char>(s[at])) || s[at] == '_'))
                ++at;
            std::string word(s.substr(start, at - start));
            // Lower case here lets the evaluator compare function names exactly.
            for (char& ch : word) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            if (word == "true" || word == "false") {
                node n = make(FormulaNode::kLiteral);
                n->value.kind = FormulaValue::kBoolean;
                n->value.boolean = word == "true";
                return n;
            }
            static const char* const functions[] = {
                "date", "uppercase", "lowercase", "trim", "length", "totext", "tonumber",
                "left", "right", "mid", "year", "month", "day", "isnull"};
            bool known = false;
            for (const char* f : functions) known = known || word == f;
            if (!known) {
                // Goes back to the start of the word so that the message gives the place where the
                // name begins.
                at = start;
                fail("Unknown name \"" + std::string(s.substr(start, word.size())) + "\"");
                return nullptr;
            }
            if (!sym("(")) {
                fail("\"(\" is missing after " + word);
                return nullptr;
            }
            node n = make(FormulaNode::kCall);
            n->name = word;
            // An empty argument list passes here and is refused by the count below, since every
            // function takes at least one argument.
            if (!sym(")")) {
                while (true) {
                    node a = expr();
                    if (!a) return nullptr;
                    n->args.push_back(std::move(a));
                    if (sym(")")) break;
                    if (!sym(",")) {
                        fail("\",\" or \")\" is missing");
                        return nullptr;
                    }
                }
            }
            // One argument is the rule and the exceptions are listed below. The evaluator's call()
            // reads its arguments by position and relies on this check, so a new function needs
            // its entry both here and in the list of known names.
            size_t want_min = 1, want_max = 1;
            if (word == "date") want_min = want_max = 3;
            else if (word == "left" || word == "right") want_min = want_max = 2;
            else if (word == "mid") want_min = 2, want_max = 3;
            if (n->args.size() < want_min || n->args.size() > want_max) {
                fail("Wrong number of arguments to " + word);
                return nullptr;
            }
            return n;
        }
        fail("Unexpected character");
        return nullptr;
    }
};

// One evaluation of one formula. It only refers to the lookups, which must outlive it. Formulas
// reached by name run in the same evaluator and share its depth and its error.
struct evaluator {
    const Formula::FieldLookup& fields;
    const Formula::FormulaLookup& formulas;
    std::string error;
    int depth = 0;

    bool fail(const std::string& what) {
        if (error.empty()) error = what;
        return false;
    }
    static FormulaValue boolean(bool b) {
        FormulaValue v;
        v.kind = FormulaValue::kBoolean;
        v.boolean = b;
        return v;
    }
    static FormulaValue number(double d) {
        FormulaValue v;
        v.kind = FormulaValue::kNumber;
        v.number = d;
        return v;
    }
    static FormulaValue text(std::string t) {
        FormulaValue v;
        v.kind = FormulaValue::kText;
        v.text = std::move(t);
        return v;
    }
    // The text form used by "&" and ToText. Dates come out as year-month-day with leading zeros,
    // and null as an empty text.
    static std::string as_text(const FormulaValue& v) {
        switch (v.kind) {
        case FormulaValue::kText: return v.text;
        case FormulaValue::kBoolean: return v.boolean ? "True" : "False";
        case FormulaValue::kDate: {
            int y, m, d;
            day_to_date(int64_t(v.number), &y, &m, &d);
            char b[32];
            std::snprintf(b, sizeof b, "%04d-%02d-%02d", y, m, d);
            return b;
        }
        case FormulaValue::kNumber: {
            // Fifteen significant digits hide the rounding of binary fractions, so 0.1 + 0.2 shows
            // as 0.3. Whole numbers get no decimal point.
            char b[64];
            std::snprintf(b, sizeof b, "%.15g", v.number);
            return b;
        }
        default: return "";
        }
    }

    // Every step down the tree passes through here, including the step into another formula. Two
    // formulas that name each other therefore fail after 800 levels instead of exhausting the
    // stack.
    bool eval(const FormulaNode& n, FormulaValue* out) {
        if (++depth > kMaxDepth * 4) return fail("The formulas refer to each other without end.");
        bool ok = eval_inner(n, out);
        --depth;
        return ok;
    }
    bool eval_inner(const FormulaNode& n, FormulaValue* out) {
        using K = FormulaValue;
        switch (n.op) {
        case FormulaNode::kLiteral: *out = n.value; return true;
        case FormulaNode::kField:
            if (!fields(n.name, out)) return fail("Unknown field \"" + n.name + "\".");
            return true;
        case FormulaNode::kNamed: {
            // The caller may pass no formula lookup at all; any "@" name is then unknown.
            const Formula* f = formulas ? formulas(n.name) : nullptr;
            if (!f) return fail("Unknown formula \"@" + n.name + "\".");
            // A formula that holds no tree counts as true, the same as in evaluate().
            if (!f->root()) {
                *out = boolean(true);
                return true;
            }
            return eval(*f->root(), out);
        }
        case FormulaNode::kAnd:
        case FormulaNode::kOr: {
            FormulaValue a, b;
            // Both sides are evaluated even when the first one decides, so an error on the right
            // fails the formula whatever the left gives.
            if (!eval(*n.args[0], &a) || !eval(*n.args[1], &b)) return false;
            for (auto* v : {&a, &b})
                if (v->kind != K::kNull && v->kind != K::kBoolean)
                    return fail("\"and\" and \"or\" take true or false.");
            bool is_and = n.op == FormulaNode::kAnd;
            bool decisive = !is_and;  // false decides an and, true an or
            // A deciding value wins over null: null and false is false, null or true is true.
            // Without a deciding value, a null makes the result null, so null and true is null.
            if ((a.kind == K::kBoolean && a.boolean == decisive) ||
                (b.kind == K::kBoolean && b.boolean == decisive))
                *out = boolean(decisive);
            else if (a.kind == K::kNull || b.kind == K::kNull)
                *out = FormulaValue{};
            else
                *out = boolean(!decisive);
            return true;
        }
        case FormulaNode::kNot: {
            FormulaValue a;
            if (!eval(*n.args[0], &a)) return false;
            if (a.kind == K::kNull) {
                *out = a;
                return true;
            }
            if (a.kind != K::kBoolean) return fail("\"not\" takes true or false.");
            *out = boolean(!a.boolean);
            return true;
        }
        case FormulaNode::kNeg: {
            FormulaValue a;
            if (!eval(*n.args[0], &a)) return false;
            if (a.kind == K::kNull) {
                *out = a;
                return true;
            }
            if (a.kind != K::kNumber) return fail("\"-\" takes a number.");
            *out = number(-a.number);
            return true;
        }
        case FormulaNode::kCall: return call(n, out);
        default: break;
        }
        FormulaValue a, b;
        if (!eval(*n.args[0], &a) || !eval(*n.args[1], &b)) return false;
        // For the remaining operators a null on either side makes the result null, comparisons and
        // "&" included. A test for null therefore needs IsNull.
        if (a.kind == K::kNull || b.kind == K::kNull) {
            *out = FormulaValue{};
            return true;
        }
        switch (n.op) {
        case FormulaNode::kConcat: *out = text(as_text(a) + as_text(b)); return true;
        // Texts are joined and a date moves by days; other pairs fall through to the plain
        // arithmetic below. A date is expected on the left: number + date ends in the message
        // there.
        case FormulaNode::kAdd:
            if (a.kind == K::kText && b.kind == K::kText) {
                *out = text(a.text + b.text);
                return true;
            }
            if (a.kind == K::kDate && b.kind == K::kNumber) {
                *out = a;
                // Only whole days are added, cut towards zero: 1.9 moves the date by one day, -1.9
                // back by one.
                out->number += std::trunc(b.number);
                return true;
            }
            [[fallthrough]];
        case FormulaNode::kSub:
            // The operator is tested again because additions fall through to this case as well.
            // Two dates give the number of days between them.
            if (n.op == FormulaNode::kSub && a.kind == K::kDate && b.kind == K::kDate) {
                *out = number(a.number - b.number);
                return true;
            }
            if (n.op == FormulaNode::kSub && a.kind == K::kDate && b.kind == K::kNumber) {
                *out = a;
                out->number -= std::trunc(b.number);
                return true;
            }
            [[fallthrough]];
        case FormulaNode::kMul:
        case FormulaNode::kDiv:
        case FormulaNode::kMod: {
            // Shared check for all five operators: whatever the date and text cases did not take
            // must be two numbers.
            if (a.kind != K::kNumber || b.kind != K::kNumber)
                return fail("Arithmetic takes numbers.");
            double r = 0;
            switch (n.op) {
            case FormulaNode::kAdd: r = a.number + b.number; break;
            case FormulaNode::kSub: r = a.number - b.number; break;
            case FormulaNode::kMul: r = a.number * b.number; break;
            case FormulaNode::kDiv:
                if (b.number == 0) return fail("Division by zero.");
                r = a.number / b.number;
                break;
            default:
                if (b.number == 0) return fail("Division by zero.");
                // The result takes the sign of the left side: -7 mod 3 is -1.
                r = std::fmod(a.number, b.number);
                break;
            }
            *out = number(r);
            return true;
        }
        default: break;
        }
        // comparisons
        int c;
        // Reduces each kind to a sign in c, below, equal to or above zero, from which all six
        // operators are answered. Texts compare byte by byte, so letter case counts and "B" comes
        // before "a".
        if (a.kind == K::kText && b.kind == K::kText) {
            c = a.text.compare(b.text);
        } else if ((a.kind == K::kNumber || a.kind == K::kDate) && a.kind == b.kind) {
            c = a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
        } else if (a.kind == K::kBoolean && b.kind == K::kBoolean) {
            // False counts as less than true.
            c = int(a.boolean) - int(b.boolean);
        } else {
            return fail("Values of different kinds are compared.");
        }
        bool r = false;
        switch (n.op) {
        case FormulaNode::kEq: r = c == 0; break;
        case FormulaNode::kNe: r = c != 0; break;
        case FormulaNode::kLt: r = c < 0; break;
        case FormulaNode::kLe: r = c <= 0; break;
        case FormulaNode::kGt: r = c > 0; break;
        default: r = c >= 0; break;
        }
        *out = boolean(r);
        return true;
    }

    // Evaluates all arguments first and then picks the function by name. The order of the tests
    // matters: the functions after the text check rely on the first argument being a text.
    bool call(const FormulaNode& n, FormulaValue* out) {
        using K = FormulaValue;
        std::vector<FormulaValue> v(n.args.size());
        for (size_t i = 0; i < v.size(); ++i)
            if (!eval(*n.args[i], &v[i])) return false;
        const std::string& f = n.name;
        // Must come before the null test below, which would otherwise answer null to the very
        // question asked.
        if (f == "isnull") {
            *out = boolean(v[0].kind == K::kNull);
            return true;
        }
        // Any null argument makes the result null, so the functions below see real values only.
        for (auto& a : v)
            if (a.kind == K::kNull) {
                *out = FormulaValue{};
                return true;
            }
        auto need = [&](size_t i, K::kind_t k, const char* what) {
            if (v[i].kind == k) return true;
            return fail(f + " takes " + what + ".");
        };
        if (f == "date") {
            for (size_t i = 0; i < 3; ++i)
                if (!need(i, K::kNumber, "numbers")) return false;
            int64_t d = day_number(int(v[0].number), int(v[1].number), int(v[2].number));
            // day_number() gives -1 for a day that does not exist, such as 29 February 2023, and
            // the formula then fails.
            if (d < 0 || v[0].number != std::trunc(v[0].number)) return fail("Date of no valid date.");
            out->kind = K::kDate;
            out->number = double(d);
            return true;
        }
        if (f == "year" || f == "month" || f == "day") {
            if (!need(0, K::kDate, "a date")) return false;
            int y, m, d;
            day_to_date(int64_t(v[0].number), &y, &m, &d);
            *out = number(f == "year" ? y : f == "month" ? m : d);
            return true;
        }
        if (f == "totext") {
            *out = text(as_text(v[0]));
            return true;
        }
        if (f == "tonumber") {
            if (!need(0, K::kText, "a text")) return false;
            const char* p = v[0].text.c_str();
            char* end = nullptr;
            double d = std::strtod(p, &end);
            while (end && *end == ' ') ++end;
            if (end == p || (end && *end)) return fail("ToNumber of a text that is no number.");
            *out = number(d);
            return true;
        }
        if (!need(0, K::kText, "a text")) return false;
        const std::string& t = v[0].text;
        if (f == "uppercase" || f == "lowercase") {
            *out = text(change_case(t, f == "uppercase"));
        } else if (f == "trim") {
            // Removes blanks at both ends, not tabs or line ends. A text of nothing but blanks has
            // no first character to keep and gives an empty text.
            size_t b = t.find_first_not_of(' '), e = t.find_last_not_of(' ');
            *out = text(b == std::string::npos ? "" : t.substr(b, e - b + 1));
        } else if (f == "length") {
            *out = number(double(host_utf8_length(t)));
        } else {
            for (size_t i = 1; i < v.size(); ++i)
                if (!need(i, K::kNumber, "a text and numbers")) return false;
            // Brings a count into range before the conversion, because turning a negative or far
            // too large double into size_t is undefined. Fractions are cut off: 2.7 counts as 2.
            auto count = [](double d) { return d < 0 ? size_t(0) : d > 1e9 ? size_t(1e9) : size_t(d); };
            // Counts and positions are characters; host_utf8_offset gives
            // the text's size past its last character.
            size_t chars = host_utf8_length(t);
            if (f == "left") {
                *out = text(t.substr(0, host_utf8_offset(t, std::min(chars, count(v[1].number)))));
            } else if (f == "right") {
                // Right("abcde", 2) has k = 2 and starts at character 5 - 2 = 3, which gives "de".
                // The minimum keeps the subtraction from wrapping when more characters are asked
                // for than there are.
                size_t k = std::min(chars, count(v[1].number));
                *out = text(t.substr(host_utf8_offset(t, chars - k)));
            } else {  // mid: 1-based start
                size_t start = count(v[1].number);
                // Starts below 1 are read as 1, which also keeps start - 1 from wrapping below.
                if (start < 1) start = 1;
                // A start past the end gives an empty text and must be caught first, because chars
                // - (start - 1) is unsigned and would wrap.
                if (start > chars) {
                    *out = text("");
                } else {
                    size_t from = host_utf8_offset(t, start - 1);
                    // Mid("abcdef", 3, 2) starts after 2 characters and has 4 left, so k is 2 and
                    // the cut runs from character offset 2 to 4: "cd". Without a length it runs to
                    // the end.
                    size_t k = v.size() > 2 ? std::min(count(v[2].number), chars - (start - 1))
                                            : chars - (start - 1);
                    *out = text(t.substr(from, host_utf8_offset(t, start - 1 + k) - from));
                }
            }
        }
        return true;
    }
};

}  // namespace

// Destroying the tree needs the full FormulaNode, which is defined in this file, so these members
// are defined here too.
Formula::Formula() = default;
Formula::~Formula() = default;
Formula::Formula(Formula&&) noexcept = default;
Formula& Formula::operator=(Formula&&) noexcept = default;

// Drops the former tree first, so a failed parse leaves the formula empty. An empty formula
// evaluates to true, so callers must look at the result. Blank text is a success and also leaves
// no tree. *error is written only on failure, and error may be null.
bool Formula::parse(std::string_view text, std::string* error) {
    root_.reset();
    parser p{text, 0, 0, {}};
    p.blanks();
    if (p.at >= text.size()) return true;
    auto n = p.expr();
    if (n) {
        p.blanks();
        // expr() stops at the first thing it cannot use, so text left over, such as the "2" in "1
        // 2", has to be turned into an error here.
        if (p.at < text.size()) {
            p.fail("Unexpected text");
            n.reset();
        }
    }
    if (!n) {
        if (error) *error = p.error;
        return false;
    }
    root_ = std::move(n);
    return true;
}

// Changes nothing in the formula: depth and error belong to an evaluator made for this call.
// *error is written only on failure.
bool Formula::evaluate(const FieldLookup& fields, const FormulaLookup& formulas, FormulaValue* out,
                       std::string* error) const {
    if (!root_) {
        *out = evaluator::boolean(true);
        return true;
    }
    evaluator e{fields, formulas, {}, 0};
    if (!e.eval(*root_, out)) {
        if (error) *error = e.error;
        return false;
    }
    return true;
}

bool Formula::select(const FieldLookup& fields, const FormulaLookup& formulas, bool* keep,
                     std::string* error) const {
    FormulaValue v;
    if (!evaluate(fields, formulas, &v, error)) return false;
    // A null answer drops the row without an error: a condition on a field with no value does not
    // select it.
    if (v.kind == FormulaValue::kNull) {
        *keep = false;
        return true;
    }
    // A number or text is refused rather than read as true or false. *keep is left unset whenever
    // the result is false.
    if (v.kind != FormulaValue::kBoolean) {
        if (error) *error = "A selection formula must give true or false.";
        return false;
    }
    *keep = v.boolean;
    return true;
}

// Gives the Julian Day Number less one, so that consecutive days differ by one, or -1 for a month
// or day out of range. 1 January 2000 gives 2451544.
int64_t day_number(int year, int month, int day) {
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < -4713 || month < 1 || month > 12 || day < 1) return -1;
    // Up to 1581 every fourth year is a leap year, as in the Julian calendar; after that the
    // Gregorian rule for centuries applies. So 1500 has a 29 February and 1700 has none.
    bool leap = year % 4 == 0 && (year <= 1581 || year % 100 != 0 || year % 400 == 0);
    int len = lengths[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day > len) return -1;
    int64_t y = year, m = month;
    if (y < 0) y += 1;
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year, where it shifts no other month.
    if (m <= 2) {
        y -= 1;
        m += 12;
    }
    int64_t b = 0;
    // From 15 October 1582 on, b takes out the century leap days the Gregorian calendar leaves
    // out. For year 1999 a is 19 and b is 4 - 19 + 2 = -13. 4 October 1582 gives 2299159 and 15
    // October 2299160, so the numbers run on without a gap.
    if ((y * 100 + m) * 100 + day >= 15821015) {
        int64_t a = int64_t(double(y) * 0.01);
        b = a / 4 - a + 2;
    }
    // The factor 30.6001 yields the days of the months before this one once cut to a whole number:
    // 122 for March, 153 for April, 183 for May. The small excess over 30.6 keeps 5 * 30.6 from
    // landing just under 153.
    return int64_t((double(m) + 1) * 30.6001) + int64_t(double(y) * 365.25) + b + day + 1720994;
}

// The reverse of day_number(), used for the text form of a date and for Year, Month and Day. All
// three pointers are written, so none may be null.
void day_to_date(int64_t dn, int* year, int* month, int* day) {
    int64_t z = dn + 1;  // the Julian Day Number
    int64_t a = z;
    // 2299161 is 15 October 1582, the first Gregorian day. From there on the dropped century days
    // are put back, so that the steps below can work with plain Julian years of 365.25 days.
    if (z >= 2299161) {
        int64_t alpha = int64_t(std::floor((double(z) - 1867216.25) / 36524.25));
        a = z + 1 + alpha - alpha / 4;
    }
    int64_t b = a + 1524;
    int64_t c = int64_t(std::floor((double(b) - 122.1) / 365.25));
    int64_t d = int64_t(std::floor(365.25 * double(c)));
    // Counts months with March as 4 and January and February as 14 and 15, which the last lines
    // turn back. For 1 January 2000, c is 6715 and b - d is 429, so e is 14: the day is 429 - 428
    // = 1, the month 14 - 13 = 1 and the year 6715 - 4715 = 2000.
    int64_t e = int64_t(std::floor(double(b - d) / 30.6001));
    *day = int(b - d - int64_t(std::floor(30.6001 * double(e))));
    *month = int(e < 14 ? e - 1 : e - 13);
    *year = int(*month > 2 ? c - 4716 : c - 4715);
}

}  // namespace zvk::prneng
