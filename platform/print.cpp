// Printing on the host with cairo and pango: a document is a PDF surface
// whose user space is in device units; text is laid out by pango in fonts
// given by family name and drawn at its baseline.  Finished documents of
// the file printer are renamed into the print folder; documents for a
// spooler printer are written to a temporary file and handed to the
// spooler, then removed.
#include "platform/print.h"

#include "platform/host_codepage.h"
#include "platform/settings.h"

#include "platform/print_libs.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>


namespace zvk {

namespace {

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// A value of the printers' settings key; false when absent or empty.
bool setting(const char* name, std::string& out) {
    return settings_get_string("Printers", name, out) && !out.empty();
}

struct paper {
    const char* name;
    int w_mm10, h_mm10;  // tenths of a millimetre
};
const paper kPapers[] = {
    {"A4", 2100, 2970},     {"Letter", 2159, 2794}, {"Legal", 2159, 3556},
    {"A3", 2970, 4200},     {"A5", 1480, 2100},     {"B5", 1760, 2500},
    {"Executive", 1842, 2667}, {"Tabloid", 2794, 4318},
};

int mm10_to_dots(int mm10) { return int((int64_t(mm10) * kPrintDpi + 127) / 254); }

// The text to lay out, as UTF-8: control characters become blanks (they
// are not drawn); in the ANSI code page an unassigned byte, in UTF-8 a byte
// that starts no valid sequence, draws as the replacement character.
std::string to_utf8(const char* p, size_t n, print_encoding e) {
    std::string s;
    s.reserve(n);
    const std::string_view text(p, n);
    for (size_t i = 0; i < n;) {
        char32_t c;
        if (e == print_encoding::utf8) {
            i += host_utf8_step(text, i, &c);
        } else {
            const auto b = static_cast<uint8_t>(p[i++]);
            c = host_ansi_unassigned(b) ? 0xFFFD : host_ansi_char(b);
        }
        if (c < 0x20) c = 0x20;
        host_append_utf8(s, c);
    }
    return s;
}

// The text-layout functions, once a caller has made sure they are loaded
// (a document that is not raw exists only when they are).
const layout_lib& lay() { return *layout_lib_get(); }

// The font map that pango_cairo_create_layout uses too, so measuring and
// drawing agree (pango keeps one per thread).
PangoFontMap* font_map() { return lay().pango_cairo_font_map_get_default(); }

// Layout is linear in the font size: no hinting of outlines or metrics.
void unhinted(PangoContext* ctx) {
    cairo_font_options_t* o = lay().cairo_font_options_create();
    lay().cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    lay().cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    lay().pango_cairo_context_set_font_options(ctx, o);
    lay().cairo_font_options_destroy(o);
}

// Whether the font draws every printable ASCII character with one advance:
// read from the face's own glyph metrics, since the font configuration
// leaves some fixed-pitch faces unmarked (its spacing is set only when
// every glyph of the face is one width, and many such faces also hold
// combining marks of no width).  A fixed-pitch font's text widths are
// counted in characters by the printer.
bool one_advance(PangoFont* font) {
    cairo_scaled_font_t* scaled = lay().pango_cairo_font_get_scaled_font(reinterpret_cast<PangoCairoFont*>(font));
    if (!scaled || lay().cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS) return false;
    double first = 0;
    for (char c = ' '; c <= '~'; ++c) {
        const char text[2] = {c, '\0'};
        cairo_text_extents_t e;
        lay().cairo_scaled_font_text_extents(scaled, text, &e);
        if (c == ' ')
            first = e.x_advance;
        else if (e.x_advance != first)
            return false;
    }
    return first > 0;
}

std::string last_file;
int temp_counter = 0;

}  // namespace

// ---- papers and printers ----------------------------------------------------

bool print_paper(std::string_view form, bool landscape, print_page* out) {
    const paper* found = nullptr;
    for (const paper& p : kPapers)
        if (same_name(form, p.name)) found = &p;
    if (!found)
        for (const paper& p : kPapers)
            if (!form.empty() && form.size() < std::strlen(p.name) &&
                strncasecmp(form.data(), p.name, form.size()) == 0) {
                found = &p;
                break;
            }
    if (!found) return false;
    int w = mm10_to_dots(found->w_mm10), h = mm10_to_dots(found->h_mm10);
    int wm = (found->w_mm10 + 5) / 10, hm = (found->h_mm10 + 5) / 10;
    if (landscape) {
        std::swap(w, h);
        std::swap(wm, hm);
    }
    *out = print_page{wm, hm, w, h, kPrintDpi, kPrintDpi, w, h, 0, 0};
    return true;
}

const std::vector<std::string>& print_paper_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const paper& p : kPapers) v.emplace_back(p.name);
        return v;
    }();
    return names;
}

std::string print_default_paper() {
    std::string s;
    print_page page;
    if (setting("Paper", s) && print_paper(s, false, &page)) return s;
    return "A4";
}

std::vector<std::string> print_printers() {
    std::vector<std::string> v{kPrintFilePrinter};
#ifdef ZVK_HAVE_CUPS
    if (const spool_lib* sp = spool_lib_get()) {
        cups_dest_t* dests = nullptr;
        int n = sp->cupsGetDests(&dests);
        for (int i = 0; i < n; ++i)
            if (!dests[i].instance) v.emplace_back(dests[i].name);
        sp->cupsFreeDests(n, dests);
    }
#endif
    return v;
}

bool print_lookup(std::string_view name, std::string* canonical) {
    if (name.empty()) return false;
    if (same_name(name, kPrintFilePrinter)) {
        if (canonical) *canonical = kPrintFilePrinter;
        return true;
    }
#ifdef ZVK_HAVE_CUPS
    for (const std::string& p : print_printers())
        if (same_name(name, p)) {
            if (canonical) *canonical = p;
            return true;
        }
#endif
    return false;
}

std::string print_default_printer() {
    std::string s, canonical;
    if (setting("Default", s) && print_lookup(s, &canonical)) return canonical;
    return kPrintFilePrinter;
}

std::string print_folder() {
    if (const char* e = std::getenv("ZVK_PRINT_DIR"); e && *e) return e;
    std::string s;
    if (setting("Folder", s)) return s;
    return ".";
}

bool print_font_exists(std::string_view face) {
    if (!layout_lib_get()) return false;
    PangoFontFamily** families = nullptr;
    int n = 0;
    lay().pango_font_map_list_families(font_map(), &families, &n);
    bool found = false;
    for (int i = 0; i < n && !found; ++i)
        found = same_name(face, lay().pango_font_family_get_name(families[i]));
    lay().g_free(families);
    if (!found)
        for (const char* alias : {"Monospace", "Sans", "Serif"}) found |= same_name(face, alias);
    return found;
}

// ---- the printer and its document -------------------------------------------

struct print_doc {
    std::string printer;
    bool raw = false;
    bool spool = false;  // a spooler printer, not the file printer
    print_page page;
    PangoContext* measure = nullptr;
    PangoLayout* layout = nullptr;  // measuring layout in the selected font
    PangoFontDescription* font = nullptr;
    print_font_spec spec;
    print_encoding encoding = print_encoding::ansi;
    double red = 0, green = 0, blue = 0;
    std::string docname, work;  // the document's name; the file being written
    std::string output;         // the file the document goes to, when one was named
    bool doc_open = false, page_open = false;
    int pages = 0;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    FILE* rawfile = nullptr;
};

namespace {

bool fail_with(print_failure* f, const char* call, int code) {
    if (f) *f = print_failure{call, code};
    return false;
}

// A file name from the document name: no folder separators, not hidden.
std::string file_stem(const std::string& name) {
    std::string s;
    for (char c : name) s += (c == '/' || c == '\\' || (unsigned char)(c) < 32) ? '_' : c;
    if (s.empty() || s[0] == '.') s.insert(s.begin(), '_');
    return s;
}

// The first free name "<stem>.<ext>", "<stem> (2).<ext>", ... in the folder.
std::string free_name(const std::string& folder, const std::string& stem, const char* ext) {
    for (int k = 1;; ++k) {
        std::string p = folder + "/" + stem;
        if (k > 1) p += " (" + std::to_string(k) + ")";
        p += ".";
        p += ext;
        if (access(p.c_str(), F_OK) != 0) return p;
    }
}

void apply_font(PangoLayout* layout, const print_doc* d) {
    lay().pango_layout_set_font_description(layout, d->font);
    PangoAttrList* attrs = lay().pango_attr_list_new();
    if (d->spec.underline) lay().pango_attr_list_insert(attrs, lay().pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (d->spec.strikeout) lay().pango_attr_list_insert(attrs, lay().pango_attr_strikethrough_new(TRUE));
    lay().pango_layout_set_attributes(layout, attrs);
    lay().pango_attr_list_unref(attrs);
}

void set_text(PangoLayout* layout, const char* p, size_t n, print_encoding e) {
    std::string s = to_utf8(p, n, e);
    lay().pango_layout_set_text(layout, s.c_str(), int(s.size()));
}

void close_surface(print_doc* d) {
    if (d->cr) lay().cairo_destroy(d->cr);
    d->cr = nullptr;
    if (d->surface) {
        lay().cairo_surface_finish(d->surface);
        lay().cairo_surface_destroy(d->surface);
    }
    d->surface = nullptr;
}

}  // namespace

print_doc* print_open(const std::string& printer, const print_page& page, bool raw,
                      print_failure* fail) {
    std::string canonical;
    if (!print_lookup(printer, &canonical)) {
        fail_with(fail, raw ? "OpenPrinter" : "CreateDC", 1801);
        return nullptr;
    }
    auto* d = new print_doc;
    d->printer = canonical;
    d->raw = raw;
    d->spool = !same_name(canonical, kPrintFilePrinter);
    d->page = page;
    if (!raw && !layout_lib_get()) {
        delete d;
        fail_with(fail, "CreateDC", 126);  // the layout library is missing
        return nullptr;
    }
    if (!raw) {
        d->measure = lay().pango_font_map_create_context(font_map());
        unhinted(d->measure);
        d->layout = lay().pango_layout_new(d->measure);
    }
    return d;
}

void print_set_page(print_doc* d, const print_page& page) { d->page = page; }

void print_set_encoding(print_doc* d, print_encoding e) { d->encoding = e; }

void print_set_output_file(print_doc* d, const std::string& path) {
    d->output = path;
    d->spool = false;
}

bool print_start_doc(print_doc* d, const std::string& name, print_failure* fail) {
    if (d->doc_open) return true;
    std::string folder = d->spool ? std::string(P_tmpdir) : print_folder();
    if (!d->output.empty()) {
        // Written beside the named file, so the rename at the end stays
        // within one file system.
        size_t slash = d->output.rfind('/');
        folder = slash == std::string::npos ? std::string(".")
                 : slash == 0              ? std::string("/")
                                           : d->output.substr(0, slash);
    }
    d->work = folder;
    d->work += "/.zvk-print-";
    d->work += std::to_string(getpid());
    d->work += "-";
    d->work += std::to_string(++temp_counter);
    d->work += ".tmp";
    d->docname = name;
    if (d->raw) {
        d->rawfile = std::fopen(d->work.c_str(), "wb");
        if (!d->rawfile) return fail_with(fail, "StartDoc", errno);
    } else {
        d->surface = lay().cairo_pdf_surface_create(d->work.c_str(), d->page.phys_w * 72.0 / kPrintDpi,
                                                    d->page.phys_h * 72.0 / kPrintDpi);
        if (lay().cairo_surface_status(d->surface) != CAIRO_STATUS_SUCCESS) {
            lay().cairo_surface_destroy(d->surface);
            d->surface = nullptr;
            std::remove(d->work.c_str());
            return fail_with(fail, "StartDoc", errno ? errno : 5);
        }
        lay().cairo_pdf_surface_set_metadata(d->surface, CAIRO_PDF_METADATA_TITLE, name.c_str());
        lay().cairo_pdf_surface_set_metadata(d->surface, CAIRO_PDF_METADATA_CREATOR, "ZVK");
        d->cr = lay().cairo_create(d->surface);
    }
    d->doc_open = true;
    d->pages = 0;
    return true;
}

bool print_doc_started(const print_doc* d) { return d && d->doc_open; }

bool print_start_page(print_doc* d, print_failure* fail) {
    if (!d->doc_open) return fail_with(fail, "StartPage", 5);
    if (d->page_open) return true;
    if (!d->raw) {
        lay().cairo_pdf_surface_set_size(d->surface, d->page.phys_w * 72.0 / kPrintDpi,
                                         d->page.phys_h * 72.0 / kPrintDpi);
        lay().cairo_identity_matrix(d->cr);
        lay().cairo_scale(d->cr, 72.0 / kPrintDpi, 72.0 / kPrintDpi);
    }
    d->page_open = true;
    ++d->pages;
    return true;
}

bool print_end_page(print_doc* d, print_failure* fail) {
    if (!d->page_open) return true;
    d->page_open = false;
    if (!d->raw) {
        lay().cairo_show_page(d->cr);
        if (lay().cairo_status(d->cr) != CAIRO_STATUS_SUCCESS) return fail_with(fail, "EndPage", 5);
    }
    return true;
}

bool print_end_doc(print_doc* d, bool abort, print_failure* fail) {
    if (!d->doc_open) return true;
    bool ok = true;
    if (d->page_open && !abort) ok = print_end_page(d, fail);
    d->page_open = false;
    d->doc_open = false;
    if (d->raw) {
        if (std::fclose(d->rawfile) != 0) ok = fail_with(fail, "EndDoc", errno);
        d->rawfile = nullptr;
    } else {
        // A document without a page still makes a valid file of one empty page.
        close_surface(d);
    }
    last_file.clear();
    // A document without a page prints nothing.
    if (abort || d->pages == 0) {
        std::remove(d->work.c_str());
        return ok;
    }
    std::string title = d->docname;
    if (!d->spool) {
        std::string dest = !d->output.empty()
                               ? d->output
                               : free_name(print_folder(), file_stem(title), d->raw ? "prn" : "pdf");
        if (std::rename(d->work.c_str(), dest.c_str()) != 0) {
            std::remove(d->work.c_str());
            return fail_with(fail, "EndDoc", errno);
        }
        last_file = dest;
        return ok;
    }
#ifdef ZVK_HAVE_CUPS
    const spool_lib* sp = spool_lib_get();
    if (!sp) {
        std::remove(d->work.c_str());
        return fail_with(fail, "EndDoc", 1801);
    }
    cups_option_t* options = nullptr;
    int n = 0;
    if (d->raw) n = sp->cupsAddOption("raw", "true", n, &options);
    int job = sp->cupsPrintFile(d->printer.c_str(), d->work.c_str(), title.c_str(), n, options);
    sp->cupsFreeOptions(n, options);
    std::remove(d->work.c_str());
    if (job == 0) return fail_with(fail, "EndDoc", int(sp->cupsLastError()));
    return ok;
#else
    std::remove(d->work.c_str());
    return fail_with(fail, "EndDoc", 1801);
#endif
}

void print_close(print_doc* d) {
    if (!d) return;
    if (d->doc_open) print_end_doc(d, false, nullptr);
    if (d->layout) lay().g_object_unref(d->layout);
    if (d->measure) lay().g_object_unref(d->measure);
    if (d->font) lay().pango_font_description_free(d->font);
    delete d;
}

std::string print_last_file() { return last_file; }

bool print_select_font(print_doc* d, const print_font_spec& spec, print_font_metrics* out,
                       print_failure* fail) {
    if (d->raw) return true;
    PangoFontDescription* desc = lay().pango_font_description_new();
    // The default is named, not the machine's monospace face (which may be
    // any face, even a proportional one); the alias stands in only where
    // the named face is not installed.
    const std::string family = spec.face.empty() ? std::string(kPrintDefaultFace) + ",Monospace" : spec.face;
    lay().pango_font_description_set_family(desc, family.c_str());
    lay().pango_font_description_set_absolute_size(desc, double(spec.height > 0 ? spec.height : 1) * PANGO_SCALE);
    lay().pango_font_description_set_weight(desc, spec.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    lay().pango_font_description_set_style(desc, spec.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    PangoFont* font = lay().pango_context_load_font(d->measure, desc);
    if (!font) {
        lay().pango_font_description_free(desc);
        return fail_with(fail, "CreateFontIndirect", 1);
    }
    PangoFontMetrics* m = lay().pango_font_get_metrics(font, nullptr);
    PangoFontDescription* used = lay().pango_font_describe(font);
    print_font_metrics r;
    r.ascent = (lay().pango_font_metrics_get_ascent(m) + PANGO_SCALE / 2) / PANGO_SCALE;
    r.descent = (lay().pango_font_metrics_get_descent(m) + PANGO_SCALE / 2) / PANGO_SCALE;
    r.height = r.ascent + r.descent;
    int em = spec.height > 0 ? spec.height : 1;
    r.internal_leading = r.height > em ? r.height - em : 0;
    int line = (lay().pango_font_metrics_get_height(m) + PANGO_SCALE / 2) / PANGO_SCALE;
    r.external_leading = line > r.height ? line - r.height : 0;
    r.ave_width = (lay().pango_font_metrics_get_approximate_char_width(m) + PANGO_SCALE / 2) / PANGO_SCALE;
    if (r.ave_width < 1) r.ave_width = 1;
    r.weight = spec.bold ? 700 : 400;
    r.italic = spec.italic;
    r.underline = spec.underline;
    r.strikeout = spec.strikeout;
    const char* used_family = lay().pango_font_description_get_family(used);
    r.face = used_family ? used_family : "";
    r.fixed_pitch = one_advance(font);
    lay().pango_font_description_free(used);
    lay().pango_font_metrics_unref(m);
    lay().g_object_unref(font);
    if (d->font) lay().pango_font_description_free(d->font);
    d->font = desc;
    d->spec = spec;
    apply_font(d->layout, d);
    if (out) *out = r;
    return true;
}

void print_set_color(print_doc* d, uint8_t r, uint8_t g, uint8_t b) {
    d->red = r / 255.0;
    d->green = g / 255.0;
    d->blue = b / 255.0;
}

int print_text_width(print_doc* d, const char* p, size_t n) {
    if (!d->layout || n == 0) return 0;
    set_text(d->layout, p, n, d->encoding);
    PangoRectangle logical;
    lay().pango_layout_get_extents(d->layout, nullptr, &logical);
    return (logical.width + PANGO_SCALE / 2) / PANGO_SCALE;
}

size_t print_fit(print_doc* d, const char* p, size_t n, int room) {
    if (room <= 0) return 0;
    if (print_text_width(d, p, n) <= room) return n;
    if (d->encoding == print_encoding::utf8) {
        // Searched in characters, answered in bytes: never part of one.
        const std::string_view text(p, n);
        size_t lo = 0, hi = host_utf8_length(text);  // lo characters fit, hi do not
        while (hi - lo > 1) {
            size_t mid = (lo + hi) / 2;
            if (print_text_width(d, p, host_utf8_offset(text, mid)) <= room)
                lo = mid;
            else
                hi = mid;
        }
        return host_utf8_offset(text, lo);
    }
    size_t lo = 0, hi = n;  // lo fits, hi does not
    while (hi - lo > 1) {
        size_t mid = (lo + hi) / 2;
        if (print_text_width(d, p, mid) <= room)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

bool print_text(print_doc* d, int x, int y, const char* p, size_t n, print_failure* fail) {
    if (!d->page_open || !d->cr) return fail_with(fail, "TextOut", 5);
    if (n == 0) return true;
    PangoLayout* layout = lay().pango_cairo_create_layout(d->cr);
    unhinted(lay().pango_layout_get_context(layout));
    lay().pango_layout_context_changed(layout);
    if (d->font) apply_font(layout, d);
    set_text(layout, p, n, d->encoding);
    lay().cairo_save(d->cr);
    lay().cairo_set_source_rgb(d->cr, d->red, d->green, d->blue);
    lay().cairo_translate(d->cr, x, y);
    if (d->spec.angle) lay().cairo_rotate(d->cr, -d->spec.angle * M_PI / 1800.0);
    double baseline = double(lay().pango_layout_get_baseline(layout)) / PANGO_SCALE;
    lay().cairo_move_to(d->cr, 0, -baseline);
    lay().pango_cairo_update_layout(d->cr, layout);
    lay().pango_cairo_show_layout(d->cr, layout);
    lay().cairo_restore(d->cr);
    lay().g_object_unref(layout);
    if (lay().cairo_status(d->cr) != CAIRO_STATUS_SUCCESS) return fail_with(fail, "TextOut", 5);
    return true;
}

bool print_raw(print_doc* d, const char* p, size_t n, print_failure* fail) {
    if (!d->rawfile) return fail_with(fail, "WritePrinter", 6);
    if (n && std::fwrite(p, 1, n, d->rawfile) != n) return fail_with(fail, "WritePrinter", errno);
    return true;
}

}  // namespace zvk
