// The program's fonts are those of a Japanese Windows installation. Where they are missing (on
// Linux), they are mapped to installed ones before any window is made, so that Japanese text is
// drawn in a Japanese gothic font rather than whatever Latin font Qt would fall back to.
#pragma once

#include <QFont>
#include <QString>

namespace quernel {

// "ＭＳ ゴシック": the grid's and the candidates list's font.
QString gothicFamily();
// The windows' default font and the tolerance edit's.
QString tahomaFamily();

// The installed Japanese gothic family that stands in for "ＭＳ ゴシック": IPAGothic, else Noto
// Sans CJK JP, else any family with Japanese glyphs (a gothic one first). Empty when the
// system has none.
QString installedJapaneseGothic();

// Registers the substitutions (once; later calls do nothing): "ＭＳ ゴシック" to the installed
// gothic, Tahoma to Liberation Sans or DejaVu Sans (else the default sans) with the gothic behind
// it for Japanese captions. Needs a QGuiApplication.
void registerFontSubstitutions();

// Fonts by character height in pixels, as the windows use them.
QFont gothicFont(int pixelSize);
QFont tahomaFont(int pixelSize, bool bold = false);

}  // namespace quernel
