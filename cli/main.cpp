// quernel-cli: the acquisition and write-back of the main window, without a window, on a DXF
// drawing held by the simulated CAD, or on Windows (--cad) on the drawing in the running AutoCAD.
#include <array>
#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cadlink/cad_commands.h"
#include "cadsim/dxf.h"
#include "cadsim/sim_cad.h"
#include "cli/tsv.h"
#include "common/file.h"

#ifdef _WIN32
#include "cadlink/win/com_automation.h"
#include "cadlink/win/win32_window_system.h"
#endif

namespace {

using namespace quernel;

constexpr int kOk = 0;
constexpr int kFileError = 1;
constexpr int kUsage = 2;

const char* const kUsageText =
    "usage: quernel-cli extract DRAWING.dxf [--tolerance T] [--window X1,Y1,X2,Y2] [--ids]\n"
    "       quernel-cli apply DRAWING.dxf EDITS.tsv -o OUT.dxf [--tolerance T]"
    " [--window X1,Y1,X2,Y2]\n"
#ifdef _WIN32
    "       quernel-cli extract --cad [--tolerance T] [--ids]\n"
    "       quernel-cli apply --cad EDITS.tsv [--tolerance T]\n"
    "--cad: the table is picked in the running AutoCAD and the edits are written back to it.\n"
#endif
    "exit status: 0 done; 1 a file that cannot be read or written, no table found in the\n"
    "drawing, an edits file that does not fit the table (other rows or columns, or another\n"
    "header row or column), or a CAD error: no OUT.dxf is written then; 2 a usage error\n";

struct Options {
    std::string command;
    std::string drawing;
    std::string edits;
    std::string output;
    Text tolerance = u"0.1";
    std::optional<std::array<double, 4>> window;
    bool ids = false;
    bool cad = false;  // the running AutoCAD instead of a drawing file (Windows only)
};

class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

std::array<double, 4> parseWindow(const std::string& s) {
    std::array<double, 4> v{};
    std::istringstream in(s);
    in.imbue(std::locale::classic());
    char comma = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && (!(in >> comma) || comma != ','))
            throw UsageError("--window needs X1,Y1,X2,Y2");
        if (!(in >> v[static_cast<std::size_t>(i)])) throw UsageError("--window needs X1,Y1,X2,Y2");
    }
    if (in >> comma) throw UsageError("--window needs X1,Y1,X2,Y2");
    return v;
}

Options parseArgs(int argc, char** argv) {
    Options o;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* name) {
            if (i + 1 >= argc) throw UsageError(std::string(name) + " needs a value");
            return std::string(argv[++i]);
        };
        if (a == "--tolerance") {
            o.tolerance = fromUtf8(value("--tolerance"));
        } else if (a == "--window") {
            o.window = parseWindow(value("--window"));
        } else if (a == "--ids") {
            o.ids = true;
#ifdef _WIN32
        } else if (a == "--cad") {
            o.cad = true;
#endif
        } else if (a == "-o" || a == "--output") {
            o.output = value("-o");
        } else if (a == "-h" || a == "--help") {
            o.command = "help";
            return o;
        } else if (a.size() > 1 && a[0] == '-') {
            throw UsageError("unknown option " + a);
        } else {
            positional.push_back(a);
        }
    }
    if (positional.empty()) throw UsageError("no command given");
    o.command = positional[0];
    // With --cad the drawing is AutoCAD's and the user picks in AutoCAD: no file, no window.
    const std::size_t drawingArgs = o.cad ? 0 : 1;
    if (o.cad && o.window) throw UsageError("--window is for a drawing file, not --cad");
    if (o.command == "extract") {
        if (positional.size() != 1 + drawingArgs)
            throw UsageError(o.cad ? "extract --cad takes no drawing"
                                   : "extract takes one drawing");
        if (!o.output.empty())
            throw UsageError("extract writes to standard output; -o is for apply");
        if (!o.cad) o.drawing = positional[1];
    } else if (o.command == "apply") {
        if (positional.size() != 2 + drawingArgs)
            throw UsageError(o.cad ? "apply --cad takes an edits file"
                                   : "apply takes a drawing and an edits file");
        if (o.cad && !o.output.empty())
            throw UsageError("apply --cad writes back to AutoCAD; -o is for a drawing file");
        if (!o.cad && o.output.empty()) throw UsageError("apply needs -o OUT.dxf");
        if (o.ids) throw UsageError("--ids is for extract");
        if (!o.cad) o.drawing = positional[1];
        o.edits = positional[1 + drawingArgs];
    } else {
        throw UsageError("unknown command " + o.command);
    }
    return o;
}

// The main window's log pane is standard error here; nothing else of the window exists.
class CliUi : public WindowlessUi {
  public:
    explicit CliUi(Text tolerance) : tolerance_(std::move(tolerance)) {}
    bool updateEnabled() const { return updateEnabled_; }

    void logLine(const Text& line) override { std::cerr << toUtf8(line) << '\n'; }
    void setUpdateEnabled(bool enabled) override { updateEnabled_ = enabled; }
    Text toleranceText() override { return tolerance_; }

  private:
    Text tolerance_;
    bool updateEnabled_ = false;
};

// The edits file of apply; false, after a message, when it cannot be read.
bool readEdits(const Options& o, cli::TsvTable& edits) {
    if (o.command != "apply") return true;
    FileFailure failure;
    std::optional<std::string> content = readWholeFile(o.edits, &failure);
    if (!content) {
        std::cerr << "quernel-cli: cannot read " << o.edits << ": " << failure.message() << '\n';
        return false;
    }
    edits = cli::TsvTable(std::move(*content));
    return true;
}

// The acquisition, then the grid on standard output (extract) or the edits written back
// (apply). `source` names the drawing in messages.
int acquireAndApply(const Options& o, CadConnection& connection, cli::TsvTable& edits,
                    const std::string& source) {
    CliUi ui(o.tolerance);
    DrawingModel model;
    StringGrid grid;
    // No whole-grid undo here: no snapshot grid to fill.
    CadCommands commands(connection, model, grid, ui, estimatedTextWidth);
    try {
        commands.acquire();
        // The main window's update button stays disabled for the same reason.
        if (!ui.updateEnabled()) {
            std::cerr << "quernel-cli: no table found in " << source
                      << " (a table needs two row borders, two column borders and a text)\n";
            return kFileError;
        }
        if (o.command == "extract") {
            cli::writeGridTexts(grid, std::cout);
            if (o.ids) std::cout << '\n' << cli::gridObjects(grid);
            std::cout.flush();
            return std::cout ? kOk : kFileError;
        }
        // Only an edits file of the table's own shape says what every cell is to hold.
        if (const std::string why = cli::shapeMismatch(grid, edits); !why.empty()) {
            std::cerr << "quernel-cli: " << o.edits << " does not fit the table in " << source
                      << ": " << why << "; nothing written\n";
            return kFileError;
        }
        cli::applyCells(grid, edits);
        edits = cli::TsvTable();  // the grid holds them now
        commands.writeBack();
    } catch (const std::exception& e) {
        // A CAD error, or a table too large for the grid: the drawing is left unwritten.
        std::cerr << "quernel-cli: " << e.what() << '\n';
        return kFileError;
    }
    return kOk;
}

#ifdef _WIN32
// The drawing in the running AutoCAD, through COM and the desktop's windows.
int runOnCad(const Options& o) {
    cli::TsvTable edits;
    if (!readEdits(o, edits)) return kFileError;
    win::ComApartment apartment;
    win::ComAutomationPort automation;
    win::Win32WindowSystem windows;
    CadConnection connection(automation, windows);
    try {
        if (!connection.isCadRunning()) {
            std::cerr << "quernel-cli: AutoCAD is not running (nothing answers for "
                      << toUtf8(kCadProgId) << ")\n";
            return kFileError;
        }
    } catch (const CadError& e) {
        std::cerr << "quernel-cli: " << toUtf8(kCadProgId) << ": " << e.what() << '\n';
        return kFileError;
    }
    return acquireAndApply(o, connection, edits, "the drawing in AutoCAD");
}
#endif

int run(const Options& o) {
#ifdef _WIN32
    if (o.cad) return runOnCad(o);
#endif
    cadsim::Drawing drawing;
    try {
        drawing = cadsim::readDxf(o.drawing, cadsim::SourceBytes::ReadAgain);
    } catch (const std::exception& e) {
        std::cerr << "quernel-cli: cannot read " << o.drawing << ": " << e.what() << '\n';
        return kFileError;
    }
    cli::TsvTable edits;
    if (!readEdits(o, edits)) return kFileError;

    cadsim::SimCad cad;
    cad.desktop().useRealClock(true);
    cad.open(std::move(drawing));
    if (o.window) {
        const auto& w = *o.window;
        cad.setPicker(cadsim::pickWindow(w[0], w[1], w[2], w[3]));
    }
    CadConnection connection(cad.automation(), cad.desktop());
    const int status = acquireAndApply(o, connection, edits, o.drawing);
    if (status != kOk || o.command != "apply") return status;
    try {
        cadsim::writeDxf(cad.drawing(), o.output);
    } catch (const std::exception& e) {
        std::cerr << "quernel-cli: cannot write " << o.output << ": " << e.what() << '\n';
        return kFileError;
    }
    return kOk;
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    Options options;
    try {
        options = parseArgs(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "quernel-cli: " << e.what() << '\n';
        std::cerr << kUsageText;
        return kUsage;
    }
    if (options.command == "help") {
        std::cout << kUsageText;
        return kOk;
    }
    return run(options);
}
