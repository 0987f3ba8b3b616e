#pragma once
// Writing a stroke-font file from a Hershey font: the recipes and the writer.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/fontc/hershey.h"

// How one stroke font is made from one Hershey font.
struct FontRecipe {
    const char* file;         // output name, e.g. "litt.chr"
    const char* name;         // the 4-byte font name of the header
    const char* source;       // Hershey file, e.g. "rowmans.jhf"
    const char* description;  // one line for the prologue
    int scale_num;            // font units per Hershey unit = scale_num / scale_den
    int scale_den;
    // Characters taken from another Hershey file of the same design, where
    // `source` has a glyph that does not fit (nullptr when there are none).
    const char* patch_source = nullptr;
    const char* patch_chars = "";
    // A narrower or wider design: x scaled by width_num / width_den instead
    // (0 keeps the height's scale).
    int width_num = 0;
    int width_den = 1;
};

constexpr int kFirstChar = 32;  // space
constexpr int kLastChar = 126;  // tilde
// The Hershey roman fonts put the baseline at y = 9 and the capital top at
// y = -12; the glyph for code 32 comes first in the file.
constexpr int kHersheyBaseline = 9;
// The loader reads at most this many bytes of a font file.
constexpr size_t kMaxFontFile = 16000;

// Builds the complete font file. Returns false with a message when a glyph
// does not fit the 7-bit coordinates or the file would not fit the loader.
bool build_font(const FontRecipe& recipe, const std::vector<HersheyGlyph>& glyphs, const std::string& acknowledgement,
                std::vector<uint8_t>& out, std::string& error);
