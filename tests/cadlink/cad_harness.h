// The acquisition and write-back against the simulated CAD, with a window that records what it
// is told: what the write-back tests share.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cadlink/cad_commands.h"
#include "cadsim/drawing.h"
#include "cadsim/sim_cad.h"
#include "tests/cadlink/table_dxf.h"

namespace quernel::testing {

using cadsim::SimCad;

class RecordingUi : public WindowlessUi {
  public:
    std::vector<std::string> log;
    std::vector<std::string> events;  // minimise, restore, caption ...
    Text tolerance = u"0.1";
    bool updateEnabled = false;
    bool undoEnabled = true;
    bool rowsSpinner = false, colsSpinner = false;
    std::int32_t progress = -1, progressMax = -1;
    Text panel0 = u"unset", panel1 = u"unset";
    std::vector<Text> panel0History;
    std::function<void()> onProcessMessages;

    void logLine(const Text& line) override { log.push_back(toUtf8(line)); }
    void clearLog() override {
        log.clear();
        events.push_back("clearLog");
    }
    void setProgressMax(std::int32_t m) override { progressMax = m; }
    void setProgress(std::int32_t p) override { progress = p; }
    void stepProgress() override { ++progress; }
    void setStatusPanel(int panel, const Text& text) override {
        if (panel == 0) {
            panel0 = text;
            panel0History.push_back(text);
        } else {
            panel1 = text;
        }
    }
    void processMessages() override {
        if (onProcessMessages) onProcessMessages();
    }
    void setCaption(const Text& c) override { events.push_back("caption " + toUtf8(c)); }
    void minimizeMainWindow() override { events.push_back("minimize"); }
    void restoreMainWindow() override { events.push_back("restore"); }
    void setSpinnerPositionsToZero() override { events.push_back("spinners 0"); }
    void setSpinnersEnabled(bool rows, bool cols) override {
        rowsSpinner = rows;
        colsSpinner = cols;
    }
    void setUpdateEnabled(bool e) override { updateEnabled = e; }
    void setUndoEntryEnabled(bool e) override { undoEnabled = e; }
    Text toleranceText() override { return tolerance; }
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
    DrawingModel model;
    StringGrid grid, snapshot;
    CadConnection connection{cad.automation(), cad.desktop()};
    CadCommands commands{connection, model, grid, snapshot, ui, width};

    explicit Harness(const DxfBuilder& dxf) { load(dxf); }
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
