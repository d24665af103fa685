// Small DXF drawings written in the tests themselves, so each test shows the table it works on.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace quernel::testing {

class DxfBuilder {
  public:
    DxfBuilder& line(double x1, double y1, double x2, double y2, double z1 = 0, double z2 = 0) {
        entity("LINE", "AcDbLine");
        point(10, x1, y1, z1);
        point(11, x2, y2, z2);
        return *this;
    }
    // normalZ: the extrusion direction (0, 0, normalZ); -1 for one drawn mirrored, whose x
    // coordinates then run backwards.
    DxfBuilder& polyline(const std::vector<std::pair<double, double>>& v, bool closed,
                         double elevation = 0, double normalZ = 1) {
        entity("LWPOLYLINE", "AcDbPolyline");
        group(90, std::to_string(v.size()));
        group(70, closed ? "1" : "0");
        if (elevation != 0) group(38, num(elevation));
        for (auto [x, y] : v) {
            group(10, num(x));
            group(20, num(y));
        }
        extrusion(normalZ);
        return *this;
    }
    // An old-style 2D POLYLINE, as an R12 drawing has it: its vertices as VERTEX entities after
    // it, up to a SEQEND.
    DxfBuilder& oldPolyline(const std::vector<std::pair<double, double>>& v, bool closed,
                            double elevation = 0, double normalZ = 1) {
        entity("POLYLINE", "AcDb2dPolyline");
        group(66, "1");
        point(10, 0, 0, elevation);
        group(70, closed ? "1" : "0");
        extrusion(normalZ);
        for (auto [x, y] : v) {
            entity("VERTEX", "AcDbVertex");
            group(100, "AcDb2dVertex");
            point(10, x, y, 0);
        }
        entity("SEQEND", nullptr);
        return *this;
    }
    // A left-aligned text drawn mirrored (extrusion 0, 0, -1), at world (x, y).
    DxfBuilder& mirroredText(const std::string& s, double x, double y) {
        entity("TEXT", "AcDbText");
        point(10, -x, y, 0);
        group(40, "2.5");
        group(1, s);
        extrusion(-1);
        group(100, "AcDbText");
        return *this;
    }
    // h72/v73: DXF justification; (0, 0) is left on the baseline. (x, y) is the point that
    // places the text: the insertion point for left, aligned and fit texts, the alignment
    // point for the others (the insertion point is then put 1 unit left of it).
    DxfBuilder& text(const std::string& s, double x, double y, int h72 = 0, int v73 = 0) {
        return sizedText(s, x, y, h72, v73, 2.5);
    }
    // The same with another height and width factor (group 41, written when not 1).
    DxfBuilder& sizedText(const std::string& s, double x, double y, int h72, int v73, double height,
                          double widthFactor = 1) {
        const bool byInsertion = v73 == 0 && (h72 == 0 || h72 == 3 || h72 == 5);
        return anyText(s, x, y, byInsertion ? x + 10 : x, h72, v73, height, widthFactor);
    }
    // An aligned (h72 3) or fit (5) text from (x1, y) to (x2, y).
    DxfBuilder& twoPointText(const std::string& s, double x1, double x2, double y, int h72 = 5) {
        return anyText(s, x1, y, x2, h72, 0, 2.5, 1);
    }
    // An MTEXT at its insertion point; the string in chunks of 250 bytes (groups 3, the rest as
    // group 1), as AutoCAD writes a long one.
    DxfBuilder& mtext(const std::string& contents, double x, double y, int attachment = 1,
                      double width = 30) {
        entity("MTEXT", "AcDbMText");
        point(10, x, y, 0);
        group(40, "2.5");
        group(41, num(width));
        group(71, std::to_string(attachment));
        std::size_t from = 0;
        for (; contents.size() - from > 250; from += 250)
            group(3, contents.substr(from, 250));
        group(1, contents.substr(from));
        return *this;
    }
    DxfBuilder& circle(double x, double y, double r) {
        entity("CIRCLE", "AcDbCircle");
        point(10, x, y, 0);
        group(40, num(r));
        return *this;
    }
    // Borders of a table: vertical lines at xs from the top to the bottom row border, and
    // horizontal lines at ys from the first to the last column border.
    DxfBuilder& grid(const std::vector<double>& xs, const std::vector<double>& ys) {
        for (double x : xs)
            line(x, ys.front(), x, ys.back());
        for (double y : ys)
            line(xs.front(), y, xs.back(), y);
        return *this;
    }

    // A layer of the LAYER table; entities drawn after onLayer(name) lie on it.
    DxfBuilder& layer(const std::string& name, bool frozen, bool off) {
        layers_.push_back({name, frozen, off});
        return *this;
    }
    DxfBuilder& onLayer(const std::string& name) {
        layer_ = name;
        return *this;
    }

    std::string str() const {
        std::string out;
        auto g = [&](int code, const std::string& v) {
            char c[16];
            std::snprintf(c, sizeof c, "%3d", code);
            out += c;
            out += "\r\n";
            out += v;
            out += "\r\n";
        };
        g(0, "SECTION");
        g(2, "HEADER");
        g(9, "$ACADVER");
        g(1, "AC1027");
        g(9, "$HANDSEED");
        g(5, hex(handle_ + 1));
        g(0, "ENDSEC");
        if (!layers_.empty()) {
            g(0, "SECTION");
            g(2, "TABLES");
            g(0, "TABLE");
            g(2, "LAYER");
            g(70, std::to_string(layers_.size()));
            for (const Layer& l : layers_) {
                g(0, "LAYER");
                g(2, l.name);
                g(70, l.frozen ? "1" : "0");
                g(62, l.off ? "-7" : "7");
                g(6, "CONTINUOUS");
            }
            g(0, "ENDTAB");
            g(0, "ENDSEC");
        }
        g(0, "SECTION");
        g(2, "ENTITIES");
        out += body_;
        g(0, "ENDSEC");
        g(0, "EOF");
        return out;
    }

  private:
    // (x, y) places the text as text() says; x2 is its second point's x where it has one.
    DxfBuilder& anyText(const std::string& s, double x, double y, double x2, int h72, int v73,
                        double height, double widthFactor) {
        entity("TEXT", "AcDbText");
        const bool byInsertion = v73 == 0 && (h72 == 0 || h72 == 3 || h72 == 5);
        point(10, byInsertion ? x : x - 1, y, 0);
        group(40, num(height));
        if (widthFactor != 1) group(41, num(widthFactor));
        group(1, s);
        if (h72 != 0) group(72, std::to_string(h72));
        if (!(h72 == 0 && v73 == 0)) point(11, x2, y, 0);
        group(100, "AcDbText");
        if (v73 != 0) group(73, std::to_string(v73));
        return *this;
    }
    static std::string num(double v) {
        char b[64];
        std::snprintf(b, sizeof b, "%.17g", v);
        return b;
    }
    static std::string hex(unsigned v) {
        char b[16];
        std::snprintf(b, sizeof b, "%X", v);
        return b;
    }
    void group(int code, const std::string& v) {
        char c[16];
        std::snprintf(c, sizeof c, "%3d", code);
        body_ += c;
        body_ += "\r\n";
        body_ += v;
        body_ += "\r\n";
    }
    void point(int code, double x, double y, double z) {
        group(code, num(x));
        group(code + 10, num(y));
        group(code + 20, num(z));
    }
    void entity(const char* type, const char* subclass) {
        group(0, type);
        group(5, hex(++handle_));
        group(100, "AcDbEntity");
        group(8, layer_);
        if (subclass != nullptr) group(100, subclass);
    }
    void extrusion(double normalZ) {
        if (normalZ != 1) point(210, 0, 0, normalZ);
    }

    struct Layer {
        std::string name;
        bool frozen, off;
    };
    std::vector<Layer> layers_;
    std::string layer_ = "0";
    std::string body_;
    unsigned handle_ = 0x40;
};

// A parts list as drawing offices draw it (columns 品番, 品名, 材質, 数量 at x = 0, 15, 55, 95,
// 110; rows 8 high from y = 56 down to 0). Its title is centred over the four columns, its point on
// x = 55, where no border is drawn in the title row. The quantity of parts 2 and 3 is one cell
// two rows high, its value centred on y = 24, where no border is drawn under it; parts 4 and 5
// have such a cell too, still empty. Grid rows: 1 the title, 2 the header, 3 to 7 parts 1 to 5.
inline DxfBuilder partsListWithMergedCells() {
    DxfBuilder b;
    for (const double y : {56.0, 48.0, 40.0, 32.0, 16.0, 0.0})
        b.line(0, y, 110, y);
    for (const double y : {24.0, 8.0})
        b.line(0, y, 95, y);
    b.line(0, 56, 0, 0).line(110, 56, 110, 0);
    for (const double x : {15.0, 55.0, 95.0})
        b.line(x, 48, x, 0);
    b.text("部品表", 55, 52, 1, 2);
    b.text("品番", 7.5, 44, 1, 2).text("品名", 35, 44, 1, 2);
    b.text("材質", 75, 44, 1, 2).text("数量", 102.5, 44, 1, 2);
    b.text("1", 7.5, 36, 1, 2).text("六角ボルト", 17, 34).text("SS400", 57, 34);
    b.text("4", 102.5, 36, 1, 2);
    b.text("2", 7.5, 28, 1, 2).text("平座金", 17, 26).text("12", 102.5, 24, 1, 2);
    b.text("3", 7.5, 20, 1, 2).text("SUS304", 57, 18);
    b.text("4", 7.5, 12, 1, 2).text("5", 7.5, 4, 1, 2);
    return b;
}

}  // namespace quernel::testing
