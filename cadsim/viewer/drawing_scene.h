// What the drawing window draws and picks from: the drawing's geometry in world coordinates,
// worked out once per entity (segments, a text's placement and box) and kept in a coarse
// spatial grid, so that a repaint or a pick looks only at what lies near the view or the
// rectangle instead of at every entity of a large drawing.
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cadsim/drawing.h"
#include "dxf/dxf_text.h"
#include "textconv/text_codes.h"

namespace quernel::cadsim {

// A TEXT or an MTEXT as it stands in the drawing.
struct SceneText {
    QString string;  // an MTEXT's plain text, its lines separated by '\n'; a TEXT's characters
    // A TEXT's under- and overlines ("%%u", "%%o"), in the glyphs' coordinates.
    QList<QLineF> strokes;
    // Glyph coordinates of the reference font (origin on the baseline at the text's start, y
    // down, as QPainter::drawText lays them out) to world coordinates.
    QTransform toWorld;
    double capWorld = 0;  // the text's height in drawing units, as drawn
    QPolygonF box;        // world corners of the text's box, from its cap line to its descent
    // The laid-out glyphs (the first baseline at y = 0, the next ones below it), made when a
    // TEXT is first drawn (laying a text out costs more than drawing it) and at once for an
    // MTEXT, whose box depends on how its lines wrap.
    mutable std::optional<QList<QGlyphRun>> glyphs;
};

struct SceneItem {
    bool outline = false;  // drawn as the outline of an entity not modelled ("thin lines")
    // A live model-space entity with geometry: drawn, and picked by windows and clicks.
    bool shown = false;
    QRectF bounds;  // world bounds; may have no width or height (a vertical line)
    std::uint32_t segBegin = 0, segEnd = 0;  // its segments in segments()
    std::int32_t text = -1;                  // index in texts(), TEXT and MTEXT only
};

class DrawingScene {
  public:
    // Glyphs are measured and laid out at this pixel size and scaled to the drawing's heights.
    static constexpr int kReferencePixels = 64;

    DrawingScene();

    // The font texts are drawn in: the Japanese gothic of the program ("ＭＳ ゴシック" as the
    // program maps it), else an installed Japanese gothic, at the given pixel size.
    static QFont textFont(int pixelSize);

    // Everything anew from the drawing; item i stands for entity i.
    void build(const Drawing& drawing);
    // The entity at this index changed (or was erased); items for entities appended since are
    // added too.
    void refresh(const Drawing& drawing, std::size_t index);
    // Items for entities appended to the drawing since the last build or refresh.
    void appendNew(const Drawing& drawing);

    std::size_t size() const { return items_.size(); }
    const SceneItem& item(std::size_t i) const { return items_[i]; }
    const std::vector<QLineF>& segments() const { return segments_; }
    const SceneText& text(std::int32_t i) const { return texts_[static_cast<std::size_t>(i)]; }

    // Bounds of everything shown; none when nothing is.
    std::optional<QRectF> extents() const;

    // Shown items whose bounds meet the rectangle (edges included), in drawing order.
    std::vector<std::size_t> itemsNear(const QRectF& world) const;
    // The same in no particular order, into a buffer the caller keeps between frames.
    void collectNear(const QRectF& world, std::vector<std::size_t>& out) const;
    // Shown items lying entirely inside the rectangle: a window selection.
    std::vector<std::size_t> windowPick(const QRectF& world) const;
    // Shown items the rectangle touches: a crossing selection.
    std::vector<std::size_t> crossingPick(const QRectF& world) const;
    // The shown item nearest to the point within the tolerance (drawing units), if any; a
    // text is hit anywhere in its box.
    std::optional<std::size_t> itemAt(QPointF world, double tolerance) const;

    // Cap height of the reference font, in its pixels.
    double capReference() const { return cap_; }
    // The text's glyphs in the reference font, for drawing through SceneText::toWorld.
    const QList<QGlyphRun>& glyphs(const SceneText& text) const;

  private:
    void compute(const Drawing& drawing, std::size_t index);
    // An MTEXT's lines, wrapped at its width, placed at its attachment point; false when there
    // is nothing to draw.
    bool computeMText(const Drawing& drawing, std::size_t i, SceneText& t);
    dxf::TextCodec& codecFor(const dxf::Header& header);
    void index(std::size_t i);
    void unindex(std::size_t i);
    void cellRange(const QRectF& r, int& x0, int& y0, int& x1, int& y1) const;
    template <class F>
    void visitNear(const QRectF& world, F&& f) const;
    double measure(const QString& s);
    // The under- and overlines of a TEXT whose string holds toggles.
    void addStrokes(SceneText& t, const DrawnText& drawn);

    std::vector<SceneItem> items_;
    std::vector<QLineF> segments_;
    std::vector<SceneText> texts_;

    // The spatial grid over the bounds of the drawing as built. Items wider than a few cells
    // (long border lines) sit in `wide_` rather than in every cell they cross; items outside
    // the grid's area land in its border cells, so looking there still finds them.
    QRectF gridArea_;
    int columns_ = 0, rows_ = 0;
    std::vector<std::vector<std::uint32_t>> cells_;
    std::vector<std::uint32_t> wide_;
    mutable std::vector<std::uint32_t> seen_;
    mutable std::uint32_t visit_ = 0;

    QFont font_;
    double cap_ = 1, descent_ = 0;
    QHash<QString, double> widths_;
    // Decodes MTEXT strings; made again when a drawing of another encoding comes.
    std::unique_ptr<dxf::TextCodec> codec_;
    bool codecUtf8_ = false;
    std::string codecPage_;
};

}  // namespace quernel::cadsim
