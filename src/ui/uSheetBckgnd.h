#pragma once
// A worksheet's background: run and edit colours and an optional picture shown at the
// worksheet's top-left corner in one of four size modes.

#include "uConvert.h"
#include "uEditMode.h"
#include "uTerminal.h"

#include <QImage>
#include <QPixmap>
#include <QString>

class QPainter;

namespace skopra {

class TSheet;
class TEEListing;

namespace usheetbckgnd {
inline constexpr TResString ssbktitel{"usheetbckgnd.ssbktitel", "Blatthintergrund"};
inline constexpr TResString ssbkausf{"usheetbckgnd.ssbkausf", "Ausführen"};
inline constexpr TResString ssbkbearb{"usheetbckgnd.ssbkbearb", "Bearbeiten"};
inline constexpr TResString ssbkmodus{"usheetbckgnd.ssbkmodus", "Bildmodus"};
inline constexpr TResString ssbkmstretch{"usheetbckgnd.ssbkmstretch", "Strecken"};
inline constexpr TResString ssbkmfixwidth{"usheetbckgnd.ssbkmfixwidth", "Feste Breite"};
inline constexpr TResString ssbkmfixheight{"usheetbckgnd.ssbkmfixheight", "Feste Höhe"};
inline constexpr TResString ssbkmorig{"usheetbckgnd.ssbkmorig", "Originalgröße"};
inline constexpr TResString ssbkpicfile{"usheetbckgnd.ssbkpicfile", "Bilddatei"};
inline constexpr TResString ssbkdescr{"usheetbckgnd.ssbkdescr",
                                      "Hintergrundfarben und Hintergrundbild.\n"
                                      "Die Einstellungen beziehen sich nur auf das aktuelle Blatt. Weitere Blätter "
                                      "werden getrennt eingestellt."};
} // namespace usheetbckgnd

enum TPicMode : int { pmStretch = 0, pmFixWidth = 1, pmFixHeight = 2, pmOrig = 3 };

class TSheetBckgnd : public TEditBackground {
public:
    static constexpr TColor DefaultRunColor = 0xE9DCD1;
    static constexpr TColor DefaultEditColor = 0xD2EAEC;
    static constexpr int MaxPicSize = 9000;

    explicit TSheetBckgnd(TSheet* owner);

    TSheet* Owner() const { return fOwner; }
    void Reset();
    void LoadPicture();
    void ResizePicture();

    QString PicFile() const { return fPicFile; }
    void SetPicFile(const QString& name);
    int PicMode() const { return fPicMode; }
    void SetPicMode(int mode);
    // As set, not as computed.
    int PicWidth() const { return fPicWidth; }
    void SetPicWidth(int width);
    int PicHeight() const { return fPicHeight; }
    void SetPicHeight(int height);
    TColor BckColor() const { return fBckColor; }
    void SetBckColor(TColor color);
    TColor EditColor() const override { return fEditColor; }
    void SetEditColor(TColor color);

    int DisplayWidth() const { return fDisplayWidth; }
    int DisplayHeight() const { return fDisplayHeight; }
    const QImage& Picture() const { return fPicture; }
    // A picture is there and has a display size.
    bool HasPicture() const { return !fPicture.isNull() && fDisplayWidth > 0 && fDisplayHeight > 0; }
    // The worksheet and its overlay draw the picture through this; a file that gave no picture
    // is named at the top left with the reason.
    void PaintPicture(QPainter& p, const QRect& exposed, QSize area) const override;
    // Why the named file gave no picture; empty when there is nothing to report.
    QString Problem() const;
    // The scaled picture kept for painting is let go (the worksheet is hidden).
    void DropCache() const { fCache = QPixmap(); }

    // The size pair of the property page: which fields are enabled and what they show.
    bool WidthFieldEnabled() const { return fPicMode == pmStretch || fPicMode == pmFixWidth; }
    bool HeightFieldEnabled() const { return fPicMode == pmStretch || fPicMode == pmFixHeight; }
    int WidthFieldValue() const { return WidthFieldEnabled() ? fPicWidth : fDisplayWidth; }
    int HeightFieldValue() const { return HeightFieldEnabled() ? fPicHeight : fDisplayHeight; }

    // The background's property page, built at start-up and again after a language change.
    static void BuildListing();
    static inline TEEListing* Listing = nullptr;

    static int ScreenWidth();
    static int ScreenHeight();

private:
    void Repaint();

    TSheet* fOwner;
    QImage fPicture;
    // The picture at its display size, made when first painted and only up to MaxCachedPixels;
    // a larger one is scaled where it is exposed, so a stretched picture costs no memory.
    mutable QPixmap fCache;
    const TResString* fReason = nullptr;
    int fDisplayWidth = 0;
    int fDisplayHeight = 0;
    TColor fBckColor = DefaultRunColor;
    TColor fEditColor = DefaultEditColor;
    QString fPicFile;
    int fPicWidth;
    int fPicHeight;
    int fPicMode = pmFixWidth;
};

// The set's names for modes 0 to 3.
inline constexpr const char* PicModeNames[] = {"stretch", "fixWidth", "fixHeight", "orig"};

} // namespace skopra
