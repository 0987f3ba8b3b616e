#pragma once
// Pictures of the devices as files.
//
// Each writer builds the whole file in memory and hands it to the toolkit's
// safe replacement (quaverna/fileio/replace.h): a failed write never replaces a good
// file, a file the user may not write is refused, and the old file's mode,
// owner and symbolic link are kept. Each returns the outcome: on failure the
// file and the system's reason.
#include "quaverna/fileio/language_level.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "quaverna/fileio/pcxrow.h"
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

// The same pictures in memory, for programs that serve them or show them
// in a window of their own: appended to a byte buffer, or handed piece by
// piece, in order, to a write function of the caller's. The bytes are those
// the file would hold. A write function returns false to stop: the writer
// then stops too and fails. A failure names no file, only its reason.
using ByteSink = std::function<bool(const uint8_t* data, size_t size)>;

Result write_png(const Screen16& screen, std::vector<uint8_t>& out);
Result write_png(const Screen16& screen, const ByteSink& write);
Result write_pcx(const Screen16& screen, std::vector<uint8_t>& out);
Result write_pcx(const Screen16& screen, const ByteSink& write);
Result write_png(Canvas& canvas, std::vector<uint8_t>& out);
Result write_png(Canvas& canvas, const ByteSink& write);
Result write_svg(const Canvas& canvas, std::vector<uint8_t>& out);
Result write_svg(const Canvas& canvas, const ByteSink& write);
Result write_pdf(const Canvas& canvas, std::vector<uint8_t>& out);
Result write_pdf(const Canvas& canvas, const ByteSink& write);

// The pieces, for tests and for other writers.
std::vector<uint8_t> pcx_bytes(const Screen16& screen);
// (pcx_encode_row, the run-length code of one plane row: quaverna/fileio/pcxrow.h)
Result write_file_replacing(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace quaverna
