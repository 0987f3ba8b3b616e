// monopix: converts a 16-colour PCX picture into a black-and-white one.
//   monopix source result [pattern]
#include <array>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>

#include "quaverna/monopix/tomono.h"
#include "quaverna/fileio/standard_output.h"

using namespace quaverna;

using namespace monopix;

namespace {

// One text per Fault, in the order of the enumeration; %1 and %2 stand for
// Outcome::detail and detail2. A system error's text follows after ": ".
struct Message {
    Fault fault;
    const char* text;
};
constexpr Message kMessages[] = {
    {Fault::none, "converted"},
    {Fault::same_name, "source and result are the same name"},
    {Fault::open_source, "cannot open the picture"},
    {Fault::read_source, "cannot read the picture"},
    {Fault::header_short, "not a PCX picture: the file ends after %1 of the header's 128 bytes"},
    {Fault::bad_depth, "cannot convert a picture of %1 planes of %2 bits per pixel: only 16-colour pictures "
                       "(4 planes of 1 bit) convert"},
    {Fault::bad_size, "cannot convert: the header gives a width of %1 and a height of %2, "
                      "both must be at least 1"},
    {Fault::too_large, "cannot convert a picture of %1 x %2 pixels: at most 32768 on each side"},
    {Fault::short_rows, "cannot convert: a plane line holds %1 bytes but the width needs %2"},
    {Fault::truncated, "the picture ends after %1 of its %2 lines; nothing was written"},
    {Fault::read_template, "cannot read the header template"},
    {Fault::create_result, "cannot create the result"},
    {Fault::write_result, "cannot write the result; nothing was written"},
    {Fault::replace_result, "cannot put the finished result in place"},
    {Fault::no_memory, "out of memory"},
};
// The expected count comes from no_memory, so that must stay the last enumerator of Fault; a new
// fault goes before it, with its text at the same place in the table.
static_assert(std::size(kMessages) == size_t(Fault::no_memory) + 1, "a fault has no message");

// Entry i must carry the fault whose value is i, because report() uses the fault's value directly
// as the index; two swapped entries would otherwise compile and print each other's text.
constexpr bool messages_in_order() {
    for (size_t i = 0; i < std::size(kMessages); ++i)
        if (size_t(kMessages[i].fault) != i) return false;
    return true;
}
static_assert(messages_in_order(), "kMessages is not in the order of Fault");

// Copies the fault's text character by character, putting the numbers in as it goes, then adds the
// cause. With detail 1 and detail2 8, bad_depth reads "cannot convert a picture of 1 planes of 8
// bits per pixel: ...". The constant result 1 serves main() as the exit status.
int report(const Outcome& why) {
    std::string text;
    for (const char* p = kMessages[size_t(why.fault)].text; *p; ++p) {
        // Looking at p[1] is fine even on the last character, where it is the terminating zero. A
        // '%' followed by anything but 1 or 2 is copied as it stands.
        if (p[0] == '%' && (p[1] == '1' || p[1] == '2')) {
            text += std::to_string(p[1] == '1' ? why.detail : why.detail2);
            // Steps over the digit; the loop's own increment then moves on to the character after
            // the placeholder.
            ++p;
        } else {
            text += *p;
        }
    }
    // A nonzero system error takes precedence: reason is added only when sys_error is 0.
    if (why.sys_error) {
        text += ": ";
        text += std::strerror(why.sys_error);
    } else if (!why.reason.empty()) {
        text += ": ";
        text += why.reason;
    }
    std::fprintf(stderr, "monopix: %s: %s\n", why.file.c_str(), text.c_str());
    return 1;
}

// The help's shapes, in the terminal's encoding: UTF-8, or code page 437.
struct Shapes {
    const char* block;
    const char* top_left;
    const char* top_right;
    const char* bottom_left;
    const char* bottom_right;
    const char* across;
    const char* down;
};
constexpr Shapes kUtf8Shapes = {"\u2588", "\u2554", "\u2557", "\u255A", "\u255D", "\u2550", "\u2551"};
constexpr Shapes kCp437Shapes = {"\xDB", "\xC9", "\xBB", "\xC8", "\xBC", "\xCD", "\xBA"};

const Shapes& terminal_shapes() {
    // A C program starts in the "C" locale, so without this call nl_langinfo would not report the
    // character set of the user's environment.
    std::setlocale(LC_CTYPE, "");
    const char* set = nl_langinfo(CODESET);
    // Only the exact name "UTF-8" selects the Unicode shapes; every other answer, null included,
    // falls back to the single-byte set.
    return set && std::strcmp(set, "UTF-8") == 0 ? kUtf8Shapes : kCp437Shapes;
}

// Five lines of 58 columns; '#' is a block.
constexpr const char* kBanner[] = {
    "  #....#  .####.  #....#  .####.  #####.  ######  #....#  ",
    "  ##..##  #....#  ##...#  #....#  #....#  ..##..  .#..#.  ",
    "  #.##.#  #....#  #.#..#  #....#  #####.  ..##..  ..##..  ",
    "  #....#  #....#  #..#.#  #....#  #.....  ..##..  .#..#.  ",
    "  #....#  .####.  #...##  .####.  #.....  ######  #....#  ",
};
// Seven letters of 6 columns and eight gaps of 2: 42 + 16 = 58.
constexpr size_t kBannerWidth = 58;

constexpr const char* kBoxTexts[] = {
    " Task: Color to monopix PCX files conversion",
    " Usage:         monopix.exe <src file > <result> <pattern>",
    " Example: monopix.exe color.pcx bw.pcx",
    "         monopix.exe color.pcx bw.pcx 1000111101010101",
    " file masks (*.pcx) does not supported",
    " Pattern determines, which of 16 colors should be black (0)",
    " and which white (1)",
};
constexpr size_t kBoxInside = 63;

constexpr bool banner_fits() {
    for (const char* line : kBanner)
        if (std::char_traits<char>::length(line) != kBannerWidth) return false;
    // Besides the look of the box, this protects the padding in print_help(): a longer text would
    // make its unsigned subtraction wrap to a huge count.
    for (const char* line : kBoxTexts)
        if (std::char_traits<char>::length(line) > kBoxInside) return false;
    return true;
}
static_assert(banner_fits(), "a help line does not fit its width");

void print_help() {
    const Shapes& s = terminal_shapes();
    std::string out;
    for (const char* line : kBanner) {
        // Dots and spaces both become one space. A block may take several bytes but fills one
        // column, so the lines stay aligned.
        for (const char* p = line; *p; ++p) out += *p == '#' ? s.block : " ";
        out += '\n';
    }
    auto bar = [&](const char* left, const char* right) {
        out += left;
        // Appended in a loop because the shape is a string, three bytes long in UTF-8, which the
        // fill form of append cannot repeat.
        for (size_t i = 0; i < kBoxInside; ++i) out += s.across;
        out += right;
        out += '\n';
    };
    bar(s.top_left, s.top_right);
    for (const char* text : kBoxTexts) {
        out += s.down;
        out += text;
        // Pads to the right-hand edge: " and which white (1)" has 20 characters, so 43 spaces
        // follow. The texts are plain ASCII, so bytes equal columns.
        out.append(kBoxInside - std::strlen(text), ' ');
        out += s.down;
        out += '\n';
    }
    bar(s.bottom_left, s.bottom_right);
    std::fputs(out.c_str(), stdout);
}

// To standard output, unless the picture went there: then it would be read
// as part of the picture, and standard error takes it.
void print_products(const std::string& result) {
    struct stat out {
    }, written{};
    // Device and inode together identify a file whatever name leads to it, so a result given as
    // /dev/stdout is recognised too. If either call fails, the text goes to standard output.
    const bool picture_on_stdout = ::fstat(STDOUT_FILENO, &out) == 0 && ::stat(result.c_str(), &written) == 0 &&
                                   out.st_dev == written.st_dev && out.st_ino == written.st_ino;
    std::fputs("\n"
               "Also in the QUAVERNA graphics toolkit:\n"
               "  orvane   the drawing demo and the chart demo in a window, by mouse button\n"
               "  dosdemo  the same two demos from a text menu\n"
               "  dosplay  plays drawing and chart scripts (.vec files) from a menu\n",
               picture_on_stdout ? stderr : stdout);
}

constexpr size_t kPatternLength = 16;

// Character c sets the whole entry of colour c, and anything other than '0' counts as 1. For
// 1000111101010101, colours 1, 2, 3, 8, 10, 12 and 14 get 0xFF and the rest 0x00. The pattern must
// be at least as long as the table.
void fill_patterns(const std::string& pattern) {
    for (size_t c = 0; c < pattern_table.size(); ++c) pattern_table[c].fill(pattern[c] == '0' ? 0xFF : 0x00);
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before any output or file work. Every return below passes its status through
    // finish_standard_output, whose result becomes the exit status.
    guard_standard_output();
    if (argc < 3) {
        print_help();
        return finish_standard_output("monopix", argc == 2 ? 1 : 0);  // a lone source is an incomplete command
    }
    const std::string source = argv[1];
    const std::string result = argv[2];
    // The pattern counts only as the last of exactly three arguments.
    if (argc == 4) {
        const std::string pattern = argv[3];
        // Checked before the table or either file is touched. Only a short pattern is refused; a
        // longer one is accepted.
        if (pattern.size() < kPatternLength) {
            std::fputs("Use 16 colors in mask\n", stdout);
            return finish_standard_output("monopix", 1);
        }
        fill_patterns(pattern);
    }
    Outcome why;
    // The names are compared as text, without resolving paths.
    const bool done = source == result ? pcx_to_mono_in_place(source, why) : pcx_to_mono(source, result, why);
    int status = done ? 0 : report(why);
    // Runs after a failed conversion as well, and has to follow the conversion because it looks up
    // the result file.
    print_products(result);
    return finish_standard_output("monopix", status);
}
