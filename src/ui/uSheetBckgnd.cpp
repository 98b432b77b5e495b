#include "uSheetBckgnd.h"

#include "uMainHooks.h"
#include "uPropertyEditor.h"
#include "uSKControls.h"
#include "uSheet.h"
#include "uTabLeiste.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QLineEdit>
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

namespace {
TEEEIntPaar* SizeRow = nullptr;

// The size pair shows what the mode lets the user set; the rest is computed and read-only.
void ShowSizeFields(const TSheetBckgnd& b) {
    if (!SizeRow)
        return;
    SizeRow->Edit1->setEnabled(b.WidthFieldEnabled());
    SizeRow->Edit2->setEnabled(b.HeightFieldEnabled());
}
} // namespace

void TSheetBckgnd::BuildListing() {
    using B = TSheetBckgnd;
    using A = TEEAccess<B>;
    using namespace usheetbckgnd;
    BeginListing(Listing);
    AddTitel(EERS(ssbktitel));
    AddLinie();
    AddFarbe(EERS(ssbkausf), A::Get<TColor>([](B& b) { return b.BckColor(); }),
             A::Set<TColor>([](B& b, TColor v) { b.SetBckColor(v); }));
    AddFarbe(EERS(ssbkbearb), A::Get<TColor>([](B& b) { return b.EditColor(); }),
             A::Set<TColor>([](B& b, TColor v) { b.SetEditColor(v); }));
    AddLinie();
    AddAuswahlbox(EERS(ssbkmodus), {EERS(ssbkmstretch), EERS(ssbkmfixwidth), EERS(ssbkmfixheight), EERS(ssbkmorig)},
                  A::Get<int>([](B& b) { return b.PicMode(); }), A::Set<int>([](B& b, int v) {
                      b.SetPicMode(v);
                      RefreshProperties();
                  }));
    SizeRow = AddIntPaar(
        EERS(uskcontrols::ssksize), EERS(uskcontrols::sskwidth), EERS(uskcontrols::sskheight),
        A::Get<int>([](B& b) {
            ShowSizeFields(b);
            return b.WidthFieldValue();
        }),
        A::Set<int>([](B& b, int v) {
            if (b.WidthFieldEnabled())
                b.SetPicWidth(v);
            RefreshProperties();
        }),
        A::Get<int>([](B& b) { return b.HeightFieldValue(); }),
        A::Set<int>([](B& b, int v) {
            if (b.HeightFieldEnabled())
                b.SetPicHeight(v);
            RefreshProperties();
        }));
    AddBildDatei(EERS(ssbkpicfile), A::Get<std::string>([](B& b) { return b.PicFile().toStdString(); }),
                 A::Set<std::string>([](B& b, const std::string& v) {
                     b.SetPicFile(QString::fromStdString(v));
                     RefreshProperties();
                 }));
    AddLinie();
    AddBeschreibung(EERS(ssbkdescr), 80);
    AddLinie();
    EndListing();
}

} // namespace skopra
