// Both scenes on the 16-colour screen, pixel for pixel against the committed
// pictures: the net under every layer from the fonts and the painter to the
// charts and the screen's own drawing rules.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "quaverna/demo/drawtool.h"
#include "quaverna/platform/imagefile.h"
#include "quaverna/platform/screen16.h"

using namespace quaverna;

namespace {

// 0x00RRGGBB per pixel; empty when the file cannot be read.
std::vector<uint32_t> read_rgb(const std::string& path, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return {};
    width = int(image.width);
    height = int(image.height);
    std::vector<uint32_t> out(size_t(width) * height);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = uint32_t(bytes[3 * i]) << 16 | uint32_t(bytes[3 * i + 1]) << 8 | bytes[3 * i + 2];
    return out;
}

void compare_with_reference(void (Demo::*scene)(), const std::string& name) {
    Screen16 screen;
    screen.initgraph();
    Demo demo(&screen);
    (demo.*scene)();
    drawTool = nullptr;

    const std::string reference = std::string(QV_DEMO_REFERENCES) + "/" + name;
    const char* update = std::getenv("QV_UPDATE_REFERENCES");
    if (update && *update == '1') {
        ASSERT_TRUE(save_png(screen, reference));
        GTEST_SKIP() << "rewrote " << reference;
    }
    int w = 0, h = 0;
    std::vector<uint32_t> want = read_rgb(reference, w, h);
    ASSERT_FALSE(want.empty()) << "cannot read " << reference;
    ASSERT_EQ(w, Screen16::kWidth);
    ASSERT_EQ(h, Screen16::kHeight);
    int differ = 0, first = -1;
    for (int i = 0; i < w * h; ++i) {
        if (kEgaColours[screen.pixels()[i]] != want[i]) {
            if (first < 0) first = i;
            ++differ;
        }
    }
    if (differ) {
        save_png(screen, name);  // beside the test, to look at
        ADD_FAILURE() << differ << " pixels differ from " << reference << ", the first at (" << first % w << ", "
                      << first / w << "); this drawing is in ./" << name;
    }
}

}  // namespace

TEST(DemoPictures, DrawingDemo) { compare_with_reference(&Demo::draw_demo, "draw_demo.png"); }

TEST(DemoPictures, ChartDemo) { compare_with_reference(&Demo::graf_demo, "graf_demo.png"); }
