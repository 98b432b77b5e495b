#pragma once
// Translation of the pages' resource strings. The main window installs its translator; without
// one the German base text is shown.

#include "uTerminal.h"

#include <QColor>
#include <QString>

#include <functional>

namespace skopra {

inline std::function<QString(const TResString&)> PageTranslate;

inline QString PageText(const TResString& r) {
    return PageTranslate ? PageTranslate(r) : QString::fromUtf8(r.Text);
}

// A TColor ($BBGGRR) as a Qt colour.
inline QColor PageColor(TColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

} // namespace skopra
