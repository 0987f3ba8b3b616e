// Arbitrary bytes as a stroke-font file, then every character drawn through
// the recorder: straight, turned, scaled, filled and justified.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "quaverna/drawing/bgipaint.h"
#include "fuzz/scratch.h"
#include "quaverna/platform/recorder.h"

using namespace quaverna;

namespace {

// Aborts, so that the fuzzing engine keeps the input as a crash.
[[noreturn]] void fault(const char* what, int value) {
    std::fprintf(stderr, "font target: %s (%d)\n", what, value);
    std::abort();
}

struct Setting {
    uint8_t mult_x, div_x, mult_y, div_y;
    int vertical;
    int zoom;   // per cent
    int angle;  // degrees, 0 for none
};
constexpr Setting kSettings[] = {
    {1, 1, 1, 1, 0, 100, 0},
    {1, 1, 1, 1, 1, 100, 0},
    {255, 1, 255, 1, 0, 400, 33},
    {3, 0, 1, 7, 1, 25, -90},  // a divisor of 0 counts as 1
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzing::write_scratch("font.chr", data, size);
    Recorder recorder;
    QV_Paint paint(&recorder);
    paint.load(path.c_str());
    if (qv_error_code != QV_NO_ERROR) {
        if (qv_error_code != QV_FONT_NOT_READ) fault("a refused font gives code 2", qv_error_code);
        if (paint.font_loaded()) fault("a refused font is loaded", 1);
        // Nothing returned and nothing recorded: both must hold, as a call could reach the device
        // even when the return value is 0.
        if (paint.draw_char(0, 0, 'A', 0) != 0 || !recorder.calls().empty())
            fault("a painter without a font drew", int(recorder.calls().size()));
        return 0;
    }
    // Starts at 1 because the string is passed on as a C string, which a zero byte would end at
    // once.
    std::string all;
    for (int c = 1; c < 256; ++c) all.push_back(char(c));
    int turn = 0;
    for (const Setting& s : kSettings) {
        paint.mult_x = s.mult_x;
        paint.div_x = s.div_x;
        paint.mult_y = s.mult_y;
        paint.div_y = s.div_y;
        paint.set_zoom(s.zoom, s.zoom);
        // A rotation stays set in the painter, so the settings without an angle come first in the
        // table and run before any turn.
        if (s.angle != 0) paint.rotate(loc(320, 240), s.angle);
        for (int c = 0; c < 256; ++c) {
            // The end is exclusive: first_char 32 with nchars 3 takes in 32, 33 and 34.
            const bool inside = c >= paint.first_char && c < paint.first_char + paint.nchars;
            // Cleared before each character, so that the code tested below comes from this call
            // and not from an earlier one.
            qv_error_code = QV_NO_ERROR;
            paint.draw_char(320, 240, char(c), s.vertical);
            if (!inside && (qv_error_code != QV_CHAR_OUTSIDE_FONT || !recorder.calls().empty()))
                fault("a character outside the font was drawn", c);
            // The test above needs an empty recorder, so calls from a character inside the font
            // must not carry over to the next one.
            recorder.clear();
        }
        // Over the four settings hjust runs 0, 1, 2, 0 and vjust 1, 2, 0, 1.
        paint.hjust = turn % 3;
        paint.vjust = (turn + 1) % 3;
        ++turn;
        // turn has already been raised, so the first setting draws at the left edge of the 16-bit
        // range and the second at the right.
        paint.outtextxy(turn % 2 ? -32768 : 32767, 32767, all.c_str(), s.vertical);
        paint.gettextwidth(all.c_str());
        recorder.clear();
    }
    return 0;
}
