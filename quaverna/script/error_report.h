#pragma once
// One script error as the interpreter raises it, and the one text it is
// shown as.
//
//     line: 3              (only when the error is placed in a script's text)
//     file: a.vec
//     Not a variable       (the error's text, error_string[code])
//     reason: ...          (the system's reason for a failed file call)
//     near: x (column 7)   (the token found there, its column when needed)
#include "quaverna/fileio/language_level.h"
#include <string>

namespace quaverna {

struct ErrorReport {
    int code = 0;  // the error number (enum ScriptError)
    // Set when the error is placed in a script's text: line and file are
    // then shown. A program held in a string (splay) has no place, nor does
    // a run without text (line 0 then).
    bool placed = false;
    int line = 0;  // from 1; 0 when no text is installed
    // The script's name as the run gave it; for a program held in a string,
    // the file that played it.
    std::string file;
    std::string reason;  // empty when none
    // The text where the error was found ("nosuchvar", "end of line", "end
    // of input"); empty when none is named.
    std::string near;
    // Its column (from 1) when the line holds that text more than once;
    // 0 otherwise.
    int column = 0;

    // error_string[code], or the user error's text for a number out of range.
    const char* message() const;
    // The message as the player prints it, each line ended by '\n'.
    std::string text() const;
};

}  // namespace quaverna
