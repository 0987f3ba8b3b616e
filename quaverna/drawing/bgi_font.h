#pragma once
// Stroke fonts read from font files, and the three drawing slots under every painter.
#include "quaverna/fileio/language_level.h"
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quaverna/fileio/result.h"

namespace quaverna {

// The three drawing slots through which stroke text (and every primitive of
// the painter) reaches a device. The bodies do nothing, so a bare font or
// painter draws nothing.
class AbstractGraphics {
public:
    virtual ~AbstractGraphics() = default;
    virtual void moveto(int x, int y);
    virtual void lineto(int x, int y);
    // n points as x, y pairs.
    virtual void fillpoly(int n, int* points);
};

// A stroke font read from a font file. All font objects share one image of
// the last file read (at most 16000 bytes): loading a font changes the glyphs
// of every font object. The image lives while any font object does (every
// painter is one): making or destroying one leaves the others their font;
// when the last is gone the image is freed, and the next object made starts
// with no font.
//
// Errors go to qv_error_code (quaverna/drawing/paint.h): 2 file not opened, not read
// or not a valid font, 3 character outside the font, 4 out of memory, 5 text
// drawn with no font loaded.
class BGI_Font : public AbstractGraphics {
public:
    static constexpr std::size_t kBufferSize = 16000;  // longer files are cut here
    static constexpr int kMaxPolyPoints = 128;         // points of one filled outline

    explicit BGI_Font(const char* path = nullptr);
    ~BGI_Font() override;
    BGI_Font(const BGI_Font&) = delete;
    BGI_Font& operator=(const BGI_Font&) = delete;

    // Reads the file (looked up with find_data_file) into the shared image.
    // Sets qv_error_code to 0 on success; a file that fails leaves the font
    // that was loaded before in place.
    void load(const char* path);
    // The same, and says why a font was not loaded: the file, and for a
    // bare name that was found nowhere, every folder searched. Only regular
    // files are read (a pipe or device is refused, never waited on).
    Result load_font(const std::string& path);

    // The shared image as it is now (the font every object draws with), to
    // be put back later with restore_font; empty when no font is loaded.
    class Saved {
        friend class BGI_Font;
        std::shared_ptr<const void> state_;
    };
    static Saved current_font();
    static void restore_font(const Saved& saved);
    // Draws one glyph with its origin at (x, y); returns its scaled advance.
    int draw_char(int x, int y, char c, int vertical);
    // Draws a string with the current justification, measured at the size
    // it is drawn at (mult_x / div_x along the line, the capital height
    // scaled across it); returns the total scaled advance. With no font
    // loaded it draws nothing and sets qv_error_code to QV_NO_FONT.
    int outtextxy(int x, int y, const char* text, int vertical);
    // outtextxy, saying what went wrong: a failure when no font is loaded
    // (nothing drawn) or when characters outside the font were left out.
    Result draw_text(int x, int y, const std::string& text, int vertical = 0);
    // Sum of the unscaled widths; characters outside the font count 0.
    int gettextwidth(const char* text);
    // The width the text is drawn at: the sum of the advances outtextxy
    // moves by (each width times mult_x / div_x, truncated).
    int gettextwidth_scaled(const char* text);
    // True when the shared image holds a font that this object can draw.
    bool font_loaded();

    int hjust = 0;  // 0 left, 1 centre, 2 right
    int vjust = 0;  // 0 baseline at y, 1 centre, 2 top
    int16_t header_size = 0;
    int16_t data_size = 0;
    uint8_t nchars = 0;
    uint8_t first_char = 0;
    int16_t strokes_offset = 0;
    uint8_t scan_flag = 0;  // non-zero: a filled font
    int8_t top = 0;
    int8_t baseline = 0;
    int8_t bottom = 0;
    // Positions of the three tables inside the shared image.
    std::size_t offsets = 0;  // nchars little-endian 16-bit words
    std::size_t widths = 0;   // nchars bytes
    std::size_t strokes = 0;  // stroke data; glyph offsets count from here
    std::vector<int> poly;    // the collected points of a filled glyph
    // Text scale: x by mult_x / div_x, y by mult_y / div_y. A divisor of 0
    // is taken as 1.
    uint8_t mult_x = 1;
    uint8_t mult_y = 1;
    uint8_t div_x = 1;
    uint8_t div_y = 1;

private:
    // Brings the members above in step with the shared image, which another
    // object may have loaded or discarded since this one last looked.
    bool sync();
    int text_width(const char* text, int mult, int div);
    uint64_t seen_generation_ = 0;
};

}  // namespace quaverna
