#pragma once
// The checker behind dosplay --check: reads a whole script without running
// it and reports every mistake it can find, each with its file, line and
// column, in the form compilers use ("calendar.vec:12:5: message"), so that
// editors jump to it.
//
// It reads the language as the interpreter runs it: the same tokens, the
// same label and subroutine directory, the forms of quaverna/script/forms.h (so a
// statement added to the keyword table is checked too), and the rules the
// language keeps (a one-line if needs no endif, a sign before a
// subroutine's argument is skipped). What it reports the interpreter would
// stop at on some run, or runs silently wrong: an unknown statement, a
// keyword used as a name, unbalanced brackets and quotes, a block without
// its end (if, for, while), a goto or call to a name that is not defined,
// an argument count that does not match, a name longer than the language
// allows, a script over the size limit. Scripts that a checked script plays
// by a literal name (play, lplay, splay) are checked as they would run,
// with the caller's subroutines where lplay and splay give them.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quaverna {

struct CheckMessage {
    std::string file;  // as given, or as the playing script names it
    int line = 0;      // from 1
    int column = 0;    // from 1, in bytes (a TAB counts one)
    std::string text;
    // "file:line:column: text"
    std::string format() const;
};

struct CheckOptions {
    // Finds a script played by a literal name from the script `from`: the
    // path to read, or empty when there is none. Unset: the name as given
    // (the current directory, where the player opens it), then beside the
    // playing script, then the toolkit's data folders.
    std::function<std::string(const std::string& name, const std::string& from)> locate;
    // Reads a file whole into text; false when it cannot. Unset: the file
    // system.
    std::function<bool(const std::string& path, std::string& text)> read;
};

// Checks each file and the scripts it plays ("-": the script read from
// standard input, named "-"). The messages come in the order of the files,
// each file's in the order of its text.
std::vector<CheckMessage> check_files(const std::vector<std::string>& paths, const CheckOptions& options = {});
// Checks a script held in memory, named name in the messages.
std::vector<CheckMessage> check_source(std::string_view source, const std::string& name,
                                       const CheckOptions& options = {});

// What dosplay --check does: checks the files, writes each message as one
// line to out, and returns 0 when there was none, else 1.
int run_check(const std::vector<std::string>& paths, const std::function<void(const std::string&)>& out,
              const CheckOptions& options = {});

}  // namespace quaverna
