#!/usr/bin/env python3
"""Writes examples/parts-list.dxf: a Japanese parts list drawn the way such tables are drawn in
AutoCAD drawings, as loose LINE entities for the borders, one closed LWPOLYLINE for the frame
and single-line TEXT entities in the cells (left-, center-, right- and middle-aligned), plus a
title outside the table. Run it from the repository root to make the file again."""

import os

COLS = [0.0, 15.0, 75.0, 105.0, 120.0, 160.0]   # column borders, x
ROW_H = 8.0
HEADER = ["番号", "品名", "材質", "数量", "備考"]
PARTS = [
    ["1", "六角ボルト M8×30", "SS400", "4", ""],
    ["2", "平座金 M8", "SUS304", "4", ""],
    ["3", "ベースプレート", "SS400", "1", "溶融亜鉛めっき"],
    ["4", "ブラケット", "SPCC", "2", ""],
    ["5", "ばね座金 M8", "SWRH", "4", ""],
    ["6", "カバー", "A5052", "1", "アルマイト"],
]
ROWS = [ROW_H * (len(PARTS) + 1 - i) for i in range(len(PARTS) + 2)]  # row borders, y, top first
HEIGHT = 3.5

out = []
handle = [0x100]


def g(code, value):
    out.append(f"{code:>3}")
    out.append(str(value))


def num(v):
    return repr(float(v))


def next_handle():
    handle[0] += 1
    return f"{handle[0]:X}"


def entity(kind, subclass, layer="0"):
    g(0, kind)
    g(5, next_handle())
    g(330, "1F")
    g(100, "AcDbEntity")
    g(8, layer)
    g(100, subclass)


def line(x1, y1, x2, y2):
    entity("LINE", "AcDbLine", "罫線")
    g(10, num(x1)); g(20, num(y1)); g(30, num(0))
    g(11, num(x2)); g(21, num(y2)); g(31, num(0))


def frame(x1, y1, x2, y2):
    entity("LWPOLYLINE", "AcDbPolyline", "罫線")
    g(90, 4)
    g(70, 1)
    g(43, num(0))
    for x, y in ((x1, y1), (x2, y1), (x2, y2), (x1, y2)):
        g(10, num(x)); g(20, num(y))


def text(s, x, y, h72, v73):
    """h72/v73: DXF horizontal and vertical justification; (0, 0) is left on the baseline."""
    entity("TEXT", "AcDbText", "文字")
    left = h72 == 0 and v73 == 0
    g(10, num(x)); g(20, num(y)); g(30, num(0))
    g(40, num(HEIGHT))
    g(1, s)
    g(7, "Standard")
    if h72:
        g(72, h72)
    if not left:
        g(11, num(x)); g(21, num(y)); g(31, num(0))
    g(100, "AcDbText")
    if v73:
        g(73, v73)


# Title, above the table and outside it.
text("部品表", COLS[0], ROWS[0] + 4.0, 0, 0)

# Frame and inner borders.
frame(COLS[0], ROWS[-1], COLS[-1], ROWS[0])
for x in COLS[1:-1]:
    line(x, ROWS[0], x, ROWS[-1])
for y in ROWS[1:-1]:
    line(COLS[0], y, COLS[-1], y)

# Header row: middle-centred in its cell.
for c, s in enumerate(HEADER):
    cx = (COLS[c] + COLS[c + 1]) / 2
    cy = (ROWS[0] + ROWS[1]) / 2
    text(s, cx, cy, 1, 2)

# Parts: number centred on the baseline, name and material left-aligned, quantity
# middle-aligned, notes left-aligned.
for r, part in enumerate(PARTS, start=1):
    top, bottom = ROWS[r], ROWS[r + 1]
    base = bottom + 2.25
    for c, s in enumerate(part):
        if not s:
            continue
        left, right = COLS[c], COLS[c + 1]
        if c == 0:
            text(s, (left + right) / 2, base, 1, 0)
        elif c == 3:
            text(s, (left + right) / 2, (top + bottom) / 2, 4, 0)
        else:
            text(s, left + 1.5, base, 0, 0)

entities = out
out = []
g(0, "SECTION"); g(2, "HEADER")
g(9, "$ACADVER"); g(1, "AC1027")
g(9, "$DWGCODEPAGE"); g(3, "ANSI_932")
g(9, "$INSUNITS"); g(70, 4)
g(9, "$HANDSEED"); g(5, f"{handle[0] + 1:X}")
g(0, "ENDSEC")
g(0, "SECTION"); g(2, "ENTITIES")
header = out
out = []
g(0, "ENDSEC")
g(0, "EOF")
trailer = out

path = os.path.join("examples", "parts-list.dxf")
with open(path, "w", encoding="utf-8", newline="\r\n") as f:
    f.write("\n".join(header + entities + trailer) + "\n")
print(path)
