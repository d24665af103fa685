// Acquisition ("取得") and write-back ("更新") as toolkit-free operations on an open table's
// drawing model, grid and snapshot, driven through the CAD automation interface, and the rules
// they share with their callers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "cadlink/cad_failure.h"
#include "cadlink/connection.h"
#include "cadlink/ui_port.h"
#include "grid/string_grid.h"
#include "table/merged_cells.h"
#include "table/model.h"

namespace quernel {

// The selection set the acquisition picks into; it exists only while an acquisition runs.
inline constexpr char16_t kTempSelectionSetName[] = u"ssTemp";
// Group code 0 (entity type) with these patterns; the second when MTEXT cells are read too.
inline constexpr char16_t kPickFilter[] = u"TEXT,*LINE";
inline constexpr char16_t kPickFilterWithMText[] = u"TEXT,MTEXT,*LINE";
// What a border that reaches beyond the pick may be.
inline constexpr char16_t kBorderFilter[] = u"*LINE";

// The log line's end for an edited MTEXT cell whose formatting (other than one around the whole
// text) is gone.
inline constexpr char16_t kFormattingDropped[] = u" : 書式を解除しました.";

// Where a new text goes in data cell (col, row) when it is copied from a template whose point
// is templateBase: the template's offset from the top-left corner of its own cell, moved to the
// new cell's. Rows and columns differ in size, so that point may leave the new cell, and the
// next acquisition would show the text in a neighbour; then, on the axis where it leaves, the
// point keeps its distance from the side its alignment hangs on (the right border for a
// right-aligned text, the middle for a centred one, the bottom for one on the baseline), and
// where even that leaves the cell, the same share of the cell's width or height. z is 0.
//
// Where either cell is merged (their sizes then differ by design), the point keeps its distance
// from the side its alignment hangs on first: a centred text is centred in a merged cell.
Point3 newTextPoint(const DrawingModel& model, const Point3& templateBase, std::int32_t alignment,
                    std::int32_t col, std::int32_t row);
// The same with the template's cell given (a merged one, or the one its box lies in).
Point3 newTextPoint(const DrawingModel& model, const CellFinder& cells,
                    const GridRect& templateCell, const Point3& templateBase,
                    std::int32_t alignment, std::int32_t col, std::int32_t row);
// The second point of a new aligned or fit text whose first point went to `first`, copied from a
// template whose points are templateBase and templateSecond: the same length where it stays in
// the new cell, or in a merged cell the same distance from its right border; it keeps the
// template's slope. z is 0.
Point3 newSecondPoint(const DrawingModel& model, const CellFinder& cells,
                      const GridRect& templateCell, const Point3& templateBase,
                      const Point3& templateSecond, const Point3& first, std::int32_t col,
                      std::int32_t row);

// Reads one picked entity into the model's records as the acquisition does: a line's segment, a
// lightweight polyline's segments in vertex order (a closed one's closing segment last), a text,
// with `mtext` an MTEXT (its plain text, placed by its insertion point); any other entity adds
// nothing; with `textCodes` a TEXT's codes shown as what they draw (text_string.h). For a
// polyline, its vertex count with the closing vertex, which the acquisition logs. A CAD error
// may leave the text it was reading half filled at the end of `texts`: the lists of a read that
// failed are not kept.
//
// A text the switches leave out (an MTEXT read without `mtext`) is counted in `skipped`, when
// given, with its string while it is among the first few.
struct SkippedTexts {
    static constexpr std::size_t kShown = 3;
    std::size_t count = 0;
    std::vector<Text> first;  // the strings of the first kShown
};
std::optional<std::size_t> readEntity(CadEntity& entity, std::vector<TQrnLine>& lines,
                                      std::vector<TQrnText>& texts, bool mtext = false,
                                      bool textCodes = false, SkippedTexts* skipped = nullptr);

// The lines and texts of the entities with these ids, read as the acquisition reads a pick (a
// whole drawing's, to find the tables in it). Raises CadError as the calls do.
DrawingModel readModel(CadDocument& document, const std::vector<std::int64_t>& ids,
                       bool mtext = false, bool textCodes = false, SkippedTexts* skipped = nullptr);

// The log line for the MTEXT a read left out; nothing when it left none out.
std::optional<Text> skippedTextsLine(const SkippedTexts& skipped);
// The log line for the texts that lie in no cell of the table (by index in the model's text
// list); nothing when there are none.
std::optional<Text> unplacedTextsLine(const DrawingModel& model,
                                      const std::vector<std::size_t>& unplaced);

// Where the middle of a text's box lies: the box the CAD reports (GetBoundingBox), else one
// estimated from its height, width factor (and second point, for an aligned or fit text) and
// string. Nothing when neither can be had; a failing call is no error here.
std::optional<std::array<double, 2>> textBoxMiddle(CadEntity& entity, const TQrnText& record);

// For these texts of the model (strayTexts: their point lies in no cell, near the table), the
// middle of their box as the CAD tells it (textBoxMiddle), into model.boxMiddles, so that a text
// drawn on a border finds its cell. A text the CAD cannot tell about stays where it is.
void measureStrayTexts(CadDocument& document, DrawingModel& model,
                       const std::vector<std::size_t>& texts);

// The drawing's frozen and turned-off layers, asked of the CAD once per pick. Nothing on them is
// read, whatever brought it into the pick (AutoCAD's ALL takes what a turned-off layer holds),
// so that old values kept on a hidden layer never show in a cell. A drawing without such layers
// (most) costs no call per entity.
class HiddenLayers {
  public:
    HiddenLayers() = default;
    explicit HiddenLayers(CadDocument& document);
    bool any() const { return !names_.empty(); }
    // Whether the entity lies on one of them; its layer is asked only when there are any.
    bool hide(CadEntity& entity) const;

  private:
    std::vector<Text> names_;  // as asciiUpper makes them
};

// An empty selection set named "ssTemp": the existing one, cleared, or a new one.
std::unique_ptr<CadSelectionSet> getTempSelectionSet(CadDocument& document);

// The sentence an acquisition ends with after its counts, so that a person who does not read
// "Yoko = 0, Tate = 3" learns what happened. A pick that was cancelled or took nothing leaves the
// grid as it was, cells typed and not yet written back included.
inline constexpr char16_t kPickCancelledLine[] =
    u"図形の選択が取り消されたため、表は元のままです。";
inline constexpr char16_t kNothingPickedLine[] = u"図形が選択されなかったため、表は元のままです。";
// After the reading, when `count` entities of the pick lay on frozen or turned-off layers.
Text hiddenLayerLine(std::int64_t count);
inline constexpr char16_t kNoTableLine[] =
    u"選択した図形に表が見つかりませんでした。横線と縦線を 2 本以上ずつ、文字を 1 つ以上"
    u"含めて選択してください。";

// Which of those lines an acquisition ends with: the pick was cancelled, it picked nothing, or
// what it picked (with the borders kept from before) is no table that can be written back.
// None when a table was read (tableReadLine says so).
std::optional<Text> pickOutcomeLine(bool cancelled, std::int32_t picked, bool writable);

// The sentence an acquisition that read a table ends with: its data rows and columns and how
// many of its cells hold a text.
Text tableReadLine(const StringGrid& grid);

// Whether a grid built from the model can be written back: two row and two column boundaries
// at least, and a text.
bool tableIsWritable(const DrawingModel& model);

struct WriteBackCounts {
    std::int32_t edited = 0;
    std::int32_t added = 0;
    std::int32_t deleted = 0;
};

// The sentence that tells what a write-back did: how many drawing texts it changed and how many
// cells still await "更新" because they could not be written.
Text writeBackLine(const WriteBackCounts& counts, std::int32_t pendingLeft);

// What the CAD commands tell the open table they work for, beside what they show through the
// user interface.
class CadCommandEvents {
  public:
    virtual ~CadCommandEvents() = default;
    // The acquisition learnt which drawing it reads from (its full name).
    virtual void drawingNamed(const Text& fullName) = 0;
    // The acquisition built the grid anew from the model.
    virtual void tableBuilt() = 0;
    // An acquisition or a write-back started or ended.
    virtual void busyChanged(bool busy) = 0;
    // A write-back walked the grid and wrote what it could (lastCounts()).
    virtual void wroteBack() {}
};

// The acquisition and the write-back of one open table, on its drawing model, its grid and (when
// given) the grid's snapshot; the open table owns them all.
class CadCommands {
  public:
    CadCommands(CadConnection& connection, DrawingModel& model, StringGrid& grid,
                StringGrid* snapshot, CadUiPort& ui, CadCommandEvents& events, MeasureText measure)
        : connection_(connection),
          model_(model),
          grid_(grid),
          snapshot_(snapshot),
          ui_(ui),
          events_(events),
          measure_(std::move(measure)) {}

    // True while an acquisition or a write-back runs (they let window messages run, so a
    // second click can arrive meanwhile; it is refused).
    bool busy() const { return busy_; }

    // The whole acquisition: the tolerance as typed, MTEXT picked as cell text or not, TEXT
    // codes shown as what they draw or not. False when refused because another action runs. A
    // CAD that cannot be reached, stays busy or went away is one line (CadUiPort::showNotice)
    // and the model and grid stay as they were. Other CAD errors than those of the picking
    // leave it as CadError, after the temporary selection set was cleared and deleted.
    bool acquire(const Text& toleranceText, bool mtext, bool textCodes = false);

    // The whole write-back. False when refused. Failing cells are logged and passed over; a CAD
    // that cannot be reached, stays busy or went away stops it at once with one line, and the
    // cells not written stay pending. Other errors before the walk and of the final Regen leave
    // it as CadError.
    bool writeBack();
    const WriteBackCounts& lastCounts() const { return counts_; }
    // What ended the last acquisition or write-back early (the CAD out of reach, busy or gone);
    // none when it ran its course.
    std::optional<CadFailure> lastFailure() const { return failure_; }

    // A text of column col to copy for a new text in row `row`: the one of the nearest cell
    // above that shows a drawing text, else the nearest below; 0 when none. Row 1 never gives
    // one (a table's first row is its title or header), nor does a text the write-back under way
    // made. Sets dx, dy to its offset from the top-left corner of the cell that holds it.
    std::int64_t findTemplate(std::int32_t col, std::int32_t row, double& dx, double& dy) const;
    // The same for a text in row 1: the first from grid row 2 down.
    std::int64_t findTemplate(std::int32_t col, double& dx, double& dy) const {
        return findTemplate(col, 1, dx, dy);
    }

    // measureStrayTexts on the model through the CAD, when it runs; what it cannot reach is left
    // as it is.
    void measureStrayTexts();

  private:
    class Busy;
    class UndoGroup;
    void requireRunningCad();
    void acquireFromCad(const Text& toleranceText, bool mtext, bool textCodes);
    void writeBackToCad();
    // Shows the one line for a failure that ends the action (with `more` after it); false for
    // any other failure, which the caller lets go on.
    bool reportEndingFailure(const CadError& e, TextView more = {});
    void readEntities(CadSelectionSet& set, std::int32_t count, const HiddenLayers& hidden,
                      std::vector<TQrnLine>& lines, std::vector<TQrnText>& texts, bool mtext,
                      bool textCodes, SkippedTexts& skipped);
    void readBordersBeyond(CadSelectionSet& set, const HiddenLayers& hidden,
                           std::vector<TQrnLine>& lines, double tolerance);
    void finishAcquisition();
    std::int64_t findTemplate(const CellFinder& cells, std::int32_t col, std::int32_t row,
                              double& dx, double& dy) const;
    void writeCell(CadDocument& document, const CellFinder& cells, std::int32_t col,
                   std::int32_t row, bool& deletedAny, UndoGroup& undo);
    void rewriteCell(CadDocument& document, std::int32_t col, std::int32_t row, const Text& text,
                     bool& deletedAny);
    void addText(CadDocument& document, const CellFinder& cells, std::int32_t col, std::int32_t row,
                 const Text& text);
    // Where a copy goes: its point, and for an aligned or fit text its second point.
    struct Placement {
        Point3 first{};
        Point3 second{};
    };
    // placeFor gets the copy's alignment and, for an aligned or fit text, its second point as
    // copied.
    using PlaceFor = std::function<Placement(std::int32_t alignment, const Point3& second)>;
    std::int64_t placeCopy(CadEntity& source, const TQrnText& sourceRecord, const Text& text,
                           const PlaceFor& placeFor);
    void keepCellTexts(std::int32_t col, std::int32_t row, std::int64_t oldId,
                       const std::vector<std::int64_t>& ids, bool complete);

    CadConnection& connection_;
    DrawingModel& model_;
    StringGrid& grid_;
    StringGrid* snapshot_;
    CadUiPort& ui_;
    CadCommandEvents& events_;
    MeasureText measure_;
    bool busy_ = false;
    WriteBackCounts counts_;
    std::optional<CadFailure> failure_;
    // While a write-back runs, the records it appends (index from here on) give no template.
    std::size_t templateLimit_ = static_cast<std::size_t>(-1);
};

// The log lines of a model's counts: "Line = %d, Text = %d" (lines and texts read) and
// "Yoko = %d, Tate = %d" (row and column boundaries).
Text countsLine(const DrawingModel& model);
Text boundariesLine(const DrawingModel& model);

}  // namespace quernel
