/*
 * Builds small 16-colour PCX pictures in memory, works out the black and white rows they should
 * turn into, and decodes a result file back into such rows. A test passes a picture through these
 * in turn: coded to bytes, written to disk, converted, then read back, decoded and compared. The
 * rest runs commands in a child process and collects their exit status and output. Nothing is
 * shared between calls except the files on disk.
 */
#include "fixture.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

namespace mpt {

namespace {
// Low byte first. -7 is stored as F9 FF, and get16 sign-extends that pair back to -7.
void put16(Bytes& b, size_t at, int v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
int get16(const Bytes& b, size_t at) { return int16_t(b[at] | (b[at + 1] << 8)); }
}  // namespace

Bytes header16(int x_min, int y_min, int x_max, int y_max, int bytes_per_line, int planes, int bits) {
    Bytes h(128, 0);
    h[0] = 10;
    h[1] = 5;
    h[2] = 1;
    h[3] = uint8_t(bits);
    put16(h, 4, x_min);
    put16(h, 6, y_min);
    put16(h, 8, x_max);
    put16(h, 10, y_max);
    put16(h, 12, 640);
    put16(h, 14, 480);
    for (int i = 0; i < 48; ++i) h[16 + i] = uint8_t(i * 5);  // a palette that shows if kept
    h[65] = uint8_t(planes);
    put16(h, 66, bytes_per_line);
    put16(h, 68, 1);
    for (int i = 70; i < 128; ++i) h[i] = uint8_t(i);
    return h;
}

Bytes pcx16(const Colours& px, int bytes_per_line, int x_min, int y_min) {
    // The picture needs at least one row, and no row may be shorter than the first, which sets the
    // width.
    const int height = int(px.size());
    const int width = int(px[0].size());
    // A width of 100 gives 115 / 16 = 7 words, so 14 bytes, though 13 would hold the pixels.
    if (bytes_per_line == 0) bytes_per_line = ((width + 15) / 16) * 2;
    Bytes f = header16(x_min, y_min, x_min + width - 1, y_min + height - 1, bytes_per_line);
    for (int y = 0; y < height; ++y)
        for (int plane = 0; plane < 4; ++plane)
            for (int i = 0; i < bytes_per_line; ++i) {
                uint8_t b = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    int x = i * 8 + bit;
                    // Plane 0 takes the lowest bit of the colour, so colour 5 sets planes 0 and 2.
                    // Padding bits stay 0.
                    if (x < width && (px[size_t(y)][size_t(x)] >> plane & 1)) b |= uint8_t(0x80 >> bit);
                }
                f.push_back(0xC1);
                f.push_back(b);
            }
    return f;
}

Colours filled(int width, int height, uint8_t colour) {
    return Colours(size_t(height), std::vector<uint8_t>(size_t(width), colour));
}

Mono decode_mono(const Bytes& f) {
    Mono m;
    if (f.size() < 128) return m;
    m.bits = f[3];
    m.planes = f[65];
    m.width = get16(f, 8) - get16(f, 4) + 1;
    m.height = get16(f, 10) - get16(f, 6) + 1;
    // The cast undoes get16's sign extension, so counts above 32767 stay positive.
    m.bytes_per_line = uint16_t(get16(f, 66));
    size_t at = 128;
    for (int y = 0; y < m.height && at < f.size(); ++y) {
        Bytes row;
        // C3 55 adds three bytes of 55; a byte below C0 stands for itself.
        while (row.size() < size_t(m.bytes_per_line) && at < f.size()) {
            uint8_t b = f[at++];
            size_t n = 1;
            if ((b & 0xC0) == 0xC0) {
                n = b & 0x3F;
                b = at < f.size() ? f[at++] : 0;
            }
            if (row.size() + n > size_t(m.bytes_per_line)) m.runs_cross_rows = true;
            row.insert(row.end(), n, b);
        }
        // Cuts off what a run left past the row's end, and fills with zeros a row the data ended
        // in.
        row.resize(size_t(m.bytes_per_line));
        m.rows.push_back(row);
    }
    m.trailing = f.size() - at;
    return m;
}

Rows expected_rows(const Colours& px, const std::array<std::array<uint8_t, 8>, 16>& patterns) {
    Rows rows;
    for (size_t y = 0; y < px.size(); ++y) {
        Bytes row((px[y].size() + 7) / 8, 0);
        for (size_t x = 0; x < row.size() * 8; ++x) {
            // Padding pixels read as colour 0 in pictures made by pcx16.
            uint8_t c = x < px[y].size() ? px[y][x] : 0;
            // Patterns count pixels from the low bit but rows from the high bit: pixel 0 tests bit
            // 0 and sets 0x80. A set bit in the row is white.
            bool black = patterns[c][y % 8] >> (x % 8) & 1;
            if (!black) row[x / 8] |= uint8_t(0x80 >> (x % 8));
        }
        rows.push_back(row);
    }
    return rows;
}

// A file that can't be opened reads as empty.
Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

Run run(const std::vector<std::string>& argv, const std::string& folder, const std::vector<std::string>& env) {
    // Output goes to files, not pipes, so the child can't block on a full pipe while the parent
    // waits. The folder must outlive the reads below.
    TempDir capture;
    const std::string out_name = capture / "out", err_name = capture / "err";
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0) ::_exit(127);
        int o = ::open(out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = ::open(err_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(o, 1);
        ::dup2(e, 2);
        // putenv keeps the pointer itself, and env stays alive until the exec. Only the child's
        // environment changes.
        for (const std::string& v : env) ::putenv(const_cast<char*>(v.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    Run r;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    Bytes o = read_file(out_name), e = read_file(err_name);
    r.out.assign(o.begin(), o.end());
    r.err.assign(e.begin(), e.end());
    return r;
}

Run run_monopix(const std::vector<std::string>& args, const std::string& folder, const std::vector<std::string>& env) {
    std::vector<std::string> argv{MONOPIX_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, folder, env);
}

// The shell does the lookup, as command is built into it; only its exit status counts.
bool have_tool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace mpt
