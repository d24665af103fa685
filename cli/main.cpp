// quernel-cli: the acquisition and write-back of the main window, without a window, on a DXF
// drawing held by the simulated CAD, or on Windows (--cad) on the drawing in the running AutoCAD;
// and every table of a drawing, found among its lines.
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cadlink/cad_commands.h"
#include "cadsim/drawing.h"
#include "cadsim/sim_cad.h"
#include "cli/csv.h"
#include "cli/tsv.h"
#include "common/file.h"
#include "table/find_tables.h"

#ifdef QUERNEL_XLSX
#include "cli/xlsx.h"
#endif

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cwchar>

#include "cadlink/win/com_automation.h"
#include "cadlink/win/com_support.h"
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
    "       quernel-cli tables DRAWING.dxf [--tolerance T]\n"
    "tables lists every table of the drawing: number, window X1,Y1,X2,Y2, rows x columns and\n"
    "the text of its first cell. extract and apply take --table N (that table) instead of\n"
    "--window; extract takes --all (every table, each after a line \"# table N: X1,Y1,X2,Y2\").\n"
    "extract --format tsv|csv|xlsx [-o FILE]: the format, or FILE's extension (.csv, .xlsx);\n"
    "xlsx needs -o. apply reads EDITS.csv as CSV (or any file with --format csv).\n"
    "--no-mtext: MTEXT (paragraph text) is not read as cell text; TEXT only.\n"
#ifdef _WIN32
    "       quernel-cli extract --cad [--tolerance T] [--ids]\n"
    "       quernel-cli apply --cad EDITS.tsv [--tolerance T]\n"
    "--cad: the table is picked in the running AutoCAD and the edits are written back to it.\n"
#endif
    "exit status: 0 done; 1 a file that cannot be read or written, no table found in the\n"
    "drawing (or no table N), an edits file that does not fit the table (other rows or\n"
    "columns, or another header row or column), or a CAD error: no OUT.dxf is written\n"
    "then; 2 a usage error\n";

enum class Format { Tsv, Csv, Xlsx };

struct Options {
    std::string command;
    std::string drawing;
    std::string edits;
    std::string output;
    Text tolerance = u"0.1";
    std::optional<std::array<double, 4>> window;
    std::optional<std::size_t> table;  // --table N, from 1
    bool all = false;                  // --all
    std::optional<Format> format;      // --format
    bool ids = false;
    bool cad = false;   // the running AutoCAD instead of a drawing file (Windows only)
    bool mtext = true;  // MTEXT read as cell text (--no-mtext: not)

    // Every table of the drawing is looked for first.
    bool findsTables() const { return command == "tables" || table || all; }
    // extract's output, or apply's edits file.
    Format fileFormat() const;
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

std::string lowerCase(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::optional<Format> formatNamed(const std::string& name) {
    const std::string n = lowerCase(name);
    if (n == "tsv") return Format::Tsv;
    if (n == "csv") return Format::Csv;
    if (n == "xlsx") return Format::Xlsx;
    return std::nullopt;
}

// By the file's extension; TSV, as ever, for any other.
Format formatOfPath(const std::string& path) {
    const std::size_t dot = path.find_last_of("./\\");
    if (dot == std::string::npos || path[dot] != '.') return Format::Tsv;
    return formatNamed(path.substr(dot + 1)).value_or(Format::Tsv);
}

Format Options::fileFormat() const {
    if (format) return *format;
    if (command == "extract") return output.empty() ? Format::Tsv : formatOfPath(output);
    return formatOfPath(edits);
}

std::size_t parseTableNumber(const std::string& s) {
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || end != s.data() + s.size() || n == 0)
        throw UsageError("--table needs a table number (1, 2, ... as tables lists them)");
    return n;
}

// What the options of the table finder and of the formats allow, once the command is known.
void checkTableAndFormatOptions(const Options& o) {
    const int picks = (o.window ? 1 : 0) + (o.table ? 1 : 0) + (o.all ? 1 : 0);
    if (o.command == "tables") {
        if (picks > 0 || o.ids || o.format || !o.output.empty())
            throw UsageError("tables takes a drawing and --tolerance only");
        return;
    }
    if (picks > 1) throw UsageError("--window, --table and --all each pick the table; give one");
    if (o.cad && (o.table || o.all)) throw UsageError("--table and --all are for a drawing file");
    if (o.command == "apply") {
        if (o.all) throw UsageError("apply works on one table; --all is for extract");
        if (o.fileFormat() == Format::Xlsx) throw UsageError("apply reads TSV or CSV edits");
        return;
    }
    if (o.fileFormat() == Format::Xlsx) {
#ifndef QUERNEL_XLSX
        throw UsageError("xlsx output is not available in this build of quernel-cli");
#endif
        if (o.output.empty()) throw UsageError("xlsx is written to a file: give -o FILE.xlsx");
        if (o.ids) throw UsageError("--ids is for TSV and CSV output");
    }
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
        } else if (a == "--table") {
            o.table = parseTableNumber(value("--table"));
        } else if (a == "--all") {
            o.all = true;
        } else if (a == "--format") {
            const std::string name = value("--format");
            o.format = formatNamed(name);
            if (!o.format) throw UsageError("--format takes tsv, csv or xlsx, not " + name);
        } else if (a == "--ids") {
            o.ids = true;
        } else if (a == "--no-mtext") {
            o.mtext = false;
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
        if (!o.cad) o.drawing = positional[1];
        std::error_code ec;
        if (!o.output.empty() && !o.cad &&
            std::filesystem::equivalent(pathFromUtf8(o.output), pathFromUtf8(o.drawing), ec))
            throw UsageError("-o names the drawing itself; extract does not write over it");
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
    } else if (o.command == "tables") {
        if (o.cad) throw UsageError("tables needs a drawing file");
        if (positional.size() != 2) throw UsageError("tables takes one drawing");
        o.drawing = positional[1];
    } else {
        throw UsageError("unknown command " + o.command);
    }
    checkTableAndFormatOptions(o);
    return o;
}

// The main window's log pane is standard error here; nothing else of the window exists.
class CliUi : public WindowlessUi {
  public:
    explicit CliUi(Text tolerance) : tolerance_(std::move(tolerance)) {}
    bool updateEnabled() const { return updateEnabled_; }

    void logLine(const Text& line) override { std::cerr << toUtf8(line) << '\n'; }
    void setUpdateEnabled(bool enabled) override { updateEnabled_ = enabled; }
    void showReadProgress(std::int32_t, std::int32_t) override {}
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
    // A file in another encoding (a spreadsheet's Shift-JIS CSV) would put replacement
    // characters into the drawing.
    if (const auto bad = invalidUtf8At(*content)) {
        std::cerr << "quernel-cli: " << o.edits << " is not UTF-8 text (byte " << *bad + 1
                  << "); save it as UTF-8 (\"CSV UTF-8\" in a spreadsheet)\n";
        return false;
    }
    if (o.fileFormat() != Format::Csv) {
        edits = cli::TsvTable(std::move(*content));
        return true;
    }
    try {
        edits = cli::TsvTable::fromRows(cli::parseCsv(*content));
    } catch (const cli::CsvError& e) {
        std::cerr << "quernel-cli: cannot read " << o.edits << ": " << e.what() << '\n';
        return false;
    }
    return true;
}

// X1,Y1,X2,Y2 as --window takes it, each number as short as reads back the same.
std::string windowText(const std::array<double, 4>& w) {
    std::string out;
    for (std::size_t i = 0; i < w.size(); ++i) {
        char buf[32];
        const auto end = std::to_chars(buf, buf + sizeof buf, w[i]).ptr;
        if (i > 0) out += ',';
        out.append(buf, end);
    }
    return out;
}

// One table for extract to write out.
struct Extracted {
    std::size_t number = 0;  // as tables lists it; 0 for the table a pick gives
    std::array<double, 4> window{};
    const StringGrid* grid = nullptr;  // null for a table without texts, which has no grid
};

std::string heading(const Extracted& t) {
    return "# table " + std::to_string(t.number) + ": " + windowText(t.window);
}

// Where extract's (and tables') text goes: standard output, or the -o file, which replaces the
// old one only once everything was written. Pieces go out as they come, so that the text of a
// large table is never held whole.
class Output {
  public:
    Output(const Options& o, Format format) : path_(o.output) {
        if (!path_.empty()) {
            file_.emplace(path_);
            if (!file_->open(&failure_)) failed_ = true;
            return;
        }
#ifdef _WIN32
        // CSV's CR LF must not become CR CR LF.
        if (format == Format::Csv) {
            std::cout.flush();
            _setmode(_fileno(stdout), _O_BINARY);
        }
#else
        (void)format;
#endif
    }

    void write(std::string_view bytes) {
        if (failed_ || bytes.empty()) return;
        if (file_) {
            failed_ = !file_->write(bytes, &failure_);
        } else {
            std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
    }

    // Sends the buffer on and empties it: a cli::Pieces.
    cli::Pieces pieces() {
        return [this](std::string& buffer) {
            write(buffer);
            buffer.clear();
        };
    }

    int finish() {
        if (file_ && !failed_) failed_ = !file_->commit(&failure_);
        if (failed_) {
            std::cerr << "quernel-cli: cannot write " << path_ << ": " << failure_.message()
                      << '\n';
            return kFileError;
        }
        if (!file_) std::cout.flush();
        return file_ || std::cout ? kOk : kFileError;
    }

  private:
    std::string path_;
    std::optional<FileReplacement> file_;
    FileFailure failure_;
    bool failed_ = false;
};

int writeOut(const Options& o, const std::string& bytes, Format format) {
    Output out(o, format);
    out.write(bytes);
    return out.finish();
}

// extract's output: the grids in the format asked for, to standard output or -o's file.
int writeExtract(const Options& o, const std::vector<Extracted>& tables) {
    const Format format = o.fileFormat();
    if (format == Format::Xlsx) {
#ifdef QUERNEL_XLSX
        std::vector<cli::XlsxSheet> sheets;
        for (const Extracted& t : tables)
            sheets.push_back({t.number ? "table " + std::to_string(t.number) : "table", t.grid});
        try {
            cli::writeXlsx(o.output, sheets);
        } catch (const std::exception& e) {
            std::cerr << "quernel-cli: cannot write " << o.output << ": " << e.what() << '\n';
            return kFileError;
        }
        return kOk;
#else
        return kUsage;  // refused with the options already
#endif
    }
    Output out(o, format);
    const cli::Pieces pieces = out.pieces();
    std::string bytes(format == Format::Csv ? cli::kUtf8Bom : "");
    for (const Extracted& t : tables) {
        if (format == Format::Tsv) {
            if (o.all) bytes += heading(t) + "\n";
            if (!t.grid) continue;
            cli::appendGridTexts(*t.grid, bytes, pieces);
            if (o.ids) {
                bytes += "\n";
                cli::appendGridObjects(*t.grid, '\t', "\n", bytes, pieces);
            }
        } else {
            if (o.all) bytes += cli::csvField(fromUtf8(heading(t))) + "\r\n";
            if (!t.grid) continue;
            cli::appendGridCsv(*t.grid, bytes, pieces);
            if (o.ids) {
                bytes += "\r\n";
                cli::appendGridObjects(*t.grid, ',', "\r\n", bytes, pieces);
            }
        }
    }
    out.write(bytes);
    return out.finish();
}

// What follows a table's grid being built: extract writes it out; apply sets its cells from the
// edits and writes them back. `source` names the table in messages, `number` is the one tables
// lists it under (0 when picked otherwise).
int extractOrApply(const Options& o, CadCommands& commands, StringGrid& grid, cli::TsvTable& edits,
                   const std::string& source, std::size_t number = 0) {
    if (o.command == "extract") return writeExtract(o, {Extracted{number, {}, &grid}});
    // Only an edits file of the table's own shape says what every cell is to hold.
    if (const std::string why = cli::shapeMismatch(grid, edits); !why.empty()) {
        std::cerr << "quernel-cli: " << o.edits << " does not fit the table in " << source << ": "
                  << why << "; nothing written\n";
        return kFileError;
    }
    cli::applyCells(grid, edits);
    edits = cli::TsvTable();  // the grid holds them now
    commands.writeBack();
    return kOk;
}

// The acquisition, then the grid written out (extract) or the edits written back (apply).
// `source` names the drawing in messages.
int acquireAndApply(const Options& o, CadConnection& connection, cli::TsvTable& edits,
                    const std::string& source) {
    CliUi ui(o.tolerance);
    DrawingModel model;
    StringGrid grid;
    // No whole-grid undo here: no snapshot grid to fill.
    CadCommands commands(connection, model, grid, ui, estimatedTextWidth);
    commands.setMTextCells(o.mtext);
    try {
        commands.acquire();
        // The main window's update button stays disabled for the same reason.
        if (!ui.updateEnabled()) {
            std::cerr << "quernel-cli: no table found in " << source
                      << " (a table needs two row borders, two column borders and a text)\n";
            return kFileError;
        }
        return extractOrApply(o, commands, grid, edits, source);
    } catch (const std::exception& e) {
        // A CAD error, or a table too large for the grid: the drawing is left unwritten.
        std::cerr << "quernel-cli: " << e.what() << '\n';
        return kFileError;
    }
}

// What makeGrid needs to build a grid at all.
bool buildsAGrid(const DrawingModel& m) {
    return m.rowBounds.size() >= 2 && m.colBounds.size() >= 2 && !m.texts.empty();
}

// One line per table: number, window, rows x columns, the text of data cell (1, 1).
std::string tableList(const DrawingModel& all, const std::vector<FoundTable>& tables,
                      double tolerance) {
    std::string out;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const DrawingModel m = tableModel(all, tables[i], tolerance);
        // What extract shows there: every text of the cell, top line first.
        Text first;
        if (buildsAGrid(m)) {
            StringGrid grid;
            makeGrid(m, grid, estimatedTextWidth);
            first = grid.cell(1, 1);
        }
        const auto count = [](const std::vector<double>& b) {
            return std::to_string(b.empty() ? 0 : b.size() - 1);
        };
        out += std::to_string(i + 1) + '\t' + windowText(tables[i].window) + '\t' +
               count(m.rowBounds) + 'x' + count(m.colBounds) + '\t' + cli::escapeCell(first) + '\n';
    }
    return out;
}

// tables, extract --all, and extract or apply --table N: every table of the drawing is found
// first.
int runOnTables(const Options& o, CadConnection& connection, const cadsim::Drawing& drawing,
                cli::TsvTable& edits) {
    CliUi ui(o.tolerance);
    const double tolerance = toleranceFromText(o.tolerance);
    try {
        // Every line, polyline and text that a pick of the whole drawing would give.
        DrawingModel all = readModel(*connection.attach()->ActiveDocument(),
                                     cadsim::pickEverything()(drawing), o.mtext);
        const std::vector<FoundTable> tables = findTables(all.lines, all.texts, tolerance);
        if (tables.empty()) {
            std::cerr << "quernel-cli: no table found in " << o.drawing
                      << " (a table needs lines that meet and enclose cells)\n";
            return kFileError;
        }
        if (o.command == "tables")
            return writeOut(o, tableList(all, tables, tolerance), Format::Tsv);
        if (o.all) {
            std::vector<StringGrid> grids(tables.size());
            std::vector<Extracted> out;
            for (std::size_t i = 0; i < tables.size(); ++i) {
                const DrawingModel m = tableModel(all, tables[i], tolerance);
                makeGrid(m, grids[i], estimatedTextWidth);
                out.push_back({i + 1, tables[i].window, buildsAGrid(m) ? &grids[i] : nullptr});
            }
            return writeExtract(o, out);
        }
        const std::size_t n = *o.table;
        if (n > tables.size()) {
            std::cerr << "quernel-cli: no table " << n << " in " << o.drawing << ": it has "
                      << tables.size() << " (quernel-cli tables lists them)\n";
            return kFileError;
        }
        DrawingModel model = tableModel(std::move(all), tables[n - 1], tolerance);
        ui.logLine(u"Line = " + decText(static_cast<std::int64_t>(model.lines.size())) +
                   u", Text = " + decText(static_cast<std::int64_t>(model.texts.size())));
        ui.logLine(u"Yoko = " + decText(static_cast<std::int64_t>(model.rowBounds.size())) +
                   u", Tate = " + decText(static_cast<std::int64_t>(model.colBounds.size())));
        const std::string source = o.drawing + " (table " + std::to_string(n) + ")";
        if (!buildsAGrid(model)) {
            std::cerr << "quernel-cli: no table found in " << source
                      << " (it has no text, and a table needs one)\n";
            return kFileError;
        }
        StringGrid grid;
        makeGrid(model, grid, estimatedTextWidth, &model.cellTexts);
        CadCommands commands(connection, model, grid, ui, estimatedTextWidth);
        commands.setMTextCells(o.mtext);
        return extractOrApply(o, commands, grid, edits, source, n);
    } catch (const std::exception& e) {
        std::cerr << "quernel-cli: " << e.what() << '\n';
        return kFileError;
    }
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
        drawing = cadsim::readDxf(o.drawing, dxf::SourceBytes::ReadAgain);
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
    const int status = o.findsTables() ? runOnTables(o, connection, cad.drawing(), edits)
                                       : acquireAndApply(o, connection, edits, o.drawing);
    if (status != kOk || o.command != "apply") return status;
    try {
        cadsim::writeDxf(cad.drawing(), o.output);
    } catch (const std::exception& e) {
        std::cerr << "quernel-cli: cannot write " << o.output << ": " << e.what() << '\n';
        return kFileError;
    }
    return kOk;
}

int runCommandLine(int argc, char** argv) {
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

}  // namespace

#ifdef _WIN32
// Windows hands main() its arguments in the ANSI code page, where a path named in Japanese may
// not survive; the UTF-16 arguments become the UTF-8 that every path of the program is.
int wmain(int argc, wchar_t** wideArgv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(toUtf8(win::fromWide(wideArgv[i], std::wcslen(wideArgv[i]))));
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return runCommandLine(argc, argv.data());
}
#else
int main(int argc, char** argv) {
    return runCommandLine(argc, argv);
}
#endif
