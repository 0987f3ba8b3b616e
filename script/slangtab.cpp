#include "quaverna/script/slangtab.h"

#include <cstring>
#include <vector>

namespace quaverna {

// Row order matters: it is the order of the lookup, and the rows for the
// marks and comments are never matched by name (a name starts with a letter).
const KeywordRow TABLE[kKeywordCount + 1] = {
    {"open", 0x26},      {"read", 0x27},        {"write", 0x28},      {"close", 0x29},
    {"eof", 0x2a},       {"filelen", 0x2b},     {"seek", 0x2c},       {"rename", 0x2d},
    {"setmode", 0x2e},   {"getpos", 0x2f},      {"remove", 0x30},     {"gettoken", 0x31},
    {"getreal", 0x32},   {"puttoken", 0x33},    {"next_line", 0x34},  {"if", 0x01},
    {"endif", 0x03},     {"else", 0x04},        {"then", 0x02},       {"delete", 0x0c},
    {"for", 0x05},       {"next", 0x08},        {"continue", 0x06},   {"break", 0x07},
    {"to", 0x09},        {"@", 0x0e},           {"goto", 0x0a},       {"#", 0x0f},
    {"return", 0x13},    {"end", 0x14},         {"'", 0x15},          {"/*", 0x16},
    {"play", 0x10},      {"lplay", 0x11},       {"splay", 0x12},      {"sin", 0x17},
    {"cos", 0x18},       {"lg", 0x20},          {"strcmp", 0x24},     {"strchr", 0x25},
    {"print", 0x21},     {"input", 0x22},       {"pause", 0x23},      {"line", 0x35},
    {"lineto", 0x36},    {"ellipse", 0x37},     {"rectangle", 0x38},  {"poly", 0x39},
    {"text", 0x3a},      {"moveto", 0x3b},      {"color", 0x3c},      {"set_rgb", 0x3d},
    {"style", 0x3e},     {"textsize", 0x3f},    {"font", 0x40},       {"fill", 0x41},
    {"zoom", 0x42},      {"addzoom", 0x43},     {"scroll", 0x44},     {"addscroll", 0x45},
    {"rotate", 0x46},    {"setline", 0x47},     {"mirror", 0x48},     {"rot_on", 0x49},
    {"rot_off", 0x4a},   {"endrotate", 0x4b},   {"get_axes_dim", 0x4d}, {"set_axe", 0x4c},
    {"axes", 0x4f},      {"cross", 0x4e},       {"calc_scale", 0x50}, {"get_stacked", 0x51},
    {"grafclip", 0x52},  {"grafscale", 0x53},   {"marker_size", 0x54}, {"plot", 0x55},
    {"", 0x14},
};

namespace {

constexpr std::size_t kMaxName = 19;

// Rows by first letter and length, in table order, so that the first
// match of the index is the first match of the table.
struct Index {
    std::vector<unsigned char> rows[26][kMaxName + 1];
    Index() {
        for (int i = 0; TABLE[i].name[0] != '\0'; ++i) {
            unsigned char c = static_cast<unsigned char>(TABLE[i].name[0]);
            if (c < 'a' || c > 'z') continue;
            rows[c - 'a'][std::strlen(TABLE[i].name)].push_back(static_cast<unsigned char>(i));
        }
    }
};

const Index& index() {
    static const Index idx;
    return idx;
}

}  // namespace

char keyword_code(const char* name, std::size_t len) {
    unsigned char c = static_cast<unsigned char>(name[0]);
    if (len == 0 || len > kMaxName || c < 'a' || c > 'z') return 0;
    for (unsigned char row : index().rows[c - 'a'][len]) {
        const char* k = TABLE[row].name;
        std::size_t i = 1;  // the first letter is the bucket's
        while (i < len && k[i] == name[i]) ++i;
        if (i == len) return TABLE[row].code;
    }
    return 0;
}

}  // namespace quaverna
