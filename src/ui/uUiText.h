#pragma once
// Resource strings shown by the ui layer. The language switch installs Translate; until then
// every text is its German base text.

#include "uTerminal.h"

#include <QString>

#include <functional>

namespace skopra {

inline std::function<QString(const TResString&)> Translate;

inline QString RS(const TResString& r) {
    return Translate ? Translate(r) : QString::fromUtf8(r.Text);
}

} // namespace skopra
