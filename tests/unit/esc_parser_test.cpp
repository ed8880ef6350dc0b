// The escape-sequence parser: bytes in, the events it hands its sink out,
// whole and split at every place.
#include "shell/term/esc_parser.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

using namespace zvk;

namespace {

// Records every event as a line of text; a DCS is accepted when its final
// is "|" and its data bytes until a "!".
struct recorder {
    std::vector<std::string> events;
    // The "T:" prefix marks text events, so a run is appended only when the last event is text
    // too. Any other event in between starts a new entry.
    void text(const uint8_t* b, size_t n) {
        std::string t(reinterpret_cast<const char*>(b), n);
        // consecutive runs (a split write) read as one
        if (!events.empty() && events.back().rfind("T:", 0) == 0)
            events.back() += t;
        else
            events.push_back("T:" + t);
    }
};

// Indexed by the slot number in the sink's table of single controls, so the order here must match
// the slots. If kEscSingles grew without a new name, the extra entries would be null and single()
// would build a string from a null pointer.
const char* const kSingleNames[kEscSingles] = {"BEL", "BS",  "HT", "LF",  "FF",  "CR",  "SI", "SO",
                                               "IND", "NEL", "RI", "HTS", "SS2", "SS3", "ST"};

// The callback receives only the context, not which control arrived, so the slot number is fixed
// at compile time, with one instantiation per slot.
template <int N>
void single(void* ctx) {
    static_cast<recorder*>(ctx)->events.push_back(kSingleNames[N]);
}

// Called once with the final byte of a sequence and, for an accepted DCS, again for each data
// byte; a non-zero dcs_final tells the two apart. Returning 0 on a data byte refuses it: the
// parser leaves the DCS and that byte comes out as text, so "17/41!rest" gives five D: events and
// then "T:!rest".
int32_t sequence(esc_parser& p, uint8_t f) {
    auto* r = static_cast<recorder*>(p.context);
    if (p.introducer == 0x90 && p.dcs_final != 0) {
        if (f == '!') return 0;
        r->events.push_back(std::string("D:") + char(f));
        return 1;
    }
    // The introducer is compared in its 8-bit form even when the input was 7-bit: ESC [ arrives
    // here as 0x9B and ESC P as 0x90.
    std::string e = p.introducer == 0x1B   ? "ESC"
                    : p.introducer == 0x90 ? "DCS"
                    : p.introducer == 0x9B ? "CSI"
                                           : "?";
    e += " i=" + std::string(reinterpret_cast<const char*>(p.intermediates), size_t(p.intermediate_count));
    e += " p=" + std::string(reinterpret_cast<const char*>(p.parameters), size_t(p.parameter_count));
    e += " f=";
    e += char(f);
    r->events.push_back(e);
    // Only a DCS with final "|" asks for its data; after any other DCS the following bytes are
    // ordinary text.
    return p.introducer == 0x90 && f == '|' ? 1 : 0;
}

void text(void* ctx, const uint8_t* b, size_t n) { static_cast<recorder*>(ctx)->text(b, n); }

// Expands to single<0>, single<1> and so on, filling each slot with the function that carries its
// own index.
template <size_t... I>
constexpr esc_sink make_sink(std::index_sequence<I...>) {
    return esc_sink{text, sequence, {single<int(I)>...}};
}
const esc_sink kSink = make_sink(std::make_index_sequence<kEscSingles>{});

// The parser keeps a pointer to rec as its context, so a copied or moved object would still record
// into the old one.
struct parsed {
    recorder rec;
    esc_parser parser{};
    explicit parsed(uint8_t mask = 255) {
        parser.sink = &kSink;
        esc_init(parser, &rec);
        // Written after esc_init so that the requested mask is the one in force, whatever esc_init
        // puts there.
        parser.control_mask = mask;
    }
    // The length comes from the string's size, so embedded NUL bytes reach the parser. Parser
    // state carries over from one call to the next, which the split tests depend on.
    void feed(const std::string& s) {
        esc_parse(parser, reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }
};

struct parser_case {
    const char* name;
    std::string in;
    std::vector<std::string> out;
    // With 255, a byte such as 0x9B is plain text; with 127 it acts as the C1 control, while
    // letters such as 0xE9 stay text.
    uint8_t mask = 255;
};
// A case is shown by its name in test listings and failures.
void PrintTo(const parser_case& c, std::ostream* os) { *os << c.name; }

std::string many(char c, int n) { return std::string(size_t(n), c); }

// Literals are broken after a hex escape when the next character is a hex digit, because "\x1b7"
// would be read as one over-long escape. Expected text is the joined form the recorder produces,
// however many runs delivered it.
const std::vector<parser_case> kCases = {
    {"plain text", "hello", {"T:hello"}},
    {"controls split text",
     "ab\rcd\n\a\b\t\f\x0b",
     {"T:ab", "CR", "T:cd", "LF", "BEL", "BS", "HT", "FF", "LF"}},
    {"shift in and out", "\x0e\x0f", {"SO", "SI"}},
    {"ignored C0 codes", std::string("a\x00\x01\x1c", 4) + "b", {"T:ab"}},
    {"CSI with parameters", "\x1b[2J", {"CSI i= p=2 f=J"}},
    {"private CSI", "\x1b[?25l", {"CSI i= p=?25 f=l"}},
    {"CSI with intermediate", "\x1b[64;1\"p", {"CSI i=\" p=64;1 f=p"}},
    {"ESC with intermediate", "\x1b(0x", {"ESC i=( p= f=0", "T:x"}},
    {"ESC digit final",
     "\x1b"
     "7",
     {"ESC i= p= f=7"}},
    {"ESC lower-case final",
     "\x1b"
     "c",
     {"ESC i= p= f=c"}},
    {"ESC D is IND",
     "\x1b"
     "D\x1b"
     "E\x1bM\x1bH",
     {"IND", "NEL", "RI", "HTS"}},
    {"ESC backslash is ST", "\x1b\\", {"ST"}},
    {"ESC with unknown C1 does nothing",
     "\x1b"
     "Aq",
     {"T:q"}},
    {"over-long parameters keep 80", "\x1b[" + many('1', 85) + "m", {"CSI i= p=" + many('1', 80) + " f=m"}},
    {"over-long intermediates keep 10",
     "\x1b[" + many(' ', 12) + "q",
     {"CSI i=" + many(' ', 10) + " p= f=q"}},
    {"CAN abandons a CSI",
     "\x1b[12\x18"
     "AB",
     {"T:AB"}},
    {"SUB abandons a CSI",
     "\x1b[12\x1a"
     "AB",
     {"T:AB"}},
    {"ESC restarts a CSI",
     "\x1b[12\x1b"
     "7x",
     {"ESC i= p= f=7", "T:x"}},
    {"C0 inside a CSI acts, sequence goes on", "\x1b[10\bA", {"BS", "CSI i= p=10 f=A"}},
    {"DEL inside a CSI moves to intermediates",
     "\x1b[1\x7f"
     "A",
     {"CSI i= p=1 f=A"}},
    {"parameter after intermediate is a final", "\x1b[1 2x", {"CSI i=  p=1 f=2", "T:x"}},
    {"OSC dropped up to ST, BEL rings", "\x1b]0;title\x07more\x1b\\ok", {"BEL", "ST", "T:ok"}},
    {"PM ended by CAN", "\x1b^junk\x18ok", {"T:ok"}},
    {"APC ended by SUB", "\x1b_junk\x1aok", {"T:ok"}},
    {"8-bit CSI is text under mask 255",
     "\x9b"
     "2J",
     {"T:\x9b"
      "2J"}},
    {"8-bit CSI under mask 127",
     "\x9b"
     "2J",
     {"CSI i= p=2 f=J"},
     127},
    {"8-bit C1 controls under mask 127",
     "a\x84\x85\x8d\x88\x8e\x8f\x9c"
     "b",
     {"T:a", "IND", "NEL", "RI", "HTS", "SS2", "SS3", "ST", "T:b"},
     127},
    {"high letters stay text under mask 127", "\xe9\xc1", {"T:\xe9\xc1"}, 127},
    {"accepted DCS passes data until refused",
     "\x1bP1;1|17/41!rest",
     {"DCS i= p=1;1 f=|", "D:1", "D:7", "D:/", "D:4", "D:1", "T:!rest"}},
    {"DCS ended by ST", "\x1bP|ab\x1b\\c", {"DCS i= p= f=|", "D:a", "D:b", "ST", "T:c"}},
    {"DCS ended by CAN",
     "\x1bP|ab\x18"
     "c",
     {"DCS i= p= f=|", "D:a", "D:b", "T:c"}},
    {"refused DCS leaves its data as text", "\x1bPqdata", {"DCS i= p= f=q", "T:data"}},
    {"C0 inside DCS data acts", "\x1bP|a\rb!", {"DCS i= p= f=|", "D:a", "CR", "D:b", "T:!"}},
};

class ParserTable : public testing::TestWithParam<parser_case> {};

// The recorder joins neighbouring text runs, so one expected list serves however the input is cut.
TEST_P(ParserTable, WholeAndSplitEverywhere) {
    const parser_case& c = GetParam();
    {
        parsed p(c.mask);
        p.feed(c.in);
        EXPECT_EQ(p.rec.events, c.out) << "whole";
    }
    // one split at every place, and one byte per write
    for (size_t cut = 1; cut < c.in.size(); ++cut) {
        // A fresh parser for each cut keeps state from leaking between rounds. Cuts run from 1 to
        // size - 1, so neither half is empty.
        parsed p(c.mask);
        p.feed(c.in.substr(0, cut));
        p.feed(c.in.substr(cut));
        EXPECT_EQ(p.rec.events, c.out) << "split at " << cut;
    }
    parsed p(c.mask);
    for (char ch : c.in) p.feed(std::string(1, ch));
    EXPECT_EQ(p.rec.events, c.out) << "byte by byte";
}

INSTANTIATE_TEST_SUITE_P(Bytes, ParserTable, testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = info.param.name;
    // Test names may hold only letters, digits and underscores: "ESC D is IND" becomes
    // "ESC_D_is_IND". Two case names that differ only in punctuation would therefore clash.
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

TEST(EscParser, TextArrivesInRunsAndDisplayableControlsStayText) {
    parsed p;
    // Bit n of text_controls makes control code n displayable; without this bit, 0x1C is dropped,
    // as in the "ignored C0 codes" case.
    p.parser.text_controls = 1u << 0x1C;
    int calls = 0;
    // The sink takes a plain function pointer, so the lambda cannot capture anything, and the
    // context is already the recorder. A static pointer is the way left to reach the local count.
    static int* counter;
    counter = &calls;
    esc_sink counting = kSink;
    counting.write_text = [](void* ctx, const uint8_t* b, size_t n) {
        ++*counter;
        static_cast<recorder*>(ctx)->text(b, n);
    };
    p.parser.sink = &counting;
    p.feed(
        "abc\x1c"
        "def" +
        many('x', 1000) + "\rz");
    // The events alone cannot show this, since the recorder joins runs. One call brings everything
    // before the CR, 0x1C included, and the second brings "z".
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(p.rec.events.size(), 3u);
    EXPECT_EQ(p.rec.events[0],
              "T:abc\x1c"
              "def" +
                  many('x', 1000));
}

TEST(EscParser, ZeroBytesAndRestingStates) {
    parsed p;
    p.feed("");
    EXPECT_TRUE(p.rec.events.empty());
    p.feed("\x1b[1");
    EXPECT_EQ(p.parser.state, ESC_PARAMS);
    // An empty write in the middle of a sequence must not disturb it: the "1" already collected
    // still joins ";2H" to give "1;2".
    p.feed("");
    p.feed(";2H");
    EXPECT_EQ(p.rec.events, std::vector<std::string>{"CSI i= p=1;2 f=H"});
    // the parser rests in the literal state set by its owner
    p.parser.state = ESC_LITERAL;
    // In the literal state ESC is passed on as text instead of opening a sequence. The previous
    // event was the CSI, so this text forms an entry of its own.
    p.feed("\x1bq");
    EXPECT_EQ(p.rec.events.back(), "T:\x1bq");
}

}  // namespace
