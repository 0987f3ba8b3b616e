#include "quaverna/script/qv_error.h"

namespace quaverna {

const char* const error_string[kErrorCount] = {
    "Syntax error",
    "Symbol '(' or ')' expected",
    "Not an expression",
    "Symbol '=' expected",
    "Not a variable",
    "Too many subroutines",
    "Duplicated subroutines",
    "Undefined subroutine",
    "Expected THEN operator",
    "Expected TO operator",
    "Number of nested FOR cycles too big",
    "NEXT without FOR",
    "Number of nested GOSUB calls too big",
    "RETURN without GOSUB",
    "Quote expected",
    "Wrong arguments number",
    "Out of range",
    "It is no file",
    "Symbol '=' or ARRAY expected",
    "Symbol '[' or ']' expected",
    "Name is already used ",
    "File error",
    "Memory allocation error",
    "User break",
    "undefined variable in INPUT statement",
    "Use IF - THEN - ELSE - ENDIF",
    "Wrong argument type",
    "USER ERROR",
    "Keyword used as a name",
    "LOCAL outside a subroutine",
    "WEND without WHILE",
    "WHILE without WEND",
};

}  // namespace quaverna
