/*
 * Checks the turning of sixteen-colour, four-plane PCX pictures into one-bit ones, from the
 * pattern table through single pixels and whole lines up to files on disk. The early tests work on
 * LineImage buffers in memory; those on the Convert fixture write a source into a temporary
 * folder, run the converter and compare the decoded rows, the reported fault or the folder's
 * contents. pattern_table is a global that the conversion depends on, so a test that alters it has
 * to put kDefaultPatterns back.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixture.h"
#include "quaverna/monopix/tomono.h"

using namespace quaverna;

using namespace monopix;
using mpt::Bytes;
using mpt::Colours;

namespace {

TEST(DefaultPatterns, SixteenGreyStepsExactly) {
    // Each string is eight rows of two hex digits, so row r starts at character 2 * r: row 1 of
    // colour 1 is EE.
    const char* rows[16] = {
        "FFFFFFFFFFFFFFFF", "FFEEFF77FFEEFF77", "FFEE77DDFFEE77DD", "DDEE77DDDDEE77DD",
        "DDEE66DDDDEE66DD", "99EE66DD99EE66DD", "996666DD996666DD", "9966669999666699",
        "9966661199666611", "8866661188666611", "8822661188226611", "8822441188224411",
        "8800441188004411", "8800220088002200", "8800000088000000", "0000000000000000",
    };
    // Set bits in the whole 8 x 8 tile. Colour 1 has four full rows and four rows of six bits, 4 *
    // 8 + 4 * 6 = 56; from there each colour loses four more.
    const int dots[16] = {64, 56, 52, 48, 44, 40, 36, 32, 28, 24, 20, 16, 12, 8, 4, 0};
    for (int c = 0; c < 16; ++c) {
        int n = 0;
        for (int r = 0; r < 8; ++r) {
            EXPECT_EQ(kDefaultPatterns[c][r], std::stoi(std::string(rows[c] + 2 * r, 2), nullptr, 16))
                << "colour " << c << " row " << r;
            n += __builtin_popcount(kDefaultPatterns[c][r]);
        }
        EXPECT_EQ(n, dots[c]) << "colour " << c;
    }
}

TEST(Pixels, PlanesGiveBitsAndPutPixelTouchesOneBit) {
    LineImage line;
    line.planes = 4;
    line.row_bytes = 2;
    // File plane k is row 3 - k; pixel 9 has planes 0 and 3 set: colour 9.
    line.rows = {0x40, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40};
    EXPECT_EQ(get_pixel(line, 9), 9);
    EXPECT_EQ(get_pixel(line, 8), 0);
    // The written bit lies in the first row: byte 9 / 8 = 1, mask 0x80 >> 1 = 0x40. The 0x40 in
    // rows[0] belongs to pixel 1 and has to survive both writes.
    put_pixel(line, 9, 0);
    EXPECT_EQ(line.rows[1], 0x00);
    put_pixel(line, 15, 1);
    EXPECT_EQ(line.rows[1], 0x01);
    EXPECT_EQ(line.rows[0], 0x40);
    pattern_table = kDefaultPatterns;
    // Pattern bytes count columns from the low bit, whereas picture bytes hold their leftmost
    // pixel in the high bit.
    EXPECT_EQ(pattern_bit(14, 3, 0), 1);   // 0x88: columns 3 and 7
    EXPECT_EQ(pattern_bit(14, 11, 8), 1);  // repeats every 8 across and down
    EXPECT_EQ(pattern_bit(14, 4, 0), 0);
    EXPECT_EQ(pattern_bit(14, 3, 1), 0);
}

// line_to_mono converts many pixels at once; it must agree with converting
// one pixel after the other, left to right, on every width and line.
TEST(LineToMono, AgreesWithPixelByPixel) {
    // The fixed seed makes a failing round come out the same on the next run.
    uint32_t seed = 12345;
    auto rnd = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so a higher byte is taken.
        return uint8_t(seed >> 16);
    };
    // Round 0 uses the real table; the other two use random tables, which have none of its
    // regularity to hide a swapped row or bit.
    for (int round = 0; round < 3; ++round) {
        if (round == 0) pattern_table = kDefaultPatterns;
        else
            for (auto& entry : pattern_table)
                for (auto& r : entry) r = rnd();
        // The widths lie on and around multiples of 8 and 32 bytes, where code that works in
        // blocks passes to its leftover bytes.
        for (int bytes : {1, 2, 7, 8, 9, 16, 23, 31, 32, 33, 40, 64, 95, 130}) {
            for (int y = 0; y < 16; ++y) {
                LineImage line;
                line.planes = 4;
                // One byte more than the pixels need. It is filled at random like the rest, so the
                // comparison of whole buffers also shows a write past the last pixel.
                line.row_bytes = uint16_t(bytes + 1);
                // Holds the number of the last column, not the width: 7 bytes give 55.
                line.width_word = uint16_t(bytes * 8 - 1);
                line.rows.resize(size_t(4 * line.row_bytes));
                for (uint8_t& b : line.rows) b = rnd();
                LineImage slow = line;
                // The result overwrites the first plane row in place. That works because pixel x
                // is read before its own bit is written, and later pixels have other bits. A set
                // pattern bit gives 0, a clear one 1.
                for (int x = 0; x < bytes * 8; ++x) put_pixel(slow, x, pattern_bit(get_pixel(slow, x), x, y) ? 0 : 1);
                line_to_mono(line, y);
                ASSERT_EQ(line.rows, slow.rows) << "round " << round << " bytes " << bytes << " y " << y;
            }
        }
    }
    // The random table of the last round must not reach the tests that follow.
    pattern_table = kDefaultPatterns;
}

// Gives each test a folder of its own, with src() as the usual source and res() as the usual
// result in it.
struct Convert : ::testing::Test {
    mpt::TempDir dir;
    void SetUp() override { pattern_table = kDefaultPatterns; }
    std::string src() const { return dir / "pic.pcx"; }
    std::string res() const { return dir / "bw.pcx"; }
    // Lists everything in the folder, so that a comparison with the expected names also catches a
    // temporary left behind. Sorting is needed because readdir promises no order.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        DIR* d = ::opendir(dir.path.c_str());
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;  // temporaries may start with a dot: keep them
            if (n != "." && n != "..") out.push_back(n);
        }
        ::closedir(d);
        std::sort(out.begin(), out.end());
        return out;
    }
    mpt::Mono convert(const Bytes& file) {
        mpt::write_file(src(), file);
        Outcome why;
        // An ASSERT cannot be used in a function that returns a value, so a failed conversion is
        // noted and the decoding below still runs.
        EXPECT_EQ(pcx_to_mono(src(), res(), why), 1) << why.file << " " << int(why.fault);
        return mpt::decode_mono(mpt::read_file(res()));
    }
};

// Sixteen colour bands across, shifted by one band on each line.
Colours bands(int width, int height) {
    // Bands are three pixels wide, so they straddle byte borders; at x = 10, y = 2 the colour is
    // 10 / 3 + 2 = 5. A line needs 48 pixels to show all sixteen.
    Colours px = mpt::filled(width, height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) px[size_t(y)][size_t(x)] = uint8_t((x / 3 + y) % 16);
    return px;
}

TEST_F(Convert, PicturesComeOutAsTheirPatterns) {
    struct Case {
        const char* what;
        Colours px;
        int bytes_per_line, x_min, y_min;
    } cases[] = {
        {"colour 0", mpt::filled(24, 3, 0), 0, 0, 0},
        {"colour 15", mpt::filled(16, 9, 15), 0, 0, 0},
        {"one line", bands(40, 1), 0, 0, 0},
        {"100 wide in 14-byte planes, anchored at the top-left, not at x_min", bands(100, 19), 14, -7, 21},
        {"width 5: padding converts from its colour 0", mpt::filled(5, 2, 15), 0, 3, 3},
        {"wide planes", bands(17, 10), 40, 0, 0},
        {"a result of more than 64 KiB, written in parts", bands(1600, 400), 0, 0, 0},
    };
    for (const Case& c : cases) {
        const mpt::Mono m = convert(mpt::pcx16(c.px, c.bytes_per_line, c.x_min, c.y_min));
        const int width = int(c.px[0].size());
        EXPECT_EQ(m.width, width) << c.what;
        EXPECT_EQ(m.height, int(c.px.size())) << c.what;
        // The result is packed to its own width whatever the source's planes measure: 100 pixels
        // give 13 bytes from planes of 14, and 17 pixels give 3 from planes of 40.
        EXPECT_EQ(m.bytes_per_line, (width + 7) / 8) << c.what;
        EXPECT_EQ(m.planes, 1) << c.what;
        EXPECT_EQ(m.bits, 1) << c.what;
        // Runs may cross lines in the input, but in the result each line is coded by itself.
        EXPECT_FALSE(m.runs_cross_rows) << c.what;
        EXPECT_EQ(m.trailing, 0u) << c.what;
        EXPECT_EQ(m.rows, mpt::expected_rows(c.px, kDefaultPatterns)) << c.what;
    }
    // The same in plain figures for the edge colours.
    EXPECT_EQ(convert(mpt::pcx16(mpt::filled(24, 2, 0))).rows, mpt::Rows(2, Bytes(3, 0x00)));
    EXPECT_EQ(convert(mpt::pcx16(mpt::filled(24, 2, 15))).rows, mpt::Rows(2, Bytes(3, 0xFF)));
}

TEST_F(Convert, ColourOneAreaGivesItsDots) {
    const mpt::Mono m = convert(mpt::pcx16(mpt::filled(8, 8, 1)));
    mpt::Rows want;
    // Row 1 of the pattern is 0xEE, with bits 0 and 4 clear. Those columns become 1, which is 0x88
    // with the leftmost pixel in the high bit. Row 3, 0x77, leaves columns 3 and 7, hence 0x11.
    for (uint8_t b : {0x00, 0x88, 0x00, 0x11, 0x00, 0x88, 0x00, 0x11}) want.push_back({b});
    EXPECT_EQ(m.rows, want);
}

TEST_F(Convert, RunsInTheInputCrossPlanesAndLines) {
    // 16 x 2 colour 15: all 16 data bytes are 0xFF, coded as one run; then a
    // run of nothing, which must not disturb the picture.
    Bytes f = mpt::header16(0, 0, 15, 1, 2);
    // 0xD0 is 0xC0 plus a count of 16, which covers 2 lines of 4 planes of 2 bytes. 0xC0 has a
    // count of 0.
    for (uint8_t b : {0xD0, 0xFF, 0xC0, 0x00}) f.push_back(b);
    EXPECT_EQ(convert(f).rows, mpt::Rows(2, Bytes(2, 0xFF)));
}

TEST_F(Convert, UnconvertibleHeadersAreRefusedAndWriteNothing) {
    struct Case {
        const char* what;
        Bytes file;
        // The sizes sit at or past the limits: 4 - 5 + 1 = 0 columns, 2 - 9 + 1 = -6 lines, 32767
        // + 32768 + 1 = 65536 columns, one more than 16 bits hold, and 100 columns that need 13
        // bytes but get 12.
        Fault fault;
    } cases[] = {
        {"three planes", mpt::header16(0, 0, 7, 0, 2, 3, 1), Fault::bad_depth},
        {"eight bits", mpt::header16(0, 0, 7, 0, 2, 1, 8), Fault::bad_depth},
        {"width 0", mpt::header16(5, 0, 4, 0, 2), Fault::bad_size},
        {"height below 1", mpt::header16(0, 9, 7, 2, 2), Fault::bad_size},
        {"wider than a header can say", mpt::header16(-32768, 0, 32767, 0, 8192), Fault::too_large},
        {"planes shorter than the width", mpt::header16(0, 0, 99, 0, 12), Fault::short_rows},
        {"header cut short", Bytes(60, 10), Fault::header_short},
        {"empty file", Bytes(), Fault::header_short},
    };
    for (const Case& c : cases) {
        Bytes f = c.file;
        // Files with a whole header get 4000 bytes of picture data, so the refusal must come from
        // the header and not from missing data. The two short ones keep their length.
        f.resize(std::max<size_t>(f.size(), c.file.size() >= 128 ? 128 + 4000 : 0), 0x00);
        mpt::write_file(src(), f);
        Outcome why;
        EXPECT_EQ(pcx_to_mono(src(), res(), why), 0) << c.what;
        EXPECT_EQ(why.fault, c.fault) << c.what;
        EXPECT_EQ(why.file, src()) << c.what;
        EXPECT_EQ(names(), std::vector<std::string>{"pic.pcx"}) << c.what;
    }
}

TEST_F(Convert, TruncatedPictureLeavesTheOldResultAndNoTemporary) {
    Bytes f = mpt::pcx16(bands(32, 10));
    // At 32 pixels a plane line has 4 bytes, reckoned here as two coded bytes each, so a picture
    // line takes 32. The cut falls 5 bytes into the fifth line.
    f.resize(128 + 4 * (4 * 4 * 2) + 5);  // 4 lines of 4 coded planes, and a bit
    mpt::write_file(src(), f);
    const Bytes old{1, 2, 3};
    mpt::write_file(res(), old);
    Outcome why;
    EXPECT_EQ(pcx_to_mono(src(), res(), why), 0);
    EXPECT_EQ(why.fault, Fault::truncated);
    // Whole lines read, then the lines the header promised.
    EXPECT_EQ(why.detail, 4);
    EXPECT_EQ(why.detail2, 10);
    EXPECT_EQ(mpt::read_file(res()), old);
    EXPECT_EQ(names(), (std::vector<std::string>{"bw.pcx", "pic.pcx"}));
}

TEST_F(Convert, FilesThatCannotBeOpenedOrWritten) {
    Outcome why;
    EXPECT_EQ(pcx_to_mono(dir / "none.pcx", res(), why), 0);
    EXPECT_EQ(why.fault, Fault::open_source);
    EXPECT_EQ(why.sys_error, ENOENT);
    EXPECT_FALSE(mpt::exists(res()));

    mpt::write_file(src(), mpt::pcx16(bands(64, 64)));
    // Cleared before each call, so that a fault left from the previous one cannot satisfy the
    // checks.
    why = {};
    EXPECT_EQ(pcx_to_mono(src(), dir / "no-folder/bw.pcx", why), 0);
    EXPECT_EQ(why.fault, Fault::create_result);
    EXPECT_EQ(why.sys_error, ENOENT);

    why = {};
    // On Linux this device opens normally and fails each write with ENOSPC, which separates a
    // write fault from a create fault.
    EXPECT_EQ(pcx_to_mono(src(), "/dev/full", why), 0);
    EXPECT_EQ(why.fault, Fault::write_result);
    EXPECT_EQ(why.sys_error, ENOSPC);

    why = {};
    // The same string twice is refused, while a different spelling of the same file is converted
    // in place, as a later test shows.
    EXPECT_EQ(pcx_to_mono(src(), src(), why), 0);
    EXPECT_EQ(why.fault, Fault::same_name);
    EXPECT_EQ(names(), std::vector<std::string>{"pic.pcx"});
}

TEST_F(Convert, InPlaceReplacesTheSourceKeepingItsMode) {
    const Colours px = bands(50, 12);
    mpt::write_file(src(), mpt::pcx16(px));
    // An unusual mode, so that a new file with default permissions would not pass.
    ASSERT_EQ(::chmod(src().c_str(), 0640), 0);
    // A bystander under this name must come through the conversion with its contents unchanged.
    const Bytes stranger{'k', 'e', 'e', 'p'};
    mpt::write_file(dir / "tmp____u.pcy", stranger);
    Outcome why;
    ASSERT_EQ(pcx_to_mono_in_place(src(), why), 1);
    EXPECT_EQ(mpt::decode_mono(mpt::read_file(src())).rows, mpt::expected_rows(px, kDefaultPatterns));
    EXPECT_EQ(mpt::read_file(dir / "tmp____u.pcy"), stranger);
    EXPECT_EQ(names(), (std::vector<std::string>{"pic.pcx", "tmp____u.pcy"}));
    struct stat st;
    ASSERT_EQ(::stat(src().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(Convert, InPlaceFailureLeavesTheSourceByteForByte) {
    Bytes f = mpt::pcx16(bands(50, 12));
    // With just the last byte gone, the fault appears at the very end of the picture, when all the
    // earlier lines have been read.
    f.resize(f.size() - 1);
    mpt::write_file(src(), f);
    Outcome why;
    EXPECT_EQ(pcx_to_mono_in_place(src(), why), 0);
    EXPECT_EQ(why.fault, Fault::truncated);
    EXPECT_EQ(mpt::read_file(src()), f);
    EXPECT_EQ(names(), std::vector<std::string>{"pic.pcx"});
}

TEST_F(Convert, AnotherNameForTheSourceConvertsInPlace) {
    const Colours px = bands(30, 9);
    const Bytes colour = mpt::pcx16(px);
    ASSERT_EQ(::symlink("pic.pcx", (dir / "link.pcx").c_str()), 0);
    for (const std::string& other : {dir / "link.pcx", dir / "./pic.pcx", dir.path + "//pic.pcx"}) {
        // The previous round left a one-bit picture here, so the colours must be written again.
        mpt::write_file(src(), colour);
        Outcome why;
        ASSERT_EQ(pcx_to_mono(src(), other, why), 1) << other;
        EXPECT_EQ(mpt::decode_mono(mpt::read_file(src())).rows, mpt::expected_rows(px, kDefaultPatterns)) << other;
        struct stat st;
        // lstat looks at the link itself; stat would follow it and report the picture.
        ASSERT_EQ(::lstat((dir / "link.pcx").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
        EXPECT_EQ(names(), (std::vector<std::string>{"link.pcx", "pic.pcx"}));
    }
    // A hard link is a second name of its own: replacing the source would
    // leave the result's name on the colour picture.
    ::unlink((dir / "link.pcx").c_str());
    mpt::write_file(src(), colour);
    ASSERT_EQ(::link(src().c_str(), res().c_str()), 0);
    Outcome why;
    ASSERT_EQ(pcx_to_mono(src(), res(), why), 1);
    EXPECT_EQ(mpt::decode_mono(mpt::read_file(res())).rows, mpt::expected_rows(px, kDefaultPatterns));
    // Both names began as one file, so differing contents show that the result got a file of its
    // own.
    EXPECT_EQ(mpt::read_file(src()), colour);
    EXPECT_EQ(names(), (std::vector<std::string>{"bw.pcx", "pic.pcx"}));
}

}  // namespace
