#include "monopix/tomono.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

void line_to_mono(LineImage& line, int y) {
    const int w = int(line.width_word) + 1;
    for (int x = 0; x < w; ++x)
        put_pixel(line, x, pattern_bit(get_pixel(line, x), x, y) ? 0 : 1);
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
    std::vector<uint8_t> block;
    try {
        line.rows.resize(size_t(line.planes) * line.row_bytes);
        block.resize(size_t(line.planes) * out_row);
    } catch (const std::bad_alloc&) {
        return fail(why, Fault::no_memory, source);
    }

    Output out;
    if (!out.open(target, why)) return 0;
    if (!write_mono_header(out.fd(), header, width, height, true, 1, why, target)) return 0;

    LineDecoder decoder(stream);
    for (int32_t y = 0; y < height; ++y) {
        if (!decoder.next_line(line)) {
            if (stream.read_error()) return fail(why, Fault::read_source, source, stream.read_error());
            why.detail = y;
            why.detail2 = height;
            return fail(why, Fault::truncated, source);
        }
        line_to_mono(line, int(y));
        const size_t n = encode_line(line, block.data());
        if (!write_all(out.fd(), block.data(), n)) return fail(why, Fault::write_result, target, errno);
    }
    return out.commit(why);
}

}  // namespace

int16_t pcx_to_mono(const std::string& source, const std::string& result, Outcome& why) {
    if (source == result) return fail(why, Fault::same_name, source);
    return convert(source, same_file(source, result) ? source : result, why);
}

int16_t pcx_to_mono_in_place(const std::string& source, Outcome& why) {
    return convert(source, source, why);
}

}  // namespace monopix
