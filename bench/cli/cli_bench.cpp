// quernel-cli as a user runs it, as a process on generated drawings of 1k to 1M texts: CPU
// seconds, MB/s of drawing and peak memory of `extract`, `extract --window` and `apply`, beside
// a bare one-pass scan of the same file that collects the same segments and texts (the floor
// no reader can beat by much), and how each grows for ten times the input.
//
//   cli_bench [--sizes 1000,10000,100000,1000000] [--repeat R] [--dir DIR] [--cli PATH] [--keep]
//
// The drawings are written to DIR (build/bench-data by default) and the largest are removed at
// the end unless --keep. `cli_bench --scan FILE` is the bare scan itself, run as a child.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// ---- the generated drawing -------------------------------------------------------------------

// A parts list as a Japanese drawing office draws it, in AutoCAD 2010's DXF (UTF-8): blocks of
// 50 rows, each in a closed LWPOLYLINE frame with a LINE per inner border, eight columns, one
// TEXT per filled cell (the last column mostly empty), and beside it balloons (CIRCLE), their
// leaders (a slanted LINE), revision marks (ARC) and block references (INSERT).
class DrawingWriter {
  public:
    explicit DrawingWriter(std::FILE* f) : f_(f) { buf_.reserve(1 << 20); }
    ~DrawingWriter() { flush(); }

    void write(long texts) {
        header();
        put("  0\nSECTION\n  2\nENTITIES\n");
        long made = 0;
        columnTitles(made);
        for (long row = 1; made < texts; ++row) {
            const double top = -8.0 * static_cast<double>(row);
            if ((row - 1) % kBlockRows == 0) block(row == 1 ? 0.0 : top, top - 8.0 * kBlockRows);
            line("表罫線", 0, top - 8.0, kWidth, top - 8.0);
            for (int c = 0; c < kColumns && made < texts; ++c) {
                if (c == kColumns - 1 && row % 3 != 0) continue;  // most remarks are empty
                cell(row, c, top);
                ++made;
            }
            if (row % 10 == 0) {
                circle(-12.0, top - 4.0, 3.5);
                line("注記", -8.5, top - 4.0, 0.0, top - 1.0);
            }
            if (row % 25 == 0) arc(kWidth + 6.0, top - 4.0, 4.0, 90.0, 270.0);
            if (row % 100 == 0) insert(kWidth + 20.0, top);
        }
        put("  0\nENDSEC\n  0\nSECTION\n  2\nOBJECTS\n  0\nDICTIONARY\n  5\nC\n330\n0\n100\n"
            "AcDbDictionary\n281\n     1\n  0\nENDSEC\n  0\nEOF\n");
    }

  private:
    static constexpr int kColumns = 8;
    static constexpr int kBlockRows = 50;
    static constexpr double kColumnWidths[kColumns] = {15, 40, 60, 25, 15, 12, 20, 40};
    static constexpr double kWidth = 227;

    void header() {
        put("  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1024\n  9\n$DWGCODEPAGE\n  3\n"
            "ANSI_932\n  9\n$INSBASE\n 10\n0.0\n 20\n0.0\n 30\n0.0\n  9\n$HANDSEED\n  5\n"
            "1000000\n  0\nENDSEC\n");
        put("  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n  5\n2\n330\n0\n100\n"
            "AcDbSymbolTable\n 70\n     3\n");
        for (const char* name : {"表罫線", "表文字", "注記"}) {
            put("  0\nLAYER\n  5\n");
            hex();
            put("330\n2\n100\nAcDbSymbolTableRecord\n100\nAcDbLayerTableRecord\n  2\n");
            put(name);
            put("\n 70\n     0\n 62\n     7\n  6\nContinuous\n");
        }
        put("  0\nENDTAB\n  0\nENDSEC\n");
        put("  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  5\n");
        hex();
        put("330\n1F\n100\nAcDbEntity\n  8\n0\n100\nAcDbBlockBegin\n  2\n改訂\n 70\n     0\n"
            " 10\n0.0\n 20\n0.0\n 30\n0.0\n  3\n改訂\n  1\n\n  0\nENDBLK\n  5\n");
        hex();
        put("330\n1F\n100\nAcDbEntity\n  8\n0\n100\nAcDbBlockEnd\n  0\nENDSEC\n");
    }

    void entityStart(const char* type, const char* layer, const char* subclass) {
        put("  0\n");
        put(type);
        put("\n  5\n");
        hex();
        put("330\n1F\n100\nAcDbEntity\n  8\n");
        put(layer);
        put("\n100\n");
        put(subclass);
        put("\n");
    }

    void line(const char* layer, double x0, double y0, double x1, double y1) {
        entityStart("LINE", layer, "AcDbLine");
        num(10, x0), num(20, y0), num(30, 0), num(11, x1), num(21, y1), num(31, 0);
    }

    void block(double top, double bottom) {
        entityStart("LWPOLYLINE", "表罫線", "AcDbPolyline");
        put(" 90\n        4\n 70\n     1\n 43\n0.0\n");
        num(10, 0), num(20, top), num(10, kWidth), num(20, top);
        num(10, kWidth), num(20, bottom), num(10, 0), num(20, bottom);
        double x = 0;
        for (int c = 0; c + 1 < kColumns; ++c) {
            x += kColumnWidths[c];
            line("表罫線", x, top, x, bottom);
        }
    }

    void columnTitles(long& made) {
        static const char* const titles[kColumns] = {"番号", "図番", "品名", "材質",
                                                     "数量", "単位", "重量", "備考"};
        line("表罫線", 0, 0, kWidth, 0);
        line("表罫線", 0, -8.0, kWidth, -8.0);
        double x = 0;
        for (int c = 0; c < kColumns; ++c) {
            text(titles[c], 1, x + kColumnWidths[c] / 2, -6.0);
            x += kColumnWidths[c];
            ++made;
        }
    }

    void cell(long row, int c, double top) {
        static const char* const names[] = {"六角ボルト", "六角ナット",     "平座金",   "ばね座金",
                                            "ブラケット", "ベースプレート", "シャフト", "カラー",
                                            "ブッシュ",   "カバー",         "スペーサ", "ピン"};
        static const char* const materials[] = {"SS400", "SUS304", "S45C", "A5052", "FC200"};
        static const char* const units[] = {"個", "本", "組", "枚"};
        static const char* const remarks[] = {"亜鉛めっき", "黒染め", "市販品", "焼入れ"};
        double left = 0;
        for (int i = 0; i < c; ++i)
            left += kColumnWidths[i];
        const double right = left + kColumnWidths[c], y = top - 6.0;
        char s[128];
        const auto r = static_cast<unsigned long>(row);
        switch (c) {
            case 0:
                std::snprintf(s, sizeof s, "%ld", row);
                return text(s, 0, left + 1.5, y);
            case 1:
                std::snprintf(s, sizeof s, "QN-23-%05lu-%02lu", r % 100000, r % 7);
                return text(s, 0, left + 1.5, y);
            case 2:
                std::snprintf(s, sizeof s, "%s M%lu×%lu", names[r % 12], 6 + r % 5 * 2,
                              10 + r % 13 * 5);
                return text(s, 1, (left + right) / 2, y);
            case 3:
                return text(materials[r % 5], 1, (left + right) / 2, y);
            case 4:
                std::snprintf(s, sizeof s, "%lu", 1 + r % 24);
                return text(s, 2, right - 1.5, y);
            case 5:
                return text(units[r % 4], 1, (left + right) / 2, y);
            case 6:
                std::snprintf(s, sizeof s, "%.2f", 0.05 * static_cast<double>(r % 400 + 1));
                return text(s, 2, right - 1.5, y);
            default:
                return text(remarks[r % 4], 0, left + 1.5, y);
        }
    }

    // A TEXT on the baseline: left (0, no second point), centred (1) or right (2).
    void text(const char* s, int horizontal, double x, double y) {
        entityStart("TEXT", "表文字", "AcDbText");
        const double first = horizontal == 0 ? x : x - 8.0;
        num(10, first), num(20, y), num(30, 0), num(40, 2.5);
        put("  1\n");
        put(s);
        put("\n");
        if (horizontal != 0) {
            put(" 72\n     ");
            put(horizontal == 1 ? "1" : "2");
            put("\n");
            num(11, x), num(21, y), num(31, 0);
        }
        put("100\nAcDbText\n");
    }

    void circle(double x, double y, double r) {
        entityStart("CIRCLE", "注記", "AcDbCircle");
        num(10, x), num(20, y), num(30, 0), num(40, r);
    }

    void arc(double x, double y, double r, double a0, double a1) {
        entityStart("ARC", "注記", "AcDbCircle");
        num(10, x), num(20, y), num(30, 0), num(40, r);
        put("100\nAcDbArc\n");
        num(50, a0), num(51, a1);
    }

    void insert(double x, double y) {
        entityStart("INSERT", "注記", "AcDbBlockReference");
        put("  2\n改訂\n");
        num(10, x), num(20, y), num(30, 0);
    }

    void num(int code, double v) {
        char b[64];
        const int n = std::snprintf(b, sizeof b, "%3d\n%.*f\n", code,
                                    v == static_cast<double>(static_cast<long>(v)) ? 1 : 4, v);
        buf_.append(b, static_cast<std::size_t>(n));
    }

    void hex() {
        char b[32];
        const int n = std::snprintf(b, sizeof b, "%lX\n", handle_++);
        buf_.append(b, static_cast<std::size_t>(n));
    }

    void put(std::string_view s) {
        buf_ += s;
        if (buf_.size() > (1 << 20) - 4096) flush();
    }

    void flush() {
        std::fwrite(buf_.data(), 1, buf_.size(), f_);
        buf_.clear();
    }

    std::FILE* f_;
    std::string buf_;
    unsigned long handle_ = 0x100;
};

void generate(const fs::path& path, long texts) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    {
        DrawingWriter w(f);
        w.write(texts);
    }
    std::fclose(f);
}

// ---- the floor: a bare scan ------------------------------------------------------------------

struct Segment {
    double x0, y0, x1, y1;
};
struct ScanText {
    double x, y, ax, ay;
    int h, v;
    std::string s;
};

double number(std::string_view v) {
    while (!v.empty() && v.front() == ' ')
        v.remove_prefix(1);
    double d = 0;
    std::from_chars(v.data(), v.data() + v.size(), d);
    return d;
}

// Reads the file in one call and goes through its pairs once, keeping the segments of LINE and
// LWPOLYLINE and the strings and points of TEXT: what any reader must do at the least.
int scan(const char* path) {
    const int fd = ::open(path, O_RDONLY);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return 1;
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);

    std::vector<Segment> segments;
    std::vector<ScanText> texts;
    enum { None, Line, Poly, Text } kind = None;
    Segment seg{};
    ScanText txt{};
    std::vector<std::pair<double, double>> vertices;
    bool closed = false, inEntities = false;
    auto finish = [&] {
        if (kind == Line) segments.push_back(seg);
        if (kind == Text) texts.push_back(std::move(txt));
        if (kind == Poly) {
            if (closed && !vertices.empty()) vertices.push_back(vertices.front());
            for (std::size_t i = 0; i + 1 < vertices.size(); ++i)
                segments.push_back({vertices[i].first, vertices[i].second, vertices[i + 1].first,
                                    vertices[i + 1].second});
        }
        kind = None;
    };
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    auto nextLine = [&](std::string_view& out) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
        const char* e = nl ? nl : end;
        out = std::string_view(p, e - p);
        if (!out.empty() && out.back() == '\r') out.remove_suffix(1);
        p = nl ? nl + 1 : end;
    };
    std::string_view codeLine, value;
    while (p < end) {
        nextLine(codeLine);
        nextLine(value);
        const int code = static_cast<int>(number(codeLine));
        if (code == 0) {
            finish();
            if (value == "SECTION" || value == "ENDSEC") inEntities = false;
            if (!inEntities) continue;
            if (value == "LINE") kind = Line, seg = {};
            if (value == "LWPOLYLINE") kind = Poly, vertices.clear(), closed = false;
            if (value == "TEXT") kind = Text, txt = {};
            continue;
        }
        if (code == 2 && value == "ENTITIES") inEntities = true;
        switch (kind) {
            case Line:
                if (code == 10) seg.x0 = number(value);
                if (code == 20) seg.y0 = number(value);
                if (code == 11) seg.x1 = number(value);
                if (code == 21) seg.y1 = number(value);
                break;
            case Poly:
                if (code == 10) vertices.emplace_back(number(value), 0.0);
                if (code == 20 && !vertices.empty()) vertices.back().second = number(value);
                if (code == 70) closed = (static_cast<int>(number(value)) & 1) != 0;
                break;
            case Text:
                if (code == 1) txt.s.assign(value);
                if (code == 10) txt.x = number(value);
                if (code == 20) txt.y = number(value);
                if (code == 11) txt.ax = number(value);
                if (code == 21) txt.ay = number(value);
                if (code == 72) txt.h = static_cast<int>(number(value));
                if (code == 73) txt.v = static_cast<int>(number(value));
                break;
            case None:
                break;
        }
    }
    std::printf("%zu segments, %zu texts\n", segments.size(), texts.size());
    return 0;
}

// ---- running a process -----------------------------------------------------------------------

struct Usage {
    double cpu = 0;   // user + system seconds
    double wall = 0;  // seconds
    double peakMb = 0;
    int status = -1;
};

Usage runProcess(const std::vector<std::string>& args, const std::string& out,
                 const std::string& err) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0) ::_exit(127);
        ::dup2(o, 1);
        ::dup2(e, 2);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Usage u;
    int status = 0;
    struct rusage ru {};
    if (pid < 0 || ::wait4(pid, &status, 0, &ru) != pid) return u;
    u.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    u.cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
            static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    u.peakMb = static_cast<double>(ru.ru_maxrss) / 1024.0;
    u.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return u;
}

// The least CPU of `repeat` runs (the steadiest figure on a shared machine), with its memory.
Usage best(int repeat, const std::vector<std::string>& args, const std::string& out,
           const std::string& err) {
    std::optional<Usage> b;
    for (int i = 0; i < repeat; ++i) {
        const Usage u = runProcess(args, out, err);
        if (u.status != 0) {
            std::fprintf(stderr, "%s failed (status %d), see %s\n", args[1].c_str(), u.status,
                         err.c_str());
            return u;
        }
        if (!b || u.cpu < b->cpu) b = u;
    }
    return *b;
}

std::string slurp(const fs::path& p) {
    std::string s;
    if (std::FILE* f = std::fopen(p.c_str(), "rb")) {
        char buf[1 << 16];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

// The extracted grid with every 7th data cell edited, every 50th emptied and the empty remarks
// of every 9th row filled: edits, deletions and new texts, as an operator's day brings.
std::string makeEdits(const std::string& grid) {
    std::string out;
    out.reserve(grid.size() + grid.size() / 8);
    std::size_t pos = 0;
    long row = 0, cellNo = 0;
    while (pos < grid.size()) {
        std::size_t nl = grid.find('\n', pos);
        if (nl == std::string::npos) nl = grid.size();
        const std::string_view line(grid.data() + pos, nl - pos);
        std::size_t cpos = 0;
        for (int col = 0;; ++col) {
            std::size_t tab = line.find('\t', cpos);
            const std::string_view cell = line.substr(
                cpos, tab == std::string_view::npos ? std::string_view::npos : tab - cpos);
            if (col > 0) out += '\t';
            if (row > 1 && col > 0) {
                ++cellNo;
                if (!cell.empty() && cellNo % 50 == 0) {
                } else if (!cell.empty() && cellNo % 7 == 0) {
                    out += cell;
                    out += " 改";
                } else if (cell.empty() && row % 9 == 0) {
                    out += "追加";
                } else {
                    out += cell;
                }
            } else {
                out += cell;
            }
            if (tab == std::string_view::npos) break;
            cpos = tab + 1;
        }
        out += '\n';
        pos = nl + 1;
        ++row;
    }
    return out;
}

std::vector<long> parseSizes(const std::string& s) {
    std::vector<long> sizes;
    std::size_t pos = 0;
    while (pos <= s.size()) {
        std::size_t comma = s.find(',', pos);
        if (comma == std::string::npos) comma = s.size();
        sizes.push_back(std::atol(s.substr(pos, comma - pos).c_str()));
        pos = comma + 1;
    }
    return sizes;
}

struct Row {
    long texts = 0;
    double mb = 0;
    std::map<std::string, Usage> runs;
};

void printRow(const Row& r) {
    std::printf("%9ld %8.1f", r.texts, r.mb);
    for (const char* name : {"scan", "extract", "window", "apply"}) {
        const auto it = r.runs.find(name);
        if (it == r.runs.end() || it->second.status != 0) {
            std::printf(" | %27s", "failed");
            continue;
        }
        const Usage& u = it->second;
        std::printf(" | %6.2fs %6.0fMB/s %6.0fMB %4.2fx", u.cpu, r.mb / std::max(u.cpu, 1e-3),
                    u.peakMb, u.peakMb / r.mb);
    }
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--scan") == 0) return scan(argv[2]);

    std::vector<long> sizes{1000, 10000, 100000, 1000000};
    int repeat = 3;
    fs::path dir = QUERNEL_BENCH_DATA_DIR;
    std::string cli = QUERNEL_CLI_PATH;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--sizes" && hasValue) {
            sizes = parseSizes(argv[++i]);
        } else if (a == "--repeat" && hasValue) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--dir" && hasValue) {
            dir = argv[++i];
        } else if (a == "--cli" && hasValue) {
            cli = argv[++i];
        } else if (a == "--keep") {
            keep = true;
        } else {
            std::fprintf(stderr,
                         "usage: cli_bench [--sizes N,N,...] [--repeat R] [--dir DIR] [--cli "
                         "PATH] [--keep]\n");
            return 2;
        }
    }
    fs::create_directories(dir);
    const std::string self = fs::canonical("/proc/self/exe").string();

    std::printf(
        "%s, best CPU of %d runs; each column: CPU seconds, MB of drawing per CPU second, "
        "peak memory, peak / file size\n",
        cli.c_str(), repeat);
    std::printf("%9s %8s | %27s | %27s | %27s | %27s\n", "texts", "file MB", "bare scan (floor)",
                "extract", "extract --window", "apply");
    std::vector<Row> rows;
    for (long n : sizes) {
        const fs::path dxf = dir / ("table-" + std::to_string(n) + ".dxf");
        if (!fs::exists(dxf)) generate(dxf, n);
        Row r;
        r.texts = n;
        r.mb = static_cast<double>(fs::file_size(dxf)) / 1e6;
        const std::string out = (dir / "out.txt").string(), err = (dir / "err.txt").string();
        const std::string tsv = (dir / ("table-" + std::to_string(n) + ".tsv")).string();
        const std::string edits = (dir / ("edits-" + std::to_string(n) + ".tsv")).string();
        const std::string written = (dir / "applied.dxf").string();

        r.runs["scan"] = best(repeat, {self, "--scan", dxf.string()}, out, err);
        r.runs["extract"] = best(repeat, {cli, "extract", dxf.string()}, tsv, err);
        r.runs["window"] = best(
            repeat, {cli, "extract", dxf.string(), "--window", "-0.5,0.5,227.5,-1e9"}, out, err);
        if (r.runs["extract"].status == 0) {
            if (std::FILE* f = std::fopen(edits.c_str(), "wb")) {
                const std::string e = makeEdits(slurp(tsv));
                std::fwrite(e.data(), 1, e.size(), f);
                std::fclose(f);
            }
            r.runs["apply"] =
                best(repeat, {cli, "apply", dxf.string(), edits, "-o", written}, out, err);
        }
        printRow(r);
        rows.push_back(r);
        fs::remove(tsv);
        fs::remove(edits);
        fs::remove(written);
        if (!keep && r.mb > 50) fs::remove(dxf);
    }

    std::printf("\ngrowth for 10x the texts (CPU, peak memory):\n");
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        const Row &a = rows[i], &b = rows[i + 1];
        if (b.texts != a.texts * 10) continue;
        std::printf("%9ld -> %-9ld", a.texts, b.texts);
        for (const char* name : {"scan", "extract", "window", "apply"}) {
            const auto x = a.runs.find(name), y = b.runs.find(name);
            if (x == a.runs.end() || y == b.runs.end() || x->second.status != 0 ||
                y->second.status != 0)
                continue;
            std::printf("  %s %.1fx %.1fx", name, y->second.cpu / std::max(x->second.cpu, 1e-3),
                        y->second.peakMb / std::max(x->second.peakMb, 1e-3));
        }
        std::printf("\n");
    }
    return 0;
}
