#include "app/fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace quernel {

QString gothicFamily() {
    return QStringLiteral("ＭＳ ゴシック");
}

QString tahomaFamily() {
    return QStringLiteral("Tahoma");
}

QString installedJapaneseGothic() {
    const QStringList all = QFontDatabase::families();
    for (const char* preferred : {"IPAGothic", "IPAexGothic", "Noto Sans CJK JP", "Noto Sans JP",
                                  "TakaoGothic", "VL Gothic"}) {
        if (all.contains(QLatin1String(preferred))) return QLatin1String(preferred);
    }
    const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
    for (const QString& family : japanese) {
        if (family.contains(QLatin1String("Gothic"), Qt::CaseInsensitive) ||
            family.contains(QStringLiteral("ゴシック")) ||
            family.contains(QLatin1String("Sans"), Qt::CaseInsensitive))
            return family;
    }
    return japanese.isEmpty() ? QString() : japanese.first();
}

void registerFontSubstitutions() {
    static bool done = false;
    if (done) return;
    done = true;
    const QStringList all = QFontDatabase::families();
    const QString gothic = installedJapaneseGothic();
    if (!all.contains(gothicFamily()) && !gothic.isEmpty())
        QFont::insertSubstitution(gothicFamily(), gothic);
    if (!all.contains(tahomaFamily())) {
        // The controls have Tahoma's fixed sizes: Liberation Sans (Arial's widths) keeps
        // captions such as "Enter:[→]" inside them; DejaVu Sans runs some 10 % wider.
        QStringList substitutes;
        for (const char* sans : {"Liberation Sans", "DejaVu Sans"}) {
            if (substitutes.isEmpty() && all.contains(QLatin1String(sans)))
                substitutes << QLatin1String(sans);
        }
        if (substitutes.isEmpty())
            substitutes << QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        // Captions in Japanese ("取得", "許容") are set in the window's Latin font too; the
        // gothic behind it gives their glyphs a Japanese face instead of a random fallback.
        if (!gothic.isEmpty()) substitutes << gothic;
        QFont::insertSubstitutions(tahomaFamily(), substitutes);
    }
}

QFont gothicFont(int pixelSize) {
    QFont font(gothicFamily());
    font.setPixelSize(pixelSize);
    return font;
}

QFont tahomaFont(int pixelSize, bool bold) {
    QFont font(tahomaFamily());
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

}  // namespace quernel
