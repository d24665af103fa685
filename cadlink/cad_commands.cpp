#include "cadlink/cad_commands.h"

#include <stdexcept>
#include <utility>

#include "cadlink/text_alignment.h"
#include "cadlink/pending.h"
#include "grid/snapshot.h"

namespace quernel {

namespace {

// Sets a flag for the life of an action and clears it however the action ends.
class BusyGuard {
  public:
    explicit BusyGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~BusyGuard() { flag_ = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

  private:
    bool& flag_;
};

Text rowColMessage(std::int32_t row, std::int32_t col, TextView what) {
    Text line = u"Row= " + decText(row) + u", Col= " + decText(col);
    line += what;
    return line;
}

// Which side of its box a text's point sits on, along one axis: left or top, the middle, right
// or bottom (the baseline counts as the bottom).
enum class Anchor { Start, Middle, End };

Anchor horizontalAnchor(std::int32_t alignment) {
    switch (alignment) {
        case acAlignmentCenter:
        case acAlignmentMiddle:
        case acAlignmentTopCenter:
        case acAlignmentMiddleCenter:
        case acAlignmentBottomCenter:
            return Anchor::Middle;
        case acAlignmentRight:
        case acAlignmentTopRight:
        case acAlignmentMiddleRight:
        case acAlignmentBottomRight:
            return Anchor::End;
        default:  // left, aligned, fit
            return Anchor::Start;
    }
}

Anchor verticalAnchor(std::int32_t alignment) {
    switch (alignment) {
        case acAlignmentTopLeft:
        case acAlignmentTopCenter:
        case acAlignmentTopRight:
            return Anchor::Start;
        case acAlignmentMiddle:
        case acAlignmentMiddleLeft:
        case acAlignmentMiddleCenter:
        case acAlignmentMiddleRight:
            return Anchor::Middle;
        default:  // on the baseline or the bottom
            return Anchor::End;
    }
}

// One axis, counted from the cell's start (left, or top with y negated): the new cell runs from
// lo to hi, the template's from tlo to thi, and the template's point is at t.
double placeOnAxis(double lo, double hi, double tlo, double thi, double t, Anchor anchor) {
    const auto inside = [&](double v) { return lo < v && v < hi; };
    const double same = lo + (t - tlo);
    if (inside(same)) return same;
    double v = same;
    if (anchor == Anchor::End) v = hi - (thi - t);
    if (anchor == Anchor::Middle) v = (lo / 2 + hi / 2) + (t - (tlo / 2 + thi / 2));
    if (inside(v)) return v;
    v = lo + (t - tlo) / (thi - tlo) * (hi - lo);
    if (inside(v)) return v;
    v = lo / 2 + hi / 2;
    return inside(v) ? v : same;
}

}  // namespace

Point3 newTextPoint(const DrawingModel& model, const Point3& templateBase, std::int32_t alignment,
                    std::int32_t col, std::int32_t row) {
    const std::vector<double>& X = model.colBounds;
    const std::vector<double>& Y = model.rowBounds;
    const std::int32_t ci = colIndexOf(model, templateBase[0]);
    const std::int32_t ri = rowIndexOf(model, templateBase[1]);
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
                                      std::vector<TQrnText>& texts) {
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
        TQrnText text;
        text.code = entity.Alignment();
        text.objID = entity.ObjectID();
        text.sText = entity.TextString();
        text.base = placedByInsertionPoint(text.code) ? entity.InsertionPoint()
                                                      : entity.TextAlignmentPoint();
        texts.push_back(std::move(text));
    }
    return std::nullopt;
}

DrawingModel readModel(CadDocument& document, const std::vector<std::int64_t>& ids) {
    std::vector<TQrnLine> lines;
    std::vector<TQrnText> texts;
    for (const std::int64_t id : ids)
        readEntity(*document.ObjectIdToObject(id), lines, texts);
    DrawingModel model;
    model.lines = std::move(lines);
    model.texts.assign(std::move(texts));
    return model;
}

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

bool CadCommands::acquire() {
    if (busy_) return false;
    BusyGuard guard(busy_);

    ui_.setSpinnerPositionsToZero();
    if (connection_.isCadRunning()) {
        connection_.sendCadCommand(kCancelCommand);
        auto application = connection_.attach();
        WindowSystemPort& windows = connection_.windows();
        const auto cadWindow = static_cast<WindowHandle>(application->HWND());
        windows.setForegroundWindow(cadWindow);
        auto document = application->ActiveDocument();
        ui_.setCaption(document->FullName());

        auto set = getTempSelectionSet(*document);
        std::vector<TQrnLine> lines;
        std::vector<TQrnText> texts;
        std::int32_t picked = 0;
        bool cancelled = false;
        try {
            set->Clear();
            const std::vector<std::int16_t> filterType{0};
            const std::vector<Text> filterData{Text(kPickFilter)};
            if (windows.isIconic(cadWindow)) {
                windows.openIcon(cadWindow);
                windows.sleep(500);
            }
            ui_.minimizeMainWindow();
            windows.setForegroundWindow(cadWindow);
            try {
                set->SelectOnScreen(filterType, filterData);
            } catch (const CadError&) {
                // Cancelling the pick is how a user says "nothing more": go on with what the
                // set holds.
                cancelled = true;
            }
            ui_.restoreMainWindow();
            ui_.clearLog();
            picked = set->Count();
            ui_.logLine(u"Select = " + decText(picked));
            if (picked > 0) readEntities(*set, picked, lines, texts);
        } catch (...) {
            try {
                set->Clear();
                set->Delete();
            } catch (const CadError&) {
                // The first error is the one worth showing.
            }
            throw;
        }
        set->Clear();
        set->Delete();

        // The model changes only once everything was read, so that an error on the way leaves
        // it agreeing with the grid still on screen.
        if (picked > 0) {
            model_.lines = std::move(lines);
            model_.texts.assign(std::move(texts));
        }
        ui_.logLine(u"Line = " + decText(static_cast<std::int64_t>(model_.lines.size())) +
                    u", Text = " + decText(static_cast<std::int64_t>(model_.texts.size())));
        const double tolerance = toleranceFromText(ui_.toleranceText());
        classifyLines(model_, tolerance);
        sortBoundaries(model_, tolerance);
        ui_.logLine(u"Yoko = " + decText(static_cast<std::int64_t>(model_.rowBounds.size())) +
                    u", Tate = " + decText(static_cast<std::int64_t>(model_.colBounds.size())));
        makeGrid(model_, grid_, measure_);
        finishAcquisition();
        if (const auto line = pickOutcomeLine(cancelled, picked, tableIsWritable(model_)))
            ui_.logLine(*line);
    }
    ui_.setProgress(0);
    ui_.setStatusPanel(0, Text());
    ui_.setStatusPanel(1, Text());
    ui_.setSpinnersEnabled(grid_.rowCount() > 2, grid_.colCount() > 2);
    return true;
}

void CadCommands::readEntities(CadSelectionSet& set, std::int32_t count,
                               std::vector<TQrnLine>& lines, std::vector<TQrnText>& texts) {
    WindowSystemPort& windows = connection_.windows();
    const std::uint32_t start = windows.tickCount();
    lines.reserve(static_cast<std::size_t>(count));
    texts.reserve(static_cast<std::size_t>(count));
    ui_.setProgressMax(count);
    const Text ofCount = u" / " + decText(count);
    for (std::int32_t k = 0; k < count; ++k) {
        ui_.setStatusPanel(0, u" " + decText(k + 1) + ofCount);
        ui_.setProgress(k + 1);
        ui_.processMessages();

        auto entity = set.Item(k);
        if (const auto vertices = readEntity(*entity, lines, texts)) {
            ui_.logLine(u"len=" + decText(static_cast<std::int64_t>(*vertices)));
        }
    }
    ui_.setProgress(0);
    const std::uint32_t elapsed = windows.tickCount() - start;  // unsigned: survives the wrap
    ui_.logLine(fixedText(elapsed / 1000.0, 3) + u" sec");
}

void CadCommands::finishAcquisition() {
    copyGrid(grid_, snapshot_);
    ui_.setProgress(0);
    ui_.setStatusPanel(0, Text());
    for (std::int32_t r = 0; r < grid_.rowCount(); ++r) {
        grid_.setRowHeight(r, grid_.defaultRowHeight());
    }
    ui_.setUpdateEnabled(tableIsWritable(model_));
    ui_.setUndoEntryEnabled(false);
}

bool CadCommands::writeBack() {
    if (busy_) return false;
    BusyGuard guard(busy_);

    if (!connection_.isCadRunning()) {
        ui_.setProgress(0);
        return true;
    }
    connection_.sendCadCommand(kCancelCommand);
    auto application = connection_.attach();
    auto document = application->ActiveDocument();

    counts_ = WriteBackCounts{};
    bool deletedAny = false;
    ui_.setProgressMax((grid_.rowCount() - 1) * (grid_.colCount() - 1));
    ui_.setProgress(0);
    // The counts are read on every step: the window stays live while cells are written.
    for (std::int32_t r = 1; r < grid_.rowCount(); ++r) {
        for (std::int32_t c = 1; c < grid_.colCount(); ++c) {
            ui_.stepProgress();
            ui_.processMessages();
            if (r >= grid_.rowCount() || c >= grid_.colCount()) break;
            writeCell(*document, c, r, deletedAny);
        }
    }
    ui_.setProgress(0);
    copyGrid(grid_, snapshot_);
    ui_.logLine(u"[更新] 編集 = " + decText(counts_.edited) + u", 追加 = " +
                decText(counts_.added) + u", 削除 = " + decText(counts_.deleted));
    if (deletedAny) document->Regen(0);
    document.reset();
    application.reset();
    ui_.setProgress(0);
    return true;
}

void CadCommands::writeCell(CadDocument& document, std::int32_t col, std::int32_t row,
                            bool& deletedAny) {
    const CellChange change = cellChange(grid_, model_, col, row);
    if (change == CellChange::None) return;
    const Text text = grid_.cell(col, row);
    if (change == CellChange::Add) {
        addText(document, col, row, text);
        return;
    }
    const std::int64_t id = grid_.object(col, row);
    const auto index = static_cast<std::size_t>(model_.texts.findTextIndex(id));
    try {
        auto entity = document.ObjectIdToObject(id);
        if (change == CellChange::Edit) {
            entity->SetTextString(text);
            model_.texts.setSText(index, text);
            entity->Update();
            ++counts_.edited;
        } else {
            entity->Delete();
            model_.texts.setSText(index, Text());
            model_.texts.setObjID(index, 0);
            grid_.setObject(col, row, 0);
            deletedAny = true;
            ++counts_.deleted;
        }
    } catch (const CadError&) {
        ui_.logLine(rowColMessage(row, col, u" : 無効な ObjectID です."));
    }
}

void CadCommands::addText(CadDocument& document, std::int32_t col, std::int32_t row,
                          const Text& text) {
    // newTextPoint starts from the same offset, found again from the template's point.
    double dx = 0, dy = 0;
    const std::int64_t templateId = findTemplate(col, dx, dy);
    Point3 templateBase{};
    if (templateId != 0) {
        templateBase =
            model_.texts[static_cast<std::size_t>(model_.texts.findTextIndex(templateId))].base;
    }
    std::unique_ptr<CadEntity> copy;
    bool recorded = false;
    try {
        if (templateId == 0) throw CadError(hresult::E_FAIL_, u"no template text in this column");
        if (static_cast<std::size_t>(col) >= model_.colBounds.size() ||
            static_cast<std::size_t>(row) >= model_.rowBounds.size()) {
            throw CadError(hresult::E_FAIL_, u"the cell lies outside the table");
        }
        auto templ = document.ObjectIdToObject(templateId);
        copy = templ->Copy();
        copy->SetTextString(text);
        const std::int32_t alignment = copy->Alignment();
        const Point3 point = newTextPoint(model_, templateBase, alignment, col, row);
        if (placedByInsertionPoint(alignment)) {
            copy->SetInsertionPoint(point);
        } else {
            copy->SetTextAlignmentPoint(point);
        }
        TQrnText record;
        record.base = point;  // lets this text serve as a template before the next acquisition
        record.objID = copy->ObjectID();
        record.code = copy->Alignment();
        record.sText = copy->TextString();
        model_.texts.append(std::move(record));
        recorded = true;
        copy->Update();
        grid_.setObject(col, row, copy->ObjectID());
        ++counts_.added;
    } catch (const CadError&) {
        // A half-made text would stay in the drawing with no cell and no record naming it:
        // take the copy and its record back, so the next update tries the cell again.
        if (recorded) model_.texts.popBack();
        if (copy) {
            try {
                copy->Delete();
            } catch (const CadError&) {
            }
        }
        ui_.logLine(rowColMessage(row, col, u" : 参照可能な ObjectID が見つかりません."));
    }
}

std::int64_t CadCommands::findTemplate(std::int32_t col, double& dx, double& dy) const {
    if (grid_.rowCount() <= 2 || col < 0 || col >= grid_.colCount()) return 0;
    for (std::int32_t r = 2; r < grid_.rowCount(); ++r) {
        const std::int64_t id = grid_.object(col, r);
        if (id == 0) continue;
        const std::int32_t i = model_.texts.findTextIndex(id);
        if (i < 0) continue;
        const Point3& base = model_.texts[static_cast<std::size_t>(i)].base;
        const std::int32_t ci = colIndexOf(model_, base[0]);
        const std::int32_t ri = rowIndexOf(model_, base[1]);
        if (ci < 0 || ri < 0) continue;
        dx = base[0] - model_.colBounds[static_cast<std::size_t>(ci)];
        dy = base[1] - model_.rowBounds[static_cast<std::size_t>(ri)];
        return id;
    }
    return 0;
}

}  // namespace quernel
