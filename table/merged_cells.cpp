#include "table/merged_cells.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "table/disjoint_sets.h"

namespace quernel {

namespace {

// How many values from the start of v satisfy pred, which holds for a prefix of them
// (std::partition_point): a search whose steps do not branch on the values, as a table's
// segments, in any order, would have them mispredicted at every step.
template <class Pred>
std::ptrdiff_t prefixLength(const std::vector<double>& v, Pred pred) {
    std::size_t lo = 0, len = v.size();
    if (len == 0) return 0;
    while (len > 1) {
        const std::size_t half = len / 2;
        lo = pred(v[lo + half - 1]) ? lo + half : lo;
        len -= half;
    }
    return static_cast<std::ptrdiff_t>(lo + (pred(v[lo]) ? 1 : 0));
}

// The edges a segment draws along the boundary it lies on: [from, to) in edge order.
struct Stretch {
    std::uint32_t at, from, to;
};

// The edges along every inner boundary that no segment draws, each as boundary * edges + edge.
// Boundaries 1 .. positions - 2 are the inner ones; the first and the last are the outline. The
// stretches are grouped by boundary (a counting sort), then each boundary's edges are counted in
// one buffer: time and memory grow with the segments and the cells, without a comparison sort.
std::vector<std::uint64_t> undrawnEdges(const std::vector<Stretch>& stretches,
                                        std::uint32_t positions, std::uint32_t edges) {
    std::vector<std::uint32_t> first(positions + 1, 0);
    for (const Stretch& s : stretches)
        ++first[s.at + 1];
    std::partial_sum(first.begin(), first.end(), first.begin());
    std::vector<std::uint32_t> order(stretches.size());
    std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
    for (std::uint32_t i = 0; i < stretches.size(); ++i)
        order[next[stretches[i].at]++] = i;

    std::vector<std::uint64_t> out;
    std::vector<std::int32_t> count(edges + 1);
    for (std::uint32_t p = 1; p + 1 < positions; ++p) {
        std::fill(count.begin(), count.end(), 0);
        for (std::uint32_t k = first[p]; k < first[p + 1]; ++k) {
            const Stretch& s = stretches[order[k]];
            ++count[s.from];
            --count[s.to];
        }
        std::int32_t drawn = 0;
        for (std::uint32_t e = 0; e < edges; ++e) {
            drawn += count[e];
            if (drawn <= 0) out.push_back(std::uint64_t{p} * edges + e);
        }
    }
    return out;
}

}  // namespace

void findMergedCells(DrawingModel& m, double tolerance) {
    if (m.lines.empty()) return;
    m.merged.clear();
    const std::vector<double>& X = m.colBounds;
    const std::vector<double>& Y = m.rowBounds;
    if (X.size() < 2 || Y.size() < 2 || !(tolerance > 0)) return;
    const auto cols = static_cast<std::uint32_t>(X.size() - 1);
    const auto rows = static_cast<std::uint32_t>(Y.size() - 1);
    if (cols == 1 && rows == 1) return;
    const auto finite = [](const std::vector<double>& v) {
        return std::all_of(v.begin(), v.end(), [](double d) { return std::isfinite(d); });
    };
    if (!finite(X) || !finite(Y) || !std::is_sorted(X.begin(), X.end()) ||
        !std::is_sorted(Y.begin(), Y.end(), std::greater<double>()))
        return;

    // The middles of the edges: along a column boundary one per row (descending), along a row
    // boundary one per column (ascending).
    std::vector<double> rowMid(rows), colMid(cols);
    for (std::uint32_t j = 0; j < rows; ++j)
        rowMid[j] = Y[j] / 2 + Y[j + 1] / 2;
    for (std::uint32_t k = 0; k < cols; ++k)
        colMid[k] = X[k] / 2 + X[k + 1] / 2;

    // Each segment lies on the boundary its start point was merged into: the kept value at or
    // before it in sorted order, within the tolerance.
    std::vector<Stretch> vDrawn, hDrawn;
    for (const TQrnLine& l : m.lines) {
        if (!std::isfinite(l.st[0]) || !std::isfinite(l.st[1]) || !std::isfinite(l.ed[0]) ||
            !std::isfinite(l.ed[1]))
            continue;
        if (std::fabs(l.st[0] - l.ed[0]) < tolerance) {
            const double x = l.st[0];
            const auto p = prefixLength(X, [x](double v) { return v <= x; }) - 1;
            if (p <= 0 || p >= static_cast<std::ptrdiff_t>(cols)) continue;
            const double lo = std::min(l.st[1], l.ed[1]) - tolerance;
            const double hi = std::max(l.st[1], l.ed[1]) + tolerance;
            const auto from = prefixLength(rowMid, [hi](double v) { return v > hi; });
            const auto to = prefixLength(rowMid, [lo](double v) { return v >= lo; });
            if (from < to)
                vDrawn.push_back({static_cast<std::uint32_t>(p), static_cast<std::uint32_t>(from),
                                  static_cast<std::uint32_t>(to)});
        } else if (std::fabs(l.st[1] - l.ed[1]) < tolerance) {
            const double y = l.st[1];
            const auto q = prefixLength(Y, [y](double v) { return v >= y; }) - 1;
            if (q <= 0 || q >= static_cast<std::ptrdiff_t>(rows)) continue;
            const double lo = std::min(l.st[0], l.ed[0]) - tolerance;
            const double hi = std::max(l.st[0], l.ed[0]) + tolerance;
            const auto from = prefixLength(colMid, [lo](double v) { return v < lo; });
            const auto to = prefixLength(colMid, [hi](double v) { return v <= hi; });
            if (from < to)
                hDrawn.push_back({static_cast<std::uint32_t>(q), static_cast<std::uint32_t>(from),
                                  static_cast<std::uint32_t>(to)});
        }
    }
    // Vertical edges: boundary p between columns p - 1 and p, at row j; horizontal ones: boundary
    // q between rows q - 1 and q, at column k.
    const std::vector<std::uint64_t> vOpen =
        undrawnEdges(vDrawn, static_cast<std::uint32_t>(X.size()), rows);
    const std::vector<std::uint64_t> hOpen =
        undrawnEdges(hDrawn, static_cast<std::uint32_t>(Y.size()), cols);
    if (vOpen.empty() && hOpen.empty()) return;
    const std::unordered_set<std::uint64_t> vOpenSet(vOpen.begin(), vOpen.end());
    const std::unordered_set<std::uint64_t> hOpenSet(hOpen.begin(), hOpen.end());
    const auto cell = [cols](std::uint64_t k, std::uint64_t j) { return j * cols + k; };
    const auto openRight = [&](std::uint32_t k, std::uint32_t j) {  // between k and k + 1
        return vOpenSet.contains(std::uint64_t{k + 1} * rows + j);
    };
    const auto openBelow = [&](std::uint32_t k, std::uint32_t j) {  // between j and j + 1
        return hOpenSet.contains(std::uint64_t{j + 1} * cols + k);
    };

    // The cells beside an open edge, each once in row order, and the runs they make.
    const auto pairOf = [&](std::uint64_t e, bool vertical) {
        if (vertical) {
            const std::uint64_t p = e / rows, j = e % rows;
            return std::pair{cell(p - 1, j), cell(p, j)};
        }
        const std::uint64_t q = e / cols, k = e % cols;
        return std::pair{cell(k, q - 1), cell(k, q)};
    };
    std::vector<std::uint64_t> order;
    for (const bool vertical : {true, false}) {
        for (const std::uint64_t e : vertical ? vOpen : hOpen) {
            const auto [a, b] = pairOf(e, vertical);
            order.push_back(a);
            order.push_back(b);
        }
    }
    std::sort(order.begin(), order.end());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    const auto node = [&order](std::uint64_t c) {
        return static_cast<std::uint32_t>(std::lower_bound(order.begin(), order.end(), c) -
                                          order.begin());
    };
    DisjointSets sets(order.size());
    for (const bool vertical : {true, false}) {
        for (const std::uint64_t e : vertical ? vOpen : hOpen) {
            const auto [a, b] = pairOf(e, vertical);
            sets.unite(node(a), node(b));
        }
    }

    // Each run of joined cells, cut into rectangles: from its first free cell (row by row) as far
    // right as the borders stay open, then down while the whole width can follow.
    std::unordered_map<std::uint64_t, std::uint32_t> runOf;
    for (std::uint32_t n = 0; n < order.size(); ++n)
        runOf.emplace(order[n], sets.find(n));
    std::unordered_set<std::uint64_t> taken;
    const auto free = [&](std::uint32_t k, std::uint32_t j, std::uint32_t run) {
        const auto it = runOf.find(cell(k, j));
        return it != runOf.end() && it->second == run && !taken.contains(cell(k, j));
    };
    for (const std::uint64_t c : order) {
        if (taken.contains(c)) continue;
        const auto k0 = static_cast<std::uint32_t>(c % cols);
        const auto j0 = static_cast<std::uint32_t>(c / cols);
        const std::uint32_t run = runOf.at(c);
        std::uint32_t k1 = k0, j1 = j0;
        while (k1 + 1 < cols && openRight(k1, j0) && free(k1 + 1, j0, run))
            ++k1;
        for (;;) {
            const std::uint32_t j = j1 + 1;
            if (j >= rows) break;
            bool follows = true;
            for (std::uint32_t k = k0; k <= k1 && follows; ++k)
                follows = free(k, j, run) && openBelow(k, j1) && (k == k1 || openRight(k, j));
            if (!follows) break;
            j1 = j;
        }
        for (std::uint32_t j = j0; j <= j1; ++j)
            for (std::uint32_t k = k0; k <= k1; ++k)
                taken.insert(cell(k, j));
        if (k1 > k0 || j1 > j0) {
            m.merged.push_back(
                GridRect{static_cast<std::int32_t>(k0 + 1), static_cast<std::int32_t>(j0 + 1),
                         static_cast<std::int32_t>(k1 + 1), static_cast<std::int32_t>(j1 + 1)});
        }
    }
    std::sort(m.merged.begin(), m.merged.end(), [](const GridRect& a, const GridRect& b) {
        return a.Top != b.Top ? a.Top < b.Top : a.Left < b.Left;
    });
}

// ---- where a text goes ----------------------------------------------------------------------

CellFinder::CellFinder(const DrawingModel& m) : m_(m), locator_(m) {
    if (m.merged.empty()) return;
    try {
        areas_.assign(m.merged, static_cast<std::int32_t>(m.colBounds.size()),
                      static_cast<std::int32_t>(m.rowBounds.size()));
    } catch (const std::invalid_argument&) {
        areas_.clear();
    }
}

namespace {

// The gaps beside a coordinate that lies exactly on an inner boundary (ascending or not): the one
// before it and the one after; the gap itself when it lies in one; none outside.
std::vector<std::int32_t> gapsAround(const std::vector<double>& b, bool ascending, double v,
                                     std::int32_t inGap) {
    if (inGap >= 0) return {inGap};
    const auto it = ascending ? std::lower_bound(b.begin(), b.end(), v)
                              : std::lower_bound(b.begin(), b.end(), v, std::greater<double>());
    if (it == b.begin() || it == b.end() || *it != v || it + 1 == b.end()) return {};
    const auto i = static_cast<std::int32_t>(it - b.begin());
    return {i - 1, i};
}

}  // namespace

std::optional<GridRect> CellFinder::areaAt(double x, double y) const {
    const std::int32_t k = locator_.colIndexOf(x);
    const std::int32_t j = locator_.rowIndexOf(y);
    if (k >= 0 && j >= 0) return areas_.areaOf(k + 1, j + 1);
    if (areas_.empty() || std::isnan(x) || std::isnan(y)) return std::nullopt;
    // On a border: inside a merged cell when that border is one of its hidden ones.
    const std::vector<double>& X = m_.colBounds;
    const std::vector<double>& Y = m_.rowBounds;
    for (const std::int32_t kc : gapsAround(X, true, x, k)) {
        for (const std::int32_t jc : gapsAround(Y, false, y, j)) {
            const GridRect a = areas_.areaOf(kc + 1, jc + 1);
            if (X[static_cast<std::size_t>(a.Left - 1)] < x &&
                x < X[static_cast<std::size_t>(a.Right)] &&
                Y[static_cast<std::size_t>(a.Bottom)] < y &&
                y < Y[static_cast<std::size_t>(a.Top - 1)])
                return a;
        }
    }
    return std::nullopt;
}

std::optional<GridRect> CellFinder::areaOf(const TQrnText& t) const {
    if (auto a = areaAt(t.base[0], t.base[1])) return a;
    if (t.objID == 0 || m_.boxMiddles.empty()) return std::nullopt;
    const auto it = m_.boxMiddles.find(t.objID);
    if (it == m_.boxMiddles.end()) return std::nullopt;
    // The point still decides along the axis where it lies inside a column or a row: a long
    // left-aligned text on the border under its cell reaches past the cell's right border, and
    // its middle with it.
    const double x = locator_.colIndexOf(t.base[0]) >= 0 ? t.base[0] : it->second[0];
    const double y = locator_.rowIndexOf(t.base[1]) >= 0 ? t.base[1] : it->second[1];
    return areaAt(x, y);
}

std::vector<std::size_t> textsInNoCell(const DrawingModel& m) {
    std::vector<std::size_t> out;
    if (m.colBounds.size() < 2 || m.rowBounds.size() < 2) return out;
    const CellFinder finder(m);
    for (std::size_t i = 0; i < m.texts.size(); ++i) {
        if (!finder.areaOf(m.texts[i])) out.push_back(i);
    }
    return out;
}

std::vector<std::size_t> strayTexts(const DrawingModel& m) {
    std::vector<std::size_t> out;
    const std::vector<double>& X = m.colBounds;
    const std::vector<double>& Y = m.rowBounds;
    if (X.size() < 2 || Y.size() < 2) return out;
    double wide = 0, tall = 0;
    for (std::size_t i = 0; i + 1 < X.size(); ++i)
        wide = std::max(wide, std::fabs(X[i + 1] - X[i]));
    for (std::size_t i = 0; i + 1 < Y.size(); ++i)
        tall = std::max(tall, std::fabs(Y[i] - Y[i + 1]));
    const auto [x0, x1] = std::minmax_element(X.begin(), X.end());
    const auto [y0, y1] = std::minmax_element(Y.begin(), Y.end());
    const CellFinder finder(m);
    for (std::size_t i = 0; i < m.texts.size(); ++i) {
        const double x = m.texts[i].base[0], y = m.texts[i].base[1];
        if (!(*x0 - wide <= x && x <= *x1 + wide && *y0 - tall <= y && y <= *y1 + tall)) continue;
        if (!finder.areaAt(x, y)) out.push_back(i);
    }
    return out;
}

}  // namespace quernel
