// The text-layout library (with the drawing library it needs, whose
// functions draw and make the PDF pages) and the print spooler's library,
// loaded when a program first prints or asks about printers and fonts
// rather than when it starts: between them they bring in some sixty shared
// objects, whose loading and linking would otherwise be paid by every
// start of every program, printing or not.  Each is a table of the
// functions the printers call, filled from the library by name.
#pragma once

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include "platform/lib_table.h"
#ifdef ZVK_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace zvk {

// clang-format off
#define ZVK_LAYOUT_FUNCTIONS(X)                                                          \
    X(g_free) X(g_object_unref) X(pango_attr_list_insert) X(pango_attr_list_new)          \
    X(pango_attr_list_unref) X(pango_attr_strikethrough_new) X(pango_attr_underline_new)  \
    X(pango_cairo_context_set_font_options) X(pango_cairo_create_layout)                  \
    X(pango_cairo_font_get_scaled_font) X(pango_cairo_font_map_get_default)              \
    X(pango_cairo_show_layout)                                                            \
    X(pango_cairo_update_layout) X(pango_context_load_font) X(pango_font_describe)        \
    X(pango_font_description_free) X(pango_font_description_get_family)                  \
    X(pango_font_description_new) X(pango_font_description_set_absolute_size)            \
    X(pango_font_description_set_family) X(pango_font_description_set_style)             \
    X(pango_font_description_set_weight) X(pango_font_family_get_name)                   \
    X(pango_font_get_metrics)                                                             \
    X(pango_font_map_create_context) X(pango_font_map_list_families)                     \
    X(pango_font_metrics_get_approximate_char_width) X(pango_font_metrics_get_ascent)    \
    X(pango_font_metrics_get_descent) X(pango_font_metrics_get_height)                   \
    X(pango_font_metrics_unref) X(pango_layout_context_changed)                          \
    X(pango_layout_get_baseline) X(pango_layout_get_context) X(pango_layout_get_extents) \
    X(pango_layout_new) X(pango_layout_set_attributes)                                   \
    X(pango_layout_set_font_description) X(pango_layout_set_text) \
    X(cairo_create) X(cairo_destroy) X(cairo_font_options_create) \
    X(cairo_font_options_destroy) X(cairo_font_options_set_hint_metrics) \
    X(cairo_font_options_set_hint_style) X(cairo_identity_matrix) X(cairo_move_to) \
    X(cairo_pdf_surface_create) X(cairo_pdf_surface_set_metadata) \
    X(cairo_pdf_surface_set_size) X(cairo_restore) X(cairo_rotate) X(cairo_save) \
    X(cairo_scale) X(cairo_scaled_font_status) X(cairo_scaled_font_text_extents) \
    X(cairo_set_source_rgb) X(cairo_show_page) X(cairo_status) \
    X(cairo_surface_destroy) X(cairo_surface_finish) X(cairo_surface_status) \
    X(cairo_translate)
// clang-format on

struct layout_lib {
    ZVK_LAYOUT_FUNCTIONS(ZVK_LIB_FUNCTION)
};
// The text-layout functions; null when the library cannot be loaded (the
// first failure is remembered: it is not tried again).
const layout_lib* layout_lib_get();

#ifdef ZVK_HAVE_CUPS
#define ZVK_SPOOL_FUNCTIONS(X) \
    X(cupsAddOption) X(cupsFreeDests) X(cupsFreeOptions) X(cupsGetDests) X(cupsLastError) X(cupsPrintFile)

struct spool_lib {
    ZVK_SPOOL_FUNCTIONS(ZVK_LIB_FUNCTION)
};
// The spooler's functions; null when its library cannot be loaded (then
// only the file printer exists, as on a host without a spooler).
const spool_lib* spool_lib_get();
#endif

}  // namespace zvk
