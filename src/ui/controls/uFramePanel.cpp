/*
 * Fills the panel and draws two nested frames, each one pixel wide.
 */
#include "uFramePanel.h"

#include "uUiColor.h"

#include <QPainter>

namespace skopra {

TFramePanel::TFramePanel(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TFramePanel::SetColor(TColor color) {
    if (color == fColor)
        return;
    fColor = color;
    update();
}

void TFramePanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width(), h = height();
    p.fillRect(rect(), ToQColor(fColor));
    p.setPen(ToQColor(OuterColor));
    // The pen covers one pixel more than the given size, so w - 1 ends on the last column.
    p.drawRect(0, 0, w - 1, h - 1);
    p.setPen(Qt::white);
    p.drawRect(1, 1, w - 3, h - 3);
}

} // namespace skopra
