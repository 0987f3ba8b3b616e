#pragma once
// Error numbers and texts of the script interpreter.
#include "quaverna/fileio/language_level.h"
#include "quaverna/platform/errorcode.h"  // qv_error_code, reset by every statement loop

namespace quaverna {

// Each error as X(name, number, text): the number a script sees, the text
// its message shows. Error 20 keeps its trailing blank. 0 ... 27 are the
// old messages, each raised where it always was; the numbers stand in
// order from 0, which the compiler checks (qv_error.cpp).
#define QV_SCRIPT_ERRORS(X) \
    X(E_SYNTAX, 0, "Syntax error") \
    X(E_PAREN, 1, "Symbol '(' or ')' expected") \
    X(E_NOT_EXPRESSION, 2, "Not an expression") \
    X(E_EQUALS, 3, "Symbol '=' expected") \
    X(E_NOT_VARIABLE, 4, "Not a variable") \
    X(E_TOO_MANY_SUBS, 5, "Too many subroutines") \
    X(E_DUPLICATE_SUB, 6, "Duplicated subroutines") \
    X(E_UNDEFINED_SUB, 7, "Undefined subroutine") \
    X(E_THEN, 8, "Expected THEN operator") \
    X(E_TO, 9, "Expected TO operator") \
    X(E_FOR_NESTING, 10, "Number of nested FOR cycles too big") \
    X(E_NEXT_WITHOUT_FOR, 11, "NEXT without FOR") \
    X(E_GOSUB_NESTING, 12, "Number of nested GOSUB calls too big") \
    X(E_RETURN_WITHOUT_GOSUB, 13, "RETURN without GOSUB") \
    X(E_QUOTE, 14, "Quote expected") \
    X(E_ARG_COUNT, 15, "Wrong arguments number") \
    X(E_RANGE, 16, "Out of range") \
    X(E_NO_FILE, 17, "It is no file") \
    X(E_EQUALS_OR_ARRAY, 18, "Symbol '=' or ARRAY expected") \
    X(E_BRACKET, 19, "Symbol '[' or ']' expected") \
    X(E_NAME_USED, 20, "Name is already used ") \
    X(E_FILE, 21, "File error") \
    X(E_MEMORY, 22, "Memory allocation error") \
    X(E_USER_BREAK, 23, "User break") \
    X(E_INPUT_UNDEFINED, 24, "undefined variable in INPUT statement") \
    X(E_IF_BLOCK, 25, "Use IF - THEN - ELSE - ENDIF") \
    X(E_ARG_TYPE, 26, "Wrong argument type") \
    X(E_USER, 27, "USER ERROR") \
    /* added with the words of the newer language; the numbers above stay */ \
    X(E_KEYWORD_AS_NAME, 28, "Keyword used as a name") \
    X(E_LOCAL_OUTSIDE, 29, "LOCAL outside a subroutine") \
    X(E_WEND_WITHOUT_WHILE, 30, "WEND without WHILE") \
    X(E_WHILE_WITHOUT_WEND, 31, "WHILE without WEND")

enum ScriptError {
#define QV_SCRIPT_ERROR_NUMBER(name, number, text) name = number,
    QV_SCRIPT_ERRORS(QV_SCRIPT_ERROR_NUMBER)
#undef QV_SCRIPT_ERROR_NUMBER
};

#define QV_SCRIPT_ERROR_ONE(name, number, text) +1
constexpr int kErrorCount = 0 QV_SCRIPT_ERRORS(QV_SCRIPT_ERROR_ONE);
#undef QV_SCRIPT_ERROR_ONE

// Indexed by the error number.
extern const char* const error_string[kErrorCount];

}  // namespace quaverna
