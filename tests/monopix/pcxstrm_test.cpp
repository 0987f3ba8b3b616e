#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

#include "fixture.h"
#include "quaverna/monopix/pcxstrm.h"

using namespace quaverna;

using namespace monopix;
using mpt::Bytes;

namespace {

// An open descriptor on a file holding the given bytes.
struct Source {
    explicit Source(const Bytes& data) {
        mpt::write_file(dir / "in", data);
        fd = ::open((dir / "in").c_str(), O_RDONLY);
    }
    ~Source() { ::close(fd); }
    mpt::TempDir dir;
    int fd;
};

Bytes counting(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + i / 256);
    return b;
}

TEST(PcxStream, DeliversEveryByteOnceAcrossRefillsAndSeesTheEnd) {
    // Reading each block itself, and with its thread reading ahead.
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "read ahead" : "read in turn");
        const Bytes data = counting(2 * kStreamBufferSize + 300);
        Source src(data);
        PcxStream s(src.fd);
        ASSERT_TRUE(s.ok());
        if (ahead) {
            ASSERT_TRUE(s.read_ahead());
        }
        Bytes got(130);
        ASSERT_EQ(s.read(got.data(), got.size()), got.size());
        for (size_t i = got.size(); i < data.size(); ++i) got.push_back(s.get_byte());
        EXPECT_EQ(got, data);
        EXPECT_FALSE(s.ended());
        // A short last block must not be topped up with bytes of the block before.
        EXPECT_EQ(s.get_byte(), 0);
        EXPECT_TRUE(s.ended());
        uint8_t more[4];
        EXPECT_EQ(s.read(more, 4), 0u);
    }
}

TEST(PcxStream, ReadSpanningSeveralBlocks) {
    const Bytes data = counting(3000);
    Source src(data);
    PcxStream s(src.fd);
    Bytes got(3000);
    EXPECT_EQ(s.read(got.data(), 5), 5u);
    EXPECT_EQ(s.read(got.data() + 5, 2995), 2995u);
    EXPECT_EQ(got, data);
}

TEST(PcxHeader, FieldsSitAtTheirOffsetsLittleEndian) {
    HeaderBytes b{};
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i);
    b[4] = 0x34;
    b[5] = 0xF2;   // x_min = -3532
    b[65] = 0xFF;  // planes, signed
    const PcxHeader h = parse_header(b);
    EXPECT_EQ(h.bits_per_pixel, 3);
    EXPECT_EQ(h.x_min, int16_t(0xF234));
    EXPECT_EQ(h.y_min, 0x0706);
    EXPECT_EQ(h.x_max, 0x0908);
    EXPECT_EQ(h.y_max, 0x0B0A);
    EXPECT_EQ(h.h_res, 0x0D0C);
    EXPECT_EQ(h.v_res, 0x0F0E);
    EXPECT_EQ(h.palette[0], 16);
    EXPECT_EQ(h.palette[47], 63);
    EXPECT_EQ(h.reserved, 64);
    EXPECT_EQ(h.planes, -1);
    EXPECT_EQ(h.bytes_per_line, 0x4342);
    EXPECT_EQ(h.palette_info, 0x4544);
    EXPECT_EQ(h.filler[0], 70);
    EXPECT_EQ(h.filler[57], 127);
    EXPECT_EQ(header_bytes(h), b);
}

TEST(PcxHeader, CutShortIsRefused) {
    Source src(Bytes(100, 0x0A));
    PcxStream s(src.fd);
    PcxHeader h;
    Outcome why;
    EXPECT_EQ(read_pcx_header(s, h, why), 0);
    EXPECT_EQ(why.fault, Fault::header_short);
    EXPECT_EQ(why.detail, 100);
}

// Decodes the given data into lines of 4 planes of row_bytes bytes; returns
// the lines in file plane order, or fewer lines when the data ran out. The
// stream reads blocks of 1024 bytes, so that the cases at a block's end are
// small.
std::vector<Bytes> decode(const Bytes& data, uint16_t row_bytes, int lines) {
    Source src(data);
    PcxStream s(src.fd, 1024);
    LineDecoder d(s);
    LineImage line;
    line.planes = 4;
    line.row_bytes = row_bytes;
    line.rows.assign(4u * row_bytes, 0xEE);
    std::vector<Bytes> out;
    for (int i = 0; i < lines && d.next_line(line); ++i) {
        Bytes file_order;
        for (int k = 0; k < 4; ++k)  // file plane k is row 3 - k
            file_order.insert(file_order.end(), line.row(3 - k), line.row(3 - k) + row_bytes);
        out.push_back(file_order);
    }
    return out;
}

// 63 zeros and a 9 fill eight lines of 8 bytes: seven of zeros, then 0 ... 0, 9.
std::vector<Bytes> many_lines() {
    std::vector<Bytes> lines(7, Bytes(8, 0));
    lines.push_back({0, 0, 0, 0, 0, 0, 0, 9});
    return lines;
}

TEST(LineDecoder, RunsAndLiterals) {
    struct Case {
        const char* what;
        Bytes data;
        std::vector<Bytes> lines;  // 4 planes of 2 bytes each, file order
    } cases[] = {
        {"literals", {1, 2, 3, 4, 5, 6, 7, 8}, {{1, 2, 3, 4, 5, 6, 7, 8}}},
        {"a count of 0 delivers nothing", {0xC0, 0x99, 1, 2, 3, 4, 5, 6, 7, 8}, {{1, 2, 3, 4, 5, 6, 7, 8}}},
        {"a run crosses planes", {0xC3, 0x55, 4, 5, 6, 7, 8}, {{0x55, 0x55, 0x55, 4, 5, 6, 7, 8}}},
        {"a run crosses into the next line",
         {1, 2, 3, 4, 5, 6, 0xC5, 0xC7, 4, 5, 6, 7, 8},
         {{1, 2, 3, 4, 5, 6, 0xC7, 0xC7}, {0xC7, 0xC7, 0xC7, 4, 5, 6, 7, 8}}},
        {"a run of 63 covers many lines", {0xFF, 0, 0xC1, 9}, many_lines()},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.data, 2, int(c.lines.size())), c.lines) << c.what;
}

TEST(LineDecoder, RunsWhoseValueIsInTheNextBlock) {
    // Lines of 4 planes of 256 bytes; the count byte is the last of the first
    // 1024-byte block, its value the first of the second.
    Bytes data, want1, want2;
    for (int i = 0; i < 1023; ++i) data.push_back(uint8_t(i % 64));
    data.push_back(0xC5);
    data.push_back(0xC7);  // five copies of 0xC7: one ends line 1, four begin line 2
    for (int i = 0; i < 1022 - 4; ++i) data.push_back(uint8_t(i % 50));
    data.push_back(0xC0);  // nothing
    data.push_back(0x11);
    data.push_back(0x22);
    data.push_back(0x33);
    want1.assign(data.begin(), data.begin() + 1023);
    want1.push_back(0xC7);
    want2.assign(4, 0xC7);
    want2.insert(want2.end(), data.begin() + 1025, data.begin() + 1025 + 1018);
    want2.push_back(0x22);
    want2.push_back(0x33);
    const auto lines = decode(data, 256, 2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], want1);
    EXPECT_EQ(lines[1], want2);
}

TEST(LineDecoder, LiteralsAcrossBlocks) {
    Bytes data;
    for (int i = 0; i < 2400; ++i) data.push_back(uint8_t(i % 0xC0));
    const auto lines = decode(data, 300, 2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], Bytes(data.begin(), data.begin() + 1200));
    EXPECT_EQ(lines[1], Bytes(data.begin() + 1200, data.end()));
}

// The decoder takes the bulk of a row, its last bytes and the block's last
// byte each its own way; on random data of every kind it must agree with
// decoding one byte after the other.
TEST(LineDecoder, AgreesWithBytewiseDecodingOnRandomData) {
    // Codes of every kind; then only literals and counts of one, as a busy
    // picture has them, which the decoder takes 64 bytes at a time.
    for (const bool singles : {false, true}) {
        SCOPED_TRACE(singles ? "literals and counts of one" : "codes of every kind");
        uint32_t seed = 777;
        auto rnd = [&seed]() {
            seed = seed * 1103515245u + 12345u;
            return uint32_t(seed >> 8);
        };
        Bytes data;
        while (data.size() < 9000) {
            switch (singles ? rnd() % 2 * 2 : rnd() % 4) {
            case 0: data.push_back(uint8_t(rnd() % 0xC0)); break;                      // a literal
            case 1: data.push_back(uint8_t(0xC0 | rnd() % 64)); break;                 // a run of any count
            case 2: data.push_back(uint8_t(0xC0 | (singles ? 1 : rnd() % 3))); break;  // 0, 1 or 2
            default: data.push_back(uint8_t(0xC0 | (60 + rnd() % 4))); break;          // long
            }
            if (data.back() >= 0xC0) data.push_back(uint8_t(rnd()));  // its value
        }
        Bytes plain;  // every byte the data delivers, one after the other
        for (size_t i = 0; i + 1 < data.size(); ++i) {
            if (data[i] < 0xC0) {
                plain.push_back(data[i]);
            } else {
                plain.insert(plain.end(), size_t(data[i] & 0x3F), data[i + 1]);
                ++i;
            }
        }
        for (uint16_t row_bytes : {1, 2, 63, 64, 65, 127, 300, 500}) {
            const size_t line = 4u * row_bytes;
            const int lines = int(plain.size() / line);
            const auto got = decode(data, row_bytes, lines);
            ASSERT_EQ(got.size(), size_t(lines)) << row_bytes;
            for (int y = 0; y < lines; ++y)
                ASSERT_EQ(got[size_t(y)], Bytes(plain.begin() + long(y * line), plain.begin() + long((y + 1) * line)))
                    << "row_bytes " << row_bytes << " line " << y;
        }
    }
}

TEST(LineDecoder, DataEndingInsideALineIsNoLine) {
    for (const Bytes& data : {Bytes{1, 2, 3}, Bytes{1, 2, 3, 4, 5, 6, 7, 0xC2}, Bytes{0xC7}}) {
        EXPECT_TRUE(decode(data, 2, 1).empty());
    }
    // A count byte whose value would come after the end finishes nothing either.
    EXPECT_EQ(decode({1, 2, 3, 4, 5, 6, 7, 8, 0xC9}, 2, 2).size(), 1u);
}

Bytes encode(const Bytes& row) {
    LineImage line;
    line.planes = 4;
    line.row_bytes = uint16_t(row.size());
    line.width_word = uint16_t(row.size() * 8 - 1);
    line.rows.assign(4 * row.size(), 0);
    std::copy(row.begin(), row.end(), line.rows.begin());
    Bytes out(2 * row.size() + 2, 0xAB);
    out.resize(encode_line(line, out.data()));
    return out;
}

Bytes repeat(size_t n, uint8_t v) { return Bytes(n, v); }
Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(EncodeLine, RunLimitsAndEscapes) {
    struct Case {
        const char* what;
        Bytes row, coded;
    } cases[] = {
        {"63 equal bytes", repeat(63, 0x12), {0xFF, 0x12}},
        {"64 equal bytes", repeat(64, 0x12), {0xFF, 0x12, 0x12}},
        {"65 equal bytes", repeat(65, 0x12), {0xFF, 0x12, 0xC2, 0x12}},
        {"127 equal high bytes", repeat(127, 0xFE), {0xFF, 0xFE, 0xFF, 0xFE, 0xC1, 0xFE}},
        {"a lone 0xC0", {0x01, 0xC0, 0x02}, {0x01, 0xC1, 0xC0, 0x02}},
        {"a lone 0xBF is itself", {0xBF}, {0xBF}},
        {"no equal neighbours", {1, 2, 1, 2, 0x80, 0x3F}, {1, 2, 1, 2, 0x80, 0x3F}},
        {"pairs", {5, 5, 0xFF, 0xFF, 7}, {0xC2, 5, 0xC2, 0xFF, 7}},
    };
    for (const Case& c : cases) EXPECT_EQ(encode(c.row), c.coded) << c.what;
}

TEST(EncodeLine, RoundTripThroughTheDecoder) {
    Bytes alternating;
    for (int i = 0; i < 80; ++i) alternating.push_back(i % 2 ? 0xC0 : 0x3F);
    for (const Bytes& row : {repeat(1, 0xC5), repeat(64, 0xFF), cat(repeat(200, 0), alternating)}) {
        // One coded line holds one plane row; four copies make a line of the decoder.
        const Bytes coded = encode(row);
        Bytes data;
        for (int k = 0; k < 4; ++k) data = cat(data, coded);
        auto lines = decode(data, uint16_t(row.size()), 1);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], cat(cat(row, row), cat(row, row)));
    }
}

// The row code as the rule states it, a byte at a time: the encoder takes
// rows eight bytes at a time, so runs and lone high bytes must come out the
// same wherever they fall against those words and the row's end.
Bytes encode_byte_by_byte(const Bytes& row) {
    Bytes out;
    auto emit = [&](size_t n, uint8_t v) {
        if (n > 1 || v >= 0xC0) out.push_back(uint8_t(0xC0 | n));
        out.push_back(v);
    };
    uint8_t v = row[0];
    size_t n = 1;
    for (size_t i = 1; i < row.size(); ++i) {
        if (row[i] == v && n < 63) {
            ++n;
        } else {
            emit(n, v);
            v = row[i];
            n = 1;
        }
    }
    emit(n, v);
    return out;
}

TEST(EncodeLine, AgreesWithTheByteByByteCodeWhereverRunsFall) {
    std::mt19937 rng(5);
    // Mixes of runs of every length (past 63 and 126 too), lone bytes below
    // and above 0xC0, and equal pairs, in rows of every length up to 300.
    for (int mix = 0; mix < 4; ++mix)
        for (size_t length = 1; length <= 300; ++length) {
            Bytes row;
            while (row.size() < length) {
                const uint8_t v = mix == 3 ? uint8_t(0xC0 | rng()) : uint8_t(rng());
                const size_t run = rng() % (mix == 0 ? 2 : mix == 1 ? 5 : 140) + 1;
                row.insert(row.end(), std::min(run, length - row.size()), v);
            }
            EXPECT_EQ(encode(row), encode_byte_by_byte(row)) << "mix " << mix << ", length " << length;
        }
    // One run at every place of a row of lone bytes.
    for (size_t at = 0; at < 40; ++at)
        for (size_t n : {2, 8, 9, 63, 64}) {
            Bytes row(120);
            for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(i * 3 + 0xB8);  // below and above 0xC0
            std::fill_n(row.begin() + long(at), n, 0x41);
            EXPECT_EQ(encode(row), encode_byte_by_byte(row)) << "run of " << n << " at " << at;
        }
}

// Runs the header writer in a folder that may hold a template.
struct HeaderWriter : ::testing::Test {
    mpt::TempDir dir;
    std::string old;
    void SetUp() override {
        old = std::filesystem::current_path();
        ASSERT_EQ(::chdir(dir.path.c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(::chdir(old.c_str()), 0); }
    PcxHeader input() {
        Bytes b = mpt::header16(-7, 20, 92, 49, 14);
        HeaderBytes hb;
        std::copy(b.begin(), b.end(), hb.begin());
        return parse_header(hb);
    }
};

TEST_F(HeaderWriter, WithoutTemplateKeepsTheInputsOtherBytes) {
    PcxHeader in = input(), h = in;
    Outcome why;
    ASSERT_EQ(write_mono_header(nullptr, h, 100, 30, true, 1, why), 1);
    EXPECT_EQ(h.bits_per_pixel, 1);
    EXPECT_EQ(h.planes, 1);
    EXPECT_EQ(h.x_min, 0);
    EXPECT_EQ(h.y_min, 0);
    EXPECT_EQ(h.x_max, 99);
    EXPECT_EQ(h.y_max, 29);
    EXPECT_EQ(h.h_res, 1);
    EXPECT_EQ(h.v_res, 1);
    EXPECT_EQ(h.bytes_per_line, 13);  // no rounding to an even count
    EXPECT_EQ(h.palette_info, 1);
    EXPECT_EQ(h.manufacturer, in.manufacturer);
    EXPECT_EQ(h.version, in.version);
    EXPECT_EQ(h.palette, in.palette);
    EXPECT_EQ(h.filler, in.filler);
}

TEST_F(HeaderWriter, TemplateReplacesEveryOtherByte) {
    Bytes t(128);
    for (size_t i = 0; i < t.size(); ++i) t[i] = uint8_t(255 - i);
    mpt::write_file("color.sys", t);
    PcxHeader h = input();
    Outcome why;
    ASSERT_EQ(write_mono_header(nullptr, h, 8, 1, true, 1, why), 1);
    HeaderBytes b = header_bytes(h);
    for (size_t i : {0, 1, 2, 16, 40, 63, 64, 70, 127}) EXPECT_EQ(b[i], t[i]) << "byte " << i;
    EXPECT_EQ(h.x_max, 7);
    EXPECT_EQ(h.bytes_per_line, 1);
    // use_template off: the template is not looked at.
    PcxHeader plain = input();
    ASSERT_EQ(write_mono_header(nullptr, plain, 8, 1, false, 1, why), 1);
    EXPECT_EQ(plain.palette, input().palette);
}

TEST_F(HeaderWriter, ShortTemplateReplacesOnlyTheBytesItHas) {
    mpt::write_file("color.sys", Bytes(20, 0x77));
    PcxHeader h = input();
    Outcome why;
    ASSERT_EQ(write_mono_header(nullptr, h, 8, 1, true, 1, why), 1);
    EXPECT_EQ(h.manufacturer, 0x77);
    EXPECT_EQ(h.palette[3], 0x77);
    EXPECT_EQ(h.palette[4], input().palette[4]);
}

TEST_F(HeaderWriter, UnreadableTemplateIsAFailure) {
    ASSERT_EQ(::mkdir("color.sys", 0755), 0);
    PcxHeader h = input();
    Outcome why;
    EXPECT_EQ(write_mono_header(nullptr, h, 8, 1, true, 1, why), 0);
    EXPECT_EQ(why.fault, Fault::read_template);
    EXPECT_EQ(why.file, "color.sys");
}

}  // namespace
