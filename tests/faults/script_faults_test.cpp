// Script faults that once lost work or misled: nested texts that never
// returned, handles that outlived their run, folders opened as files, files
// over 2 GiB, text an editor wrote, and messages that named the wrong thing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quaverna/gfxscript/oopic.h"
#include "quaverna/platform/console.h"
#include "quaverna/platform/recorder.h"
#include "quaverna/script/slang.h"

#include "script_files.h"

using namespace quaverna;

namespace fs = std::filesystem;

namespace {

class ScriptFaults : public ScriptFiles {};

}  // namespace

TEST_F(ScriptFaults, TheEndOfANestedTextReturnsToItsCaller) {
    // Each child runs off the end of its text without an end statement.
    write("child.vec", "print \"child\";\r\n");
    write("deep.vec", "print \"deep\";\r\nplay(\"child.vec\")\r\nprint \"deep again\";\r\n");
    // Longer than a script file may be, so no "end" and no subroutines
    // are added to it: 6 x 2^13 characters of statements, then a print.
    const std::string long_splay =
        "s = \"x = 1:\"\r\nfor i = 1 to 13\r\nputtoken(s, s)\r\nnext\r\nputtoken(s, \"print 7;\")\r\n"
        "splay(s)\r\n";
    struct Case {
        const char* what;
        std::string top;
        const char* printed;
    } const kCases[] = {
        {"play", "play(\"child.vec\")\r\nprint \"after\";\r\nend\r\n", "child\nafter\n"},
        {"lplay", "lplay(\"child.vec\")\r\nprint \"after\";\r\nend\r\n", "child\nafter\n"},
        {"two levels", "play(\"deep.vec\")\r\nprint \"after\";\r\nend\r\n", "deep\nchild\ndeep again\nafter\n"},
        {"splay of a short string", "splay(\"print 1;\")\r\nprint \"after\";\r\nend\r\n", "1.000000\nafter\n"},
        {"splay of a string past 32000 characters", long_splay + "print \"after\";\r\nend\r\n", "7.000000\nafter\n"},
    };
    for (const Case& c : kCases) {
        output.clear();
        write("top.vec", c.top);
        CapturingSlang s;
        EXPECT_TRUE(s.run_file("top.vec")) << c.what << ": " << s.messages;
        EXPECT_EQ(output, c.printed) << c.what;
    }
}

TEST_F(ScriptFaults, ARunReachesOnlyTheHandlesItOpenedAndClosesThemAtItsEnd) {
    write("data.txt", "secret\r\n");
    write("first.vec", "open(f, \"data.txt\", 32769)\r\nend\r\n");
    // The second run guesses the first run's handle number.
    write("second.vec", "f = h\r\nread(f, s)\r\nprint s;\r\nprint eof(f);\r\nend\r\n");
    auto open_descriptors = [] {
        int n = 0;
        for (const auto& e : fs::directory_iterator("/proc/self/fd")) n += e.path().filename() != "." ? 1 : 0;
        return n;
    };
    const int before = open_descriptors();
    {
        CapturingSlang s;
        ASSERT_TRUE(s.run_file("first.vec")) << s.messages;
        const double handle = s.variables().find("f")->number;
        ASSERT_GE(handle, 5);
        // In the same interpreter too: run_file starts a new run.
        s.variables().assign(handle, "h");
        ASSERT_TRUE(s.run_file("second.vec")) << s.messages;
        EXPECT_EQ(output, "\n-1.000000\n") << "the second run read the first run's file";
    }
    EXPECT_EQ(open_descriptors(), before);
    // A run that ends in an error, or whose interpreter goes, closes them as well.
    for (const char* text : {"open(f, \"data.txt\", 32769)\r\nnosuch\r\n", "open(f, \"data.txt\", 32769)\r\n"}) {
        write("t.vec", text);
        CapturingSlang s;
        s.run_file("t.vec");
    }
    EXPECT_EQ(open_descriptors(), before);
}

TEST_F(ScriptFaults, AFolderOpensAsNoFileSoTheReadLoopEnds) {
    fs::create_directory("sub");
    write("t.vec", "open(f, \"sub\", 32769)\r\nprint f;\r\nn = 0\r\n#again\r\nif eof(f) = 0 then\r\nn = n + 1\r\n"
                   "if n < 5 then\r\ngoto again\r\nendif\r\nendif\r\nprint n;\r\nend\r\n");
    CapturingSlang s;
    EXPECT_TRUE(s.run_file("t.vec")) << s.messages;
    EXPECT_EQ(output, "-1.000000\n0.000000\n");
}

TEST_F(ScriptFaults, LengthAndEndOfAFileOver2GiB) {
    const int fd = open("big.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const off_t size = off_t(3) << 30;  // sparse: takes no room on the disk
    const bool sized = ftruncate(fd, size) == 0;
    close(fd);
    if (!sized) GTEST_SKIP() << "this file system takes no file of 3 GiB";
    write("t.vec", "open(f, \"big.bin\", 32769)\r\nprint {\"%.0f\"} filelen(f);\r\nprint eof(f);\r\n"
                   "seek(f, 0, 2)\r\nprint eof(f);\r\nprint {\"%.0f\"} getpos(f);\r\nend\r\n");
    CapturingSlang s;
    EXPECT_TRUE(s.run_file("t.vec")) << s.messages;
    EXPECT_EQ(output, "3221225472\n0.000000\n1.000000\n3221225472\n");
}

TEST_F(ScriptFaults, WhatEditorsWriteIsReadAsTheyMeantIt) {
    struct Case {
        const char* what;
        std::string text;
        const char* printed;
    } const kCases[] = {
        {"a byte-order mark", "\xEF\xBB\xBFprint \"a\";\r\nend\r\n", "a\n"},
        {"lines ended by CR alone", "x = 1\rprint x;\rprint \"b\";\rend\r", "1.000000\nb\n"},
        {"CR alone mixed with CR LF", "x = 2\r\nprint x;\rend\r\n", "2.000000\n"},
    };
    for (const Case& c : kCases) {
        output.clear();
        write("t.vec", c.text);
        CapturingSlang s;
        EXPECT_TRUE(s.run_file("t.vec")) << c.what << ": " << s.messages;
        EXPECT_EQ(output, c.printed) << c.what;
    }
    // The lines of CR alone count as lines in messages.
    write("t.vec", "x = 1\rx = 2\rnosuch\r");
    CapturingSlang s;
    s.run_file("t.vec");
    EXPECT_EQ(s.messages.substr(0, 9), "line: 3\nf") << s.messages;
}

TEST_F(ScriptFaults, TheTwentyFourthNestedSplayNamesTheFile) {
    // Each string program plays the next by the same text, held in s.
    write("top.vec", "s = \"d = d + 1: splay(s)\"\r\nd = 1\r\nsplay(s)\r\nend\r\n");
    CapturingSlang s;
    s.run_file("top.vec");
    EXPECT_NE(s.messages.find("file: top.vec\nNumber of nested GOSUB calls too big\n"), std::string::npos)
        << s.messages;
}

TEST_F(ScriptFaults, PlayFindsTheScriptsBesideThePlayingScript) {
    fs::create_directory("lib");
    write("lib/main.vec", "play(\"part.vec\")\r\nlplay(\"part.vec\")\r\nprint \"main\";\r\nend\r\n");
    write("lib/part.vec", "print \"lib part\";\r\nend\r\n");
    {
        CapturingSlang s;
        EXPECT_TRUE(s.run_file("lib/main.vec")) << s.messages;
        EXPECT_EQ(output, "lib part\nlib part\nmain\n");
    }
    // The current folder comes first, so no working script changes which
    // file it plays.
    write("part.vec", "print \"here\";\r\nend\r\n");
    output.clear();
    {
        CapturingSlang s;
        EXPECT_TRUE(s.run_file("lib/main.vec")) << s.messages;
        EXPECT_EQ(output, "here\nhere\nmain\n");
    }
    // Found in neither: the message names the name as written.
    fs::remove("part.vec");
    fs::remove("lib/part.vec");
    CapturingSlang s;
    EXPECT_FALSE(s.run_file("lib/main.vec"));
    EXPECT_EQ(s.messages.substr(0, s.messages.find("near")), "line: 1\nfile: lib/main.vec\nIt is no file\n");
}

TEST_F(ScriptFaults, APlotWithTooShortAYNamesTheYArray) {
    struct Pic : OOPic {
        using OOPic::OOPic;
        std::string messages;
        void error_report(const char* m) override { messages += m; }
    };
    Recorder rec;
    Pic pic(&rec);
    EXPECT_FALSE(pic.run_text("x[3];\r\nyy[2];\r\nk[1];\r\nplot(x, yy, 1, 0, k)\r\n", "t.vec"));
    EXPECT_NE(pic.messages.find("Out of range\nnear: yy\n"), std::string::npos) << pic.messages;
}
