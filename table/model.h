// The drawing model: what the last acquisition read from the drawing (segments that may be cell
// borders, texts), the border positions derived from the segments, and the reconstruction of the
// table's rows, columns and cells in a string grid.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "common/point.h"
#include "common/text.h"
#include "grid/string_grid.h"

namespace quernel {

struct TQrnLine {
    Point3 st{};
    Point3 ed{};
};

// A single-line TEXT, or an MTEXT (a paragraph text whose string carries formatting codes).
enum class TextKind : std::uint8_t { Text, MText };

// A string that most records leave empty, held apart so that it costs them the size of a
// pointer: an MTEXT's contents beside a million plain texts.
class RareText {
  public:
    RareText() = default;
    RareText(const RareText& other)
        : text_(other.text_ ? std::make_unique<Text>(*other.text_) : nullptr) {}
    RareText(RareText&&) noexcept = default;
    RareText& operator=(const RareText& other) {
        if (this != &other) *this = RareText(other);
        return *this;
    }
    RareText& operator=(RareText&&) noexcept = default;
    ~RareText() = default;
    RareText& operator=(Text text) {
        if (text.empty()) {
            text_.reset();
        } else if (text_) {
            *text_ = std::move(text);
        } else {
            text_ = std::make_unique<Text>(std::move(text));
        }
        return *this;
    }

    const Text& text() const { return text_ ? *text_ : none(); }
    bool empty() const { return !text_; }

  private:
    static const Text& none() {
        static const Text empty;
        return empty;
    }
    std::unique_ptr<Text> text_;
};

// The fields are ordered so that a record takes no padding beyond its last few bytes: an
// acquisition of a million texts holds a million of them.
struct TQrnText {
    Point3 base{};      // the text's reference point as the acquisition read it
    Text sText;         // the string as last read from or written to the drawing; for an MTEXT its
                        // plain text, paragraphs as line feeds; for a TEXT read with its codes
                        // shown, what AutoCAD draws ("%%c10" as "⌀10")
    RareText contents;  // an MTEXT's string with its formatting codes, as last read or written;
                        // a TEXT's string where it differs from sText
    std::int64_t objID = 0;  // ObjectID; 0 once the write-back has deleted the text
    std::int32_t code = 0;   // Alignment as the CAD reports it; an MTEXT's AttachmentPoint
    TextKind kind = TextKind::Text;
};

// The texts of the cells that hold more than one, by the object id the cell carries (its top
// text's): every text's id, top line first. A cell of one text has no entry.
using CellTexts = std::unordered_map<std::int64_t, std::vector<std::int64_t>>;

// The text list, with an index from object id to the records that carry it, so that
// findTextIndex does not walk the list. Records are only appended, changed in place or the
// last one taken back; their index is their identity within one acquisition.
class TextList {
  public:
    TextList() = default;
    explicit TextList(std::vector<TQrnText> records);

    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    const TQrnText& operator[](std::size_t i) const { return records_[i]; }
    const std::vector<TQrnText>& records() const { return records_; }
    auto begin() const { return records_.begin(); }
    auto end() const { return records_.end(); }

    void assign(std::vector<TQrnText> records);
    void append(TQrnText record);
    void popBack();
    void setSText(std::size_t i, Text s) { records_[i].sText = std::move(s); }
    void setContents(std::size_t i, Text s) { records_[i].contents = std::move(s); }
    void setBase(std::size_t i, const Point3& p) { records_[i].base = p; }
    void setObjID(std::size_t i, std::int64_t id);
    // Keeps only the records at these places, which ascend, in their order.
    void keepOnly(const std::vector<std::size_t>& ascending);

    // Index of the first record whose objID equals id, or -1.
    std::int32_t findTextIndex(std::int64_t id) const;

  private:
    // id -> the first record that carries it and how many do, built at the first look-up (an
    // acquisition that is only shown never needs it). When the first one leaves the group and
    // others remain, the next is found by walking on from it; the write-back never does that (a
    // delete leaves a group of one, appends and popBack never touch a group's first).
    // Open addressing with linear probing: two words a text, no allocation of its own.
    class IdIndex {
      public:
        struct Entry {
            std::int64_t id = 0;
            std::uint32_t first = 0;
            std::uint32_t count = 0;  // 0: a free place
        };
        void clear();
        // Ids from lo to hi, n of them, that lie close together (as the ids a CAD hands out in
        // turn do) get a place each, found by subtraction: no probing, and the texts of one row
        // side by side. Others go to the hash.
        void placeDirectly(std::int64_t lo, std::int64_t hi, std::size_t n);
        bool hasDirectPlaces() const { return !direct_.empty(); }
        void reserve(std::size_t n);
        Entry* find(std::int64_t id);
        // The id's entry, a new one (count 0) when it has none.
        Entry& get(std::int64_t id);
        void erase(Entry& e);

      private:
        Entry* directPlace(std::int64_t id);
        std::size_t homeOf(std::int64_t id) const;
        std::size_t placeOf(std::int64_t id) const;
        std::vector<Entry> direct_;  // the id directBase_ + k at k
        std::int64_t directBase_ = 0;
        std::vector<Entry> places_;
        std::size_t used_ = 0;
    };

    void ensureIndex() const;
    void indexRecord(std::size_t i) const;
    void unindexRecord(std::size_t i);
    std::vector<TQrnText> records_;
    mutable IdIndex byId_;
    mutable bool indexed_ = false;
};

struct DrawingModel {
    std::vector<TQrnLine> lines;
    TextList texts;
    std::vector<double> colBounds;  // x, strictly ascending after sortBoundaries
    std::vector<double> rowBounds;  // y, strictly descending (top first) after sortBoundaries
    CellTexts cellTexts;            // as the last makeGrid found them, kept by the write-back
    // The TEXT strings were read with AutoCAD's codes shown as what they draw, and the
    // write-back turns typed symbols into codes again.
    bool textCodes = false;
    // Cells with no border drawn between them, each shown as one cell (findMergedCells): data
    // cells, column and row from 1.
    std::vector<GridRect> merged;
    // Where the box of a text whose point lies in no cell has its middle, by object id: what
    // places it when that lies in a cell (the CAD's extent, or an estimate).
    std::unordered_map<std::int64_t, std::array<double, 2>> boxMiddles;
};

// Width in pixels of a string drawn in the grid's font.
using MeasureText = std::function<int(const Text&)>;

// A MeasureText for where no font is at hand (quernel-cli, benchmarks): 7 pixels for a
// half-width character (U+0000..U+00FF and the half-width katakana), 13 for any other, about
// what the grid's 13-pixel gothic font gives; a surrogate pair counts once.
int estimatedTextWidth(const Text& text);

// The tolerance edit's text as a number: a decimal floating-point number ('.' separator,
// optional sign and exponent, blanks around allowed); 0.1 when the text is not one or is too
// large for a double. A value too small for a double reads as zero of its sign.
double toleranceFromText(const Text& text);

void classifyLines(DrawingModel& m, double tolerance);
void sortBoundaries(DrawingModel& m, double tolerance);
void clearCells(StringGrid& grid);
// Nothing at all happens unless there is a text and two row and two column boundaries. A table
// of more cells than StringGrid::MaxCells: std::length_error, the grid untouched.
//
// A cell of several texts shows them all, top line first (by y, then x, then text-list order),
// joined by line feeds, and carries its top text's id; `cells` (when given) gets those cells'
// texts. A column is widened for the widest line of each text.
//
// The model's merged cells become the grid's: a text anywhere in one (on its hidden borders
// too) is shown in its top-left cell. A text whose point lies in no cell goes where the middle
// of its box lies (boxMiddles); `unplaced` (when given) gets the texts that lie in no cell even
// so, by index in the text list.
void makeGrid(const DrawingModel& m, StringGrid& grid, const MeasureText& measure,
              CellTexts* cells = nullptr, std::vector<std::size_t>* unplaced = nullptr);

// The ids of the texts a cell carrying `id` shows, top line first: its entry in cellTexts, or the
// id alone. Nothing for 0.
std::vector<std::int64_t> cellTextIds(const DrawingModel& m, std::int64_t id);

// What a cell carrying `id` showed when the model last agreed with the drawing: the strings of
// its texts that the model still has, joined by line feeds. Nothing when it has none of them.
std::optional<Text> cellModelText(const DrawingModel& m, std::int64_t id);

// The widest line of a text that may hold line feeds.
int widestLine(const Text& text, const MeasureText& measure);
std::int32_t findTextIndex(const DrawingModel& m, std::int64_t id);
// 0-based i with X[i] < x < X[i+1] (grid column i+1), or -1; the first such i when the
// boundaries are not in order.
std::int32_t colIndexOf(const DrawingModel& m, double x);
// 0-based i with Y[i+1] < y < Y[i] (grid row i+1), or -1; the first such i when the boundaries
// are not in order.
std::int32_t rowIndexOf(const DrawingModel& m, double y);

// The gap between boundaries that strictly contains a coordinate: by binary search when the
// boundaries are in order (as sortBoundaries leaves them), else by the first-match scan. The
// order is checked once, when it is made; it reads the boundaries where they are, so they must
// not change while it is used.
class BoundaryIndex {
  public:
    BoundaryIndex(const std::vector<double>& boundaries, bool ascending);
    std::int32_t find(double v) const;

  private:
    bool inGap(std::size_t i, double v) const;
    bool inOrder() const;
    const std::vector<double>& b_;
    bool ascending_;
    bool ordered_;
    mutable std::size_t last_ = 0;  // the gap found last
};

// colIndexOf and rowIndexOf for many look-ups while the boundaries stay as they are.
class CellLocator {
  public:
    explicit CellLocator(const DrawingModel& m)
        : cols_(m.colBounds, true), rows_(m.rowBounds, false) {}
    std::int32_t colIndexOf(double x) const { return cols_.find(x); }
    std::int32_t rowIndexOf(double y) const { return rows_.find(y); }

  private:
    BoundaryIndex cols_, rows_;
};

// round half to even, as the table's width rule needs. Beyond the range of std::int64_t the
// result saturates; NaN gives 0.
std::int64_t roundHalfEven(double v);

}  // namespace quernel
