#pragma once
// The 16-bit little-endian fields of the toolkit's file formats (PCX
// headers, stroke fonts), read and written in one way everywhere.
#include "quaverna/fileio/language_level.h"
#include <cstdint>
#include <vector>

namespace quaverna {

inline uint16_t get_le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

inline void put_le16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Appends the field to a file being built.
inline void put_le16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

}  // namespace quaverna
