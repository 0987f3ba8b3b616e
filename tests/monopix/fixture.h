#pragma once
// Pictures for the converter's tests, written and read here independently of
// the converter's own coder.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "../support/files.h"

namespace mpt {

using Bytes = std::vector<uint8_t>;
using Colours = std::vector<std::vector<uint8_t>>;  // [y][x], indices 0 to 15
using Rows = std::vector<Bytes>;                    // [y], the packed 1-bit rows

// A 4-plane, 1-bit PCX file of the picture; bytes_per_line 0 means the
// shortest even count. Every data byte is written as a run of one.
Bytes pcx16(const Colours& px, int bytes_per_line = 0, int x_min = 0, int y_min = 0);

// The 128-byte header of such a picture with every field given.
Bytes header16(int x_min, int y_min, int x_max, int y_max, int bytes_per_line, int planes = 4, int bits = 1);

Colours filled(int width, int height, uint8_t colour);

struct Mono {
    int width = 0, height = 0, bytes_per_line = 0, planes = 0, bits = 0;
    Rows rows;
    bool runs_cross_rows = false;  // a run went past the end of a row
    size_t trailing = 0;           // bytes after the last row
};
Mono decode_mono(const Bytes& file);

// The rows a picture must give: pixel (x, y) is black when bit x mod 8 of row
// y mod 8 of its colour's pattern is set.
Rows expected_rows(const Colours& px, const std::array<std::array<uint8_t, 8>, 16>& patterns);

// A fresh folder, removed with everything in it.
struct TempDir {
    qvtest::ScratchDir scratch{"monopix-test-"};
    std::string path = scratch.path().string();
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

Bytes read_file(const std::string& path);
void write_file(const std::string& path, const Bytes& data);
bool exists(const std::string& path);

struct Run {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    std::string out, err;
};
// Runs a command in folder with the given extra environment ("NAME=value").
Run run(const std::vector<std::string>& argv, const std::string& folder, const std::vector<std::string>& env = {});
Run run_monopix(const std::vector<std::string>& args, const std::string& folder,
                const std::vector<std::string>& env = {});
bool have_tool(const std::string& name);

}  // namespace mpt
