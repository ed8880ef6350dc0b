// Attribute texts of the window model through the value codecs: what a SET
// keeps and reads back, what it refuses, and the image references that a
// wrong kind resets; and the collation the model orders names by.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/errors.h"
#include "mwapi/model/bridge.h"
#include "mwapi/model/model.h"
#include "mwapi/values/mvalue.h"
#include "mwapi/windows/ui_layer.h"

namespace zvk::mw {
namespace {

// Sends attribute texts through the bridge's SET and checks the outcome by reading them back, then
// checks the model's name order against the value type's own. The fixture starts the model before
// each of its tests and stops it afterwards, so windows made by one test do not reach the next.
// Its three helpers address a window's attribute by the same two subscripts, and Set turns a
// thrown error into text, so that the case tables can hold acceptance and refusal in one column.
// The collation test needs no model and runs without the fixture.
class MwModelValues : public ::testing::Test {
  protected:
    void SetUp() override { MwStart(); }
    void TearDown() override { MModel::Stop(); }
    static std::string Set(std::string_view window, std::string_view attr, std::string_view value) {
        const std::string_view subs[] = {window, attr};
        try {
            MwSet(4, subs, 2, value);
        } catch (const MError& e) {
            return std::to_string(e.cls) + "," + std::to_string(e.code);
        }
        return "";
    }
    static std::string Get(std::string_view window, std::string_view attr) {
        const std::string_view subs[] = {window, attr};
        std::string out;
        MwGet(4, subs, 2, &out);
        return out;
    }
    static int Data(std::string_view window, std::string_view attr) {
        const std::string_view subs[] = {window, attr};
        return MwData(4, subs, 2);
    }
};

TEST_F(MwModelValues, ASetKeepsTheCanonicTextOrIsRefused) {
    const std::string refused = "5,34";  // MWAPI error 47
    // For example, FSIZE set to 9.5 is accepted and must read back as 10, while FSIZE set to 0
    // must give 5,34, and its `read` is then not looked at.
    struct Case {
        const char* attr;
        const char* text;
        const char* error;  // "" or the refusal
        const char* read;   // what reads back after an accepted SET
    } cases[] = {
        {"FSTYLE", "ULINE,BOLD", "", "BOLD,ULINE"},
        {"FSTYLE", "NORMAL,HEAVY", "", "NORMAL"},
        {"FSTYLE", "BOLD,HEAVY", "5,34", ""},
        {"FSIZE", "9.5", "", "10"},
        {"FSIZE", "300", "", "255"},
        {"FSIZE", ".2", "", "1"},
        {"FSIZE", "0", "5,34", ""},
        {"FFACE", "M,SANS", "", "M,SANS"},
        {"FFACE", "M,fixed", "", "M,fixed"},
        {"FFACE", "M,FOO", "5,34", ""},
        {"BCOLOR", "007,0,65535", "", "7,0,65535"},
        {"BCOLOR", "1,2,65536", "5,34", ""},
        {"BCOLOR", "1,2", "5,34", ""},
        {"UNITS", "REL", "", "REL,100,100"},
        {"UNITS", "ZDLG,ignored", "", "ZDLG"},
        {"UNITS", "CHAR,Wide, text", "", "CHAR,Wide, text"},
        {"UNITS", "PIXEL,1", "5,34", ""},
        {"POS", "-5,10", "", "-5,10"},
        {"POS", "1,2,FOO", "5,34", ""},
        {"SIZE", "10,20,CHAR", "", "10,20,CHAR"},
        {"SIZE", "-5,10", "5,34", ""},
        {"MODAL", "PARENT", "", "PARENT"},
        {"MODAL", "parent", "5,34", ""},
        {"DISPLAY", "+300", "", "300"},
        {"DISPLAY", "65536", "5,34", ""},
        {"MENUBAR", "", "", ""},
        {"MENUBAR", "%Main1", "", "%Main1"},
        {"DEFBUTTON", "", "5,34", ""},
        {"DEFBUTTON", "OK BUTTON", "5,34", ""},
        {"PTYPE", "M,WAIT", "", "M,WAIT"},
        {"PTYPE", "F,arrow", "", "F,arrow.cur"},
        {"ICON", "F,app", "", "F,app.ico"},
        {"ICON", "R,lib,7", "", "R,lib.dll,7,I"},
        {"ACTIVE", "00.5x", "", "1"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case makes its own window, so that attributes given only at
        // creation (MODAL, DISPLAY) are taken.
        std::string window = "W";
        window += std::to_string(++n);
        const std::string error = Set(window, c.attr, c.text);
        EXPECT_EQ(error, c.error) << c.attr << "=" << c.text;
        if (error.empty()) EXPECT_EQ(Get(window, c.attr), c.read) << c.attr << "=" << c.text;
        // The window did not exist before this SET, so a refusal has to undo its creation too, not
        // just leave the attribute unset.
        if (error == refused) EXPECT_EQ(Data(window, "ID"), 0) << "the window a refused SET made is gone";
        if (error.empty()) EXPECT_EQ(Data(window, "ID"), 1) << c.attr << "=" << c.text;
    }
}

// Both kinds of refusal raise the same 5,34, so only the state afterwards tells them apart: PTYPE
// holding M,CROSS has no data after F,pic.bmp, but still reads M,CROSS after X,pic.
TEST_F(MwModelValues, AnImageOfTheWrongKindResetsTheReferenceOtherRefusalsKeepIt) {
    struct Case {
        const char* attr;
        const char* before;
        const char* text;
        // What MwData must give after the refusal: 0 when the reference was dropped, 1 when it was
        // kept.
        int data_after;
        const char* read_after;
    } cases[] = {
        // A bitmap is no pointer and no icon: the reference is dropped.
        {"PTYPE", "M,CROSS", "F,pic.bmp", 0, ""},
        {"ICON", "F,app.ico", "F,pic.bmp", 0, ""},
        // A text that is no reference at all leaves the value alone.
        {"PTYPE", "M,CROSS", "X,pic", 1, "M,CROSS"},
        {"ICON", "F,app.ico", "R,lib", 1, "F,app.ico"},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string window = "I";
        window += std::to_string(++n);
        // Without the starting value the later checks would prove nothing, so a failure here ends
        // the test.
        ASSERT_EQ(Set(window, c.attr, c.before), "");
        EXPECT_EQ(Set(window, c.attr, c.text), "5,34") << c.attr << "=" << c.text;
        EXPECT_EQ(Data(window, c.attr), c.data_after) << c.attr << "=" << c.text;
        EXPECT_EQ(Get(window, c.attr), c.read_after) << c.attr << "=" << c.text;
    }
}

// MValue serves as the yardstick. Each of the 11 texts is compared with all 11, itself included,
// so the 121 pairs cover both directions and equality.
TEST(MwModelCollation, NamesCollateAsTheValuesTheyAre) {
    const std::vector<std::string> texts = {"-10", "-1.5", "0", ".5", "1", "10", "", "012", "1.50", "A", "a"};
    for (const std::string& a : texts) {
        // 012 and 1.50 look numeric but are not in M's canonic form, which has no leading zeros
        // and no trailing zeros in the fraction.
        EXPECT_EQ(is_canonic_number(a), MValue(a).is_number()) << a;
        for (const std::string& b : texts) {
            const int want = MValue(a).compare(MValue(b));
            const int got = collate(a, b);
            // Only the signs have to agree: results of -7 and -1 would both count as "less".
            EXPECT_EQ(got < 0 ? -1 : got > 0 ? 1 : 0, want < 0 ? -1 : want > 0 ? 1 : 0) << a << " vs " << b;
        }
    }
}

}  // namespace
}  // namespace zvk::mw
