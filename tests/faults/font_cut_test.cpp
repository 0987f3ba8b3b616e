// Every shipped font cut at every length loads or is refused with code 2;
// whatever loads draws every character without reading past what was read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "quaverna/drawing/bgipaint.h"
#include "quaverna/platform/recorder.h"

using namespace quaverna;

namespace fs = std::filesystem;

namespace {

class FontCut : public ::testing::TestWithParam<const char*> {};

TEST_P(FontCut, EveryLengthLoadsOrIsRefused) {
    const fs::path font = fs::path(QV_FONTS_DIR) / GetParam();
    std::ifstream in(font, std::ios::binary);
    ASSERT_TRUE(in) << font;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string pattern = (fs::temp_directory_path() / "qv-cut-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    ASSERT_GE(fd, 0);
    ::close(fd);
    const std::string path = pattern;

    int loaded = 0;
    for (size_t len = 0; len <= bytes.size(); ++len) {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), std::streamsize(len));
        }
        Recorder recorder;
        QV_Paint paint(&recorder);
        paint.load(path.c_str());
        if (qv_error_code != QV_NO_ERROR) {
            ASSERT_EQ(qv_error_code, QV_FONT_NOT_READ) << "cut at " << len;
            EXPECT_FALSE(paint.font_loaded()) << "cut at " << len;
            continue;
        }
        ++loaded;
        for (int c = 0; c < 256; ++c) paint.draw_char(100, 100, char(c), c & 1);
    }
    std::remove(path.c_str());
    // The whole file is a font, and a cut one needs at least its header.
    EXPECT_GE(loaded, 1);
    Recorder recorder;
    QV_Paint paint(&recorder);
    paint.load(font.c_str());
    EXPECT_EQ(qv_error_code, QV_NO_ERROR);
}

INSTANTIATE_TEST_SUITE_P(ShippedFonts, FontCut, ::testing::Values("litt.chr", "trip.chr", "lcom.chr"),
                         [](const auto& info) { return std::string(info.param).substr(0, 4); });

}  // namespace
