#include "monopix/tomono.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quaverna {

namespace monopix {

const PatternTable kDefaultPatterns = {{
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0xFF, 0xEE, 0xFF, 0x77, 0xFF, 0xEE, 0xFF, 0x77},
    {0xFF, 0xEE, 0x77, 0xDD, 0xFF, 0xEE, 0x77, 0xDD},
    {0xDD, 0xEE, 0x77, 0xDD, 0xDD, 0xEE, 0x77, 0xDD},
    {0xDD, 0xEE, 0x66, 0xDD, 0xDD, 0xEE, 0x66, 0xDD},
    {0x99, 0xEE, 0x66, 0xDD, 0x99, 0xEE, 0x66, 0xDD},
    {0x99, 0x66, 0x66, 0xDD, 0x99, 0x66, 0x66, 0xDD},
    {0x99, 0x66, 0x66, 0x99, 0x99, 0x66, 0x66, 0x99},
    {0x99, 0x66, 0x66, 0x11, 0x99, 0x66, 0x66, 0x11},
    {0x88, 0x66, 0x66, 0x11, 0x88, 0x66, 0x66, 0x11},
    {0x88, 0x22, 0x66, 0x11, 0x88, 0x22, 0x66, 0x11},
    {0x88, 0x22, 0x44, 0x11, 0x88, 0x22, 0x44, 0x11},
    {0x88, 0x00, 0x44, 0x11, 0x88, 0x00, 0x44, 0x11},
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},
    {0x88, 0x00, 0x00, 0x00, 0x88, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
}};

PatternTable pattern_table = kDefaultPatterns;

namespace {

// Bit b of a pattern row is pixel column b, while in a picture byte pixel 0 is
// the most significant bit: the row reversed is the black mask of 8 pixels.
constexpr uint8_t reversed(uint8_t v) {
    uint8_t r = 0;
    for (int b = 0; b < 8; ++b) r = uint8_t(r | (((v >> b) & 1) << (7 - b)));
    return r;
}

// Picks a where the selector's bit is set and b where it is clear.
template <typename T>
constexpr T pick(T selector, T a, T b) { return T(b ^ ((a ^ b) & selector)); }

// Black mask of the pixels whose colour bits are the planes' bits, each
// colour contributing its mask: a selection tree on plane 0, then 1, 2, 3.
template <typename T>
T black_mask(const T (&mask)[16], T p0, T p1, T p2, T p3) {
    T t[8], u[4], v[2];
    for (int m = 0; m < 8; ++m) t[m] = pick(p0, mask[2 * m + 1], mask[2 * m]);
    for (int m = 0; m < 4; ++m) u[m] = pick(p1, t[2 * m + 1], t[2 * m]);
    for (int m = 0; m < 2; ++m) v[m] = pick(p2, u[2 * m + 1], u[2 * m]);
    return pick(p3, v[1], v[0]);
}

}  // namespace

// Works on 128 pixels at once (64 and 8 at the end of the row); the result is
// the one of converting pixel by pixel from left to right, as each output
// byte is stored only after its four plane bytes (one of them the byte it
// replaces) have been read.
void line_to_mono(LineImage& line, int y) {
    // Two 64-bit lanes: the compiler's vector type, which every x86-64 and
    // ARM64 target works on in one register.
    typedef uint64_t Lanes __attribute__((vector_size(16)));
    Lanes twice[16];
    uint64_t wide[16];
    uint8_t narrow[16];
    for (int c = 0; c < 16; ++c) {
        narrow[c] = reversed(pattern_table[size_t(c)][size_t(y & 7)]);
        wide[c] = narrow[c] * 0x0101010101010101ull;
        twice[c] = Lanes{wide[c], wide[c]};
    }
    const size_t n = (size_t(line.width_word) + 1) / 8;
    uint8_t* p3 = line.row(0);
    const uint8_t* p2 = line.row(1);
    const uint8_t* p1 = line.row(2);
    const uint8_t* p0 = line.row(3);
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        Lanes q[4];
        std::memcpy(&q[0], p0 + i, 16);
        std::memcpy(&q[1], p1 + i, 16);
        std::memcpy(&q[2], p2 + i, 16);
        std::memcpy(&q[3], p3 + i, 16);
        const Lanes white = ~black_mask(twice, q[0], q[1], q[2], q[3]);
        std::memcpy(p3 + i, &white, 16);
    }
    for (; i + 8 <= n; i += 8) {
        uint64_t q[4];
        std::memcpy(&q[0], p0 + i, 8);
        std::memcpy(&q[1], p1 + i, 8);
        std::memcpy(&q[2], p2 + i, 8);
        std::memcpy(&q[3], p3 + i, 8);
        const uint64_t white = ~black_mask(wide, q[0], q[1], q[2], q[3]);
        std::memcpy(p3 + i, &white, 8);
    }
    for (; i < n; ++i) p3[i] = uint8_t(~black_mask(narrow, p0[i], p1[i], p2[i], p3[i]));
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

// The written header keeps x_max and y_max in signed 16 bits.
constexpr int32_t kLargestSide = 32768;

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { if (fd >= 0) ::close(fd); }
    int release() { int f = fd; fd = -1; return f; }
};

int16_t fail(Outcome& why, Fault f, const std::string& file, int err = 0) {
    why.fault = f;
    why.file = file;
    why.sys_error = err;
    return 0;
}

// Where the picture goes. A regular file (or a name not yet there) is written
// through a temporary beside it and renamed over it when complete; a device or
// a pipe is written directly, as nothing could be renamed over it.
class Output {
public:
    ~Output() {
        if (!temp.empty()) ::unlink(temp.c_str());
    }

    int16_t open(const std::string& target, Outcome& why) {
        name = target;
        struct stat st;
        if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            file.fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (file.fd < 0) return fail(why, Fault::create_result, target, errno);
            return 1;
        }
        mode_t mode;
        if (::stat(target.c_str(), &st) == 0) {
            // Replace the file a link points to, not the link.
            char* real = ::realpath(target.c_str(), nullptr);
            if (!real) return fail(why, Fault::create_result, target, errno);
            final_name = real;
            std::free(real);
            mode = st.st_mode & 07777;
        } else {
            final_name = target;
            mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        const size_t slash = final_name.rfind('/');
        std::string folder = slash == std::string::npos ? std::string(".")
                           : slash == 0                 ? std::string("/")
                                                        : final_name.substr(0, slash);
        std::string pattern = folder + "/.monopix-XXXXXX";
        file.fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (file.fd < 0) return fail(why, Fault::create_result, target, errno);
        temp = pattern;
        if (::fchmod(file.fd, mode) != 0) return fail(why, Fault::create_result, target, errno);
        return 1;
    }

    int fd() const { return file.fd; }

    // Flushes to the disk and puts the picture in place; until then the old
    // file (if any) is untouched.
    int16_t commit(Outcome& why) {
        if (temp.empty()) {
            if (::close(file.release()) != 0) return fail(why, Fault::write_result, name, errno);
            return 1;
        }
        if (::fsync(file.fd) != 0) return fail(why, Fault::write_result, name, errno);
        if (::close(file.release()) != 0) return fail(why, Fault::write_result, name, errno);
        if (::rename(temp.c_str(), final_name.c_str()) != 0)
            return fail(why, Fault::replace_result, name, errno);
        temp.clear();
        const size_t slash = final_name.rfind('/');
        Fd dir(::open(slash == std::string::npos ? "." : final_name.substr(0, slash + 1).c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.fd >= 0) ::fsync(dir.fd);   // the rename itself reaches the disk too
        return 1;
    }

private:
    Fd file;
    std::string name;        // as the caller gave it, for messages
    std::string final_name;  // what the temporary is renamed to
    std::string temp;        // empty when writing directly, or once renamed
};

int16_t check_header(const PcxHeader& h, int32_t width, int32_t height, Outcome& why,
                     const std::string& source) {
    if (h.planes != 4 || h.bits_per_pixel != 1) {
        why.detail = h.planes;
        why.detail2 = h.bits_per_pixel;
        return fail(why, Fault::bad_depth, source);
    }
    if (width < 1 || height < 1) {
        why.detail = width;
        why.detail2 = height;
        return fail(why, Fault::bad_size, source);
    }
    if (width > kLargestSide || height > kLargestSide) {
        why.detail = width;
        why.detail2 = height;
        return fail(why, Fault::too_large, source);
    }
    const int32_t needed = (width + 7) / 8;
    if (h.bytes_per_line < needed) {
        why.detail = h.bytes_per_line;
        why.detail2 = needed;
        return fail(why, Fault::short_rows, source);
    }
    return 1;
}

int16_t convert(const std::string& source, const std::string& target, Outcome& why) {
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0) return fail(why, Fault::open_source, source, errno);
    PcxStream stream(in.fd);
    if (!stream.ok()) return fail(why, Fault::no_memory, source);
    PcxHeader header;
    if (!read_pcx_header(stream, header, why)) {
        why.file = source;
        return 0;
    }
    const int32_t width = int32_t(header.x_max) - header.x_min + 1;
    const int32_t height = int32_t(header.y_max) - header.y_min + 1;
    if (!check_header(header, width, height, why, source)) return 0;

    LineImage line;
    line.planes = uint16_t(header.planes);
    line.row_bytes = header.bytes_per_line;
    line.width_word = uint16_t(((width - 1 + 8) / 8) * 8 - 1);
    line.rows_word = 0;
    const size_t out_row = size_t(width + 7) >> 3;
    // Coded lines are gathered and written some 64 KiB at a time, as a
    // write for every line costs more than converting it. A coded line takes
    // at most twice its row.
    constexpr size_t kWriteBatch = 64 * 1024;
    std::vector<uint8_t> block;
    try {
        line.rows.resize(size_t(line.planes) * line.row_bytes);
        block.resize(kWriteBatch + 2 * out_row);
    } catch (const std::bad_alloc&) {
        return fail(why, Fault::no_memory, source);
    }

    Output out;
    if (!out.open(target, why)) return 0;
    if (!write_mono_header(out.fd(), header, width, height, true, 1, why, target)) return 0;

    size_t gathered = 0;
    auto flush = [&]() {
        const int16_t done = write_all(out.fd(), block.data(), gathered);
        gathered = 0;
        return done;
    };
    LineDecoder decoder(stream);
    for (int32_t y = 0; y < height; ++y) {
        if (!decoder.next_line(line)) {
            // A device or a pipe still gets every line decoded before the fault.
            if (!flush()) return fail(why, Fault::write_result, target, errno);
            if (stream.read_error()) return fail(why, Fault::read_source, source, stream.read_error());
            why.detail = y;
            why.detail2 = height;
            return fail(why, Fault::truncated, source);
        }
        line_to_mono(line, int(y));
        gathered += encode_line(line, block.data() + gathered);
        if (gathered >= kWriteBatch && !flush()) return fail(why, Fault::write_result, target, errno);
    }
    if (!flush()) return fail(why, Fault::write_result, target, errno);
    return out.commit(why);
}

}  // namespace

int16_t pcx_to_mono(const std::string& source, const std::string& result, Outcome& why) {
    if (source == result) return fail(why, Fault::same_name, source);
    // Another name of the source is safe as it stands: the picture goes to a
    // temporary and the rename resolves a symbolic link to the source itself,
    // while a hard link, a name of its own, receives the result.
    return convert(source, result, why);
}

int16_t pcx_to_mono_in_place(const std::string& source, Outcome& why) {
    return convert(source, source, why);
}

}  // namespace monopix

}  // namespace quaverna
