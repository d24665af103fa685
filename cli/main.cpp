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

#include "cadlink/drawing_tables.h"
#include "cadlink/open_table.h"
#include "cadsim/drawing.h"
#include "cadsim/sim_cad.h"
#include "common/file.h"
#include "tablefile/csv.h"
#include "tablefile/tsv.h"

#ifdef QUERNEL_XLSX
#include "tablefile/xlsx.h"
#include "tablefile/xlsx_read.h"
#endif

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cwchar>

#include "cadlink/win/busy_filter.h"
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
    "xlsx needs -o. apply reads EDITS.csv as CSV (or any file with --format csv), EDITS.xlsx\n"
    "as a workbook (or with --format xlsx): its first sheet, or --sheet NAME; apply --all\n"
    "applies each sheet \"table N\" of a workbook extract --all wrote to table N, and writes\n"
    "nothing unless every sheet fits its table.\n"
    "--no-mtext: MTEXT (paragraph text) is not read as cell text; TEXT only.\n"
    "--raw-codes: AutoCAD's codes in TEXT (%%c %%d %%p %%% %%nnn %%u %%o) stay as written;\n"
    "without it extract shows the symbols they draw, and apply writes the diameter, degree and\n"
    "plus-minus signs back as %%c, %%d and %%p.\n"
#ifdef _WIN32
    "       quernel-cli extract --cad [--tolerance T] [--ids]\n"
    "       quernel-cli apply --cad EDITS.tsv [--tolerance T]\n"
    "--cad: the table is picked in the running AutoCAD and the edits are written back to it;\n"
    "with --busy-wait S (default 30) a call AutoCAD rejects as busy is tried again for S\n"
    "seconds, and --progid NAME looks for AutoCAD by another ProgID than\n"
    "AutoCAD.Application.24 (AutoCAD.Application.24.2, ...).\n"
#endif
    "exit status: 0 done; 1 a file that cannot be read or written, no table found in the\n"
    "drawing (or no table N), an edits file that does not fit the table (other rows or\n"
    "columns, or another header row or column), or a CAD error: no OUT.dxf is written\n"
    "then; 2 a usage error\n";

enum class Format { Tsv, Csv, Xlsx };

// The text formats' records: a table's cells, its heading line (extract --all) and its id block
// (--ids, after an empty record).
struct TextRecords {
    std::string_view start;  // what the output begins with
    char separator;
    std::string_view lineEnd;
    void (*appendGrid)(const StringGrid& grid, std::string& out, const tablefile::Pieces& pieces);
    std::string (*record)(const std::string& text);  // one record holding one cell
    // The edits file's cells; raises tablefile::CsvError for text that is not in the format.
    tablefile::TsvTable (*readTable)(std::string content);
};

std::string tsvRecord(const std::string& text) {
    return text + "\n";
}
std::string csvRecord(const std::string& text) {
    return tablefile::csvField(fromUtf8(text)) + "\r\n";
}
tablefile::TsvTable readTsv(std::string content) {
    return tablefile::TsvTable(std::move(content));
}
tablefile::TsvTable readCsv(std::string content) {
    return tablefile::TsvTable::fromRows(tablefile::parseCsv(content));
}

// Every format quernel-cli knows: its name (for --format, and as a file's extension) and, for
// the text formats, how their records are made. xlsx is a workbook written whole.
struct FormatInfo {
    Format format;
    std::string_view name;
    std::optional<TextRecords> text;
};

const std::array<FormatInfo, 3> kFormats{{
    {Format::Tsv, "tsv",
     TextRecords{"", '\t', "\n", tablefile::appendGridTexts, tsvRecord, readTsv}},
    {Format::Csv, "csv",
     TextRecords{tablefile::kUtf8Bom, ',', "\r\n", tablefile::appendGridCsv, csvRecord, readCsv}},
    {Format::Xlsx, "xlsx", std::nullopt},
}};

const FormatInfo& info(Format f) {
    return kFormats[static_cast<std::size_t>(f)];
}

#ifdef QUERNEL_XLSX
constexpr bool kXlsxBuilt = true;
#else
constexpr bool kXlsxBuilt = false;
#endif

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
    std::optional<std::string> sheet;  // --sheet: apply's sheet of an xlsx edits file
    bool ids = false;
    bool cad = false;  // the running AutoCAD instead of a drawing file (Windows only)
    std::int32_t busyWait = kDefaultBusyWaitSeconds;  // --busy-wait, with --cad
    Text progId = kCadProgId;                         // --progid, with --cad
    bool mtext = true;                                // MTEXT read as cell text (--no-mtext: not)
    bool textCodes = true;  // TEXT codes shown as what they draw (--raw-codes: as written)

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
    for (const FormatInfo& f : kFormats)
        if (f.name == n) return f.format;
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
        if (picks > 0 || o.ids || o.format || o.sheet || !o.output.empty())
            throw UsageError("tables takes a drawing and --tolerance only");
        return;
    }
    if (picks > 1) throw UsageError("--window, --table and --all each pick the table; give one");
    if (o.cad && (o.table || o.all)) throw UsageError("--table and --all are for a drawing file");
    if (o.command == "apply") {
        if (info(o.fileFormat()).text) {
            if (o.all) {
                throw UsageError(
                    "apply --all reads a workbook with a sheet per table, as extract --all "
                    "--format xlsx writes it");
            }
            if (o.sheet) throw UsageError("--sheet is for an xlsx edits file");
            return;
        }
        if (!kXlsxBuilt) throw UsageError("xlsx is not available in this build of quernel-cli");
        if (o.all && o.sheet)
            throw UsageError("apply --all reads the sheet \"table N\" of each table; no --sheet");
        return;
    }
    if (o.sheet) throw UsageError("--sheet is for apply's xlsx edits file");
    if (!info(o.fileFormat()).text) {
        if (!kXlsxBuilt)
            throw UsageError("xlsx output is not available in this build of quernel-cli");
        if (o.output.empty()) throw UsageError("xlsx is written to a file: give -o FILE.xlsx");
        if (o.ids) throw UsageError("--ids is for TSV and CSV output");
    }
}

#ifdef _WIN32
// Whole seconds, 0 to an hour: how long a busy AutoCAD is waited for.
std::int32_t parseBusyWait(const std::string& s) {
    std::int32_t v = -1;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < 0 || v > 3600)
        throw UsageError("--busy-wait takes whole seconds from 0 to 3600");
    return v;
}
#endif

Options parseArgs(int argc, char** argv) {
    Options o;
    bool busyOrProgId = false;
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
        } else if (a == "--sheet") {
            o.sheet = value("--sheet");
        } else if (a == "--ids") {
            o.ids = true;
        } else if (a == "--no-mtext") {
            o.mtext = false;
        } else if (a == "--raw-codes") {
            o.textCodes = false;
#ifdef _WIN32
        } else if (a == "--cad") {
            o.cad = true;
        } else if (a == "--busy-wait") {
            o.busyWait = parseBusyWait(value("--busy-wait"));
            busyOrProgId = true;
        } else if (a == "--progid") {
            o.progId = fromUtf8(value("--progid"));
            if (o.progId.empty()) throw UsageError("--progid needs a ProgID");
            busyOrProgId = true;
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
    if (busyOrProgId && !o.cad) throw UsageError("--busy-wait and --progid go with --cad");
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
    void log(const Text& line) override { std::cerr << toUtf8(line) << '\n'; }
};

// An open table of quernel-cli's: no window, so no whole-grid undo to keep a snapshot for (a
// copy of a large table costs as much as the table); widths estimated without a font.
class CliTable : public OpenTable {
  public:
    CliTable(CliUi& ui, const Options& o, CadConnection& connection)
        : OpenTable(ui, estimatedTextWidth, Undo::None) {
        connect(connection.automation(), connection.windows());
        this->connection()->setProgId(connection.progId());
        setMTextCells(o.mtext);
        setTextCodes(o.textCodes);
    }
};

// apply's edits. A TSV or CSV file is read whole before the drawing is. A workbook is opened
// then, so that a file that is no workbook is refused first, and a sheet's cells are read once
// the table's grid gives the shape they must have: a sheet far larger is refused at its first
// cell beyond.
class Edits {
  public:
    // False, after a message, when the file cannot be read.
    bool read(const Options& o) {
        if (o.command != "apply") return true;
        if (!info(o.fileFormat()).text) return openWorkbook(o);
        FileFailure failure;
        std::optional<std::string> content = readWholeFile(o.edits, &failure);
        if (!content) {
            std::cerr << "quernel-cli: cannot read " << o.edits << ": " << failure.message()
                      << '\n';
            return false;
        }
        // A file in another encoding (a spreadsheet's Shift-JIS CSV) would put replacement
        // characters into the drawing.
        if (const auto bad = invalidUtf8At(*content)) {
            std::cerr << "quernel-cli: " << o.edits << " is not UTF-8 text (byte " << *bad + 1
                      << "); save it as UTF-8 (\"CSV UTF-8\" in a spreadsheet)\n";
            return false;
        }
        try {
            table_ = info(o.fileFormat()).text->readTable(std::move(*content));
        } catch (const tablefile::CsvError& e) {
            std::cerr << "quernel-cli: cannot read " << o.edits << ": " << e.what() << '\n';
            return false;
        }
        return true;
    }

    // The cells for the grid of table `number` (as tables lists it; 0 for a table picked
    // otherwise), checked against the grid's shape: the file's, or the sheet's. False, after a
    // message naming `source` (the table), when they cannot be read or do not fit.
    bool cellsFor(const Options& o, const StringGrid& grid, std::size_t number,
                  const std::string& source, tablefile::TsvTable& cells) {
        std::string what = o.edits;
#ifdef QUERNEL_XLSX
        if (workbook_) {
            const std::optional<std::size_t> sheet =
                o.all ? workbook_->findSheet("table " + std::to_string(number)) : sheet_;
            if (!sheet) {
                std::cerr << "quernel-cli: " << o.edits << " has no sheet \"table " << number
                          << "\" for " << source << "; nothing written\n";
                return false;
            }
            what += " (sheet \"" + tablefile::oneLine(workbook_->sheetNames()[*sheet]) + "\")";
            const auto rows = static_cast<std::size_t>(grid.rowCount());
            const auto cols = static_cast<std::size_t>(grid.colCount());
            try {
                cells = tablefile::TsvTable::fromRows(workbook_->readSheet(*sheet, rows, cols));
            } catch (const tablefile::XlsxBeyondShape& e) {
                std::cerr << "quernel-cli: " << what << " does not fit the table in " << source
                          << ": " << e.what() << " (header row and column included); nothing "
                          << "written\n";
                return false;
            } catch (const tablefile::XlsxError& e) {
                std::cerr << "quernel-cli: cannot read " << o.edits << ": " << e.what()
                          << "; nothing written\n";
                return false;
            }
        } else {
            cells = std::move(table_);
        }
#else
        (void)number;
        cells = std::move(table_);
#endif
        // Only an edits file of the table's own shape says what every cell is to hold.
        if (const std::string why = tablefile::shapeMismatch(grid, cells); !why.empty()) {
            std::cerr << "quernel-cli: " << what << " does not fit the table in " << source << ": "
                      << why << "; nothing written\n";
            return false;
        }
        return true;
    }

#ifdef QUERNEL_XLSX
    // apply --all, before anything is read: a sheet "table N" for a table the drawing does not
    // have means a workbook of another drawing. False after a message.
    bool sheetsMatchTables(const Options& o, std::size_t tables) const {
        for (const std::string& name : workbook_->sheetNames()) {
            const std::size_t n = tableOfSheet(name);
            if (n > tables) {
                std::cerr << "quernel-cli: " << o.edits << " has a sheet \""
                          << tablefile::oneLine(name) << "\", but " << o.drawing << " has "
                          << tables << " tables (quernel-cli tables lists them); nothing written\n";
                return false;
            }
        }
        return true;
    }

    // apply --all, for a table without texts (nothing to edit, no grid): its sheet, if any, must
    // hold nothing. False after a message.
    bool emptyFor(const Options& o, std::size_t number, const std::string& source) {
        const auto sheet = workbook_->findSheet("table " + std::to_string(number));
        if (!sheet) return true;
        try {
            workbook_->readSheet(*sheet, 0, 0);
        } catch (const tablefile::XlsxBeyondShape&) {
            std::cerr << "quernel-cli: " << o.edits << " (sheet \"table " << number
                      << "\") holds cells, but " << source
                      << " has no text to write them to; nothing written\n";
            return false;
        } catch (const tablefile::XlsxError& e) {
            std::cerr << "quernel-cli: cannot read " << o.edits << ": " << e.what()
                      << "; nothing written\n";
            return false;
        }
        return true;
    }
#endif

  private:
#ifdef QUERNEL_XLSX
    bool openWorkbook(const Options& o) {
        try {
            workbook_.emplace(o.edits);
        } catch (const tablefile::XlsxError& e) {
            std::cerr << "quernel-cli: cannot read " << o.edits << ": " << e.what() << '\n';
            return false;
        }
        if (o.sheet) {
            sheet_ = workbook_->findSheet(*o.sheet);
            if (!sheet_) {
                std::string names;
                for (const std::string& name : workbook_->sheetNames())
                    names += (names.empty() ? "\"" : ", \"") + tablefile::oneLine(name) + "\"";
                std::cerr << "quernel-cli: " << o.edits << " has no sheet \""
                          << tablefile::oneLine(*o.sheet) << "\" (it has " << names << ")\n";
                return false;
            }
        }
        return true;
    }

    // N for a sheet named "table N" as extract --all names them; 0 for any other.
    static std::size_t tableOfSheet(const std::string& name) {
        constexpr std::string_view prefix = "table ";
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return 0;
        std::size_t n = 0;
        const char* end = name.data() + name.size();
        const auto [last, ec] = std::from_chars(name.data() + prefix.size(), end, n);
        return ec == std::errc() && last == end ? n : 0;
    }

    std::optional<tablefile::XlsxWorkbook> workbook_;
    std::optional<std::size_t> sheet_ = 0;  // apply's sheet for one table
#else
    bool openWorkbook(const Options&) {
        return false;
    }  // refused with the options already
#endif
    tablefile::TsvTable table_;
};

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
        if (info(format).text && info(format).text->lineEnd == "\r\n") {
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

    // Sends the buffer on and empties it: a tablefile::Pieces.
    tablefile::Pieces pieces() {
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
    if (!info(format).text) {
#ifdef QUERNEL_XLSX
        std::vector<tablefile::XlsxSheet> sheets;
        for (const Extracted& t : tables)
            sheets.push_back({t.number ? "table " + std::to_string(t.number) : "table", t.grid});
        try {
            tablefile::writeXlsx(o.output, sheets);
        } catch (const std::exception& e) {
            std::cerr << "quernel-cli: cannot write " << o.output << ": " << e.what() << '\n';
            return kFileError;
        }
        return kOk;
#else
        return kUsage;  // refused with the options already
#endif
    }
    const TextRecords& records = *info(format).text;
    Output out(o, format);
    const tablefile::Pieces pieces = out.pieces();
    std::string bytes(records.start);
    for (const Extracted& t : tables) {
        if (o.all) bytes += records.record(heading(t));
        if (!t.grid) continue;
        records.appendGrid(*t.grid, bytes, pieces);
        if (o.ids) {
            bytes += records.lineEnd;
            tablefile::appendGridObjects(*t.grid, records.separator, records.lineEnd, bytes,
                                         pieces);
        }
    }
    out.write(bytes);
    return out.finish();
}

// The edits into the table's grid, then written back; what a merged cell leaves out of them is
// logged.
void applyEdits(OpenTable& table, tablefile::TsvTable& cells) {
    LeftOutTexts leftOut;
    tablefile::applyCells(table.grid(), cells, &leftOut);
    cells = tablefile::TsvTable();  // the grid holds them now
    if (leftOut.count > 0) std::cerr << toUtf8(leftOutLine(leftOut)) << '\n';
    table.writeBack();
}

// What follows a table's grid being built: extract writes it out; apply sets its cells from the
// edits and writes them back. `source` names the table in messages, `number` is the one tables
// lists it under (0 when picked otherwise).
int extractOrApply(const Options& o, OpenTable& table, Edits& edits, const std::string& source,
                   std::size_t number = 0) {
    StringGrid& grid = table.grid();
    if (o.command == "extract") return writeExtract(o, {Extracted{number, {}, &grid}});
    tablefile::TsvTable cells;
    if (!edits.cellsFor(o, grid, number, source, cells)) return kFileError;
    applyEdits(table, cells);
    // AutoCAD busy or gone: the line is out, and the cells not written back make it a failure.
    return table.lastFailure() ? kFileError : kOk;
}

// The acquisition, then the grid written out (extract) or the edits written back (apply).
// `source` names the drawing in messages.
int acquireAndApply(const Options& o, CadConnection& connection, Edits& edits,
                    const std::string& source) {
    CliUi ui;
    CliTable table(ui, o, connection);
    try {
        table.acquire(o.tolerance);
        if (table.lastFailure()) return kFileError;  // said in its one line
        // The main window's update button stays disabled for the same reason.
        if (!table.writable()) {
            std::cerr << "quernel-cli: no table found in " << source
                      << " (a table needs two row borders, two column borders and a text)\n";
            return kFileError;
        }
        return extractOrApply(o, table, edits, source);
    } catch (const std::exception& e) {
        // A CAD error, or a table too large for the grid: the drawing is left unwritten.
        std::cerr << "quernel-cli: " << e.what() << '\n';
        return kFileError;
    }
}

// One line per table: number, window, rows x columns, the text of data cell (1, 1).
std::string tableList(const DrawingTables& tables, CliTable& table) {
    std::string out;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        table.open(tables.model(i));
        const DrawingModel& m = table.model();
        // What extract shows there: every text of the cell, top line first.
        const Text first = table.writable() ? table.grid().cell(1, 1) : Text();
        const auto count = [](const std::vector<double>& b) {
            return std::to_string(b.empty() ? 0 : b.size() - 1);
        };
        out += std::to_string(i + 1) + '\t' + windowText(tables[i].window) + '\t' +
               count(m.rowBounds) + 'x' + count(m.colBounds) + '\t' + tablefile::escapeCell(first) +
               '\n';
    }
    return out;
}

// apply --all: the sheet "table N" of the workbook to table N, for every table, as extract --all
// --format xlsx wrote them. Every sheet is read and checked before any table is written back, so
// that a workbook of another drawing, or one sheet that does not fit, changes nothing.
int applyAll(const Options& o, CadConnection& connection, const DrawingTables& tables, Edits& edits,
             CliUi& ui) {
#ifdef QUERNEL_XLSX
    if (!edits.sheetsMatchTables(o, tables.size())) return kFileError;
    struct Table {
        std::unique_ptr<CliTable> open;
        tablefile::TsvTable cells;
    };
    std::vector<Table> read(tables.size());
    for (std::size_t i = 0; i < tables.size(); ++i) {
        Table& t = read[i];
        const std::string source = o.drawing + " (table " + std::to_string(i + 1) + ")";
        t.open = std::make_unique<CliTable>(ui, o, connection);
        t.open->open(tables.model(i));
        if (!t.open->writable()) {
            if (!edits.emptyFor(o, i + 1, source)) return kFileError;
            t.open.reset();
            continue;
        }
        if (!edits.cellsFor(o, t.open->grid(), i + 1, source, t.cells)) return kFileError;
    }
    for (std::size_t i = 0; i < read.size(); ++i) {
        Table& t = read[i];
        if (!t.open) continue;
        ui.log(u"# table " + decText(static_cast<std::int64_t>(i + 1)));
        applyEdits(*t.open, t.cells);
        if (t.open->lastFailure()) return kFileError;  // said in its one line
    }
    return kOk;
#else
    (void)o, (void)connection, (void)tables, (void)edits, (void)ui;
    return kUsage;  // refused with the options already
#endif
}

// tables, extract --all, and extract or apply --table N: every table of the drawing is found
// first.
int runOnTables(const Options& o, CadConnection& connection, const cadsim::Drawing& drawing,
                Edits& edits) {
    CliUi ui;
    try {
        // Every line, polyline and text that a pick of the whole drawing would give.
        DrawingTables tables(*connection.attach()->ActiveDocument(),
                             cadsim::pickEverything()(drawing), toleranceFromText(o.tolerance),
                             o.mtext, o.textCodes);
        if (tables.empty()) {
            std::cerr << "quernel-cli: no table found in " << o.drawing
                      << " (a table needs lines that meet and enclose cells)\n";
            return kFileError;
        }
        if (const auto line = skippedTextsLine(tables.skipped())) ui.log(*line);
        if (o.command == "tables") {
            CliTable table(ui, o, connection);
            return writeOut(o, tableList(tables, table), Format::Tsv);
        }
        if (o.all && o.command == "apply") return applyAll(o, connection, tables, edits, ui);
        if (o.all) {
            // One open table for each, as the main window would open them one by one.
            std::vector<std::unique_ptr<CliTable>> open;
            std::vector<Extracted> out;
            for (std::size_t i = 0; i < tables.size(); ++i) {
                auto& table = *open.emplace_back(std::make_unique<CliTable>(ui, o, connection));
                table.open(tables.model(i));
                out.push_back(
                    {i + 1, tables[i].window, table.writable() ? &table.grid() : nullptr});
            }
            return writeExtract(o, out);
        }
        const std::size_t n = *o.table;
        if (n > tables.size()) {
            std::cerr << "quernel-cli: no table " << n << " in " << o.drawing << ": it has "
                      << tables.size() << " (quernel-cli tables lists them)\n";
            return kFileError;
        }
        CliTable table(ui, o, connection);
        DrawingModel model = std::move(tables).takeModel(n - 1);
        ui.log(countsLine(model));
        ui.log(boundariesLine(model));
        table.open(std::move(model));
        const std::string source = o.drawing + " (table " + std::to_string(n) + ")";
        if (!table.writable()) {
            std::cerr << "quernel-cli: no table found in " << source
                      << " (it has no text, and a table needs one)\n";
            return kFileError;
        }
        return extractOrApply(o, table, edits, source, n);
    } catch (const std::exception& e) {
        std::cerr << "quernel-cli: " << e.what() << '\n';
        return kFileError;
    }
}

#ifdef _WIN32
// The drawing in the running AutoCAD, through COM and the desktop's windows.
int runOnCad(const Options& o) {
    Edits edits;
    if (!edits.read(o)) return kFileError;
    win::ComApartment apartment;
    // AutoCAD rejects calls while it is busy: they are tried again for a while.
    win::BusyCallFilter busyFilter(o.busyWait);
    busyFilter.retry().onWaiting = [&o] {
        std::cerr << toUtf8(busyWaitingLine(o.busyWait)) << '\n';
    };
    win::ComAutomationPort automation;
    win::Win32WindowSystem windows;
    CadConnection connection(automation, windows);
    connection.setProgId(o.progId);
    try {
        if (!connection.isCadRunning()) {
            std::cerr << "quernel-cli: "
                      << toUtf8(*cadFailureLine(CadFailure::NotRunning, o.progId)) << '\n';
            return kFileError;
        }
    } catch (const CadError& e) {
        const auto line = cadFailureLine(classifyCadFailure(e), o.progId);
        std::cerr << "quernel-cli: " << (line ? toUtf8(*line) : toUtf8(o.progId) + ": " + e.what())
                  << '\n';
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
    Edits edits;
    if (!edits.read(o)) return kFileError;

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
