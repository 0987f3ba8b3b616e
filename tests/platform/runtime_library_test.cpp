#include <gtest/gtest.h>

#include "quaverna/platform/runtime_library.h"

using namespace quaverna;

namespace {

struct MathTable {
    double (*first)(double) = nullptr;
    double (*second)(double) = nullptr;
};

double stand_in(double) { return -1; }

// The table as loaded from the C library's maths with the two names given.
struct Load {
    bool ok;
    MathTable table;
};
Load load(const char* file, const char* first, const char* second) {
    MathTable table{stand_in, stand_in};
    const bool ok = load_library(file, "", table, [&](MathTable& t, auto look) {
        look(t.first, first);
        look(t.second, second);
    });
    return {ok, table};
}

}  // namespace

// A table is filled whole or not at all: with one name missing, or no such
// library, the caller's table stays as it was and no pointer is left empty.
TEST(RuntimeLibrary, FillsTheWholeTableOrNone) {
    const Load both = load("libm.so.6", "cos", "sqrt");
    ASSERT_TRUE(both.ok);
    ASSERT_NE(both.table.first, stand_in);
    ASSERT_NE(both.table.second, stand_in);
    EXPECT_EQ(both.table.first(0), 1.0);
    EXPECT_EQ(both.table.second(9), 3.0);

    struct Case {
        const char* file;
        const char* first;
        const char* second;
    } refused[] = {
        {"libm.so.6", "cos", "qv_no_such_function"},  // found first, missing last
        {"libm.so.6", "qv_no_such_function", "sqrt"},
        {"libqv-no-such-library.so.0", "cos", "sqrt"},
    };
    for (const Case& c : refused) {
        const Load l = load(c.file, c.first, c.second);
        EXPECT_FALSE(l.ok) << c.file << " " << c.first << " " << c.second;
        EXPECT_EQ(l.table.first, stand_in) << c.first << " " << c.second;
        EXPECT_EQ(l.table.second, stand_in) << c.first << " " << c.second;
    }
}
