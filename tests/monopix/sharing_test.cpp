// The shared way of converting a large picture (threads decoding pieces of
// each chunk, found on their own at code boundaries, and coding shares of
// its lines) must give what the two-thread way gives, byte for byte and
// fault for fault, wherever the chunk and piece boundaries fall: made tiny
// here, they fall inside runs, between a count and its value, inside lines
// and between them.
#include <gtest/gtest.h>

#include <random>

#include "fixture.h"
#include "quaverna/monopix/tomono.h"

using namespace quaverna;

using namespace monopix;
using mpt::Bytes;

namespace {

// Sets the sharing for one conversion and puts the default back.
struct SharingAs {
    explicit SharingAs(Sharing s) { sharing = s; }
    ~SharingAs() { sharing = Sharing{}; }
};

struct Converted {
    int16_t status = 0;
    Outcome why;
    Bytes result;
};

Converted convert_with(const Sharing& how, const mpt::TempDir& dir, const Bytes& source) {
    SharingAs as(how);
    mpt::write_file(dir / "pic.pcx", source);
    ::unlink((dir / "bw.pcx").c_str());
    Converted c;
    c.status = pcx_to_mono(dir / "pic.pcx", dir / "bw.pcx", c.why);
    if (mpt::exists(dir / "bw.pcx")) c.result = mpt::read_file(dir / "bw.pcx");
    return c;
}

// The whole decoded data coded as one stream, with no regard for plane or
// line ends: runs of random length up to 63 (so they cross both), literals
// where allowed, and now and then a count of 0 with its value.
Bytes code_stream(const Bytes& plain, std::mt19937& rng) {
    Bytes out;
    for (size_t i = 0; i < plain.size();) {
        if (rng() % 16 == 0) {
            out.push_back(0xC0);
            out.push_back(uint8_t(rng()));
        }
        size_t n = 1;
        while (i + n < plain.size() && n < 63 && plain[i + n] == plain[i]) ++n;
        n = 1 + rng() % n;
        if (n > 1 || plain[i] >= 0xC0 || rng() % 8 == 0) out.push_back(uint8_t(0xC0 | n));
        out.push_back(plain[i]);
        i += n;
    }
    return out;
}

// Lines of 4 planes of bpl bytes: stretches of one byte (long runs), bytes
// of 0xC0 and above (counts and values alike), and noise.
Bytes plain_lines(int bpl, int height, std::mt19937& rng) {
    Bytes plain;
    while (plain.size() < size_t(4 * bpl * height)) {
        const uint8_t v = uint8_t(rng());
        switch (rng() % 3) {
        case 0: plain.insert(plain.end(), 1 + rng() % 150, v); break;
        case 1: plain.push_back(uint8_t(0xC0 | v)); break;
        default: plain.push_back(v); break;
        }
    }
    plain.resize(size_t(4 * bpl * height));
    return plain;
}

Bytes picture(int width, int height, int bpl, const Bytes& coded) {
    Bytes f = mpt::header16(0, 0, width - 1, height - 1, bpl);
    f.insert(f.end(), coded.begin(), coded.end());
    return f;
}

const Sharing kTwoThreads{Sharing{}.chunk, 1, 0};  // the small pictures' way

void expect_same(const mpt::TempDir& dir, const Bytes& source, const std::string& what,
                 const std::vector<size_t>& chunks = {1, 2, 3, 7, 64, 1000, 1 << 20},
                 const std::vector<unsigned>& teams = {2, 3}) {
    const Converted want = convert_with(kTwoThreads, dir, source);
    for (size_t chunk : chunks)
        for (unsigned threads : teams) {
            const Converted got = convert_with(Sharing{chunk, threads, 0}, dir, source);
            const std::string how = what + ", chunk " + std::to_string(chunk) + ", threads " + std::to_string(threads);
            EXPECT_EQ(got.status, want.status) << how;
            EXPECT_EQ(got.why.fault, want.why.fault) << how;
            EXPECT_EQ(got.why.detail, want.why.detail) << how;
            EXPECT_EQ(got.why.detail2, want.why.detail2) << how;
            EXPECT_TRUE(got.result == want.result) << how;
        }
}

TEST(SharedConversion, SameResultWhereverTheBoundariesFall) {
    mpt::TempDir dir;
    std::mt19937 rng(2024);
    struct Case {
        int width, height, bpl;
        const char* what;
    };
    const Case cases[] = {
        {64, 12, 8, "a width of whole bytes"},
        {13, 9, 2, "an odd width, padding bits converted"},
        {100, 7, 14, "bytes_per_line longer than the row"},
        {40, 1, 6, "one line"},
        {1, 3, 1, "one pixel wide"},
        {300, 5, 38, "lines longer than the chunks"},
    };
    for (const Case& c : cases) {
        const Bytes coded = code_stream(plain_lines(c.bpl, c.height, rng), rng);
        expect_same(dir, picture(c.width, c.height, c.bpl, coded), c.what);
    }
}

TEST(SharedConversion, CountsAndValuesAtEveryBoundary) {
    mpt::TempDir dir;
    // Long stretches of bytes of 0xC0 and above: pairs whose count and value
    // look alike, count 0 pairs that deliver nothing, and a run of 63.
    Bytes coded;
    for (int i = 0; i < 40; ++i) coded.insert(coded.end(), {0xC0, 0xC0});
    for (int i = 0; i < 20; ++i) coded.insert(coded.end(), {0xC1, 0xFE, 0xC3, 0xC5, 0x11});
    coded.insert(coded.end(), {0xFF, 0xC7, 0xFF, 0x00, 0xC2, 0xC0});
    while (coded.size() < 400) coded.insert(coded.end(), {0xC4, 0xD0, 0x05});
    const Bytes source = picture(24, 14, 3, coded);
    expect_same(dir, source, "counts and values");
    // Cut at every place: in a run, after a count, between lines.
    for (size_t cut = 128; cut < source.size(); cut += 5)
        expect_same(dir, Bytes(source.begin(), source.begin() + long(cut)), "cut at " + std::to_string(cut), {1, 3, 64},
                    {3});
}

TEST(SharedConversion, DataPastTheLastLineIsIgnored) {
    mpt::TempDir dir;
    std::mt19937 rng(7);
    Bytes coded = code_stream(plain_lines(4, 6, rng), rng);
    coded.insert(coded.end(), 500, 0xC5);  // a count at the very end, its value missing
    expect_same(dir, picture(32, 6, 4, coded), "trailing data");
}

// The codes one at a time, as the rule states them.
Bytes decode_one_by_one(const Bytes& coded, size_t from = 0) {
    Bytes out;
    for (size_t i = from; i < coded.size(); ++i) {
        if (coded[i] < 0xC0) {
            out.push_back(coded[i]);
        } else if (i + 1 < coded.size()) {
            out.insert(out.end(), size_t(coded[i] & 0x3F), coded[i + 1]);
            ++i;
        }
    }
    return out;
}

// Large data is decoded 64 bytes at a time, counts found from the bits of a
// block at once: long stretches of high bytes (counts and values that look
// alike, running over block ends), counts of 0, long literal stretches,
// runs of 63, and blocks whose every count is a count of one must give what
// one code at a time gives.
TEST(DecodeCodes, BlocksAgreeWithOneCodeAtATime) {
    std::mt19937 rng(41);
    for (int mix = 0; mix < 6; ++mix)
        for (size_t size : {1039, 1040, 1041, 1100, 3000, 9000}) {
            Bytes coded;
            while (coded.size() < size) {
                const uint32_t r = rng();
                if (mix == 5) {  // literals, and counts of one with values of every kind
                    if (r % 2) coded.insert(coded.end(), {0xC1, uint8_t(r >> 8)});
                    else coded.push_back(uint8_t(r >> 8) & 0xBF);
                    continue;
                }
                switch (mix == 4 ? r % 5 : (r % 3 == 0 ? 0 : size_t(mix))) {
                case 0: coded.push_back(uint8_t(r >> 8) & 0xBF); break;    // a literal
                case 1: coded.push_back(uint8_t(0xC0 | (r >> 8))); break;  // a high byte
                case 2: coded.insert(coded.end(), 1 + (r >> 8) % 40, uint8_t(r >> 16) & 0x7F); break;
                case 3: coded.insert(coded.end(), {0xFF, uint8_t(r >> 8)}); break;
                default: coded.insert(coded.end(), {0xC0, uint8_t(r >> 8)}); break;
                }
            }
            coded.resize(size);
            const bool ends_in_count = [&] {
                size_t i = 0;
                while (i + 1 < coded.size()) i += coded[i] >= 0xC0 ? 2 : 1;
                return i + 1 == coded.size() && coded[i] >= 0xC0;
            }();
            // From the start, and from a code start found on its own.
            for (size_t at : {size_t(0), size_t(1), size_t(17), size_t(64)}) {
                const size_t start = code_start_from(coded.data(), at, coded.size());
                DecodedBytes got;
                const int status = decode_codes(coded.data() + start, coded.data() + coded.size(), got);
                const std::string what =
                    "mix " + std::to_string(mix) + ", size " + std::to_string(size) + ", from " + std::to_string(start);
                EXPECT_EQ(status, ends_in_count ? 2 : 1) << what;
                EXPECT_TRUE(Bytes(got.data.get(), got.data.get() + got.size) == decode_one_by_one(coded, start))
                    << what;
            }
        }
}

// Decoding a stretch from any code start found on its own, piece after
// piece, gives the decoding of the whole.
TEST(DecodeCodes, PiecesFromFoundStartsMakeTheWhole) {
    std::mt19937 rng(99);
    Bytes coded = code_stream(plain_lines(16, 6, rng), rng);
    coded.push_back(0xC9);  // a count with no value
    DecodedBytes whole;
    ASSERT_EQ(decode_codes(coded.data(), coded.data() + coded.size(), whole), 2);
    for (size_t at = 0; at <= coded.size(); ++at) {
        const size_t start = code_start_from(coded.data(), at, coded.size());
        ASSERT_GE(start, at);
        DecodedBytes a, b;
        // Only the piece that reaches the end ends in the count.
        const bool last = start == coded.size();
        EXPECT_EQ(decode_codes(coded.data(), coded.data() + start, a), last ? 2 : 1) << at;
        EXPECT_EQ(decode_codes(coded.data() + start, coded.data() + coded.size(), b), last ? 1 : 2) << at;
        Bytes joined(a.data.get(), a.data.get() + a.size);
        joined.insert(joined.end(), b.data.get(), b.data.get() + b.size);
        ASSERT_TRUE(joined == Bytes(whole.data.get(), whole.data.get() + whole.size)) << "split at " << at;
    }
}

}  // namespace
