#include "monopix/pcxstrm.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

#include "fuzz/planted.h"

namespace quaverna {

namespace monopix {

namespace {

uint16_t get_le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

void put_le16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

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

PcxStream::PcxStream(int f)
    : buffer(new (std::nothrow) uint8_t[kStreamBufferSize]), file(f) {
    if (buffer) refill();
}

bool PcxStream::refill() {
    position = 0;
    filled = 0;
    if (at_end) return false;
    ssize_t got;
    do {
        got = ::read(file, buffer.get(), kStreamBufferSize);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        if (got < 0) sys_error = errno;
        at_end = true;
        return false;
    }
    filled = uint16_t(got);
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
        size_t take = std::min<size_t>(n - done, size_t(filled - position));
        std::memcpy(destination + done, &buffer[position], take);
        position = uint16_t(position + take);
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

inline void put_run(uint8_t*& dst, uint8_t v, size_t k) {
    if (k > 8) {
        std::memset(dst, v, k);
    } else {
        for (size_t i = 0; i < k; ++i) dst[i] = v;
    }
    dst += k;
}

// How many bytes a coded byte delivers: its count, or 1 for a literal. A
// table, as the compiler turns the choice into a branch however it is written.
constexpr std::array<uint8_t, 256> kDelivers = [] {
    std::array<uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b) t[size_t(b)] = uint8_t(b >= 0xC0 ? b & 0x3F : 1);
    return t;
}();

// Room a decoded pair may fill after dst: its count is at most 63.
constexpr size_t kRunRoom = 64;

// Decodes the literal or the count-and-value pair at p into dst and moves p
// past it; returns the bytes delivered. No branch on the kind of byte, as a
// busy picture mixes the two too finely for a prediction: 16 copies of the
// value are stored whatever the count (the next pair writes over those past
// the run), and only a longer run stores the rest of its 63. The byte after
// p must be in the buffer and kRunRoom bytes free at dst.
inline size_t decode_pair(const uint8_t*& p, uint8_t* dst) {
    const uint8_t b = p[0];
    const size_t counted = size_t(b + 0x40) >> 8;   // 1 from 0xC0 up
    const size_t k = kDelivers[b];
    const uint8_t v = p[counted];
    std::memset(dst, v, 16);
    if (k > 16) std::memset(dst + 16, v, kRunRoom - 16);
    p += 1 + counted;
    return k;
}

}  // namespace

bool LineDecoder::fill(uint8_t* dst, size_t n) {
    while (n > 0) {
        if (run_left > 0) {
            const size_t k = std::min(run_left, n);
            put_run(dst, run_value, k);
            n -= k;
            run_left -= k;
            continue;
        }
        const uint8_t* p = stream.next();
        const uint8_t* end = stream.limit();
        if (p == end) {
            if (!stream.refill()) return false;
            continue;
        }
        // The bulk of the row, straight into it.
        while (n >= kRunRoom && end - p >= 2) {
            const size_t k = decode_pair(p, dst);
            dst += k;
            n -= k;
        }
        // The row's last bytes through a scratch with room for a whole run
        // at its end; what a run leaves over goes on into the next plane or
        // line.
        if (n > 0 && n < kRunRoom) {
            uint8_t scratch[2 * kRunRoom];
            size_t got = 0;
            while (got < n && end - p >= 2) got += decode_pair(p, scratch + got);
            const size_t k = QV_PLANT_OR(pcx_run, std::min(got, n + 1), std::min(got, n));
            std::memcpy(dst, scratch, k);
            dst += k;
            n -= k;
            if (got > k) {   // only the last pair can pass the end, and it is a run
                run_left = got - k;
                run_value = scratch[got - 1];
            }
        }
        // The block's last byte: a literal, or a count whose value opens the
        // next block.
        if (n > 0 && end - p == 1) {
            const uint8_t b = *p++;
            if (b < 0xC0) {
                *dst++ = b;
                --n;
            } else {
                stream.take_to(p);
                run_value = stream.get_byte();
                if (stream.ended()) return false;
                run_left = b & 0x3F;   // a count of 0 takes its value and delivers nothing
                continue;
            }
        }
        stream.take_to(p);
    }
    return true;
}

bool LineDecoder::next_line(LineImage& line) {
    for (int r = line.planes - 1; r >= 0; --r)
        if (!fill(line.row(r), line.row_bytes)) return false;
    return true;
}

size_t encode_line(const LineImage& line, uint8_t* out) {
    const size_t row_length = (size_t(line.width_word) + 7) / 8;
    const uint8_t* row = line.row(0);
    uint8_t* o = out;
    // Without a branch on the data, which is unforeseeable in busy pictures:
    // the second byte written is either the value after its count or a spare.
    auto emit = [&o](size_t n, uint8_t v) {
        const bool counted = n > 1 || (v & 0xC0) == 0xC0;
        o[0] = counted ? uint8_t(0xC0 | n) : v;
        o[1] = v;
        o += 1 + counted;
    };
    uint8_t v = row[0];
    size_t n = 1;
    for (size_t i = 1; i < row_length; ++i) {
        uint8_t c = row[i];
        if (c == v) {
            if (n == 63) {
                emit(n, v);
                n = 1;
            } else {
                ++n;
            }
        } else {
            emit(n, v);
            v = c;
            n = 1;
        }
    }
    emit(n, v);
    return size_t(o - out);
}

int16_t write_all(int file, const uint8_t* data, size_t n) {
    while (n > 0) {
        ssize_t put = ::write(file, data, n);
        if (put < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        if (put == 0) {   // no progress and no error: treat as a full device
            errno = ENOSPC;
            return 0;
        }
        data += put;
        n -= size_t(put);
    }
    return 1;
}

int16_t write_mono_header(int file, PcxHeader& header, int32_t width, int32_t height,
                          bool use_template, int planes, Outcome& why,
                          const std::string& result_name) {
    if (use_template) {
        int t = ::open(kTemplateName, O_RDONLY | O_CLOEXEC);
        if (t >= 0) {
            // A template shorter than a header replaces only the bytes it has;
            // the rest stay those of the input.
            HeaderBytes bytes = header_bytes(header);
            size_t got = 0;
            int err = 0;
            while (got < bytes.size()) {
                ssize_t r = ::read(t, bytes.data() + got, bytes.size() - got);
                if (r < 0 && errno == EINTR) continue;
                if (r < 0) err = errno;
                if (r <= 0) break;
                got += size_t(r);
            }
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
    if (file < 0) return 1;
    HeaderBytes bytes = header_bytes(header);
    if (!write_all(file, bytes.data(), bytes.size())) {
        why.fault = Fault::write_result;
        why.sys_error = errno;
        why.file = result_name;
        return 0;
    }
    return 1;
}

}  // namespace monopix

}  // namespace quaverna
