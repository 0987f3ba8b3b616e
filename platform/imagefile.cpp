/*
 * Turns a 16-colour screen or a canvas into the bytes of a PCX, PNG, SVG or PDF file. Each picture
 * is first built completely in memory, by hand for PCX, through libpng for the screen's PNG,
 * through cairo for the canvas's PNG and PDF, and as text for SVG. Only when that has succeeded do
 * the bytes go to replace_file(), so a failed encoding never touches the target file. Failures
 * come back as a Result with the path and a reason.
 */
#include "quaverna/platform/imagefile.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "quaverna/fileio/le16.h"
#include "quaverna/fileio/replace.h"
#include "quaverna/platform/cairolib.h"
#include "quaverna/platform/canvas.h"
#include "quaverna/platform/screen16.h"
#include "quaverna/platform/svg.h"

namespace quaverna {

namespace {

// cairo delivers its output in pieces, and closure is the byte vector they are added to. That
// vector must outlive the surface that writes to it.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

void png_append(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// libpng's default flush would treat the io pointer as a C FILE, but here it is a vector, so an
// empty function has to be given.
void png_flush_nothing(png_structp) {}

// Every C++ object lives outside the jump, so libpng's longjmp on an error
// skips no destructor.
bool encode_palette_png(const uint8_t* indices, int width, int height, const uint32_t* colours,
                        std::vector<uint8_t>& out, std::vector<png_bytep>& rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // An error in any later libpng call jumps back here with a nonzero value, so this branch also
    // cleans up after failures further down. The output may then hold part of a picture, and the
    // caller must discard it.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_color palette[16];
    for (int i = 0; i < 16; ++i) {
        // Colours are 0x00RRGGBB and each cast keeps the low byte: 0x00AA5500 gives 0xAA, 0x55 and
        // 0x00.
        palette[i].red = png_byte(colours[i] >> 16);
        palette[i].green = png_byte(colours[i] >> 8);
        palette[i].blue = png_byte(colours[i]);
    }
    png_set_write_fn(png, &out, png_append, png_flush_nothing);
    // Eight bits per pixel match the screen's one byte per index, so its rows can be handed over
    // without packing.
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, 16);
    // The caller must supply at least height entries in rows. The cast is only for libpng's
    // parameter type; the pixels are read, not changed.
    for (int y = 0; y < height; ++y) rows[size_t(y)] = const_cast<png_bytep>(indices + size_t(y) * width);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Replays the canvas drawing on a vector surface made by make().
template <class Make>
Result save_vectors(const Canvas& canvas, const std::string& path, Make make) {
    if (!load_cairo()) return Result::failure(path, kCairoMissing);
    if (!canvas.ok()) return Result::failure(path, "the canvas could not be made");
    if (!canvas.keeps_vectors()) return Result::failure(path, "the canvas keeps no vectors");
    std::vector<uint8_t> bytes;
    // A surface that could not be made is in an error state, which passes on to the context and
    // shows up in the status check after the replay.
    cairo_surface_t* surface = make(&bytes);
    cairo_t* cr = cairo.create(surface);
    canvas.replay(cr);
    // The status belongs to the context, so it is read before the context is destroyed.
    const bool drawn = cairo.status(cr) == CAIRO_STATUS_SUCCESS;
    cairo.destroy(cr);
    // Finishing writes the rest of the document through the callback. Until then the bytes are
    // incomplete, and a late failure shows only in the surface's status.
    cairo.surface_finish(surface);
    const bool finished = cairo.surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo.surface_destroy(surface);
    if (!drawn || !finished) return Result::failure(path, "the vector drawing failed");
    return write_file_replacing(path, bytes);
}

}  // namespace

Result write_file_replacing(const std::string& path, const std::vector<uint8_t>& bytes) {
    return replace_file(path, bytes);
}

std::vector<uint8_t> pcx_bytes(const Screen16& screen) {
    constexpr int kW = Screen16::kWidth, kH = Screen16::kHeight;
    // Eight pixels share a byte in each plane, so the screen width must be a multiple of 8;
    // otherwise the last pixels of a line would be lost.
    constexpr int kPlanes = 4, kBytesPerLine = kW / 8;
    std::vector<uint8_t> out;
    // Header plus uncompressed size, as a starting capacity only; the vector grows if the coded
    // rows need more.
    out.reserve(128 + size_t(kH) * kPlanes * kBytesPerLine);
    out.push_back(10);  // manufacturer
    out.push_back(5);   // version
    out.push_back(1);   // run-length encoding
    out.push_back(1);   // bits per pixel and plane
    put_le16(out, 0);
    put_le16(out, 0);
    // The window's corners are inclusive, so the last column and row are written, not the size.
    put_le16(out, kW - 1);
    put_le16(out, kH - 1);
    // The resolution fields carry the screen size.
    put_le16(out, kW);
    put_le16(out, kH);
    for (uint32_t rgb : kEgaColours) {
        out.push_back(uint8_t(rgb >> 16));
        out.push_back(uint8_t(rgb >> 8));
        out.push_back(uint8_t(rgb));
    }
    out.push_back(0);  // reserved
    out.push_back(kPlanes);
    put_le16(out, kBytesPerLine);
    put_le16(out, 1);  // colour palette
    // The fields so far take 70 bytes, 48 of them the palette; zeros fill the header up to its
    // fixed 128, where the picture data must begin.
    out.resize(128, 0);

    // Plane k holds bit k of each palette index. Each plane row is coded on
    // its own, so no run crosses a plane or a line.
    std::vector<uint8_t> plane(kBytesPerLine);
    for (int y = 0; y < kH; ++y) {
        const uint8_t* src = screen.pixels() + size_t(y) * kW;
        for (int k = 0; k < kPlanes; ++k) {
            for (int b = 0; b < kBytesPerLine; ++b) {
                uint8_t v = 0;
                // The leftmost pixel goes into the highest bit. If the first of eight pixels has
                // index 5 and the others 0, planes 0 and 2 get 0x80 and planes 1 and 3 get 0.
                for (int bit = 0; bit < 8; ++bit) v |= uint8_t(((src[b * 8 + bit] >> k) & 1) << (7 - bit));
                plane[size_t(b)] = v;
            }
            pcx_encode_row(plane.data(), kBytesPerLine, out);
        }
    }
    return out;
}

Result save_pcx(const Screen16& screen, const std::string& path) { return write_file_replacing(path, pcx_bytes(screen)); }

Result save_png(const Screen16& screen, const std::string& path) {
    std::vector<uint8_t> bytes;
    // One pointer per screen line, allocated here because encode_palette_png() fills the entries
    // without resizing.
    std::vector<png_bytep> rows(Screen16::kHeight);
    if (!encode_palette_png(screen.pixels(), Screen16::kWidth, Screen16::kHeight, kEgaColours, bytes, rows))
        return Result::failure(path, "the picture could not be coded");
    return write_file_replacing(path, bytes);
}

Result save_png(Canvas& canvas, const std::string& path) {
    if (!load_cairo()) return Result::failure(path, kCairoMissing);
    if (!canvas.ok()) return Result::failure(path, "the canvas could not be made");
    std::vector<uint8_t> bytes;
    if (cairo.surface_write_to_png_stream(canvas.image_surface(), append_bytes, &bytes) != CAIRO_STATUS_SUCCESS)
        return Result::failure(path, "the picture could not be coded");
    return write_file_replacing(path, bytes);
}

// Written from the canvas's figures, not by replaying on a cairo surface, so the checks made in
// save_vectors() are repeated here.
Result save_svg(const Canvas& canvas, const std::string& path) {
    if (!load_cairo()) return Result::failure(path, kCairoMissing);
    if (!canvas.ok()) return Result::failure(path, "the canvas could not be made");
    if (!canvas.keeps_vectors()) return Result::failure(path, "the canvas keeps no vectors");
    const std::string text = svg_text(canvas.figures(), canvas.width(), canvas.height(), canvas.ground(), canvas.scale());
    return replace_file(path, text.data(), text.size());
}

Result save_pdf(const Canvas& canvas, const std::string& path) {
    return save_vectors(canvas, path, [&](std::vector<uint8_t>* bytes) {
        // cairo measures PDF pages in points of 1/72 inch, so a size of 144 makes 2 inches.
        return cairo.pdf_surface_create_for_stream(append_bytes, bytes, canvas.image_width(), canvas.image_height());
    });
}

}  // namespace quaverna
