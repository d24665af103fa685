// The acquisition and write-back against the simulated CAD, with a window that records what it
// is told: what the write-back tests share.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cadlink/open_table.h"
#include "cadsim/drawing.h"
#include "cadsim/sim_cad.h"
#include "tests/cadlink/table_dxf.h"

namespace quernel::testing {

using cadsim::SimCad;

// A user interface and an observer of the table that record what they are told.
class RecordingUi : public CadUiPort, public OpenTableObserver {
  public:
    std::vector<std::string> logged;
    std::vector<std::string> events;  // stepAside, comeBack, caption ..., replaced, busy ...
    Text tolerance = u"0.1";
    std::int32_t progress = -1, progressMax = -1;
    std::vector<Text> readCounts;  // " k / count", as the status bar would show them
    std::vector<std::int32_t> pendingCounts;
    std::function<void()> onProcessMessages;

    void log(const Text& line) override { logged.push_back(toUtf8(line)); }
    void clearLog() override {
        logged.clear();
        events.push_back("clearLog");
    }
    void showProgress(std::int32_t done, std::int32_t total) override {
        progress = done;
        progressMax = total;
    }
    void showReadCount(std::int32_t done, std::int32_t count) override {
        readCounts.push_back(u" " + decText(done) + u" / " + decText(count));
    }
    void letMessagesRun() override {
        if (onProcessMessages) onProcessMessages();
    }
    void stepAside() override { events.push_back("stepAside"); }
    void comeBack() override { events.push_back("comeBack"); }

    void drawingNamed(const Text& c) override { events.push_back("caption " + toUtf8(c)); }
    void tableReplaced() override { events.push_back("replaced"); }
    void pendingChanged(std::int32_t count) override { pendingCounts.push_back(count); }
    void busyChanged(bool busy) override { events.push_back(busy ? "busy" : "idle"); }
    void wroteBack(const WriteBackCounts& counts, std::int32_t pendingLeft) override {
        wroteBackLines.push_back(toUtf8(writeBackLine(counts, pendingLeft)));
    }
    std::vector<std::string> wroteBackLines;  // what the window would add to its log
};

inline int width(const Text& s) {
    return static_cast<int>(s.size()) * 7;
}

// Column borders 0, 30, 40, 58, 64 and row borders 50 ... 0: a table of 4 columns and 5 rows.
const std::vector<double> kXs{0, 30, 40, 58, 64};
const std::vector<double> kYs{50, 40, 30, 20, 10, 0};

struct Harness {
    SimCad cad;
    RecordingUi ui;
    OpenTable table{ui, width};
    const DrawingModel& model = table.model();
    StringGrid& grid = table.grid();
    StringGrid& snapshot = table.session().snapshotGrid();

    explicit Harness(const DxfBuilder& dxf) {
        table.setObserver(&ui);
        table.connect(cad.automation(), cad.desktop());
        load(dxf);
    }
    // The acquisition with the tolerance as typed.
    bool acquire() { return table.acquire(ui.tolerance); }
    void load(const DxfBuilder& dxf) {
        cad.open(cadsim::readDxfBytes(dxf.str(), u"/drawings/table.dxf"));
    }
    std::int64_t idOf(const std::string& text) {
        const cadsim::Drawing& d = cad.drawing();
        for (std::size_t i = 0; i < d.size(); ++i)
            if (d.kind(i) == dxf::EntityKind::Text && !d.erased(i) &&
                toUtf8(d.view(i).text) == text)
                return d.objectId(i);
        return 0;
    }
    int liveTexts() {
        const cadsim::Drawing& d = cad.drawing();
        int n = 0;
        for (std::size_t i = 0; i < d.size(); ++i)
            if (d.kind(i) == dxf::EntityKind::Text && !d.erased(i)) ++n;
        return n;
    }
    std::optional<cadsim::Entity> entity(std::int64_t id) {
        const auto i = cad.drawing().indexOf(id);
        return i ? std::optional(cad.drawing().entity(*i)) : std::nullopt;
    }
    std::string cell(int c, int r) { return toUtf8(grid.cell(c, r)); }
    void type(int c, int r, const std::string& s) { grid.setCell(c, r, fromUtf8(s)); }
};

}  // namespace quernel::testing
