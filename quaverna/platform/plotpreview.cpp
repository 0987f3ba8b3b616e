// The preview of a plotter file: its moves drawn back as a picture.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>

#include "quaverna/fileio/replace.h"
#include "quaverna/platform/plotfile.h"
#include "quaverna/platform/screen16.h"

namespace quaverna {

namespace {

constexpr uint32_t kTravelGrey = 0x909090;
// Cap on either side of the picture. The buffer takes three bytes a pixel, so a picture at the cap
// on both sides needs 805,306,368 bytes.
constexpr int kMaxSide = 16384;

// A line of the given radius with soft edges: each pixel takes the colour
// by how much of it the line covers. On light paper inks darken what is
// under them, as felt pens do (multiply); on dark paper they cover it.
void draw_line(PreviewImage& img, PlotXY a, PlotXY b, double radius, uint32_t rgb, double strength, bool multiply) {
    // The box of pixels the line can touch, with one pixel more for the soft edge, cut to the
    // image. A line wholly off the image leaves an empty range, so the loops need no test of their
    // own.
    const int x0 = std::max(0, int(std::floor(std::min(a.x, b.x) - radius - 1)));
    const int x1 = std::min(img.width - 1, int(std::ceil(std::max(a.x, b.x) + radius + 1)));
    const int y0 = std::max(0, int(std::floor(std::min(a.y, b.y) - radius - 1)));
    const int y1 = std::min(img.height - 1, int(std::ceil(std::max(a.y, b.y) + radius + 1)));
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    const double c[3] = {double(rgb >> 16 & 0xFF), double(rgb >> 8 & 0xFF), double(rgb & 0xFF)};
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            // The nearest point on the segment, as a fraction of its length. A segment of no
            // length keeps t at 0, which makes a dot come out as a round spot.
            double t = len2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0;
            t = std::clamp(t, 0.0, 1.0);
            const double d = std::hypot(a.x + t * dx - px, a.y + t * dy - py);
            // Cover falls from 1 to 0 over one pixel around the radius: with radius 2, a pixel
            // centre 1.5 away is covered fully, one at 2 by half, one at 2.5 not at all.
            const double cover = std::clamp(radius + 0.5 - d, 0.0, 1.0) * strength;
            if (cover <= 0) continue;
            uint8_t* p = &img.rgb[(size_t(y) * img.width + x) * 3];
            for (int k = 0; k < 3; ++k) {
                // Multiplying lets crossings darken: ink 128 on paper 255 gives 128, and the same
                // ink once more gives about 64.
                const double ink = multiply ? p[k] * c[k] / 255 : c[k];
                p[k] = uint8_t(std::lround(p[k] + (ink - p[k]) * cover));
            }
        }
    }
}

void png_append(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// libpng puts its own flush in place of a null one, and that takes the io pointer for a FILE. Here
// the pointer is a vector, so an empty function has to be given.
void png_flush_nothing(png_structp) {}

// Every C++ object lives outside the jump, so libpng's longjmp on an error
// skips no destructor.
bool encode_rgb_png(const PreviewImage& img, std::vector<uint8_t>& out, std::vector<png_bytep>& rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // An error in any libpng call below comes back here with a non-zero value. Both pointers are
    // set before setjmp and not changed after it, so they still hold good for the clean-up.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, png_append, png_flush_nothing);
    png_set_IHDR(png, info, png_uint_32(img.width), png_uint_32(img.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The rows point into the picture and copy nothing, so img must stay in place until
    // png_write_png returns. The caller sizes rows to the height.
    for (int y = 0; y < img.height; ++y) rows[size_t(y)] = const_cast<png_bytep>(&img.rgb[size_t(y) * img.width * 3]);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

// Entry n - 1 holds the colour of pen n, the layout draw_preview looks up. Pens 1 and 3 alone give
// three entries with 0 in the middle; of two pens with one number the later wins.
std::vector<uint32_t> pen_colours(const Plot& plot) {
    std::vector<uint32_t> colours;
    for (const PlotPen& p : plot.pens) {
        if (p.number < 1) continue;
        if (size_t(p.number) > colours.size()) colours.resize(size_t(p.number), 0);
        colours[size_t(p.number - 1)] = p.rgb;
    }
    return colours;
}

PreviewImage draw_preview(const PlotTrace& trace, const PreviewSetup& setup) {
    PreviewImage img;
    const double ppm = setup.pixels_per_mm > 0 ? setup.pixels_per_mm : 4;
    // A4 across, 297 mm at 4 pixels per mm, gives 1188 pixels. The cap cuts the picture off and
    // does not shrink it, since ppm stays as it was.
    img.width = std::clamp(int(std::lround(trace.width_mm * ppm)), 1, kMaxSide);
    img.height = std::clamp(int(std::lround(trace.height_mm * ppm)), 1, kMaxSide);
    img.rgb.resize(size_t(img.width) * img.height * 3);
    for (size_t i = 0; i < img.rgb.size(); i += 3) {
        img.rgb[i] = uint8_t(setup.paper_rgb >> 16);
        img.rgb[i + 1] = uint8_t(setup.paper_rgb >> 8);
        img.rgb[i + 2] = uint8_t(setup.paper_rgb);
    }
    auto colour = [&](int pen) -> uint32_t {
        if (pen >= 1 && size_t(pen) <= setup.pen_rgb.size()) return setup.pen_rgb[size_t(pen - 1)];
        if (pen >= 1 && pen <= 16) return kEgaColours[pen - 1];
        return 0;
    };
    auto px = [&](PlotXY p) { return PlotXY{p.x * ppm, p.y * ppm}; };
    const double radius = std::max(0.5, setup.pen_width_mm * ppm / 2);
    const uint32_t paper = setup.paper_rgb;
    // The weights 3, 6 and 1 add up to 10, hence the threshold of 128 times 10. A grey of 0x808080
    // comes to exactly 1280 and counts as dark.
    const bool light = (paper >> 16 & 0xFF) * 3 + (paper >> 8 & 0xFF) * 6 + (paper & 0xFF) > 128 * 10;
    for (const PlotMove& m : trace.moves)
        if (m.down) draw_line(img, px(m.from), px(m.to), radius, colour(m.pen), 1, light);
    // Travel goes over the finished strokes and covers them instead of multiplying, so the grey
    // shows on light and dark paper alike.
    if (setup.travel)
        for (const PlotMove& m : trace.moves)
            if (!m.down) draw_line(img, px(m.from), px(m.to), 0.3, kTravelGrey, 0.9, false);
    return img;
}

// The file is replaced only after the whole picture has been coded in memory, so a coding error
// leaves what was at the path as it was.
Result save_preview_png(const PlotTrace& trace, const PreviewSetup& setup, const std::string& path) {
    const PreviewImage img = draw_preview(trace, setup);
    std::vector<uint8_t> bytes;
    std::vector<png_bytep> rows(size_t(img.height));
    if (!encode_rgb_png(img, bytes, rows)) return Result::failure(path, "the picture could not be coded");
    return replace_file(path, bytes);
}

}  // namespace quaverna
