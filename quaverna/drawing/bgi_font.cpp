#include "quaverna/drawing/bgi_font.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <string>

#include "quaverna/drawing/paint.h"
#include "quaverna/fileio/fdio.h"
#include "quaverna/fileio/planted_fault.h"
#include "quaverna/fileio/readfile.h"
#include "quaverna/platform/datafile.h"

namespace quaverna {

void AbstractGraphics::moveto(int, int) {}
void AbstractGraphics::lineto(int, int) {}
void AbstractGraphics::fillpoly(int, int*) {}

namespace {

constexpr uint8_t kPrologueEnd = 0x1A;
constexpr uint8_t kFontHeader = 0x2B;  // '+'

// What a font file says, with its tables as positions in the image. Only
// layouts that passed every bounds check are ever stored.
struct Layout {
    int16_t header_size = 0;
    int16_t data_size = 0;
    uint8_t nchars = 0;
    uint8_t first_char = 0;
    int16_t strokes_offset = 0;
    uint8_t scan_flag = 0;
    int8_t top = 0, baseline = 0, bottom = 0;
    std::size_t offsets = 0, widths = 0, strokes = 0;
};

struct SharedFont {
    std::shared_ptr<const std::vector<uint8_t>> image;  // null: no font
    Layout layout;
    uint64_t generation = 1;  // changes whenever the image is replaced or discarded
    long live_fonts = 0;      // font objects (every painter is one) in existence
};

SharedFont& shared() {
    static SharedFont font;
    return font;
}

void discard_shared_font() {
    shared().image.reset();
    shared().layout = Layout{};
    ++shared().generation;
}

int le16(const std::vector<uint8_t>& b, std::size_t at) { return b[at] | b[at + 1] << 8; }

// Every read stays inside the bytes read; a glyph whose strokes run off the
// end is a broken file, found here rather than while drawing.
bool parse(const std::vector<uint8_t>& b, Layout& out) {
    const std::size_t n = b.size();
    std::size_t i = 0;
    while (i < n && b[i] != kPrologueEnd) ++i;
    if (i + 8 >= n) return false;
    out.header_size = int16_t(le16(b, i + 1));
    out.data_size = int16_t(le16(b, i + 7));
    std::size_t j = i + 13;
    while (j < n && b[j] != kFontHeader) ++j;
    if (j + 10 >= n) return false;
    out.nchars = b[j + 1];
    out.first_char = b[j + 4];
    out.strokes_offset = int16_t(le16(b, j + 5));
    out.scan_flag = b[j + 7];
    out.top = int8_t(b[j + 8]);
    out.baseline = int8_t(b[j + 9]);
    out.bottom = int8_t(b[j + 10]);
    out.offsets = j + 16;
    out.widths = out.offsets + 2 * std::size_t(out.nchars);
    out.strokes = out.offsets + 3 * std::size_t(out.nchars);
    if (out.strokes > n) return false;
    for (int c = 0; c < out.nchars; ++c) {
        std::size_t p = out.strokes + std::size_t(le16(b, out.offsets + 2 * c));
        for (;; p += 2) {
            // Planted fault font_stroke: the walk reads one byte past the font.
            if (QV_PLANT_OR(font_stroke, p > n, p + 1 >= n)) return false;
            if ((b[p] & 0x80) == 0) break;
        }
    }
    return true;
}

int divisor(uint8_t d) { return d == 0 ? 1 : d; }

int clamp_int(int64_t v) { return int(sat16(v)); }

}  // namespace

// The image lives while any font object does: a painter made or destroyed
// leaves the others their font, and the last one gone frees it, so a
// program that makes its painters afresh starts each time with no font.
BGI_Font::BGI_Font(const char* path) : poly(2 * kMaxPolyPoints, 0) {
    ++shared().live_fonts;
    if (path != nullptr) load(path);
}

BGI_Font::~BGI_Font() {
    if (--shared().live_fonts == 0) discard_shared_font();
}

namespace {

// Reads at most limit bytes of an open descriptor; false on a read error.
bool read_up_to(int fd, std::vector<uint8_t>& bytes, std::size_t limit) {
    bytes.resize(limit);
    const ssize_t got = read_all(fd, bytes.data(), limit);
    if (got < 0) return false;
    bytes.resize(std::size_t(got));
    return true;
}

std::string not_found_reason(const std::string& path) {
    const std::vector<std::string> folders = data_search_folders(path);
    if (folders.empty()) return "no such font file";
    std::string reason = "font not found; looked in";
    for (std::size_t i = 0; i < folders.size(); ++i) reason += (i == 0 ? " " : ", ") + folders[i];
    return reason;
}

struct FontState {
    std::shared_ptr<const std::vector<uint8_t>> image;
    Layout layout;
};

}  // namespace

void BGI_Font::load(const char* path) {
    if (path == nullptr) {
        qv_error_code = QV_FONT_NOT_READ;
        return;
    }
    load_font(path);
}

Result BGI_Font::load_font(const std::string& path) {
    qv_error_code = QV_NO_ERROR;
    const std::string name = find_data_file(path);
    // Only a regular file is read, and a pipe with no writer does not hold
    // the caller here.
    Result opened;
    const int fd = open_regular_file(name, opened);
    if (fd < 0) {
        qv_error_code = QV_FONT_NOT_READ;
        if (opened.code() == ENOENT) return Result::failure(path, not_found_reason(path));
        if (opened.code() != 0) return opened;
        return Result::failure(name, "not a regular file, not read as a font");
    }
    std::shared_ptr<std::vector<uint8_t>> image;
    try {
        image = std::make_shared<std::vector<uint8_t>>();
        image->resize(kBufferSize);  // taken whole here, so a refusal is caught here
    } catch (const std::bad_alloc&) {
        ::close(fd);
        qv_error_code = QV_OUT_OF_MEMORY;
        return Result::failure(name, "out of memory for the font");
    }
    const bool read_ok = read_up_to(fd, *image, kBufferSize);
    const int err = errno;
    ::close(fd);
    if (!read_ok) {
        qv_error_code = QV_FONT_NOT_READ;
        return Result::from_errno(name, err);
    }
    Layout layout;
    if (!parse(*image, layout)) {
        // The font loaded before stays usable.
        qv_error_code = QV_FONT_NOT_READ;
        return Result::failure(name, "not a stroke font file");
    }
    SharedFont& s = shared();
    s.image = std::move(image);
    s.layout = layout;
    ++s.generation;
    sync();
    return Result();
}

BGI_Font::Saved BGI_Font::current_font() {
    Saved saved;
    if (shared().image != nullptr)
        saved.state_ = std::make_shared<FontState>(FontState{shared().image, shared().layout});
    return saved;
}

void BGI_Font::restore_font(const Saved& saved) {
    const auto* state = static_cast<const FontState*>(saved.state_.get());
    SharedFont& s = shared();
    if (state == nullptr) {
        s.image.reset();
        s.layout = Layout{};
    } else {
        s.image = state->image;
        s.layout = state->layout;
    }
    ++s.generation;
}

bool BGI_Font::sync() {
    const SharedFont& s = shared();
    if (seen_generation_ != s.generation) {
        const Layout& l = s.layout;
        header_size = l.header_size;
        data_size = l.data_size;
        nchars = l.nchars;
        first_char = l.first_char;
        strokes_offset = l.strokes_offset;
        scan_flag = l.scan_flag;
        top = l.top;
        baseline = l.baseline;
        bottom = l.bottom;
        offsets = l.offsets;
        widths = l.widths;
        strokes = l.strokes;
        seen_generation_ = s.generation;
    }
    return s.image != nullptr;
}

bool BGI_Font::font_loaded() { return sync(); }

int BGI_Font::draw_char(int x, int y, char c, int vertical) {
    sync();
    // The shared layout, not the public members, bounds every read; holding
    // the image keeps it alive even if a slot below loads another font.
    const std::shared_ptr<const std::vector<uint8_t>> image = shared().image;
    const Layout l = shared().layout;
    const int code = uint8_t(c);
    if (image == nullptr) {
        qv_error_code = QV_NO_FONT;
        return 0;
    }
    if (code < l.first_char || code >= l.first_char + l.nchars) {
        qv_error_code = QV_CHAR_OUTSIDE_FONT;
        return 0;
    }
    const std::vector<uint8_t>& b = *image;
    const int index = code - l.first_char;
    const int mx = mult_x, dx = divisor(div_x), my = mult_y, dy = divisor(div_y);
    const int32_t ox = sat16(x), oy = sat16(y);
    moveto(ox, oy);
    int count = 0;
    for (std::size_t p = l.strokes + le16(b, l.offsets + 2 * index); p + 1 < b.size(); p += 2) {
        if ((b[p] & 0x80) == 0) break;
        const int x7 = b[p] & 0x7F;
        const int y7 = (b[p + 1] & 0x40) ? (b[p + 1] & 0x7F) - 128 : (b[p + 1] & 0x7F);
        const bool draw = (b[p + 1] & 0x80) != 0;
        int px, py;
        if (vertical == 0) {
            px = sat16(ox + x7 * mx / dx);
            py = sat16(oy - y7 * my / dy);
        } else {
            // Turned 90 degrees counter-clockwise; the x scale goes with the
            // glyph's y and the y scale with its x, as text always did.
            px = sat16(ox - y7 * mx / dx);
            py = sat16(oy - x7 * my / dy);
        }
        if (draw) {
            if (l.scan_flag == 0) {
                lineto(px, py);
            } else if (count < kMaxPolyPoints) {
                // Points beyond 128 in one outline are dropped: the outline is
                // filled with its first 128 points.
                poly[2 * count] = px;
                poly[2 * count + 1] = py;
                ++count;
            }
        } else if (l.scan_flag != 0 && count > 0) {
            fillpoly(count, poly.data());
            count = 0;
        } else {
            moveto(px, py);
        }
    }
    if (l.scan_flag != 0 && count > 0) fillpoly(count, poly.data());
    return b[l.widths + index] * mx / dx;
}

int BGI_Font::gettextwidth(const char* text) { return text_width(text, 1, 1); }

int BGI_Font::gettextwidth_scaled(const char* text) { return text_width(text, mult_x, divisor(div_x)); }

int BGI_Font::text_width(const char* text, int mult, int div) {
    if (text == nullptr || !sync()) return 0;
    const std::vector<uint8_t>& b = *shared().image;
    const Layout& l = shared().layout;
    int64_t w = 0;
    for (const char* t = text; *t != '\0'; ++t) {
        const int code = uint8_t(*t);
        // Each advance truncated as draw_char returns it.
        if (code >= l.first_char && code < l.first_char + l.nchars) w += b[l.widths + code - l.first_char] * mult / div;
    }
    return w > INT32_MAX ? INT32_MAX : int(w);
}

Result BGI_Font::draw_text(int x, int y, const std::string& text, int vertical) {
    if (!font_loaded()) {
        qv_error_code = QV_NO_FONT;
        return Result::failure("", "no font loaded, the text was not drawn (load_font first)");
    }
    qv_error_code = QV_NO_ERROR;
    outtextxy(x, y, text.c_str(), vertical);
    if (qv_error_code == QV_CHAR_OUTSIDE_FONT)
        return Result::failure("", "characters outside the font were left out of the text");
    return Result();
}

int BGI_Font::outtextxy(int x, int y, const char* text, int vertical) {
    if (text == nullptr) return 0;
    if (!sync()) {
        // Nothing can be drawn: said once for the whole text.
        if (*text != '\0') qv_error_code = QV_NO_FONT;
        return 0;
    }
    // Justified by the size the text is drawn at. A turned glyph takes the
    // x scale across the line and the advance along it.
    const int64_t across = vertical == 0 ? int64_t(mult_y) * shared().layout.top / divisor(div_y)
                                         : int64_t(mult_x) * shared().layout.top / divisor(div_x);
    const int64_t voff = across * vjust / 2;
    const int64_t w = gettextwidth_scaled(text);
    const int64_t shift = hjust == 1 ? w / 2 : hjust == 2 ? w : 0;
    int64_t sum = 0;
    for (const char* t = text; *t != '\0'; ++t) {
        if (vertical == 0) sum += draw_char(clamp_int(x - shift + sum), clamp_int(y + voff), *t, 0);
        else sum += draw_char(clamp_int(x + voff), clamp_int(y + shift - sum), *t, vertical);
    }
    return sum > INT32_MAX ? INT32_MAX : int(sum);
}

}  // namespace quaverna
