#include "quaverna/monopix/pcxstrm.h"

#include "quaverna/fileio/fdio.h"
#include "quaverna/fileio/le16.h"
#include "quaverna/fileio/pcxrow.h"
#include "quaverna/fileio/readfile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <system_error>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

#include "quaverna/fileio/planted_fault.h"

namespace quaverna {

namespace monopix {

namespace {

// The converter never starts graphics, and a screen that was never started
// reports 0 as its largest coordinate: every written resolution is 0 + 1.
constexpr uint16_t kResolution = 1;

}  // namespace

PcxHeader parse_header(const HeaderBytes& b) {
    PcxHeader h;
    h.manufacturer = b[0];
    h.version = b[1];
    h.encoding = b[2];
    h.bits_per_pixel = b[3];
    h.x_min = int16_t(get_le16(&b[4]));
    h.y_min = int16_t(get_le16(&b[6]));
    h.x_max = int16_t(get_le16(&b[8]));
    h.y_max = int16_t(get_le16(&b[10]));
    h.h_res = get_le16(&b[12]);
    h.v_res = get_le16(&b[14]);
    std::copy_n(&b[16], h.palette.size(), h.palette.begin());
    h.reserved = b[64];
    h.planes = int8_t(b[65]);
    h.bytes_per_line = get_le16(&b[66]);
    h.palette_info = get_le16(&b[68]);
    std::copy_n(&b[70], h.filler.size(), h.filler.begin());
    return h;
}

HeaderBytes header_bytes(const PcxHeader& h) {
    HeaderBytes b{};
    b[0] = h.manufacturer;
    b[1] = h.version;
    b[2] = h.encoding;
    b[3] = h.bits_per_pixel;
    put_le16(&b[4], uint16_t(h.x_min));
    put_le16(&b[6], uint16_t(h.y_min));
    put_le16(&b[8], uint16_t(h.x_max));
    put_le16(&b[10], uint16_t(h.y_max));
    put_le16(&b[12], h.h_res);
    put_le16(&b[14], h.v_res);
    std::copy(h.palette.begin(), h.palette.end(), &b[16]);
    b[64] = h.reserved;
    b[65] = uint8_t(h.planes);
    put_le16(&b[66], h.bytes_per_line);
    put_le16(&b[68], h.palette_info);
    std::copy(h.filler.begin(), h.filler.end(), &b[70]);
    return b;
}

PcxStream::PcxStream(int f, size_t block_size)
    : buffer(new (std::nothrow) uint8_t[block_size]), file(f), block(block_size) {
    if (buffer) refill();
}

PcxStream::~PcxStream() {
    if (!ahead) return;
    {
        std::lock_guard<std::mutex> lock(ahead->mutex);
        ahead->stop = true;
    }
    ahead->changed.notify_all();
    ahead->reader.join();
}

ssize_t PcxStream::read_block(uint8_t* into, int& err) {
    const ssize_t got = read_some(file, into, block);
    err = got < 0 ? errno : 0;
    return got;
}

void PcxStream::read_blocks() {
    Ahead& a = *ahead;
    for (;;) {
        std::unique_lock<std::mutex> lock(a.mutex);
        a.changed.wait(lock, [&] { return a.wanted || a.stop; });
        if (a.stop) return;
        a.wanted = false;
        lock.unlock();
        int err = 0;
        const ssize_t got = read_block(a.spare.get(), err);
        lock.lock();
        a.got = got;
        a.err = err;
        a.ready = true;
        a.changed.notify_all();
        if (got <= 0) return;  // the end of the data, or an error: nothing more to read
    }
}

bool PcxStream::read_ahead() {
    if (!buffer || ahead || at_end) return false;
    auto a = std::make_unique<Ahead>();
    a->spare.reset(new (std::nothrow) uint8_t[block]);
    if (!a->spare) return false;
    a->wanted = true;
    ahead = std::move(a);
    try {
        ahead->reader = std::thread(&PcxStream::read_blocks, this);
    } catch (const std::system_error&) {
        ahead.reset();
        return false;
    }
    return true;
}

bool PcxStream::refill() {
    position = 0;
    filled = 0;
    if (at_end) return false;
    ssize_t got;
    int err = 0;
    if (ahead) {
        // Take the block read meanwhile, and have the next one read into
        // the buffer just finished with.
        Ahead& a = *ahead;
        std::unique_lock<std::mutex> lock(a.mutex);
        a.changed.wait(lock, [&] { return a.ready; });
        a.ready = false;
        got = a.got;
        err = a.err;
        buffer.swap(a.spare);
        if (got > 0) {
            a.wanted = true;
            a.changed.notify_all();
        }
    } else {
        got = read_block(buffer.get(), err);
    }
    if (got <= 0) {
        if (got < 0) sys_error = err;
        at_end = true;
        return false;
    }
    filled = size_t(got);
    return true;
}

uint8_t PcxStream::refill_and_get() {
    if (!refill()) return 0;
    return buffer[position++];
}

size_t PcxStream::read(uint8_t* destination, size_t n) {
    size_t done = 0;
    while (done < n) {
        if (position == filled && !refill()) break;
        size_t take = std::min(n - done, filled - position);
        std::memcpy(destination + done, &buffer[position], take);
        position += take;
        done += take;
    }
    return done;
}

int16_t read_pcx_header(PcxStream& stream, PcxHeader& header, Outcome& why) {
    HeaderBytes bytes{};
    size_t got = stream.read(bytes.data(), bytes.size());
    if (stream.read_error()) {
        why.fault = Fault::read_source;
        why.sys_error = stream.read_error();
        return 0;
    }
    if (got < bytes.size()) {
        why.fault = Fault::header_short;
        why.detail = long(got);
        return 0;
    }
    header = parse_header(bytes);
    return 1;
}

namespace {

// How many bytes a coded byte delivers: its count, or 1 for a literal.
constexpr std::array<uint8_t, 256> kDelivers = [] {
    std::array<uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b) t[size_t(b)] = uint8_t(b >= 0xC0 ? b & 0x3F : 1);
    return t;
}();

// Stores the run of k copies of v at dst and returns k. No branch on the
// kind of byte, as a busy picture mixes literals and runs too finely for a
// prediction: 16 copies are stored whatever k is (what follows writes over
// those past the run), and only a longer run stores the rest of its 63. 64
// bytes must be free at dst.
inline size_t store_run(uint8_t* dst, uint8_t v, size_t k) {
    std::memset(dst, v, 16);
    if (k > 16) std::memset(dst + 16, v, 48);
    return k;
}

// Decodes the literal or the count-and-value pair at p into dst; returns the
// bytes delivered. counted says whether p[0] is a count; the byte after it
// must be readable.
inline size_t decode_pair(const uint8_t* p, size_t counted, uint8_t* dst) {
    return store_run(dst, p[counted], kDelivers[p[0]]);
}

// Room past the line that decoding may fill: a run of up to 63 bytes that
// begins just before the last byte wanted, and the 64 bytes a run stores.
constexpr size_t kSlack = 2 * 64;

}  // namespace

namespace {

// Whole 64-byte blocks of codes from p (a code start) into dst, while what
// a block delivers fits before want and the data holds the block, the value
// of a count at its end and the 16 bytes a copy reads; p and dst are left
// after the last block taken. What is stored past dst stays within 62 bytes
// of want, as for the code that decodes pair after pair.
void decode_whole_blocks(const uint8_t*& p, const uint8_t* end, uint8_t*& dst, const uint8_t* want);

}  // namespace

// Decodes until `need` bytes are in the buffer: whole blocks while they fit,
// then pair after pair straight into it, with no regard for plane or line
// ends, which only the caller knows.
bool LineDecoder::decode(size_t need) {
    while (have < need) {
        const uint8_t* p = stream.next();
        const uint8_t* end = stream.limit();
        if (p == end) {
            if (!stream.refill()) return false;
            continue;
        }
        uint8_t* dst = buffer.data() + have;
        uint8_t* const want = buffer.data() + need;
        decode_whole_blocks(p, end, dst, want);
        while (dst < want && end - p >= 2) {
            const size_t counted = size_t(p[0] + 0x40) >> 8;  // 1 from 0xC0 up
            dst += decode_pair(p, counted, dst);
            p += 1 + counted;
        }
        // The block's last byte: a literal, or a count whose value opens the
        // next block.
        if (dst < want && end - p == 1) {
            const uint8_t b = *p++;
            if (b < 0xC0) {
                *dst++ = b;
            } else {
                stream.take_to(p);
                const uint8_t v = stream.get_byte();
                if (stream.ended()) return false;
                std::memset(dst, v, b & 0x3F);  // a count of 0 takes its value and delivers nothing
                dst += b & 0x3F;
                have = size_t(dst - buffer.data());
                continue;
            }
        }
        stream.take_to(p);
        have = size_t(dst - buffer.data());
    }
    return true;
}

bool LineDecoder::next_line(LineImage& line) {
    const size_t row_bytes = line.row_bytes;
    const size_t need = size_t(line.planes) * row_bytes;
    // Planted fault pcx_run: a long run at a line's last byte fills one byte
    // past the room left for it.
    const size_t slack = QV_PLANT_OR(pcx_run, 62, kSlack);
    if (buffer.size() < need + slack) buffer.resize(need + slack);
    if (!decode(need)) return false;
    for (int k = 0; k < line.planes; ++k)  // file plane k is row planes - 1 - k
        std::memcpy(line.row(line.planes - 1 - k), buffer.data() + size_t(k) * row_bytes, row_bytes);
    // What was decoded past this line begins the next.
    have -= need;
    std::memmove(buffer.data(), buffer.data() + need, have);
    return true;
}

bool DecodedBytes::make_room(size_t n) {
    if (capacity - size >= n) return true;
    const size_t want = std::max(size + n, 2 * capacity);
    std::unique_ptr<uint8_t[]> bigger(new (std::nothrow) uint8_t[want]);
    if (!bigger) return false;
    if (size) std::memcpy(bigger.get(), data.get(), size);
    data = std::move(bigger);
    capacity = want;
    return true;
}

size_t code_start_from(const uint8_t* data, size_t from, size_t n) {
    if (from == 0) return 0;
    for (size_t i = from - 1; i < n; ++i)
        if (data[i] < 0xC0) return i + 1;
    return n;
}

namespace {

// The bits of the 64 bytes at p: in high, byte i has both top bits set (a
// count where a code begins there, a value after a count otherwise); in
// single, byte i is 0xC1 (a count of one).
inline void block_bits(const uint8_t* p, uint64_t& high, uint64_t& single) {
    high = 0;
    single = 0;
#if defined(__SSE2__)
    const __m128i top = _mm_set1_epi8(char(0xC0));
    const __m128i one = _mm_set1_epi8(char(0xC1));
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        high |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, top), top)))) << (16 * k);
        single |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, one)))) << (16 * k);
    }
#else
    for (int i = 0; i < 64; ++i) {
        high |= uint64_t(p[i] >= 0xC0) << i;
        single |= uint64_t(p[i] == 0xC1) << i;
    }
#endif
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QV_KEEP_BYTES 1
// For each set of 8 bytes to keep (bit j: byte j), the places of the kept
// bytes in order, as a byte shuffle takes them.
alignas(8) constexpr auto kKept = [] {
    std::array<std::array<uint8_t, 8>, 256> t{};
    for (unsigned k = 0; k < 256; ++k) {
        unsigned n = 0;
        for (unsigned j = 0; j < 8; ++j)
            if (k >> j & 1) t[k][n++] = uint8_t(j);
    }
    return t;
}();

// The bytes of the 64 at p that keep marks, in order, to dst (which has
// room for 64 past the last); returns how many. A byte shuffle does 8 at a
// time, on the processors that have one (most of those in use).
[[gnu::target("ssse3,popcnt")]] size_t keep_bytes(uint8_t* dst, const uint8_t* p, uint64_t keep) {
    uint8_t* const first = dst;
    for (unsigned g = 0; g < 8; ++g) {
        const unsigned k = unsigned(keep >> (8 * g)) & 0xFF;
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8 * g));
        const __m128i at = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kKept[k].data()));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_shuffle_epi8(v, at));
        dst += __builtin_popcount(k);
    }
    return size_t(dst - first);
}

const bool kCanKeepBytes = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
#endif

// The counts among the high bytes of a block. Along a stretch of high bytes
// counts and values alternate, beginning with a count, as the byte before the
// stretch ended a code, unless the stretch opens the block with the value of
// the block before's last count (carry). The subtraction marks each
// stretch's bits by their parity from its own start.
inline uint64_t counts_of(uint64_t high, uint64_t carry) {
    constexpr uint64_t kOdd = 0xAAAAAAAAAAAAAAAAull;
    const uint64_t potential = high & ~carry;
    return ((((potential << 1) | kOdd) - potential) ^ kOdd) & potential;
}

// Copies the n literal bytes at from to dst, 16 at a time: n rounded up to
// a multiple of 16 (16 at least) must be readable and writable there.
inline void copy_literals(uint8_t* dst, const uint8_t* from, size_t n) {
    std::memcpy(dst, from, 16);
    for (size_t i = 16; i < n; i += 16) std::memcpy(dst + i, from + i, 16);
}

// The data is decoded 64 bytes at a time: the block's counts found from
// its bits at once, then the literals between them copied as they are and
// each count's run stored, so no step waits to learn where a code begins.
// A block whose counts all deliver one byte (a busy picture's bytes of
// 0xC0 and above) is its bytes without the counts.
constexpr size_t kBlock = 64;

// The codes of one block whose counts stand at the set bits of `counts`:
// the literals before each count and then its run, at last the literals
// after the last count; `lit` is the first code start not yet taken.
__attribute__((always_inline)) inline void emit_block(uint8_t*& dst, const uint8_t* p, const uint8_t*& lit,
                                                      uint64_t counts) {
    for (; counts; counts &= counts - 1) {
        const unsigned i = unsigned(__builtin_ctzll(counts));
        const size_t literals = size_t(p + i - lit);
        copy_literals(dst, lit, literals);
        dst += literals;
        dst += store_run(dst, p[i + 1], kDelivers[p[i]]);
        lit = p + i + 2;
    }
    if (lit < p + kBlock) {
        const size_t literals = size_t(p + kBlock - lit);
        copy_literals(dst, lit, literals);
        dst += literals;
        lit = p + kBlock;
    }
}

void decode_whole_blocks(const uint8_t*& p, const uint8_t* end, uint8_t*& dst, const uint8_t* want) {
    while (end - p >= ptrdiff_t(kBlock + 17)) {
        uint64_t high, single;
        block_bits(p, high, single);
        const uint64_t counts = counts_of(high, 0);
        const size_t k = size_t(__builtin_popcountll(counts));
        const size_t last = size_t(counts >> 63);  // a count at the end: its value is the next byte
        const bool singles = (counts & ~single) == 0;
        // What the block delivers: its literals and values when every count
        // is a count of one, else at most its literals and 63 for each count.
        const size_t most = singles ? kBlock - k + last : kBlock - 2 * k + last + 63 * k;
        if (most > size_t(want - dst)) return;
        if (counts == 0) {
            copy_literals(dst, p, kBlock);
            dst += kBlock;
            p += kBlock;
            continue;
        }
#ifdef QV_KEEP_BYTES
        if (singles && kCanKeepBytes) {
            dst += keep_bytes(dst, p, ~counts);
            if (last) *dst++ = p[kBlock];
            p += kBlock + last;
            continue;
        }
#endif
        const uint8_t* lit = p;
        emit_block(dst, p, lit, counts);
        p = lit;
    }
}

}  // namespace

int decode_codes(const uint8_t* p, const uint8_t* end, DecodedBytes& out) {
    // The source is taken a stretch at a time, with room made first for
    // all that the stretch can deliver (63 bytes from every 2) and for the
    // 64 bytes that a run stores: inside a stretch nothing is checked.
    constexpr size_t kStretch = 1024;
    static_assert(kStretch % kBlock == 0);
    // Whole blocks, while the byte after a block (the value of a count at
    // its end) and the 16 bytes a copy of literals reads are in the data.
    while (size_t(end - p) >= kStretch + 16) {
        if (!out.make_room(63 * (kStretch / 2 + 1) + 64)) return 0;
        uint8_t* dst = out.data.get() + out.size;
        const uint8_t* lit = p;  // the next literal: the first code start not yet taken
        for (const uint8_t* const stop = p + kStretch; p < stop; p += kBlock) {
            uint64_t high, single;
            block_bits(p, high, single);
            const uint64_t carry = uint64_t(lit > p);
            uint64_t counts = counts_of(high, carry);
#ifdef QV_KEEP_BYTES
            if (kCanKeepBytes && counts != 0 && (counts & ~single) == 0) {
                // Every count delivers its value once: the block is its
                // bytes without the counts (nor a value that opened it).
                dst += keep_bytes(dst, p, ~(counts | carry));
                lit = p + kBlock;
                if (counts >> 63) {  // the value of the last count opens the next block
                    *dst++ = p[kBlock];
                    ++lit;
                }
                continue;
            }
#endif
            emit_block(dst, p, lit, counts);
        }
        p = lit;  // past the value when a count ended the stretch
        out.size = size_t(dst - out.data.get());
    }
    while (end - p >= 2) {
        const size_t left = size_t(end - p);
        const uint8_t* const stop = p + std::min(kStretch, left - 1);
        if (!out.make_room(63 * (kStretch / 2 + 1) + 64)) return 0;
        uint8_t* dst = out.data.get() + out.size;
        // Every code begun before stop has its value before end.
        while (p < stop) {
            const size_t counted = size_t(p[0] + 0x40) >> 8;  // 1 from 0xC0 up
            dst += decode_pair(p, counted, dst);
            p += 1 + counted;
        }
        out.size = size_t(dst - out.data.get());
    }
    if (p == end) return 1;
    // One byte left: a literal, or a count whose value is past the end.
    if (*p >= 0xC0) return 2;
    if (!out.make_room(1)) return 0;
    out.data[out.size++] = *p;
    return 1;
}

size_t encode_line(const LineImage& line, uint8_t* out) {
    return pcx_encode_row(line.row(0), (size_t(line.width_word) + 7) / 8, out);
}

int16_t fail_with(Outcome& why, Fault f, const Result& r) {
    why.fault = f;
    why.file = r.file();
    why.sys_error = r.code();
    why.reason = r.code() ? std::string() : r.reason();
    return 0;
}

int16_t write_mono_header(FileReplacement* file, PcxHeader& header, int32_t width, int32_t height, bool use_template,
                          int planes, Outcome& why) {
    if (use_template) {
        // A template that cannot be opened is no template; one that opens
        // but is no regular file is refused rather than read as zeros or
        // waited for.
        Result opened;
        int t = open_regular_file(kTemplateName, opened);
        if (t < 0 && opened.code() == 0) {
            fail_with(why, Fault::read_template, opened);
            return 0;
        }
        if (t >= 0) {
            // A template shorter than a header replaces only the bytes it has;
            // the rest stay those of the input.
            HeaderBytes bytes = header_bytes(header);
            const int err = read_all(t, bytes.data(), bytes.size()) < 0 ? errno : 0;
            ::close(t);
            if (err) {
                why.fault = Fault::read_template;
                why.sys_error = err;
                why.file = kTemplateName;
                return 0;
            }
            header = parse_header(bytes);
        }
    }
    header.bits_per_pixel = 1;
    header.planes = int8_t(planes);
    header.x_min = 0;
    header.y_min = 0;
    header.x_max = int16_t(width - 1);
    header.y_max = int16_t(height - 1);
    header.h_res = kResolution;
    header.v_res = kResolution;
    header.bytes_per_line = uint16_t((width + 7) >> 3);
    header.palette_info = 1;
    if (file == nullptr) return 1;
    HeaderBytes bytes = header_bytes(header);
    if (Result r = file->write(bytes.data(), bytes.size()); !r) return fail_with(why, Fault::write_result, r);
    return 1;
}

}  // namespace monopix

}  // namespace quaverna
