/*
 * Keeps a worksheet's two colours and its optional picture, and paints that picture for the
 * worksheet and the edit overlay. A change of file, mode or size runs through ResizePicture, which
 * derives the display size and drops the scaled copy, and then through Repaint. PaintPicture makes
 * the scaled copy again when it is next needed. The property page built at the end reads and
 * writes through the same setters as the project file.
 */
#include "uSheetBckgnd.h"

#include "uMainHooks.h"
#include "uPropertyEditor.h"
#include "uSKControls.h"
#include "uSKPicture.h"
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
// With the default rounding mode a half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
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
    fCache = QPixmap();
    fReason = nullptr;
    fDisplayWidth = fDisplayHeight = 0;
    fBckColor = DefaultRunColor;
    fEditColor = DefaultEditColor;
    fPicWidth = ScreenWidth();
    fPicHeight = ScreenHeight();
    if (TabLeiste)
        TabLeiste->SetColor(fEditColor);
    Repaint();
}

// Replaces only the picture and the reason; display size and scaled copy are left to the caller,
// as SetPicFile does. An empty path means no picture and sets no reason. After a failed read
// fPicFile keeps its name, which Problem needs for its text.
void TSheetBckgnd::LoadPicture() {
    fPicture = QImage();
    fReason = nullptr;
    const QString path = MainHooks.AbsoluteName ? MainHooks.AbsoluteName(fPicFile) : fPicFile;
    if (path.isEmpty())
        return;
    TPictureFile read = ReadPictureFile(path);
    fPicture = std::move(read.Image);
    fReason = read.Reason;
    if (fReason)
        ReportPictureProblem(*fReason, path);
}

QString TSheetBckgnd::Problem() const { return fReason ? PictureProblemText(*fReason, fPicFile) : QString(); }

// Without a picture this returns early and leaves the old display size standing, which is why
// SetPicFile sets it to zero itself.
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
        // An 800 x 600 picture at width 1000 gets height 750. The limit catches extreme shapes
        // before the conversion to int: a picture 1 wide and 9000 high at width 9000 would come to
        // 81 million and is held at QWIDGETSIZE_MAX.
        h = RoundHalfEven(std::min(fPicWidth / ratio, double(QWIDGETSIZE_MAX)));
        break;
    case pmFixHeight:
        w = RoundHalfEven(std::min(fPicHeight * ratio, double(QWIDGETSIZE_MAX)));
        h = fPicHeight;
        break;
    default:
        w = fPicture.width();
        h = fPicture.height();
        break;
    }
    fDisplayWidth = w;
    fDisplayHeight = h;
    fCache = QPixmap();
}

void TSheetBckgnd::PaintPicture(QPainter& p, const QRect& exposed, QSize area) const {
    // A reason takes the place of the picture, and the text is drawn whatever part is exposed.
    if (fReason) {
        const QString text = Problem();
        const QFontMetrics fm = p.fontMetrics();
        const QRect box(8, 8, fm.horizontalAdvance(text) + 10, fm.height() + 6);
        p.fillRect(box, Qt::white);
        p.setPen(QColor(0xE0, 0x30, 0x30));
        p.drawRect(box.adjusted(0, 0, -1, -1));
        p.drawText(box, Qt::AlignCenter, text);
        return;
    }
    if (!HasPicture())
        return;
    const QRect target(0, 0, fDisplayWidth, fDisplayHeight);
    // The picture starts at the worksheet's corner, so cutting it to the area and the exposed part
    // leaves just the pixels to draw.
    const QRect visible = target.intersected(QRect(QPoint(0, 0), area)).intersected(exposed);
    if (visible.isEmpty())
        return;
    // The product is formed in 64 bits because a display side can reach QWIDGETSIZE_MAX, and times
    // 9000 that is far beyond int.
    if (qint64(fDisplayWidth) * fDisplayHeight <= MaxCachedPixels) {
        if (fCache.isNull())
            fCache = QPixmap::fromImage(
                fPicture.scaled(fDisplayWidth, fDisplayHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        // The copy already has display size and starts at 0,0, so the same rectangle serves as
        // source and as place on the worksheet.
        p.drawPixmap(visible.topLeft(), fCache, visible);
        return;
    }
    p.save();
    // Intersecting keeps a clip the caller has set; the whole target is then drawn, but only the
    // visible part is touched.
    p.setClipRect(visible, Qt::IntersectClip);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, fPicture);
    p.restore();
}

void TSheetBckgnd::Repaint() {
    if (!fOwner)
        return;
    fOwner->update();
    // While editing, the overlay shows the background over the worksheet.
    if (auto* overlay = fOwner->findChild<TEditPanel*>(QString(), Qt::FindDirectChildrenOnly))
        overlay->update();
}

void TSheetBckgnd::SetPicFile(const QString& name) {
    fPicFile = name;
    LoadPicture();
    // No picture came from the file, so nothing of the one before may remain: ResizePicture below
    // returns early in this case.
    if (fPicture.isNull()) {
        fCache = QPixmap();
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

// A width above MaxPicSize is ignored and the old one stays, while a negative one becomes 0, which
// hides the picture in the modes that use the width. The value is stored even without a picture,
// so a project file may set name, mode and sizes in any order.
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
// Null until BuildListing has run; each run points it at the new page's size row.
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
    // The entries stand in the order of TPicMode, since the number chosen goes to SetPicMode
    // unchanged.
    AddAuswahlbox(EERS(ssbkmodus), {EERS(ssbkmstretch), EERS(ssbkmfixwidth), EERS(ssbkmfixheight), EERS(ssbkmorig)},
                  A::Get<int>([](B& b) { return b.PicMode(); }), A::Set<int>([](B& b, int v) {
                      b.SetPicMode(v);
                      RefreshProperties();
                  }));
    SizeRow = AddIntPaar(
        EERS(uskcontrols::ssksize), EERS(uskcontrols::sskwidth), EERS(uskcontrols::sskheight),
        A::Get<int>([](B& b) {
            // Reading the width also sets which fields are enabled, so the refresh after a change
            // of mode brings both up to date.
            ShowSizeFields(b);
            return b.WidthFieldValue();
        }),
        A::Set<int>([](B& b, int v) {
            // A disabled field shows a computed value. Storing it would overwrite the width the
            // user set for the other modes.
            if (b.WidthFieldEnabled())
                b.SetPicWidth(v);
            // The partner field may be computed from this one: with a fixed width, a new width
            // also changes the height shown.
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
