/*
 * Draws a flat picture button and turns a left press and release inside it into clicked(). The
 * setters only store state and ask for a repaint; the scaled picture is rebuilt from fPicture or
 * fPictureName when painting or Scaled() finds fStale set. The mouse handlers show hover and press
 * by overwriting fColor and later putting it back from two saved colours.
 */
#include "IconButton.h"

#include "uIcons.h"
#include "uUiColor.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>

namespace skopra {

TIconButton::TIconButton(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::NoFrame);
    setAutoFillBackground(false);
    resize(29, 29);
}

void TIconButton::SetPicture(const QPixmap& picture) {
    fPicture = picture;
    fPictureName.clear();
    fStale = true;
    update();
}

void TIconButton::SetPictureName(const QString& name) {
    fPicture = QPixmap();
    fPictureName = name;
    fStale = true;
    update();
}

void TIconButton::SetAlpha(qint64 color) {
    fAlpha = color;
    fStale = true;
    update();
}

void TIconButton::SetCaption(const QString& caption) {
    fCaption = caption;
    update();
}

void TIconButton::SetColor(TColor color) {
    fColor = color;
    update();
}

const QPixmap& TIconButton::Scaled() const {
    Rescale();
    return fScaled;
}

void TIconButton::Rescale() const {
    if (!fStale)
        return;
    fStale = false;
    // Leaves one pixel free on each side for the bevel: the initial 29 by 29 gives a 27 by 27
    // picture.
    const QSize face(std::max(0, width() - 2), std::max(0, height() - 2));
    fScaled = QPixmap();
    if ((fPicture.isNull() && fPictureName.isEmpty()) || face.isEmpty())
        return;
    const qreal dpr = devicePixelRatioF();
    QPixmap pm;
    if (!fPictureName.isEmpty()) {
        pm = IconPixmap(fPictureName, face, dpr);
    } else {
        // Scaled in device pixels: at ratio 2 a face of 27 becomes 54 pixels, and the ratio set
        // next makes it cover 27 again.
        pm = fPicture.scaled(face * dpr, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        pm.setDevicePixelRatio(dpr);
    }
    if (fAlpha >= 0 && !pm.hasAlphaChannel())
        pm.setMask(pm.createMaskFromColor(ToQColor(TColor(fAlpha)), Qt::MaskInColor));
    fScaled = pm;
}

void TIconButton::resizeEvent(QResizeEvent* e) {
    fStale = true;
    QFrame::resizeEvent(e);
}

void TIconButton::paintEvent(QPaintEvent* e) {
    {
        Rescale();
        QPainter p(this);
        p.fillRect(rect(), ToQColor(fColor));
        if (!fScaled.isNull())
            p.drawPixmap(1, 1, fScaled);
        if (!fCaption.isEmpty())
            p.drawText(rect(), Qt::AlignCenter, fCaption);
    }
    QFrame::paintEvent(e); // the bevel while pressed
}

void TIconButton::enterEvent(QEnterEvent*) {
    fSavedHover = fColor;
    SetColor(HoverColor);
}

void TIconButton::leaveEvent(QEvent*) {
    // While the button is held the pressed colour stays; a release outside then restores
    // fSavedHover.
    if (!fPressed)
        SetColor(fSavedHover);
}

void TIconButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    fPressed = true;
    fSavedPress = fColor;
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    SetColor(PressedColor);
}

void TIconButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !fPressed)
        return;
    fPressed = false;
    setFrameStyle(QFrame::NoFrame);
    // Inside, the colour from before the press returns, outside the one from before the pointer
    // entered.
    const bool inside = rect().contains(e->position().toPoint());
    SetColor(inside ? fSavedPress : fSavedHover);
    if (inside)
        emit clicked();
}

} // namespace skopra
