#include "quaverna/fileio/pcxrow.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quaverna {

namespace {

// The bits of the 64 bytes of a row from p on (65 readable): in eq, byte j
// equals byte j + 1; in high, byte j has both top bits set.
inline void block_bits(const uint8_t* p, uint64_t& eq, uint64_t& high) {
    eq = 0;
    high = 0;
#if defined(__SSE2__)
    const __m128i top = _mm_set1_epi8(char(0xC0));
    for (int k = 0; k < 4; ++k) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + 1));
        eq |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)))) << (16 * k);
        high |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(a, top), top)))) << (16 * k);
    }
#else
    for (int j = 0; j < 64; ++j) {
        eq |= uint64_t(p[j] == p[j + 1]) << j;
        high |= uint64_t(p[j] >= 0xC0) << j;
    }
#endif
}

// The bits of block w of the row (bytes 64 w to 64 w + 63); the row's last
// byte equals no next one, and bits past the end are clear.
[[gnu::noinline]] void last_block_bits(const uint8_t* row, size_t length, size_t at, uint64_t& eq, uint64_t& high) {
    uint8_t last[65] = {};
    const size_t n = length - at;  // 1 to 64
    std::memcpy(last, row + at, n);
    block_bits(last, eq, high);
    const uint64_t valid = n == 64 ? ~0ull : (1ull << n) - 1;
    eq &= valid >> 1;
    high &= valid;
}

inline void row_bits(const uint8_t* row, size_t length, size_t w, uint64_t& eq, uint64_t& high) {
    const size_t at = 64 * w;
    if (at + 65 <= length) block_bits(row + at, eq, high);
    else last_block_bits(row, length, at, eq, high);
}

// The last byte of a run that goes on past block w: the first byte of a
// later block that differs from the next.
[[gnu::noinline]] size_t run_end_after(const uint8_t* row, size_t length, size_t w) {
    for (;;) {
        uint64_t eq, high;
        row_bits(row, length, ++w, eq, high);
        if (~eq) return 64 * w + size_t(__builtin_ctzll(~eq));
    }
}

}  // namespace

size_t pcx_encode_row(const uint8_t* row, size_t length, uint8_t* out) {
    if (length == 0) return 0;
    uint8_t* o = out;
    // Without a branch on the data: the first byte is the count or the
    // value itself, the second the value or a spare that what follows
    // writes over.
    auto emit = [&o](size_t n, uint8_t v) {
        const unsigned counted = unsigned(n > 1) | unsigned(v >= 0xC0);
        o[0] = uint8_t(v ^ ((v ^ (0xC0 | n)) & (0u - counted)));
        o[1] = v;
        o += 1 + counted;
    };
    // A byte that differs from the bytes on both sides and is below 0xC0
    // is its own code: such bytes are copied as they come, 16 at a time
    // where the row has room for it.
    size_t lit = 0;  // the first byte not yet coded
    auto literals_to = [&](size_t end) {
        const size_t n = end - lit;
        if (end + 16 <= length) {
            std::memcpy(o, row + lit, 16);
            for (size_t i = 16; i < n; i += 16) std::memcpy(o + i, row + lit + i, 16);
        } else {
            std::memcpy(o, row + lit, n);
        }
        o += n;
    };
    // Every other code begins at a byte unlike the one before it that
    // equals the next (a run) or has both top bits set: 64 bytes at a time,
    // these are found from the blocks' bits, and each run's end from the
    // first byte that differs from the next.
    const size_t blocks = (length + 63) / 64;
    uint64_t carry = 0;  // the block before ends in a byte equal to this one's first
    for (size_t w = 0; w < blocks; ++w) {
        uint64_t eq, high;
        row_bits(row, length, w, eq, high);
        uint64_t starts = (eq | high) & ~((eq << 1) | carry);
        carry = eq >> 63;
        while (starts) {
            const size_t i = 64 * w + size_t(__builtin_ctzll(starts));
            starts &= starts - 1;
            literals_to(i);
            const uint64_t ends = ~eq & (~0ull << (i - 64 * w));
            const size_t last = ends ? 64 * w + size_t(__builtin_ctzll(ends)) : run_end_after(row, length, w);
            size_t n = last - i + 1;
            for (; n > 63; n -= 63) emit(63, row[i]);
            emit(n, row[i]);
            lit = last + 1;
        }
    }
    literals_to(length);
    return size_t(o - out);
}

void pcx_encode_row(const uint8_t* row, int length, std::vector<uint8_t>& out) {
    if (length <= 0) return;
    const size_t at = out.size();
    out.resize(at + pcx_coded_limit(size_t(length)));
    out.resize(at + pcx_encode_row(row, size_t(length), out.data() + at));
}

}  // namespace quaverna
