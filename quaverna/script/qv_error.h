#pragma once
// Error numbers and texts of the script interpreter.
#include "quaverna/fileio/language_level.h"
#include "quaverna/platform/errorcode.h"  // qv_error_code, reset by every statement loop

namespace quaverna {

// Indexed by the error number; error 20 keeps its trailing blank. 0 ... 27
// are the old messages, each raised where it always was.
constexpr int kErrorCount = 32;
extern const char* const error_string[kErrorCount];

enum ScriptError {
    E_SYNTAX = 0,
    E_PAREN = 1,
    E_NOT_EXPRESSION = 2,
    E_EQUALS = 3,
    E_NOT_VARIABLE = 4,
    E_TOO_MANY_SUBS = 5,
    E_DUPLICATE_SUB = 6,
    E_UNDEFINED_SUB = 7,
    E_THEN = 8,
    E_TO = 9,
    E_FOR_NESTING = 10,
    E_NEXT_WITHOUT_FOR = 11,
    E_GOSUB_NESTING = 12,
    E_RETURN_WITHOUT_GOSUB = 13,
    E_QUOTE = 14,
    E_ARG_COUNT = 15,
    E_RANGE = 16,
    E_NO_FILE = 17,
    E_EQUALS_OR_ARRAY = 18,
    E_BRACKET = 19,
    E_NAME_USED = 20,
    E_FILE = 21,
    E_MEMORY = 22,
    E_USER_BREAK = 23,
    E_INPUT_UNDEFINED = 24,
    E_IF_BLOCK = 25,
    E_ARG_TYPE = 26,
    E_USER = 27,
    // Added with the words of the newer language; the numbers above stay.
    E_KEYWORD_AS_NAME = 28,
    E_LOCAL_OUTSIDE = 29,
    E_WEND_WITHOUT_WHILE = 30,
    E_WHILE_WITHOUT_WEND = 31,
};


}  // namespace quaverna
