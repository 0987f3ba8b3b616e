/*
 * Runs the monopix program as a child process inside a temporary folder and checks its exit
 * status, its output and error text, and the files it leaves behind. The shared fixture draws a
 * test picture in which every colour has its own byte-wide column, so a converted file can be
 * boiled down to a string of 16 characters and compared with the expected one. Failure cases also
 * check that no partial result appears and that existing files keep their bytes. Some cases behave
 * differently for root, because root may write files whatever their mode.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixture.h"
#include "quaverna/monopix/tomono.h"

using namespace quaverna;

using mpt::Bytes;
using mpt::Colours;

namespace {

// Expected in the output of conversion runs, failed ones included, but not after the help, a lone
// argument or a mask that is too short.
const std::string kProducts = "Also in the QUAVERNA graphics toolkit:";

struct Cli : ::testing::Test {
    mpt::TempDir dir;
    // Every colour in a column of its own, 8 pixels wide, 8 lines down.
    Colours colours() const {
        // 128 pixels are 16 colours of 8 pixels each. Pixel 17, for example, gets colour 17 / 8 =
        // 2. At one bit per pixel a column becomes exactly one byte of the result, which
        // black_columns relies on.
        Colours px = mpt::filled(128, 8, 0);
        for (auto& row : px)
            for (size_t x = 0; x < row.size(); ++x) row[x] = uint8_t(x / 8);
        return px;
    }
    void picture(const std::string& name) { mpt::write_file(dir / name, mpt::pcx16(colours())); }
    mpt::Rows rows(const std::string& name) { return mpt::decode_mono(mpt::read_file(dir / name)).rows; }
};

// The help in both encodings: banner of five 58-column lines, box of nine.
TEST_F(Cli, HelpDrawsInTheTerminalsEncoding) {
    struct Case {
        const char* locale;
        std::string block, top, bar, side, bottom;
    } cases[] = {
        {"LC_ALL=C.UTF-8", "\u2588", "\u2554", "\u2550", "\u2551", "\u255A"},
        {"LC_ALL=C", "\xDB", "\xC9", "\xCD", "\xBA", "\xC8"},
    };
    for (const Case& c : cases) {
        const mpt::Run r = mpt::run_monopix({}, dir.path, {c.locale});
        EXPECT_EQ(r.status, 0) << c.locale;
        std::vector<std::string> lines;
        // Only text closed by a newline counts as a line; an unfinished tail would be dropped.
        for (size_t at = 0, nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1)
            lines.push_back(r.out.substr(at, nl - at));
        // Five banner lines and nine box lines. This has to stop the test on failure, since the
        // fixed indexes below reach up to 13.
        ASSERT_EQ(lines.size(), 14u) << c.locale;
        for (int i = 0; i < 5; ++i) {
            std::string line = lines[size_t(i)];
            size_t blocks = 0;
            for (size_t at = 0; (at = line.find(c.block, at)) != std::string::npos; at += c.block.size()) ++blocks;
            EXPECT_GT(blocks, 0u);
            // Counts columns rather than bytes. A UTF-8 block takes three bytes, so two are taken
            // off for each: a line with 20 blocks has 98 bytes, and 98 - 40 = 58. In the
            // single-byte encoding nothing is taken off.
            EXPECT_EQ(line.size() - blocks * (c.block.size() - 1), 58u) << c.locale << " banner " << i;
        }
        std::string top = c.top;
        // The inside of the box is 63 columns wide, so texts are padded to that width: the 20
        // characters of " and which white (1)" below take 43 spaces.
        for (int i = 0; i < 63; ++i) top += c.bar;
        EXPECT_EQ(lines[5].substr(0, top.size()), top) << c.locale;
        const std::string usage = " Usage:         monopix.exe <src file > <result> <pattern>";
        EXPECT_EQ(lines[7], c.side + usage + std::string(63 - usage.size(), ' ') + c.side) << c.locale;
        EXPECT_EQ(lines[12], c.side + " and which white (1)" + std::string(43, ' ') + c.side);
        EXPECT_EQ(lines[13].substr(0, c.bottom.size()), c.bottom);
        EXPECT_EQ(r.out.find(kProducts), std::string::npos);
    }
    const mpt::Run one = mpt::run_monopix({"pic.pcx"}, dir.path);
    // A single argument is an error, while no arguments at all is a request for help and ends with
    // 0.
    EXPECT_EQ(one.status, 1);
    EXPECT_NE(one.out.find("Task: Color to monopix PCX files conversion"), std::string::npos);
    EXPECT_EQ(one.out.find(kProducts), std::string::npos);
}

// Which colours come out black: 1 for a column all black, 0 all white.
std::string black_columns(const mpt::Rows& rows) {
    std::string s;
    for (size_t c = 0; c < 16; ++c) {
        // A column keeps a flag only while all its rows agree, and one mixed byte clears both and
        // gives '~'. With no rows both flags stay set and the column counts as black.
        bool all_black = true, all_white = true;
        for (const Bytes& row : rows) {
            all_black = all_black && row[c] == 0x00;
            all_white = all_white && row[c] == 0xFF;
        }
        s += all_black ? '1' : all_white ? '0' : '~';
    }
    return s;
}

TEST_F(Cli, PatternArgument) {
    struct Case {
        std::vector<std::string> extra;
        // The opposite sense of the mask, where '0' asks for black: mask "1000..." gives
        // "0111...".
        std::string black;  // per colour; '~' a grey pattern
    } cases[] = {
        {{"1000111101010101"}, "0111000010101010"},
        {{"00000000000000001111"}, "1111111111111111"},  // 20 characters: the first 16 count
        {{"0000000000000000z"}, "1111111111111111"},
        {{"abcdefghijklmnop"}, "0000000000000000"},           // a letter means white
        {{"0000000000000000", "extra"}, "1~~~~~~~~~~~~~~0"},  // four arguments: the grey defaults
        {{}, "1~~~~~~~~~~~~~~0"},
    };
    for (const Case& c : cases) {
        // Written anew for each case, so that no case depends on what an earlier run did to the
        // source.
        picture("pic.pcx");
        std::vector<std::string> args{"pic.pcx", "bw.pcx"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const mpt::Run r = mpt::run_monopix(args, dir.path);
        EXPECT_EQ(r.status, 0) << c.black << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find(kProducts), std::string::npos);
        // The result is deleted after this check, so the next case cannot read a leftover, and the
        // check after the loop can tell that a refused mask creates no file.
        EXPECT_EQ(black_columns(rows("bw.pcx")), c.black);
        ::unlink((dir / "bw.pcx").c_str());
    }
    picture("pic.pcx");
    // Fifteen characters, one short of the 16 needed. The output must be this message alone,
    // without the product list.
    const mpt::Run r = mpt::run_monopix({"pic.pcx", "bw.pcx", "100011110101010"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Use 16 colors in mask\n");  // the program's own text, on standard output
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(mpt::exists(dir / "bw.pcx"));
}

TEST_F(Cli, FailuresSayWhichFileAndWhy) {
    picture("pic.pcx");
    Bytes cut = mpt::pcx16(colours());
    // A PCX header takes 128 bytes, which leaves 172 bytes of picture data: enough for the first
    // line but not for the second, hence "1 of its 8 lines" in the message.
    cut.resize(300);
    mpt::write_file(dir / "cut.pcx", cut);
    // The last two arguments are the planes and the bits per pixel that the message reports.
    Bytes deep = mpt::header16(0, 0, 15, 0, 2, 1, 8);
    mpt::write_file(dir / "deep.pcx", deep);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"none.pcx", "bw.pcx"}, "monopix: none.pcx: cannot open the picture: No such file or directory\n"},
        {{"pic.pcx", "nowhere/bw.pcx"},
         "monopix: nowhere/bw.pcx: cannot create the result: No such file or directory\n"},
        {{"pic.pcx", "/dev/full"},
         "monopix: /dev/full: cannot write the result; nothing was written: No space left on device\n"},
        {{"cut.pcx", "bw.pcx"}, "monopix: cut.pcx: the picture ends after 1 of its 8 lines; nothing was written\n"},
        {{"deep.pcx", "bw.pcx"},
         "monopix: deep.pcx: cannot convert a picture of 1 planes of 8 bits per pixel: only 16-colour "
         "pictures (4 planes of 1 bit) convert\n"},
        {{"none.pcx", "none.pcx"}, "monopix: none.pcx: cannot open the picture: No such file or directory\n"},
    };
    // /dev/full opens normally and fails on writing with "No space left on device", so it tests a
    // different stage from the folder that does not exist.
    for (const Case& c : cases) {
        const mpt::Run r = mpt::run_monopix(c.args, dir.path);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.err, c.message);
        EXPECT_NE(r.out.find(kProducts), std::string::npos);
        EXPECT_FALSE(mpt::exists(dir / "bw.pcx")) << c.message;
        // When a missing file is named as both source and result, the run must not create it.
        EXPECT_FALSE(mpt::exists(dir / "none.pcx"));
    }
}

TEST_F(Cli, WriteFailureOnARegularFileKeepsTheOldResult) {
    // Large enough that the 2-block file size limit stops it part way.
    Colours px = mpt::filled(2000, 60, 0);
    // Steps of 7 modulo 16 make neighbouring pixels differ (0, 7, 14, 5, ...) and go through all
    // 16 colours.
    for (size_t y = 0; y < px.size(); ++y)
        for (size_t x = 0; x < px[y].size(); ++x) px[y][x] = uint8_t((x * 7 + y * 3) % 16);
    mpt::write_file(dir / "pic.pcx", mpt::pcx16(px));
    const Bytes old{9, 9, 9};
    mpt::write_file(dir / "bw.pcx", old);
    // Going over the size limit normally kills a process with SIGXFSZ. An ignored signal stays
    // ignored across exec, so the write fails with "File too large" instead and the program can
    // report it. The shell takes the argument after the script as $0, which is the program's path,
    // and exec makes its exit status that of the run.
    const mpt::Run r =
        mpt::run({"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 2; exec \"$0\" pic.pcx bw.pcx", MONOPIX_EXE}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "monopix: bw.pcx: cannot write the result; nothing was written: File too large\n");
    EXPECT_EQ(mpt::read_file(dir / "bw.pcx"), old);
    // The -A option shows dot files too, so any temporary file left behind would appear here.
    const mpt::Run listing = mpt::run({"ls", "-A"}, dir.path);
    EXPECT_EQ(listing.out, "bw.pcx\npic.pcx\n");
}

TEST_F(Cli, InPlaceKeepsOtherFilesAndTakesNamesOfAnyLength) {
    // The path comes to 120 + 1 + 204 = 325 characters, while each part stays below the usual
    // limit of 255 for a single file name.
    const std::string folder(120, 'f');
    const std::string name = folder + "/" + std::string(200, 'n') + ".pcx";
    ASSERT_EQ(::mkdir((dir / folder).c_str(), 0755), 0);
    picture(name);
    const Bytes stranger{'m', 'i', 'n', 'e'};
    // Files of this name, beside the picture and in the working folder, belong to someone else and
    // must survive an in-place conversion.
    mpt::write_file(dir / "tmp____u.pcy", stranger);
    mpt::write_file(dir / folder + "/tmp____u.pcy", stranger);
    const mpt::Run r = mpt::run_monopix({name, name}, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(black_columns(rows(name)), "1~~~~~~~~~~~~~~0");
    EXPECT_EQ(mpt::read_file(dir / "tmp____u.pcy"), stranger);
    EXPECT_EQ(mpt::read_file(dir / folder + "/tmp____u.pcy"), stranger);
    EXPECT_EQ(mpt::run({"ls", "-A", folder}, dir.path).out, std::string(200, 'n') + ".pcx\ntmp____u.pcy\n");

    // A hard link named as the result receives the result, though it shares
    // the source's file; the source keeps its picture.
    picture("pic.pcx");
    const Bytes colour = mpt::read_file(dir / "pic.pcx");
    ASSERT_EQ(::link((dir / "pic.pcx").c_str(), (dir / "hard.pcx").c_str()), 0);
    const mpt::Run linked = mpt::run_monopix({"pic.pcx", "hard.pcx"}, dir.path);
    EXPECT_EQ(linked.status, 0) << linked.err;
    EXPECT_EQ(black_columns(rows("hard.pcx")), "1~~~~~~~~~~~~~~0");
    // Both names lead to one file, so writing into it through hard.pcx would have changed pic.pcx
    // as well.
    EXPECT_EQ(mpt::read_file(dir / "pic.pcx"), colour);

    // Converting the converted file again leaves it as it is (a 1-bit picture is refused).
    const Bytes once = mpt::read_file(dir / name);
    // The added "./" spells the same file in a second way, so the two arguments differ as text.
    const mpt::Run again = mpt::run_monopix({name, "./" + name}, dir.path);
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(mpt::read_file(dir / name), once);
}

// Pictures and the header template must be regular files: a pipe, a device
// or a folder is refused at once with the file named (run under a time
// limit, as such a file would otherwise block or read endlessly).
TEST_F(Cli, SpecialFilesAreRefusedAtOnce) {
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
    // Each of these folders holds a good picture and an unusable color.sys, so only the template
    // can cause the refusal.
    for (const char* sub : {"t-pipe", "t-zero", "t-folder"}) {
        ASSERT_EQ(::mkdir((dir / sub).c_str(), 0755), 0);
        picture(std::string(sub) + "/pic.pcx");
    }
    ASSERT_EQ(::mkfifo((dir / "t-pipe/color.sys").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("/dev/zero", (dir / "t-zero/color.sys").c_str()), 0);
    ASSERT_EQ(::mkdir((dir / "t-folder/color.sys").c_str(), 0755), 0);
    struct Case {
        // The folder is the working directory of the run, which decides the color.sys that is
        // found.
        std::string folder, source, message;
    } const cases[] = {
        {".", "pipe", "monopix: pipe: cannot open the picture: it is a named pipe, not a file\n"},
        {".", "/dev/zero", "monopix: /dev/zero: cannot open the picture: it is a device, not a file\n"},
        {".", "folder", "monopix: folder: cannot open the picture: it is a folder, not a file\n"},
        {"t-pipe", "pic.pcx", "monopix: color.sys: cannot read the header template: it is a named pipe, not a file\n"},
        {"t-zero", "pic.pcx", "monopix: color.sys: cannot read the header template: it is a device, not a file\n"},
        {"t-folder", "pic.pcx", "monopix: color.sys: cannot read the header template: it is a folder, not a file\n"},
    };
    for (const Case& c : cases) {
        // timeout ends with 124 when the limit is reached, so a status of 1 also shows that the
        // program stopped by itself.
        const mpt::Run r = mpt::run({"timeout", "20", MONOPIX_EXE, c.source, "bw.pcx"}, dir / c.folder);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.err, c.message);
        EXPECT_FALSE(mpt::exists(dir / c.folder + "/bw.pcx")) << c.message;
    }
}

// Runs monopix as a user without privileges: as root every file may be
// written (as with cp), so the refusal of a protected file is shown as a
// plain user, to whom the folder is given.
mpt::Run run_as_plain_user(const std::vector<std::string>& args, const std::string& folder) {
    std::vector<std::string> argv;
    if (::geteuid() == 0) {
        // The plain user must be able to create files in the folder. This changes the owner of
        // everything in it, which later steps of the calling test then work with.
        mpt::run({"chown", "-R", "65534:65534", folder}, folder);
        argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    argv.push_back(MONOPIX_EXE);
    argv.insert(argv.end(), args.begin(), args.end());
    return mpt::run(argv, folder);
}

TEST_F(Cli, ResultsKeepWhatProtectedThem) {
    // A file its user may not write is refused, as the result and in place.
    picture("pic.pcx");
    picture("locked.pcx");
    ASSERT_EQ(::chmod((dir / "locked.pcx").c_str(), 0444), 0);
    const Bytes colour = mpt::read_file(dir / "locked.pcx");
    // The user may write to the folder, so replacing the file by name would be possible there; the
    // refusal has to come from the mode of the file itself.
    for (const auto& args :
         {std::vector<std::string>{"pic.pcx", "locked.pcx"}, std::vector<std::string>{"locked.pcx", "locked.pcx"}}) {
        const mpt::Run r = run_as_plain_user(args, dir.path);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.err, "monopix: locked.pcx: cannot create the result: Permission denied\n");
        EXPECT_EQ(mpt::read_file(dir / "locked.pcx"), colour);
    }

    // A link as the result: the file it leads to is replaced and keeps its
    // mode; the link stays.
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
    picture("sub/real.pcx");
    ASSERT_EQ(::chmod((dir / "sub/real.pcx").c_str(), 0640), 0);
    ASSERT_EQ(::symlink("sub/real.pcx", (dir / "link.pcx").c_str()), 0);
    const mpt::Run linked = mpt::run_monopix({"pic.pcx", "link.pcx"}, dir.path);
    EXPECT_EQ(linked.status, 0) << linked.err;
    struct stat st;
    // lstat looks at the link itself, whereas stat below follows it to the real file.
    ASSERT_EQ(::lstat((dir / "link.pcx").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat((dir / "sub/real.pcx").c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(black_columns(rows("sub/real.pcx")), "1~~~~~~~~~~~~~~0");

    // Converted in place by root, another user's picture stays theirs.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can convert another user's picture";
    picture("theirs.pcx");
    ASSERT_EQ(::chown((dir / "theirs.pcx").c_str(), 65534, 65534), 0);
    // The usual umask of 022 strips the group write bit from a new file, so finding 0664
    // afterwards shows that the mode was carried over.
    ASSERT_EQ(::chmod((dir / "theirs.pcx").c_str(), 0664), 0);
    const mpt::Run in_place = mpt::run_monopix({"theirs.pcx", "theirs.pcx"}, dir.path);
    EXPECT_EQ(in_place.status, 0) << in_place.err;
    ASSERT_EQ(::stat((dir / "theirs.pcx").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(black_columns(rows("theirs.pcx")), "1~~~~~~~~~~~~~~0");
}

}  // namespace
