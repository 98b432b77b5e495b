/*
 * Declares an instrument in two layers: a plain bar widget that holds a position as a fraction and
 * draws it, and an element around it that adds scale, unit, labels and an output channel. The
 * element converts between values and fractions through one TScaleRange, and the bar itself knows
 * no values. Mode, colours, margins and step layout are stored in the bar alone, and the element's
 * getters read them from there. A drag travels the other way, from the bar through its OnDrag
 * callback as an action and a fraction.
 */
#pragma once
// The bar graph: a value shown as a bar of equal steps, lit up to the value, with an optional
// light effect; in modes out and inOut the bar can be dragged to send a value.

#include "uSKScale.h"

// A forward declaration is enough here, since the header only handles pointers to labels.
class QLabel;

namespace skopra {

namespace uskbargraph {
// Each key repeats the namespace and the constant's name, so a renamed constant needs its key
// changed along with it. Being inline constexpr, the constants need no definition in a source
// file.
inline constexpr TResString sbartitel{"uskbargraph.sbartitel", "Balkenanzeige"};
inline constexpr TResString sbarscalemarks{"uskbargraph.sbarscalemarks", "Skalenbeschriftung"};
inline constexpr TResString sbarscalelimits{"uskbargraph.sbarscalelimits", "Skalenbereich"};
inline constexpr TResString sbarsteps{"uskbargraph.sbarsteps", "Anzahl Stufen"};
inline constexpr TResString sbarstepclear{"uskbargraph.sbarstepclear", "Stufenabstand"};
inline constexpr TResString sbarframeclear{"uskbargraph.sbarframeclear", "Randabstand"};
inline constexpr TResString sbarlighteffect{"uskbargraph.sbarlighteffect", "Leuchteffekt"};
inline constexpr TResString sbarlightcol{"uskbargraph.sbarlightcol", "Leuchtfarbe"};
inline constexpr TResString sbardarkcol{"uskbargraph.sbardarkcol", "Schattenfarbe"};
inline constexpr TResString sbarbackgnd{"uskbargraph.sbarbackgnd", "Balkenhintergrund"};
inline constexpr TResString sbardescr{
    "uskbargraph.sbardescr",
    "Die Balkenanzeige kann als Anzeigeinstrument oder zur Ausgabe verwendet werden (entsprechend Modus "
    "einstellen). Bei Verwendung als Ausgabe wird der Wert bei Loslassen der Maustaste gesendet.\n"
    "Dieses Instrument verarbeitet und sendet als Zahlenwert (\"F\") formatierte Werte. "};
} // namespace uskbargraph

// The bar control: its picture is made anew only when the number of lit steps, the size or the
// look change.
class TBargraph : public QWidget {
public:
    explicit TBargraph(QWidget* parent);

    double Pos() const { return fPos; }
    void SetPos(double f);

    int BarMode = 2; // 0 in, 1 out, 2 inOut
    bool IsVert = true;
    int ClearX = 5, ClearY = 5;
    int StepClear = 2;
    int StepQty = 10;
    TColor BarBackColor = 0x707070;
    TColor LightColor = 0x0080FF;
    TColor DarkColor = 0xE9E9E9;
    bool EffectA = true;
    bool EffectB = false;
    TScaleDrag Drag;
    // An empty std::function throws when called, so the bar must test it or its owner must set it
    // before the first drag.
    std::function<void(TScaleDrag::TAction, double fraction)> OnDrag;

    // round(StepQty * Pos), halves to even.
    int Lit() const;
    // The steps' extent along the bar.
    int BarStart() const { return IsVert ? ClearY : ClearX; }
    // With IsVert, a height of 200 and ClearY 5 the steps run from 5 to 195. In a widget smaller
    // than both margins the end lies before the start, for example height 8 gives 5 to 3, so code
    // using the extent must cope with a negative length.
    int BarEnd() const { return IsVert ? height() - ClearY : width() - ClearX; }
    int StepSize() const;
    const QImage& Picture();
    int PictureBuilds() const { return fPicture.Builds(); }
    // update() only schedules a paint event, and Qt merges several requests, so a row of changed
    // settings costs one painting.
    void Repaint() { update(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    // Holds what the picture depends on. A setting that Draw reads but that is absent here would
    // leave the old picture on screen after a change. The position enters only as Lit: with 10
    // steps, 0.50 and 0.54 both light 5 steps and share one picture.
    struct TKey {
        int W = 0, H = 0, Lit = 0, ClearX = 0, ClearY = 0, StepClear = 0, StepQty = 0;
        TColor Back = 0, Light = 0, Dark = 0;
        bool Vert = false, EffectA = false, EffectB = false;
        // The defaulted comparison covers a newly added member by itself.
        bool operator==(const TKey&) const = default;
    };
    void Draw(QImage& image) const;
    TScaleDrag::TGeometry DragGeometry() const;
    void Mouse(TScaleDrag::TAction action, double f);

    // The bar starts half full: with 10 steps 5 are lit, while with 5 steps the product 2.5 goes
    // to the even 2.
    double fPos = 0.5;
    TCachedPicture<TKey> fPicture;
};

class TSKBargraph final : public TSKElement {
public:
    static constexpr const char* SetName = "SKBarGraph";
    static constexpr int MaxUnitLength = 10;
    static constexpr int MaxSteps = 1000;

    explicit TSKBargraph(QWidget* owner);
    ~TSKBargraph() override;

    void ReceiveNumber(double value) override;
    void Refresh() override;
    void ResetValue() override;
    void NameChanged() override;
    // A new source takes the same path as a new name, because the name line can show either.
    void SourceChanged() override { NameChanged(); }
    void Layout() override;
    TSKElement* Duplicate() override;
    TEEListing* GetListing() override; // built on first use

    // Both directions use the same fRange, so a changed limit shifts shown and sent values
    // together.
    double ValueToFraction(double v) const { return fRange.ValueToFraction(v); }
    double FractionToValue(double f) const { return fRange.FractionToValue(f); }
    // Sends FractionToValue(f) on the output channel; returns the animation kind.
    int SendBarValue(double f);

    double MinScale() const { return fRange.Min; }
    void SetMinScale(double v);
    double MaxScale() const { return fRange.Max; }
    void SetMaxScale(double v);
    const std::string& Unit() const { return fUnit; }
    void SetUnit(std::string_view unit);
    bool ShowName() const { return fShowName; }
    void SetShowName(bool on);
    bool ShowSource() const { return fShowSource; }
    void SetShowSource(bool on);
    bool ShowUnit() const { return fShowUnit; }
    void SetShowUnit(bool on);
    bool ShowMarks() const { return fShowMarks; }
    void SetShowMarks(bool on);
    // Read straight from the bar; the element keeps no second copy that could drift apart from it.
    int Mode() const { return fBar->BarMode; }
    void SetMode(int mode);
    bool IsVert() const { return fBar->IsVert; }
    void SetVert(bool vert);
    int StepQty() const { return fBar->StepQty; }
    void SetStepQty(int n);
    int StepClear() const { return fBar->StepClear; }
    void SetStepClear(int n);
    int ClearX() const { return fBar->ClearX; }
    void SetClearX(int n);
    int ClearY() const { return fBar->ClearY; }
    void SetClearY(int n);
    bool EffectA() const { return fBar->EffectA; }
    void SetEffectA(bool on);
    bool EffectB() const { return fBar->EffectB; }
    void SetEffectB(bool on);
    TColor LightColor() const { return fBar->LightColor; }
    void SetLightColor(TColor c);
    TColor DarkColor() const { return fBar->DarkColor; }
    void SetDarkColor(TColor c);
    TColor BarBackColor() const { return fBar->BarBackColor; }
    void SetBarBackColor(TColor c);
    // The output channel has its own element, so its source is separate from Source() of the
    // instrument, which names the input.
    const std::string& OutSource() const { return fOut->Source(); }
    void SetOutSource(std::string_view text);

    TBargraph* Bar() const { return fBar; }
    TSKElement* OutElement() const { return fOut; }
    QLabel* NameLabel() const { return fNameLabel; }
    QLabel* MinLabel() const { return fMinLabel; }
    QLabel* MaxLabel() const { return fMaxLabel; }
    int HeaderHeight() const { return fHeaderHeight; }
    int MarkWidth() const { return fMarkWidth; }
    int MarkHeight() const { return fMarkHeight; }

    static TSKElement* CreateInstance();
    static void BuildListing();
    static void BuildFileSet();
    static void Register();

    // One page and one file set serve all bar graphs. Both pointers are null until they are built.
    static inline TEEListing* Listing = nullptr;
    static inline TFLSet* FileSet = nullptr;

private:
    void UpdateNameLine();
    void UpdateScaleLabels();
    void PlaceScaleLabels();
    void SetBounds(int w, int h);
    // After a setter: labels, layout, edit frame and page.
    void Settle();
    void OnDrag(TScaleDrag::TAction action, double fraction);
    void Redraw();

    // The inline getters above dereference fBar and fOut without a test, so the constructor has to
    // create both before anything asks for a mode, a colour or the output source.
    TBargraph* fBar = nullptr;
    TSKElement* fOut = nullptr;
    QLabel* fNameLabel = nullptr;
    QLabel* fMinLabel = nullptr;
    QLabel* fMaxLabel = nullptr;
    TScaleRange fRange;
    std::string fUnit;
    bool fShowName = false;
    bool fShowSource = false;
    bool fShowUnit = false;
    bool fShowMarks = false;
    int fHeaderHeight = 0;
    int fMarkWidth = 0, fMarkHeight = 0;
    int fMarkWidthNeeded = 0, fMarkHeightNeeded = 0;
};

} // namespace skopra
