#pragma once
// Pictures of the devices as files.
//
// Each writer builds the whole file in memory, writes it to a temporary in
// the same folder and renames it into place only when complete, so a failed
// write never replaces a good file. Each returns the outcome: on failure the
// file and the reason.

#include <cstdint>
#include <string>
#include <vector>

#include "quaverna/fileio/result.h"

namespace quaverna {

class Screen16;
class Canvas;

// An 8-bit palette PNG of the screen in its display colours.
Result save_png(const Screen16& screen, const std::string& path);
// 16-colour PCX, version 5: 4 planes of 1 bit, the palette in the header,
// run-length coded.
Result save_pcx(const Screen16& screen, const std::string& path);

// The canvas image as an RGB PNG.
Result save_png(Canvas& canvas, const std::string& path);
// The canvas drawing replayed as vectors, one page of its size in points;
// a failure for a canvas that keeps no vectors.
Result save_svg(const Canvas& canvas, const std::string& path);
Result save_pdf(const Canvas& canvas, const std::string& path);

// The pieces, for tests and for other writers.
std::vector<uint8_t> pcx_bytes(const Screen16& screen);
// Run-length code of one plane row: runs of up to 63 equal bytes as
// 0xC0 | count, value; a single byte below 0xC0 as itself.
void pcx_encode_row(const uint8_t* row, int length, std::vector<uint8_t>& out);
Result write_file_replacing(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace quaverna
