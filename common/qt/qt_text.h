// Text (UTF-16 code units) to and from QString: both hold UTF-16, so nothing is converted. The
// one Qt header of common/, for the folders that have a Qt side (grid/qt, cadsim/viewer, app).
#pragma once

#include <QString>

#include "common/text.h"

namespace quernel {

inline QString toQString(TextView text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline Text toText(const QString& text) {
    return text.toStdU16String();
}

}  // namespace quernel
