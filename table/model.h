// The drawing model: what the last acquisition read from the drawing (segments that may be cell
// borders, single-line texts), the border positions derived from the segments, and the
// reconstruction of the table's rows, columns and cells in a string grid.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "common/text.h"
#include "grid/string_grid.h"

namespace quernel {

// x, y, z in drawing units (index 0, 1, 2).
using Point3 = std::array<double, 3>;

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
    std::vector<TQrnText> records_;
    // id -> indices of the records carrying it, ascending.
    std::unordered_map<std::int64_t, std::vector<std::uint32_t>> byId_;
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

// The tolerance edit's text as a number: a decimal floating-point number ('.' separator,
// optional sign and exponent, blanks around allowed); 0.1 when the text is not one.
double toleranceFromText(const Text& text);

void classifyLines(DrawingModel& m, double tolerance);
void sortBoundaries(DrawingModel& m, double tolerance);
void clearCells(StringGrid& grid);
// Nothing at all happens unless there is a text and two row and two column boundaries.
void makeGrid(DrawingModel& m, StringGrid& grid, const MeasureText& measure);
std::int32_t findTextIndex(const DrawingModel& m, std::int64_t id);
std::int32_t colIndexOf(const DrawingModel& m, double x);
std::int32_t rowIndexOf(const DrawingModel& m, double y);

// round half to even, as the table's width rule needs.
std::int64_t roundHalfEven(double v);

}  // namespace quernel
