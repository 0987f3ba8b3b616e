// Arbitrary bytes as the source picture of the converter, converted to a
// second file and then in place. Either the result is a well-formed 1-bit
// picture, or the conversion fails with a cause and leaves nothing behind:
// no result, no temporary, and a source that is byte for byte as it was.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "fuzz/scratch.h"
#include "quaverna/monopix/tomono.h"

using namespace quaverna;

namespace fs = std::filesystem;
using namespace monopix;

namespace {

[[noreturn]] void fault(const char* what, long value = 0) {
    std::fprintf(stderr, "pcx target: %s (%ld)\n", what, value);
    std::abort();
}

int files_in(const std::string& dir) {
    int n = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
    return n;
}

// Decodes a written picture completely: the 1-bit header, then height rows of
// B bytes each, every row run-length coded on its own, and nothing after.
void check_result(const std::string& bytes) {
    if (bytes.size() < kHeaderSize) fault("result shorter than a header", long(bytes.size()));
    HeaderBytes hb;
    for (size_t i = 0; i < kHeaderSize; ++i) hb[i] = uint8_t(bytes[i]);
    const PcxHeader h = parse_header(hb);
    if (h.planes != 1 || h.bits_per_pixel != 1 || h.x_min != 0 || h.y_min != 0)
        fault("result header is not 1 plane of 1 bit at 0,0", h.planes);
    const long width = long(h.x_max) + 1, height = long(h.y_max) + 1;
    if (width < 1 || height < 1) fault("result size below 1", width);
    const long row = (width + 7) >> 3;
    if (h.bytes_per_line != row) fault("result bytes per line", h.bytes_per_line);
    size_t p = kHeaderSize;
    for (long y = 0; y < height; ++y) {
        for (long got = 0; got < row;) {
            if (p >= bytes.size()) fault("result ends inside row", y);
            const uint8_t b = uint8_t(bytes[p++]);
            long n = 1;
            if ((b & 0xC0) == 0xC0) {
                n = b & 0x3F;
                if (n == 0 || p >= bytes.size()) fault("result has an empty or cut run", y);
                ++p;
            }
            got += n;
            if (got > row) fault("a result run crosses a row end", y);
        }
    }
    if (p != bytes.size()) fault("bytes after the last row", long(bytes.size() - p));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The header template is looked up in the current directory: run where
    // there is none, and go back for the fuzzer's own files.
    char home[4096];
    if (::getcwd(home, sizeof home) == nullptr) fault("no current folder");
    const std::string dir = fuzzing::scratch_dir();
    if (::chdir(dir.c_str()) != 0) fault("cannot enter the scratch folder");
    fuzzing::empty_dir(dir);
    const std::string source = fuzzing::write_scratch("source.pcx", data, size);
    const std::string result = dir + "/result.pcx";
    const std::string original(reinterpret_cast<const char*>(data), size);

    Outcome why;
    const int16_t ok = pcx_to_mono(source, result, why);
    std::string out;
    if (ok == 1) {
        if (why.fault != Fault::none) fault("success with a fault", long(why.fault));
        if (!fuzzing::read_file(result, out)) fault("success without a result");
        check_result(out);
    } else {
        if (ok != 0) fault("result neither 0 nor 1", ok);
        if (why.fault == Fault::none) fault("failure without a cause");
        if (fs::exists(result)) fault("a failed conversion left a result");
    }
    if (files_in(dir) != (ok ? 2 : 1)) fault("a temporary was left behind", files_in(dir));

    Outcome why2;
    const int16_t ok2 = pcx_to_mono_in_place(source, why2);
    if (ok2 != ok) fault("in place and beside disagree", ok2);
    std::string now;
    if (!fuzzing::read_file(source, now)) fault("the source is gone");
    if (ok2 == 1 ? now != out : now != original) fault("in-place source is not what it should be", long(now.size()));
    if (files_in(dir) != (ok ? 2 : 1)) fault("a temporary was left behind in place", files_in(dir));

    // The way of large pictures, with chunks small enough that their
    // boundaries and the pieces' fall everywhere: the same result or the
    // same fault as the way of small ones.
    fuzzing::write_scratch("source.pcx", data, size);
    sharing = Sharing{1 + size % 61, 2 + unsigned(size % 2), 0};
    Outcome why3;
    const int16_t ok3 = pcx_to_mono(source, result, why3);
    sharing = Sharing{};
    if (ok3 != ok || why3.fault != why.fault || why3.detail != why.detail) fault("the shared way disagrees", ok3);
    std::string shared;
    if (ok3 == 1 && (!fuzzing::read_file(result, shared) || shared != out)) fault("the shared way's result differs");
    if (::chdir(home) != 0) fault("cannot go back");
    return 0;
}
