/*
 * Draws a command button and emits clicked() on a left release inside it or on a press of Return
 * or Enter. Mouse events change fCurrent, while a held key and the focus are laid over it by
 * PaintColors, so they can end without disturbing the hover colours. Painting takes the background
 * from the cache in Face, then adds picture and caption. The picture drawn is fMasked, a copy of
 * fPicture with the colour key applied.
 */
#include "uRibbonButton.h"

#include "uIcons.h"
#include "uUiColor.h"

#include <QBitmap>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>

namespace skopra {

TRibbonButton::TRibbonButton(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(100, 50);
}

const QPixmap& TRibbonButton::Picture() const {
    RenderNamedPicture();
    return fPicture;
}

void TRibbonButton::SetPicture(const QPixmap& picture) {
    fPictureName.clear();
    fPicture = picture;
    RebuildMasked();
    update();
}

void TRibbonButton::SetPictureName(const QString& name, QSize size) {
    fPictureName = name;
    fPictureSize = size;
    // A null fPicture beside a set name is what makes RenderNamedPicture fetch the icon at the
    // next paint or Picture() call.
    fPicture = QPixmap();
    fMasked = QPixmap();
    update();
}

void TRibbonButton::RenderNamedPicture() const {
    // If the icon comes back null, fPicture stays null and the next paint asks again.
    if (fPictureName.isEmpty() || !fPicture.isNull())
        return;
    fPicture = IconPixmap(fPictureName, fPictureSize, devicePixelRatioF());
    RebuildMasked();
}

void TRibbonButton::SetAlpha(qint64 color) {
    fAlpha = color;
    RebuildMasked();
    update();
}

void TRibbonButton::SetCaption(const QString& caption) {
    fCaption = caption;
    update();
}

void TRibbonButton::RebuildMasked() const {
    // Starts from the unmasked picture each time, so a new key colour does not add to the mask
    // made for the last one.
    fMasked = fPicture;
    // Pictures with their own alpha channel need no colour key.
    if (fAlpha >= 0 && !fMasked.isNull() && !fMasked.hasAlphaChannel())
        fMasked.setMask(fMasked.createMaskFromColor(ToQColor(TColor(fAlpha)), Qt::MaskInColor));
}

TRibbonColors TRibbonButton::PaintColors() const {
    TRibbonColors c = fCurrent;
    // The key changes only the gradient pair and the focus only the frame, so both can show at
    // once.
    if (fKeyPressed) {
        c.Top = PressedColors.Top;
        c.Bottom = PressedColors.Bottom;
    }
    if (hasFocus())
        c.Frame = FocusFrameColor;
    return c;
}

namespace {

// The face of a button, gradient and frames, drawn once per size and colours: the ribbon shows
// many buttons of a few sizes in the same colours.
QPixmap Face(int w, int h, qreal dpr, const TRibbonColors& c, bool focus) {
    static QHash<QString, QPixmap> faces;
    // Focus is part of the key because a focused face has a second, inner frame.
    const QString key = QString::asprintf("%d %d %g %06x %06x %06x %d", w, h, dpr, unsigned(c.Top), unsigned(c.Bottom),
                                          unsigned(c.Frame), focus ? 1 : 0);
    if (const auto it = faces.constFind(key); it != faces.constEnd())
        return *it;
    if (w <= 0 || h <= 0)
        return {};
    QPixmap face(QSize(w, h) * dpr);
    face.setDevicePixelRatio(dpr);
    QPainter p(&face);
    const TColor a = c.Top, b = c.Bottom;
    p.fillRect(QRect(0, 0, w, h), ToQColor(a));
    auto line = [&](int y, TColor color) {
        p.setPen(ToQColor(color));
        p.drawLine(0, y, w - 1, y);
    };
    line(1, a);
    line(2, MixColor(a, b, 0.9));
    line(3, MixColor(a, b, 0.9));
    TColor pen = MixColor(a, b, 0.8);
    int k = 2;
    for (int y = 4; y <= h - 2; ++y) {
        // The weight passed to MixColor drops by 0.1 per band. With h = 50 the quotient is 2 at y
        // = 12 and 2.2 at y = 13, so k becomes 3 and the weight 0.7 there. At the last row, y = h
        // - 2, the quotient is exactly 10, so k cannot pass 10 and the weight cannot fall below 0.
        if (h > 5 && (y - 3) * 10.0 / (h - 5) > k) {
            ++k;
            pen = MixColor(a, b, 1 - k / 10.0);
        }
        line(y, pen);
    }
    // The frames come after the rows, which run the full width and would paint over the left and
    // right edges.
    p.setPen(ToQColor(c.Frame));
    p.drawRect(0, 0, w - 1, h - 1);
    if (focus) {
        p.setPen(ToQColor(MixColor(c.Frame, a, 0.3)));
        p.drawRect(1, 1, w - 3, h - 3);
    }
    // The painter must let go of the pixmap before it is copied into the cache and returned.
    p.end();
    if (faces.size() > 64) // sizes and colours change rarely; never let it grow unbounded
        faces.clear();
    faces.insert(key, face);
    return face;
}

} // namespace

void TRibbonButton::paintEvent(QPaintEvent*) {
    // Qt's backing store already buffers the widget, so painting straight to it cannot flicker.
    QPainter p(this);
    const int w = width(), h = height();
    p.drawPixmap(0, 0, Face(w, h, devicePixelRatioF(), PaintColors(), hasFocus()));
    // Needed before the test below: fMasked is null until a named picture has been rendered.
    RenderNamedPicture();
    if (!fMasked.isNull()) {
        const QSize ps = fMasked.deviceIndependentSize().toSize();
        const int x = AlignHorz ? PicLeft : (w - ps.width()) / 2;
        p.drawPixmap(x, PicTop, fMasked);
    }
    if (!fCaption.isEmpty()) {
        p.setPen(palette().color(QPalette::ButtonText));
        p.setFont(font());
        const QFontMetrics fm(font());
        // drawText takes the baseline here, hence the ascent: with h = 50, a font height of 16 and
        // an ascent of 12 the text sits at 17 + 12 = 29.
        if (AlignHorz)
            p.drawText(TextLeft, (h - fm.height()) / 2 + fm.ascent(), fCaption);
        else
            p.drawText((w - fm.horizontalAdvance(fCaption)) / 2, TextTop + fm.ascent(), fCaption);
    }
}

void TRibbonButton::SetHovered(bool hovered) {
    fHovered = hovered;
    // The pressed colours apply when the pointer comes back with the button still held.
    if (hovered)
        fCurrent = fMousePressed ? PressedColors : HoverColors;
    else
        fCurrent = NormalColors;
    update();
}

void TRibbonButton::enterEvent(QEnterEvent*) {
    SetHovered(true);
}
void TRibbonButton::leaveEvent(QEvent*) {
    SetHovered(false);
}

void TRibbonButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    fMousePressed = true;
    fHovered = true;
    fCurrent = PressedColors;
    update();
}

void TRibbonButton::mouseMoveEvent(QMouseEvent* e) {
    // While the button is held the widget keeps the mouse, so leaving and coming back show
    // up only as moves.
    if (!fMousePressed)
        return;
    const bool inside = rect().contains(e->position().toPoint());
    // Only crossing the edge changes the colours, so other moves cause no repaint.
    if (inside != fHovered)
        SetHovered(inside);
}

void TRibbonButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !fMousePressed)
        return;
    // Cleared before SetHovered, which would otherwise choose the pressed colours again.
    fMousePressed = false;
    const bool inside = rect().contains(e->position().toPoint());
    SetHovered(inside);
    if (inside)
        emit clicked();
}

void TRibbonButton::keyPressEvent(QKeyEvent* e) {
    if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter) {
        QWidget::keyPressEvent(e);
        return;
    }
    // Holding the key down clicks once, not at each repeat.
    if (e->isAutoRepeat())
        return;
    fKeyPressed = true;
    update();
    emit clicked();
}

void TRibbonButton::keyReleaseEvent(QKeyEvent* e) {
    if (e->isAutoRepeat())
        return;
    if (fKeyPressed) {
        fKeyPressed = false;
        update();
    }
    QWidget::keyReleaseEvent(e);
}

void TRibbonButton::focusInEvent(QFocusEvent* e) {
    update();
    QWidget::focusInEvent(e);
}

void TRibbonButton::focusOutEvent(QFocusEvent* e) {
    // The key release may go to another widget once the focus is gone, so the pressed look has to
    // end here.
    fKeyPressed = false;
    update();
    QWidget::focusOutEvent(e);
}

} // namespace skopra
