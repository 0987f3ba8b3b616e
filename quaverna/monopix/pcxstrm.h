#pragma once
// What the converter knows of the PCX format: the 128-byte header, the
// buffered input stream, the run-length decoder of input lines and the
// encoder of output lines, and the writer of the 1-bit header.
//
// Routines return 1 for success and 0 for failure and print nothing; a failure
// leaves its cause in an Outcome, which only the main flow turns into text.
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

#include "quaverna/fileio/replace.h"

namespace quaverna {

namespace monopix {

enum class Fault : uint8_t {
    none,
    same_name,  // source and result are one name (pcx_to_mono reads and writes no file)
    open_source,
    read_source,    // the system reported an error while reading
    header_short,   // fewer than 128 bytes
    bad_depth,      // not 4 planes of 1 bit per pixel
    bad_size,       // width or height below 1
    too_large,      // width or height that the written header cannot hold
    short_rows,     // bytes_per_line shorter than the width needs
    truncated,      // the data ends before the last line
    read_template,  // "color.sys" is there but cannot be read
    create_result,
    write_result,
    replace_result,  // the finished temporary could not be renamed over the result
    no_memory,
};

struct Outcome {
    Fault fault = Fault::none;
    int sys_error = 0;   // errno of the failed call, 0 when the cause is the data
    std::string reason;  // the system's reason as text, where no errno is kept
    std::string file;    // the file the fault concerns
    long detail = 0;     // numbers for the message (planes and bits, lines decoded and
    long detail2 = 0;    // wanted, bytes per line given and needed ...)
};

constexpr size_t kHeaderSize = 128;
// Input is read in blocks of this size: large enough that the reads cost
// nothing beside the decoding, small enough to stay in the cache.
constexpr size_t kStreamBufferSize = 128 * 1024;
constexpr const char* kTemplateName = "color.sys";

// The header as stored, field by field at these offsets (little-endian).
struct PcxHeader {
    uint8_t manufacturer = 0;           // 0
    uint8_t version = 0;                // 1
    uint8_t encoding = 0;               // 2
    uint8_t bits_per_pixel = 0;         // 3
    int16_t x_min = 0;                  // 4
    int16_t y_min = 0;                  // 6
    int16_t x_max = 0;                  // 8
    int16_t y_max = 0;                  // 10
    uint16_t h_res = 0;                 // 12
    uint16_t v_res = 0;                 // 14
    std::array<uint8_t, 48> palette{};  // 16: sixteen red-green-blue triples
    uint8_t reserved = 0;               // 64
    int8_t planes = 0;                  // 65
    uint16_t bytes_per_line = 0;        // 66
    uint16_t palette_info = 0;          // 68
    std::array<uint8_t, 58> filler{};   // 70
};

using HeaderBytes = std::array<uint8_t, kHeaderSize>;

PcxHeader parse_header(const HeaderBytes& bytes);
HeaderBytes header_bytes(const PcxHeader& h);

// Reads the open source file (a descriptor it does not close) in blocks of
// kStreamBufferSize bytes, or of the size given. Unlike a bare block buffer it knows how many bytes the last
// refill brought, so the end of the file is seen and never papered over with
// bytes delivered a second time.
class PcxStream {
public:
    explicit PcxStream(int file, size_t block = kStreamBufferSize);
    ~PcxStream();
    PcxStream(const PcxStream&) = delete;
    PcxStream& operator=(const PcxStream&) = delete;

    bool ok() const { return buffer != nullptr; }  // false when the buffer could not be had
    // At the end of the data (or after a read error) get_byte delivers 0 and
    // sets ended(); the decoder checks it once per byte pair it takes.
    bool ended() const { return at_end; }
    int read_error() const { return sys_error; }

    uint8_t get_byte() {
        if (position < filled) return buffer[position++];
        return refill_and_get();
    }
    // Copies up to n bytes; returns how many there were.
    size_t read(uint8_t* destination, size_t n);

    // The bytes buffered and not yet delivered, for a reader that takes many
    // at a time; it reports how far it got with take_to.
    const uint8_t* next() const { return &buffer[position]; }
    const uint8_t* limit() const { return &buffer[filled]; }
    void take_to(const uint8_t* p) { position = size_t(p - buffer.get()); }
    // Reads the next block; false at the end of the data.
    bool refill();

    // From now on a thread of the stream reads each next block while the
    // one before is being decoded; false, and blocks read as before, when
    // no thread or buffer could be had.
    bool read_ahead();

private:
    uint8_t refill_and_get();
    ssize_t read_block(uint8_t* into, int& err);
    void read_blocks();

    // The block being read ahead, handed over by refill.
    struct Ahead {
        std::unique_ptr<uint8_t[]> spare;
        std::thread reader;
        std::mutex mutex;
        std::condition_variable changed;
        bool wanted = false, ready = false, stop = false;
        ssize_t got = 0;
        int err = 0;
    };
    std::unique_ptr<Ahead> ahead;

    std::unique_ptr<uint8_t[]> buffer;
    size_t position = 0;  // next byte to deliver, 0 to block
    int file;
    size_t block;
    size_t filled = 0;  // bytes the last refill brought
    bool at_end = false;
    int sys_error = 0;
};

// 1 when 128 bytes were there; 0 with header_short or read_source otherwise.
int16_t read_pcx_header(PcxStream& stream, PcxHeader& header, Outcome& why);

// The one-row image the pixel operations work on: the first word is the row
// width in pixels minus 1 (the width rounded up to a multiple of 8), the
// second the number of rows minus 1 (always 0); file plane k lies in row
// planes - 1 - k, so the file's last plane is row 0, where the output row is
// built.
struct LineImage {
    uint16_t width_word = 0;
    uint16_t rows_word = 0;
    uint16_t planes = 0;
    uint16_t row_bytes = 0;     // L, the input's bytes_per_line
    std::vector<uint8_t> rows;  // planes * row_bytes bytes

    uint8_t* row(int r) { return rows.data() + size_t(r) * row_bytes; }
    const uint8_t* row(int r) const { return rows.data() + size_t(r) * row_bytes; }
};

// Run-length decoder of the input. Runs go on across planes and lines, so
// it decodes the data as one stream into a buffer of its own a little longer
// than a line and keeps what it decoded past the line's end for the next.
class LineDecoder {
public:
    explicit LineDecoder(PcxStream& s) : stream(s) {}
    // Fills every plane row of the line; false when the data ran out first.
    bool next_line(LineImage& line);

private:
    bool decode(size_t need);

    PcxStream& stream;
    std::vector<uint8_t> buffer;  // the line in file order, then what follows it
    size_t have = 0;              // bytes decoded in buffer
};

// Decoded bytes of one piece of the data, in a block that grows as needed
// and is never cleared: only the first `size` bytes mean anything.
struct DecodedBytes {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
    size_t capacity = 0;
    // Room for n more bytes past size; false when it cannot be had.
    bool make_room(size_t n);
};

// Every byte below 0xC0 ends a code (a literal, or the value after a
// count), so the byte after one begins a code whatever came before. The
// first such place from `from` on in data[0, n) (from itself when the byte
// before it is below 0xC0); n when there is none. Where data[0] begins a
// code, the codes begun here are the data's own codes from here on.
size_t code_start_from(const uint8_t* data, size_t from, size_t n);

// Decodes the codes of [p, end), which begins with a code, appending what
// they deliver to out. Returns 1 when every code was whole, 2 when the last
// byte is a count whose value lies past end (nothing of it delivered), 0
// when out could not grow.
int decode_codes(const uint8_t* p, const uint8_t* end, DecodedBytes& out);

// Encodes the output row at the start of row 0 into out (at least twice the
// row length) with the toolkit's PCX row code; returns the number of bytes
// placed.
size_t encode_line(const LineImage& line, uint8_t* out);

// Replaces the header by the template (when asked and "color.sys" opens in the
// current directory) and sets the fields of a 1-bit picture; writes the 128
// bytes when a file is given, only fills the record when it is null. A
// "color.sys" that is there but is no regular file (a folder, a pipe, a
// device) or cannot be read is a failure, read_template.
int16_t write_mono_header(FileReplacement* file, PcxHeader& header, int32_t width, int32_t height, bool use_template,
                          int planes, Outcome& why);

// The fault f, with the file and the system's reason of a failed Result.
int16_t fail_with(Outcome& why, Fault f, const Result& r);

}  // namespace monopix

}  // namespace quaverna
