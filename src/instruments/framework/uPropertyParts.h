/*
 * Gives the property rows common colours, a background fill and the conversions between QString
 * and UTF-8 std::string.
 */
#pragma once
// What the property editor's page machinery and its rows share.

#include "uSKControls.h"

#include <QString>
#include <QWidget>

#include <string>

namespace skopra::eeparts {

inline constexpr TColor HostColor = 0xF0F0F0;
inline constexpr TColor BackBarColor = 0xE4E4E4;
// Red is the lowest byte of a TColor: here red DC, green ED, blue FE, a light blue.
inline constexpr TColor InputRowColor = 0xFEEDDC;
inline constexpr TColor OutputRowColor = 0xDCFFDF;
inline constexpr TColor LineColor = 0xC0C0C0;
inline constexpr TColor SwatchPen = 0xB4B4B4;
inline constexpr int BackBarHeight = 40;

// Without autoFillBackground a plain child widget would not paint its Window colour.
inline void Fill(QWidget* w, TColor c) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, ToQColor(c));
    w->setPalette(p);
}

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

} // namespace skopra::eeparts
