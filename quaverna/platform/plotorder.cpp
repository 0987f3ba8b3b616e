/*
 * Prepares strokes for a pen: joins pieces into long paths, orders them to shorten the travel with
 * the pen up, and measures both kinds of distance. join_strokes merges overlapping segments, makes
 * a graph of their ends and walks it so that each edge is drawn once. order_strokes goes to the
 * nearest stroke end each time and can then improve that sequence by reversing runs of it. Ties
 * are broken by input order or end number rather than by hash order, so the same input gives the
 * same plot.
 */
#include "quaverna/platform/plotorder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace quaverna {

namespace {

double dist(PlotXY a, PlotXY b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

struct PairHash {
    size_t operator()(const std::pair<int64_t, int64_t>& p) const {
        // Multiplying the first number keeps mirrored pairs such as (2, 5) and (5, 2) apart, which
        // a bare XOR would map to one value. The constant is too large for a signed 64-bit type,
        // so the product is unsigned and wraps.
        return std::hash<int64_t>()(p.first * 0x9E3779B97F4A7C15LL ^ p.second);
    }
};

// Points within snap of each other become one node.
class Nodes {
public:
    // snap is a divisor in id, so zero and negative values are replaced by a tiny one.
    explicit Nodes(double snap) : snap_(snap > 0 ? snap : 1e-6) {}
    int id(PlotXY p) {
        // Points share a node when both coordinates round to the same multiple of snap. With snap
        // 0.1, 0.98 and 1.02 both give 10, while 1.04 and 1.06 give 10 and 11 and stay apart.
        const std::pair<int64_t, int64_t> key{std::llround(p.x / snap_), std::llround(p.y / snap_)};
        // A new node's number is its index in points; the first point to arrive lends the node its
        // exact coordinates.
        auto [it, added] = ids_.try_emplace(key, int(points.size()));
        if (added) points.push_back(p);
        return it->second;
    }
    std::vector<PlotXY> points;

private:
    double snap_;
    std::unordered_map<std::pair<int64_t, int64_t>, int, PairHash> ids_;
};

}  // namespace

// Works in stages: segments are grouped by line and merged there, the merged pieces become edges
// between nodes, and walks over the unused edges give the paths. Isolated dots come last.
std::vector<PlotLine> join_strokes(const std::vector<PlotLine>& strokes, double snap) {
    if (snap <= 0) snap = 1e-6;
    // The segments by the line they lie on, as intervals along it, so that
    // what is drawn twice (either way, or overlapping) is drawn once.
    struct Interval {
        // s and e are the distances of a and b along the line's direction, with s below e; the
        // points are kept so that merged pieces end on given coordinates.
        double s, e;
        PlotXY a, b;
    };
    struct LineKey {
        // The direction in steps of 1e-7 and the line's distance from the origin in steps of snap;
        // whole numbers, so that equality and hash agree.
        int64_t ux, uy, c;
        bool operator==(const LineKey& o) const { return ux == o.ux && uy == o.uy && c == o.c; }
    };
    struct LineHash {
        size_t operator()(const LineKey& k) const {
            return std::hash<int64_t>()((k.ux * 0x9E3779B97F4A7C15LL) ^ (k.uy * 0xC2B2AE3D27D4EB4FLL) ^ k.c);
        }
    };
    std::unordered_map<LineKey, std::vector<Interval>, LineHash> lines;
    std::vector<LineKey> line_order;
    std::vector<PlotXY> dot_points;
    for (const PlotLine& st : strokes) {
        if (st.empty()) continue;
        bool any = false;
        for (size_t i = 1; i < st.size(); ++i) {
            PlotXY a = st[i - 1], b = st[i];
            const double len = dist(a, b);
            // Steps this short would have an unreliable direction. A stroke made only of them
            // becomes a dot at its first point.
            if (len <= snap) continue;
            any = true;
            double ux = (b.x - a.x) / len, uy = (b.y - a.y) / len;
            // One direction is chosen for each line, so a segment drawn either way gets the same
            // key: from (10,0) to (0,0) the direction (-1,0) turns into (1,0) and the ends change
            // places.
            if (ux < 0 || (ux == 0 && uy < 0)) {
                ux = -ux;
                uy = -uy;
                std::swap(a, b);
            }
            // The last part is the signed distance from the origin: the horizontal line y = 5 has
            // direction (1,0) and with snap 0.1 gives 50.
            const LineKey key{std::llround(ux * 1e7), std::llround(uy * 1e7),
                              std::llround((ux * a.y - uy * a.x) / snap)};
            auto [it, added] = lines.try_emplace(key);
            // Lines are later visited in the order first seen, since the order of a hash map is
            // not fixed.
            if (added) line_order.push_back(key);
            it->second.push_back({ux * a.x + uy * a.y, ux * b.x + uy * b.y, a, b});
        }
        if (!any) dot_points.push_back(st[0]);
    }

    Nodes nodes(snap);
    struct Edge {
        int a, b;
    };
    std::vector<Edge> edges;
    for (const LineKey& key : line_order) {
        std::vector<Interval>& iv = lines[key];
        // Sorted by start, each interval needs comparing only with the piece being grown.
        std::stable_sort(iv.begin(), iv.end(), [](const Interval& l, const Interval& r) { return l.s < r.s; });
        Interval cur = iv[0];
        auto flush = [&] {
            const int a = nodes.id(cur.a), b = nodes.id(cur.b);
            // A piece whose ends fall into one node would be a loop of no length.
            if (a != b) edges.push_back({a, b});
        };
        for (size_t k = 1; k < iv.size(); ++k) {
            // Only an overlap of more than snap merges. With snap 0.1, 0-10 and 5-15 become 0-15,
            // but 0-10 and 10-20 stay two edges sharing a node, so other lines meeting at 10 can
            // still connect there.
            if (iv[k].s < cur.e - snap) {
                // An interval that ends inside the current piece adds nothing and is dropped.
                if (iv[k].e > cur.e) {
                    cur.e = iv[k].e;
                    cur.b = iv[k].b;
                }
            } else {
                flush();
                cur = iv[k];
            }
        }
        flush();
    }
    std::vector<int> dots;
    // Dots take numbers from the same nodes as the edges, so a dot on the end of a line is
    // recognised below.
    for (PlotXY p : dot_points) dots.push_back(nodes.id(p));

    const size_t n_nodes = nodes.points.size();
    // For each node, the edges that touch it; unused counts how many of them are still to be
    // drawn.
    std::vector<std::vector<int>> at(n_nodes);
    for (size_t e = 0; e < edges.size(); ++e) {
        at[size_t(edges[e].a)].push_back(int(e));
        at[size_t(edges[e].b)].push_back(int(e));
    }
    std::vector<int> unused(n_nodes);
    for (size_t v = 0; v < n_nodes; ++v) unused[v] = int(at[v].size());
    std::vector<char> used(edges.size(), 0);

    std::vector<PlotLine> out;
    // Follows unused edges from start, at each node the one that bends least, until it reaches a
    // node with none left.
    auto walk = [&](int start) {
        PlotLine line{nodes.points[size_t(start)]};
        int cur = start;
        double dx = 0, dy = 0;  // the way in, unit length; none at the start
        for (;;) {
            int best = -1;
            // Below every possible score, so that any unused edge is taken rather than none.
            double best_score = -3;
            for (int e : at[size_t(cur)]) {
                if (used[size_t(e)]) continue;
                const int other = edges[size_t(e)].a == cur ? edges[size_t(e)].b : edges[size_t(e)].a;
                const PlotXY p = nodes.points[size_t(cur)], q = nodes.points[size_t(other)];
                const double len = dist(p, q);
                // The cosine of the turn: 1 straight on, 0 at a right angle, -1 straight back. At
                // the start the direction is zero, so edges of some length score 0 and the first
                // one listed wins. An edge of no length comes last.
                const double score = len > 0 ? ((q.x - p.x) * dx + (q.y - p.y) * dy) / len : -2;
                if (score > best_score) {
                    best_score = score;
                    best = e;
                }
            }
            if (best < 0) break;
            used[size_t(best)] = 1;
            const int other = edges[size_t(best)].a == cur ? edges[size_t(best)].b : edges[size_t(best)].a;
            // The edge is spent at both of its nodes; the loops below rely on these counts to find
            // what is left.
            --unused[size_t(cur)];
            --unused[size_t(other)];
            const PlotXY p = nodes.points[size_t(cur)], q = nodes.points[size_t(other)];
            const double len = dist(p, q);
            dx = len > 0 ? (q.x - p.x) / len : 0;
            dy = len > 0 ? (q.y - p.y) / len : 0;
            line.push_back(q);
            cur = other;
        }
        if (line.size() > 1) out.push_back(std::move(line));
    };
    // Paths start at the ends (odd nodes) first, so that each ends at
    // another end; what is left is closed loops.
    for (size_t v = 0; v < n_nodes; ++v)
        while (unused[v] % 2 == 1) walk(int(v));
    // Every count is even by now, so a walk can get stuck only at the node it started from and
    // closes its loop.
    for (size_t v = 0; v < n_nodes; ++v)
        while (unused[v] > 0) walk(int(v));

    // A dot is left out where an edge ends at its node, as the line already marks the spot;
    // repeated dots are drawn once.
    std::unordered_set<int> dotted;
    for (int d : dots)
        if (at[size_t(d)].empty() && dotted.insert(d).second) out.push_back({nodes.points[size_t(d)]});
    return out;
}

namespace {

// The live ends of the strokes in square cells, for the nearest-end search.
class EndGrid {
public:
    // Keeps references to both vectors, so they must outlive the grid and keep their sizes.
    // Strokes not marked done must not be empty, because their first and last points are read.
    EndGrid(const std::vector<PlotLine>& strokes, const std::vector<char>& done, PlotXY from)
        : strokes_(strokes), done_(done) {
        build(from);
    }

    // The nearest end of a stroke not done: 2 i for the start of stroke i,
    // 2 i + 1 for its end; -1 when none is left.
    int nearest(PlotXY p) {
        if (live_ == 0) return -1;
        // As strokes are taken the cells empty out and the rings searched grow wide. With under a
        // quarter of the ends left, a new grid with larger cells is built: after 1000 ends, once
        // fewer than 250 remain. Small grids are not worth it.
        if (live_ * 4 < built_ && built_ > 64) build(p);
        const int cx = cell_x(p.x), cy = cell_y(p.y);
        int best = -1;
        double best_d = 0;
        // The ring number at which the farthest border of the grid has been reached.
        const int max_r = std::max({cx, cy, nx_ - 1 - cx, ny_ - 1 - cy});
        // Searches square rings of cells around p. A hit in ring r is final only if it lies within
        // r cell widths, because p may sit at the very edge of its cell and an end in the next
        // ring may be nearer.
        for (int r = 0; r <= max_r; ++r) {
            for (int y = cy - r; y <= cy + r; ++y) {
                if (y < 0 || y >= ny_) continue;
                const bool edge_row = y == cy - r || y == cy + r;
                // The top and bottom rows of a ring are walked whole; the rows between have only
                // their left and right cells in it, 2 r apart.
                for (int x = cx - r; x <= cx + r; x += edge_row ? 1 : 2 * std::max(r, 1)) {
                    if (x < 0 || x >= nx_) continue;
                    std::vector<int>& cell = cells_[size_t(y) * nx_ + x];
                    for (size_t k = 0; k < cell.size();) {
                        const int e = cell[k];
                        if (done_[size_t(e / 2)]) {
                            // Ends of finished strokes are cleared when met. The last entry takes
                            // the free place and k stays, so that entry is examined next.
                            cell[k] = cell.back();
                            cell.pop_back();
                            continue;
                        }
                        const double d = dist(p, end_point(e));
                        // Equal distances go to the lower end number, so the result does not
                        // depend on how removals have shuffled the cell.
                        if (best < 0 || d < best_d || (d == best_d && e < best)) {
                            best = e;
                            best_d = d;
                        }
                        ++k;
                    }
                    if (r == 0) break;
                }
            }
            // Cells further out are at least r cells away.
            if (best >= 0 && best_d <= r * size_) break;
        }
        return best;
    }

    void take(int stroke) {
        (void)stroke;
        // Only the count changes here; the ends leave their cells through the done mark, which the
        // caller must set. Call it once for each stroke, or the unsigned count goes wrong.
        live_ -= 2;
    }

private:
    PlotXY end_point(int e) const {
        const PlotLine& s = strokes_[size_t(e / 2)];
        return e % 2 ? s.back() : s.front();
    }
    // The clamp puts a point outside the grid into a border cell.
    int cell_x(double x) const { return std::clamp(int(std::floor((x - x0_) / size_)), 0, nx_ - 1); }
    int cell_y(double y) const { return std::clamp(int(std::floor((y - y0_) / size_)), 0, ny_ - 1); }

    void build(PlotXY from) {
        // The box starts at the search point, so that point lies inside the grid as well.
        double x0 = from.x, y0 = from.y, x1 = from.x, y1 = from.y;
        size_t n = 0;
        for (size_t i = 0; i < strokes_.size(); ++i) {
            // greedy has moved finished strokes away, so they have no points left to read.
            if (done_[i]) continue;
            for (PlotXY p : {strokes_[i].front(), strokes_[i].back()}) {
                x0 = std::min(x0, p.x);
                y0 = std::min(y0, p.y);
                x1 = std::max(x1, p.x);
                y1 = std::max(y1, p.y);
            }
            n += 2;
        }
        // Drawings on a single line or point would have a side of zero, and the cell size is a
        // divisor.
        const double w = std::max(x1 - x0, 1e-9), h = std::max(y1 - y0, 1e-9);
        // About two ends a cell, at most a million cells.
        const double cells = std::clamp(double(n) / 2, 1.0, 1e6);
        // The lower limit stops a very thin drawing from getting a huge number of columns: 100
        // ends in a box 1000 by 1e-9 would ask for cells of 0.00014, about seven million across;
        // the limit makes them 1 wide.
        size_ = std::max(std::sqrt(w * h / cells), std::max(w, h) / 1000);
        x0_ = x0;
        y0_ = y0;
        nx_ = std::max(1, int(std::ceil(w / size_)) + 1);
        ny_ = std::max(1, int(std::ceil(h / size_)) + 1);
        cells_.assign(size_t(nx_) * ny_, {});
        for (size_t i = 0; i < strokes_.size(); ++i) {
            if (done_[i]) continue;
            for (int k = 0; k < 2; ++k) {
                const int e = int(2 * i) + k;
                const PlotXY p = end_point(e);
                cells_[size_t(cell_y(p.y)) * nx_ + cell_x(p.x)].push_back(e);
            }
        }
        live_ = n;
        built_ = n;
    }

    const std::vector<PlotLine>& strokes_;
    const std::vector<char>& done_;
    std::vector<std::vector<int>> cells_;
    double x0_ = 0, y0_ = 0, size_ = 1;
    int nx_ = 1, ny_ = 1;
    size_t live_ = 0, built_ = 0;
};

void greedy(std::vector<PlotLine>& strokes, PlotXY from) {
    const size_t n = strokes.size();
    std::vector<char> done(n, 0);
    EndGrid grid(strokes, done, from);
    std::vector<PlotLine> out;
    out.reserve(n);
    PlotXY at = from;
    for (size_t k = 0; k < n; ++k) {
        const int e = grid.nearest(at);
        if (e < 0) break;
        const size_t i = size_t(e / 2);
        // Marked before the stroke is moved out below, as the grid reads the points of strokes not
        // marked.
        done[i] = 1;
        grid.take(int(i));
        // The pen arrives at the stroke's last point, so the stroke is drawn backwards and the pen
        // ends at its former start.
        if (e % 2) std::reverse(strokes[i].begin(), strokes[i].end());
        at = strokes[i].back();
        out.push_back(std::move(strokes[i]));
    }
    strokes = std::move(out);
}

// The k nearest ends of other strokes to each stroke end (2 s the start of
// stroke s, 2 s + 1 its end), through a grid of the ends.
std::vector<std::vector<uint32_t>> nearest_ends(const std::vector<PlotLine>& strokes, size_t k) {
    const size_t n = strokes.size(), ends = 2 * n;
    auto at = [&](size_t e) { return e % 2 ? strokes[e / 2].back() : strokes[e / 2].front(); };
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (size_t e = 0; e < ends; ++e) {
        x0 = std::min(x0, at(e).x);
        y0 = std::min(y0, at(e).y);
        x1 = std::max(x1, at(e).x);
        y1 = std::max(y1, at(e).y);
    }
    const double w = std::max(x1 - x0, 1e-9), h = std::max(y1 - y0, 1e-9);
    // About two ends a cell, with the same lower limit for thin drawings as in EndGrid. There must
    // be at least one stroke, or this divides by zero; two_opt calls it with two or more.
    const double size = std::max(std::sqrt(w * h * 2 / double(ends)), std::max(w, h) / 1000);
    const int nx = int(w / size) + 1, ny = int(h / size) + 1;
    std::vector<std::vector<uint32_t>> cells(size_t(nx) * ny);
    auto cx = [&](double x) { return std::clamp(int((x - x0) / size), 0, nx - 1); };
    auto cy = [&](double y) { return std::clamp(int((y - y0) / size), 0, ny - 1); };
    for (size_t e = 0; e < ends; ++e) cells[size_t(cy(at(e).y)) * nx + cx(at(e).x)].push_back(uint32_t(e));
    std::vector<std::vector<uint32_t>> out(ends);
    std::vector<std::pair<double, uint32_t>> found;
    for (size_t e = 0; e < ends; ++e) {
        const PlotXY p = at(e);
        const int px = cx(p.x), py = cy(p.y);
        found.clear();
        for (int r = 0;; ++r) {
            for (int y = py - r; y <= py + r; ++y) {
                if (y < 0 || y >= ny) continue;
                const bool edge = y == py - r || y == py + r;
                for (int x = px - r; x <= px + r; x += edge ? 1 : std::max(1, 2 * r)) {
                    if (x < 0 || x >= nx) continue;
                    for (uint32_t f : cells[size_t(y) * nx + x])
                        if (f / 2 != e / 2) found.push_back({dist(p, at(f)), f});
                }
            }
            // True one ring after the last that can touch the grid, so the corners have been
            // searched by then.
            const bool all = r > std::max({px, py, nx - 1 - px, ny - 1 - py});
            if (all) break;
            if (found.size() >= k) {
                // Brings the k-th smallest distance into place without a full sort. If it is
                // within r cell widths, no cell still unsearched can hold anything nearer.
                std::nth_element(found.begin(), found.begin() + long(k) - 1, found.end());
                if (found[k - 1].first <= r * size) break;
            }
        }
        // Nearest first, equal distances by end number. Small drawings give fewer than k: three
        // strokes leave each end only four others.
        std::sort(found.begin(), found.end());
        for (size_t i = 0; i < found.size() && i < k; ++i) out[e].push_back(found[i].second);
    }
    return out;
}

// 2-opt on the sequence: reversing the run i ... j (each stroke turned too)
// replaces the moves into i and out of j by the moves into j and out of i.
// Tried for runs of up to a few dozen strokes, and for runs of up to a
// thousand whose new move would join a stroke end to one of its nearest
// ends.
void two_opt(std::vector<PlotLine>& strokes, PlotXY from) {
    const size_t n = strokes.size();
    if (n < 2) return;
    struct Slot {
        uint32_t stroke;
        bool reversed;
    };
    // seq gives the stroke at each place and pos the place of each stroke; they must stay inverse
    // to each other. The strokes themselves stay put until the end, so end numbers remain valid
    // throughout.
    std::vector<Slot> seq(n);
    std::vector<uint32_t> pos(n);
    for (size_t i = 0; i < n; ++i) {
        seq[i] = {uint32_t(i), false};
        pos[i] = uint32_t(i);
    }
    // Ends by number: 2 s the start of stroke s as it was given, 2 s + 1 its end.
    auto point = [&](uint32_t e) { return e % 2 ? strokes[e / 2].back() : strokes[e / 2].front(); };
    // The end where the pen goes down, as the stroke is turned now: stroke 3 starts at end 6, or
    // at end 7 when reversed.
    auto head_end = [&](size_t i) { return 2 * seq[i].stroke + (seq[i].reversed ? 1 : 0); };
    auto tail_end = [&](size_t i) { return 2 * seq[i].stroke + (seq[i].reversed ? 0 : 1); };
    auto head = [&](size_t i) { return point(head_end(i)); };
    auto tail = [&](size_t i) { return point(tail_end(i)); };
    // The work of the reversals, bounded so that a huge drawing is ordered
    // in about a second, the same way every time.
    constexpr size_t kLongestRun = 1000, kWork = 20'000'000;
    size_t work = 0;
    auto reverse = [&](size_t a, size_t b) {
        // Counts the slots touched; the limit is checked between rounds, so a round that has begun
        // is finished.
        work += b - a + 1;
        std::reverse(seq.begin() + long(a), seq.begin() + long(b) + 1);
        for (size_t k = a; k <= b; ++k) {
            seq[k].reversed = !seq[k].reversed;
            pos[seq[k].stroke] = uint32_t(k);
        }
    };
    // A gain of rounding size does not count; otherwise two equal orders could be swapped back and
    // forth.
    constexpr double kEps = 1e-9;
    // The move reversing i ... j: what it saves.
    auto gain = [&](size_t i, size_t j) {
        // The moves inside the run keep their lengths and are merely made backwards, so only the
        // move into the run and the one out of it are compared. A run that reaches the last stroke
        // has no move out.
        const PlotXY before = i == 0 ? from : tail(i - 1);
        const bool last = j + 1 == n;
        const double old_cost = dist(before, head(i)) + (last ? 0 : dist(tail(j), head(j + 1)));
        const double new_cost = dist(before, tail(j)) + (last ? 0 : dist(head(i), head(j + 1)));
        return old_cost - new_cost;
    };
    const std::vector<std::vector<uint32_t>> near = nearest_ends(strokes, 8);
    constexpr size_t kWindow = 32;
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        bool better = false;
        for (size_t i = 0; i < n; ++i) {
            // j = i is a run of one: the stroke keeps its place and is only turned round.
            for (size_t j = i; j < n && j <= i + kWindow; ++j)
                if (gain(i, j) > kEps) {
                    reverse(i, j);
                    better = true;
                }
            // From the end before i to a near end that is the tail of a later
            // stroke j: reverse i ... j.
            if (i > 0)
                for (uint32_t c : near[tail_end(i - 1)]) {
                    const size_t j = pos[c / 2];
                    // Reversing i ... j puts the tail of j right behind stroke i - 1, so only a
                    // tail can give the short move looked for. With A B C D and the end of A near
                    // the end of C, the result is A, C turned, B turned, D.
                    if (j >= i && j - i <= kLongestRun && c == tail_end(j) && gain(i, j) > kEps) {
                        reverse(i, j);
                        better = true;
                        break;
                    }
                }
            // From the start of i back to a near start of an earlier stroke
            // j: reverse j ... i - 1.
            if (i > 0)
                for (uint32_t c : near[head_end(i)]) {
                    const size_t j = pos[c / 2];
                    // The mirror case: the reversal brings the head of j to the end of the run,
                    // next to the head of i.
                    if (j < i && i - j <= kLongestRun && c == head_end(j) && gain(j, i - 1) > kEps) {
                        reverse(j, i - 1);
                        better = true;
                        break;
                    }
                }
        }
        // Ends at a round without gain, or once the work is used up; the order reached by then is
        // complete and usable.
        if (!better || work > kWork) break;
    }
    std::vector<PlotLine> out;
    out.reserve(n);
    for (const Slot& s : seq) {
        out.push_back(std::move(strokes[s.stroke]));
        if (s.reversed) std::reverse(out.back().begin(), out.back().end());
    }
    strokes = std::move(out);
}

}  // namespace

PlotXY order_strokes(std::vector<PlotLine>& strokes, PlotXY from, StrokeOrder order) {
    // The ordering steps read the first and last point of each stroke, so empty ones must go
    // first.
    strokes.erase(std::remove_if(strokes.begin(), strokes.end(), [](const PlotLine& s) { return s.empty(); }),
                  strokes.end());
    if (order != StrokeOrder::drawing) greedy(strokes, from);
    // Improves what greedy left, from the same starting point. The drawing order skips both steps.
    if (order == StrokeOrder::improved) two_opt(strokes, from);
    // Where the pen stands afterwards, to be passed as the start of the next group; with nothing
    // to draw it has not moved.
    return strokes.empty() ? from : strokes.back().back();
}

// Sums the gaps before each stroke, without the way home. From (0,0), a stroke from (3,4) to
// (3,10) and one starting at (3,12) give 5 + 2 = 7. Empty strokes leave the position as it is, and
// end may be null.
double pen_up_travel(const std::vector<PlotLine>& strokes, PlotXY from, PlotXY* end) {
    double total = 0;
    PlotXY at = from;
    for (const PlotLine& s : strokes) {
        if (s.empty()) continue;
        total += dist(at, s.front());
        at = s.back();
    }
    if (end) *end = at;
    return total;
}

// Dots and empty strokes have no segments and add nothing.
double pen_down_length(const std::vector<PlotLine>& strokes) {
    double total = 0;
    for (const PlotLine& s : strokes)
        for (size_t i = 1; i < s.size(); ++i) total += dist(s[i - 1], s[i]);
    return total;
}

}  // namespace quaverna
