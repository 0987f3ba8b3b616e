#include "quaverna/monopix/tomono.h"

#include "quaverna/fileio/pcxrow.h"
#include "quaverna/fileio/readfile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

Sharing sharing;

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
constexpr T pick(T selector, T a, T b) {
    return T(b ^ ((a ^ b) & selector));
}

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
void convert_words(const T (&mask)[16], const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, const uint8_t* p3,
                   uint8_t* to, size_t& i, size_t n) {
    for (; i + sizeof(T) <= n; i += sizeof(T)) {
        T q[4];
        std::memcpy(&q[0], p0 + i, sizeof(T));
        std::memcpy(&q[1], p1 + i, sizeof(T));
        std::memcpy(&q[2], p2 + i, sizeof(T));
        std::memcpy(&q[3], p3 + i, sizeof(T));
        const T white = T(~black_mask(mask, q[0], q[1], q[2], q[3]));
        std::memcpy(to + i, &white, sizeof(T));
    }
}

// The n output bytes of line y from its file planes 0 to 3 into `to`, which
// may be plane 3 itself.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QV_WIDE_LANES 1
// 256 pixels at once, on the processors with 256-bit integer registers
// (most of those in use): the same selection tree as black_mask.
[[gnu::target("avx2")]] void convert_256(const uint8_t (&narrow)[16], const uint8_t* p0, const uint8_t* p1,
                                         const uint8_t* p2, const uint8_t* p3, uint8_t* to, size_t& i, size_t n) {
    __m256i mask[16];
    for (int c = 0; c < 16; ++c) mask[c] = _mm256_set1_epi8(char(narrow[c]));
        // (No helper functions here: they would not share this function's target.)
#define QV_PICK(selector, a, b) _mm256_xor_si256((b), _mm256_and_si256(_mm256_xor_si256((a), (b)), (selector)))
#define QV_LOAD(p) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
    for (; i + 32 <= n; i += 32) {
        const __m256i q0 = QV_LOAD(p0 + i), q1 = QV_LOAD(p1 + i), q2 = QV_LOAD(p2 + i), q3 = QV_LOAD(p3 + i);
        __m256i t[8], u[4], v[2];
        for (int m = 0; m < 8; ++m) t[m] = QV_PICK(q0, mask[2 * m + 1], mask[2 * m]);
        for (int m = 0; m < 4; ++m) u[m] = QV_PICK(q1, t[2 * m + 1], t[2 * m]);
        for (int m = 0; m < 2; ++m) v[m] = QV_PICK(q2, u[2 * m + 1], u[2 * m]);
        const __m256i white = _mm256_xor_si256(QV_PICK(q3, v[1], v[0]), _mm256_set1_epi8(char(0xFF)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), white);
    }
#undef QV_LOAD
#undef QV_PICK
}

const bool kHasWideLanes = __builtin_cpu_supports("avx2");
#endif

void planes_to_mono(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, const uint8_t* p3, uint8_t* to, size_t n,
                    int y) {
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
    size_t i = 0;
#ifdef QV_WIDE_LANES
    if (kHasWideLanes) convert_256(narrow, p0, p1, p2, p3, to, i, n);
#endif
    convert_words(twice, p0, p1, p2, p3, to, i, n);
    convert_words(wide, p0, p1, p2, p3, to, i, n);
    convert_words(narrow, p0, p1, p2, p3, to, i, n);
}

}  // namespace

// Works on 128 pixels at once (64 and 8 at the end of the row); the result is
// the one of converting pixel by pixel from left to right, as each output
// byte is stored only after its four plane bytes (one of them the byte it
// replaces) have been read.
void line_to_mono(LineImage& line, int y) {
    const size_t n = (size_t(line.width_word) + 1) / 8;
    planes_to_mono(line.row(3), line.row(2), line.row(1), line.row(0), line.row(0), n, y);
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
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
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    int release() {
        int f = fd;
        fd = -1;
        return f;
    }
};

int16_t fail(Outcome& why, Fault f, const std::string& file, int err = 0) {
    why.fault = f;
    why.file = file;
    why.sys_error = err;
    return 0;
}

int16_t check_header(const PcxHeader& h, int32_t width, int32_t height, Outcome& why, const std::string& source) {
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
        bool last = false;  // no batch follows: the picture's end, or the data's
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

// A fixed team of threads that run one job at a time, each its share. The
// jobs follow each other closely, so a thread that has done its share
// waits for the next job awake for a while (a thread put to sleep on a
// busy machine may wait long for a processor when woken), then asleep.
class Workers {
public:
    using Job = std::function<void(unsigned)>;
    // Up to n threads in all, the caller one of them; fewer when the system
    // gives no more.
    explicit Workers(unsigned n) {
        for (unsigned k = 1; k < n; ++k) {
            try {
                team.emplace_back(&Workers::serve, this, k);
            } catch (const std::system_error&) {
                break;
            }
        }
    }
    ~Workers() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
            round.fetch_add(1);
        }
        start.notify_all();
        for (std::thread& t : team) t.join();
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    unsigned count() const { return unsigned(team.size()) + 1; }

    // job(k) for every k below count(), the caller doing k = 0; returns
    // when all are done.
    void run(const Job& job) {
        current = &job;
        running.store(unsigned(team.size()));
        {
            std::lock_guard<std::mutex> lock(mutex);
            round.fetch_add(1);
        }
        if (sleepers.load()) start.notify_all();
        job(0);
        for (unsigned spins = 0; running.load() != 0 && ++spins < kSpins;) {}
        if (running.load() != 0) {
            std::unique_lock<std::mutex> lock(mutex);
            finished.wait(lock, [&] { return running.load() == 0; });
        }
    }

private:
    // A few microseconds: long enough for the gap between two jobs, short
    // enough that a machine with no processor to spare loses little.
    static constexpr unsigned kSpins = 1u << 11;

    void serve(unsigned k) {
        uint64_t seen = 0;
        for (;;) {
            // Awake for a while, then asleep until the next job.
            unsigned spins = 0;
            while (round.load() == seen && ++spins < kSpins) {}
            if (round.load() == seen) {
                std::unique_lock<std::mutex> lock(mutex);
                sleepers.fetch_add(1);
                start.wait(lock, [&] { return round.load() != seen; });
                sleepers.fetch_sub(1);
            }
            seen = round.load();
            if (stop.load()) return;
            (*current)(k);
            if (running.fetch_sub(1) == 1) {
                std::lock_guard<std::mutex> lock(mutex);
                finished.notify_one();
            }
        }
    }

    std::vector<std::thread> team;
    std::mutex mutex;
    std::condition_variable start, finished;
    const Job* current = nullptr;
    std::atomic<uint64_t> round{0};
    std::atomic<unsigned> running{0}, sleepers{0};
    std::atomic<bool> stop{false};
};

constexpr unsigned kPiecesPerThread = 4;

unsigned sharing_threads() {
    if (sharing.threads) return sharing.threads;
    // Threads beyond the processors that are idle only wait for one another,
    // and more than four gained nothing; two at least, so that a chunk's
    // lines are converted while the next one is decoded.
    const double processors = std::max(1u, std::thread::hardware_concurrency());
    double load = 0;
    if (getloadavg(&load, 1) != 1) load = 0;
    return unsigned(std::clamp(processors - load + 1, 2.0, 4.0));
}

// The decoded bytes of a chunk as one stream: the line begun before it,
// then every thread's piece in order.
class DecodedStream {
public:
    void clear() {
        parts.clear();
        starts.assign(1, 0);
    }
    void add(const uint8_t* p, size_t n) {
        if (n == 0) return;
        parts.push_back(p);
        starts.push_back(starts.back() + n);
    }
    size_t size() const { return starts.back(); }
    // The n bytes from offset on where they lie in one part; null when
    // they are split between parts.
    const uint8_t* whole(size_t offset, size_t n) const {
        size_t i = 0;
        while (starts[i + 1] <= offset) ++i;
        return offset + n <= starts[i + 1] ? parts[i] + (offset - starts[i]) : nullptr;
    }
    // Copies n bytes from offset on (all within size()) to dst.
    void copy(size_t offset, size_t n, uint8_t* dst) const {
        if (n == 0) return;
        size_t i = 0;
        while (starts[i + 1] <= offset) ++i;
        while (n) {
            const size_t take = std::min(n, starts[i + 1] - offset);
            std::memcpy(dst, parts[i] + (offset - starts[i]), take);
            dst += take;
            offset += take;
            n -= take;
            ++i;
        }
    }

private:
    std::vector<const uint8_t*> parts;
    std::vector<size_t> starts{0};
};

// A piece of a chunk's data decoded.
struct Piece {
    DecodedBytes decoded;
    int decoding = 1;
};

// A share of a chunk's lines converted and coded.
struct Share {
    DecodedBytes coded;
    LineImage line;            // a line gathered from two pieces
    std::vector<uint8_t> row;  // an output row
    bool room = true;
};

// A chunk on its way: its data decoded into pieces, then its lines
// converted. Two take turns, so that while one chunk's lines are converted
// the next one's data is decoded.
struct Chunk {
    std::vector<Piece> pieces;
    std::vector<size_t> bounds;  // where each piece begins in the data, and its end
    const uint8_t* data = nullptr;
    size_t size = 0;
    std::vector<uint8_t> run;  // the run whose count ended the chunk before
    size_t run_size = 0;
    DecodedStream decoded;  // the line begun before, the run, the pieces
    size_t lines = 0;       // complete lines to convert
    int32_t first_line = 0;
};

// The shared way (see Sharing) for a regular source whose first bytes the
// stream holds after the header. The result is begun, its header written;
// 1 when every line was written, otherwise 0 and why says the fault.
int16_t convert_shared(int fd, PcxStream& stream, const LineImage& shape, int32_t height, size_t out_row,
                       FileReplacement& out, const std::string& source, Outcome& why) {
    Workers workers(sharing_threads());
    // More pieces than threads, taken in turn: a thread that the system
    // keeps waiting delays the others by one piece at most.
    const unsigned pieces = workers.count() * kPiecesPerThread;
    const size_t line_bytes = shape.rows.size();
    const size_t row_bytes = shape.row_bytes;
    std::array<Chunk, 2> chunk;
    std::vector<Share> shares;
    // The line begun in the chunk before.
    std::vector<uint8_t> partial, next_partial;
    size_t partial_size = 0;
    // After what the stream holds, the data comes in chunks, each next one
    // read by a thread of its own while the one before is worked on.
    std::unique_ptr<PcxStream> chunks;
    try {
        for (Chunk& c : chunk) {
            c.pieces.resize(pieces);
            c.bounds.resize(pieces + 1);
            c.run.resize(63);
        }
        shares.resize(pieces);
        for (Share& s : shares) {
            s.line = shape;
            s.row.resize(out_row);
        }
        partial.resize(line_bytes);
        next_partial.resize(line_bytes);
    } catch (const std::bad_alloc&) {
        return fail(why, Fault::no_memory, source);
    }

    PcxStream* from = &stream;
    // The next chunk's data into c, after a count that ended the chunk
    // before; false at the end of the data, or when no block could be had.
    uint8_t count = 0;
    bool no_block = false;
    auto take_next = [&](Chunk& c) {
        for (;;) {
            c.data = from->next();
            c.size = size_t(from->limit() - c.data);
            if (c.size) break;
            if (from == &stream) {
                chunks = std::make_unique<PcxStream>(fd, std::max<size_t>(sharing.chunk, 1));
                if (!chunks->ok()) {
                    no_block = true;
                    return false;
                }
                chunks->read_ahead();
                from = chunks.get();
            } else if (!from->refill()) {
                return false;
            }
        }
        from->take_to(from->limit());
        c.run_size = 0;
        if (count) {
            c.run_size = count & 0x3F;
            std::memset(c.run.data(), c.data[0], c.run_size);
            ++c.data;
            --c.size;
            count = 0;
        }
        // Each piece begins at a code start found on its own, so every piece
        // ends where the next begins, at a code's end.
        const size_t n = c.size;
        c.bounds[0] = 0;
        for (unsigned k = 1; k < pieces; ++k)
            c.bounds[k] = std::max(c.bounds[k - 1], code_start_from(c.data, n / pieces * k, n));
        c.bounds[pieces] = n;
        return true;
    };
    auto decode_piece = [&](Chunk& c, unsigned k) {
        Piece& p = c.pieces[k];
        p.decoded.size = 0;
        p.decoding = decode_codes(c.data + c.bounds[k], c.data + c.bounds[k + 1], p.decoded);
    };
    // Once c is decoded: its stream and its lines; false when out of memory.
    int32_t y = 0;  // the lines of the chunks before c
    auto decoded = [&](Chunk& c) {
        c.decoded.clear();
        c.decoded.add(partial.data(), partial_size);
        c.decoded.add(c.run.data(), c.run_size);
        for (Piece& p : c.pieces) {
            if (p.decoding == 0) return false;
            // Only the piece that reaches the chunk's end can end in a count.
            if (p.decoding == 2) count = c.data[c.size - 1];
            c.decoded.add(p.decoded.data.get(), p.decoded.size);
        }
        c.first_line = y;
        c.lines = std::min(c.decoded.size() / line_bytes, size_t(height - y));
        return true;
    };
    auto convert_share = [&](const Chunk& c, unsigned k) {
        Share& s = shares[k];
        s.coded.size = 0;
        s.room = true;
        for (size_t i = c.lines * k / pieces, last = c.lines * (k + 1) / pieces; i < last; ++i) {
            // The planes where they lie, or gathered when the line is split
            // between pieces.
            const uint8_t* p = c.decoded.whole(i * line_bytes, line_bytes);
            if (!p) {
                c.decoded.copy(i * line_bytes, line_bytes, s.line.rows.data());
                p = s.line.rows.data();
            }
            planes_to_mono(p, p + row_bytes, p + 2 * row_bytes, p + 3 * row_bytes, s.row.data(), out_row,
                           int(c.first_line + int32_t(i)));
            if (!s.coded.make_room(pcx_coded_limit(out_row))) {
                s.room = false;
                return;
            }
            s.coded.size += pcx_encode_row(s.row.data(), out_row, s.coded.data.get() + s.coded.size);
        }
    };

    // A chunk's coded lines, in order, written in one call (whatever the
    // number of threads, so that the calls a run makes depend on the
    // picture alone) by this thread while the threads work on the next.
    DecodedBytes written;
    Result wrote;
    auto write_written = [&] {
        if (written.size) wrote = out.write(written.data.get(), written.size);
        written.size = 0;
    };
    std::atomic<unsigned> next_item{0};
    unsigned now = 0;
    bool more = take_next(chunk[now]);
    if (more) {
        workers.run([&](unsigned) {
            for (unsigned k; (k = next_item.fetch_add(1)) < pieces;) decode_piece(chunk[now], k);
        });
        if (!decoded(chunk[now])) return fail(why, Fault::no_memory, source);
    }
    while (more) {
        Chunk& c = chunk[now];
        Chunk& next = chunk[now ^ 1];
        // The next chunk is decoded while this one's lines are converted,
        // the threads taking both kinds of work from one count.
        more = y + int32_t(c.lines) < height && take_next(next);
        const unsigned items = more ? 2 * pieces : pieces;
        next_item = 0;
        workers.run([&](unsigned t) {
            if (t == 0) write_written();
            for (unsigned k; (k = next_item.fetch_add(1)) < items;) {
                if (k < pieces) convert_share(c, k);
                else decode_piece(next, k - pieces);
            }
        });
        if (!wrote) return fail_with(why, Fault::write_result, wrote);
        for (Share& s : shares) {
            if (!s.room || !written.make_room(s.coded.size)) return fail(why, Fault::no_memory, source);
            if (s.coded.size) std::memcpy(written.data.get() + written.size, s.coded.data.get(), s.coded.size);
            written.size += s.coded.size;
        }
        y += int32_t(c.lines);
        if (y == height) break;
        // The line begun here goes on in the next chunk.
        partial_size = c.decoded.size() - c.lines * line_bytes;
        c.decoded.copy(c.lines * line_bytes, partial_size, next_partial.data());
        partial.swap(next_partial);
        if (more && !decoded(next)) return fail(why, Fault::no_memory, source);
        now ^= 1;
    }
    write_written();
    if (!wrote) return fail_with(why, Fault::write_result, wrote);
    if (no_block) return fail(why, Fault::no_memory, source);
    if (y < height) {
        const int err = from->read_error();
        if (err) return fail(why, Fault::read_source, source, err);
        why.detail = y;
        why.detail2 = height;
        return fail(why, Fault::truncated, source);
    }
    return 1;
}

int16_t convert(const std::string& source, const std::string& target, Outcome& why) {
    Result opened;
    Fd in(open_regular_file(source, opened));
    if (in.fd < 0) return fail_with(why, Fault::open_source, opened);
    // The first block is a chunk of the shared way (see Sharing).
    PcxStream stream(in.fd, std::clamp<size_t>(sharing.chunk, 1, kStreamBufferSize));
    if (!stream.ok()) return fail(why, Fault::no_memory, source);
    PcxHeader header;
    if (!read_pcx_header(stream, header, why)) {
        why.file = source;
        return 0;
    }
    const int32_t width = int32_t(header.x_max) - header.x_min + 1;
    const int32_t height = int32_t(header.y_max) - header.y_min + 1;
    if (!check_header(header, width, height, why, source)) return 0;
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
    struct stat st;
    const bool shared = sharing_threads() > 1 && ::fstat(in.fd, &st) == 0 && S_ISREG(st.st_mode) &&
                        uint64_t(st.st_size) >= kHeaderSize + sharing.parallel_from;
    try {
        shape.rows.resize(size_t(shape.planes) * shape.row_bytes);
        if (!shared) {
            block.resize(kWriteBatch + 2 * out_row);
            queue = std::make_unique<LineQueue>(shape);
        }
    } catch (const std::bad_alloc&) {
        return fail(why, Fault::no_memory, source);
    }

    // A regular file is written through the safe replacement (a temporary
    // put in place only when complete); a device or a pipe directly.
    FileReplacement out("monopix");
    if (Result begun = out.begin(target); !begun) return fail_with(why, Fault::create_result, begun);
    if (!write_mono_header(&out, header, width, height, true, 1, why)) return 0;

    if (shared) {
        if (!convert_shared(in.fd, stream, shape, height, out_row, out, source, why)) return 0;
        if (Result placed = out.commit(); !placed) return fail_with(why, Fault::replace_result, placed);
        return 1;
    }
    // The system's copy of each block costs the decoder a tenth of its time:
    // a thread of the stream reads the next block meanwhile (without one,
    // the decoder reads for itself).
    stream.read_ahead();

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

int16_t pcx_to_mono_in_place(const std::string& source, Outcome& why) { return convert(source, source, why); }

}  // namespace monopix

}  // namespace quaverna
