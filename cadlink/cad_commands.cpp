#include "cadlink/cad_commands.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "cadlink/cad_failure.h"
#include "cadlink/pending.h"
#include "cadlink/text_alignment.h"
#include "grid/snapshot.h"
#include "textconv/mtext_string.h"

namespace quernel {

namespace {

Text rowColMessage(std::int32_t row, std::int32_t col, TextView what) {
    Text line = u"Row= " + decText(row) + u", Col= " + decText(col);
    line += what;
    return line;
}

// One axis, counted from the cell's start (left, or top with y negated): the new cell runs from
// lo to hi, the template's from tlo to thi, and the template's point is at t.
double placeOnAxis(double lo, double hi, double tlo, double thi, double t, BoxAnchor anchor) {
    const auto inside = [&](double v) { return lo < v && v < hi; };
    const double same = lo + (t - tlo);
    if (inside(same)) return same;
    double v = same;
    if (anchor == BoxAnchor::End) v = hi - (thi - t);
    if (anchor == BoxAnchor::Middle) v = (lo / 2 + hi / 2) + (t - (tlo / 2 + thi / 2));
    if (inside(v)) return v;
    v = lo + (t - tlo) / (thi - tlo) * (hi - lo);
    if (inside(v)) return v;
    v = lo / 2 + hi / 2;
    return inside(v) ? v : same;
}

}  // namespace

Point3 newTextPoint(const DrawingModel& model, const Point3& templateBase, std::int32_t alignment,
                    std::int32_t col, std::int32_t row) {
    return newTextPoint(model, CellLocator(model), templateBase, alignment, col, row);
}

Point3 newTextPoint(const DrawingModel& model, const CellLocator& cells, const Point3& templateBase,
                    std::int32_t alignment, std::int32_t col, std::int32_t row) {
    const std::vector<double>& X = model.colBounds;
    const std::vector<double>& Y = model.rowBounds;
    const std::int32_t ci = cells.colIndexOf(templateBase[0]);
    const std::int32_t ri = cells.rowIndexOf(templateBase[1]);
    if (ci < 0 || ri < 0 || col < 1 || row < 1 || static_cast<std::size_t>(col) >= X.size() ||
        static_cast<std::size_t>(row) >= Y.size()) {
        throw std::out_of_range("the template or the new cell lies outside the table");
    }
    const auto c = static_cast<std::size_t>(col), r = static_cast<std::size_t>(row);
    const auto tc = static_cast<std::size_t>(ci), tr = static_cast<std::size_t>(ri);
    const double x =
        placeOnAxis(X[c - 1], X[c], X[tc], X[tc + 1], templateBase[0], horizontalAnchor(alignment));
    const double y = -placeOnAxis(-Y[r - 1], -Y[r], -Y[tr], -Y[tr + 1], -templateBase[1],
                                  verticalAnchor(alignment));
    return {x, y, 0};
}

std::optional<Text> pickOutcomeLine(bool cancelled, std::int32_t picked, bool writable) {
    if (cancelled) return Text(kPickCancelledLine);
    if (picked == 0) return Text(kNothingPickedLine);
    if (!writable) return Text(kNoTableLine);
    return std::nullopt;
}

bool tableIsWritable(const DrawingModel& model) {
    return model.rowBounds.size() >= 2 && model.colBounds.size() >= 2 && !model.texts.empty();
}

std::optional<std::size_t> readEntity(CadEntity& entity, std::vector<TQrnLine>& lines,
                                      std::vector<TQrnText>& texts, bool mtext) {
    const Text name = entity.EntityName();
    if (name == u"AcDbPolyline") {
        std::vector<double> c = entity.Coordinates();
        if (entity.Closed() && c.size() >= 2) {
            c.push_back(c[0]);
            c.push_back(c[1]);
        }
        const std::size_t vertices = c.size() / 2;
        for (std::size_t p = 0; p + 1 < vertices; ++p) {
            lines.push_back(TQrnLine{{c[2 * p], c[2 * p + 1], 0}, {c[2 * p + 2], c[2 * p + 3], 0}});
        }
        return vertices;
    }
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
        text.sText = entity.TextString();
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
    }
    return std::nullopt;
}

DrawingModel readModel(CadDocument& document, const std::vector<std::int64_t>& ids, bool mtext) {
    std::vector<TQrnLine> lines;
    std::vector<TQrnText> texts;
    lines.reserve(ids.size());
    texts.reserve(ids.size());
    for (const std::int64_t id : ids)
        readEntity(*document.ObjectIdToObject(id), lines, texts, mtext);
    DrawingModel model;
    model.lines = std::move(lines);
    model.texts.assign(std::move(texts));
    return model;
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

bool CadCommands::reportEndingFailure(const CadError& e, TextView more) {
    const CadFailure failure = classifyCadFailure(e);
    const auto line = cadFailureLine(failure, connection_.progId());
    if (!line) return false;
    failure_ = failure;
    ui_.showNotice(*line + Text(more));
    return true;
}

bool CadCommands::acquire(const Text& toleranceText, bool mtext) {
    if (busy_) return false;
    const Busy busy(*this);
    failure_.reset();
    try {
        acquireFromCad(toleranceText, mtext);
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

void CadCommands::acquireFromCad(const Text& toleranceText, bool mtext) {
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
        if (picked > 0) readEntities(*set, picked, lines, texts, mtext);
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

    // The model changes only once everything was read, so that an error on the way leaves
    // it agreeing with the grid still on screen.
    if (picked > 0) {
        model_.lines = std::move(lines);
        model_.texts.assign(std::move(texts));
        model_.cellTexts.clear();
    }
    ui_.log(countsLine(model_));
    const double tolerance = toleranceFromText(toleranceText);
    classifyLines(model_, tolerance);
    sortBoundaries(model_, tolerance);
    ui_.log(boundariesLine(model_));
    makeGrid(model_, grid_, measure_, &model_.cellTexts);
    finishAcquisition();
    if (const auto line = pickOutcomeLine(cancelled, picked, tableIsWritable(model_)))
        ui_.log(*line);
}

void CadCommands::readEntities(CadSelectionSet& set, std::int32_t count,
                               std::vector<TQrnLine>& lines, std::vector<TQrnText>& texts,
                               bool mtext) {
    WindowSystemPort& windows = connection_.windows();
    const std::uint32_t start = windows.tickCount();
    lines.reserve(static_cast<std::size_t>(count));
    texts.reserve(static_cast<std::size_t>(count));
    for (std::int32_t k = 0; k < count; ++k) {
        ui_.showReadCount(k + 1, count);
        ui_.showProgress(k + 1, count);
        ui_.letMessagesRun();

        auto entity = set.Item(k);
        if (const auto vertices = readEntity(*entity, lines, texts, mtext)) {
            ui_.log(u"len=" + decText(static_cast<std::int64_t>(*vertices)));
        }
    }
    ui_.showProgress(0, count);
    const std::uint32_t elapsed = windows.tickCount() - start;  // unsigned: survives the wrap
    ui_.log(fixedText(elapsed / 1000.0, 3) + u" sec");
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
    const std::int32_t steps = (grid_.rowCount() - 1) * (grid_.colCount() - 1);
    std::int32_t done = 0;
    ui_.showProgress(0, steps);
    // The boundaries stay as they are until the next acquisition, which cannot start meanwhile.
    const CellLocator cells(model_);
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
}

void CadCommands::writeCell(CadDocument& document, const CellLocator& cells, std::int32_t col,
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

// One text of a cell being written back, and the lines of the cell it holds: one per line of its
// string; the cell's last text, when it is an MTEXT, holds every line from its first on.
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
            if (now.empty() || now == r.sText) continue;
            auto entity = document.ObjectIdToObject(p.id);
            if (r.kind == TextKind::MText) {
                MTextString s = mtextString(now, r.contents.text());
                entity->SetTextString(s.contents);
                model_.texts.setContents(p.index, std::move(s.contents));
                dropped = dropped || s.droppedFormatting;
            } else {
                entity->SetTextString(now);
            }
            model_.texts.setSText(p.index, now);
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
                added.push_back(placeCopy(*last, lastRecord, lines[q], [&](std::int32_t) {
                    return Point3{lastRecord.base[0], lastRecord.base[1] - down, 0};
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

// Copies source (whose record is sourceRecord) into a new text that says `text`, at the point
// that pointFor gives for the copy's alignment; records it and shows it. Returns the new id. On
// a failing call the copy and its record are taken back and the CadError goes on.
std::int64_t CadCommands::placeCopy(CadEntity& source, const TQrnText& sourceRecord,
                                    const Text& text,
                                    const std::function<Point3(std::int32_t)>& pointFor) {
    const bool mtext = sourceRecord.kind == TextKind::MText;
    std::unique_ptr<CadEntity> copy;
    bool recorded = false;
    try {
        copy = source.Copy();
        if (mtext) {
            copy->SetTextString(mtextString(text, sourceRecord.contents.text()).contents);
        } else {
            copy->SetTextString(text);
        }
        const std::int32_t alignment = mtext ? copy->AttachmentPoint() : copy->Alignment();
        const Point3 point = pointFor(mtext ? alignmentOfAttachment(alignment) : alignment);
        if (mtext || placedByInsertionPoint(alignment)) {
            copy->SetInsertionPoint(point);
        } else {
            copy->SetTextAlignmentPoint(point);
        }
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
            record.sText = copy->TextString();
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
void CadCommands::addText(CadDocument& document, const CellLocator& cells, std::int32_t col,
                          std::int32_t row, const Text& text) {
    // newTextPoint starts from the same offset, found again from the template's point.
    double dx = 0, dy = 0;
    const std::int64_t templateId = findTemplate(cells, col, dx, dy);
    TQrnText templateRecord;
    if (templateId != 0) {
        templateRecord =
            model_.texts[static_cast<std::size_t>(model_.texts.findTextIndex(templateId))];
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
            ids.push_back(placeCopy(*templ, templateRecord, lines[q], [&](std::int32_t alignment) {
                Point3 p = newTextPoint(model_, cells, templateRecord.base, alignment, col, row);
                p[1] -= down;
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
    if (!oneText) keepCellTexts(col, row, 0, ids, complete);
    if (ending) throw *ending;
}

std::int64_t CadCommands::findTemplate(std::int32_t col, double& dx, double& dy) const {
    return findTemplate(CellLocator(model_), col, dx, dy);
}

std::int64_t CadCommands::findTemplate(const CellLocator& cells, std::int32_t col, double& dx,
                                       double& dy) const {
    if (grid_.rowCount() <= 2 || col < 0 || col >= grid_.colCount()) return 0;
    for (std::int32_t r = 2; r < grid_.rowCount(); ++r) {
        const std::int64_t id = grid_.object(col, r);
        if (id == 0) continue;
        const std::int32_t i = model_.texts.findTextIndex(id);
        if (i < 0) continue;
        const Point3& base = model_.texts[static_cast<std::size_t>(i)].base;
        const std::int32_t ci = cells.colIndexOf(base[0]);
        const std::int32_t ri = cells.rowIndexOf(base[1]);
        if (ci < 0 || ri < 0) continue;
        dx = base[0] - model_.colBounds[static_cast<std::size_t>(ci)];
        dy = base[1] - model_.rowBounds[static_cast<std::size_t>(ri)];
        return id;
    }
    return 0;
}

}  // namespace quernel
