#include "quaverna/fileio/pcxrow.h"

#include <cstring>

namespace quaverna {

namespace {

// The length of the run of bytes equal to row[0], at most `most`: eight
// bytes compared at a time, as a busy row has short runs and a plain row
// long ones.
inline size_t run_length(const uint8_t* row, size_t most) {
    const uint64_t v = row[0] * 0x0101010101010101ull;
    size_t n = 1;
    while (n + 8 <= most) {
        uint64_t w;
        std::memcpy(&w, row + n, 8);
        const uint64_t diff = w ^ v;
        if (diff != 0) {
            // The first differing byte in memory order: the lowest on a
            // little-endian machine, the highest on a big-endian one.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            return n + size_t(__builtin_clzll(diff) >> 3);
#else
            return n + size_t(__builtin_ctzll(diff) >> 3);
#endif
        }
        n += 8;
    }
    while (n < most && row[n] == row[0]) ++n;
    return n;
}

}  // namespace

size_t pcx_encode_row(const uint8_t* row, size_t length, uint8_t* out) {
    uint8_t* o = out;
    size_t i = 0;
    while (i < length) {
        const size_t left = length - i;
        const size_t n = run_length(row + i, left < 63 ? left : 63);
        const uint8_t v = row[i];
        // Without a branch on the data: the second byte stored is either the
        // value after its count or a spare that the next run writes over.
        const bool counted = n > 1 || (v & 0xC0) == 0xC0;
        o[0] = counted ? uint8_t(0xC0 | n) : v;
        o[1] = v;
        o += 1 + counted;
        i += n;
    }
    return size_t(o - out);
}

void pcx_encode_row(const uint8_t* row, int length, std::vector<uint8_t>& out) {
    if (length <= 0) return;
    const size_t at = out.size();
    out.resize(at + pcx_coded_limit(size_t(length)));
    out.resize(at + pcx_encode_row(row, size_t(length), out.data() + at));
}

}  // namespace quaverna
