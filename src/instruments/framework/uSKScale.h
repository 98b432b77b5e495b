#pragma once
// What the scale instruments (analog display and slider, bar graph) share: the value range and
// its fractions, colour mixing, exact pixel drawing into a cached picture, the mouse drag that
// picks a value and the send of the picked value.
//
// Everything here runs on the user-interface thread.

#include "uSKControls.h"

#include <QImage>

#include <string>

class QMouseEvent;

class QLabel;

namespace skopra {

// Nearest integer, halves to even.
int RoundEven(double x);
// A NaN becomes 0; the rest is clamped to 0..1.
double ClampFraction(double f);
// Clamped, then the nearest of steps + 1 positions; a step count below 1 counts as 1.
double SnapFraction(double f, int steps);
// The general number text rounded (or padded) to digits decimals.
std::string NumberText(double value, int digits, bool fixed);
// The general number text, or empty when the value has none.
std::string PlainNumberText(double value);

// The value range of a scale. A range of zero width gives fractions of 0 or +-infinity (NaN for
// the minimum itself), which every position setter turns into 0 or an end of the scale.
struct TScaleRange {
    double Min = 0;
    double Max = 100;
    double ValueToFraction(double v) const { return (v - Min) / (Max - Min); }
    double FractionToValue(double f) const { return Min + f * (Max - Min); }
};

// Axis-aligned drawing with exact pixels, as the scale pictures are specified: a line from a
// start point to an end point that is not drawn, a pen of width w covering w pixels across it.
class TPixelCanvas {
public:
    explicit TPixelCanvas(QImage& image) : fImage(image) {}
    void Fill(TColor c);
    // Columns x1..x2-1, rows y1..y2-1.
    void Rect(int x1, int y1, int x2, int y2, TColor c);
    // A line along y at column x from y1 towards y2 (exclusive); width w centred on x.
    void VLine(int x, int y1, int y2, int w, TColor c);
    // A line along x at row y from x1 towards x2 (exclusive); width w centred on y.
    void HLine(int y, int x1, int x2, int w, TColor c);
    void Pixel(int x, int y, TColor c);
    // The colour at (x, y); black outside the picture.
    TColor At(int x, int y) const;
    QImage& Image() { return fImage; }

private:
    QImage& fImage;
};

// A picture kept between paints and made anew only when its key changes (size, range, look).
template <class Key> class TCachedPicture {
public:
    // The picture for key; build(QImage&) draws it when the key differs from the last one.
    template <class Build> const QImage& Get(const Key& key, Build build) {
        if (!fValid || !(key == fKey)) {
            fKey = key;
            fValid = true;
            ++fBuilds;
            build(fImage);
        }
        return fImage;
    }
    void Invalidate() { fValid = false; }
    // How often the picture was made; for tests of the caching.
    int Builds() const { return fBuilds; }

private:
    Key fKey{};
    QImage fImage;
    bool fValid = false;
    int fBuilds = 0;
};

// The mouse drag of a slider or bar: a left press starts it, moves follow it, a release inside
// the band across the scale picks the fraction and a release outside cancels. The owner gives
// the geometry and what happens; the drag only decides.
class TScaleDrag {
public:
    enum TAction { daNone, daShow, daCancel, daSend };
    struct TGeometry {
        bool Vert = false;
        int Start = 0, End = 0; // the scale's extent along its length, in the control's pixels
        int Width = 0, Height = 0;
        int Steps = 1;
    };
    // What the event asks for; fraction takes the snapped fraction for daShow and daSend.
    TAction Press(const QMouseEvent& e, const TGeometry& g, double& fraction);
    TAction Move(const QMouseEvent& e, const TGeometry& g, double& fraction);
    TAction Release(const QMouseEvent& e, const TGeometry& g, double& fraction);
    bool Dragging() const { return fDragging; }
    static double Fraction(QPointF p, const TGeometry& g);
    static bool OutsideBand(QPointF p, const TGeometry& g);

private:
    bool fDragging = false;
};

// Sends value as a number command on out's channel; the animation shows over out's instrument.
// Returns the animation kind (1 sent, 2 not sent, 3 no valid output channel).
int SendNumber(TSKElement& out, double value);

// The entries the scale instruments share: "mode" (in, out, inOut) and "orientation" (horz,
// vert), and the scale limits "minScale" and "maxScale".
namespace skentries {
template <class C> void ModeAndOrientation(TSKSetBuilder<C>& b) {
    b.Enum("mode", {"in", "out", "inOut"}, [](C& c) { return c.Mode(); }, [](C& c, int v) { c.SetMode(v); });
    b.Enum("orientation", {"horz", "vert"}, [](C& c) { return c.IsVert() ? 1 : 0; },
           [](C& c, int v) { c.SetVert(v == 1); });
}
template <class C> void ScaleLimits(TSKSetBuilder<C>& b) {
    b.Real("minScale", [](C& c) { return c.MinScale(); }, [](C& c, double v) { c.SetMinScale(v); });
    b.Real("maxScale", [](C& c) { return c.MaxScale(); }, [](C& c, double v) { c.SetMaxScale(v); });
}
} // namespace skentries

// The output element of an instrument that shows and sends: attached, never refreshed.
TSKElement* MakeOutElement(TSKElement* owner, const char* typeName);
// A one-line label of a scale instrument: plain text, centred vertically.
QLabel* MakeScaleLabel(QWidget* parent, const char* name, Qt::Alignment align);

} // namespace skopra
