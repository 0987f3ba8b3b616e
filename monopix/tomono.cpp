#include "monopix/tomono.h"

#include "quaverna/fileio/readfile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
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

// Converts words of T (sizeof(T) bytes of each plane) from byte i on while a
// whole one fits before n; i is left at the first byte not converted.
template <typename T>
void convert_words(const T (&mask)[16], const uint8_t* p0, const uint8_t* p1, const uint8_t* p2,
                   uint8_t* p3, size_t& i, size_t n) {
    for (; i + sizeof(T) <= n; i += sizeof(T)) {
        T q[4];
        std::memcpy(&q[0], p0 + i, sizeof(T));
        std::memcpy(&q[1], p1 + i, sizeof(T));
        std::memcpy(&q[2], p2 + i, sizeof(T));
        std::memcpy(&q[3], p3 + i, sizeof(T));
        const T white = T(~black_mask(mask, q[0], q[1], q[2], q[3]));
        std::memcpy(p3 + i, &white, sizeof(T));
    }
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
    convert_words(twice, p0, p1, p2, p3, i, n);
    convert_words(wide, p0, p1, p2, p3, i, n);
    convert_words(narrow, p0, p1, p2, p3, i, n);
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

// Decoded lines on their way from the decoding thread to the converting
// one, in batches, through a fixed ring of them: the memory is a few batches
// whatever the picture's height, and the threads meet once a batch.
class LineQueue {
public:
    static constexpr unsigned kBatches = 4;
    // A batch holds about this many bytes of decoded lines, one line at least.
    static constexpr size_t kBatchBytes = 128 * 1024;
    struct Batch {
        std::vector<LineImage> lines;
        unsigned count = 0;
        bool last = false;   // no batch follows: the picture's end, or the data's
    };

    // Every line shaped like `shape`; throws std::bad_alloc.
    explicit LineQueue(const LineImage& shape)
        : lines_per_batch(unsigned(std::clamp<size_t>(kBatchBytes / std::max<size_t>(shape.rows.size(), 1), 1, 64))) {
        for (Batch& b : ring) b.lines.assign(lines_per_batch, shape);
    }

    const unsigned lines_per_batch;

    // The decoder's side: the next batch to fill, once the converter has
    // given it back; null when the converter gave up.
    Batch* to_fill() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return cancelled || filled - taken < kBatches; });
        return cancelled ? nullptr : &ring[filled % kBatches];
    }
    void fill_done() {
        std::lock_guard<std::mutex> lock(mutex);
        ++filled;
        changed.notify_all();
    }
    // The converter's side.
    Batch& to_take() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return taken < filled; });
        return ring[taken % kBatches];
    }
    void take_done() {
        std::lock_guard<std::mutex> lock(mutex);
        ++taken;
        changed.notify_all();
    }
    void cancel() {
        std::lock_guard<std::mutex> lock(mutex);
        cancelled = true;
        changed.notify_all();
    }

private:
    std::array<Batch, kBatches> ring;
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t filled = 0, taken = 0;
    bool cancelled = false;
};

// Decodes height lines into the queue; stops early at the data's end.
void decode_lines(PcxStream& stream, int32_t height, LineQueue& queue) {
    LineDecoder decoder(stream);
    for (int32_t y = 0; y < height;) {
        LineQueue::Batch* b = queue.to_fill();
        if (b == nullptr) return;
        b->count = 0;
        b->last = false;
        while (b->count < queue.lines_per_batch && y < height) {
            if (!decoder.next_line(b->lines[b->count])) {
                b->last = true;
                break;
            }
            ++b->count;
            ++y;
        }
        if (y == height) b->last = true;
        const bool last = b->last;
        queue.fill_done();
        if (last) return;
    }
}

int16_t convert(const std::string& source, const std::string& target, Outcome& why) {
    Result opened;
    Fd in(open_regular_file(source, opened));
    if (in.fd < 0) return fail_with(why, Fault::open_source, opened);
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
    // The system's copy of each block costs the decoder a tenth of its time:
    // a thread of the stream reads the next block meanwhile (without one,
    // the decoder reads for itself).
    stream.read_ahead();

    LineImage shape;
    shape.planes = uint16_t(header.planes);
    shape.row_bytes = header.bytes_per_line;
    shape.width_word = uint16_t(((width - 1 + 8) / 8) * 8 - 1);
    shape.rows_word = 0;
    const size_t out_row = size_t(width + 7) >> 3;
    // Coded lines are gathered and written some 64 KiB at a time, as a
    // write for every line costs more than converting it. A coded line takes
    // at most twice its row.
    constexpr size_t kWriteBatch = 64 * 1024;
    std::vector<uint8_t> block;
    std::unique_ptr<LineQueue> queue;
    try {
        shape.rows.resize(size_t(shape.planes) * shape.row_bytes);
        block.resize(kWriteBatch + 2 * out_row);
        queue = std::make_unique<LineQueue>(shape);
    } catch (const std::bad_alloc&) {
        return fail(why, Fault::no_memory, source);
    }

    // A regular file is written through the safe replacement (a temporary
    // put in place only when complete); a device or a pipe directly.
    FileReplacement out("monopix");
    if (Result begun = out.begin(target); !begun) return fail_with(why, Fault::create_result, begun);
    if (!write_mono_header(&out, header, width, height, true, 1, why)) return 0;

    // Decoding takes about as long as converting, coding and writing
    // together, so the two halves run side by side.
    std::thread decoding;
    try {
        decoding = std::thread(decode_lines, std::ref(stream), height, std::ref(*queue));
    } catch (const std::system_error& e) {
        why.reason = e.what();
        return fail(why, Fault::no_memory, source);
    }
    size_t gathered = 0;
    Result written;
    auto flush = [&]() {
        written = out.write(block.data(), gathered);
        gathered = 0;
        return bool(written);
    };
    int32_t y = 0;
    for (bool last = false; !last && written;) {
        LineQueue::Batch& b = queue->to_take();
        for (unsigned i = 0; i < b.count && written; ++i, ++y) {
            line_to_mono(b.lines[i], int(y));
            gathered += encode_line(b.lines[i], block.data() + gathered);
            if (gathered >= kWriteBatch) flush();
        }
        last = b.last;
        queue->take_done();
    }
    if (!written) queue->cancel();
    decoding.join();
    if (!written) return fail_with(why, Fault::write_result, written);
    // A device or a pipe still gets every line decoded before a fault.
    if (!flush()) return fail_with(why, Fault::write_result, written);
    if (y < height) {
        if (stream.read_error()) return fail(why, Fault::read_source, source, stream.read_error());
        why.detail = y;
        why.detail2 = height;
        return fail(why, Fault::truncated, source);
    }
    if (Result placed = out.commit(); !placed) return fail_with(why, Fault::replace_result, placed);
    return 1;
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
