// Pictures in memory (the writers' buffers and write functions, rows of
// pixels) and the screen's look on the canvas, pixel for pixel.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "quaverna/platform/canvas.h"
#include "quaverna/platform/imagefile.h"
#include "quaverna/platform/palette.h"
#include "quaverna/platform/recorder.h"
#include "quaverna/platform/screen16.h"
#include "quaverna/platform/svg.h"

#include "../support/files.h"

using namespace quaverna;
namespace fs = std::filesystem;

namespace {

// A PNG in memory decoded by libpng into red, green, blue bytes.
bool decode_png(const std::vector<uint8_t>& bytes, int& w, int& h, std::vector<uint8_t>& rgb) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
    w = int(image.width);
    h = int(image.height);
    return true;
}

std::vector<uint8_t> bytes_of(const fs::path& file) {
    const std::string s = qvtest::slurp(file);
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Something in every colour, every fill pattern and every line style.
void draw_everything(Device& d) {
    for (int p = 0; p <= 12; ++p) {
        d.setcolor(15 - p);
        d.setfillstyle(p, 1 + p);
        d.setlinestyle(1 + p % 3, p % 5);
        const int x = 10 + (p % 7) * 88, y = 10 + (p / 7) * 120;
        const int poly[] = {x, y, x + 80, y + 5, x + 70, y + 100, x + 3, y + 90};
        d.fillpoly(4, poly);
    }
    for (int s = 0; s <= 4; ++s)
        for (int w : {1, 2, 3, 7}) {
            d.setcolor(9 + s);
            d.setlinestyle(w, s);
            const int y = 270 + s * 22 + w;
            d.moveto(12, y);
            d.lineto(300 + 30 * w, y + 9 * w);
            d.moveto(620 - 3 * w, 260);
            d.lineto(560 - 9 * s, 470 - w);
        }
    d.setcolor(14);
    d.setlinestyle(1000, 0);
    d.moveto(400, 300);
    d.lineto(470, 330);
    d.setlinestyle(1, 0);
    d.setcolor_RGB(200, 10, 10);
    d.putpixel(5, 470);
    d.setfillstyle_RGB(7, 0, 0, 255);
    const int tri[] = {330, 380, 380, 470, 300, 460};
    d.fillpoly(3, tri);
}

struct Memory : ::testing::Test {
    qvtest::ScratchDir scratch{"memory_test."};
    fs::path dir = scratch.path();
};

}  // namespace

TEST_F(Memory, ThePngInMemoryIsTheFileAndDecodesToTheScreen) {
    Screen16 s;
    s.initgraph();
    draw_everything(s);
    std::vector<uint8_t> png;
    ASSERT_TRUE(write_png(s, png));
    ASSERT_TRUE(save_png(s, (dir / "s.png").string()));
    EXPECT_EQ(png, bytes_of(dir / "s.png")) << "the same bytes as the file";
    int w = 0, h = 0;
    std::vector<uint8_t> decoded, rows(size_t(Screen16::kWidth) * 3 * Screen16::kHeight);
    ASSERT_TRUE(decode_png(png, w, h, decoded));
    ASSERT_EQ(w, Screen16::kWidth);
    ASSERT_EQ(h, Screen16::kHeight);
    EXPECT_EQ(s.rgb_rows(0, 1000, rows.data()), Screen16::kHeight);
    EXPECT_EQ(decoded, rows);
    EXPECT_EQ(s.row(479)[5], s.getpixel(5, 479));
    EXPECT_EQ(s.row(480), nullptr);
    EXPECT_EQ(s.rgb_rows(480, 1, rows.data()), 0);
    EXPECT_EQ(s.rgb_rows(470, 20, rows.data()), 10);

    std::vector<uint8_t> pcx;
    ASSERT_TRUE(write_pcx(s, pcx));
    ASSERT_TRUE(save_pcx(s, (dir / "s.pcx").string()));
    EXPECT_EQ(pcx, bytes_of(dir / "s.pcx"));
}

TEST_F(Memory, TheCanvasPicturesInMemoryAreTheFiles) {
    Canvas c(200, 120);
    c.setcolor_RGB(10, 200, 30);
    c.setfillstyle_RGB(1, 250, 128, 7);
    const int box[] = {20, 20, 150, 30, 120, 100};
    c.fillpoly(3, box);
    std::vector<uint8_t> png, svg, pdf;
    ASSERT_TRUE(write_png(c, png));
    ASSERT_TRUE(write_svg(c, svg));
    ASSERT_TRUE(write_pdf(c, pdf));
    ASSERT_TRUE(save_png(c, (dir / "c.png").string()));
    ASSERT_TRUE(save_svg(c, (dir / "c.svg").string()));
    EXPECT_EQ(png, bytes_of(dir / "c.png"));
    EXPECT_EQ(svg, bytes_of(dir / "c.svg"));
    EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + 5), "%PDF-");

    int w = 0, h = 0;
    std::vector<uint8_t> decoded, rows(size_t(200) * 3 * 120);
    ASSERT_TRUE(decode_png(png, w, h, decoded));
    ASSERT_EQ(w, 200);
    ASSERT_EQ(h, 120);
    EXPECT_EQ(c.rgb_rows(0, 120, rows.data()), 120);
    EXPECT_EQ(decoded, rows);
    const uint8_t* inside = &rows[(size_t(50) * 200 + 90) * 3];
    EXPECT_EQ(std::vector<int>(inside, inside + 3), (std::vector<int>{250, 128, 7})) << "the RGB fill, exactly";
}

TEST_F(Memory, AWriteFunctionGetsThePiecesInOrderAndCanStop) {
    Screen16 s;
    s.initgraph();
    draw_everything(s);
    Canvas c(640, 480);
    ScreenOnCanvas look(c);
    draw_everything(look);
    std::vector<uint8_t> whole;
    ASSERT_TRUE(write_pdf(c, whole));
    std::vector<uint8_t> pieces;
    int calls = 0;
    ASSERT_TRUE(write_pdf(c, [&](const uint8_t* d, size_t n) {
        ++calls;
        pieces.insert(pieces.end(), d, d + n);
        return true;
    }));
    EXPECT_GT(calls, 1) << "handed on as it is made";
    EXPECT_EQ(pieces.size(), whole.size());

    // A write function that refuses, at once or later: the writer stops
    // and says so, for every kind.
    for (int after : {0, 1, 3}) {
        int seen = 0;
        const ByteSink refuse = [&](const uint8_t*, size_t) { return seen++ < after; };
        for (Result r : {write_png(s, refuse), write_pcx(s, refuse), write_png(c, refuse), write_svg(c, refuse),
                         write_pdf(c, refuse)}) {
            EXPECT_FALSE(r) << after;
            EXPECT_EQ(r.message(), "the write function took no more");
            seen = 0;
        }
    }
}

TEST(Antialias, OffByDefaultOnWhenAskedForTheDrawingAfter) {
    Canvas c(60, 40);
    EXPECT_FALSE(c.antialias());
    auto colours = [&](int y0, int y1) {
        std::vector<uint32_t> seen;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < 60; ++x)
                if (std::find(seen.begin(), seen.end(), c.pixel(x, y)) == seen.end()) seen.push_back(c.pixel(x, y));
        return seen.size();
    };
    c.moveto(0, 0);
    c.lineto(59, 13);
    EXPECT_EQ(colours(0, 20), 2u) << "black and white only";
    c.set_antialias(true);
    c.moveto(0, 20);
    c.lineto(59, 33);
    EXPECT_GT(colours(20, 40), 2u) << "greys along the smoothed line";
    EXPECT_EQ(colours(0, 20), 2u) << "what was drawn before stays";
}

// The canvas draws the screen's calls as the screen does: every fill
// pattern, line style, width and a line 1000 wide, the same pixels at scale
// 1 and each pixel N x N at scale N.
TEST(ScreenOnCanvas, IsTheScreenPixelForPixelAtAnyScale) {
    Screen16 s;
    s.initgraph();
    draw_everything(s);
    for (int scale : {1, 3}) {
        Canvas c(640, 480, false, scale);
        ScreenOnCanvas look(c);
        draw_everything(look);
        ASSERT_TRUE(c.ok());
        const int w = c.image_width();
        std::vector<uint8_t> rows(size_t(w) * 3 * c.image_height());
        ASSERT_EQ(c.rgb_rows(0, c.image_height(), rows.data()), c.image_height());
        int wrong = 0;
        for (int y = 0; y < c.image_height(); ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t want = kEgaColours[s.getpixel(x / scale, y / scale)];
                const uint8_t* p = &rows[(size_t(y) * w + x) * 3];
                wrong += (uint32_t(p[0]) << 16 | p[1] << 8 | p[2]) != want;
            }
        EXPECT_EQ(wrong, 0) << "scale " << scale;
    }
}

// The SVG rules live in one place: a call list of the screen gives the very
// SVG that the screen's look on a canvas gives for the same calls.
TEST(ScreenSvg, ACallListGivesTheCanvasSvg) {
    Recorder rec;
    Canvas c(640, 480);
    ScreenOnCanvas look(c);
    draw_everything(rec);
    draw_everything(look);
    // A style and a pattern the screen does not know change nothing.
    for (Device* d : {static_cast<Device*>(&rec), static_cast<Device*>(&look)}) {
        d->setlinestyle(3, 9);
        d->setfillstyle(40, 2);
        const int tri[] = {500, 20, 600, 40, 550, 90};
        d->fillpoly(3, tri);
    }
    std::vector<uint8_t> svg;
    ASSERT_TRUE(write_svg(c, svg));
    EXPECT_EQ(screen_svg(rec.calls()), std::string(svg.begin(), svg.end()));
}

// The writer's joining rules, figure by figure.
TEST(SvgWriter, JoinsConnectedStrokesOfOneStyle) {
    Pen pen;  // the window's pen: 1 wide, solid, black
    Brush brush;
    std::vector<Figure> f;
    auto line = [&](int x0, int y0, int x1, int y1) {
        const int p[] = {x0, y0, x1, y1};
        figures_of(Shape::Polyline, pen, brush, p, 2, 100, 100, f);
    };
    line(0, 0, 10, 0);
    line(10, 0, 20, 0);    // goes on in the same direction: one line
    line(20, 0, 20, 5);    // goes on: the same subpath
    line(30, 30, 40, 40);  // elsewhere: a subpath of its own, same path
    pen.colour = 0x0000FF;
    line(40, 40, 50, 40);  // another colour: another path
    pen.colour = 0;
    pen.style = 1;
    line(0, 50, 10, 50);  // dashed: its own subpath even where it joins
    line(10, 50, 20, 50);
    EXPECT_EQ(svg_text(f, 100, 100, 0xFFFFFF),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" viewBox=\"0 0 100 100\">\n"
              "<rect width=\"100\" height=\"100\" fill=\"#ffffff\"/>\n"
              "<path d=\"M0.5 0.5l20 0 0 5m10 25 10 10\" fill=\"none\" stroke=\"#000000\" stroke-linejoin=\"round\"/>\n"
              "<path d=\"M40.5 40.5l10 0\" fill=\"none\" stroke=\"#ff0000\" stroke-linejoin=\"round\"/>\n"
              "<path d=\"M0.5 50.5l10 0m0 0 10 0\" fill=\"none\" stroke=\"#000000\" stroke-linejoin=\"round\" "
              "stroke-dasharray=\"18 6\"/>\n"
              "</svg>\n");
}

TEST(SvgWriter, APatternIsDefinedOnceAndTheScreensTilesAreItsPixels) {
    Pen pen;
    Brush brush;
    ASSERT_TRUE(screen_brush(kLtSlashFill, 0x0000FF, brush));
    ASSERT_TRUE(screen_pen(1, kSolidLine, 0xFFFFFF, pen));
    std::vector<Figure> f;
    const int a[] = {0, 0, 8, 0, 8, 8}, b[] = {10, 0, 18, 0, 18, 8};
    figures_of(Shape::Polygon, pen, brush, a, 3, 100, 100, f);
    figures_of(Shape::Polygon, pen, brush, b, 3, 100, 100, f);
    const std::string svg = svg_text(f, 100, 100, 0);
    size_t patterns = 0;
    for (size_t at = svg.find("<pattern"); at != std::string::npos; at = svg.find("<pattern", at + 1)) ++patterns;
    EXPECT_EQ(patterns, 1u) << svg;
    // Light slashes: one pixel a row, from the right of the top row down to
    // the left, in the fill colour over colour 0.
    EXPECT_NE(svg.find("<rect width=\"8\" height=\"8\" fill=\"#000000\"/><path d=\"M7 0h1v1h-1zM6 1h1v1h-1z"),
              std::string::npos)
        << svg;
    EXPECT_EQ(svg.find("fill=\"url(#p1)\""), std::string::npos);
}
