#include "quaverna/fileio/pcxrow.h"

namespace quaverna {

size_t pcx_encode_row(const uint8_t* row, size_t length, uint8_t* out) {
    if (length == 0) return 0;
    uint8_t* o = out;
    // Without a branch on the data when a run ends: the second byte stored
    // is either the value after its count or a spare that the next run
    // writes over.
    auto emit = [&o](size_t n, uint8_t v) {
        const bool counted = n > 1 || (v & 0xC0) == 0xC0;
        o[0] = counted ? uint8_t(0xC0 | n) : v;
        o[1] = v;
        o += 1 + counted;
    };
    uint8_t v = row[0];
    size_t n = 1;
    for (size_t i = 1; i < length; ++i) {
        const uint8_t c = row[i];
        if (c == v && n < 63) {
            ++n;
        } else {
            emit(n, v);
            v = c;
            n = 1;
        }
    }
    emit(n, v);
    return size_t(o - out);
}

void pcx_encode_row(const uint8_t* row, int length, std::vector<uint8_t>& out) {
    if (length <= 0) return;
    const size_t at = out.size();
    out.resize(at + pcx_coded_limit(size_t(length)));
    out.resize(at + pcx_encode_row(row, size_t(length), out.data() + at));
}

}  // namespace quaverna
