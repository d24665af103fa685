# A Japanese R12 sheet: frame as a heavy POLYLINE, a title block drawn against the frame's
# corner, a parts list standing on it (one border mirrored, one text mirrored), old values on a
# frozen layer and a memo on a turned-off layer.
import sys
import ezdxf

doc = ezdxf.new("R12")
doc.encoding = "cp932"
msp = doc.modelspace()
for name in ("FRAME", "TABLE", "TEXT"):
    doc.layers.new(name)
old = doc.layers.new("OLD")
old.freeze()
memo = doc.layers.new("MEMO")
memo.off()

def pline(points, closed=False, layer="TABLE", mirrored=False):
    attribs = {"layer": layer}
    if mirrored:
        points = [(-x, y) for x, y in points]
        attribs["extrusion"] = (0, 0, -1)
    p = msp.add_polyline2d(points, dxfattribs=attribs)
    if closed:
        p.close(True)
    return p

def text(s, x, y, layer="TEXT", h=3.0, mirrored=False):
    attribs = {"layer": layer, "height": h}
    if mirrored:
        attribs["extrusion"] = (0, 0, -1)
        x = -x
    msp.add_text(s, dxfattribs=attribs).set_pos((x, y))

# The sheet frame (A3, 10 mm margin).
pline([(10, 10), (410, 10), (410, 287), (10, 287)], closed=True, layer="FRAME")

# Title block in the lower right corner: its right and bottom borders are the frame's.
pline([(250, 10), (250, 50), (410, 50)])
for y in (20, 30, 40):
    pline([(250, y), (410, y)])
pline([(290, 10), (290, 50)])
pline([(350, 10), (350, 50)])
for y, (a, b, c) in zip((42, 32, 22, 12),
                         (("図名", "部品表", "設計"), ("図番", "QL-0012", "山田"),
                          ("尺度", "1:1", "検図"), ("日付", "2026-12-15", "佐藤"))):
    text(a, 253, y)
    text(b, 293, y)
    text(c, 353, y)

# The parts list standing on the title block: columns 番号, 品名, 材質, 数量.
xs = (250, 265, 330, 370, 410)
top = 50 + 8 * 6
pline([(250, 50), (250, top), (410, top), (410, 50)])
for i in range(1, 6):
    pline([(250, 50 + 8 * i), (410, 50 + 8 * i)])
pline([(xs[1], 50), (xs[1], top)])
pline([(xs[2], 50), (xs[2], top)], mirrored=True)  # drawn mirrored
pline([(xs[3], 50), (xs[3], top)])
rows = [("番号", "品名", "材質", "数量"),
        ("1", "ベースプレート", "SS400", "1"),
        ("2", "ブラケット", "SS400", "2"),
        ("3", "シャフト", "S45C", "1"),
        ("4", "カラー", "C3604", "4"),
        ("5", "六角ボルト M8", "SCM435", "8")]
for r, values in enumerate(rows):
    y = top - 8 * r - 6
    for c, v in enumerate(values):
        text(v, xs[c] + 2, y, mirrored=(r == 3 and c == 1))

# Old values kept on a frozen layer, in the same cells; a memo on a turned-off layer.
text("旧ブラケット", xs[1] + 2, top - 8 * 2 - 5, layer="OLD")
text("9", xs[3] + 2, top - 8 * 4 - 5, layer="OLD")
text("要確認", xs[2] + 2, top - 8 * 5 - 5, layer="MEMO")
pline([(xs[2] + 10, 50), (xs[2] + 10, top)], layer="OLD")  # an old column border

doc.saveas(sys.argv[1])
