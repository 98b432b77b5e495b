#pragma once
// The analog display and slider: a needle on a straight scale shows the value of the input
// formula (mode in), a slider sends a value on the output channel (mode out), or both (inOut).
// The scale lies horizontally or vertically; name lines above it, mark labels beside or below.

#include "uSKScale.h"

#include <array>
#include <vector>

class QLabel;

namespace skopra {

class TEEEintrag;

namespace uskanalogdisp {
inline constexpr TResString sanatitel{"uskanalogdisp.sanatitel", "Analoganzeige/-schieber"};
inline constexpr TResString sananumval{"uskanalogdisp.sananumval", "Numerischen Wert"};
inline constexpr TResString sanashowmarks{"uskanalogdisp.sanashowmarks", "Skalenbeschriftung"};
inline constexpr TResString sanadecimal{"uskanalogdisp.sanadecimal", "Nachkommastellen"};
inline constexpr TResString sanafixeddecim{"uskanalogdisp.sanafixeddecim", "Feste Kommastellen"};
inline constexpr TResString sanalimits{"uskanalogdisp.sanalimits", "Skalenbereich"};
inline constexpr TResString sanaspacing{"uskanalogdisp.sanaspacing", "Teilung"};
inline constexpr TResString sanasubspacing{"uskanalogdisp.sanasubspacing", "Feinteilung"};
inline constexpr TResString sanastaerke{"uskanalogdisp.sanastaerke", "Skalenstärke"};
inline constexpr TResString sanafein{"uskanalogdisp.sanafein", "Fein"};
inline constexpr TResString sanaslidersteps{"uskanalogdisp.sanaslidersteps", "Schritte Schieber"};
inline constexpr TResString sanazeigercol{"uskanalogdisp.sanazeigercol", "Zeigerfarbe"};
inline constexpr TResString sanaskalencol{"uskanalogdisp.sanaskalencol", "Skalenfarbe"};
inline constexpr TResString sanascalebackcol{"uskanalogdisp.sanascalebackcol", "Skalenhintergrund"};
inline constexpr TResString sanadescr{
    "uskanalogdisp.sanadescr",
    "Zeigt Zahlenwert, der sich aus der in Eingang definierten Berechnungsvorschrift bestimmt, auf einer "
    "Analogskala an (Modus Eingang). Alternativ kann das Instrument als Schieberegler konfiguriert werden "
    "(Modus Augang) oder beides gemischt (Modus Ein- und Ausgang). Eingangswerte müssen als Zahlenwert (\"F\") "
    "formatiert sein. \n"
    "Bsp: Eingang \"#5\" führt mit Befehl \"#5F12;\" zur Darstellung des Wertes \"12\" auf der Skala."};
} // namespace uskanalogdisp

enum TScaleMode : int { smIn = 0, smOut = 1, smInOut = 2 };

// One filled rectangle of a moving part (needle or slider) in the scale's pixels.
struct TStroke {
    QRect Rect;
    TColor Color;
};

// The scale control: marks from a cached picture, needle and slider drawn over it, and the mouse
// handling of the slider.
class TAnalogDisp : public QWidget {
public:
    explicit TAnalogDisp(QWidget* parent);

    double NeedlePos() const { return fNeedlePos; }
    void SetNeedlePos(double f);
    double SliderPos() const { return fSliderPos; }
    void SetSliderPos(double f);

    int Marks = 4;
    int SubMarks = 5;
    double Thickness = 3.0;
    double SubThickness = 2.0;
    TColor ScaleBackColor = 0xFFFFFF;
    TColor ScaleColor = 0x000000;
    TColor NeedleColor = 0x0000FF;
    int ScaleMode = smIn;
    bool IsVert = false;
    int ScaleStart = 0, ScaleEnd = 0;
    int SlideSteps = 20;
    TScaleDrag Drag;
    // The slider's mouse actions go to the instrument.
    std::function<void(TScaleDrag::TAction, double fraction)> OnSlide;

    // The whole picture as painted, and the parts that move.
    QImage Picture();
    std::vector<TStroke> NeedleStrokes();
    std::vector<TStroke> SliderStrokes() const;
    int ScaleBuilds() const { return fScale.Builds(); }
    void Repaint() { update(); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    struct TKey {
        int W = 0, H = 0, Marks = 0, SubMarks = 0, Thick = 0, SubThick = 0;
        TColor Back = 0, Color = 0;
        bool Vert = false;
        bool operator==(const TKey&) const = default;
    };
    const QImage& ScaleImage();
    void DrawScale(QImage& image) const;
    TScaleDrag::TGeometry DragGeometry() const;
    // Repaints only where the moving parts were and now are.
    void UpdateMoved(const std::vector<TStroke>& before);
    QRect Bounds(const std::vector<TStroke>& strokes) const;

    double fNeedlePos = 0;
    double fSliderPos = 0;
    TCachedPicture<TKey> fScale;
};

class TSKAnalogDisp final : public TSKElement {
public:
    static constexpr const char* SetName = "SKANALOGDISP";
    static constexpr int MaxUnitLength = 10;
    static constexpr int MaxMarks = 1000;

    explicit TSKAnalogDisp(QWidget* owner);
    ~TSKAnalogDisp() override;

    void Refresh() override;
    void ResetValue() override;
    void NameChanged() override;
    void SourceChanged() override { NameChanged(); }
    void Layout() override;
    TSKElement* Duplicate() override;
    TEEListing* GetListing() override; // built on first use
    void ShowCompileState() override;

    double ValueToFraction(double v) const { return fRange.ValueToFraction(v); }
    double FractionToValue(double f) const { return fRange.FractionToValue(f); }
    // Sends FractionToValue(f) on the output channel; returns the animation kind.
    int SendSliderValue(double f);

    double MinScale() const { return fRange.Min; }
    void SetMinScale(double v);
    double MaxScale() const { return fRange.Max; }
    void SetMaxScale(double v);
    const std::string& Unit() const { return fUnit; }
    void SetUnit(std::string_view unit);
    bool ShowName() const { return fShowName; }
    void SetShowName(bool on);
    bool ShowUnit() const { return fShowUnit; }
    void SetShowUnit(bool on);
    bool ShowSource() const { return fShowSource; }
    void SetShowSource(bool on);
    bool ScaleLabeling() const { return fScaleLabeling; }
    void SetScaleLabeling(bool on);
    bool ShowNumeric() const { return fShowNumeric; }
    void SetShowNumeric(bool on);
    bool ShowOutName() const { return fShowOutName; }
    void SetShowOutName(bool on);
    bool ShowOutSource() const { return fShowOutSource; }
    void SetShowOutSource(bool on);
    int Decimals() const { return fDecimals; }
    void SetDecimals(int digits);
    bool FixedDecimals() const { return fFixedDecimals; }
    void SetFixedDecimals(bool on);
    int Mode() const;
    void SetMode(int mode);
    bool IsVert() const { return fScale->IsVert; }
    void SetVert(bool vert);
    int Marks() const { return fScale->Marks; }
    void SetMarks(int marks);
    int SubMarks() const { return fScale->SubMarks; }
    void SetSubMarks(int marks);
    double Thickness() const { return fScale->Thickness; }
    void SetThickness(double w);
    double SubThickness() const { return fScale->SubThickness; }
    void SetSubThickness(double w);
    int SlideSteps() const { return fScale->SlideSteps; }
    void SetSlideSteps(int steps);
    TColor ScaleBackColor() const { return fScale->ScaleBackColor; }
    void SetScaleBackColor(TColor c);
    TColor ScaleColor() const { return fScale->ScaleColor; }
    void SetScaleColor(TColor c);
    TColor NeedleColor() const { return fScale->NeedleColor; }
    void SetNeedleColor(TColor c);
    TFLFont Font() const;
    void SetFont(const TFLFont& font);
    const std::string& OutDenom() const { return fOut->Denom(); }
    void SetOutDenom(std::string_view text);
    const std::string& OutSource() const { return fOut->Source(); }
    void SetOutSource(std::string_view text);

    TAnalogDisp* Scale() const { return fScale; }
    TSKElement* OutElement() const { return fOut; }
    QLabel* NameLabel() const { return fNameLabel; }
    QLabel* OutNameLabel() const { return fOutNameLabel; }
    QLabel* ValueLabel() const { return fValueLabel; }
    QLabel* OutValueLabel() const { return fOutValueLabel; }
    const std::vector<QLabel*>& MarkLabels() const { return fMarkLabels; }
    int HeaderHeight() const { return fHeaderHeight; }
    int MarkLabelHeight() const { return fMarkLabelHeight; }
    int MarkLabelWidth() const { return fMarkLabelWidth; }

    static TSKElement* CreateInstance();
    static void BuildListing();
    static void BuildFileSet();
    static void Register();

    static inline TEEListing* Listing = nullptr;
    static inline TFLSet* FileSet = nullptr;

private:
    // The label texts, visibility and heights (HeaderHeight, MarkLabelHeight).
    void UpdateLabels();
    void MakeMarkLabels();
    void PlaceMarkLabels(int scaleTop);
    // Runs change, redoes labels and layout, and keeps the scale's size by resizing the
    // instrument around it (not while a project is read).
    template <class F> void KeepingScale(F change);
    void KeepScaleSize(QSize kept);
    void ShowOutValue(double value);
    void OnSlide(TScaleDrag::TAction action, double fraction);
    void SetBounds(int w, int h);
    // The page rows follow the mode.
    void BringInLine() const;

    TAnalogDisp* fScale = nullptr;
    TSKElement* fOut = nullptr;
    QLabel* fNameLabel = nullptr;
    QLabel* fOutNameLabel = nullptr;
    QLabel* fValueLabel = nullptr;
    QLabel* fOutValueLabel = nullptr;
    std::vector<QLabel*> fMarkLabels;
    TScaleRange fRange;
    std::string fUnit;
    bool fShowName = false;
    bool fShowUnit = false;
    bool fShowSource = false;
    bool fScaleLabeling = false;
    bool fShowNumeric = false;
    bool fShowOutName = false;
    bool fShowOutSource = false;
    int fDecimals = 2;
    bool fFixedDecimals = false;
    int fHeaderHeight = 0;
    int fMarkLabelHeight = 0;
    int fMarkLabelWidth = 0;

    // Rows 3 to 6 of the page and the slider steps row, which follow the mode.
    static inline TEEEintrag* InNameRow = nullptr;
    static inline TEEEintrag* OutNameRow = nullptr;
    static inline TEEEintrag* InputRow = nullptr;
    static inline TEEEintrag* OutputRow = nullptr;
    static inline TEEEintrag* SlideStepsRow = nullptr;
};

} // namespace skopra
