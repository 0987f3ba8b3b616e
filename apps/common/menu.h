#pragma once
// What the two menu programs share: reading a choice at the prompt, echoing
// piped answers, and saving the screen by the name's extension.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "apps/common/file_kind.h"
#include "quaverna/platform/console.h"
#include "quaverna/platform/imagefile.h"
#include "quaverna/platform/recorder.h"
#include "quaverna/platform/screen16.h"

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
    choice = int16_t(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v);
    return true;
}

// A piped answer is echoed by no terminal; writing it keeps the transcript
// readable and the next prompt on a line of its own.
inline void echo_if_piped(const std::string& line, bool got) {
    if (!isatty(STDIN_FILENO)) console_write(got ? line + "\r\n" : "\r\n");
}

// .png or .pcx: the screen; .txt: the calls that drew it. On failure, the
// file and the reason (also for a name of no known kind).
inline Result save_screen(const Screen16& screen, const Recorder& calls, const std::string& path) {
    const std::string ext = file_extension(path);
    if (ext == "png") return save_png(screen, path);
    if (ext == "pcx") return save_pcx(screen, path);
    if (ext == "txt") return calls.save(path);
    return Result::failure(path, "not a kind of picture this program writes");
}

}  // namespace quaverna
