// One open table: what was read of the drawing (its drawing model), the grid the user edits with
// its whole-grid undo and cell edit history (the editing session), the CAD it came from, and
// the rule that says which cells the drawing does not have yet. Acquisition ("取得") and
// write-back ("更新") are operations on it. It holds no toolkit: the main window owns one, shows
// its grid and forwards its handlers to it; quernel-cli opens one per table of a drawing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "cadlink/cad_commands.h"
#include "cadlink/connection.h"
#include "cadlink/pending.h"
#include "cadlink/ui_port.h"
#include "grid/grid_changes.h"
#include "grid/grid_session.h"
#include "table/model.h"

namespace quernel {

// What an open table tells whoever shows it. Every member does nothing unless overridden.
class OpenTableObserver {
  public:
    virtual ~OpenTableObserver() = default;
    // The drawing the table is being read from, by its full name, as soon as it is known.
    virtual void drawingNamed(const Text& /*fullName*/) {}
    // The grid was built anew from the drawing model (an acquisition, or a table opened from a
    // drawing); whether it can be written back is writable().
    virtual void tableReplaced() {}
    // The number of cells whose text the drawing does not have yet changed.
    virtual void pendingChanged(std::int32_t /*count*/) {}
    // An acquisition or a write-back started (true) or ended (false).
    virtual void busyChanged(bool /*busy*/) {}
    // A write-back wrote what it could: what it changed, and how many cells still await it.
    virtual void wroteBack(const WriteBackCounts& /*counts*/, std::int32_t /*pendingLeft*/) {}
};

class OpenTable : private CadCommandEvents {
  public:
    // Whether the grid keeps a snapshot for the whole-grid undo: the main window does; a
    // program without that undo saves the copy, which costs as much as the table.
    enum class Undo { Kept, None };

    OpenTable(CadUiPort& ui, MeasureText measure, Undo undo = Undo::Kept);
    OpenTable(const OpenTable&) = delete;
    OpenTable& operator=(const OpenTable&) = delete;
    ~OpenTable() override;

    // The CAD that acquisition and write-back talk to; both outlive the table. Until it is
    // given they do nothing.
    void connect(AutomationPort& automation, WindowSystemPort& windows);
    bool connected() const { return commands_ != nullptr; }
    CadConnection* connection() { return connection_.get(); }

    void setObserver(OpenTableObserver* observer) { observer_ = observer; }

    // ---- what it holds ------------------------------------------------------------------
    GridSession& session() { return session_; }
    const GridSession& session() const { return session_; }
    StringGrid& grid() { return session_.grid(); }
    const StringGrid& grid() const { return session_.grid(); }
    const DrawingModel& model() const { return model_; }

    // Whether the acquisition picks and reads MTEXT as cell texts.
    void setMTextCells(bool on);
    bool mtextCells() const { return mtext_; }
    // Whether the acquisition shows AutoCAD's codes in TEXT ("%%c10") as what they draw
    // ("⌀10"), for the write-back to turn back into codes; on unless set. The table on show
    // keeps the way it was read (textCodesShown) until the next acquisition.
    void setTextCodes(bool on) { textCodes_ = on; }
    bool textCodes() const { return textCodes_; }
    bool textCodesShown() const { return model_.textCodes; }

    // ---- acquisition and write-back -------------------------------------------------------
    // True while either runs (they let window messages run, so a second click can arrive
    // meanwhile; it is refused).
    bool busy() const { return commands_ && commands_->busy(); }
    // The whole acquisition, the tolerance as the user typed it. False when refused because
    // another action runs or no CAD is connected. CAD errors other than those of the picking
    // leave it as CadError, after the temporary selection set was cleared and deleted.
    bool acquire(const Text& toleranceText);
    // The whole write-back. False when refused. Failing cells are logged and passed over;
    // errors before the walk and of the final Regen leave it as CadError.
    bool writeBack();
    const WriteBackCounts& lastCounts() const;
    // What ended the last acquisition or write-back early (the CAD out of reach, busy or gone,
    // already shown in one line); none when it ran its course.
    std::optional<CadFailure> lastFailure() const {
        return commands_ ? commands_->lastFailure() : std::nullopt;
    }

    // A table found in a drawing (its lines and texts, its boundaries already made), shown as
    // an acquisition would show it, without a pick: texts on a border are placed by their box
    // as the connected CAD tells it, and those in no cell are named in the log. A table too
    // large for the grid: std::length_error, and the table is no longer writable.
    void open(DrawingModel model);

    // Whether the grid was built from the model as it stands and can be written back: two row
    // and two column boundaries at least, and a text. What the update button follows.
    bool writable() const { return writable_; }

    // ---- cells the drawing does not have yet ------------------------------------------------
    // The change the next write-back would make for data cell (col, row); None while the table
    // is not writable.
    CellChange cellChange(std::int32_t col, std::int32_t row) const;
    bool isPending(std::int32_t col, std::int32_t row) const {
        return cellChange(col, row) != CellChange::None;
    }
    // How many cells await the write-back, brought up to date with the grid's changes.
    std::int32_t pendingCount();
    // Brings the count up to date with what changed in the grid since it was last asked (the
    // cells a keystroke changed, not the whole grid) and tells the observer when it changed.
    // `alsoFollow` sees the same changes before they are forgotten (the window grows the rows of
    // changed cells to their lines).
    void followChanges(const std::function<void(const GridChangeLog&)>& alsoFollow = {});

    // A text of column col to copy for a new text in row `row` (CadCommands::findTemplate); 0
    // when none. Sets dx, dy to its offset from the top-left corner of the cell that holds it.
    std::int64_t findTemplate(std::int32_t col, std::int32_t row, double& dx, double& dy) const;
    std::int64_t findTemplate(std::int32_t col, double& dx, double& dy) const {
        return findTemplate(col, 1, dx, dy);
    }

  private:
    // What the CAD commands report.
    void drawingNamed(const Text& fullName) override;
    void tableBuilt() override;
    void busyChanged(bool busy) override;
    void wroteBack() override;
    void setWritable(bool writable);
    // The model changed (an acquisition, a write-back): every cell is judged again.
    void modelChanged();
    friend struct Recount;

    CadUiPort& ui_;
    MeasureText measure_;
    Undo undo_;
    DrawingModel model_;
    GridSession session_;
    // What changed in the grid since the count was last brought up to date, and the count.
    GridChangeLog changes_{session_.grid()};
    PendingCells pending_{session_.grid(), model_};
    std::unique_ptr<CadConnection> connection_;
    std::unique_ptr<CadCommands> commands_;
    OpenTableObserver* observer_ = nullptr;
    bool mtext_ = false;
    bool textCodes_ = true;
    bool writable_ = false;
    bool wroteBack_ = false;      // the write-back under way got as far as writing
    std::int32_t toldCount_ = 0;  // the count the observer was last told
};

}  // namespace quernel
