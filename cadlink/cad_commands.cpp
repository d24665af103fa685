#include "cadlink/cad_commands.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "cadlink/cad_failure.h"
#include "cadlink/pending.h"
#include "cadlink/text_alignment.h"
#include "cadlink/text_box.h"
#include "cadlink/text_string.h"
#include "common/ocs.h"
#include "grid/snapshot.h"
#include "table/merged_cells.h"
#include "textconv/mtext_string.h"

namespace quernel {

namespace {

Text rowColMessage(std::int32_t row, std::int32_t col, TextView what) {
    Text line = u"Row= " + decText(row) + u", Col= " + decText(col);
    line += what;
    return line;
}

// One axis, counted from the cell's start (left, or top with y negated): the new cell runs from
// lo to hi, the template's from tlo to thi, and the template's point is at t. With anchorFirst
// the distance from the side the alignment hangs on is tried before the offset from the start.
double placeOnAxis(double lo, double hi, double tlo, double thi, double t, BoxAnchor anchor,
                   bool anchorFirst) {
    const auto inside = [&](double v) { return lo < v && v < hi; };
    const double same = lo + (t - tlo);
    double anchored = same;
    if (anchor == BoxAnchor::End) anchored = hi - (thi - t);
    if (anchor == BoxAnchor::Middle) anchored = (lo / 2 + hi / 2) + (t - (tlo / 2 + thi / 2));
    if (anchorFirst && inside(anchored)) return anchored;
    if (inside(same)) return same;
    if (inside(anchored)) return anchored;
    double v = lo + (t - tlo) / (thi - tlo) * (hi - lo);
    if (inside(v)) return v;
    v = lo / 2 + hi / 2;
    return inside(v) ? v : same;
}

bool singleCell(const GridRect& a) {
    return a.Left == a.Right && a.Top == a.Bottom;
}

// The borders of an area of data cells.
struct Borders {
    double left, right, top, bottom;
};

Borders bordersOf(const DrawingModel& model, const GridRect& a) {
    const std::vector<double>& X = model.colBounds;
    const std::vector<double>& Y = model.rowBounds;
    if (a.Left < 1 || a.Top < 1 || a.Left > a.Right || a.Top > a.Bottom ||
        static_cast<std::size_t>(a.Right) >= X.size() ||
        static_cast<std::size_t>(a.Bottom) >= Y.size()) {
        throw std::out_of_range("the template or the new cell lies outside the table");
    }
    return Borders{X[static_cast<std::size_t>(a.Left - 1)], X[static_cast<std::size_t>(a.Right)],
                   Y[static_cast<std::size_t>(a.Top - 1)], Y[static_cast<std::size_t>(a.Bottom)]};
}

constexpr std::size_t kShownChars = 20;

// A text of a log line: in corner brackets, on one line, cut short when long.
Text quoted(TextView s) {
    Text out = u"「";
    std::size_t n = 0;
    for (const char16_t c : s) {
        if (++n > kShownChars) {
            out += u"…";
            break;
        }
        out += (c == u'\n' || c == u'\r' || c == u'\t') ? u' ' : c;
    }
    out += u"」";
    return out;
}

// "N 件" and the first few strings.
Text countAndFirst(std::size_t count, const std::vector<Text>& first) {
    Text out = decText(static_cast<std::int64_t>(count)) + u" 件";
    if (!first.empty()) out += u" ";
    for (const Text& s : first)
        out += quoted(s);
    if (count > first.size()) out += u" ほか";
    return out;
}

}  // namespace

Point3 newTextPoint(const DrawingModel& model, const Point3& templateBase, std::int32_t alignment,
                    std::int32_t col, std::int32_t row) {
    const CellFinder cells(model);
    const std::optional<GridRect> templateCell = cells.areaAt(templateBase[0], templateBase[1]);
    if (!templateCell) throw std::out_of_range("the template lies outside the table");
    return newTextPoint(model, cells, *templateCell, templateBase, alignment, col, row);
}

Point3 newTextPoint(const DrawingModel& model, const CellFinder& cells,
                    const GridRect& templateCell, const Point3& templateBase,
                    std::int32_t alignment, std::int32_t col, std::int32_t row) {
    const GridRect cell = cells.area(col, row);
    const Borders to = bordersOf(model, cell);
    const Borders from = bordersOf(model, templateCell);
    const bool merged = !singleCell(cell) || !singleCell(templateCell);
    const double x = placeOnAxis(to.left, to.right, from.left, from.right, templateBase[0],
                                 horizontalAnchor(alignment), merged);
    const double y = -placeOnAxis(-to.top, -to.bottom, -from.top, -from.bottom, -templateBase[1],
                                  verticalAnchor(alignment), merged);
    return {x, y, 0};
}

Point3 newSecondPoint(const DrawingModel& model, const CellFinder& cells,
                      const GridRect& templateCell, const Point3& templateBase,
                      const Point3& templateSecond, const Point3& first, std::int32_t col,
                      std::int32_t row) {
    const GridRect cell = cells.area(col, row);
    const Borders to = bordersOf(model, cell);
    const Borders from = bordersOf(model, templateCell);
    const double y = first[1] + (templateSecond[1] - templateBase[1]);
    const double length = templateSecond[0] - templateBase[0];
    if (!(length > 0)) return {first[0] + length, y, 0};
    // The second point may end on the right border; it stays right of the first.
    const auto fits = [&](double v) { return first[0] < v && v <= to.right; };
    const double same = first[0] + length;
    const double fromRight = to.right - (from.right - templateSecond[0]);
    const bool merged = !singleCell(cell) || !singleCell(templateCell);
    if (merged && fits(fromRight)) return {fromRight, y, 0};
    if (fits(same)) return {same, y, 0};
    if (fits(fromRight)) return {fromRight, y, 0};
    const double scaled = first[0] + length * (to.right - to.left) / (from.right - from.left);
    return {fits(scaled) ? scaled : to.right, y, 0};
}

std::optional<Text> skippedTextsLine(const SkippedTexts& skipped) {
    if (skipped.count == 0) return std::nullopt;
    return u"MTEXT を読まない設定のため、選ばれた MTEXT " +
           countAndFirst(skipped.count, skipped.first) + u" は表に入れていません.";
}

std::optional<Text> unplacedTextsLine(const DrawingModel& model,
                                      const std::vector<std::size_t>& unplaced) {
    if (unplaced.empty()) return std::nullopt;
    std::vector<Text> first;
    for (std::size_t k = 0; k < unplaced.size() && k < SkippedTexts::kShown; ++k)
        first.push_back(model.texts[unplaced[k]].sText);
    return u"どのセルにも入らない文字 " + countAndFirst(unplaced.size(), first) +
           u" は表に入れていません.";
}

std::optional<std::array<double, 2>> textBoxMiddle(CadEntity& entity, const TQrnText& record) {
    try {
        Point3 lo{}, hi{};
        entity.GetBoundingBox(lo, hi);
        const std::array<double, 2> mid{lo[0] / 2 + hi[0] / 2, lo[1] / 2 + hi[1] / 2};
        if (std::isfinite(mid[0]) && std::isfinite(mid[1])) return mid;
    } catch (const CadError&) {
        // A text that draws nothing (of blanks) has no box: estimated below.
    }
    try {
        std::optional<TextBox> box;
        if (record.kind == TextKind::MText) {
            box = estimatedMTextBox(record.code, record.base, entity.Height(), entity.Width(), 0,
                                    record.sText);
        } else {
            const Point3 second =
                twoPointAlignment(record.code) ? entity.TextAlignmentPoint() : record.base;
            box = estimatedTextBox(record.code, record.base, second, entity.Height(),
                                   entity.ScaleFactor(), 0, record.sText);
        }
        if (box) return std::array<double, 2>{box->midX(), box->midY()};
    } catch (const CadError&) {
    }
    return std::nullopt;
}

void measureStrayTexts(CadDocument& document, DrawingModel& model,
                       const std::vector<std::size_t>& texts) {
    for (const std::size_t i : texts) {
        const TQrnText& t = model.texts[i];
        if (t.objID == 0) continue;
        try {
            const auto entity = document.ObjectIdToObject(t.objID);
            if (const auto middle = textBoxMiddle(*entity, t)) model.boxMiddles[t.objID] = *middle;
        } catch (const CadError&) {
            // Left where its point is: the log names it among the texts in no cell.
        }
    }
}

std::optional<Text> pickOutcomeLine(bool cancelled, std::int32_t picked, bool writable) {
    if (cancelled) return Text(kPickCancelledLine);
    if (picked == 0) return Text(kNothingPickedLine);
    if (!writable) return Text(kNoTableLine);
    return std::nullopt;
}

Text tableReadLine(const StringGrid& grid) {
    std::int64_t filled = 0;
    for (std::int32_t r = 1; r < grid.rowCount(); ++r) {
        for (std::int32_t c = 1; c < grid.colCount(); ++c)
            filled += grid.cell(c, r).empty() ? 0 : 1;
    }
    return u"表を取得しました（" + decText(grid.rowCount() - 1) + u" 行 × " +
           decText(grid.colCount() - 1) + u" 列、文字のあるセル " + decText(filled) + u" 個）。";
}

Text writeBackLine(const WriteBackCounts& counts, std::int32_t pendingLeft) {
    const std::int32_t changed = counts.edited + counts.added + counts.deleted;
    if (changed == 0 && pendingLeft == 0) return u"図面に書き込む変更はありませんでした。";
    const Text left =
        decText(pendingLeft) + u" セルは書き込めず未更新のままです（Row= の行を参照）。";
    if (changed == 0) return u"図面は変わらず、" + left;
    const Text done = u"図面の文字 " + decText(changed) + u" 個を書き換え";
    if (pendingLeft == 0) return done + u"、未更新のセルは残っていません。";
    return done + u"ましたが、" + left;
}

bool tableIsWritable(const DrawingModel& model) {
    return model.rowBounds.size() >= 2 && model.colBounds.size() >= 2 && !model.texts.empty();
}

namespace {

// A polyline's segments, z = 0 at both ends, from its coordinates (`stride` numbers a vertex, x
// and y first, in the OCS of `normal`): a closed one's closing segment last. The number of
// vertices, the closing one included.
std::size_t readPolyline(CadEntity& entity, std::size_t stride, std::vector<TQrnLine>& lines) {
    std::vector<double> c = entity.Coordinates();
    const bool closed = entity.Closed();
    const Ocs ocs = Ocs::of(entity.Normal());
    if (!ocs.isWorld()) {
        // Only a tilted plane's elevation moves the vertices in x and y.
        const double elevation = ocs.flat() ? 0 : entity.Elevation();
        for (std::size_t k = 0; k + 1 < c.size(); k += stride) {
            const Point3 w = ocs.toWorld({c[k], c[k + 1], elevation});
            c[k] = w[0];
            c[k + 1] = w[1];
        }
    }
    if (closed && c.size() >= stride) {
        for (std::size_t k = 0; k < stride; ++k)
            c.push_back(c[k]);
    }
    const std::size_t vertices = c.size() / stride;
    for (std::size_t p = 0; p + 1 < vertices; ++p) {
        const double* a = &c[stride * p];
        const double* b = a + stride;
        lines.push_back(TQrnLine{{a[0], a[1], 0}, {b[0], b[1], 0}});
    }
    return vertices;
}

}  // namespace

std::optional<std::size_t> readEntity(CadEntity& entity, std::vector<TQrnLine>& lines,
                                      std::vector<TQrnText>& texts, bool mtext, bool textCodes,
                                      SkippedTexts* skipped) {
    const Text name = entity.EntityName();
    if (name == u"AcDbPolyline") return readPolyline(entity, 2, lines);
    if (name == u"AcDb2dPolyline") return readPolyline(entity, 3, lines);
    if (name == u"AcDbLine") {
        TQrnLine line;
        line.st = entity.StartPoint();
        line.ed = entity.EndPoint();
        lines.push_back(line);
    } else if (name == u"AcDbText") {
        // Filled where it lies: a record moved into the list costs as much again.
        TQrnText& text = texts.emplace_back();
        text.code = entity.Alignment();
        text.objID = entity.ObjectID();
        takeTextString(text, entity.TextString(), textCodes);
        text.base = placedByInsertionPoint(text.code) ? entity.InsertionPoint()
                                                      : entity.TextAlignmentPoint();
    } else if (mtext && name == u"AcDbMText") {
        TQrnText& text = texts.emplace_back();
        text.kind = TextKind::MText;
        text.code = entity.AttachmentPoint();
        text.objID = entity.ObjectID();
        text.contents = entity.TextString();
        text.sText = mtextPlainText(text.contents.text());
        text.base = entity.InsertionPoint();
    } else if (skipped != nullptr && name == u"AcDbMText") {
        // Only the first few are named in the log; the others cost no call.
        if (skipped->first.size() < SkippedTexts::kShown)
            skipped->first.push_back(mtextPlainText(entity.TextString()));
        ++skipped->count;
    }
    return std::nullopt;
}

DrawingModel readModel(CadDocument& document, const std::vector<std::int64_t>& ids, bool mtext,
                       bool textCodes, SkippedTexts* skipped) {
    std::vector<TQrnLine> lines;
    std::vector<TQrnText> texts;
    lines.reserve(ids.size());
    texts.reserve(ids.size());
    for (const std::int64_t id : ids)
        readEntity(*document.ObjectIdToObject(id), lines, texts, mtext, textCodes, skipped);
    DrawingModel model;
    model.lines = std::move(lines);
    model.texts.assign(std::move(texts));
    model.textCodes = textCodes;
    return model;
}

Text hiddenLayerLine(std::int64_t count) {
    return u"非表示 (フリーズまたはオフ) の画層にある図形 " + decText(count) +
           u" 個は読みませんでした。";
}

HiddenLayers::HiddenLayers(CadDocument& document) {
    auto layers = document.Layers();
    const std::int32_t count = layers->Count();
    for (std::int32_t k = 0; k < count; ++k) {
        auto layer = layers->Item(k);
        if (layer->Freeze() || !layer->LayerOn()) names_.push_back(asciiUpper(layer->Name()));
    }
}

bool HiddenLayers::hide(CadEntity& entity) const {
    if (names_.empty()) return false;
    return std::find(names_.begin(), names_.end(), asciiUpper(entity.Layer())) != names_.end();
}

namespace {

// Clears and deletes the set on the way out of a failed acquisition.
void dropTempSelectionSet(CadSelectionSet& set) {
    try {
        set.Clear();
        set.Delete();
    } catch (const CadError&) {
        // The first error is the one worth showing.
    }
}

}  // namespace

std::unique_ptr<CadSelectionSet> getTempSelectionSet(CadDocument& document) {
    auto sets = document.SelectionSets();
    const std::int32_t count = sets->Count();
    for (std::int32_t i = 0; i < count; ++i) {
        auto set = sets->Item(i);
        if (set->Name() == kTempSelectionSetName) {
            set->Clear();
            return set;
        }
    }
    return sets->Add(kTempSelectionSetName);
}

// One write-back is one step of the drawing's undo history: the group opens before the first
// change (a run that changes nothing leaves no empty step) and closes however the run ends, so
// that the user's own commands afterwards are not swallowed into it.
class CadCommands::UndoGroup {
  public:
    UndoGroup() = default;
    UndoGroup(const UndoGroup&) = delete;
    UndoGroup& operator=(const UndoGroup&) = delete;
    ~UndoGroup() { close(); }

    void open(CadDocument& document) {
        if (document_ || tried_) return;
        tried_ = true;
        try {
            document.StartUndoMark();
            document_ = &document;
        } catch (const CadError& e) {
            // Without the group the changes are still made, each its own step; a CAD busy or
            // gone fails the cell's own calls too and ends the run there.
            if (classifyCadFailure(e) != CadFailure::Other) throw;
        }
    }
    void close() noexcept {
        if (!document_) return;
        CadDocument& document = *std::exchange(document_, nullptr);
        try {
            document.EndUndoMark();
        } catch (const CadError&) {
            // The error that ended the run, if any, is the one worth showing.
        }
    }

  private:
    CadDocument* document_ = nullptr;
    bool tried_ = false;
};

// Marks the commands busy for the life of an action and tells the table, however it ends.
class CadCommands::Busy {
  public:
    explicit Busy(CadCommands& commands) : commands_(commands) {
        commands_.busy_ = true;
        commands_.events_.busyChanged(true);
    }
    ~Busy() {
        commands_.busy_ = false;
        commands_.events_.busyChanged(false);
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

  private:
    CadCommands& commands_;
};

Text countsLine(const DrawingModel& model) {
    return u"Line = " + decText(static_cast<std::int64_t>(model.lines.size())) + u", Text = " +
           decText(static_cast<std::int64_t>(model.texts.size()));
}

Text boundariesLine(const DrawingModel& model) {
    return u"Yoko = " + decText(static_cast<std::int64_t>(model.rowBounds.size())) + u", Tate = " +
           decText(static_cast<std::int64_t>(model.colBounds.size()));
}

namespace {

// A side of the picked borders' box along which no picked border runs: vertical (x = at) or
// horizontal (y = at), from lo to hi.
struct OpenSide {
    bool vertical;
    double at, lo, hi;
};

// Where a window pick lost a border that reaches beyond it: a table drawn against a longer line
// (the sheet frame a title block stands in the corner of) has rows and columns that end on it,
// and no picked border along that side of their box. Segments are horizontal and vertical as
// classifyLines decides.
std::vector<OpenSide> openSides(const std::vector<TQrnLine>& lines, double tolerance) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    double x0 = inf, y0 = inf, x1 = -inf, y1 = -inf;
    bool anyH = false, anyV = false;
    const auto add = [&](const Point3& p) {
        x0 = std::min(x0, p[0]);
        x1 = std::max(x1, p[0]);
        y0 = std::min(y0, p[1]);
        y1 = std::max(y1, p[1]);
    };
    for (const TQrnLine& l : lines) {
        const bool vertical = std::fabs(l.st[0] - l.ed[0]) < tolerance;
        const bool horizontal = !vertical && std::fabs(l.st[1] - l.ed[1]) < tolerance;
        if (!vertical && !horizontal) continue;
        if (!std::isfinite(l.st[0]) || !std::isfinite(l.st[1]) || !std::isfinite(l.ed[0]) ||
            !std::isfinite(l.ed[1]))
            continue;
        add(l.st);
        add(l.ed);
        anyV = anyV || vertical;
        anyH = anyH || horizontal;
    }
    if (!anyH || !anyV) return {};
    bool left = false, right = false, bottom = false, top = false;
    for (const TQrnLine& l : lines) {
        if (std::fabs(l.st[0] - l.ed[0]) < tolerance) {
            left = left || std::fabs(l.st[0] - x0) <= tolerance;
            right = right || std::fabs(l.st[0] - x1) <= tolerance;
        } else if (std::fabs(l.st[1] - l.ed[1]) < tolerance) {
            bottom = bottom || std::fabs(l.st[1] - y0) <= tolerance;
            top = top || std::fabs(l.st[1] - y1) <= tolerance;
        }
    }
    std::vector<OpenSide> sides;
    if (!left) sides.push_back({true, x0, y0, y1});
    if (!right) sides.push_back({true, x1, y0, y1});
    if (!bottom) sides.push_back({false, y0, x0, x1});
    if (!top) sides.push_back({false, y1, x0, x1});
    return sides;
}

// The segments of `found` that run along the side: at its place within the tolerance, and
// reaching over some of its length.
void keepAlong(const OpenSide& side, const std::vector<TQrnLine>& found, double tolerance,
               std::vector<TQrnLine>& out) {
    const std::size_t a = side.vertical ? 0 : 1, b = 1 - a;
    for (const TQrnLine& l : found) {
        if (std::fabs(l.st[a] - l.ed[a]) >= tolerance) continue;
        if (std::fabs(l.st[a] - side.at) > tolerance) continue;
        const double lo = std::min(l.st[b], l.ed[b]), hi = std::max(l.st[b], l.ed[b]);
        if (hi < side.lo - tolerance || lo > side.hi + tolerance) continue;
        out.push_back(l);
    }
}

}  // namespace

// Borders that a pick left out because they reach beyond it: for each open side of the picked
// borders' box, the lines a thin crossing rectangle along it meets, as far as they run along it.
// Nothing is asked of the CAD while every side has its border, as a table picked whole has.
void CadCommands::readBordersBeyond(CadSelectionSet& set, const HiddenLayers& hidden,
                                    std::vector<TQrnLine>& lines, double tolerance) {
    const std::vector<OpenSide> sides = openSides(lines, tolerance);
    if (sides.empty()) return;
    const std::vector<std::int16_t> filterType{0};
    const std::vector<Text> filterData{Text(kBorderFilter)};
    std::vector<TQrnLine> found;
    std::vector<TQrnText> noTexts;
    std::size_t added = 0;
    for (const OpenSide& side : sides) {
        const double d = tolerance;
        const Point3 from = side.vertical ? Point3{side.at - d, side.lo - d, 0}
                                          : Point3{side.lo - d, side.at - d, 0};
        const Point3 to = side.vertical ? Point3{side.at + d, side.hi + d, 0}
                                        : Point3{side.hi + d, side.at + d, 0};
        set.Clear();
        set.Select(acSelectionSetCrossing, from, to, filterType, filterData);
        found.clear();
        const std::int32_t count = set.Count();
        for (std::int32_t k = 0; k < count; ++k) {
            auto entity = set.Item(k);
            if (!hidden.hide(*entity)) readEntity(*entity, found, noTexts);
        }
        const std::size_t before = lines.size();
        keepAlong(side, found, tolerance, lines);
        added += lines.size() - before;
    }
    if (added > 0) {
        ui_.log(u"選択範囲の外まで続く罫線 " + decText(static_cast<std::int64_t>(added)) +
                u" 本を表の枠として読みました。");
    }
}

bool CadCommands::reportEndingFailure(const CadError& e, TextView more) {
    const CadFailure failure = classifyCadFailure(e);
    const auto line = cadFailureLine(failure, connection_.progId());
    if (!line) return false;
    failure_ = failure;
    ui_.showNotice(*line + Text(more));
    return true;
}

bool CadCommands::acquire(const Text& toleranceText, bool mtext, bool textCodes) {
    if (busy_) return false;
    const Busy busy(*this);
    failure_.reset();
    try {
        acquireFromCad(toleranceText, mtext, textCodes);
    } catch (const CadError& e) {
        // The model, the grid and the snapshot are as they were: they change only once
        // everything was read.
        if (!reportEndingFailure(e)) throw;
    }
    ui_.showProgress(0, 0);
    return true;
}

// Nothing answers for the ProgID: said as COM says it when attaching.
void CadCommands::requireRunningCad() {
    if (!connection_.isCadRunning())
        throw CadError(hresult::MK_E_UNAVAILABLE_, u"Operation unavailable");
}

void CadCommands::acquireFromCad(const Text& toleranceText, bool mtext, bool textCodes) {
    requireRunningCad();
    connection_.sendCadCommand(kCancelCommand);
    auto application = connection_.attach();
    WindowSystemPort& windows = connection_.windows();
    const auto cadWindow = static_cast<WindowHandle>(application->HWND());
    windows.setForegroundWindow(cadWindow);
    auto document = application->ActiveDocument();
    events_.drawingNamed(document->FullName());

    auto set = getTempSelectionSet(*document);
    std::vector<TQrnLine> lines;
    std::vector<TQrnText> texts;
    std::int32_t picked = 0;
    bool cancelled = false;
    SkippedTexts skipped;
    try {
        set->Clear();
        const std::vector<std::int16_t> filterType{0};
        const std::vector<Text> filterData{Text(mtext ? kPickFilterWithMText : kPickFilter)};
        if (windows.isIconic(cadWindow)) {
            windows.openIcon(cadWindow);
            windows.sleep(500);
        }
        ui_.stepAside();
        windows.setForegroundWindow(cadWindow);
        try {
            set->SelectOnScreen(filterType, filterData);
        } catch (const CadError& e) {
            // A CAD still busy or gone is no cancelled pick: the user never got to pick.
            if (classifyCadFailure(e) != CadFailure::Other) {
                ui_.comeBack();
                throw;
            }
            // Cancelling the pick is how a user says "nothing more": go on with what the
            // set holds.
            cancelled = true;
        }
        ui_.comeBack();
        ui_.clearLog();
        picked = set->Count();
        ui_.log(u"Select = " + decText(picked));
        if (picked > 0 && !cancelled) {
            const HiddenLayers hidden(*document);
            readEntities(*set, picked, hidden, lines, texts, mtext, textCodes, skipped);
            readBordersBeyond(*set, hidden, lines, toleranceFromText(toleranceText));
        }
    } catch (const CadError& e) {
        // A CAD gone fails the clean-up too, and one still busy would keep the user waiting
        // as long again for each call; the set is emptied by the next acquisition anyway.
        if (classifyCadFailure(e) == CadFailure::Other) dropTempSelectionSet(*set);
        throw;
    } catch (...) {
        dropTempSelectionSet(*set);
        throw;
    }
    set->Clear();
    set->Delete();

    // A pick that was cancelled or took nothing changes nothing: rebuilding the grid from
    // the model it came from would throw away what was typed into it and not written back.
    if (cancelled || picked == 0) {
        ui_.log(countsLine(model_));
        ui_.log(boundariesLine(model_));
        ui_.log(*pickOutcomeLine(cancelled, picked, tableIsWritable(model_)));
        return;
    }
    // The model changes only once everything was read, so that an error on the way leaves
    // it agreeing with the grid still on screen.
    model_.lines = std::move(lines);
    model_.texts.assign(std::move(texts));
    model_.cellTexts.clear();
    model_.textCodes = textCodes;
    model_.boxMiddles.clear();
    ui_.log(countsLine(model_));
    if (const auto line = skippedTextsLine(skipped)) ui_.log(*line);
    const double tolerance = toleranceFromText(toleranceText);
    classifyLines(model_, tolerance);
    sortBoundaries(model_, tolerance);
    findMergedCells(model_, tolerance);
    ui_.log(boundariesLine(model_));
    quernel::measureStrayTexts(*document, model_, strayTexts(model_));
    std::vector<std::size_t> unplaced;
    makeGrid(model_, grid_, measure_, &model_.cellTexts, &unplaced);
    finishAcquisition();
    if (const auto line = unplacedTextsLine(model_, unplaced)) ui_.log(*line);
    const auto line = pickOutcomeLine(cancelled, picked, tableIsWritable(model_));
    ui_.log(line ? *line : tableReadLine(grid_));
}

void CadCommands::readEntities(CadSelectionSet& set, std::int32_t count, const HiddenLayers& hidden,
                               std::vector<TQrnLine>& lines, std::vector<TQrnText>& texts,
                               bool mtext, bool textCodes, SkippedTexts& skipped) {
    WindowSystemPort& windows = connection_.windows();
    const std::uint32_t start = windows.tickCount();
    lines.reserve(static_cast<std::size_t>(count));
    texts.reserve(static_cast<std::size_t>(count));
    std::int64_t hiddenCount = 0;
    for (std::int32_t k = 0; k < count; ++k) {
        ui_.showReadCount(k + 1, count);
        ui_.showProgress(k + 1, count);
        ui_.letMessagesRun();

        auto entity = set.Item(k);
        if (hidden.hide(*entity)) {
            ++hiddenCount;
            continue;
        }
        if (const auto vertices = readEntity(*entity, lines, texts, mtext, textCodes, &skipped)) {
            ui_.log(u"len=" + decText(static_cast<std::int64_t>(*vertices)));
        }
    }
    ui_.showProgress(0, count);
    const std::uint32_t elapsed = windows.tickCount() - start;  // unsigned: survives the wrap
    ui_.log(fixedText(elapsed / 1000.0, 3) + u" sec");
    if (hiddenCount > 0) ui_.log(hiddenLayerLine(hiddenCount));
}

void CadCommands::finishAcquisition() {
    if (snapshot_) copyGrid(grid_, *snapshot_);
    for (std::int32_t r = 0; r < grid_.rowCount(); ++r) {
        grid_.setRowHeight(r, grid_.defaultRowHeight());
    }
    events_.tableBuilt();
}

bool CadCommands::writeBack() {
    if (busy_) return false;
    const Busy busy(*this);
    failure_.reset();
    try {
        writeBackToCad();
    } catch (const CadError& e) {
        if (!reportEndingFailure(e)) throw;
        ui_.showProgress(0, 0);
    }
    return true;
}

void CadCommands::writeBackToCad() {
    requireRunningCad();
    connection_.sendCadCommand(kCancelCommand);
    auto application = connection_.attach();
    auto document = application->ActiveDocument();

    counts_ = WriteBackCounts{};
    UndoGroup undo;
    bool deletedAny = false;
    // Templates are what the drawing held when the update began: a text made a moment ago for
    // the cell above is no model for this one, and the walk's order must not decide.
    const struct TemplatesFrom {
        std::size_t& limit;
        ~TemplatesFrom() { limit = static_cast<std::size_t>(-1); }
    } templatesFrom{templateLimit_ = model_.texts.size()};
    const std::int32_t steps = (grid_.rowCount() - 1) * (grid_.colCount() - 1);
    std::int32_t done = 0;
    ui_.showProgress(0, steps);
    // The boundaries stay as they are until the next acquisition, which cannot start meanwhile.
    const CellFinder cells(model_);
    // A CAD that stays busy or went away fails every cell after it: the walk stops there, and
    // the cells not reached stay pending for the next update.
    std::optional<CadError> stopped;
    try {
        // The counts are read on every step: the window stays live while cells are written.
        for (std::int32_t r = 1; r < grid_.rowCount(); ++r) {
            for (std::int32_t c = 1; c < grid_.colCount(); ++c) {
                done = std::min(done + 1, steps);
                ui_.showProgress(done, steps);
                ui_.letMessagesRun();
                if (r >= grid_.rowCount() || c >= grid_.colCount()) break;
                writeCell(*document, cells, c, r, deletedAny, undo);
            }
        }
    } catch (const CadError& e) {
        if (classifyCadFailure(e) == CadFailure::Other) throw;
        stopped = e;
    }
    // Closed before the summary: a busy CAD may keep the close waiting, and the summary and the
    // line that stopped the run belong together.
    undo.close();
    ui_.showProgress(0, steps);
    if (snapshot_) copyGrid(grid_, *snapshot_);
    ui_.log(u"[更新] 編集 = " + decText(counts_.edited) + u", 追加 = " + decText(counts_.added) +
            u", 削除 = " + decText(counts_.deleted));
    if (stopped) {
        reportEndingFailure(*stopped, kCellsLeftPending);
    } else if (deletedAny) {
        document->Regen(0);
    }
    document.reset();
    application.reset();
    ui_.showProgress(0, steps);
    events_.wroteBack();
}

void CadCommands::writeCell(CadDocument& document, const CellFinder& cells, std::int32_t col,
                            std::int32_t row, bool& deletedAny, UndoGroup& undo) {
    const CellChange change = cellChange(grid_, model_, col, row);
    if (change == CellChange::None) return;
    undo.open(document);
    const Text text = grid_.cell(col, row);  // kept apart from the grid while the CAD is called
    if (change == CellChange::Add) {
        addText(document, cells, col, row, text);
    } else {
        rewriteCell(document, col, row, text, deletedAny);
    }
}

namespace {
std::vector<Text> splitLines(const Text& text) {
    std::vector<Text> lines;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = text.find(u'\n', from);
        lines.emplace_back(text.substr(from, end == Text::npos ? Text::npos : end - from));
        if (end == Text::npos) return lines;
        from = end + 1;
    }
}

// Lines [first, end) joined; empty when every one of them is.
Text joinLines(const std::vector<Text>& lines, std::size_t first, std::size_t end) {
    Text out;
    bool any = false;
    for (std::size_t i = first; i < end && i < lines.size(); ++i) {
        if (i > first) out += u'\n';
        out += lines[i];
        any = any || !lines[i].empty();
    }
    return any ? out : Text();
}

// One text of a cell being written back, and the lines of the cell it holds: one per line of
// its string; the cell's last text, when it is an MTEXT, holds every line from its first on.
struct CellPart {
    std::int64_t id = 0;
    std::size_t index = 0;  // in the text list
    std::size_t first = 0, count = 0;
};

// AutoCAD's text height for a drawing that sets none (TEXTSIZE in a metric drawing).
constexpr double kDefaultTextHeight = 2.5;

// The distance between two lines of a cell: as its own texts are set, or 1.5 times the text
// height when they are not two lines apart.
double linePitch(const DrawingModel& model, const std::vector<CellPart>& parts, CadEntity& last) {
    if (parts.size() >= 2) {
        const double dy =
            model.texts[parts.front().index].base[1] - model.texts[parts.back().index].base[1];
        const auto lines = static_cast<double>(parts.back().first - parts.front().first);
        if (std::isfinite(dy) && dy > 0) return dy / lines;
    }
    const double height = last.Height();
    return 1.5 * (std::isfinite(height) && height > 0 ? height : kDefaultTextHeight);
}

}  // namespace

// A cell that shows drawing texts and now says something else: line by line, a changed line
// edits its text, a removed or emptied one deletes it, an added one becomes a copy of the cell's
// last text one line pitch further down. Edits come first, then the copies (while the last
// text still exists), then the deletes. The first failing call ends the cell with its one line.
void CadCommands::rewriteCell(CadDocument& document, std::int32_t col, std::int32_t row,
                              const Text& text, bool& deletedAny) {
    const std::int64_t id = grid_.object(col, row);
    std::vector<CellPart> parts;
    std::size_t lineCount = 0;
    for (const std::int64_t part : cellTextIds(model_, id)) {
        const std::int32_t i = model_.texts.findTextIndex(part);
        if (i < 0) continue;
        const TQrnText& r = model_.texts[static_cast<std::size_t>(i)];
        const auto count =
            static_cast<std::size_t>(std::count(r.sText.begin(), r.sText.end(), u'\n')) + 1;
        parts.push_back(CellPart{part, static_cast<std::size_t>(i), lineCount, count});
        lineCount += count;
    }
    if (parts.empty()) return;
    const std::vector<Text> lines = splitLines(text);
    const bool openEnd = model_.texts[parts.back().index].kind == TextKind::MText;
    const auto wanted = [&](const CellPart& p) {
        const bool last = &p == &parts.back();
        return joinLines(lines, p.first, openEnd && last ? lines.size() : p.first + p.count);
    };

    std::vector<std::int64_t> added;
    bool complete = false;
    std::optional<CadError> ending;  // ends the whole write-back, once the cell is in order
    TextView failure = u" : 無効な ObjectID です.";
    try {
        bool dropped = false;
        for (const CellPart& p : parts) {
            const Text now = wanted(p);
            const TQrnText& r = model_.texts[p.index];
            if (now.empty() || sameAsRecord(model_, r, now)) continue;
            auto entity = document.ObjectIdToObject(p.id);
            if (r.kind == TextKind::MText) {
                MTextString s = mtextString(now, r.contents.text());
                entity->SetTextString(s.contents);
                model_.texts.setContents(p.index, std::move(s.contents));
                model_.texts.setSText(p.index, now);
                dropped = dropped || s.droppedFormatting;
            } else {
                TextCodesString s = textStringFor(model_, r, now);
                entity->SetTextString(s.text);
                takeTextString(model_.texts, p.index, std::move(s.text), model_.textCodes);
                dropped = dropped || s.droppedFormatting;
            }
            entity->Update();
            ++counts_.edited;
        }
        if (dropped) ui_.log(rowColMessage(row, col, kFormattingDropped));

        if (!openEnd && lines.size() > lineCount) {
            failure = u" : 参照可能な ObjectID が見つかりません.";
            const CellPart& lastPart = parts.back();
            auto last = document.ObjectIdToObject(lastPart.id);
            const double pitch = linePitch(model_, parts, *last);
            const TQrnText lastRecord = model_.texts[lastPart.index];
            const std::size_t lastLine = lastPart.first + lastPart.count - 1;
            for (std::size_t q = lineCount; q < lines.size(); ++q) {
                if (lines[q].empty()) continue;
                const double down = static_cast<double>(q - lastLine) * pitch;
                added.push_back(
                    placeCopy(*last, lastRecord, lines[q], [&](std::int32_t, const Point3& second) {
                        return Placement{{lastRecord.base[0], lastRecord.base[1] - down, 0},
                                         {second[0], second[1] - down, 0}};
                    }));
            }
            failure = u" : 無効な ObjectID です.";
        }

        for (const CellPart& p : parts) {
            if (!wanted(p).empty()) continue;
            auto entity = document.ObjectIdToObject(p.id);
            entity->Delete();
            model_.texts.setSText(p.index, Text());
            model_.texts.setObjID(p.index, 0);
            deletedAny = true;
            ++counts_.deleted;
        }
        complete = true;
    } catch (const CadError& e) {
        if (classifyCadFailure(e) != CadFailure::Other) {
            ending = e;
        } else {
            ui_.log(rowColMessage(row, col, failure));
        }
    }

    std::vector<std::int64_t> ids;
    for (const CellPart& p : parts) {
        if (model_.texts[p.index].objID == p.id) ids.push_back(p.id);
    }
    ids.insert(ids.end(), added.begin(), added.end());
    keepCellTexts(col, row, id, ids, complete);
    if (ending) throw *ending;
}

// After a cell was written: it carries its top text and the model knows its texts. A cell whose
// lines the drawing now holds shows them as a new acquisition would (an empty line between
// others, or after them, makes no text); one whose writing failed keeps what was typed, so the
// next update tries again.
void CadCommands::keepCellTexts(std::int32_t col, std::int32_t row, std::int64_t oldId,
                                const std::vector<std::int64_t>& ids, bool complete) {
    model_.cellTexts.erase(oldId);
    if (ids.size() >= 2) model_.cellTexts[ids.front()] = ids;
    const std::int64_t top = ids.empty() ? 0 : ids.front();
    if (grid_.object(col, row) != top) grid_.setObject(col, row, top);
    if (!complete) return;
    const Text shown = cellModelText(model_, top).value_or(Text());
    if (grid_.cell(col, row) != shown) grid_.setCell(col, row, shown);
}

// Copies source (whose record is sourceRecord) into a new text that says `text`, where placeFor
// puts it for the copy's alignment; records it and shows it. An aligned or fit text gets both of
// its points, so that it does not run back to where its template's second point is. Returns the
// new id. On a failing call the copy and its record are taken back and the CadError goes on.
std::int64_t CadCommands::placeCopy(CadEntity& source, const TQrnText& sourceRecord,
                                    const Text& text, const PlaceFor& placeFor) {
    const bool mtext = sourceRecord.kind == TextKind::MText;
    std::unique_ptr<CadEntity> copy;
    bool recorded = false;
    try {
        copy = source.Copy();
        if (mtext) {
            copy->SetTextString(mtextString(text, sourceRecord.contents.text()).contents);
        } else {
            copy->SetTextString(textStringFor(model_, sourceRecord, text).text);
        }
        const std::int32_t alignment = mtext ? copy->AttachmentPoint() : copy->Alignment();
        const bool twoPoints = !mtext && twoPointAlignment(alignment);
        const Point3 second = twoPoints ? copy->TextAlignmentPoint() : Point3{};
        const Placement place =
            placeFor(mtext ? alignmentOfAttachment(alignment) : alignment, second);
        const Point3& point = place.first;
        if (mtext || placedByInsertionPoint(alignment)) {
            copy->SetInsertionPoint(point);
        } else {
            copy->SetTextAlignmentPoint(point);
        }
        if (twoPoints) copy->SetTextAlignmentPoint(place.second);
        TQrnText record;
        record.base = point;  // lets this text serve as a template before the next acquisition
        record.objID = copy->ObjectID();
        record.kind = sourceRecord.kind;
        if (mtext) {
            record.code = copy->AttachmentPoint();
            record.contents = copy->TextString();
            record.sText = mtextPlainText(record.contents.text());
        } else {
            record.code = copy->Alignment();
            takeTextString(record, copy->TextString(), model_.textCodes);
        }
        model_.texts.append(std::move(record));
        recorded = true;
        copy->Update();
        const std::int64_t id = copy->ObjectID();
        ++counts_.added;
        return id;
    } catch (const CadError& e) {
        // A half-made text would stay in the drawing with no cell and no record naming it:
        // take the copy and its record back, so the next update tries the cell again (from a
        // CAD that went away there is nothing to take back).
        if (recorded) model_.texts.popBack();
        if (copy && classifyCadFailure(e) != CadFailure::Gone) {
            try {
                copy->Delete();
            } catch (const CadError&) {
            }
        }
        throw;
    }
}

// A new text in an empty cell: a copy of the column's template at the template's place in its
// own cell. An MTEXT template takes every line; a text template gives one text per line, each
// one line pitch (1.5 times the template's height) below the one before.
void CadCommands::addText(CadDocument& document, const CellFinder& cells, std::int32_t col,
                          std::int32_t row, const Text& text) {
    // newTextPoint starts from the same offset, found again from the template's point.
    double dx = 0, dy = 0;
    const std::int64_t templateId = findTemplate(cells, col, row, dx, dy);
    TQrnText templateRecord;
    GridRect templateCell;
    if (templateId != 0) {
        templateRecord =
            model_.texts[static_cast<std::size_t>(model_.texts.findTextIndex(templateId))];
        templateCell = cells.areaOf(templateRecord).value_or(GridRect{});
    }
    const bool oneText = templateRecord.kind == TextKind::MText || text.find(u'\n') == Text::npos;
    const std::vector<Text> lines = oneText ? std::vector<Text>{text} : splitLines(text);
    std::vector<std::int64_t> ids;
    bool complete = false;
    std::optional<CadError> ending;  // ends the whole write-back, once the cell is in order
    try {
        if (templateId == 0) throw CadError(hresult::E_FAIL_, u"no template text in this column");
        if (static_cast<std::size_t>(col) >= model_.colBounds.size() ||
            static_cast<std::size_t>(row) >= model_.rowBounds.size()) {
            throw CadError(hresult::E_FAIL_, u"the cell lies outside the table");
        }
        auto templ = document.ObjectIdToObject(templateId);
        double pitch = 0;
        for (std::size_t q = 0; q < lines.size(); ++q) {
            if (lines[q].empty()) continue;
            if (q > 0 && pitch == 0) pitch = linePitch(model_, {}, *templ);
            const double down = static_cast<double>(q) * pitch;
            ids.push_back(placeCopy(
                *templ, templateRecord, lines[q],
                [&](std::int32_t alignment, const Point3& second) {
                    Placement p;
                    p.first = newTextPoint(model_, cells, templateCell, templateRecord.base,
                                           alignment, col, row);
                    p.first[1] -= down;
                    p.second = newSecondPoint(model_, cells, templateCell, templateRecord.base,
                                              second, p.first, col, row);
                    return p;
                }));
            if (ids.size() == 1) grid_.setObject(col, row, ids.front());
        }
        complete = true;
    } catch (const CadError& e) {
        if (classifyCadFailure(e) != CadFailure::Other) {
            ending = e;
        } else {
            ui_.log(rowColMessage(row, col, u" : 参照可能な ObjectID が見つかりません."));
        }
    }
    // A new TEXT's cell shows what it draws, as an edited one does ("%%c8" typed, ⌀8 shown).
    if (!(oneText && templateRecord.kind == TextKind::MText))
        keepCellTexts(col, row, 0, ids, complete);
    if (ending) throw *ending;
}

std::int64_t CadCommands::findTemplate(std::int32_t col, std::int32_t row, double& dx,
                                       double& dy) const {
    return findTemplate(CellFinder(model_), col, row, dx, dy);
}

void CadCommands::measureStrayTexts() {
    const std::vector<std::size_t> stray = strayTexts(model_);
    if (stray.empty()) return;
    try {
        if (!connection_.isCadRunning()) return;
        auto application = connection_.attach();
        auto document = application->ActiveDocument();
        quernel::measureStrayTexts(*document, model_, stray);
    } catch (const CadError&) {
        // Without the CAD those texts stay where their points are, and the log names them.
    }
}

// The nearest filled cell of the column, above first: with a title row over the header, the
// first filled cell from the top would be the header's, whose centred style is not the column's.
std::int64_t CadCommands::findTemplate(const CellFinder& cells, std::int32_t col, std::int32_t row,
                                       double& dx, double& dy) const {
    if (grid_.rowCount() <= 2 || col < 0 || col >= grid_.colCount()) return 0;
    const auto templateIn = [&](std::int32_t r) -> std::int64_t {
        const std::int64_t id = grid_.object(col, r);
        if (id == 0) return 0;
        const std::int32_t i = model_.texts.findTextIndex(id);
        if (i < 0) return 0;
        if (static_cast<std::size_t>(i) >= templateLimit_) return 0;
        const TQrnText& t = model_.texts[static_cast<std::size_t>(i)];
        const std::optional<GridRect> cell = cells.areaOf(t);
        if (!cell) return 0;
        dx = t.base[0] - model_.colBounds[static_cast<std::size_t>(cell->Left - 1)];
        dy = t.base[1] - model_.rowBounds[static_cast<std::size_t>(cell->Top - 1)];
        return id;
    };
    for (std::int32_t r = std::min(row, grid_.rowCount()) - 1; r >= 2; --r) {
        if (const std::int64_t id = templateIn(r)) return id;
    }
    for (std::int32_t r = std::max(row + 1, 2); r < grid_.rowCount(); ++r) {
        if (const std::int64_t id = templateIn(r)) return id;
    }
    return 0;
}

}  // namespace quernel
