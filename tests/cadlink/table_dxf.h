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
        entity("TEXT", "AcDbText");
        const bool byInsertion = v73 == 0 && (h72 == 0 || h72 == 3 || h72 == 5);
        point(10, byInsertion ? x : x - 1, y, 0);
        group(40, "2.5");
        group(1, s);
        if (h72 != 0) group(72, std::to_string(h72));
        if (!(h72 == 0 && v73 == 0)) point(11, byInsertion ? x + 10 : x, y, 0);
        group(100, "AcDbText");
        if (v73 != 0) group(73, std::to_string(v73));
        return *this;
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
            char c[8];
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
        char c[8];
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

}  // namespace quernel::testing
