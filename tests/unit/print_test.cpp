// The host print layer: papers, and documents of the file printer written
// into the print folder (pages, names that never replace a file, dropped
// documents, raw bytes).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/print.h"
#include "platform/settings.h"

namespace zvk {
namespace {

TEST(PrintPaper, SizesByNamePrefixAndOrientation) {
    struct Case {
        const char* form;
        bool landscape;
        bool found;
        int w, h, mm_w, mm_h;
    };
    const Case cases[] = {
        {"A4", false, true, 2480, 3508, 210, 297},
        {"letter", false, true, 2550, 3300, 216, 279},
        {"Leg", false, true, 2550, 4200, 216, 356},  // a prefix names the first match
        {"A4", true, true, 3508, 2480, 297, 210},
        {"Nosuch", false, false, 0, 0, 0, 0},
        {"", false, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        print_page g;
        ASSERT_EQ(print_paper(c.form, c.landscape, &g), c.found) << c.form;
        if (!c.found) continue;
        EXPECT_EQ(g.phys_w, c.w) << c.form;
        EXPECT_EQ(g.phys_h, c.h) << c.form;
        EXPECT_EQ(g.res_x, c.w) << c.form;
        EXPECT_EQ(g.size_mm_x, c.mm_w) << c.form;
        EXPECT_EQ(g.size_mm_y, c.mm_h) << c.form;
        EXPECT_EQ(g.dpi_x, kPrintDpi);
    }
}

class PrintDoc : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zvk-print-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        setenv("ZVK_PRINT_DIR", dir_.c_str(), 1);
        ASSERT_TRUE(print_paper("A4", false, &page_));
    }
    void TearDown() override {
        unsetenv("ZVK_PRINT_DIR");
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    std::string read(const std::string& name) {
        std::ifstream f(dir_ + "/" + name, std::ios::binary);
        if (!f) return "<none>";
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    // The page objects of a PDF written by the layer.
    int pages(const std::string& name) {
        std::string s = read(name);
        int n = 0;
        for (size_t at = s.find("/Type /Page"); at != std::string::npos;
             at = s.find("/Type /Page", at + 1))
            if (s.compare(at, 12, "/Type /Pages") != 0) ++n;
        return n;
    }
    // Prints a document of n pages with one line on each.
    bool print(const std::string& name, int n, bool abort = false, bool raw = false) {
        print_failure f;
        print_doc* d = print_open("pdf", page_, raw, &f);
        if (!d) return false;
        print_font_metrics m;
        bool ok = print_select_font(d, print_font_spec{"", 42}, &m, &f) &&
                  print_start_doc(d, name, &f);
        for (int i = 0; ok && i < n; ++i) {
            ok = print_start_page(d, &f) &&
                 (raw ? print_raw(d, "line\r\n", 6, &f) : print_text(d, 150, 200, "line", 4, &f)) &&
                 print_end_page(d, &f);
        }
        ok = ok && print_end_doc(d, abort, &f);
        print_close(d);
        return ok;
    }
    std::string dir_;
    print_page page_;
};

TEST_F(PrintDoc, DocumentsBecomeFilesThatNeverReplaceOthers) {
    ASSERT_TRUE(print("report", 3));
    EXPECT_EQ(pages("report.pdf"), 3);
    EXPECT_EQ(print_last_file(), dir_ + "/report.pdf");
    ASSERT_TRUE(print("report", 1));
    EXPECT_EQ(pages("report (2).pdf"), 1);
    EXPECT_EQ(pages("report.pdf"), 3);
    // A name is no path: separators become "_", and no file is hidden.
    ASSERT_TRUE(print("../up/x", 1));
    EXPECT_EQ(pages("_.._up_x.pdf"), 1);  // and no hidden file
}

TEST_F(PrintDoc, DroppedAndEmptyDocumentsLeaveNoFile) {
    ASSERT_TRUE(print("aborted", 2, true));
    ASSERT_TRUE(print("empty", 0));
    EXPECT_EQ(read("aborted.pdf"), "<none>");
    EXPECT_EQ(read("empty.pdf"), "<none>");
    std::string cmd = "test -z \"$(ls -A '" + dir_ + "')\"";
    EXPECT_EQ(system(cmd.c_str()), 0) << "a working file was left behind";
}

TEST_F(PrintDoc, RawBytesGoUnchanged) {
    ASSERT_TRUE(print("raw", 2, false, true));
    EXPECT_EQ(read("raw.prn"), "line\r\nline\r\n");
}

TEST_F(PrintDoc, UnknownPrinterFontAndFolderFailCleanly) {
    print_failure f;
    EXPECT_EQ(print_open("No Such Printer", page_, false, &f), nullptr);
    EXPECT_STREQ(f.call, "CreateDC");
    EXPECT_FALSE(print_font_exists("No Such Font"));
    EXPECT_TRUE(print_font_exists("monospace"));
    // A folder that cannot take the document: the start fails, nothing breaks.
    setenv("ZVK_PRINT_DIR", (dir_ + "/missing").c_str(), 1);
    print_doc* d = print_open("PDF", page_, false, &f);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(print_start_doc(d, "x", &f));
    EXPECT_STREQ(f.call, "StartDoc");
    EXPECT_FALSE(print_start_page(d, &f));
    print_close(d);
}

// Without the environment's folder, the settings name the folder, the
// default printer (when it is one) and the paper.
TEST_F(PrintDoc, SettingsNameFolderPrinterAndPaper) {
    unsetenv("ZVK_PRINT_DIR");
    const std::string root = dir_ + "/settings", out = dir_ + "/out";
    ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
    settings_set_root(root);
    struct Restore {
        ~Restore() { settings_set_root(""); }
    } restore;
    EXPECT_EQ(print_folder(), ".");
    EXPECT_EQ(print_default_paper(), "A4");
    ASSERT_TRUE(settings_set_string("Printers", "Folder", out));
    ASSERT_TRUE(settings_set_string("Printers", "Default", "No Such Printer"));
    ASSERT_TRUE(settings_set_string("Printers", "Paper", "Letter"));
    EXPECT_EQ(print_folder(), out);
    EXPECT_EQ(print_default_printer(), kPrintFilePrinter);
    EXPECT_EQ(print_default_paper(), "Letter");
    ASSERT_TRUE(settings_set_string("Printers", "Default", "pdf"));
    EXPECT_EQ(print_default_printer(), kPrintFilePrinter);
    ASSERT_TRUE(print("set", 1));
    EXPECT_EQ(pages("out/set.pdf"), 1);
}

TEST_F(PrintDoc, FittingTextInARoom) {
    print_failure f;
    print_doc* d = print_open("PDF", page_, false, &f);
    ASSERT_NE(d, nullptr);
    print_font_metrics m;
    ASSERT_TRUE(print_select_font(d, print_font_spec{"", 42}, &m, &f));
    EXPECT_TRUE(m.fixed_pitch);
    EXPECT_GT(m.ascent, 0);
    const int five = print_text_width(d, "abcde", 5);
    EXPECT_EQ(print_fit(d, "abcdefghij", 10, five), 5u);
    EXPECT_EQ(print_fit(d, "abcdefghij", 10, five - 1), 4u);
    EXPECT_EQ(print_fit(d, "abcdefghij", 10, 100000), 10u);
    EXPECT_EQ(print_fit(d, "abcdefghij", 10, 0), 0u);
    print_close(d);
}

// A UTF-8 document fits whole characters: the width of "é" is one
// character's in a fixed-pitch face, and a room that holds two and a half
// characters of "aéé" takes "aé", never half of the second "é".
TEST_F(PrintDoc, FittingUtf8TextCutsBetweenCharacters) {
    print_failure f;
    print_doc* d = print_open("PDF", page_, false, &f);
    ASSERT_NE(d, nullptr);
    print_set_encoding(d, print_encoding::utf8);
    print_font_metrics m;
    ASSERT_TRUE(print_select_font(d, print_font_spec{"", 42}, &m, &f));
    const char* text = "a\xC3\xA9\xC3\xA9";  // aéé
    const int one = print_text_width(d, "a", 1);
    EXPECT_NEAR(print_text_width(d, "\xC3\xA9", 2), one, 1);
    EXPECT_EQ(print_fit(d, text, 5, one * 5 / 2), 3u);
    EXPECT_EQ(print_fit(d, text, 5, one * 3 + 2), 5u);
    EXPECT_EQ(print_fit(d, text, 5, one - 1), 0u);
    // Read as the ANSI code page the same bytes are five characters.
    print_set_encoding(d, print_encoding::ansi);
    EXPECT_NEAR(print_text_width(d, text, 5), one * 5, 2);
    print_close(d);
}

// The default face is the named one, not whatever face the machine's
// monospace alias gives; and fixed pitch comes from each face's glyphs,
// also for a fixed-pitch face that the font configuration leaves
// unmarked (Noto Sans Mono, checked where it is installed).
TEST_F(PrintDoc, DefaultFaceAndPitchWhateverFontsAreInstalled) {
    struct Case {
        std::string asked, face;
        bool bold, fixed;
    };
    std::vector<Case> cases = {
        {"", kPrintDefaultFace, false, true},
        {"", kPrintDefaultFace, true, true},
        {"DejaVu Sans Mono", "DejaVu Sans Mono", false, true},
        {"DejaVu Sans", "DejaVu Sans", false, false},
        {"DejaVu Serif", "DejaVu Serif", true, false},
    };
    if (print_font_exists("Noto Sans Mono")) cases.push_back({"Noto Sans Mono", "Noto Sans Mono", false, true});
    print_failure f;
    print_doc* d = print_open("PDF", page_, false, &f);
    ASSERT_NE(d, nullptr);
    for (const Case& c : cases) {
        print_font_spec spec{c.asked, 42};
        spec.bold = c.bold;
        print_font_metrics m;
        ASSERT_TRUE(print_select_font(d, spec, &m, &f)) << c.asked;
        EXPECT_EQ(m.face, c.face) << "asked \"" << c.asked << "\"";
        EXPECT_EQ(m.fixed_pitch, c.fixed) << c.face << (c.bold ? " bold" : "");
        // What fixed pitch promises: one width a character.
        if (m.fixed_pitch) EXPECT_EQ(print_text_width(d, "iiiii", 5), print_text_width(d, "MMMMM", 5)) << c.face;
    }
    print_close(d);
}

}  // namespace
}  // namespace zvk
