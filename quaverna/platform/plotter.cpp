/*
 * Records drawing calls together with the pen, fill and line state in force, and turns the record
 * into pen strokes in millimetres when plot() is called. PageMaker replays the items twice. A
 * rough pass without hatching finds which polygon serves as the page and how far the drawing
 * reaches, and that fixes the scale. The full pass, with the pen's width now known in device
 * units, adds hatching and wide lines. A pen cannot paint over ink, so in both passes a polygon
 * cuts away the pieces beneath it. The survivors are joined, ordered pen by pen and mapped to the
 * page.
 */
#include "quaverna/platform/plotter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#include "quaverna/platform/palette.h"
#include "quaverna/platform/screen16.h"

namespace quaverna {

// One recorded call with its own copy of the drawing state, so that a later setcolor or
// setlinestyle does not change what was drawn before it.
struct Plotter::Item {
    enum Kind { kLine, kPolygon, kDot };
    Kind kind = kLine;
    // Lines of lineto calls restart their dash pattern at every segment;
    // a polyline of the canvas runs its dashes on along the whole line.
    bool dash_per_segment = true;
    std::vector<int> points;  // x, y pairs, device coordinates
    Colour pen, fill;
    int fill_style = 1;
    int line_width = 1;
    int line_style = 0;
};

namespace {

// The classic graphics library's pattern numbers (Screen16) and the
// canvas's hatch and pen numbers.
enum CanvasHatch {
    kCanvasHorizontal = 0,
    // canvas_hatches has no case for this one: it takes the default there, the dense fill, as does
    // any number not listed.
    kCanvasSolid = 1,
    kCanvasForward,
    kCanvasBackward,
    kCanvasCross,
    kCanvasDiagonalCross
};
enum CanvasPen {
    kCanvasPenSolid,
    kCanvasPenDash,
    kCanvasPenDot,
    kCanvasPenDashDot,
    kCanvasPenDashDotDot,
    kCanvasPenNull
};

// The masks of the screen's line styles; bit 15 is the first pixel. The
// user style gets the pattern 1 that the device layer passes.
constexpr uint16_t kScreenMask[5] = {0xFFFF, 0xCCCC, 0xFC78, 0xF8F8, 0x0001};

// Swaps the outer bytes and leaves the middle one: 0x0000FF becomes 0xFF0000.
uint32_t bgr_to_rgb(uint32_t bgr) { return (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF); }

// sqrt(x^2 + y^2), without std::hypot's care for huge values that device
// coordinates never reach, which costs it much of its speed.
inline double length_of(double x, double y) { return std::sqrt(x * x + y * y); }

// A background colour in the visibility raster, or ink of some fill.
constexpr uint32_t kInked = 0xFF000000u;

// Starts inside out, so that the first point added becomes both corners. A box of a single point
// has no size but is not empty.
struct Box {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    bool empty() const { return x0 > x1; }
    void add(PlotXY p) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    void add(const Box& b) {
        // The corners of an empty box are at plus and minus 1e300 and would blow this one up to
        // everything.
        if (b.empty()) return;
        add(PlotXY{b.x0, b.y0});
        add(PlotXY{b.x1, b.y1});
    }
    bool overlaps(const Box& b) const { return !(b.x0 > x1 || b.x1 < x0 || b.y0 > y1 || b.y1 < y0); }
};

// One family of parallel hatch lines: the lines a x + b y = c for c =
// period k + offset, each drawn as up to `band` strokes side by side (c,
// offset and band in the units of a x + b y). Or a lattice of dots.
struct Hatch {
    double a = 0, b = 1;
    double period = 1, offset = 0, band = 1;
    // For a dense fill the direction and the period stored here are not used: hatch() sets them
    // from the polygon's long axis and the pen's width.
    bool dense = false;  // period: the pen's width
    // dots: x = period_x i + dx, y = period_y j + dy for each (dx, dy)
    bool dots = false;
    int period_x = 1, period_y = 1;
    std::vector<std::pair<int, int>> residues;
};

// The pixel patterns of the screen written as line families. For instance lines(1, 1, 8, 6, 3) is
// the band x + y = 5, 6, 7 in every eight, and lines(0, 1, 4, 0.5, 2) the rows 0 and 1 in every
// four, with the middle of the band at 0.5.
std::vector<Hatch> screen_hatches(int pattern) {
    auto lines = [](double a, double b, double period, double offset, double band) {
        Hatch h;
        h.a = a;
        h.b = b;
        h.period = period;
        h.offset = offset;
        h.band = band;
        return h;
    };
    auto dots = [](int px, int py, std::vector<std::pair<int, int>> r) {
        Hatch h;
        h.dots = true;
        h.period_x = px;
        h.period_y = py;
        h.residues = std::move(r);
        return h;
    };
    Hatch dense;
    dense.dense = true;
    switch (pattern) {
    // No families means no hatching, but polygon() still cuts away what lies under the shape.
    case kEmptyFill: return {};
    case kLineFill: return {lines(0, 1, 4, 0.5, 2)};
    case kLtSlashFill: return {lines(1, 1, 8, 7, 1)};
    case kSlashFill: return {lines(1, 1, 8, 6, 3)};
    case kBkSlashFill: return {lines(1, -1, 8, 1, 3)};
    case kLtBkSlashFill: return {lines(1, -1, 8, 0, 1)};
    case kHatchFill: return {lines(0, 1, 4, 0, 1), lines(1, 0, 4, 0, 1)};
    case kXHatchFill: return {lines(1, -1, 8, 0, 1), lines(1, 1, 8, 7, 1)};
    // A line on every row. Where the pen is wider than one unit, hatch() spreads these lines out.
    case kInterleaveFill: return {lines(0, 1, 1, 0, 1)};
    case kWideDotFill: return {dots(8, 4, {{0, 0}, {4, 2}})};
    case kCloseDotFill: return {dots(4, 4, {{0, 0}, {2, 2}})};
    // Every pattern without a case of its own counts as solid, and solid() goes by this when
    // find_page looks for a page.
    default: return {dense};
    }
}

// With offset 0 and a period of 8 the lines are counted from the device's origin and not from the
// polygon, so the hatching of two shapes side by side runs on from one to the other.
std::vector<Hatch> canvas_hatches(int style) {
    auto lines = [](double a, double b) {
        Hatch h;
        h.a = a;
        h.b = b;
        h.period = 8;
        return h;
    };
    Hatch dense;
    dense.dense = true;
    switch (style) {
    case kCanvasHorizontal: return {lines(0, 1)};
    case kCanvasForward: return {lines(1, -1)};
    case kCanvasBackward: return {lines(1, 1)};
    case kCanvasCross: return {lines(0, 1), lines(1, 0)};
    case kCanvasDiagonalCross: return {lines(1, -1), lines(1, 1)};
    default: return {dense};
    }
}

// A polygon with its edges sorted into horizontal bands, for the inside
// test and the crossings of a segment.
class PolyIndex {
public:
    // The last point is joined back to the first. Edges of no length are left out, so a ring that
    // repeats its first point at the end gives the same edges as one that does not.
    explicit PolyIndex(const std::vector<int>& pts) {
        const size_t n = pts.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            const PlotXY a{double(pts[2 * i]), double(pts[2 * i + 1])}, b{double(pts[2 * j]), double(pts[2 * j + 1])};
            if (a.x == b.x && a.y == b.y) continue;
            edges.push_back({a, b});
            box.add(a);
            box.add(b);
        }
        if (edges.empty()) return;
        // About four edges to a band: 100 edges give 25 bands, and 512 is the most.
        bands_ = std::clamp(int(edges.size() / 4), 1, 512);
        // A polygon that is flat in y would give a height of 0, by which band() divides.
        band_h_ = std::max((box.y1 - box.y0) / bands_, 1e-9);
        index_.assign(size_t(bands_), {});
        for (size_t e = 0; e < edges.size(); ++e) {
            const int lo = band(std::min(edges[e].a.y, edges[e].b.y));
            const int hi = band(std::max(edges[e].a.y, edges[e].b.y));
            // An edge goes into every band it spans, so a look into one band misses none. The
            // price is that a walk over several bands meets it more than once, which crossings()
            // deals with by its stamps.
            for (int k = lo; k <= hi; ++k) index_[size_t(k)].push_back(int(e));
        }
        stamp_.assign(edges.size(), 0);
    }

    // To be asked before crossings() or inside() is used: without edges no bands are built, and
    // crossings() would index an empty list.
    bool ok() const { return edges.size() >= 2; }

    // Even-odd.
    bool inside(PlotXY p) const {
        // Most points of a large drawing end here. The test also means that band() below gets a y
        // within the polygon's own range.
        if (p.x < box.x0 || p.x > box.x1 || p.y < box.y0 || p.y > box.y1) return false;
        bool in = false;
        for (int e : index_[size_t(band(p.y))]) {
            const PlotXY a = edges[size_t(e)].a, b = edges[size_t(e)].b;
            // An edge counts when one end is above p.y and the other is not. A corner shared by
            // two edges is thus not counted twice on the way through, and level edges drop out
            // before the division below.
            if ((a.y > p.y) == (b.y > p.y)) continue;
            const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
            // Counts the edges to the right of the point. In a square from 0 to 10 the point (5,
            // 5) has only the side at x = 10 to its right, so the flag flips once and the point is
            // inside.
            if (x > p.x) in = !in;
        }
        return in;
    }

    // The parameters (0 ... 1) where the segment p -> q crosses an edge.
    void crossings(PlotXY p, PlotXY q, std::vector<double>& ts) {
        // A new number for this call marks the edges already tested, which saves clearing the
        // whole array each time.
        ++now_;
        const PlotXY d{q.x - p.x, q.y - p.y};
        const int lo = band(std::min(p.y, q.y)), hi = band(std::max(p.y, q.y));
        for (int k = lo; k <= hi; ++k) {
            for (int e : index_[size_t(k)]) {
                if (stamp_[size_t(e)] == now_) continue;
                stamp_[size_t(e)] = now_;
                const PlotXY a = edges[size_t(e)].a, b = edges[size_t(e)].b;
                if (std::max(a.x, b.x) < std::min(p.x, q.x) || std::min(a.x, b.x) > std::max(p.x, q.x)) continue;
                const PlotXY f{b.x - a.x, b.y - a.y};
                const double den = d.x * f.y - d.y * f.x;
                // Parallel edges give no crossing, not even one that lies along the segment.
                if (den == 0) continue;
                const double t = ((a.x - p.x) * f.y - (a.y - p.y) * f.x) / den;
                const double u = ((a.x - p.x) * d.y - (a.y - p.y) * d.x) / den;
                // The segment's own ends are left out: hide_under adds 0 and 1 itself, and zigzag
                // takes an empty list to mean a free way. The ends of an edge do count, so a way
                // through a corner may be listed twice.
                if (t > 0 && t < 1 && u >= 0 && u <= 1) ts.push_back(t);
            }
        }
    }

    struct Edge {
        PlotXY a, b;
    };
    std::vector<Edge> edges;
    Box box;

private:
    // The clamp puts the largest y, which would fall one band too far, into the last band.
    int band(double y) const { return std::clamp(int((y - box.y0) / band_h_), 0, bands_ - 1); }
    int bands_ = 1;
    double band_h_ = 1;
    std::vector<std::vector<int>> index_;
    std::vector<unsigned> stamp_;
    unsigned now_ = 0;
};

// The page made from the kept calls, in device coordinates.
class PageMaker {
public:
    // A piece of a stroke that is still to be drawn, or was hidden.
    struct Piece {
        PlotXY a, b;  // a == b: a dot
        // The index into items_ and the count of the stroke within that item. Together with t0
        // they give the drawing order back after cut pieces have been appended at the end of the
        // list.
        uint32_t item, seq;
        float t0, t1;  // where it lies on the line it was cut from
        int pen;
        // Hidden pieces are marked and stay in the list, because the cells refer to pieces by
        // index.
        bool alive;
        bool hatch;  // of a fill: later strokes cut it back around them
    };

    PageMaker(const std::vector<Plotter::Item>& items, int width, int height, PlotterRules rules)
        : items_(items), w_(width), h_(height), rules_(rules) {
        // Pixel centres lie on whole coordinates, so the device reaches half a unit beyond its
        // first and last pixel.
        frame_ = {-0.5, -0.5, w_ - 0.5, h_ - 0.5};
        // Cells are at least 8 units wide, and larger once the device passes 2048: one of 4096
        // units gets cells of 16, which keeps the grid to about 256 cells a side.
        cell_ = std::max(8.0, std::ceil(std::max(w_, h_) / 256.0));
        gx_ = int(std::ceil(w_ / cell_)) + 1;
        gy_ = int(std::ceil(h_ / cell_)) + 1;
        // The raster holds at most 4096 cells a side. A device 16384 units wide gets one cell for
        // 4 by 4 units, a smaller one up to 4096 a cell for each unit.
        rs_ = std::max(1, int(std::ceil(std::max(w_, h_) / 4096.0)));
        rw_ = (w_ + rs_ - 1) / rs_;
        rh_ = (h_ + rs_ - 1) / rs_;
        ground_ = rules_ == PlotterRules::screen ? kEgaColours[0] : 0xFFFFFF;
        // The pens: the palette, then the RGB colours in the order of first use.
        for (const Plotter::Item& it : items_) {
            // Every colour gets its pen here, before any drawing. The passes call the const
            // pen_index and use its answer as it is, so it must find each colour and not return
            // -1.
            pen_of(it.pen);
            if (it.kind == Plotter::Item::kPolygon) pen_of(it.fill);
        }
    }

    // The first pass: no hatching and no wide strokes, to find the page and
    // the drawing's extent.
    void rough() { run(0, -1, 1, false); }
    // The second: everything, from the page on.
    void full(int page, double pen_units) {
        // run() resets the grid and the raster but not this list. Pieces left over from the rough
        // pass would still be alive and come out of strokes() a second time.
        pieces_.clear();
        // Items before the page are skipped altogether, as find_page chose a page under which
        // nothing of them survives.
        run(page < 0 ? 0 : size_t(page), page, pen_units, true);
    }

    // The page: the last solid fill over half the device or more that hides
    // all that was drawn before it and lies under all that is drawn after
    // it (something is); -1 when there is none.
    int find_page() const {
        const size_t n = items_.size();
        std::vector<Box> ink(n);
        std::vector<char> any(n, 0);
        for (const Piece& p : pieces_) {
            if (!p.alive) continue;
            ink[p.item].add(p.a);
            ink[p.item].add(p.b);
            any[p.item] = 1;
        }
        // The rough pass makes no hatching, so the extent of a fill that will leave ink has to be
        // added from its outline.
        for (size_t i = 0; i < n; ++i)
            if (items_[i].kind == Plotter::Item::kPolygon && hatched(i, ground_)) ink[i].add(frame_box(i));
        std::vector<char> seen_before(n + 1, 0);  // something survives before item i
        for (size_t i = 0; i < n; ++i) seen_before[i + 1] = seen_before[i] || any[i];
        Box after;
        int page = -1;
        // From the last item back to the first, so that `after` holds the extent of what comes
        // later than item k. The first polygon to pass all the tests is therefore the last such
        // fill in drawing order.
        for (size_t k = n; k-- > 0;) {
            const Plotter::Item& it = items_[k];
            if (page < 0 && it.kind == Plotter::Item::kPolygon && solid(it) && !seen_before[k] && !after.empty() &&
                large(k) && covers(it, after))
                page = int(k);
            after.add(ink[k]);
        }
        return page;
    }

    // What the page fill leaves to be drawn: the extent of everything after
    // it that shows.
    Box extent(int page, uint32_t paper) const {
        Box e;
        for (const Piece& p : pieces_) {
            // The rough pass drew the page's own outline, but the full pass does not, so it must
            // not count towards the size. With page at -1 no piece is left out here.
            if (!p.alive || int(p.item) <= page) continue;
            e.add(p.a);
            e.add(p.b);
        }
        for (size_t i = size_t(page + 1); i < items_.size(); ++i)
            if (items_[i].kind == Plotter::Item::kPolygon && hatched(i, paper)) e.add(frame_box(i));
        return e;
    }

    uint32_t ground() const { return ground_; }
    // RGB values pass through, and palette indices go through the table of the rules in force. The
    // canvas table has red in its low byte, hence the swap.
    uint32_t colour_rgb(Plotter::Colour c) const {
        if (c.rgb) return c.value;
        const int i = clamp_colour_index(int(c.value));
        return rules_ == PlotterRules::screen ? kEgaColours[i] : bgr_to_rgb(tricolors[i].rgb);
    }

    // The strokes of each pen, in drawing order; pen numbers from 0.
    std::vector<std::vector<PlotLine>> strokes() const {
        std::vector<const Piece*> alive;
        for (const Piece& p : pieces_)
            if (p.alive) alive.push_back(&p);
        // Cutting appends the remains of a piece at the end of pieces_, so the list is not in
        // drawing order. Remains of one stroke share item and seq and are told apart by t0.
        std::stable_sort(alive.begin(), alive.end(), [](const Piece* l, const Piece* r) {
            if (l->item != r->item) return l->item < r->item;
            if (l->seq != r->seq) return l->seq < r->seq;
            return l->t0 < r->t0;
        });
        std::vector<std::vector<PlotLine>> out(pens_.size());
        std::vector<const Piece*> last(pens_.size(), nullptr);
        for (const Piece* p : alive) {
            std::vector<PlotLine>& lines = out[size_t(p->pen)];
            const Piece* before = last[size_t(p->pen)];
            const bool dot = p->a.x == p->b.x && p->a.y == p->b.y;
            // A piece goes on from the pen's last line only when the ends are exactly equal and
            // neither piece is a dot. A gap left by cutting starts a new line; ends that are
            // merely close are left to join_strokes.
            if (before && !dot && before->b.x == p->a.x && before->b.y == p->a.y &&
                !(before->a.x == before->b.x && before->a.y == before->b.y)) {
                lines.back().push_back(p->b);
            } else {
                lines.push_back(dot ? PlotLine{p->a} : PlotLine{p->a, p->b});
            }
            last[size_t(p->pen)] = p;
        }
        return out;
    }

    const std::vector<Plotter::Colour>& pens() const { return pens_; }

private:
    using Item = Plotter::Item;

    // The pen of a colour: its palette index, or the palette pen that shows
    // the same colour, or an RGB pen of its own.
    int pen_of(Plotter::Colour c) {
        const int i = pen_index(c);
        if (i >= 0) return i;
        pens_.push_back(c);
        return int(pens_.size() - 1);
    }
    int pen_index(Plotter::Colour c) const {
        // The first 16 entries of pens_ are the palette in order, so an index is its own pen
        // number.
        if (!c.rgb) return clamp_colour_index(int(c.value));
        // An RGB colour that looks the same as a palette colour shares its pen, which saves a pen
        // change. The own RGB pens follow from entry 16 on.
        for (int i = 0; i < 16; ++i)
            if (colour_rgb({false, uint32_t(i)}) == c.value) return i;
        for (size_t i = 16; i < pens_.size(); ++i)
            if (pens_[i] == c) return int(i);
        return -1;
    }

    bool solid(const Item& it) const {
        const std::vector<Hatch> h =
            rules_ == PlotterRules::screen ? screen_hatches(it.fill_style) : canvas_hatches(it.fill_style);
        return h.size() == 1 && h[0].dense;
    }
    // Whether the fill of item i leaves ink on a page of the paper colour.
    bool hatched(size_t i, uint32_t paper) const {
        const Item& it = items_[i];
        // Six numbers are three points, the fewest that enclose anything.
        if (it.points.size() < 6) return false;
        const bool empty = rules_ == PlotterRules::screen && it.fill_style == kEmptyFill;
        const uint32_t c = colour_rgb(it.fill);
        return !empty && c != ground_ && c != paper;
    }
    // The polygon's box cut to the device. For a polygon wholly to one side it comes out inside
    // out, which large() asks about before it multiplies.
    Box frame_box(size_t i) const {
        Box b;
        const std::vector<int>& p = items_[i].points;
        for (size_t k = 0; k + 1 < p.size(); k += 2) b.add(PlotXY{double(p[k]), double(p[k + 1])});
        b.x0 = std::max(b.x0, frame_.x0);
        b.y0 = std::max(b.y0, frame_.y0);
        b.x1 = std::min(b.x1, frame_.x1);
        b.y1 = std::min(b.y1, frame_.y1);
        return b;
    }
    // Whether the polygon spreads over half the device or more: a page, not
    // a shape with a few things drawn on it.
    bool large(size_t i) const {
        const Box b = frame_box(i);
        // On a device of 640 by 480 the box must take up at least 153,600 square units.
        return !b.empty() && (b.x1 - b.x0) * (b.y1 - b.y0) >= 0.5 * (frame_.x1 - frame_.x0) * (frame_.y1 - frame_.y0);
    }
    // Whether the polygon lies under the whole box (within a unit).
    bool covers(const Item& it, const Box& b) const {
        if (b.empty()) return true;
        PolyIndex poly(it.points);
        if (!poly.ok()) return false;
        constexpr double kSlack = 1.0;
        // The box is drawn in by the slack on all sides. The maxima keep a box thinner than two
        // units from turning inside out; it shrinks to a line or a point.
        const double x0 = b.x0 + kSlack, y0 = b.y0 + kSlack, x1 = std::max(x0, b.x1 - kSlack),
                     y1 = std::max(y0, b.y1 - kSlack);
        for (PlotXY c : {PlotXY{x0, y0}, PlotXY{x1, y0}, PlotXY{x0, y1}, PlotXY{x1, y1}})
            if (!poly.inside(c) && !near_edge(poly, c, kSlack * 1.5)) return false;
        // With all four corners covered, a notch in the polygon could still reach into the box. It
        // would need a corner of the polygon in there, and that rules the page out.
        for (const PolyIndex::Edge& e : poly.edges)
            if (e.a.x > x0 && e.a.x < x1 && e.a.y > y0 && e.a.y < y1) return false;
        return true;
    }
    static bool near_edge(const PolyIndex& poly, PlotXY p, double d) {
        for (const PolyIndex::Edge& e : poly.edges) {
            const double dx = e.b.x - e.a.x, dy = e.b.y - e.a.y;
            const double len2 = dx * dx + dy * dy;
            double t = len2 > 0 ? ((p.x - e.a.x) * dx + (p.y - e.a.y) * dy) / len2 : 0;
            t = std::clamp(t, 0.0, 1.0);
            if (length_of(e.a.x + t * dx - p.x, e.a.y + t * dy - p.y) <= d) return true;
        }
        return false;
    }

    // Starts from a blank sheet: empty cells and a raster full of the ground colour. The items are
    // then replayed in order, since hiding, hatching and background all depend on what came
    // before.
    void run(size_t first, int page, double pen_units, bool full) {
        full_ = full;
        pen_units_ = pen_units;
        cells_.assign(size_t(gx_) * gy_, {});
        raster_.assign(size_t(rw_) * rh_, ground_);
        in_raster_ = {ground_};
        paper_ = ground_;
        for (size_t i = first; i < items_.size(); ++i) {
            item_ = uint32_t(i);
            seq_ = 0;
            const Item& it = items_[i];
            // The page becomes paper and makes no pieces. Its colour goes into the raster and the
            // list of raster colours, so that later strokes in the paper's colour are dropped as
            // invisible.
            if (int(i) == page) {
                paper_ = colour_rgb(it.fill);
                paint(it.points, [&](uint32_t) { return paper_; });
                in_raster_.push_back(paper_);
                continue;
            }
            switch (it.kind) {
            case Item::kDot: dot(it); break;
            case Item::kLine: line(it, it.points, false); break;
            case Item::kPolygon: polygon(it); break;
            }
        }
    }

    // ------------------------------------------------ the figures

    void dot(const Item& it) {
        const PlotXY p{double(it.points[0]), double(it.points[1])};
        add_dot(p, pen_index(it.pen), colour_rgb(it.pen));
    }

    // A line or an outline in the item's pen, width and style.
    void line(const Item& it, const std::vector<int>& pts, bool closed) {
        const int pen = pen_index(it.pen);
        const uint32_t rgb = colour_rgb(it.pen);
        std::vector<PlotXY> p;
        for (size_t k = 0; k + 1 < pts.size(); k += 2) p.push_back({double(pts[k]), double(pts[k + 1])});
        if (p.empty()) return;
        if (closed) p.push_back(p.front());
        bool all_same = true;
        // A line whose points all coincide has no direction for dashes or side strokes. It becomes
        // a dot, provided the line style would light its first pixel.
        for (const PlotXY& q : p) all_same &= q.x == p[0].x && q.y == p[0].y;
        if (all_same) {
            if (first_pixel_drawn(it)) add_dot(p[0], pen, rgb);
            return;
        }
        const int width = rules_ == PlotterRules::screen ? std::clamp(it.line_width, 1, Screen16::kMaxThickness)
                                                         : std::clamp(it.line_width, 1, 32767);
        // Only the outline goes missing with a null pen: polygon() has cut and filled before it
        // comes here.
        if (rules_ == PlotterRules::canvas && it.line_style == kCanvasPenNull) return;
        std::vector<std::pair<PlotXY, PlotXY>> dashes;
        // On the canvas a line wider than 1 is drawn solid whatever its style, and a closed
        // outline runs its dashes on round the corners. The screen starts its mask again on each
        // segment in both cases.
        if (rules_ == PlotterRules::screen) screen_dashes(p, it.line_style, dashes);
        else canvas_dashes(p, width == 1 ? it.line_style : kCanvasPenSolid, it.dash_per_segment && !closed, dashes);
        // Wide lines: parallel strokes across the minor direction, as the
        // screen draws them, as many as the pen needs to cover the width.
        int passes = 1;
        double spread = 0;  // between the outer strokes' middles
        if (full_ && width > 1 && width > pen_units_) {
            // With a width of 5 and a pen of 2 this gives 3 passes and a spread of 3, so the
            // strokes lie at -1.5, 0 and 1.5 and ink the band from -2.5 to 2.5. The 1e-9 stops a
            // quotient that is whole but for rounding from costing another stroke.
            passes = int(std::clamp(std::ceil(width / pen_units_ - 1e-9), 2.0, 32.0));
            spread = width - pen_units_;
        }
        for (const auto& [a, b] : dashes) {
            // The strokes are shifted in y for flat lines and in x for steep ones, not at right
            // angles to the line.
            const bool x_major = std::abs(b.x - a.x) >= std::abs(b.y - a.y);
            for (int k = 0; k < passes; ++k) {
                const double off = passes == 1 ? 0 : -spread / 2 + spread * double(k) / (passes - 1);
                const PlotXY d = x_major ? PlotXY{0, off} : PlotXY{off, 0};
                add_segment({a.x + d.x, a.y + d.y}, {b.x + d.x, b.y + d.y}, pen, rgb);
                ++seq_;
            }
        }
    }

    // The mask 0x0001 has bit 15 clear, so a line of no length in that style leaves no dot, while
    // the other four masks do leave one.
    bool first_pixel_drawn(const Item& it) const {
        if (rules_ == PlotterRules::canvas) return it.line_style != kCanvasPenNull;
        const int s = std::clamp(it.line_style, 0, 4);
        return (kScreenMask[s] & 0x8000u) != 0;
    }

    // The screen's dashes: the mask starts again on every segment and
    // counts steps along its major direction.
    void screen_dashes(const std::vector<PlotXY>& p, int style, std::vector<std::pair<PlotXY, PlotXY>>& out) const {
        const uint16_t mask = kScreenMask[std::clamp(style, 0, 4)];
        for (size_t i = 1; i < p.size(); ++i) {
            const PlotXY a = p[i - 1], b = p[i];
            // The number of steps along the longer axis, so the pixels run from 0 to n with both
            // ends included.
            const long n = std::lround(std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)));
            if (n == 0) continue;
            if (mask == 0xFFFF) {
                out.push_back({a, b});
                continue;
            }
            auto at = [&](long s) {
                return PlotXY{a.x + (b.x - a.x) * double(s) / n, a.y + (b.y - a.y) * double(s) / n};
            };
            // Gathers lit pixels into runs. The mask 0xCCCC lights two and skips two, so a segment
            // of 10 steps gives the dashes 0 to 1, 4 to 5 and 8 to 9. A lit pixel standing alone
            // gives a dash with equal ends, which becomes a dot.
            long s = 0;
            while (s <= n) {
                if (!(mask & (0x8000u >> (s & 15)))) {
                    ++s;
                    continue;
                }
                long e = s;
                while (e + 1 <= n && (mask & (0x8000u >> ((e + 1) & 15)))) ++e;
                out.push_back({at(s), at(e)});
                s = e + 1;
            }
        }
    }

    // The canvas's dashes, in pixels as its pens have them, running on along
    // the line (or afresh on each segment).
    void canvas_dashes(const std::vector<PlotXY>& p, int style, bool per_segment,
                       std::vector<std::pair<PlotXY, PlotXY>>& out) const {
        // Lengths in device units, pen down and pen up by turns, beginning with pen down.
        static const std::vector<double> kDash = {18, 6}, kDot = {3, 3}, kDashDot = {9, 6, 3, 6},
                                         kDashDotDot = {9, 3, 3, 3, 3, 3};
        const std::vector<double>* pattern = style == kCanvasPenDash         ? &kDash
                                             : style == kCanvasPenDot        ? &kDot
                                             : style == kCanvasPenDashDot    ? &kDashDot
                                             : style == kCanvasPenDashDotDot ? &kDashDotDot
                                                                             : nullptr;
        // k is the current entry of the pattern and left what remains of it. Both carry over from
        // segment to segment: with 18 and 6, a segment of 20 ends 2 units into the gap, and the
        // next one has 4 more units of gap before it draws.
        size_t k = 0;
        double left = pattern ? (*pattern)[0] : 0;
        for (size_t i = 1; i < p.size(); ++i) {
            const PlotXY a = p[i - 1], b = p[i];
            const double len = length_of(b.x - a.x, b.y - a.y);
            if (len == 0) continue;
            if (!pattern) {
                out.push_back({a, b});
                continue;
            }
            if (per_segment) {
                k = 0;
                left = (*pattern)[0];
            }
            double at = 0;
            while (at < len) {
                const double step = std::min(left, len - at);
                if (k % 2 == 0 && step > 0) {
                    const double t0 = at / len, t1 = (at + step) / len;
                    out.push_back({{a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0},
                                   {a.x + (b.x - a.x) * t1, a.y + (b.y - a.y) * t1}});
                }
                at += step;
                left -= step;
                // What rounding leaves of an entry counts as nothing; otherwise it would come out
                // as a tiny dash or gap.
                if (left <= 1e-12) {
                    k = (k + 1) % pattern->size();
                    left = (*pattern)[k];
                }
            }
        }
    }

    // hide_under has to come before the hatching and the outline, or the polygon would cut away
    // its own strokes. A shape of fewer than three points hides and fills nothing but still gets
    // its outline.
    void polygon(const Item& it) {
        const size_t n = it.points.size() / 2;
        if (n >= 3) {
            PolyIndex poly(it.points);
            if (poly.ok()) {
                hide_under(poly);
                const uint32_t fill_rgb = colour_rgb(it.fill);
                const bool empty = rules_ == PlotterRules::screen && it.fill_style == kEmptyFill;
                if (full_ && !empty) {
                    // Marks the pieces made until the flag drops as hatching, so that later
                    // strokes may cut them back in clear_around.
                    hatching_ = true;
                    hatch(it, poly, pen_index(it.fill), fill_rgb);
                    hatching_ = false;
                }
                // An empty fill wipes the area back to the ground colour. Another fill turns it to
                // ink, except where the background already has the fill's colour: the hatching was
                // left out there, and later strokes in that colour stay invisible too.
                if (empty) paint(it.points, [&](uint32_t) { return ground_; });
                else paint(it.points, [&](uint32_t old) { return old == fill_rgb ? old : kInked; });
            }
        }
        line(it, it.points, true);
    }

    // ------------------------------------------------ hatching

    void hatch(const Item& it, PolyIndex& poly, int pen, uint32_t rgb) {
        const std::vector<Hatch> families =
            rules_ == PlotterRules::screen ? screen_hatches(it.fill_style) : canvas_hatches(it.fill_style);
        // Hatch lines are counted out over the part of the polygon on the device only, so a huge
        // shape that sticks out costs no more than the device holds.
        Box box = poly.box;
        box.x0 = std::max(box.x0, frame_.x0);
        box.y0 = std::max(box.y0, frame_.y0);
        box.x1 = std::min(box.x1, frame_.x1);
        box.y1 = std::min(box.y1, frame_.y1);
        if (box.empty()) return;
        for (Hatch h : families) {
            if (h.dots) {
                lattice(h, poly, box, pen, rgb);
                continue;
            }
            if (h.dense) {
                // Along the polygon's long axis: the fewest lines, joined by
                // the shortest turns.
                const double angle = long_axis(poly);
                // The normal of a line at this angle. It has length 1, so the period below is a
                // plain distance; the floor of 1e-3 keeps it from being zero.
                h.a = -std::sin(angle);
                h.b = std::cos(angle);
                h.period = std::max(pen_units_, 1e-3);
                h.band = 1;
            }
            // Lines are period / norm apart: x + y with a period of 8 has them 5.66 units apart.
            // For a pen 6 units wide the period is doubled to 16, and being a whole multiple it
            // keeps the remaining lines on places of the pattern.
            const double norm = length_of(h.a, h.b);
            // Never closer than the pen's width.
            if (h.period / norm < pen_units_) h.period *= std::ceil(pen_units_ * norm / h.period);
            // A band wider than the pen: strokes side by side across it.
            int passes = 1;
            double spread = 0;  // in the units of a x + b y
            if (h.band > 1 && h.band / norm > pen_units_) {
                // A band of 2 at offset 0.5 with a pen of 0.5 takes 4 strokes with a spread of
                // 1.5, at -0.25, 0.25, 0.75 and 1.25.
                passes = int(std::clamp(std::ceil(h.band / norm / pen_units_ - 1e-9), 2.0, 32.0));
                spread = h.band - pen_units_ * norm;
            }
            // a x + b y is linear, so its least and greatest values over the box are found at the
            // corners.
            double c_lo = 1e300, c_hi = -1e300;
            for (PlotXY q :
                 {PlotXY{box.x0, box.y0}, PlotXY{box.x1, box.y0}, PlotXY{box.x0, box.y1}, PlotXY{box.x1, box.y1}}) {
                c_lo = std::min(c_lo, h.a * q.x + h.b * q.y);
                c_hi = std::max(c_hi, h.a * q.x + h.b * q.y);
            }
            for (int pass = 0; pass < passes; ++pass) {
                const double off =
                    passes == 1 ? h.offset : h.offset - spread / 2 + spread * double(pass) / (passes - 1);
                const double k0 = std::ceil((c_lo - off) / h.period), k1 = std::floor((c_hi - off) / h.period);
                rows_.clear();
                // A line that misses the polygon still adds an empty row. zigzag takes rows next
                // to each other in the list for neighbours on the paper, so no row may be left
                // out.
                for (double k = k0; k <= k1; ++k) {
                    rows_.emplace_back();
                    scan(poly, h.a, h.b, k * h.period + off, rows_.back());
                }
                zigzag(poly, h.period / norm, pen, rgb);
            }
        }
    }

    // The direction of the polygon's longest extent (of its corners' spread),
    // in whole degrees.
    static double long_axis(const PolyIndex& poly) {
        // The main axis of the corners' spread about their mean. A rectangle of 100 by 10 gives
        // sxx 10000, syy 100 and sxy 0, hence an angle of 0; so does a square, where all the terms
        // of the atan2 vanish. The polygon must have edges, as their number is divided by.
        double mx = 0, my = 0;
        for (const PolyIndex::Edge& e : poly.edges) {
            mx += e.a.x;
            my += e.a.y;
        }
        const double n = double(poly.edges.size());
        mx /= n;
        my /= n;
        double sxx = 0, syy = 0, sxy = 0;
        for (const PolyIndex::Edge& e : poly.edges) {
            sxx += (e.a.x - mx) * (e.a.x - mx);
            syy += (e.a.y - my) * (e.a.y - my);
            sxy += (e.a.x - mx) * (e.a.y - my);
        }
        // In whole degrees, slight differences in the corners do not tilt the hatching of shapes
        // that are otherwise alike.
        const double deg = std::round(0.5 * std::atan2(2 * sxy, sxx - syy) * 180 / 3.14159265358979323846);
        return deg * 3.14159265358979323846 / 180;
    }

    // The pieces of the line a x + b y = c inside the polygon, each kept half
    // a pen's width inside the outline, so that the hatching does not draw
    // over it; in the order along the line.
    void scan(const PolyIndex& poly, double a, double b, double c, std::vector<std::pair<PlotXY, PlotXY>>& out) {
        cross_.clear();
        const double norm = length_of(a, b);
        // The unit vector along the line. For a = 0 and b = 1 it points towards smaller x, so
        // "first" and "second" in the pieces do not mean left and right.
        const double tx = -b / norm, ty = a / norm;  // along the line
        for (const PolyIndex::Edge& e : poly.edges) {
            const double ca = a * e.a.x + b * e.a.y, cb = a * e.b.x + b * e.b.y;
            // An end exactly on the line is counted to one side, so a line through a corner gets a
            // consistent number of crossings. Edges parallel to the line drop out, and the
            // division below cannot be by zero.
            if ((ca <= c) == (cb <= c)) continue;
            const double t = (c - ca) / (cb - ca);
            const PlotXY p{e.a.x + t * (e.b.x - e.a.x), e.a.y + t * (e.b.y - e.a.y)};
            const double ex = e.b.x - e.a.x, ey = e.b.y - e.a.y, el = length_of(ex, ey);
            const double sine = el > 0 ? std::abs(tx * ey - ty * ex) / el : 1;
            cross_.push_back({tx * p.x + ty * p.y, p, sine});
        }
        std::sort(cross_.begin(), cross_.end(), [](const Cross& l, const Cross& r) { return l.u < r.u; });
        const double half = pen_units_ / 2;
        // Sorted along the line, the crossings pair up as way in and way out, by the even-odd
        // rule.
        for (size_t i = 0; i + 1 < cross_.size(); i += 2) {
            const Cross& p = cross_[i];
            const Cross& q = cross_[i + 1];
            // Half a pen's width away from the edge is more than that along a slanted line: with a
            // pen of 1 and a sine of 0.5 it is 1 unit. The floor of 0.2 limits the setback at a
            // very flat angle to 2.5 pen widths.
            const double in_p = std::min(half / std::max(p.sine, 0.2), 3 * pen_units_);
            const double in_q = std::min(half / std::max(q.sine, 0.2), 3 * pen_units_);
            // A piece too short for the setback at both ends is dropped, and the outline's stroke
            // has to do there.
            if (q.u - p.u <= in_p + in_q) continue;
            out.push_back({{p.p.x + tx * in_p, p.p.y + ty * in_p}, {q.p.x - tx * in_q, q.p.y - ty * in_q}});
        }
    }

    // The hatch lines of one family, each joined to one of the next line
    // where a short way inside the polygon leads there, back and forth, so
    // that the pen stays down across the whole fill where it can.
    void zigzag(PolyIndex& poly, double spacing, int pen, uint32_t rgb) {
        std::vector<std::vector<char>> used(rows_.size());
        for (size_t r = 0; r < rows_.size(); ++r) used[r].assign(rows_[r].size(), 0);
        // The longest link allowed between two hatch lines. Beyond it the pen is lifted and the
        // next piece starts a chain of its own.
        const double reach = 40 * std::max(spacing, pen_units_);
        std::vector<double> ts;
        // Each unused piece begins a chain that runs down row by row until no link is found.
        // Pieces passed by start their own chain when the outer loops reach them.
        for (size_t r = 0; r < rows_.size(); ++r) {
            for (size_t i = 0; i < rows_[r].size(); ++i) {
                if (used[r][i]) continue;
                used[r][i] = 1;
                bool forward = true;
                size_t row = r, at = i;
                for (;;) {
                    const auto& [p, q] = rows_[row][at];
                    const PlotXY from = forward ? p : q, to = forward ? q : p;
                    add_segment(from, to, pen, rgb);
                    ++seq_;
                    if (row + 1 >= rows_.size()) break;
                    // The next line's piece whose end is nearest, the way back.
                    size_t best = SIZE_MAX;
                    double best_d = reach;
                    for (size_t j = 0; j < rows_[row + 1].size(); ++j) {
                        if (used[row + 1][j]) continue;
                        // The pen stands at one end of its line, so the next is entered at the
                        // same side: after a forward line at its second point, after a backward
                        // one at its first.
                        const PlotXY start = forward ? rows_[row + 1][j].second : rows_[row + 1][j].first;
                        const double d = length_of(start.x - to.x, start.y - to.y);
                        if (d >= best_d) continue;
                        ts.clear();
                        poly.crossings(to, start, ts);
                        // Both tests are needed: a link that crosses no edge may still lie wholly
                        // outside, across a notch, and only the middle point shows that.
                        if (!ts.empty() || !poly.inside({(to.x + start.x) / 2, (to.y + start.y) / 2})) continue;
                        best = j;
                        best_d = d;
                    }
                    if (best == SIZE_MAX) break;
                    const PlotXY start = forward ? rows_[row + 1][best].second : rows_[row + 1][best].first;
                    // The link is drawn with the pen down like the hatch lines. It begins and ends
                    // on exactly their points, so strokes() can chain them all into one line.
                    add_segment(to, start, pen, rgb);
                    ++seq_;
                    ++row;
                    at = best;
                    // Marked at once, so that the outer loops do not draw this piece again.
                    used[row][at] = 1;
                    forward = !forward;
                }
            }
        }
    }

    void lattice(const Hatch& h, const PolyIndex& poly, const Box& box, int pen, uint32_t rgb) {
        const int y0 = int(std::ceil(box.y0)), y1 = int(std::floor(box.y1));
        for (int y = y0; y <= y1; ++y) {
            for (const auto& [rx, ry] : h.residues) {
                // The remainder of a negative number is negative in C++. For y = 0, ry = 2 and a
                // period of 4 the first step gives -2, and adding the period before the second
                // makes it 2.
                if (((y - ry) % h.period_y + h.period_y) % h.period_y != 0) continue;
                xs_.clear();
                for (const PolyIndex::Edge& e : poly.edges) {
                    if ((e.a.y <= y) == (e.b.y <= y)) continue;
                    const double x = e.a.x + (y - e.a.y) * (e.b.x - e.a.x) / (e.b.y - e.a.y);
                    xs_.push_back({x, {x, double(y)}});
                }
                std::sort(xs_.begin(), xs_.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
                for (size_t i = 0; i + 1 < xs_.size(); i += 2) {
                    const double xa = std::max(xs_[i].first, box.x0), xb = std::min(xs_[i + 1].first, box.x1);
                    // The first lattice column at or after xa: with xa at 5.3, rx at 2 and a
                    // period of 4 that is 6. The loop stops short of xb, so a dot on the border of
                    // two adjoining shapes is not made by both.
                    long x = long(std::ceil((xa - rx) / h.period_x)) * h.period_x + rx;
                    for (; x < xb; x += h.period_x) {
                        add_dot({double(x), double(y)}, pen, rgb);
                        ++seq_;
                    }
                }
            }
        }
    }

    // ------------------------------------------------ pieces

    // A segment clipped to the frame and to where its colour shows.
    void add_segment(PlotXY a, PlotXY b, int pen, uint32_t rgb) {
        if (!clip(a, b)) return;
        // The raster holds the ground, the page's colour and ink. A stroke in any other colour
        // shows everywhere and needs no sampling.
        if (!colour_in_raster(rgb)) {
            push({a, b, item_, seq_, 0, 1, pen, true, hatching_});
            return;
        }
        const double len = length_of(b.x - a.x, b.y - a.y) / rs_;
        // Two samples for each raster cell of length, so that narrow patches of the same colour
        // are seldom stepped over.
        const int n = std::max(1, int(std::ceil(len * 2)));
        int run = -1;
        // The step past n shows nothing by definition and so closes a run that reaches the end of
        // the segment.
        for (int k = 0; k <= n + 1; ++k) {
            const bool shows = k <= n && background({a.x + (b.x - a.x) * k / n, a.y + (b.y - a.y) * k / n}) != rgb;
            if (shows && run < 0) run = k;
            if (!shows && run >= 0) {
                // Runs are cut halfway between samples. With n = 10 and samples 3 to 6 showing,
                // the piece goes from 0.25 to 0.65; a run that touches an end of the segment keeps
                // that end exactly.
                const double t0 = run == 0 ? 0 : (run - 0.5) / n, t1 = k > n ? 1 : (k - 0.5) / n;
                const PlotXY p{a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0};
                const PlotXY q{a.x + (b.x - a.x) * t1, a.y + (b.y - a.y) * t1};
                push({p, q, item_, seq_, float(t0), float(t1), pen, true, hatching_});
                run = -1;
            }
        }
    }

    void add_dot(PlotXY p, int pen, uint32_t rgb) {
        if (p.x < frame_.x0 || p.x > frame_.x1 || p.y < frame_.y0 || p.y > frame_.y1) return;
        // A dot is dropped where it has the colour of what lies under it, by the same rule as a
        // segment.
        if (colour_in_raster(rgb) && background(p) == rgb) return;
        push({p, p, item_, seq_, 0, 1, pen, true, hatching_});
    }

    // Narrows the span t0 to t1 of the segment at each of the four sides in turn (Liang-Barsky).
    // It returns false when nothing is left, with a and b as they were.
    bool clip(PlotXY& a, PlotXY& b) const {
        double t0 = 0, t1 = 1;
        const double dx = b.x - a.x, dy = b.y - a.y;
        auto edge = [&](double p, double q) {
            // The segment runs parallel to this side, so it lies either wholly within it or wholly
            // beyond.
            if (p == 0) return q >= 0;
            const double r = q / p;
            if (p < 0) {
                if (r > t1) return false;
                t0 = std::max(t0, r);
            } else {
                if (r < t0) return false;
                t1 = std::min(t1, r);
            }
            return true;
        };
        if (!edge(-dx, a.x - frame_.x0) || !edge(dx, frame_.x1 - a.x) || !edge(-dy, a.y - frame_.y0) ||
            !edge(dy, frame_.y1 - a.y))
            return false;
        const PlotXY p{a.x + t0 * dx, a.y + t0 * dy}, q{a.x + t1 * dx, a.y + t1 * dy};
        a = p;
        b = q;
        return true;
    }

    // A piece as it is made; a stroke's clears the hatching around it.
    void push(const Piece& p) {
        add_piece(p);
        if (full_ && !p.hatch) clear_around(p);
    }
    // A piece of what is there already, cut.
    void add_piece(const Piece& p) {
        // This may move the whole list. Code that cuts a piece therefore works on a copy, not on a
        // reference into pieces_.
        pieces_.push_back(p);
        enter(pieces_.size() - 1);
    }

    // A stroke drawn over a fill is on top of it, as on the screen: the
    // hatching of other colours is cut back to a pen's width around it, so
    // that the stroke stays to be seen whatever pen goes on the paper last.
    void clear_around(const Piece& s) {
        // The distance is between middle lines: half a pen for the stroke and half for the
        // hatching, so the two inks just meet.
        const double d = pen_units_;
        Box b;
        b.add(PlotXY{std::min(s.a.x, s.b.x) - d, std::min(s.a.y, s.b.y) - d});
        b.add(PlotXY{std::max(s.a.x, s.b.x) + d, std::max(s.a.y, s.b.y) + d});
        // Pieces run through several cells; the stamp makes sure that a piece is collected once.
        // hide_under uses the same counter and array, so both must raise it before they begin.
        ++stamp_now_;
        stamps_.resize(pieces_.size(), 0);
        near_.clear();
        for (int y = cell_y(b.y0); y <= cell_y(b.y1); ++y)
            for (int x = cell_x(b.x0); x <= cell_x(b.x1); ++x) {
                std::vector<uint32_t>& cell = cells_[size_t(y) * gx_ + x];
                for (size_t k = 0; k < cell.size();) {
                    const uint32_t id = cell[k];
                    const Piece& h = pieces_[id];
                    if (!h.alive) {  // gone: out of the cell too
                        // The last entry takes the place of the dead one, and k stays put so that
                        // the moved entry is looked at next.
                        cell[k] = cell.back();
                        cell.pop_back();
                        continue;
                    }
                    ++k;
                    // Left alone are strokes, hatching of the same pen, which would not show a
                    // difference, and the hatching of the stroke's own item.
                    if (!h.hatch || h.pen == s.pen || h.item == s.item || stamps_[id] == stamp_now_) continue;
                    stamps_[id] = stamp_now_;
                    near_.push_back(id);
                }
            }
        // Cutting is done after the search, because add_piece puts new entries into the very cells
        // the search walks through.
        for (uint32_t id : near_) {
            const Piece h = pieces_[id];
            double t0, t1;
            if (!capsule_span(h.a, h.b, s.a, s.b, d, t0, t1)) continue;
            pieces_[id].alive = false;
            // What is left on both sides of the gap. A span from 0.3 to 0.5 leaves 0 to 0.3 and
            // 0.5 to 1; a hatching dot within reach goes altogether.
            for (const auto& [u0, u1] : {std::pair<double, double>{0, t0}, std::pair<double, double>{t1, 1}}) {
                if (u1 - u0 < 1e-9 || (h.a.x == h.b.x && h.a.y == h.b.y)) continue;
                Piece q = h;
                q.a = {h.a.x + (h.b.x - h.a.x) * u0, h.a.y + (h.b.y - h.a.y) * u0};
                q.b = {h.a.x + (h.b.x - h.a.x) * u1, h.a.y + (h.b.y - h.a.y) * u1};
                // Carried back to the line first drawn, so that the sort in strokes() holds after
                // any number of cuts.
                q.t0 = float(h.t0 + (h.t1 - h.t0) * u0);
                q.t1 = float(h.t0 + (h.t1 - h.t0) * u1);
                add_piece(q);
            }
        }
    }

    // Where the segment p -> q (t from 0 to 1) comes within d of the
    // segment a -> b: one span, as the points within d form a convex shape.
    // False when it does not.
    static bool capsule_span(PlotXY p, PlotXY q, PlotXY a, PlotXY b, double d, double& t0, double& t1) {
        // The area within d of a segment is a disc at each end and the band between them. The
        // spans found in the three are merged by their least and greatest values, which is right
        // because the whole shape is convex.
        double lo = 1e300, hi = -1e300;
        const PlotXY v{q.x - p.x, q.y - p.y};
        auto disc = [&](PlotXY c) {  // |p + t v - c| < d
            const double fx = p.x - c.x, fy = p.y - c.y;
            const double A = v.x * v.x + v.y * v.y, B = 2 * (fx * v.x + fy * v.y), C = fx * fx + fy * fy - d * d;
            if (A == 0) {
                if (C < 0) lo = std::min(lo, 0.0), hi = std::max(hi, 1.0);
                return;
            }
            const double disc2 = B * B - 4 * A * C;
            // Without two different roots the line misses the disc or just touches it, and
            // touching does not count.
            if (disc2 <= 0) return;
            const double r = std::sqrt(disc2);
            lo = std::min(lo, (-B - r) / (2 * A));
            hi = std::max(hi, (-B + r) / (2 * A));
        };
        disc(a);
        disc(b);
        // The band along a -> b: 0 < along < len and |across| < d.
        const double ex = b.x - a.x, ey = b.y - a.y, len = length_of(ex, ey);
        if (len > 0) {
            const double ux = ex / len, uy = ey / len;
            double s0 = -1e300, s1 = 1e300;
            auto slab = [&](double at0, double rate, double min, double max) {  // min < at0 + rate t < max
                if (rate == 0) {
                    // Parallel to the slab and outside it: an empty span. The other slab can only
                    // raise s0 and lower s1, so it stays empty.
                    if (at0 <= min || at0 >= max) s0 = 1, s1 = 0;
                    return;
                }
                double x0 = (min - at0) / rate, x1 = (max - at0) / rate;
                if (x0 > x1) std::swap(x0, x1);
                s0 = std::max(s0, x0);
                s1 = std::min(s1, x1);
            };
            slab((p.x - a.x) * ux + (p.y - a.y) * uy, v.x * ux + v.y * uy, 0, len);
            slab((p.x - a.x) * -uy + (p.y - a.y) * ux, v.x * -uy + v.y * ux, -d, d);
            if (s0 < s1) {
                lo = std::min(lo, s0);
                hi = std::max(hi, s1);
            }
        }
        t0 = std::max(lo, 0.0);
        t1 = std::min(hi, 1.0);
        return t0 < t1 || (v.x == 0 && v.y == 0 && lo <= 0 && hi >= 1);
    }

    // In every cell the piece passes through: column by column, the rows
    // its part in that column spans.
    void enter(size_t id) {
        const Piece& p = pieces_[id];
        // From left to right, so that the walk over the columns goes upwards whichever way the
        // piece was drawn.
        const PlotXY a = p.a.x <= p.b.x ? p.a : p.b, b = p.a.x <= p.b.x ? p.b : p.a;
        const int x0 = cell_x(a.x), x1 = cell_x(b.x);
        const double slope = b.x > a.x ? (b.y - a.y) / (b.x - a.x) : 0;
        for (int x = x0; x <= x1; ++x) {
            double ya = a.y, yb = b.y;
            if (b.x > a.x) {
                // Column x covers the units from x * cell_ - 0.5 to (x + 1) * cell_ - 0.5, which
                // must agree with cell_x. With cells of 8, column 0 reaches from -0.5 to 7.5.
                const double xa = std::max(a.x, x * cell_ - 0.5), xb = std::min(b.x, (x + 1) * cell_ - 0.5);
                ya = a.y + (xa - a.x) * slope;
                yb = a.y + (xb - a.x) * slope;
            }
            for (int y = cell_y(std::min(ya, yb)); y <= cell_y(std::max(ya, yb)); ++y)
                cells_[size_t(y) * gx_ + x].push_back(uint32_t(id));
        }
    }

    // Search boxes may reach beyond the device; the clamp turns what lies outside into the
    // outermost cells.
    int cell_x(double x) const { return std::clamp(int((x + 0.5) / cell_), 0, gx_ - 1); }
    int cell_y(double y) const { return std::clamp(int((y + 0.5) / cell_), 0, gy_ - 1); }

    // Every piece under the polygon is cut away.
    void hide_under(PolyIndex& poly) {
        // Works on pieces of all pens, hatching included. First the pieces in the cells under the
        // polygon's box are collected, then each is cut, since cutting adds to the cells.
        Box b = poly.box;
        if (!b.overlaps(frame_)) return;
        ++stamp_now_;
        stamps_.resize(pieces_.size(), 0);
        candidates_.clear();
        for (int y = cell_y(b.y0); y <= cell_y(b.y1); ++y)
            for (int x = cell_x(b.x0); x <= cell_x(b.x1); ++x) {
                std::vector<uint32_t>& cell = cells_[size_t(y) * gx_ + x];
                for (size_t k = 0; k < cell.size();) {
                    const uint32_t id = cell[k];
                    if (!pieces_[id].alive) {
                        cell[k] = cell.back();
                        cell.pop_back();
                        continue;
                    }
                    ++k;
                    if (stamps_[id] == stamp_now_) continue;
                    stamps_[id] = stamp_now_;
                    candidates_.push_back(id);
                }
            }
        std::vector<double> ts;
        for (uint32_t id : candidates_) {
            const Piece p = pieces_[id];
            Box pb;
            pb.add(p.a);
            pb.add(p.b);
            if (!pb.overlaps(b)) continue;
            if (p.a.x == p.b.x && p.a.y == p.b.y) {
                if (poly.inside(p.a)) pieces_[id].alive = false;
                continue;
            }
            // The ends are added to the crossings to close the outer spans. Between two
            // neighbouring values the piece does not cross the outline, so the middle point speaks
            // for the whole span.
            ts.assign({0.0, 1.0});
            poly.crossings(p.a, p.b, ts);
            std::sort(ts.begin(), ts.end());
            bool changed = false;
            std::vector<std::pair<double, double>> keep;
            for (size_t k = 0; k + 1 < ts.size(); ++k) {
                const double m = (ts[k] + ts[k + 1]) / 2;
                if (ts[k + 1] - ts[k] < 1e-12) continue;
                if (poly.inside({p.a.x + (p.b.x - p.a.x) * m, p.a.y + (p.b.y - p.a.y) * m})) {
                    changed = true;
                    continue;
                }
                // Spans that meet are put back together, so that merely touching the outline does
                // not split a piece.
                if (!keep.empty() && keep.back().second == ts[k]) keep.back().second = ts[k + 1];
                else keep.push_back({ts[k], ts[k + 1]});
            }
            // A piece that lies wholly outside stays as it is, with its index and cells.
            if (!changed) continue;
            pieces_[id].alive = false;
            // With crossings at 0.25 and 0.75 and the middle inside, the parts 0 to 0.25 and 0.75
            // to 1 are added anew. A piece wholly inside leaves nothing to add.
            for (const auto& [u0, u1] : keep) {
                Piece q = p;
                q.a = {p.a.x + (p.b.x - p.a.x) * u0, p.a.y + (p.b.y - p.a.y) * u0};
                q.b = {p.a.x + (p.b.x - p.a.x) * u1, p.a.y + (p.b.y - p.a.y) * u1};
                q.t0 = float(p.t0 + (p.t1 - p.t0) * u0);
                q.t1 = float(p.t0 + (p.t1 - p.t0) * u1);
                add_piece(q);
            }
        }
    }

    // ------------------------------------------------ the visibility raster

    // The background where a point lies: the ground, the page, or kInked.
    uint32_t background(PlotXY p) const {
        // With 4 units to a raster cell, the units 0 to 3 fall into cell 0. Points off the device
        // get the value of the nearest cell at its border.
        const int x = std::clamp(int(std::floor((p.x + 0.5) / rs_)), 0, rw_ - 1);
        const int y = std::clamp(int(std::floor((p.y + 0.5) / rs_)), 0, rh_ - 1);
        return raster_[size_t(y) * rw_ + x];
    }
    bool colour_in_raster(uint32_t rgb) const {
        return std::find(in_raster_.begin(), in_raster_.end(), rgb) != in_raster_.end();
    }

    // The screen's rule: a pixel belongs to the polygon when its centre is
    // inside (even-odd).
    template <class F>
    void paint(const std::vector<int>& pts, F colour) {
        const size_t n = pts.size() / 2;
        if (n < 3) return;
        double ymin = 1e300, ymax = -1e300;
        for (size_t i = 0; i < n; ++i) {
            ymin = std::min(ymin, double(pts[2 * i + 1]));
            ymax = std::max(ymax, double(pts[2 * i + 1]));
        }
        const int j0 = std::max(0, int(std::floor(ymin / rs_ - 0.5))),
                  j1 = std::min(rh_ - 1, int(std::ceil(ymax / rs_)));
        std::vector<double> xs;
        for (int j = j0; j <= j1; ++j) {
            const double y = (j + 0.5) * rs_;
            xs.clear();
            for (size_t i = 0; i < n; ++i) {
                const size_t k = (i + 1) % n;
                const double ya = pts[2 * i + 1], yb = pts[2 * k + 1];
                // Level edges drop out here, and a corner on the sample row is counted to one
                // side, so the crossings come in pairs.
                if ((ya <= y) == (yb <= y)) continue;
                const double xa = pts[2 * i], xb = pts[2 * k];
                xs.push_back(xa + (y - ya) * (xb - xa) / (yb - ya));
            }
            std::sort(xs.begin(), xs.end());
            for (size_t i = 0; i + 1 < xs.size(); i += 2) {
                // Crossings at 2 and 6 with one unit a cell give the cells 2 to 5. The right end
                // is open, so of two shapes that share an edge each cell goes to one.
                const int i0 = std::max(0, int(std::ceil(xs[i] / rs_ - 0.5)));
                const int i1 = std::min(rw_, int(std::ceil(xs[i + 1] / rs_ - 0.5)));
                uint32_t* row = raster_.data() + size_t(j) * rw_;
                // The function gets the old value, which lets a fill keep the cells that already
                // have its colour.
                for (int x = i0; x < i1; ++x) row[x] = colour(row[x]);
            }
        }
    }

    // A reference to the plotter's own list, so the plotter must outlive the maker and take no new
    // calls while it works.
    const std::vector<Item>& items_;
    int w_, h_;
    PlotterRules rules_;
    Box frame_;
    std::vector<Plotter::Colour> pens_ = [] {
        std::vector<Plotter::Colour> p;
        for (uint32_t i = 0; i < 16; ++i) p.push_back({false, i});
        return p;
    }();

    bool full_ = false;
    bool hatching_ = false;
    // The pen's width in device units. The rough pass runs with 1, because the true value depends
    // on the scale that pass helps to find.
    double pen_units_ = 1;
    uint32_t item_ = 0, seq_ = 0;
    std::vector<Piece> pieces_;
    double cell_ = 8;
    int gx_ = 1, gy_ = 1;
    std::vector<std::vector<uint32_t>> cells_;
    std::vector<unsigned> stamps_;
    unsigned stamp_now_ = 0;
    std::vector<uint32_t> candidates_, near_;
    std::vector<std::pair<double, PlotXY>> xs_;
    struct Cross {
        double u;  // along the hatch line
        PlotXY p;
        double sine;  // of the angle between the line and the edge
    };
    std::vector<Cross> cross_;
    std::vector<std::vector<std::pair<PlotXY, PlotXY>>> rows_;

    int rs_ = 1, rw_ = 1, rh_ = 1;
    std::vector<uint32_t> raster_;
    // The colours that can be found in raster_, apart from kInked. add_segment skips its sampling
    // by this list, so a colour painted as background must be entered here.
    std::vector<uint32_t> in_raster_;
    uint32_t ground_ = 0, paper_ = 0;
};

const char* const kPenNames[16] = {
    "black",     "blue",       "green",       "cyan",       "red",       "magenta",       "brown",  "light grey",
    "dark grey", "light blue", "light green", "light cyan", "light red", "light magenta", "yellow", "white",
};

std::string hex_name(uint32_t rgb) {
    static const char digits[] = "0123456789abcdef";
    std::string s = "#";
    // Six digits, the highest first: 0xFF8000 becomes "#ff8000".
    for (int shift = 20; shift >= 0; shift -= 4) s += digits[(rgb >> shift) & 0xF];
    return s;
}

}  // namespace

// ------------------------------------------------------------------ setup

double PlotSetup::page_width_mm() const {
    // Any paper but A4 is taken as 215.9 by 279.4 mm. The sizes are those of the upright sheet,
    // and landscape swaps them.
    const double a = paper == PaperSize::a4 ? 210 : 215.9, b = paper == PaperSize::a4 ? 297 : 279.4;
    return landscape ? b : a;
}

double PlotSetup::page_height_mm() const {
    const double a = paper == PaperSize::a4 ? 210 : 215.9, b = paper == PaperSize::a4 ? 297 : 279.4;
    return landscape ? a : b;
}

size_t Plot::stroke_count() const {
    size_t n = 0;
    for (const PlotPen& p : pens) n += p.strokes.size();
    return n;
}

double pen_up_travel(const Plot& plot) {
    // Starts at the home position and lets each pen go on from where the one before it ended. The
    // way back home at the end is not counted.
    PlotXY at = plot.home();
    double total = 0;
    for (const PlotPen& p : plot.pens) total += pen_up_travel(p.strokes, at, &at);
    return total;
}

double pen_down_length(const Plot& plot) {
    double total = 0;
    for (const PlotPen& p : plot.pens) total += pen_down_length(p.strokes);
    return total;
}

const char* palette_pen_name(int index) { return kPenNames[clamp_colour_index(index)]; }

// ------------------------------------------------------------------ device

Plotter::Plotter(int width, int height, PlotterRules rules)
    : width_(std::clamp(width, 1, 16384)), height_(std::clamp(height, 1, 16384)), rules_(rules) {
    // The defaults of the device each set of rules stands for.
    if (rules_ == PlotterRules::screen) {
        pen_ = {false, 15};
        fill_ = {false, 15};
    }
}

// Defined here because destroying the list needs the full type of Item, which only this place has.
Plotter::~Plotter() = default;

size_t Plotter::size() const { return items_.size(); }

// The colours, styles and current position stay as they are set.
void Plotter::clear() { items_.clear(); }

// Copies n points, that is 2 * n numbers, so the caller may reuse its array. The kind comes as an
// int and must be one of the values of Item::Kind.
void Plotter::add(int kind, int n, const int* points) {
    Item it;
    it.kind = Item::Kind(kind);
    it.points.assign(points, points + 2 * n);
    it.pen = pen_;
    it.fill = fill_;
    it.fill_style = fill_style_;
    it.line_width = line_width_;
    it.line_style = line_style_;
    items_.push_back(std::move(it));
}

void Plotter::moveto(int x, int y) {
    // The last line is not closed here. A move to the point where it ended lets the next lineto
    // carry it on; a move elsewhere fails the comparison of positions there.
    cx_ = x;
    cy_ = y;
}

void Plotter::lineto(int x, int y) {
    // A lineto that goes on from the last one is the same line.
    if (!items_.empty()) {
        Item& last = items_.back();
        const size_t n = last.points.size();
        // From (0, 0) to (10, 0) and then to (10, 10) becomes one item of three points. A change
        // of pen, width or style begins a new item, since an item has one state for all its
        // points; a change of fill does not matter to a line.
        if (last.kind == Item::kLine && last.dash_per_segment && n >= 4 && last.points[n - 2] == cx_ &&
            last.points[n - 1] == cy_ && last.pen == pen_ && last.line_width == line_width_ &&
            last.line_style == line_style_ && last_was_lineto_) {
            last.points.push_back(x);
            last.points.push_back(y);
            cx_ = x;
            cy_ = y;
            return;
        }
    }
    const int p[] = {cx_, cy_, x, y};
    add(Item::kLine, 2, p);
    items_.back().dash_per_segment = true;
    last_was_lineto_ = true;
    cx_ = x;
    cy_ = y;
}

void Plotter::drawpoly(int n, const int* points) {
    if (n <= 0 || !points) return;
    // A single point draws nothing on the canvas; on the screen it becomes a dot.
    if (rules_ == PlotterRules::canvas && n < 2) return;
    add(n == 1 ? Item::kDot : Item::kLine, n, points);
    items_.back().dash_per_segment = rules_ == PlotterRules::screen;
    last_was_lineto_ = false;
}

void Plotter::fillpoly(int n, const int* points) {
    if (n <= 0 || !points) return;
    if (rules_ == PlotterRules::canvas && n < 2) return;
    // One or two points are accepted on the screen, and two on the canvas: polygon() then draws
    // the outline alone.
    add(Item::kPolygon, n, points);
    last_was_lineto_ = false;
}

void Plotter::putpixel(int x, int y) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const int p[] = {x, y};
    add(Item::kDot, 1, p);
    last_was_lineto_ = false;
}

void Plotter::setcolor(int index) { pen_ = {false, uint32_t(clamp_colour_index(index))}; }

void Plotter::setcolor_RGB(int r, int g, int b) {
    // Only the low eight bits of each part are kept, so 256 becomes 0 and is not limited to 255.
    pen_ = {true, uint32_t(r & 0xFF) << 16 | uint32_t(g & 0xFF) << 8 | uint32_t(b & 0xFF)};
}

void Plotter::setfillstyle(int style, int index) {
    // An unknown style on the screen drops the whole call: the colour stays as it was too.
    if (rules_ == PlotterRules::screen && (style < kEmptyFill || style > kUserFill)) return;
    fill_style_ = style;
    fill_ = {false, uint32_t(clamp_colour_index(index))};
}

void Plotter::setfillstyle_RGB(int style, int r, int g, int b) {
    if (rules_ == PlotterRules::screen && (style < kEmptyFill || style > kUserFill)) return;
    fill_style_ = style;
    fill_ = {true, uint32_t(r & 0xFF) << 16 | uint32_t(g & 0xFF) << 8 | uint32_t(b & 0xFF)};
}

void Plotter::setlinestyle(int width, int style) {
    // Here too the call is dropped as a whole, and the old width stays along with the old style.
    if (rules_ == PlotterRules::screen && (style < kSolidLine || style > kUserBitLine)) return;
    line_width_ = width;
    line_style_ = style;
}

// ------------------------------------------------------------------ the page

Plot Plotter::plot(const PlotSetup& setup) const {
    Plot out;
    out.width_mm = setup.page_width_mm();
    out.height_mm = setup.page_height_mm();
    out.pen_width_mm = setup.pen_width_mm > 0 ? setup.pen_width_mm : 0.3;

    PageMaker maker(items_, width_, height_, rules_);
    // The order of these calls matters: the page is found from the rough pieces, the extent needs
    // the page, the scale needs the extent, and the full pass needs the scale to know how wide the
    // pen is.
    maker.rough();
    const int page = maker.find_page();
    out.paper_rgb = page >= 0 ? maker.colour_rgb(items_[size_t(page)].fill) : maker.ground();
    const Box e = maker.extent(page, out.paper_rgb);

    // The drawing fitted into the page less its margins, and centred.
    const double margin = std::clamp(setup.margin_mm, 0.0, std::min(out.width_mm, out.height_mm) / 2 - 1);
    // The margin is limited so that at least 2 mm remain between the margins on the shorter side,
    // which keeps the scale above zero.
    const double aw = out.width_mm - 2 * margin, ah = out.height_mm - 2 * margin;
    double ew = e.empty() ? 0 : e.x1 - e.x0, eh = e.empty() ? 0 : e.y1 - e.y0;
    double s = 1;
    // The smaller ratio makes both sides fit. A drawing that is flat in one direction is scaled by
    // the other alone, and one that is empty or a single point keeps the scale 1.
    if (ew > 0 && eh > 0) s = std::min(aw / ew, ah / eh);
    else if (ew > 0) s = aw / ew;
    else if (eh > 0) s = ah / eh;
    out.scale = s;
    const double cx = e.empty() ? 0 : (e.x0 + e.x1) / 2, cy = e.empty() ? 0 : (e.y0 + e.y1) / 2;
    // Puts the middle of the extent on the middle of the page. At scale 1, an extent from 100 to
    // 300 on a page 297 mm wide gets the offset -51.5 and lies from 48.5 to 248.5, with 48.5 mm on
    // either side.
    out.offset_x = out.width_mm / 2 - s * cx;
    out.offset_y = out.height_mm / 2 - s * cy;

    // The width in mm goes over to device units: a pen of 0.3 mm at a scale of 0.5 is 0.6 units
    // wide.
    maker.full(page, out.pen_width_mm / s);
    std::vector<std::vector<PlotLine>> lines = maker.strokes();

    // Each pen's strokes joined, then ordered pen after pen, each pen
    // starting where the last one ended.
    for (std::vector<PlotLine>& l : lines)
        if (!l.empty() && setup.order != StrokeOrder::drawing) l = join_strokes(l, 1e-6);
    const PlotXY home = out.home();
    // Ordering is done in device units, so the home position is taken back through the mapping.
    // The scale is the same in both directions, so what is nearest there is nearest on paper as
    // well.
    const PlotXY start{(home.x - out.offset_x) / s, (home.y - out.offset_y) / s};
    auto order_all = [&](StrokeOrder order, double& travel) {
        // Works on a copy, because the improved order calls this a second time and must start from
        // the same lines.
        std::vector<std::vector<PlotLine>> ordered = lines;
        PlotXY at = start;
        travel = 0;
        for (std::vector<PlotLine>& l : ordered) {
            if (l.empty()) continue;
            order_strokes(l, at, order);
            // Sets `at` to where this pen ends, the starting point for the next pen that has
            // strokes.
            travel += pen_up_travel(l, at, &at);
        }
        return ordered;
    };
    double travel = 0;
    std::vector<std::vector<PlotLine>> ordered = order_all(setup.order, travel);
    // 2-opt betters each pen's own way, and may yet end a pen where the next
    // has further to go: never worse than the greedy order in all.
    if (setup.order == StrokeOrder::improved) {
        double greedy_travel = 0;
        std::vector<std::vector<PlotLine>> greedy = order_all(StrokeOrder::greedy, greedy_travel);
        if (greedy_travel < travel) ordered = std::move(greedy);
    }
    for (size_t i = 0; i < ordered.size(); ++i) {
        if (ordered[i].empty()) continue;
        std::vector<PlotLine>& strokes = ordered[i];
        PlotPen pen;
        const Colour c = maker.pens()[i];
        // Pens without strokes are left out before this, so the numbers run from 1 without gaps.
        // They follow the order of the maker's pens: the palette first, then the RGB colours.
        pen.number = int(out.pens.size()) + 1;
        pen.palette_index = c.rgb ? -1 : int(c.value);
        pen.rgb = maker.colour_rgb(c);
        pen.name = c.rgb ? hex_name(c.value) : palette_pen_name(int(c.value));
        // The points become millimetres only now, after the last step that worked in device units.
        for (PlotLine& l : strokes)
            for (PlotXY& p : l) p = {out.offset_x + s * p.x, out.offset_y + s * p.y};
        pen.strokes = std::move(strokes);
        out.pens.push_back(std::move(pen));
    }
    return out;
}

}  // namespace quaverna
