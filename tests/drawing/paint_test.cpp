/*
 * Checks how Paint turns drawing coordinates into device coordinates and how its Stack stores
 * nested rotations. A table row prepares a fresh Paint and compares one transformed point, which
 * pins down mirror before rotation, scroll before zoom, truncation and the 16-bit limits. In
 * single mode the current centre and angle decide; in nested mode the stack does, from the bottom
 * up, and its top entry is current again afterwards. The stack is also tested alone, for its sizes
 * as it grows, shrinks and is reset.
 */
#include "quaverna/drawing/paint.h"

#include <functional>

#include <gtest/gtest.h>

using namespace quaverna;

namespace {

struct TransformCase {
    const char* what;
    std::function<void(Paint&)> setup;
    int x, y;
    loc want;
};

const TransformCase kTransformCases[] = {
    {"defaults", [](Paint&) {}, 10, 20, {10, 20}},
    {"single rotation, x axis", [](Paint& p) { p.rotate(loc(100, 100), 90); }, 110, 100, {100, 90}},
    {"single rotation, y axis", [](Paint& p) { p.rotate(loc(100, 100), 90); }, 100, 110, {110, 100}},
    {"mirror", [](Paint& p) { p.set_mirror(50); }, 20, 30, {80, 30}},
    {"mirror 0 is off", [](Paint& p) { p.set_mirror(0); }, 20, 30, {20, 30}},
    {"negative mirror is off", [](Paint& p) { p.set_mirror(-5); }, 20, 30, {20, 30}},
    {"zoom after scroll and add_scroll",
     [](Paint& p) {
         // For x, 1 + 10 - 4 is 7, doubled to 14; for y, 8 is halved to 4. Zooming before the
         // scroll would give 8 for x.
         p.zoom = loc(200, 50);
         p.set_scroll(10, 0);
         p.set_add_scroll(4, 0);
     },
     1,
     8,
     {14, 4}},
    {"zoom truncates toward zero", [](Paint& p) { p.zoom = loc(150, 150); }, -3, -3, {-4, -4}},
    // cos 30 = 866, sin 30 = 499: y = -(10 x 499) / 1000 is -4, not -5.
    {"rotation truncates toward zero", [](Paint& p) { p.rotate(loc(0, 0), 30); }, 10, 0, {8, -4}},
    {"mirrored rotation turns the centre and the angle",
     [](Paint& p) {
         // The point 70 mirrors to 30, the centre 40 to 60 and the angle to -90; the point then
         // lies 30 left of the centre and turns to 30 above it.
         p.set_mirror(50);
         p.rotate(loc(40, 0), 90);
     },
     70,
     0,
     {60, -30}},
    {"zoom saturates", [](Paint& p) { p.zoom = loc(1000, 1000); }, 30000, -30000, {32767, -32768}},
    {"mirror saturates", [](Paint& p) { p.set_mirror(30000); }, -30000, 0, {32767, 0}},
    {"inputs beyond 16 bits saturate", [](Paint&) {}, 100000, -100000, {32767, -32768}},
    {"scroll saturates", [](Paint& p) { p.set_scroll(32000, 0); }, 32000, 0, {32767, 0}},
    {"nested rotations apply first pushed first",
     [](Paint& p) {
         // About the origin (20, 0) goes to (0, -20), then about (10, 0) to (-10, 10). The
         // opposite order would end at (-10, -10).
         p.set_rot_mode(1);
         p.rotate(loc(0, 0), 90);
         p.rotate(loc(10, 0), 90);
     },
     20,
     0,
     {-10, 10}},
    {"nested mode with an empty stack does not rotate",
     [](Paint& p) {
         p.set_rot_mode(1);
         p.rot_stack->pop();  // rot_on pushed the identity
         // This centre and angle would move the point to (0, -10) if nested mode read them.
         p.rot_centre = loc(5, 5);
         p.rot_angle = 90;
     },
     20,
     0,
     {20, 0}},
    {"popping the inner rotation keeps the outer",
     [](Paint& p) {
         p.set_rot_mode(1);
         p.rotate(loc(0, 0), 90);
         p.rotate(loc(10, 0), 90);
         p.rot_stack->pop();
     },
     20,
     0,
     {0, -20}},
    {"rot_off returns to the identity",
     [](Paint& p) {
         p.set_rot_mode(1);
         p.rotate(loc(0, 0), 90);
         p.set_rot_mode(0);
     },
     20,
     0,
     {20, 0}},
    {"single mode replaces, never nests",
     [](Paint& p) {
         p.rotate(loc(0, 0), 90);
         // Nested, the two turns would add up to 270 degrees and give (0, 20).
         p.rotate(loc(0, 0), 180);
     },
     20,
     0,
     {-20, 0}},
};

}  // namespace

TEST(Paint, TransformCases) {
    for (const TransformCase& c : kTransformCases) {
        Paint p;
        c.setup(p);
        EXPECT_EQ(p.transform(c.x, c.y), c.want) << c.what;
    }
}

TEST(Paint, NestedTransformLeavesTopRotationCurrent) {
    Paint p;
    p.set_rot_mode(1);
    p.rotate(loc(0, 0), 90);
    p.rotate(loc(10, 0), 45);
    // Overwriting the current values makes it visible that transform reloads them from the top of
    // the stack; the count below shows that the entries stay there.
    p.rot_centre = loc(0, 0);
    p.rot_angle = 0;
    p.transform(1, 1);
    EXPECT_EQ(p.rot_centre, loc(10, 0));
    EXPECT_EQ(p.rot_angle, 45);
    EXPECT_EQ(p.rot_stack->count, 3) << "the identity of rot_on, then both rotations";
}

// Mirroring before rotation makes the mirrored figure the exact reflection of
// the unmirrored one, truncation included, for angles whose table sines are
// symmetric.
TEST(Paint, MirroredDrawingIsReflectionOfRotatedDrawing) {
    const int kMirror = 37;
    // 30 is left out: its sine is 499 but that of -30 is -500, and mirroring negates the angle, so
    // the two results could differ by a unit.
    for (int angle : {0, 45, 90, 135, 180, 270, -45}) {
        for (loc pt : {loc(0, 0), loc(13, -7), loc(-21, 5), loc(100, 33)}) {
            Paint plain, mirrored;
            plain.rotate(loc(11, 4), angle);
            mirrored.rotate(loc(11, 4), angle);
            mirrored.set_mirror(kMirror);
            const loc a = plain.transform(pt.x, pt.y);
            const loc b = mirrored.transform(pt.x, pt.y);
            EXPECT_EQ(b, loc(2 * kMirror - a.x, a.y)) << "angle " << angle << " point " << pt.x << "," << pt.y;
        }
    }
}

TEST(Paint, ZoomSetters) {
    Paint p;
    p.set_base_zoom(2.0, 0.333);
    EXPECT_EQ(p.base_zoom, loc(200, 33));
    EXPECT_EQ(p.zoom, loc(100, 100)) << "base zoom waits for the next set_zoom";
    // The base was already cut to 33, so 3.0 times it gives 99, not 99.9.
    p.set_zoom(1.5, 3.0);
    EXPECT_EQ(p.zoom, loc(300, 99));
    p.set_zoom(1e9, -1e9);
    EXPECT_EQ(p.zoom, loc(32767, -32768));
}

TEST(Paint, ConstructorClearsErrorCode) {
    qv_error_code = 3;
    Paint p;
    EXPECT_EQ(qv_error_code, 0);
    EXPECT_EQ(p.rot_stack->count, 0);
    EXPECT_EQ(p.rot_stack->size, 20);
}

TEST(Stack, GrowsAndShrinksInStepsOfTwenty) {
    // Shrinking happens before the pop and only while more than 40 entries
    // are free, so a stack once grown to 40 stays there until flash.
    struct Case {
        // With 41 pushed the size is 60. The 22nd pop starts with 20 entries and 40 free, so
        // nothing shrinks; the 23rd starts with 19 and 41 free, and the size drops to 40 before
        // the count becomes 18.
        int pushes, pops, size, count;
    } kCases[] = {
        {0, 0, 20, 0},    {20, 0, 20, 20}, {21, 0, 40, 21}, {41, 0, 60, 41}, {41, 22, 60, 19},
        {41, 23, 40, 18}, {41, 41, 40, 0}, {41, 50, 40, 0}, {61, 61, 40, 0}, {0, 3, 20, 0},
    };
    for (const Case& c : kCases) {
        Stack s;
        for (int i = 0; i < c.pushes; ++i) s.push(RInfo{loc(i, -i), int16_t(i)});
        for (int i = 0; i < c.pops; ++i) s.pop();
        EXPECT_EQ(s.size, c.size) << c.pushes << " pushes, " << c.pops << " pops";
        EXPECT_EQ(s.count, c.count) << c.pushes << " pushes, " << c.pops << " pops";
        EXPECT_EQ(s.data.size(), size_t(s.size));
        EXPECT_EQ(s.data.capacity(), size_t(s.size)) << "storage changes in whole steps";
        for (int i = 0; i < s.count; ++i) {
            ASSERT_EQ(s.data[i].angle, i) << "entries survive regrowth";
            ASSERT_EQ(s.data[i].centre, loc(i, -i));
        }
    }
}

TEST(Stack, EmptyPopLeavesItUsableAndFlashResets) {
    Stack s;
    s.pop();
    // The pop on an empty stack left the count at 0, not -1, so this entry lands at index 0.
    s.push(RInfo{loc(1, 2), 30});
    EXPECT_EQ(s.count, 1);
    EXPECT_EQ(s.data[0].angle, 30);
    // 51 entries take the size to 60, so flash has both entries and storage to give up.
    for (int i = 0; i < 50; ++i) s.push(RInfo{});
    s.flash();
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.size, 20);
    EXPECT_EQ(s.data.capacity(), 20u);
}
