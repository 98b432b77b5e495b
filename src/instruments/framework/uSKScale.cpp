/*
 * Turns values and mouse positions into snapped scale fractions, paints scale pictures pixel by
 * pixel and sends a picked value as a number command. Mouse positions pass through Fraction into
 * SnapFraction, which clamps before it rounds. Lines are reduced to filled rectangles, so their
 * clipping to the picture happens in Rect. The drag returns an action and leaves showing,
 * cancelling and sending to its caller.
 */
#include "uSKScale.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace skopra {

int RoundEven(double x) {
    // Negated so that NaN, which fails the comparison, lands here too; the bound keeps the cast to
    // int in range.
    if (!(std::abs(x) < 2e9))
        return std::isnan(x) ? 0 : (x > 0 ? 2000000000 : -2000000000);
    // Halves go to even under the default rounding mode: 2.5 gives 2, 3.5 gives 4.
    return static_cast<int>(std::nearbyint(x));
}

double ClampFraction(double f) {
    // Caught first because std::clamp would hand a NaN back.
    if (std::isnan(f))
        return 0;
    return std::clamp(f, 0.0, 1.0);
}

double SnapFraction(double f, int steps) {
    steps = std::max(steps, 1);
    // With 4 steps, 0.6 becomes 2.4, rounds to 2 and gives 0.5.
    return RoundEven(steps * ClampFraction(f)) / static_cast<double>(steps);
}

std::string PlainNumberText(double value) {
    std::string text;
    bool ok;
    FloatToStrOk(value, text, ok);
    return ok ? text : std::string();
}

std::string NumberText(double value, int digits, bool fixed) {
    return FormatDecimals(PlainNumberText(value), digits, fixed);
}

namespace {
// TColor keeps red in the low byte and blue in the third; QRgb has them the other way round.
QRgb Rgb(TColor c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
// Pen widths are stored unchecked; a damaged file must not ask for a line wider than any screen.
int PenWidth(int w) { return std::clamp(w, 1, MaxCoordinate); }
} // namespace

void TPixelCanvas::Fill(TColor c) { fImage.fill(Rgb(c)); }

void TPixelCanvas::Rect(int x1, int y1, int x2, int y2, TColor c) {
    // QRect corners are inclusive, hence the - 1; the intersection keeps the writes below inside
    // the image.
    const QRect r = QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)).intersected(fImage.rect());
    if (r.isEmpty())
        return;
    const QRgb rgb = Rgb(c);
    for (int y = r.top(); y <= r.bottom(); ++y) {
        // Needs an image with 32 bits per pixel.
        auto* line = reinterpret_cast<QRgb*>(fImage.scanLine(y));
        std::fill(line + r.left(), line + r.right() + 1, rgb);
    }
}

void TPixelCanvas::VLine(int x, int y1, int y2, int w, TColor c) {
    w = PenWidth(w);
    const int left = x - w / 2;
    // Square ends reach half the pen width beyond both points.
    const int cap = w / 2;
    // The start row is drawn and the end row left out in both directions: at width 1, 2 to 5 fills
    // rows 2..4, and 5 to 2 fills rows 3..5.
    if (y1 <= y2)
        Rect(left, y1 - cap, left + w, y2 + cap, c);
    else
        Rect(left, y2 + 1 - cap, left + w, y1 + 1 + cap, c);
}

void TPixelCanvas::HLine(int y, int x1, int x2, int w, TColor c) {
    w = PenWidth(w);
    const int top = y - w / 2;
    const int cap = w / 2;
    if (x1 <= x2)
        Rect(x1 - cap, top, x2 + cap, top + w, c);
    else
        Rect(x2 + 1 - cap, top, x1 + 1 + cap, top + w, c);
}

void TPixelCanvas::Pixel(int x, int y, TColor c) {
    if (fImage.rect().contains(x, y))
        reinterpret_cast<QRgb*>(fImage.scanLine(y))[x] = Rgb(c);
}

TColor TPixelCanvas::At(int x, int y) const {
    if (!fImage.rect().contains(x, y))
        return 0;
    const QRgb p = reinterpret_cast<const QRgb*>(fImage.constScanLine(y))[x];
    return static_cast<TColor>(qRed(p)) | static_cast<TColor>(qGreen(p)) << 8 | static_cast<TColor>(qBlue(p)) << 16;
}

double TScaleDrag::Fraction(QPointF p, const TGeometry& g) {
    const double span = g.End - g.Start;
    // A vertical scale grows upwards from End: with 10..110 and 10 steps, y = 35 gives 0.75,
    // snapped to 0.8. A zero span gives infinity or NaN, which SnapFraction turns into an end of
    // the scale.
    const double f = g.Vert ? (g.End - p.y()) / span : (p.x() - g.Start) / span;
    return SnapFraction(f, g.Steps);
}

bool TScaleDrag::OutsideBand(QPointF p, const TGeometry& g) {
    // Tests only across the scale; positions beyond its ends are clamped by Fraction.
    return g.Vert ? (p.x() < 0 || p.x() > g.Width) : (p.y() < 0 || p.y() > g.Height);
}

TScaleDrag::TAction TScaleDrag::Press(const QMouseEvent& e, const TGeometry& g, double& fraction) {
    if (e.button() != Qt::LeftButton) {
        fDragging = false;
        return daNone;
    }
    fDragging = true;
    fraction = Fraction(e.position(), g);
    return daShow;
}

TScaleDrag::TAction TScaleDrag::Move(const QMouseEvent& e, const TGeometry& g, double& fraction) {
    if (!fDragging)
        return daNone;
    // The drag stays active, so moving back into the band shows values again.
    if (OutsideBand(e.position(), g))
        return daCancel;
    fraction = Fraction(e.position(), g);
    return daShow;
}

TScaleDrag::TAction TScaleDrag::Release(const QMouseEvent& e, const TGeometry& g, double& fraction) {
    if (!fDragging)
        return daNone;
    // Cleared before the band test, so a cancelled release ends the drag too.
    fDragging = false;
    if (OutsideBand(e.position(), g))
        return daCancel;
    fraction = Fraction(e.position(), g);
    return daSend;
}

int SendNumber(TSKElement& out, double value) {
    bool ok;
    std::string text;
    FloatToStrOk(value, text, ok);
    if (!ok)
        text = "0";
    return out.SendValue("F" + text);
}

QLabel* MakeScaleLabel(QWidget* parent, const char* name, Qt::Alignment align) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(align | Qt::AlignVCenter);
    return l;
}

TSKElement* MakeOutElement(TSKElement* owner, const char* typeName) {
    auto* out = new TSKElement(owner);
    out->Attached = true;
    out->Refreshable = false;
    out->ChannelRole = crOutput;
    out->TypeName = typeName;
    out->hide();
    return out;
}

} // namespace skopra
