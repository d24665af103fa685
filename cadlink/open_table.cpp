#include "cadlink/open_table.h"

#include <stdexcept>
#include <utility>

#include "grid/snapshot.h"

namespace quernel {

// The cells' marks are judged again when an action on the drawing ends, however it ends: the
// model changes without the grid telling.
struct Recount {
    OpenTable& table;
    ~Recount() { table.modelChanged(); }
};

OpenTable::OpenTable(CadUiPort& ui, MeasureText measure, Undo undo)
    : ui_(ui), measure_(std::move(measure)), undo_(undo) {
    StringGrid& grid = session_.grid();
    grid.onCellChanged = [this](std::int32_t c, std::int32_t r) { changes_.cellChanged(c, r); };
    grid.onRowHeightChanged = [this](std::int32_t r) { changes_.rowHeightChanged(r); };
}

OpenTable::~OpenTable() = default;

void OpenTable::connect(AutomationPort& automation, WindowSystemPort& windows) {
    commands_.reset();
    connection_ = std::make_unique<CadConnection>(automation, windows);
    StringGrid* snapshot = undo_ == Undo::Kept ? &session_.snapshotGrid() : nullptr;
    CadCommandEvents& events = *this;
    commands_ = std::make_unique<CadCommands>(*connection_, model_, session_.grid(), snapshot, ui_,
                                              events, measure_);
}

void OpenTable::setMTextCells(bool on) {
    mtext_ = on;
}

bool OpenTable::acquire(const Text& toleranceText) {
    if (!commands_) return false;
    // The model may change even where the acquisition ends in an error: the count is judged
    // again however it ends.
    const Recount recount{*this};
    try {
        return commands_->acquire(toleranceText, mtext_, textCodes_);
    } catch (const std::length_error&) {
        // The model was read anew but the grid refused a table of that size: the grid on
        // screen no longer is the model's, and writing it back would go by the wrong texts.
        setWritable(false);
        throw;
    }
}

bool OpenTable::writeBack() {
    if (!commands_) return false;
    wroteBack_ = false;
    bool done = false;
    {
        const Recount recount{*this};
        done = commands_->writeBack();
    }
    // Told once the cells were judged again, so that the count is what the grid now shows.
    if (wroteBack_ && observer_) observer_->wroteBack(lastCounts(), pendingCount());
    return done;
}

const WriteBackCounts& OpenTable::lastCounts() const {
    static const WriteBackCounts none;
    return commands_ ? commands_->lastCounts() : none;
}

void OpenTable::open(DrawingModel model) {
    model_ = std::move(model);
    model_.cellTexts.clear();
    if (commands_) commands_->measureStrayTexts();
    StringGrid& grid = session_.grid();
    std::vector<std::size_t> unplaced;
    try {
        makeGrid(model_, grid, measure_, &model_.cellTexts, &unplaced);
    } catch (const std::length_error&) {
        setWritable(false);
        throw;
    }
    if (const auto line = unplacedTextsLine(model_, unplaced)) ui_.log(*line);
    if (undo_ == Undo::Kept) copyGrid(grid, session_.snapshotGrid());
    for (std::int32_t r = 0; r < grid.rowCount(); ++r)
        grid.setRowHeight(r, grid.defaultRowHeight());
    tableBuilt();
}

std::int64_t OpenTable::findTemplate(std::int32_t col, std::int32_t row, double& dx,
                                     double& dy) const {
    return commands_ ? commands_->findTemplate(col, row, dx, dy) : 0;
}

CellChange OpenTable::cellChange(std::int32_t col, std::int32_t row) const {
    if (!writable_) return CellChange::None;
    return quernel::cellChange(session_.grid(), model_, col, row);
}

std::int32_t OpenTable::pendingCount() {
    pending_.cellsChanged(changes_);
    return writable_ ? pending_.count() : 0;
}

void OpenTable::followChanges(const std::function<void(const GridChangeLog&)>& alsoFollow) {
    pending_.cellsChanged(changes_);
    if (alsoFollow) alsoFollow(changes_);
    changes_.clear();
    const std::int32_t count = writable_ ? pending_.count() : 0;
    if (count == toldCount_) return;
    toldCount_ = count;
    if (observer_) observer_->pendingChanged(count);
}

void OpenTable::modelChanged() {
    pending_.modelChanged();
    // A program that nobody watches (quernel-cli) counts only when asked.
    if (observer_) followChanges();
}

void OpenTable::drawingNamed(const Text& fullName) {
    if (observer_) observer_->drawingNamed(fullName);
}

void OpenTable::tableBuilt() {
    writable_ = tableIsWritable(model_);
    if (observer_) observer_->tableReplaced();
    modelChanged();
}

void OpenTable::busyChanged(bool busy) {
    if (observer_) observer_->busyChanged(busy);
}

void OpenTable::wroteBack() {
    wroteBack_ = true;
}

void OpenTable::setWritable(bool writable) {
    if (writable_ == writable) return;
    writable_ = writable;
    if (observer_) observer_->tableReplaced();
    modelChanged();
}

}  // namespace quernel
