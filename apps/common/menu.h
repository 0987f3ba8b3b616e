#pragma once
// What the two menu programs share: asking for a choice at the prompt and
// echoing piped answers.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "quaverna/platform/console.h"
#include "quaverna/platform/device.h"

namespace quaverna {

// The choice at the prompt: a whole line holding one decimal number, spaces
// around it allowed. Values beyond 16 bits saturate rather than wrap, so
// that no large number can turn into a menu choice.
inline bool parse_choice(const std::string& line, int16_t& choice) {
    const char* p = line.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    char* end = nullptr;
    const long long v = std::strtoll(p, &end, 10);
    if (end == p) return false;
    while (*end == ' ' || *end == '\t' || *end == '\r') ++end;
    if (*end != '\0') return false;
    choice = sat16(v);
    return true;
}

// A piped answer is echoed by no terminal; writing it keeps the transcript
// readable and the next prompt on a line of its own.
inline void echo_if_piped(const std::string& line, bool got) {
    if (!isatty(STDIN_FILENO)) console_write(got ? line + "\r\n" : "\r\n");
}

// Shows the menu until a line holding a number comes; false at the end of
// the input.
inline bool ask_choice(const char* menu, int16_t& choice) {
    for (;;) {
        console_write(menu);
        std::string line;
        const bool got = console_read_line(line);
        echo_if_piped(line, got);
        if (!got) return false;
        if (parse_choice(line, choice)) return true;
    }
}

}  // namespace quaverna
