// Each error as the structure an embedding receives, and its one printed
// form: what error_report is given is the structure's text, field by field.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/script/script_fixture.h"

namespace {

class Reports : public Probe {
public:
    std::vector<ErrorReport> raised;
    void error_raised(const ErrorReport& r) override {
        raised.push_back(r);
        Slang::error_raised(r);  // the text, to error_report
    }
};

}  // namespace

TEST(ErrorReport, TheInterpreterHandsOverWhereAndWhat) {
    struct Case {
        const char* source;
        int code;
        bool placed;
        int line;
        const char* file;
        const char* near;
        int column;
    } cases[] = {
        {"x = nosuchvar + 1\nend\n", E_NOT_VARIABLE, true, 1, "r.vec", "nosuchvar", 0},
        // The same token twice on its line: the column tells which.
        {"y = 1\n\nx = q + q\nend\n", E_NOT_VARIABLE, true, 3, "r.vec", "q", 5},
        {"x = (1\nend\n", E_PAREN, true, 1, "r.vec", "end of line", 0},
        // A program held in a string has no place of its own.
        {"splay(\"x = nope\")\nend\n", E_NOT_VARIABLE, false, 0, "", "nope", 0},
    };
    for (const Case& c : cases) {
        Reports p;
        Capture quiet;
        p.run_text(c.source, "r.vec");
        ASSERT_EQ(p.raised.size(), 1u) << c.source;
        const ErrorReport& r = p.raised[0];
        EXPECT_EQ(r.code, c.code) << c.source;
        EXPECT_EQ(r.placed, c.placed) << c.source;
        EXPECT_EQ(r.line, c.line) << c.source;
        EXPECT_EQ(r.file, c.file) << c.source;
        EXPECT_EQ(r.near, c.near) << c.source;
        EXPECT_EQ(r.column, c.column) << c.source;
        EXPECT_EQ(p.errors, r.text()) << c.source;
    }
}

// The printed form: the place only when there is one, the reason before the
// token, the column only when it is needed, the user error's text for a
// number that has none.
TEST(ErrorReport, TextIsThePlayersMessage) {
    ErrorReport placed;
    placed.code = E_NOT_VARIABLE;
    placed.placed = true;
    placed.line = 2;
    placed.file = "a b.vec";
    placed.near = "q";
    placed.column = 5;
    EXPECT_EQ(placed.text(), "line: 2\nfile: a b.vec\nNot a variable\nnear: q (column 5)\n");

    ErrorReport refused;
    refused.code = E_FILE;
    refused.placed = true;
    refused.file = "-";
    refused.reason = "Is a directory";
    refused.near = "x";
    EXPECT_EQ(refused.text(), "line: 0\nfile: -\nFile error\nreason: Is a directory\nnear: x\n");

    ErrorReport loose;
    loose.code = E_USER_BREAK;
    loose.file = "not shown";
    loose.line = 9;
    EXPECT_EQ(loose.text(), "User break\n");

    ErrorReport unknown;
    unknown.code = kErrorCount;
    EXPECT_EQ(unknown.text(), std::string(error_string[E_USER]) + "\n");
}
