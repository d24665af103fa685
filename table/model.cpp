#include "table/model.h"

#include "table/merged_cells.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <queue>
#include <stdexcept>
#include <string>
#include <utility>

namespace quernel {

// ---- TextList ------------------------------------------------------------------------------

TextList::TextList(std::vector<TQrnText> records) {
    assign(std::move(records));
}

void TextList::assign(std::vector<TQrnText> records) {
    records_ = std::move(records);
    byId_.clear();
    indexed_ = false;
}

void TextList::append(TQrnText record) {
    records_.push_back(std::move(record));
    if (indexed_) indexRecord(records_.size() - 1);
}

void TextList::popBack() {
    if (records_.empty()) return;
    if (indexed_) unindexRecord(records_.size() - 1);
    records_.pop_back();
}

void TextList::setObjID(std::size_t i, std::int64_t id) {
    if (records_.at(i).objID == id) return;
    if (indexed_) unindexRecord(i);
    records_[i].objID = id;
    if (indexed_) indexRecord(i);
}

void TextList::keepOnly(const std::vector<std::size_t>& ascending) {
    std::size_t kept = 0;
    for (const std::size_t i : ascending) {
        if (i != kept) records_[kept] = std::move(records_.at(i));
        ++kept;
    }
    records_.resize(kept);
    byId_.clear();
    indexed_ = false;
}

std::int32_t TextList::findTextIndex(std::int64_t id) const {
    ensureIndex();
    const IdIndex::Entry* e = byId_.find(id);
    return e == nullptr ? -1 : static_cast<std::int32_t>(e->first);
}

void TextList::ensureIndex() const {
    if (indexed_) return;
    byId_.clear();
    if (!records_.empty()) {
        const auto [lo, hi] = std::minmax_element(
            records_.begin(), records_.end(),
            [](const TQrnText& a, const TQrnText& b) { return a.objID < b.objID; });
        byId_.placeDirectly(lo->objID, hi->objID, records_.size());
    }
    byId_.reserve(byId_.hasDirectPlaces() ? 0 : records_.size());
    for (std::size_t i = 0; i < records_.size(); ++i)
        indexRecord(i);
    indexed_ = true;
}

void TextList::indexRecord(std::size_t i) const {
    const auto index = static_cast<std::uint32_t>(i);
    IdIndex::Entry& e = byId_.get(records_[i].objID);
    if (e.count == 0 || index < e.first) e.first = index;
    ++e.count;
}

// Before records_[i] changes its id or goes.
void TextList::unindexRecord(std::size_t i) {
    const std::int64_t id = records_[i].objID;
    IdIndex::Entry* e = byId_.find(id);
    if (e == nullptr) return;
    if (--e->count == 0) {
        byId_.erase(*e);
        return;
    }
    if (e->first != i) return;
    std::size_t next = i + 1;
    while (records_[next].objID != id)
        ++next;  // count > 0: there is one after i
    e->first = static_cast<std::uint32_t>(next);
}

void TextList::IdIndex::clear() {
    direct_.clear();
    places_.clear();
    used_ = 0;
}

void TextList::IdIndex::placeDirectly(std::int64_t lo, std::int64_t hi, std::size_t n) {
    // Two places an id at most: no more than the hash would take.
    const std::uint64_t span = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
    if (hi < lo || span >= 2 * static_cast<std::uint64_t>(n) + 1024) return;
    direct_.assign(static_cast<std::size_t>(span) + 1, Entry{});
    directBase_ = lo;
}

TextList::IdIndex::Entry* TextList::IdIndex::directPlace(std::int64_t id) {
    const std::uint64_t k =
        static_cast<std::uint64_t>(id) - static_cast<std::uint64_t>(directBase_);
    return k < direct_.size() ? &direct_[static_cast<std::size_t>(k)] : nullptr;
}

// Room for n ids at most half full, where a look-up seldom probes past its first place.
void TextList::IdIndex::reserve(std::size_t n) {
    std::size_t size = 16;
    while (size < 2 * n)
        size *= 2;
    if (size <= places_.size()) return;
    std::vector<Entry> old = std::move(places_);
    places_.assign(size, Entry{});
    for (const Entry& e : old) {
        if (e.count != 0) places_[placeOf(e.id)] = e;
    }
}

// Where the id's search starts: the multiplicative hash spreads ids that come in runs.
std::size_t TextList::IdIndex::homeOf(std::int64_t id) const {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(id) * 0x9E3779B97F4A7C15ull) >>
                                    32) &
           (places_.size() - 1);
}

std::size_t TextList::IdIndex::placeOf(std::int64_t id) const {
    const std::size_t mask = places_.size() - 1;
    std::size_t i = homeOf(id);
    while (places_[i].count != 0 && places_[i].id != id)
        i = (i + 1) & mask;
    return i;
}

TextList::IdIndex::Entry* TextList::IdIndex::find(std::int64_t id) {
    if (Entry* d = directPlace(id)) return d->count != 0 ? d : nullptr;
    if (places_.empty()) return nullptr;
    Entry& e = places_[placeOf(id)];
    return e.count != 0 ? &e : nullptr;
}

TextList::IdIndex::Entry& TextList::IdIndex::get(std::int64_t id) {
    if (Entry* d = directPlace(id)) {
        d->id = id;
        return *d;
    }
    if (2 * (used_ + 1) > places_.size()) reserve(used_ + 1);
    Entry& e = places_[placeOf(id)];
    if (e.count == 0) {
        e.id = id;
        ++used_;
    }
    return e;
}

// Moves back the entries after it that would no longer be found past the gap.
void TextList::IdIndex::erase(Entry& gone) {
    if (!direct_.empty() && &gone >= direct_.data() && &gone < direct_.data() + direct_.size()) {
        gone = Entry{};
        return;
    }
    const std::size_t mask = places_.size() - 1;
    std::size_t gap = static_cast<std::size_t>(&gone - places_.data());
    places_[gap] = Entry{};
    --used_;
    for (std::size_t i = (gap + 1) & mask; places_[i].count != 0; i = (i + 1) & mask) {
        const std::size_t home = homeOf(places_[i].id);
        // The entry stays when its home lies cyclically in (gap, i].
        const bool stays = gap <= i ? (gap < home && home <= i) : (gap < home || home <= i);
        if (stays) continue;
        places_[gap] = places_[i];
        places_[i] = Entry{};
        gap = i;
    }
}

// ---- tolerance -----------------------------------------------------------------------------

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether a number that std::from_chars found out of range is too large (rather than too
// small): the decimal magnitude of its first significant digit, plus the exponent, is positive.
bool isOverflow(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    long long magnitude = 0;  // power of ten of the first significant digit, plus one
    bool seenSignificant = false, afterPoint = false;
    for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
        if (s[i] == '.') {
            afterPoint = true;
        } else if (!seenSignificant) {
            if (s[i] != '0') {
                seenSignificant = true;
                if (!afterPoint) magnitude = 1;
            } else if (afterPoint) {
                --magnitude;
            }
        } else if (!afterPoint) {
            ++magnitude;
        }
    }
    long long exponent = 0;
    if (i < s.size()) {
        ++i;
        bool negative = false;
        if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
        for (; i < s.size(); ++i)
            exponent = std::min(exponent * 10 + (s[i] - '0'), 1LL << 40);
        if (negative) exponent = -exponent;
    }
    return magnitude + exponent > 0;
}

}  // namespace

double toleranceFromText(const Text& text) {
    constexpr double fallback = 0.1;
    // The edit's number as the Japanese locale writes it: ASCII digits, '.' as the separator,
    // no grouping; spaces around it do not count.
    std::size_t b = 0, e = text.size();
    while (b < e && text[b] == u' ')
        ++b;
    while (e > b && text[e - 1] == u' ')
        --e;
    std::string s;
    s.reserve(e - b);
    for (std::size_t i = b; i < e; ++i) {
        if (text[i] > 0x7F) return fallback;
        s.push_back(static_cast<char>(text[i]));
    }

    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    for (; i < s.size() && isDigit(s[i]); ++i)
        ++digits;
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && isDigit(s[i]); ++i)
            ++digits;
    }
    if (digits == 0) return fallback;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t expDigits = 0;
        for (; i < s.size() && isDigit(s[i]); ++i)
            ++expDigits;
        if (expDigits == 0) return fallback;
    }
    if (i != s.size()) return fallback;

    // from_chars does not take a leading '+', and it reads the same whatever the C locale is.
    std::string_view body(s);
    const bool negative = body.front() == '-';
    if (body.front() == '+' || body.front() == '-') body.remove_prefix(1);
    double value = 0;
    const auto res = std::from_chars(body.data(), body.data() + body.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
        if (isOverflow(body)) return fallback;
        value = 0.0;
    } else if (res.ec != std::errc() || res.ptr != body.data() + body.size()) {
        return fallback;
    }
    return negative ? -value : value;
}

// ---- rounding ------------------------------------------------------------------------------

namespace {

// Nearest integer, the even one at exactly one half; independent of the FPU rounding mode.
double roundHalfEvenD(double v) {
    if (!std::isfinite(v)) return v;
    const double fl = std::floor(v);
    const double frac = v - fl;  // exact for doubles
    if (frac > 0.5) return fl + 1;
    if (frac < 0.5) return fl;
    return std::fmod(fl, 2.0) == 0 ? fl : fl + 1;
}

// trunc toward zero into a pixel width; values beyond the int32 range saturate.
std::int32_t truncWidth(double v) {
    if (std::isnan(v)) return 0;
    v = std::trunc(v);
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    if (v <= lo) return std::numeric_limits<std::int32_t>::min();
    if (v >= hi) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

}  // namespace

std::int64_t roundHalfEven(double v) {
    if (std::isnan(v)) return 0;
    const double r = roundHalfEvenD(v);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (r >= limit) return std::numeric_limits<std::int64_t>::max();
    if (r < -limit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

// ---- boundaries ----------------------------------------------------------------------------

namespace {

enum class Order { Ascending, Descending };

bool outOfOrder(double a, double b, Order o) {
    return o == Order::Ascending ? a > b : a < b;
}

// The plain exchange sort whose result the table's boundaries are defined by. Only used where
// std::sort cannot stand in for it (NaN, which breaks std::sort's ordering requirement).
void exchangeSort(std::vector<double>& v, Order o) {
    for (std::size_t i = 0; i + 1 < v.size(); ++i)
        for (std::size_t j = i + 1; j < v.size(); ++j)
            if (outOfOrder(v[i], v[j], o)) std::swap(v[i], v[j]);
}

// The signs of the zeros, in the order the exchange sort leaves them. Equal values are
// interchangeable except +0 and -0, so this is all that std::sort can get different.
//
// A pass of the exchange sort at position p carries the smallest value seen so far along the
// list and swaps it out each time a smaller one turns up. While values that sort before zero
// remain, the pass at p ends at the first of them, at q; if a zero lies in [p, q), the first
// such zero is the last carried value before q and lands on q, and no other zero moves. Those
// values' places are consumed in their original order, so q is the p-th of them. Once only
// zeros and later values remain, a pass takes the first zero and leaves the others in order.
std::vector<bool> zeroSignsAfterExchangeSort(const std::vector<double>& v, Order o) {
    std::vector<std::size_t> before;            // places of values sorting before zero, ascending
    using Zero = std::pair<std::size_t, bool>;  // place, sign bit
    std::priority_queue<Zero, std::vector<Zero>, std::greater<Zero>> zeros;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == 0)
            zeros.emplace(i, std::signbit(v[i]));
        else if (outOfOrder(0.0, v[i], o))
            before.push_back(i);
    }
    for (std::size_t p = 0; p < before.size() && !zeros.empty(); ++p) {
        const std::size_t q = before[p];
        if (q > p && zeros.top().first < q) {
            const bool sign = zeros.top().second;
            zeros.pop();
            zeros.emplace(q, sign);
        }
    }
    std::vector<bool> signs;
    signs.reserve(zeros.size());
    for (; !zeros.empty(); zeros.pop())
        signs.push_back(zeros.top().second);
    return signs;
}

// Sorts exactly as the exchange sort does, bit for bit, in O(n log n) unless NaN is present.
void sortBoundaryArray(std::vector<double>& v, Order o) {
    if (std::any_of(v.begin(), v.end(), [](double d) { return std::isnan(d); })) {
        exchangeSort(v, o);
        return;
    }
    bool positiveZero = false, negativeZero = false;
    for (double d : v) {
        if (d == 0) (std::signbit(d) ? negativeZero : positiveZero) = true;
    }
    std::vector<bool> zeroSigns;
    if (positiveZero && negativeZero) zeroSigns = zeroSignsAfterExchangeSort(v, o);
    if (o == Order::Ascending)
        std::sort(v.begin(), v.end());
    else
        std::sort(v.begin(), v.end(), std::greater<double>());
    if (zeroSigns.empty()) return;
    auto first = std::find(v.begin(), v.end(), 0.0);
    for (bool negative : zeroSigns)
        *first++ = negative ? -0.0 : 0.0;
}

// Keeps a value only when it lies more than the tolerance beyond the last kept one.
void mergeBoundaryArray(std::vector<double>& v, double tolerance, Order o) {
    std::size_t kept = 1;
    for (std::size_t i = 1; i < v.size(); ++i) {
        const double last = v[kept - 1];
        const double gap = o == Order::Ascending ? v[i] - last : last - v[i];
        if (gap > tolerance) v[kept++] = v[i];
    }
    v.resize(kept);
}

void sortAndMerge(std::vector<double>& v, double tolerance, Order o) {
    if (v.size() < 2) return;
    sortBoundaryArray(v, o);
    mergeBoundaryArray(v, tolerance, o);
}

}  // namespace

// ---- look-ups -------------------------------------------------------------------------------

BoundaryIndex::BoundaryIndex(const std::vector<double>& b, bool ascending)
    : b_(b), ascending_(ascending), ordered_(inOrder()) {}

std::int32_t BoundaryIndex::find(double v) const {
    const std::size_t n = b_.size();
    if (n < 2 || std::isnan(v)) return -1;
    if (!ordered_) {
        for (std::size_t i = 0; i + 1 < n; ++i)
            if (inGap(i, v)) return static_cast<std::int32_t>(i);
        return -1;
    }
    // Texts come row by row and cell by cell: the gap found last, or the one after it, is
    // tried first. In ordered boundaries at most one gap holds v, so this finds what the search
    // would.
    for (std::size_t i = last_; i <= last_ + 1 && i + 1 < n; ++i) {
        if (inGap(i, v)) return static_cast<std::int32_t>(last_ = i);
    }
    // First boundary not strictly before v; the gap is the one that ends there.
    const auto it = ascending_ ? std::lower_bound(b_.begin(), b_.end(), v)
                               : std::lower_bound(b_.begin(), b_.end(), v, std::greater<double>());
    const auto idx = static_cast<std::size_t>(it - b_.begin());
    if (idx == 0 || idx == n || !inGap(idx - 1, v)) return -1;
    last_ = idx - 1;
    return static_cast<std::int32_t>(last_);
}

bool BoundaryIndex::inGap(std::size_t i, double v) const {
    return ascending_ ? b_[i] < v && v < b_[i + 1] : b_[i + 1] < v && v < b_[i];
}

bool BoundaryIndex::inOrder() const {
    for (std::size_t i = 0; i < b_.size(); ++i) {
        if (std::isnan(b_[i])) return false;
        if (i > 0 && (ascending_ ? b_[i - 1] > b_[i] : b_[i - 1] < b_[i])) return false;
    }
    return true;
}

void classifyLines(DrawingModel& m, double tolerance) {
    if (m.lines.empty()) return;
    m.colBounds.clear();
    m.rowBounds.clear();
    for (const TQrnLine& l : m.lines) {
        if (std::fabs(l.st[0] - l.ed[0]) < tolerance)
            m.colBounds.push_back(l.st[0]);
        else if (std::fabs(l.st[1] - l.ed[1]) < tolerance)
            m.rowBounds.push_back(l.st[1]);
    }
}

void sortBoundaries(DrawingModel& m, double tolerance) {
    sortAndMerge(m.colBounds, tolerance, Order::Ascending);
    sortAndMerge(m.rowBounds, tolerance, Order::Descending);
}

// ---- the grid ------------------------------------------------------------------------------

void clearCells(StringGrid& grid) {
    grid.clearAllCells();
}

namespace {

// Top line first: the higher text, then the one further left; equal places keep list order.
void sortTopFirst(const DrawingModel& m, std::vector<std::uint32_t>& records) {
    std::stable_sort(records.begin(), records.end(), [&m](std::uint32_t a, std::uint32_t b) {
        const Point3& p = m.texts[a].base;
        const Point3& q = m.texts[b].base;
        if (p[1] != q[1]) return p[1] > q[1];
        return p[0] < q[0];
    });
}

Text joinedText(const DrawingModel& m, const std::vector<std::uint32_t>& records) {
    Text out;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i > 0) out += u'\n';
        out += m.texts[records[i]].sText;
    }
    return out;
}

// A font's measure is slow (microseconds a text) and a table repeats its texts: each distinct
// text is measured once. An open-addressing table, at most half full, of the texts measured and
// their widths; its texts are the model's, which stay put while the grid is built.
class MeasuredWidths {
  public:
    explicit MeasuredWidths(const MeasureText& measure)
        : measure_(measure), estimated_(isEstimate(measure)), slots_(64) {}

    int of(const Text& text) {
        // The estimate costs less than looking it up among a million distinct texts would.
        if (estimated_) return estimatedTextWidth(text);
        const auto h = static_cast<std::uint32_t>(std::hash<TextView>()(text));
        std::size_t i = h & (slots_.size() - 1);
        for (; slots_[i].text; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i].hash == h && *slots_[i].text == text) return slots_[i].width;
        }
        const int width = measure_(text);
        slots_[i] = Slot{&text, h, width};
        if (2 * ++used_ > slots_.size()) grow();
        return width;
    }

  private:
    struct Slot {
        const Text* text = nullptr;
        std::uint32_t hash = 0;
        int width = 0;
    };

    void grow() {
        std::vector<Slot> old(2 * slots_.size());
        old.swap(slots_);
        for (const Slot& s : old) {
            if (!s.text) continue;
            std::size_t i = s.hash & (slots_.size() - 1);
            while (slots_[i].text)
                i = (i + 1) & (slots_.size() - 1);
            slots_[i] = s;
        }
    }

    static bool isEstimate(const MeasureText& measure) {
        using Function = int (*)(const Text&);
        const Function* f = measure.target<Function>();
        return f != nullptr && *f == &estimatedTextWidth;
    }

    const MeasureText& measure_;
    bool estimated_;
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

// Per cell of a table, the first text placed in it (+1; 0 for none): four bytes a cell where
// texts fill the table, a hash map where they are few, so that a table of 2^24 cells drawn
// with one text does not cost a second grid.
class FirstTextOfCell {
  public:
    FirstTextOfCell(std::size_t cells, std::size_t texts) : dense_(texts >= cells / 8) {
        if (dense_) {
            cells_.assign(cells, 0);
        } else {
            sparse_.reserve(texts);
        }
    }
    std::uint32_t& operator[](std::size_t cell) { return dense_ ? cells_[cell] : sparse_[cell]; }

  private:
    bool dense_;
    std::vector<std::uint32_t> cells_;
    std::unordered_map<std::size_t, std::uint32_t> sparse_;
};

}  // namespace

int widestLine(const Text& text, const MeasureText& measure) {
    if (text.find(u'\n') == Text::npos) return measure(text);
    std::optional<int> widest;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = text.find(u'\n', from);
        const int w = measure(text.substr(from, end == Text::npos ? Text::npos : end - from));
        widest = widest ? std::max(*widest, w) : w;
        if (end == Text::npos) return *widest;
        from = end + 1;
    }
}

void makeGrid(const DrawingModel& m, StringGrid& grid, const MeasureText& measure, CellTexts* cells,
              std::vector<std::size_t>* unplaced) {
    const std::vector<double>& X = m.colBounds;
    const std::vector<double>& Y = m.rowBounds;
    if (m.texts.empty() || Y.size() < 2 || X.size() < 2) return;

    // A shape the grid cannot hold is refused before anything changes, so that the grid still
    // shows the previous table whole, not a mix.
    const auto rowCount = static_cast<std::int64_t>(Y.size());
    const auto colCount = static_cast<std::int64_t>(X.size());
    if (rowCount * colCount > StringGrid::MaxCells)
        throw std::length_error("Table too large: " + std::to_string(rowCount) + " x " +
                                std::to_string(colCount) + " cells");

    // The whole build repaints once, also when a step throws.
    const StringGrid::UpdateHold hold(grid);
    // Rows first; columns first when the rows on their own would pass through a shape too large
    // for the grid (the order is not visible otherwise).
    if (grid.colCount() * rowCount > StringGrid::MaxCells) {
        grid.setColCount(static_cast<std::int32_t>(colCount));
        grid.setRowCount(static_cast<std::int32_t>(rowCount));
    } else {
        grid.setRowCount(static_cast<std::int32_t>(rowCount));
        grid.setColCount(static_cast<std::int32_t>(colCount));
    }
    clearCells(grid);
    const CellFinder finder(m);
    grid.setMergedAreas(finder.mergedAreas());
    for (std::int32_t r = 1; r < grid.rowCount(); ++r)
        grid.setCell(0, r, decText(r));
    for (std::int32_t c = 1; c < grid.colCount(); ++c)
        grid.setCell(c, 0, decText(c));

    // Rows and columns are independent, so the first cell of the row-by-row scan is the first
    // matching row paired with the first matching column.
    MeasuredWidths widths(measure);
    if (unplaced != nullptr) unplaced->clear();
    // Per cell the first text placed in it (+1); cells that get another one collect them all.
    FirstTextOfCell firstOfCell(static_cast<std::size_t>(rowCount * colCount), m.texts.size());
    std::unordered_map<std::size_t, std::vector<std::uint32_t>> shared;
    double ratio = 0;  // drawing units per pixel, from the last widened column
    for (std::size_t i = 0; i < m.texts.size(); ++i) {
        const TQrnText& t = m.texts[i];
        const std::optional<GridRect> area = finder.areaOf(t);
        if (!area) {
            if (unplaced != nullptr) unplaced->push_back(i);
            continue;
        }
        const std::int32_t col = area->Left, row = area->Top;
        const std::size_t cell =
            static_cast<std::size_t>(row) * static_cast<std::size_t>(colCount) +
            static_cast<std::size_t>(col);
        if (firstOfCell[cell] == 0) {
            firstOfCell[cell] = static_cast<std::uint32_t>(i) + 1;
            grid.setCell(col, row, t.sText);
            grid.setObject(col, row, t.objID);
        } else {
            auto& records = shared[cell];
            if (records.empty()) records.push_back(firstOfCell[cell] - 1);
            records.push_back(static_cast<std::uint32_t>(i));
        }
        // A text of one line is measured once however often it recurs; a text of several
        // lines is measured by its widest line.
        const int measured =
            t.sText.find(u'\n') == Text::npos ? widths.of(t.sText) : widestLine(t.sText, measure);
        const std::int64_t w = static_cast<std::int64_t>(measured) + 10;
        // A merged cell's columns share its width; its first column takes what they lack.
        std::int64_t have = grid.colWidth(col);
        for (std::int32_t c = col + 1; c <= area->Right; ++c)
            have += StringGrid::GridLineWidth + grid.colWidth(c);
        if (have <= w) {
            grid.setColWidth(col, truncWidth(static_cast<double>(w) * 1.4 -
                                             static_cast<double>(have - grid.colWidth(col))));
            ratio =
                (X[static_cast<std::size_t>(area->Right)] - X[static_cast<std::size_t>(col - 1)]) /
                static_cast<double>(w);
        }
    }

    if (cells != nullptr) cells->clear();
    for (auto& [cell, records] : shared) {
        sortTopFirst(m, records);
        const auto col = static_cast<std::int32_t>(cell % static_cast<std::size_t>(colCount));
        const auto row = static_cast<std::int32_t>(cell / static_cast<std::size_t>(colCount));
        const std::int64_t top = m.texts[records.front()].objID;
        grid.setCell(col, row, joinedText(m, records));
        grid.setObject(col, row, top);
        if (cells != nullptr) {
            std::vector<std::int64_t>& ids = (*cells)[top];
            ids.clear();
            for (std::uint32_t r : records)
                ids.push_back(m.texts[r].objID);
        }
    }

    if (ratio > 0) {
        for (std::int32_t c = 1; c < grid.colCount(); ++c) {
            // e stays a double: a huge drawn width does not fit an integer, and below 2^53
            // every integer and e + 2 are exact.
            const double e = roundHalfEvenD((X[c] - X[c - 1]) / ratio);
            if (e + 2 < grid.defaultColWidth()) grid.setColWidth(c, truncWidth((e + 2) * 1.4));
        }
    }
}

std::vector<std::int64_t> cellTextIds(const DrawingModel& m, std::int64_t id) {
    if (id == 0) return {};
    if (const auto it = m.cellTexts.find(id); it != m.cellTexts.end()) return it->second;
    return {id};
}

std::optional<Text> cellModelText(const DrawingModel& m, std::int64_t id) {
    if (id == 0) return std::nullopt;
    const auto it = m.cellTexts.find(id);
    if (it == m.cellTexts.end()) {
        const std::int32_t i = m.texts.findTextIndex(id);
        if (i < 0) return std::nullopt;
        return m.texts[static_cast<std::size_t>(i)].sText;
    }
    std::optional<Text> out;
    for (const std::int64_t part : it->second) {
        const std::int32_t i = m.texts.findTextIndex(part);
        if (i < 0) continue;
        if (out) {
            *out += u'\n';
        } else {
            out.emplace();
        }
        *out += m.texts[static_cast<std::size_t>(i)].sText;
    }
    return out;
}

int estimatedTextWidth(const Text& text) {
    int w = 0;
    for (char16_t ch : text) {
        if (ch >= 0xDC00 && ch <= 0xDFFF) continue;  // second half of a pair
        w += (ch < 0x0100 || (ch >= 0xFF61 && ch <= 0xFF9F)) ? 7 : 13;
    }
    return w;
}

std::int32_t findTextIndex(const DrawingModel& m, std::int64_t id) {
    return m.texts.findTextIndex(id);
}

std::int32_t colIndexOf(const DrawingModel& m, double x) {
    return BoundaryIndex(m.colBounds, true).find(x);
}

std::int32_t rowIndexOf(const DrawingModel& m, double y) {
    return BoundaryIndex(m.rowBounds, false).find(y);
}

}  // namespace quernel
