#pragma once
// The run-length code of one PCX row, the same for the screen's 16-colour
// pictures and the converter's black-and-white ones: runs of up to 63 equal
// bytes as 0xC0 | count, value; a single byte below 0xC0 as itself; a single
// byte of 0xC0 or above as 0xC1, byte. Runs never cross the row's end.
#include "quaverna/fileio/language_level.h"
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quaverna {

// The most bytes a row of `length` bytes codes to.
constexpr size_t pcx_coded_limit(size_t length) { return 2 * length; }

// Codes the row into out, which has room for pcx_coded_limit(length) bytes;
// returns the number of bytes placed.
size_t pcx_encode_row(const uint8_t* row, size_t length, uint8_t* out);

// Appends the code of the row to out.
void pcx_encode_row(const uint8_t* row, int length, std::vector<uint8_t>& out);

}  // namespace quaverna
