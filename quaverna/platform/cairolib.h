#pragma once
// cairo, opened at run time: the library and the twenty it brings (fonts,
// X11, compression) cost a program that draws on no canvas most of its
// start-up, so they are loaded when the first canvas or vector file needs
// them. Only the platform library's own files use this header; it is not
// installed.

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

namespace quaverna {

// Every cairo function the platform calls, without its cairo_ prefix.
#define QV_CAIRO_FUNCTIONS(X) \
    X(clip) \
    X(close_path) \
    X(create) \
    X(destroy) \
    X(fill) \
    X(fill_preserve) \
    X(image_surface_create) \
    X(image_surface_get_data) \
    X(image_surface_get_stride) \
    X(line_to) \
    X(move_to) \
    X(new_path) \
    X(paint) \
    X(path_extents) \
    X(pattern_create_for_surface) \
    X(pattern_destroy) \
    X(pattern_set_extend) \
    X(pattern_set_filter) \
    X(pdf_surface_create_for_stream) \
    X(recording_surface_create) \
    X(rectangle) \
    X(restore) \
    X(save) \
    X(scale) \
    X(set_antialias) \
    X(set_dash) \
    X(set_fill_rule) \
    X(set_line_cap) \
    X(set_line_join) \
    X(set_line_width) \
    X(set_operator) \
    X(set_source) \
    X(set_source_rgb) \
    X(status) \
    X(stroke) \
    X(surface_destroy) \
    X(surface_finish) \
    X(surface_flush) \
    X(surface_mark_dirty) \
    X(surface_status) \
    X(surface_write_to_png_stream)

struct CairoLib {
#define QV_CAIRO_POINTER(name) decltype(&::cairo_##name) name = nullptr;
    QV_CAIRO_FUNCTIONS(QV_CAIRO_POINTER)
#undef QV_CAIRO_POINTER
};

// Filled by the first load_cairo() that succeeds; empty before.
extern CairoLib cairo;

// Opens the library on the first call. False when it or one of its
// functions is missing; the table then stays empty and every canvas reports
// !ok().
bool load_cairo();

// Why a canvas or a vector file could not be made when load_cairo() fails.
inline constexpr const char kCairoMissing[] = "the vector library libcairo.so.2 could not be loaded";

}  // namespace quaverna
