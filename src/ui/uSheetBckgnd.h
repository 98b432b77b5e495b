#pragma once
// A worksheet's background: run and edit colours and an optional picture shown at the
// worksheet's top-left corner in one of four size modes.

#include "uConvert.h"

#include <QImage>
#include <QPixmap>
#include <QString>

namespace skopra {

class TSheet;

enum TPicMode : int { pmStretch = 0, pmFixWidth = 1, pmFixHeight = 2, pmOrig = 3 };

class TSheetBckgnd {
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
    TColor EditColor() const { return fEditColor; }
    void SetEditColor(TColor color);

    int DisplayWidth() const { return fDisplayWidth; }
    int DisplayHeight() const { return fDisplayHeight; }
    const QImage& Picture() const { return fPicture; }
    const QPixmap& Rendered() const { return fRendered; }

    // The size pair of the property page: which fields are enabled and what they show.
    bool WidthFieldEnabled() const { return fPicMode == pmStretch || fPicMode == pmFixWidth; }
    bool HeightFieldEnabled() const { return fPicMode == pmStretch || fPicMode == pmFixHeight; }
    int WidthFieldValue() const { return WidthFieldEnabled() ? fPicWidth : fDisplayWidth; }
    int HeightFieldValue() const { return HeightFieldEnabled() ? fPicHeight : fDisplayHeight; }

    static int ScreenWidth();
    static int ScreenHeight();

private:
    void Repaint();

    TSheet* fOwner;
    QImage fPicture;
    QPixmap fRendered;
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
