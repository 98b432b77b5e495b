#pragma once
// The design gives colours as $BBGGRR values; Qt wants them the other way round.

#include "uConvert.h"

#include <QColor>
#include <QString>

namespace skopra {

inline QColor UiColor(TColor c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
inline TColor UiColorValue(const QColor& c) {
    return TColor(c.red()) | (TColor(c.green()) << 8) | (TColor(c.blue()) << 16);
}

} // namespace skopra
