#pragma once
// The keyword table of the script language and the token classes.
#include <cstddef>

namespace quaverna {

// Token types (Slang::token_type).
enum : char {
    T_NONE = 0,
    T_DELIMITER = 1,
    T_VARIABLE = 2,
    T_NUMBER = 3,
    T_KEYWORD = 4,
    T_COMMENT = 5,
    T_STRING = 6,
    T_MARK = 7,
};

// Keyword and mark codes (Slang::token_code). The graphics statements use
// 0x35 to 0x55.
enum : char {
    TK_NONE = 0,
    TK_IF = 0x01,
    TK_THEN = 0x02,
    TK_ENDIF = 0x03,
    TK_ELSE = 0x04,
    TK_FOR = 0x05,
    TK_CONTINUE = 0x06,
    TK_BREAK = 0x07,
    TK_NEXT = 0x08,
    TK_TO = 0x09,
    TK_GOTO = 0x0a,
    TK_EOL = 0x0b,
    TK_DELETE = 0x0c,
    TK_EOT = 0x0d,
    TK_SUB = 0x0e,    // @
    TK_LABEL = 0x0f,  // #
    TK_PLAY = 0x10,
    TK_LPLAY = 0x11,
    TK_SPLAY = 0x12,
    TK_RETURN = 0x13,
    TK_END = 0x14,
    TK_LINE_COMMENT = 0x15,
    TK_BLOCK_COMMENT = 0x16,
    TK_SIN = 0x17,
    TK_COS = 0x18,
    TK_LG = 0x20,
    TK_PRINT = 0x21,
    TK_INPUT = 0x22,
    TK_PAUSE = 0x23,
    TK_STRCMP = 0x24,
    TK_STRCHR = 0x25,
    TK_OPEN = 0x26,
    TK_READ = 0x27,
    TK_WRITE = 0x28,
    TK_CLOSE = 0x29,
    TK_EOF = 0x2a,
    TK_FILELEN = 0x2b,
    TK_SEEK = 0x2c,
    TK_RENAME = 0x2d,
    TK_SETMODE = 0x2e,
    TK_GETPOS = 0x2f,
    TK_REMOVE = 0x30,
    TK_GETTOKEN = 0x31,
    TK_GETREAL = 0x32,
    TK_PUTTOKEN = 0x33,
    TK_NEXT_LINE = 0x34,
    TK_FIRST_GRAPHICS = 0x35,
    TK_LAST_GRAPHICS = 0x55,
};

// One row: a NUL-padded name and its code. The table ends with a row whose
// name is empty (code 0x14).
struct KeywordRow {
    char name[20];
    char code;
};

constexpr int kKeywordCount = 76;
extern const KeywordRow TABLE[kKeywordCount + 1];

// The code of the first row whose name equals the len characters at name
// (lower case), or 0 when no row matches. Same answer as a search of TABLE
// from row 0, found through an index by first letter and length.
char keyword_code(const char* name, std::size_t len);

}  // namespace quaverna
