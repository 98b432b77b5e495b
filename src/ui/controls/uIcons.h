#pragma once
// Our pictures are SVG files embedded under ":/icons/<name>" and rendered at the size and
// device pixel ratio they are shown at, so they are sharp at 1x and 2x alike.

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace skopra {

// The picture at size and dpr, rendered once and kept for the run.
QPixmap IconPixmap(const QString& name, QSize size, qreal dpr = 1.0);
// Renders the picture afresh.
QPixmap RenderIcon(const QString& name, QSize size, qreal dpr = 1.0);

// The pictures rendered at build time at the sizes shown at start: premultiplied ARGB pixels,
// row by row. The table ends with an entry without name.
struct TBakedIcon {
    const char* Name;
    int Width, Height;
    const unsigned char* Pixels;
};
const TBakedIcon* BakedIcons();

} // namespace skopra
