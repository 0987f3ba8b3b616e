/*
 * Encodes a 16-colour screen or a canvas as PCX, PNG, SVG or PDF. For each format the ByteSink
 * overload delivers the picture, and the vector overload calls it with a sink that appends. The
 * save functions encode into memory first and pass the bytes to the file replacement only once
 * encoding has succeeded. libpng and cairo deliver their output through callbacks that share a
 * SinkState, whose flag later tells a refusal by the caller from a failure of the encoder. The
 * canvas writers call load_cairo before any use of the cairo object.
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

constexpr char kSinkRefused[] = "the write function took no more";
constexpr char kNotCoded[] = "the picture could not be coded";

// The writer's place for the caller's write function: whether it refused.
struct SinkState {
    // Points at the caller's function without copying it, so a SinkState must not outlive the
    // write call that made it.
    const ByteSink* write;
    bool refused = false;
};

// The refusal sticks: if cairo comes with more data after an error, for instance while finishing
// the surface, the caller's function is not called again.
cairo_status_t to_sink(void* closure, const unsigned char* data, unsigned int length) {
    auto* s = static_cast<SinkState*>(closure);
    if (s->refused || !(*s->write)(data, length)) {
        s->refused = true;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

// libpng's write function; an error jumps back to the setjmp below, past
// nothing that has a destructor.
void png_to_sink(png_structp png, png_bytep data, size_t length) {
    auto* s = static_cast<SinkState*>(png_get_io_ptr(png));
    if (s->refused || !(*s->write)(data, length)) {
        s->refused = true;
        // Does not return: it jumps to the setjmp in encode_palette_png, which frees the libpng
        // structs and returns false.
        png_error(png, "refused");
    }
}

// Must be passed even though it does nothing: given a null flush function, libpng falls back to
// its own, which treats the io pointer as a FILE.
void png_flush_nothing(png_structp) {}

// Every C++ object lives outside the jump, so libpng's longjmp on an error
// skips no destructor.
bool encode_palette_png(const uint8_t* indices, int width, int height, const uint32_t* colours, SinkState& sink,
                        std::vector<png_bytep>& rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // One clean-up for a failed info struct and for every later libpng error. png and info are set
    // before setjmp and not changed after it, so their values still hold after the jump.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_color palette[16];
    for (int i = 0; i < 16; ++i) {
        // Red is the high byte here: 0xAA5500 gives red 0xAA, green 0x55, blue 0.
        palette[i].red = png_byte(colours[i] >> 16);
        palette[i].green = png_byte(colours[i] >> 8);
        palette[i].blue = png_byte(colours[i]);
    }
    png_set_write_fn(png, &sink, png_to_sink, png_flush_nothing);
    // A depth of 8 stores one index per byte, the layout of the index buffer, so the rows can
    // point straight into it without packing.
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, 16);
    // The cast only satisfies libpng's type; writing reads the rows and does not change them. rows
    // needs at least height entries.
    for (int y = 0; y < height; ++y) rows[size_t(y)] = const_cast<png_bytep>(indices + size_t(y) * width);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The sink holds a reference, so out must outlive it. Bytes already in out stay, and a writer that
// fails midway can leave part of a picture behind them.
ByteSink append_to(std::vector<uint8_t>& out) {
    return [&out](const uint8_t* data, size_t size) {
        out.insert(out.end(), data, data + size);
        return true;
    };
}

// The picture into memory, then through the safe replacement into the file;
// a failure names the file.
template <class Write>
Result to_file(const std::string& path, Write write) {
    std::vector<uint8_t> bytes;
    Result r = write(bytes);
    // The writers leave the name empty, so the path is put in here. Returning now leaves an
    // existing file untouched.
    if (!r) return Result::failure(path, r.reason());
    return write_file_replacing(path, bytes);
}

// Replays the canvas drawing on a vector surface made by make().
template <class Make>
Result write_vectors(const Canvas& canvas, const ByteSink& write, Make make) {
    if (!load_cairo()) return Result::failure("", kCairoMissing);
    if (!canvas.ok()) return Result::failure("", "the canvas could not be made");
    if (!canvas.keeps_vectors()) return Result::failure("", "the canvas keeps no vectors");
    SinkState sink{&write};
    cairo_surface_t* surface = make(&sink);
    cairo_t* cr = cairo.create(surface);
    canvas.replay(cr);
    // Read before the context is destroyed. A cairo context keeps its first error, so one check
    // covers creation and the whole replay.
    const bool drawn = cairo.status(cr) == CAIRO_STATUS_SUCCESS;
    cairo.destroy(cr);
    // Finishing writes out what is still pending through to_sink, so sink must still be alive, and
    // the surface's status counts only after this.
    cairo.surface_finish(surface);
    const bool finished = cairo.surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo.surface_destroy(surface);
    // Tested first because a refusal also shows up as a cairo error, which would hide the real
    // reason.
    if (sink.refused) return Result::failure("", kSinkRefused);
    if (!drawn || !finished) return Result::failure("", "the vector drawing failed");
    return Result();
}

}  // namespace

Result write_file_replacing(const std::string& path, const std::vector<uint8_t>& bytes) {
    return replace_file(path, bytes);
}

std::vector<uint8_t> pcx_bytes(const Screen16& screen) {
    constexpr int kW = Screen16::kWidth, kH = Screen16::kHeight;
    constexpr int kPlanes = 4, kBytesPerLine = kW / 8;
    std::vector<uint8_t> out;
    out.reserve(128 + size_t(kH) * kPlanes * kBytesPerLine);
    out.push_back(10);  // manufacturer
    out.push_back(5);   // version
    out.push_back(1);   // run-length encoding
    out.push_back(1);   // bits per pixel and plane
    put_le16(out, 0);
    put_le16(out, 0);
    // The window's corners are inclusive, hence the last column and row, not the size.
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
    // The fields above end at byte 70; zeros fill the header up to 128, where the coded rows
    // begin.
    out.resize(128, 0);

    // Plane k holds bit k of each palette index. Each plane row is coded on
    // its own, so no run crosses a plane or a line.
    std::vector<uint8_t> plane(kBytesPerLine);
    for (int y = 0; y < kH; ++y) {
        const uint8_t* src = screen.pixels() + size_t(y) * kW;
        for (int k = 0; k < kPlanes; ++k) {
            for (int b = 0; b < kBytesPerLine; ++b) {
                uint8_t v = 0;
                // The leftmost pixel goes to the top bit. Index 12 (binary 1100) at pixel 0 sets
                // 0x80 in planes 2 and 3 and nothing in planes 0 and 1; at pixel 9 it sets 0x40 in
                // the second byte.
                for (int bit = 0; bit < 8; ++bit) v |= uint8_t(((src[b * 8 + bit] >> k) & 1) << (7 - bit));
                plane[size_t(b)] = v;
            }
            pcx_encode_row(plane.data(), kBytesPerLine, out);
        }
    }
    return out;
}

Result write_pcx(const Screen16& screen, const ByteSink& write) {
    const std::vector<uint8_t> bytes = pcx_bytes(screen);
    if (!write(bytes.data(), bytes.size())) return Result::failure("", kSinkRefused);
    return Result();
}

Result write_pcx(const Screen16& screen, std::vector<uint8_t>& out) { return write_pcx(screen, append_to(out)); }

Result write_png(const Screen16& screen, const ByteSink& write) {
    SinkState sink{&write};
    std::vector<png_bytep> rows(Screen16::kHeight);
    if (!encode_palette_png(screen.pixels(), Screen16::kWidth, Screen16::kHeight, kEgaColours, sink, rows))
        return Result::failure("", sink.refused ? kSinkRefused : kNotCoded);
    return Result();
}

Result write_png(const Screen16& screen, std::vector<uint8_t>& out) { return write_png(screen, append_to(out)); }

Result write_png(Canvas& canvas, const ByteSink& write) {
    if (!load_cairo()) return Result::failure("", kCairoMissing);
    if (!canvas.ok()) return Result::failure("", "the canvas could not be made");
    SinkState sink{&write};
    if (cairo.surface_write_to_png_stream(canvas.image_surface(), to_sink, &sink) != CAIRO_STATUS_SUCCESS)
        return Result::failure("", sink.refused ? kSinkRefused : kNotCoded);
    return Result();
}

Result write_png(Canvas& canvas, std::vector<uint8_t>& out) { return write_png(canvas, append_to(out)); }

// Does not go through write_vectors: svg_text makes the text from the canvas's figures, and the
// sink gets it in one call.
Result write_svg(const Canvas& canvas, const ByteSink& write) {
    if (!load_cairo()) return Result::failure("", kCairoMissing);
    if (!canvas.ok()) return Result::failure("", "the canvas could not be made");
    if (!canvas.keeps_vectors()) return Result::failure("", "the canvas keeps no vectors");
    const std::string text =
        svg_text(canvas.figures(), canvas.width(), canvas.height(), canvas.ground(), canvas.scale());
    if (!write(reinterpret_cast<const uint8_t*>(text.data()), text.size())) return Result::failure("", kSinkRefused);
    return Result();
}

Result write_svg(const Canvas& canvas, std::vector<uint8_t>& out) { return write_svg(canvas, append_to(out)); }

Result write_pdf(const Canvas& canvas, const ByteSink& write) {
    return write_vectors(canvas, write, [&](SinkState* sink) {
        // cairo takes the PDF page size in points, so one image pixel becomes one point.
        return cairo.pdf_surface_create_for_stream(to_sink, sink, canvas.image_width(), canvas.image_height());
    });
}

Result write_pdf(const Canvas& canvas, std::vector<uint8_t>& out) { return write_pdf(canvas, append_to(out)); }

// Needs no to_file, since pcx_bytes returns plain bytes with no Result to check.
Result save_pcx(const Screen16& screen, const std::string& path) {
    return write_file_replacing(path, pcx_bytes(screen));
}

Result save_png(const Screen16& screen, const std::string& path) {
    return to_file(path, [&](std::vector<uint8_t>& b) { return write_png(screen, b); });
}

Result save_png(Canvas& canvas, const std::string& path) {
    return to_file(path, [&](std::vector<uint8_t>& b) { return write_png(canvas, b); });
}

Result save_svg(const Canvas& canvas, const std::string& path) {
    return to_file(path, [&](std::vector<uint8_t>& b) { return write_svg(canvas, b); });
}

// A canvas that keeps no vectors fails in write_pdf, before the file is touched.
Result save_pdf(const Canvas& canvas, const std::string& path) {
    return to_file(path, [&](std::vector<uint8_t>& b) { return write_pdf(canvas, b); });
}

}  // namespace quaverna
