// RTF export (RTF and the word-processor type): the report laid out as on
// its pages.  The page size, orientation and margins are the report's; the
// page header and footer lines become the document's header and footer
// (the page number as a PAGE field); every other line is a paragraph whose
// objects stand at tab stops: left-aligned ones at their left edge, right-
// aligned ones at their right edge, centred ones at their middle.  Fonts
// (face, size, bold, italic, underline, strike-out) are the objects'.
// The file declares the ANSI code page; every character past ASCII is
// written as a \uN escape (its ANSI byte, or "?", for readers that skip
// them), so any character of the report comes through.
#include <algorithm>
#include <cstdio>

#include "controls/report/engine/export_files.h"
#include "platform/host_codepage.h"

namespace zvk::prneng {

namespace {

// A signed 16-bit \uN escape and the ANSI character readers without
// Unicode show instead ("?" when the code page lacks it).
void unicode_escape(std::string& out, char32_t u, uint8_t ansi) {
    char b[40];
    if (ansi >= 0x80)
        std::snprintf(b, sizeof b, "\\u%d\\'%02x", int(int16_t(uint16_t(u))), ansi);
    else
        std::snprintf(b, sizeof b, "\\u%d?", int(int16_t(uint16_t(u))));
    out += b;
}

// Text as RTF: control characters escaped, blanks for other control codes.
void append_text(std::string& out, std::string_view utf8) {
    for (size_t at = 0; at < utf8.size();) {
        char32_t u = next_code_point(utf8, &at);
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u < 0x20) {
            out += ' ';
        } else if (u < 0x80) {
            out += char(u);
        } else if (u > 0xFFFF) {  // a surrogate pair
            unicode_escape(out, 0xD800 + ((u - 0x10000) >> 10), '?');
            unicode_escape(out, 0xDC00 + ((u - 0x10000) & 0x3FF), '?');
        } else {
            uint8_t b = zvk::host_ansi_byte(char16_t(u));
            unicode_escape(out, u, b >= 0x80 ? b : '?');
        }
    }
}

class Fonts {
  public:
    int index(const std::string& face) {
        std::string f = face.empty() ? "Times New Roman" : face;
        for (size_t i = 0; i < faces_.size(); ++i)
            if (faces_[i] == f) return int(i);
        faces_.push_back(f);
        return int(faces_.size() - 1);
    }
    std::string table() const {
        std::string t = "{\\fonttbl";
        for (size_t i = 0; i < faces_.size(); ++i) {
            t += "{\\f" + std::to_string(i) + "\\fnil\\fcharset0 ";
            append_text(t, faces_[i]);
            t += ";}";
        }
        return t + "}\n";
    }

  private:
    std::vector<std::string> faces_;
};

// The character formatting of a font, as a group's opening words.
std::string font_words(Fonts& fonts, const FontRecord& f) {
    std::string w = "\\f" + std::to_string(fonts.index(f.face));
    w += "\\fs" + std::to_string(2 * (f.size > 0 ? f.size : 10));
    if (f.weight >= 600) w += "\\b";
    if (f.flags & 1) w += "\\i";
    if (f.flags & 2) w += "\\ul";
    if (f.flags & 4) w += "\\strike";
    return w + ' ';
}

// One line as a paragraph: tab stops where its objects stand, each object
// after a tab in its own font.
std::string paragraph(Fonts& fonts, const ExportLine& l) {
    std::string p = "\\pard\\plain";
    std::vector<const ExportItem*> items;
    for (const ExportItem& it : l.items)
        if (!it.text.empty() || it.page_number) items.push_back(&it);
    std::stable_sort(items.begin(), items.end(), [](auto* a, auto* b) { return a->x < b->x; });
    for (const ExportItem* it : items) {
        if (it->align == 3)
            p += "\\tqr\\tx" + std::to_string(std::max(1, it->x + it->width));
        else if (it->align == 2)
            p += "\\tqc\\tx" + std::to_string(std::max(1, it->x + it->width / 2));
        else
            p += "\\tx" + std::to_string(std::max(1, it->x));
    }
    if (items.empty())
        p += "\\fs" + std::to_string(std::max(2, l.height / 12));  // an empty line keeps its height
    p += ' ';
    for (const ExportItem* it : items) {
        p += "\\tab{";
        p += font_words(fonts, it->font);
        if (it->page_number)
            p += "{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}";
        else
            append_text(p, it->text);
        p += '}';
    }
    return p + "\\par\n";
}

}  // namespace

std::string rtf_bytes(const ExportDocument& doc) {
    Fonts fonts;
    fonts.index("Times New Roman");  // font 0, the document's default
    std::string header, footer, body;
    for (const ExportLine& l : doc.lines) {
        std::string& to = l.part == ExportLine::kHeader   ? header
                          : l.part == ExportLine::kFooter ? footer
                                                          : body;
        to += paragraph(fonts, l);
    }
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\n";
    out += fonts.table();
    out += "{\\info{\\title ";
    append_text(out, doc.title);
    out += "}}\n";
    out += "\\paperw" + std::to_string(doc.page_width) + "\\paperh" + std::to_string(doc.page_height);
    out += "\\margl" + std::to_string(doc.margins[0]) + "\\margr" + std::to_string(doc.margins[1]);
    out += "\\margt" + std::to_string(doc.margins[2]) + "\\margb" + std::to_string(doc.margins[3]);
    if (doc.landscape) out += "\\landscape";
    out += "\n\\sectd";
    if (doc.landscape) out += "\\lndscpsxn";
    out += "\\pgwsxn" + std::to_string(doc.page_width) + "\\pghsxn" + std::to_string(doc.page_height) + "\n";
    if (!header.empty()) out += "{\\header " + header + "}\n";
    if (!footer.empty()) out += "{\\footer " + footer + "}\n";
    out += body;
    out += "}\n";
    return out;
}

}  // namespace zvk::prneng
