/*
 * Draws a row of page tabs and keeps one of them selected. A left press on an element emits
 * pressed, which the bar turns into Select with that element's index; Select swaps the active
 * look, lays the row out again and then calls OnChange. Each element keeps one pixmap per look,
 * thrown away when its caption or size changes and drawn again at the next paint.
 */
#include "uTabBar.h"

#include "uUiColor.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace skopra {

namespace {
constexpr TColor FrameGrey = 0x8F8F8F;
}

TTabElement::TTabElement(QWidget* parent, const QString& caption, int width)
    : QWidget(parent), fCaption(caption), fWidth(width) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TTabElement::SetCaption(const QString& caption) {
    fCaption = caption;
    fInactive = fActivePix = QPixmap();
    update();
}

void TTabElement::SetActive(bool active) {
    fActive = active;
    update();
}

void TTabElement::resizeEvent(QResizeEvent*) {
    fInactive = fActivePix = QPixmap();
}

// Each look is drawn when first painted at this size and caption, then kept.
void TTabElement::Prepare(bool active) {
    const int w = width(), h = height();
    // A pixmap without area is null and cannot be painted on.
    if (w <= 0 || h <= 0)
        return;
    QPixmap& pm = active ? fActivePix : fInactive;
    pm = QPixmap(w, h);
    QPainter p(&pm);
    if (active) {
        p.fillRect(0, 0, w, h, Qt::white);
        p.setPen(ToQColor(FrameGrey));
        p.drawRect(0, 0, w - 1, h - 1);
    } else {
        // Rows 1 to 9 fall from $F5F5F5 by 3 a row, the rest from $DCDCDC towards the bottom.
        for (int y = 0; y < h; ++y) {
            // Row 8 gets $F5 - 24 = $DD and row 9 gets $DC, so the two falls join; the floor of 0
            // matters from row 230 on.
            const int v = y < 9 ? 0xF5 - 3 * y : std::max(0, 0xDC - (y - 9));
            p.setPen(QColor(v, v, v));
            p.drawLine(0, y, w - 1, y);
        }
    }
    p.setPen(Qt::black);
    p.setFont(font());
    p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, fCaption);
}

void TTabElement::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPixmap& pm = fActive ? fActivePix : fInactive;
    // A cleared pixmap has size 0 x 0, so this one comparison catches a new caption, a new size
    // and a look not drawn yet.
    if (pm.size() != size())
        Prepare(fActive);
    p.drawPixmap(0, 0, fActive ? fActivePix : fInactive);
}

void TTabElement::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        emit pressed();
}

TTabBar::TTabBar(QWidget* parent, const QStringList& captions, int elementWidth) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(0xC0C0C0));
    setPalette(pal);
    for (const QString& c : captions) {
        auto* e = new TTabElement(this, c, elementWidth);
        e->setObjectName("TabElement" + QString::number(fElements.size()));
        const int index = int(fElements.size());
        connect(e, &TTabElement::pressed, this, [this, index] { Select(index); });
        fElements.push_back(e);
    }
    if (!fElements.empty())
        fElements[0]->SetActive(true);
    LayoutElements();
}

void TTabBar::SetCaption(int index, const QString& caption) {
    if (index >= 0 && index < Count())
        fElements[index]->SetCaption(caption);
}

void TTabBar::LayoutElements() {
    const int h = height();
    int x = 2;
    for (int i = 0; i < Count(); ++i) {
        TTabElement* e = fElements[i];
        if (i == fSelected) {
            // With elements 100 wide the first starts at 2 and the next at 103; selected, the
            // first spans 0 to 103 and must be raised to cover its neighbour's first column.
            e->setGeometry(x - 2, 0, e->ElementWidth() + 4, h);
            e->raise();
        } else {
            e->setGeometry(x, 4, e->ElementWidth(), std::max(0, h - 4));
        }
        x += e->ElementWidth() + 1;
    }
}

void TTabBar::Select(int index) {
    // With no elements every index is out of range, so fElements[fSelected] below is not reached
    // on an empty bar.
    if (index < 0 || index >= Count() || index == fSelected)
        return;
    fElements[fSelected]->SetActive(false);
    fSelected = index;
    fElements[fSelected]->SetActive(true);
    LayoutElements();
    if (OnChange)
        OnChange(index);
}

void TTabBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(ToQColor(FrameGrey));
    p.drawLine(0, height() - 1, width() - 1, height() - 1);
}

void TTabBar::resizeEvent(QResizeEvent*) {
    LayoutElements();
}

} // namespace skopra
