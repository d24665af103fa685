// The drawing model: what the last acquisition read from the drawing (segments that may be cell
// borders, single-line texts), the border positions derived from the segments, and the
// reconstruction of the table's rows, columns and cells in a string grid.
#pragma once

#include <cstdint>
#include <functional>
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

struct TQrnText {
    Point3 base{};           // the text's reference point as the acquisition read it
    std::int32_t code = 0;   // Alignment as the CAD reports it
    Text sText;              // the string as last read from or written to the drawing
    std::int64_t objID = 0;  // ObjectID; 0 once the write-back has deleted the text
};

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
    void setBase(std::size_t i, const Point3& p) { records_[i].base = p; }
    void setObjID(std::size_t i, std::int64_t id);

    // Index of the first record whose objID equals id, or -1.
    std::int32_t findTextIndex(std::int64_t id) const;

  private:
    void indexRecord(std::size_t i);
    void unindexRecord(std::size_t i);
    std::vector<TQrnText> records_;
    // id -> the first record carrying it and how many do. When the first one leaves the group
    // and others remain, the next is found by walking on from it; the write-back never does
    // that (a delete leaves a group of one, appends and popBack never touch a group's first).
    struct IdEntry {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };
    std::unordered_map<std::int64_t, IdEntry> byId_;
};

struct DrawingModel {
    std::vector<TQrnLine> lines;
    TextList texts;
    std::vector<double> colBounds;  // x, strictly ascending after sortBoundaries
    std::vector<double> rowBounds;  // y, strictly descending (top first) after sortBoundaries
};

// The one program-wide model.
DrawingModel& theModel();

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
void makeGrid(const DrawingModel& m, StringGrid& grid, const MeasureText& measure);
std::int32_t findTextIndex(const DrawingModel& m, std::int64_t id);
// 0-based i with X[i] < x < X[i+1] (grid column i+1), or -1; the first such i when the
// boundaries are not in order.
std::int32_t colIndexOf(const DrawingModel& m, double x);
// 0-based i with Y[i+1] < y < Y[i] (grid row i+1), or -1; the first such i when the boundaries
// are not in order.
std::int32_t rowIndexOf(const DrawingModel& m, double y);

// round half to even, as the table's width rule needs. Beyond the range of std::int64_t the
// result saturates; NaN gives 0.
std::int64_t roundHalfEven(double v);

}  // namespace quernel
