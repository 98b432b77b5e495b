#pragma once
// The picture: shows one of up to ten picture files, chosen by the value of its input formula
// (1 shows picture 1, values in between round up, 0 or less hides it in run mode). With an
// empty formula it shows its first picture for good.

#include "uSKControls.h"

#include <QImage>
#include <QPixmap>

#include <array>

class QLabel;

namespace skopra {

class TEEEintrag;

namespace uskpicture {
inline constexpr TResString spictitel{"uskpicture.spictitel", "Bildanzeige"};
inline constexpr TResString spicmodus{"uskpicture.spicmodus", "Bildmodus"};
inline constexpr TResString spicfit{"uskpicture.spicfit", "Einpassen"};
inline constexpr TResString spicstretch{"uskpicture.spicstretch", "Strecken"};
inline constexpr TResString spicfixwidth{"uskpicture.spicfixwidth", "Feste Breite"};
inline constexpr TResString spicfixheight{"uskpicture.spicfixheight", "Feste Höhe"};
inline constexpr TResString spicorig{"uskpicture.spicorig", "Originalgröße"};
inline constexpr TResString spicpicqty{"uskpicture.spicpicqty", "Anzahl Bilder"};
inline constexpr TResString spicfile{"uskpicture.spicfile", "Bilddatei"};
inline constexpr TResString spicinitval{"uskpicture.spicinitval", "Anfangswert"};
inline constexpr TResString spicdescr{
    "uskpicture.spicdescr",
    "Bildanzeige für die Formate PNG, BMP und JPG. Es können bis zu 10 Bilder hinterlegt werden. Jedem Bild ist "
    "ein Index zugeordnet über welchen es über den Eingang angewählt werden kann. Ein Eingangswert von 0 blendet "
    "das Instrument aus, ein Wert von 1 zeigt Bild 1 usw.. Zwischenwerte werden aufgerundet.\n"
    "Das Instrument ist genauso zur statischen Anzeige eines Bildes geeignet. Der Eingang bleibt in diesem Fall "
    "frei."};
// Why a named picture file shows no picture.
inline constexpr TResString spicmissing{"uskpicture.spicmissing", "Bilddatei nicht gefunden"};
inline constexpr TResString spicnotfile{"uskpicture.spicnotfile", "Keine gewöhnliche Datei"};
inline constexpr TResString spictoolarge{"uskpicture.spictoolarge", "Bilddatei zu groß"};
inline constexpr TResString spicunreadable{"uskpicture.spicunreadable", "Bilddatei nicht lesbar"};
} // namespace uskpicture

// A picture file as a project names it. Only a regular file is opened (a FIFO or a device named
// as a picture would hold the window for good), at most MaxPictureFileBytes of it are read, and
// it is decoded only within Qt's allocation limit.
struct TPictureFile {
    static constexpr qint64 MaxPictureFileBytes = 64 * 1024 * 1024;
    QImage Image;
    // Why there is no image; null for a picture and for an empty name.
    const TResString* Reason = nullptr;
};
TPictureFile ReadPictureFile(const QString& path);
// The reason and the file on one line of the console (standard error), in the user's language.
void ReportPictureProblem(const TResString& reason, const QString& path);
// "reason: file name", as a picture that is not there shows it.
QString PictureProblemText(const TResString& reason, const QString& path);

// Scaled pictures up to this many pixels are kept between paints; larger ones are drawn from
// the picture each time, only where they are exposed, so a picture stretched to 9000 x 9000
// costs no more memory than a small one.
inline constexpr qint64 MaxCachedPixels = 4 * 1024 * 1024;

// One picture, drawn over the whole control (stretched) or scaled to it with its proportions
// from the top left corner. A file that gave no picture is shown as a crossed box with the
// reason and the file's name.
class TPictureImage : public QWidget {
public:
    explicit TPictureImage(QWidget* parent);
    const QImage& Picture() const { return fPicture; }
    void SetPicture(QImage picture);
    // Why the named file gave no picture, with the name as the project stores it; empty when
    // there is nothing to report.
    QString Problem() const;
    void SetProblem(const TResString* reason, const QString& name);
    bool Stretch = false;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage fPicture;
    QPixmap fScaled; // the picture at the size last drawn
    const TResString* fReason = nullptr;
    QString fName;
};

class TSKPicture final : public TSKElement {
public:
    static constexpr const char* SetName = "SKPICTURE";
    static constexpr int MaxPictures = 10;
    enum TMode : int { pmFit = 0, pmStretch = 1, pmFixWidth = 2, pmFixHeight = 3, pmOrig = 4 };

    explicit TSKPicture(QWidget* owner);

    void Refresh() override;
    void NameChanged() override;
    void SourceChanged() override { NameChanged(); }
    void Layout() override;
    TSKElement* Duplicate() override;
    TEEListing* GetListing() override; // built on first use
    void SetInitValue(double value) override;

    int PictureMode();
    void SetPictureMode(int mode);
    int PictureCount();
    void SetPictureCount(int count);
    // index 1 to 10; others read as empty and write nothing.
    std::string PictureFile(int index) const;
    void SetPictureFile(int index, std::string_view name);
    bool ShowName() const { return fShowName; }
    void SetShowName(bool on);
    bool ShowSource() const { return fShowSource; }
    void SetShowSource(bool on);
    TFLFont Font() const;
    void SetFont(const TFLFont& font);

    int PictureIndex() const { return fIndex; }
    TPictureImage* Image(int index) const { return index >= 1 && index <= MaxPictures ? fImages[index] : nullptr; }
    QWidget* PictureArea() const { return fArea; }
    QLabel* CaptionLabel() const { return fCaption; }

    static TSKElement* CreateInstance();
    static void BuildListing();
    static void BuildFileSet();
    static void Register();

    static inline TEEListing* Listing = nullptr;
    static inline TFLSet* FileSet = nullptr;

private:
    void SelectPicture(int index);
    void LoadPicture(int index);
    void FitPicture(int index);
    void AdjustSize();
    void UpdateSizeRow();
    void BringInLine();

    QWidget* fArea = nullptr;
    std::array<TPictureImage*, MaxPictures + 1> fImages{};
    std::array<std::string, MaxPictures + 1> fFiles;
    QLabel* fCaption = nullptr;
    int fIndex = 1;
    int fCount = 1;
    int fMode = pmFixWidth;
    bool fShowName = false;
    bool fShowSource = false;

    static inline std::array<TEEEintrag*, MaxPictures + 1> FileRows{};
    static inline std::array<TFLEintrag*, MaxPictures + 1> FileKeys{};
};

} // namespace skopra
