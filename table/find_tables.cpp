#include "table/find_tables.h"

#include "table/disjoint_sets.h"
#include "table/merged_cells.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <set>
#include <unordered_set>
#include <utility>

namespace quernel {

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

struct Box {
    double x0 = std::numeric_limits<double>::infinity();
    double y0 = std::numeric_limits<double>::infinity();
    double x1 = -std::numeric_limits<double>::infinity();
    double y1 = -std::numeric_limits<double>::infinity();

    bool contains(double x, double y) const { return x0 <= x && x <= x1 && y0 <= y && y <= y1; }
    bool strictlyHolds(const Box& b) const {
        return x0 < b.x0 && b.x1 < x1 && y0 < b.y0 && b.y1 < y1;
    }
    void add(double x, double y) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    void add(const Box& b) {
        add(b.x0, b.y0);
        add(b.x1, b.y1);
    }
};

Box boxOf(const TQrnLine& l) {
    Box b;
    b.add(l.st[0], l.st[1]);
    b.add(l.ed[0], l.ed[1]);
    return b;
}

// A static 2-d tree over points: every point in a box, in time that grows with the square root
// of the number of points plus the points found.
class PointTree {
  public:
    struct Point {
        double x, y;
        std::uint32_t id;
    };

    explicit PointTree(std::vector<Point> points) : p_(std::move(points)) {
        build(0, p_.size(), false);
    }

    // Calls visit(point) for the points in the box (edges included) until it returns true;
    // whether one did.
    template <typename Visit>
    bool any(const Box& box, Visit&& visit) const {
        return query(0, p_.size(), false, box, visit);
    }

  private:
    static double coord(const Point& p, bool y) { return y ? p.y : p.x; }

    void build(std::size_t lo, std::size_t hi, bool y) {
        if (hi - lo < 2) return;
        const std::size_t mid = lo + (hi - lo) / 2;
        const auto at = [](std::vector<Point>& v, std::size_t i) {
            return v.begin() + static_cast<std::ptrdiff_t>(i);
        };
        std::nth_element(at(p_, lo), at(p_, mid), at(p_, hi),
                         [y](const Point& a, const Point& b) { return coord(a, y) < coord(b, y); });
        build(lo, mid, !y);
        build(mid + 1, hi, !y);
    }

    template <typename Visit>
    bool query(std::size_t lo, std::size_t hi, bool y, const Box& box, Visit& visit) const {
        if (lo >= hi) return false;
        const std::size_t mid = lo + (hi - lo) / 2;
        const Point& p = p_[mid];
        if (box.contains(p.x, p.y) && visit(p)) return true;
        const double c = coord(p, y);
        if ((y ? box.y0 : box.x0) <= c && query(lo, mid, !y, box, visit)) return true;
        return (y ? box.y1 : box.x1) >= c && query(mid + 1, hi, !y, box, visit);
    }

    std::vector<Point> p_;
};

// A horizontal or vertical segment as classifyLines sees it.
struct Segment {
    double at;      // x of a vertical segment, y of a horizontal one: its start point's
    double lo, hi;  // its extent along its own direction
    std::size_t line;
};

// Horizontals (nodes 0..h-1) meet verticals (nodes h..): a sweep from left to right over the
// horizontals' extents, each vertical joined to the horizontals it reaches.
void connectCrossing(const std::vector<Segment>& hs, const std::vector<Segment>& vs, double tol,
                     DisjointSets& sets) {
    enum Kind { Opens, Vertical, Closes };  // at one x: open first, close last, ends included
    struct Event {
        double x;
        Kind kind;
        std::uint32_t index;
    };
    std::vector<Event> events;
    events.reserve(2 * hs.size() + vs.size());
    for (std::uint32_t i = 0; i < hs.size(); ++i) {
        events.push_back({hs[i].lo - tol, Opens, i});
        events.push_back({hs[i].hi + tol, Closes, i});
    }
    for (std::uint32_t i = 0; i < vs.size(); ++i)
        events.push_back({vs[i].at, Vertical, i});
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.x < b.x || (a.x == b.x && a.kind < b.kind);
    });
    const auto h = static_cast<std::uint32_t>(hs.size());
    std::set<std::pair<double, std::uint32_t>> open;  // horizontals under the sweep, by y
    for (const Event& e : events) {
        if (e.kind == Opens) {
            open.emplace(hs[e.index].at, e.index);
        } else if (e.kind == Closes) {
            open.erase({hs[e.index].at, e.index});
        } else {
            const Segment& v = vs[e.index];
            for (auto it = open.lower_bound({v.lo - tol, 0});
                 it != open.end() && it->first <= v.hi + tol; ++it)
                sets.unite(it->second, h + e.index);
        }
    }
}

// Pieces of one line (positions within the tolerance of each other) that overlap or meet.
void connectCollinear(const std::vector<Segment>& segs, std::uint32_t firstNode, double tol,
                      DisjointSets& sets) {
    std::vector<std::uint32_t> order(segs.size());
    std::iota(order.begin(), order.end(), std::uint32_t{0});
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return segs[a].at < segs[b].at; });
    for (std::size_t b = 0; b < order.size();) {
        std::size_t e = b + 1;
        while (e < order.size() && segs[order[e]].at - segs[order[e - 1]].at <= tol)
            ++e;
        const auto from = order.begin() + static_cast<std::ptrdiff_t>(b);
        const auto to = order.begin() + static_cast<std::ptrdiff_t>(e);
        std::sort(from, to,
                  [&](std::uint32_t p, std::uint32_t q) { return segs[p].lo < segs[q].lo; });
        double reach = 0;
        for (std::size_t k = b; k < e; ++k) {
            const Segment& s = segs[order[k]];
            if (k > b && s.lo <= reach + tol)
                sets.unite(firstNode + order[k], firstNode + order[k - 1]);
            else
                reach = s.hi;
            reach = std::max(reach, s.hi);
        }
        b = e;
    }
}

// Positions merged as sortBoundaries merges them (ascending): each kept value stands for the
// values up to the tolerance beyond it.
std::vector<double> mergedPositions(std::vector<double> v, double tol) {
    std::sort(v.begin(), v.end());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (kept == 0 || v[i] - v[kept - 1] > tol) v[kept++] = v[i];
    }
    v.resize(kept);
    return v;
}

std::uint32_t positionIndex(const std::vector<double>& merged, double v) {
    const auto it = std::upper_bound(merged.begin(), merged.end(), v);
    return it == merged.begin() ? 0 : static_cast<std::uint32_t>(it - merged.begin() - 1);
}

// The edges (between neighbouring positions) whose middle a segment reaches: [first, second).
std::pair<std::uint32_t, std::uint32_t> edgeSpan(const std::vector<double>& mids, double lo,
                                                 double hi, double tol) {
    const auto a = std::lower_bound(mids.begin(), mids.end(), lo - tol) - mids.begin();
    const auto b = std::upper_bound(mids.begin(), mids.end(), hi + tol) - mids.begin();
    return {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(std::max(a, b))};
}

std::vector<double> middles(const std::vector<double>& p) {
    std::vector<double> m(p.size() - 1);
    for (std::size_t i = 0; i + 1 < p.size(); ++i)
        m[i] = p[i] / 2 + p[i + 1] / 2;
    return m;
}

struct Face {
    std::uint32_t k0 = kNone, k1 = 0, j0 = kNone, j1 = 0;  // columns and rows of the grid
    std::uint64_t size = 0;                                // elementary regions in it
    bool cell = false;
    bool rectangular() const { return size == std::uint64_t{k1 - k0 + 1} * (j1 - j0 + 1); }
};

// One group of connected segments. Its positions cut its box into a grid of elementary regions
// (column k between X[k] and X[k+1], row j between Y[j] and Y[j+1], bottom first); the drawn
// edges between them bound its faces.
struct Group {
    std::vector<std::uint32_t> h, v;  // indices into the horizontals and verticals
    std::vector<double> X, Y;
    Box box;  // of its segments
    // Too many regions to look at: taken whole as one table.
    bool whole = false;
    std::vector<std::uint32_t> faceOf;  // region (j * columns + k) -> face, kNone outside
    std::vector<Face> faces;

    std::uint32_t columns() const { return static_cast<std::uint32_t>(X.size() - 1); }
    std::uint32_t rows() const { return static_cast<std::uint32_t>(Y.size() - 1); }
    std::uint32_t face(std::uint32_t k, std::uint32_t j) const { return faceOf[j * columns() + k]; }
    bool closed() const { return whole || !faces.empty(); }
};

class Finder {
  public:
    Finder(const std::vector<TQrnLine>& lines, double tol) : lines_(lines), tol_(tol) {}

    std::vector<FoundTable> run(const TextList& texts) {
        classify();
        makeGroups();
        for (Group& g : groups_)
            findFaces(g);
        markCells();
        std::vector<FoundTable> tables;
        for (const Group& g : groups_)
            collectTables(g, tables);
        addWindowContents(texts, tables);
        // Borders with no text in them are drawing (a plate crossed by its centre lines), no
        // table to edit.
        std::erase_if(tables, [](const FoundTable& t) { return t.texts.empty(); });
        std::sort(tables.begin(), tables.end(), [](const FoundTable& a, const FoundTable& b) {
            if (a.top != b.top) return a.top > b.top;
            if (a.left != b.left) return a.left < b.left;
            if (a.bottom != b.bottom) return a.bottom > b.bottom;
            return a.right < b.right;
        });
        return tables;
    }

  private:
    void classify() {
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const TQrnLine& l = lines_[i];
            if (!std::isfinite(l.st[0]) || !std::isfinite(l.st[1]) || !std::isfinite(l.ed[0]) ||
                !std::isfinite(l.ed[1]))
                continue;
            if (std::fabs(l.st[0] - l.ed[0]) < tol_) {
                vs_.push_back({l.st[0], std::min(l.st[1], l.ed[1]), std::max(l.st[1], l.ed[1]), i});
            } else if (std::fabs(l.st[1] - l.ed[1]) < tol_) {
                hs_.push_back({l.st[1], std::min(l.st[0], l.ed[0]), std::max(l.st[0], l.ed[0]), i});
            }
        }
    }

    void makeGroups() {
        const std::size_t h = hs_.size(), nodes = h + vs_.size();
        DisjointSets sets(nodes);
        connectCrossing(hs_, vs_, tol_, sets);
        connectCollinear(hs_, 0, tol_, sets);
        connectCollinear(vs_, static_cast<std::uint32_t>(h), tol_, sets);

        // Only groups of two horizontals and two verticals or more can give a table.
        std::vector<std::uint32_t> root(nodes), hCount(nodes, 0), vCount(nodes, 0);
        for (std::uint32_t n = 0; n < nodes; ++n) {
            root[n] = sets.find(n);
            ++(n < h ? hCount : vCount)[root[n]];
        }
        std::vector<std::uint32_t> groupOf(nodes, kNone);
        std::vector<Group> all;
        for (std::uint32_t n = 0; n < nodes; ++n) {
            const std::uint32_t r = root[n];
            if (hCount[r] < 2 || vCount[r] < 2) continue;
            std::uint32_t& g = groupOf[r];
            if (g == kNone) {
                g = static_cast<std::uint32_t>(all.size());
                all.emplace_back();
            }
            if (n < h)
                all[g].h.push_back(n);
            else
                all[g].v.push_back(static_cast<std::uint32_t>(n - h));
        }
        for (Group& g : all) {
            std::vector<double> xs, ys;
            for (std::uint32_t i : g.v) {
                xs.push_back(vs_[i].at);
                g.box.add(boxOf(lines_[vs_[i].line]));
            }
            for (std::uint32_t i : g.h) {
                ys.push_back(hs_[i].at);
                g.box.add(boxOf(lines_[hs_[i].line]));
            }
            g.X = mergedPositions(std::move(xs), tol_);
            g.Y = mergedPositions(std::move(ys), tol_);
            if (g.X.size() >= 2 && g.Y.size() >= 2) groups_.push_back(std::move(g));
        }
    }

    // Which edges the segments draw, then the faces: regions joined across undrawn edges, the
    // outside beyond the box's undrawn edges.
    void findFaces(Group& g) {
        const std::uint32_t w = g.columns(), ht = g.rows();
        const std::uint64_t regions = std::uint64_t{w} * ht;
        const std::uint64_t limit = 64 * std::uint64_t{g.h.size() + g.v.size()} + 65536;
        if (regions > std::min<std::uint64_t>(limit, std::uint64_t{1} << 28)) {
            g.whole = true;
            return;
        }
        const std::vector<double> xMid = middles(g.X), yMid = middles(g.Y);
        // hDrawn[j * w + k]: the edge on row position j under column k; vDrawn[k * ht + j].
        const std::vector<bool> hDrawn = drawnEdges(g.h, hs_, g.Y, xMid);
        const std::vector<bool> vDrawn = drawnEdges(g.v, vs_, g.X, yMid);

        const auto region = [w](std::uint32_t k, std::uint32_t j) { return j * w + k; };
        const auto outside = static_cast<std::uint32_t>(regions);
        DisjointSets sets(regions + 1);
        for (std::uint32_t j = 0; j < ht; ++j) {
            for (std::uint32_t k = 0; k < w; ++k) {
                const std::uint32_t r = region(k, j);
                if (!vDrawn[(k + 1) * ht + j])
                    sets.unite(r, k + 1 < w ? region(k + 1, j) : outside);
                if (!hDrawn[(j + 1) * w + k])
                    sets.unite(r, j + 1 < ht ? region(k, j + 1) : outside);
                if (k == 0 && !vDrawn[j]) sets.unite(r, outside);
                if (j == 0 && !hDrawn[k]) sets.unite(r, outside);
            }
        }
        g.faceOf.assign(regions, kNone);
        std::vector<std::uint32_t> faceOfRoot(regions + 1, kNone);
        const std::uint32_t outsideRoot = sets.find(outside);
        for (std::uint32_t j = 0; j < ht; ++j) {
            for (std::uint32_t k = 0; k < w; ++k) {
                const std::uint32_t root = sets.find(region(k, j));
                if (root == outsideRoot) continue;
                std::uint32_t& f = faceOfRoot[root];
                if (f == kNone) {
                    f = static_cast<std::uint32_t>(g.faces.size());
                    g.faces.emplace_back();
                }
                Face& face = g.faces[f];
                face.k0 = std::min(face.k0, k);
                face.k1 = std::max(face.k1, k);
                face.j0 = std::min(face.j0, j);
                face.j1 = std::max(face.j1, j);
                ++face.size;
                g.faceOf[region(k, j)] = f;
            }
        }
    }

    // For each position p and each edge e along it, whether a segment at p reaches e's middle.
    std::vector<bool> drawnEdges(const std::vector<std::uint32_t>& members,
                                 const std::vector<Segment>& segs, const std::vector<double>& at,
                                 const std::vector<double>& mids) const {
        const std::size_t edges = mids.size();
        std::vector<std::int32_t> count(at.size() * (edges + 1), 0);  // differences along a line
        for (std::uint32_t i : members) {
            const Segment& s = segs[i];
            const auto [a, b] = edgeSpan(mids, s.lo, s.hi, tol_);
            if (a == b) continue;
            const std::size_t base = positionIndex(at, s.at) * (edges + 1);
            ++count[base + a];
            --count[base + b];
        }
        std::vector<bool> drawn(at.size() * edges);
        for (std::size_t p = 0; p < at.size(); ++p) {
            std::int32_t sum = 0;
            for (std::size_t e = 0; e < edges; ++e) {
                sum += count[p * (edges + 1) + e];
                drawn[p * edges + e] = sum > 0;
            }
        }
        return drawn;
    }

    // A rectangular face is a cell unless another closed group lies inside it: then it is the
    // sheet inside a frame, not a cell of a table.
    void markCells() {
        std::vector<PointTree::Point> centres;
        double narrowest = std::numeric_limits<double>::infinity(), lowest = narrowest;
        for (std::uint32_t i = 0; i < groups_.size(); ++i) {
            const Group& g = groups_[i];
            if (!g.closed()) continue;
            centres.push_back({g.box.x0 / 2 + g.box.x1 / 2, g.box.y0 / 2 + g.box.y1 / 2, i});
            narrowest = std::min(narrowest, g.box.x1 - g.box.x0);
            lowest = std::min(lowest, g.box.y1 - g.box.y0);
        }
        const PointTree tree(std::move(centres));
        for (std::uint32_t i = 0; i < groups_.size(); ++i) {
            Group& g = groups_[i];
            for (Face& f : g.faces) {
                if (!f.rectangular()) continue;
                const Box box{g.X[f.k0], g.Y[f.j0], g.X[f.k1 + 1], g.Y[f.j1 + 1]};
                const bool roomy = box.x1 - box.x0 > narrowest && box.y1 - box.y0 > lowest;
                f.cell = !(roomy && tree.any(box, [&](const PointTree::Point& p) {
                    return p.id != i && box.strictlyHolds(groups_[p.id].box);
                }));
            }
        }
    }

    struct Draft {
        FoundTable table;
        std::uint32_t k0 = kNone, k1 = 0, j0 = kNone, j1 = 0;
        Box window;
    };

    // Where one table stands on another, or beside it: row positions p (kept as
    // root * (rows + 1) + p) where the cells of one table (a root of `joined`) have column
    // borders below and above that do not go on across, on both sides (some may meet by chance,
    // as a zone tick may meet a title block's column); with `columns`, column positions where
    // its row borders on the left and on the right do not meet so. A title row over a header
    // (no column border of its own) and a row divided like the one below it and more are no
    // seams.
    template <class CellFace>
    static std::unordered_set<std::uint64_t> findSeams(const Group& g, DisjointSets& joined,
                                                       const CellFace& cellFace, bool columns) {
        const std::uint32_t w = g.columns(), ht = g.rows();
        // Along a seam position (rows: a row position) and across it (columns).
        const std::uint32_t along = columns ? ht : w, across = columns ? w : ht;
        std::unordered_set<std::uint64_t> seams;
        if (w < 2 || ht < 2) return seams;
        // The root whose border lies between regions a-1 and a of line b (a row for the column
        // borders, a column for the row borders), or kNone.
        const auto borderAt = [&](std::uint32_t a, std::uint32_t b) {
            const std::uint32_t x = columns ? cellFace(b, a - 1) : cellFace(a - 1, b);
            const std::uint32_t y = columns ? cellFace(b, a) : cellFace(a, b);
            if (x == kNone || y == kNone || x == y) return kNone;
            const std::uint32_t r = joined.find(x);
            return joined.find(y) == r ? r : kNone;
        };
        // The last position at which a border of a root coming from after it stopped there;
        // the roots one coming from before it stopped at.
        std::vector<std::uint32_t> stopsAfter(g.faces.size(), kNone);
        std::vector<std::uint32_t> touched;
        for (std::uint32_t p = 1; p < across; ++p) {
            touched.clear();
            for (std::uint32_t a = 1; a < along; ++a) {
                const std::uint32_t before = borderAt(a, p - 1), after = borderAt(a, p);
                if (before == after) continue;
                if (before != kNone) touched.push_back(before);
                if (after != kNone) stopsAfter[after] = p;
            }
            for (const std::uint32_t r : touched)
                if (stopsAfter[r] == p) seams.insert(std::uint64_t{r} * (across + 1) + p);
        }
        return seams;
    }

    void collectTables(const Group& g, std::vector<FoundTable>& out) const {
        if (g.whole) {
            FoundTable t;
            t.left = g.X.front();
            t.right = g.X.back();
            t.bottom = g.Y.front();
            t.top = g.Y.back();
            t.window = {g.box.x0, g.box.y0, g.box.x1, g.box.y1};
            for (std::uint32_t i : g.h)
                t.lines.push_back(hs_[i].line);
            for (std::uint32_t i : g.v)
                t.lines.push_back(vs_[i].line);
            std::sort(t.lines.begin(), t.lines.end());
            out.push_back(std::move(t));
            return;
        }
        // Cells that share a border belong to one table, except across a seam: a table standing
        // on another (a parts list on its title block) or drawn against a frame's zone strip is
        // a table of its own.
        const std::uint32_t w = g.columns(), ht = g.rows();
        const auto cellFace = [&](std::uint32_t k, std::uint32_t j) {
            const std::uint32_t f = g.face(k, j);
            return f != kNone && g.faces[f].cell ? f : kNone;
        };
        // `joins(f, columns, p)`: whether face f joins its neighbour across column or row
        // position p.
        const auto joinCells = [&](DisjointSets& sets, const auto& joins) {
            for (std::uint32_t j = 0; j < ht; ++j) {
                for (std::uint32_t k = 0; k < w; ++k) {
                    const std::uint32_t f = cellFace(k, j);
                    if (f == kNone) continue;
                    if (k + 1 < w && cellFace(k + 1, j) != kNone && joins(f, true, k + 1))
                        sets.unite(f, cellFace(k + 1, j));
                    if (j + 1 < ht && cellFace(k, j + 1) != kNone && joins(f, false, j + 1))
                        sets.unite(f, cellFace(k, j + 1));
                }
            }
        };
        DisjointSets joined(g.faces.size());
        joinCells(joined, [](std::uint32_t, bool, std::uint32_t) { return true; });
        const std::unordered_set<std::uint64_t> rowSeams = findSeams(g, joined, cellFace, false),
                                                colSeams = findSeams(g, joined, cellFace, true);
        DisjointSets sets(g.faces.size());
        joinCells(sets, [&](std::uint32_t f, bool columns, std::uint32_t p) {
            const auto& seams = columns ? colSeams : rowSeams;
            return seams.empty() ||
                   !seams.contains(std::uint64_t{joined.find(f)} * ((columns ? w : ht) + 1) + p);
        });
        std::vector<std::uint32_t> draftOfRoot(g.faces.size(), kNone);
        std::vector<std::uint32_t> draftOf(g.faces.size(), kNone);
        std::vector<Draft> drafts;
        for (std::uint32_t f = 0; f < g.faces.size(); ++f) {
            const Face& face = g.faces[f];
            if (!face.cell) continue;
            std::uint32_t& d = draftOfRoot[sets.find(f)];
            if (d == kNone) {
                d = static_cast<std::uint32_t>(drafts.size());
                drafts.emplace_back();
            }
            draftOf[f] = d;
            Draft& draft = drafts[d];
            draft.k0 = std::min(draft.k0, face.k0);
            draft.k1 = std::max(draft.k1, face.k1);
            draft.j0 = std::min(draft.j0, face.j0);
            draft.j1 = std::max(draft.j1, face.j1);
        }
        if (drafts.empty()) return;
        for (Draft& d : drafts) {
            d.window.add(g.X[d.k0], g.Y[d.j0]);
            d.window.add(g.X[d.k1 + 1], g.Y[d.j1 + 1]);
        }

        // A segment belongs to each table whose cells its edges border; one that borders the
        // cells of one table only, on every edge it draws, widens that table's window.
        const std::vector<double> xMid = middles(g.X), yMid = middles(g.Y);
        std::vector<std::uint32_t> near;
        const auto assign = [&](const Segment& s, std::uint32_t edges, bool alone) {
            std::sort(near.begin(), near.end());
            near.erase(std::unique(near.begin(), near.end()), near.end());
            for (std::uint32_t d : near)
                drafts[d].table.lines.push_back(s.line);
            if (edges > 0 && alone && near.size() == 1)
                drafts[near[0]].window.add(boxOf(lines_[s.line]));
        };
        const auto side = [&](std::uint32_t k, std::uint32_t j, bool& any) {
            const std::uint32_t f = cellFace(k, j);
            if (f == kNone) return;
            near.push_back(draftOf[f]);
            any = true;
        };
        // A horizontal segment lies on a row position and draws edges over columns, with a
        // region below and above each; a vertical one the other way round.
        const auto border = [&](const Segment& s, bool horizontal) {
            const std::uint32_t p = positionIndex(horizontal ? g.Y : g.X, s.at);
            const std::uint32_t across = horizontal ? ht : w;
            const auto [a, b] = edgeSpan(horizontal ? xMid : yMid, s.lo, s.hi, tol_);
            near.clear();
            bool alone = true;
            for (std::uint32_t e = a; e < b; ++e) {
                bool any = false;
                const auto region = [&](std::uint32_t q) {
                    horizontal ? side(e, q, any) : side(q, e, any);
                };
                if (p > 0) region(p - 1);
                if (p < across) region(p);
                alone = alone && any;
            }
            assign(s, b - a, alone);
        };
        for (std::uint32_t i : g.h)
            border(hs_[i], true);
        for (std::uint32_t i : g.v)
            border(vs_[i], false);
        // A frame's zone strips (one row or column of ticks along each side) are no table:
        // joined at the corners, a ring whose cells take every place along its outline and
        // leave most of its box to what they surround; parted there, strips.
        std::vector<bool> ring(drafts.size(), false);
        {
            std::vector<bool> rimFull(drafts.size(), true);
            std::vector<double> area(drafts.size(), 0);
            const auto rim = [&](std::uint32_t k, std::uint32_t j, std::uint32_t d) {
                const std::uint32_t f = cellFace(k, j);
                if (f == kNone || draftOf[f] != d) rimFull[d] = false;
            };
            for (std::uint32_t d = 0; d < drafts.size(); ++d) {
                const Draft& r = drafts[d];
                for (std::uint32_t k = r.k0; k <= r.k1 && rimFull[d]; ++k) {
                    rim(k, r.j0, d);
                    rim(k, r.j1, d);
                }
                for (std::uint32_t j = r.j0; j <= r.j1 && rimFull[d]; ++j) {
                    rim(r.k0, j, d);
                    rim(r.k1, j, d);
                }
            }
            for (std::uint32_t f = 0; f < g.faces.size(); ++f) {
                const Face& face = g.faces[f];
                if (!face.cell) continue;
                area[draftOf[f]] +=
                    (g.X[face.k1 + 1] - g.X[face.k0]) * (g.Y[face.j1 + 1] - g.Y[face.j0]);
            }
            // One row or column of cells: the strips along each side, when the corners part
            // them.
            std::vector<bool> oneRow(drafts.size(), true), oneColumn(drafts.size(), true);
            for (std::uint32_t f = 0; f < g.faces.size(); ++f) {
                const Face& face = g.faces[f];
                if (!face.cell) continue;
                const Draft& r = drafts[draftOf[f]];
                if (face.j0 != r.j0 || face.j1 != r.j1) oneRow[draftOf[f]] = false;
                if (face.k0 != r.k0 || face.k1 != r.k1) oneColumn[draftOf[f]] = false;
            }
            const double groupWidth = g.X.back() - g.X.front();
            const double groupHeight = g.Y.back() - g.Y.front();
            for (std::uint32_t d = 0; d < drafts.size(); ++d) {
                const Draft& r = drafts[d];
                const double width = g.X[r.k1 + 1] - g.X[r.k0], height = g.Y[r.j1 + 1] - g.Y[r.j0];
                // A strip lies along the edge of a group at least twelve times as deep as itself
                // (5 to 10 mm on a sheet) and runs along at least half of it; a title block
                // across the bottom of a sheet is deeper, and a standalone row of cells is a
                // group of its own.
                const bool rowStrip = oneRow[d] && (r.j0 == 0 || r.j1 + 1 == g.rows()) &&
                                      width >= groupWidth / 2 && groupHeight >= 12 * height;
                const bool columnStrip = oneColumn[d] && (r.k0 == 0 || r.k1 + 1 == g.columns()) &&
                                         height >= groupHeight / 2 && groupWidth >= 12 * width;
                ring[d] = (rimFull[d] && area[d] < width * height / 2) || rowStrip || columnStrip;
            }
        }
        for (std::uint32_t i = 0; i < drafts.size(); ++i) {
            if (ring[i]) continue;
            Draft& d = drafts[i];
            FoundTable& t = d.table;
            t.left = g.X[d.k0];
            t.right = g.X[d.k1 + 1];
            t.bottom = g.Y[d.j0];
            t.top = g.Y[d.j1 + 1];
            t.window = {d.window.x0, d.window.y0, d.window.x1, d.window.y1};
            std::sort(t.lines.begin(), t.lines.end());
            out.push_back(std::move(t));
        }
    }

    // What a window pick of the table would add: every other line that lies within its window
    // (a border drawn short of the others at both ends, a mark in a cell), every text.
    void addWindowContents(const TextList& texts, std::vector<FoundTable>& tables) const {
        if (tables.empty()) return;
        std::vector<PointTree::Point> starts;
        starts.reserve(lines_.size());
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const Point3& p = lines_[i].st;
            if (std::isfinite(p[0]) && std::isfinite(p[1]))
                starts.push_back({p[0], p[1], static_cast<std::uint32_t>(i)});
        }
        std::vector<PointTree::Point> points;
        points.reserve(texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const Point3& p = texts[i].base;
            if (std::isfinite(p[0]) && std::isfinite(p[1]))
                points.push_back({p[0], p[1], static_cast<std::uint32_t>(i)});
        }
        const PointTree lineTree(std::move(starts)), textTree(std::move(points));
        for (FoundTable& t : tables) {
            const Box window{t.window[0], t.window[1], t.window[2], t.window[3]};
            lineTree.any(window, [&](const PointTree::Point& p) {
                const Point3& end = lines_[p.id].ed;
                if (window.contains(end[0], end[1])) t.lines.push_back(p.id);
                return false;
            });
            std::sort(t.lines.begin(), t.lines.end());
            t.lines.erase(std::unique(t.lines.begin(), t.lines.end()), t.lines.end());
            textTree.any(window, [&](const PointTree::Point& p) {
                t.texts.push_back(p.id);
                return false;
            });
            std::sort(t.texts.begin(), t.texts.end());
        }
    }

    const std::vector<TQrnLine>& lines_;
    double tol_;
    std::vector<Segment> hs_, vs_;
    std::vector<Group> groups_;
};

}  // namespace

std::vector<FoundTable> findTables(const std::vector<TQrnLine>& lines, const TextList& texts,
                                   double tolerance) {
    if (!(tolerance > 0)) return {};
    return Finder(lines, tolerance).run(texts);
}

namespace {

DrawingModel withBoundaries(DrawingModel m, double tolerance) {
    classifyLines(m, tolerance);
    sortBoundaries(m, tolerance);
    findMergedCells(m, tolerance);
    return m;
}

std::vector<TQrnLine> linesOf(const DrawingModel& all, const FoundTable& table) {
    std::vector<TQrnLine> lines;
    lines.reserve(table.lines.size());
    for (std::size_t i : table.lines)
        lines.push_back(all.lines.at(i));
    return lines;
}

}  // namespace

DrawingModel tableModel(const DrawingModel& all, const FoundTable& table, double tolerance) {
    DrawingModel m;
    m.lines = linesOf(all, table);
    std::vector<TQrnText> texts;
    texts.reserve(table.texts.size());
    for (std::size_t i : table.texts)
        texts.push_back(all.texts[i]);
    m.texts.assign(std::move(texts));
    return withBoundaries(std::move(m), tolerance);
}

DrawingModel tableModel(DrawingModel&& all, const FoundTable& table, double tolerance) {
    if (!std::is_sorted(table.texts.begin(), table.texts.end()) ||
        std::adjacent_find(table.texts.begin(), table.texts.end()) != table.texts.end()) {
        DrawingModel m = tableModel(std::as_const(all), table, tolerance);
        all = DrawingModel();
        return m;
    }
    DrawingModel m;
    m.lines = linesOf(all, table);
    m.texts = std::move(all.texts);
    m.texts.keepOnly(table.texts);
    all = DrawingModel();
    return withBoundaries(std::move(m), tolerance);
}

}  // namespace quernel
