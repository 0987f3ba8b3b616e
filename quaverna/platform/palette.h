#pragma once
// The 16-colour palette and the nearest palette index of an RGB colour.
#include "quaverna/fileio/language_level.h"
#include <cstdint>

namespace quaverna {

// The toolkit's 16-colour palette: colours as 0x00BBGGRR (red in the low
// byte). Shared by the devices and the charts.
struct TriColor {
    uint32_t rgb;
    int16_t next;  // (index + 1) mod 16; kept with the table, read by nobody
};

extern const TriColor tricolors[16];

// Palette indices outside 0 ... 15 are clamped, so no caller can read past
// the table.
constexpr int clamp_colour_index(int index) { return index < 0 ? 0 : index > 15 ? 15 : index; }

inline uint32_t palette_rgb(int index) { return tricolors[clamp_colour_index(index)].rgb; }

// r + g * 256 + b * 65536, each taken as a byte.
constexpr uint32_t rgb_value(int r, int g, int b) {
    return uint32_t(r & 0xFF) | uint32_t(g & 0xFF) << 8 | uint32_t(b & 0xFF) << 16;
}

// The palette index whose table value is nearest to rgb, measured in the
// direction fixed by entry 0 (with entry 0 black: the largest table value
// that does not exceed rgb as a plain 32-bit number). Ties keep the lowest
// index.
int nearest_palette_index(uint32_t rgb);

}  // namespace quaverna
