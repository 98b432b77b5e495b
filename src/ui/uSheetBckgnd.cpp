#include "uSheetBckgnd.h"

#include "uMainHooks.h"
#include "uSheet.h"
#include "uTabLeiste.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QScreen>

#include <cmath>

namespace skopra {

namespace {
int RoundHalfEven(double v) { return int(std::nearbyint(v)); }
} // namespace

int TSheetBckgnd::ScreenWidth() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 1024;
}

int TSheetBckgnd::ScreenHeight() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 768;
}

TSheetBckgnd::TSheetBckgnd(TSheet* owner)
    : fOwner(owner), fPicWidth(ScreenWidth()), fPicHeight(ScreenHeight()) {}

void TSheetBckgnd::Reset() {
    fPicMode = pmFixWidth;
    fPicFile.clear();
    fPicture = QImage();
    fRendered = QPixmap();
    fDisplayWidth = fDisplayHeight = 0;
    fBckColor = DefaultRunColor;
    fEditColor = DefaultEditColor;
    fPicWidth = ScreenWidth();
    fPicHeight = ScreenHeight();
    if (TabLeiste)
        TabLeiste->SetColor(fEditColor);
    Repaint();
}

void TSheetBckgnd::LoadPicture() {
    fPicture = QImage();
    const QString path = MainHooks.AbsoluteName ? MainHooks.AbsoluteName(fPicFile) : fPicFile;
    if (path.isEmpty())
        return;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    fPicture = reader.read(); // a file that cannot be read leaves no picture, silently
}

void TSheetBckgnd::ResizePicture() {
    if (fPicture.isNull() || fPicture.height() <= 0)
        return;
    const double ratio = double(fPicture.width()) / fPicture.height();
    int w = 0, h = 0;
    switch (fPicMode) {
    case pmStretch:
        w = fPicWidth;
        h = fPicHeight;
        break;
    case pmFixWidth:
        w = fPicWidth;
        h = RoundHalfEven(fPicWidth / ratio);
        break;
    case pmFixHeight:
        w = RoundHalfEven(fPicHeight * ratio);
        h = fPicHeight;
        break;
    default:
        w = fPicture.width();
        h = fPicture.height();
        break;
    }
    fDisplayWidth = w;
    fDisplayHeight = h;
    fRendered = QPixmap();
    if (w <= 0 || h <= 0)
        return;
    // A size Qt cannot allocate (a very thin picture at a fixed width) leaves no bitmap.
    QImage scaled = fPicture.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!scaled.isNull())
        fRendered = QPixmap::fromImage(scaled);
}

void TSheetBckgnd::Repaint() {
    if (fOwner)
        fOwner->update();
}

void TSheetBckgnd::SetPicFile(const QString& name) {
    fPicFile = name;
    LoadPicture();
    if (fPicture.isNull()) {
        fRendered = QPixmap();
        fDisplayWidth = fDisplayHeight = 0;
    }
    ResizePicture();
    Repaint();
}

void TSheetBckgnd::SetPicMode(int mode) {
    if (mode < pmStretch || mode > pmOrig || mode == fPicMode)
        return;
    fPicMode = mode;
    ResizePicture();
    Repaint();
}

void TSheetBckgnd::SetPicWidth(int width) {
    if (width > MaxPicSize)
        return;
    fPicWidth = std::max(0, width);
    ResizePicture();
    Repaint();
}

void TSheetBckgnd::SetPicHeight(int height) {
    if (height > MaxPicSize)
        return;
    fPicHeight = std::max(0, height);
    ResizePicture();
    Repaint();
}

void TSheetBckgnd::SetBckColor(TColor color) {
    fBckColor = color;
    Repaint();
}

void TSheetBckgnd::SetEditColor(TColor color) {
    fEditColor = color;
    Repaint();
    // Only the shown worksheet's colour belongs on the strip, and only while editing.
    if (TabLeiste && fOwner == CurrentSheet && TSheet::EditMode)
        TabLeiste->SetColor(color);
}

} // namespace skopra
