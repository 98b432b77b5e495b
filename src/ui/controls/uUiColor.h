#pragma once
// Colours are stored as $BBGGRR values; Qt wants them the other way round. The one
// conversion, below every part that shows a colour.

#include "uConvert.h"

#include <QColor>

namespace skopra {

inline QColor ToQColor(TColor c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
inline TColor FromQColor(const QColor& c) {
    return TColor(c.red()) | (TColor(c.green()) << 8) | (TColor(c.blue()) << 16);
}

} // namespace skopra
