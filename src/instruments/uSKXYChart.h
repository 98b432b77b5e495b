#pragma once
// The XY chart: a point on every curve in use each time the X formula gives a value, with the
// latest Y value of each curve. The Y channels are passive: the device sends the Y values first
// and the X value last.
//
// Threads: ReceiveNumber runs on the reader thread inside Terminal->Lock and only pushes a row
// into the point buffer; each refresh tick draws what it collected.

#include "uBuffer.h"
#include "uSKChart.h"

#include <QImage>

#include <chrono>
#include <optional>

namespace skopra {

namespace uskxychart {
inline constexpr TResString sxychtitel{"uskxychart.sxychtitel", "XY-Diagramm"};
inline constexpr TResString sxychxaxis{"uskxychart.sxychxaxis", "X-Achse"};
inline constexpr TResString sxychyaxis{"uskxychart.sxychyaxis", "Y-Achse"};
inline constexpr TResString sxychline{"uskxychart.sxychline", "Kurvenlinie"};
inline constexpr TResString sxychxsettings{"uskxychart.sxychxsettings", "Einstellungen X-Achse"};
inline constexpr TResString sxychpointlimit{"uskxychart.sxychpointlimit", "Punkte je Kurve höchstens"};
inline constexpr TResString sxychdescr{
    "uskxychart.sxychdescr",
    "XY-Diagramm zur Anzeige von Punkten.\n"
    "Die Koordinaten ergeben sich aus den Eingängen X und Y. Ein Punkt wird immer dann eingetragen, wenn im "
    "Eingang X ein neuer Wert eingeht. Alle Y-Kanäle sind passiv. D.h. es muss zuerst der Y-Wert gesendet "
    "werden (die Y-Werte) und anschließend der X-Wert. Über den Steuerkanal kann die Anzeige gelöscht werden."};
inline constexpr TResString sxychcurvesettingdescr{
    "uskxychart.sxychcurvesettingdescr",
    "Im Feld Werteachse erfolgt die Zuordnung zu den Y-Achsen. Es können bis zu 6 Y-Achsen im Untermenü "
    "Achseneinstellungen angelegt werden."};
inline constexpr TResString sxychsteuerkanaldescr{
    "uskxychart.sxychsteuerkanaldescr",
    "Über den Steuerkanal kann das Diagramm von der Gegenstelle aus zurückgesetzt werden.\n"
    "Die Befehle 'Clear' und 'Reset' löschen alle Werte im Diagramm. Beide Befehle verhalten sich gleich.\n"
    "Bsp.: Befehl #7SReset; mit Eingang #7"};
} // namespace uskxychart

// A curve that draws what a screen can show: of the points that fall on the same pixel one
// after the other, the line visits one, and each pixel gets its point drawn once. With a million
// points per curve most of them share pixels; the picture stays the same, and every point is
// turned into pixels once instead of going through the plain curve's clipping per point.
// A long curve keeps its picture: while points are only added and the view stays, a replot
// draws the new points onto it instead of all of them again, so a growing chart stays quick.
// A replot with a deadline stops adding to the picture when the deadline has passed and shows
// what it has; the next replot goes on from there, so that a million points never hold up the
// window for the seconds it takes to draw them all.
class TSKXYCurve : public TSquarePoints<QCPCurve> {
public:
    using Clock = std::chrono::steady_clock;
    using TSquarePoints::TSquarePoints;
    // From this many points on, the curve keeps its picture.
    static inline int KeepPictureFrom = 20000;

    // Set for a replot to the screen; without one the curve draws all its points.
    std::optional<Clock::time_point> Deadline;
    // Shared by the curves of one chart during a replot with a deadline: each curve takes an
    // equal part of the time left, so that all grow together, and once the time is up only a
    // replot in which nothing was drawn yet draws one slice (each replot gains, none overruns).
    struct TReplotShare {
        int Left = 0; // curves still to draw in this replot
        bool Drew = false;
    };
    TReplotShare* Share = nullptr;
    // Draws everything the plain way, leaving the kept picture as it is (saving a picture).
    bool Exporting = false;
    // Points still to be drawn into the kept picture.
    bool Behind() const { return fBehind; }

protected:
    void draw(QCPPainter* painter) override;

private:
    // What the kept picture was drawn for; any change means drawing it all again.
    struct TView {
        QRect Clip;
        QCPRange Keys, Values;
        QPen Pen;
        bool Line = false, Points = false;
        qreal Ratio = 1;
        bool operator==(const TView&) const = default;
    };
    // How far a pass over the points has come.
    struct TRun {
        int Done = 0;         // points already drawn
        double DoneT = 0;     // the sort key of the last of them, to notice a changed curve
        QPointF LastKept;     // where the line stands
        bool HasKept = false;
        long LastX = 0, LastY = 0;
        std::vector<bool> Drawn; // pixels that have their point
    };
    // Turns at most count points from run.Done on into line and point lists, continuing the run.
    void Collect(TRun& run, const QRect& clip, bool line, bool points, int count);
    void DrawPlain(QCPPainter* painter, const QRect& clip, bool line, bool points);

    QVector<QPointF> fLines, fScatters; // kept to reuse their storage
    // Lines and points apart, so that points stay on top of lines drawn after them.
    QImage fLinePicture, fPointPicture;
    TView fView;
    TRun fRun;
    bool fBehind = false;
};

class TSKXYChart final : public TSKChart {
public:
    static constexpr const char* SetName = "SKXYCHART";
    static constexpr int BufferRows = 100;
    // Each curve keeps its newest points up to the limit; when it is passed, the oldest 5 % go
    // at once, so that a long curve's picture is drawn again only once in a while.
    static constexpr int DefaultPointLimit = 1000000;
    static constexpr int MinPointLimit = 1000;
    static constexpr int MaxPointLimit = 10000000;
    // A screen replot draws for about this long, then shows what it has and goes on later.
    static inline int DrawBudgetMs = 40;

    explicit TSKXYChart(QWidget* owner);

    void ReceiveNumber(double value) override;
    bool Pending() const override { return TSKElement::Pending() || ControlQueued(); }
    void Refresh() override;
    void ResetValue() override;
    TSKElement* Duplicate() override;
    TEEListing* GetListing() override;
    void ShowCompileState() override;

    bool LineVisible() const;
    void SetLineVisible(bool on);
    int PointLimit() const { return fPointLimit; }
    void SetPointLimit(int points);
    TSKElement* YElement(int n) const { return CurveElement(n); }
    TSKXYCurve* Curve(int n) const { return static_cast<TSKXYCurve*>(Series(n)); }

    static TSKElement* CreateInstance();
    static void BuildListing();
    static void BuildFileSet();
    static void Register();

    static inline TEEListing* Listing = nullptr;
    static inline TFLSet* FileSet = nullptr;
    static inline TSKChartClassParts ClassParts;

protected:
    QCPAbstractPlottable* MakeSeries(int n, QCPAxis* x, QCPAxis* y) override;
    void ClearSeriesData(QCPAbstractPlottable* series) override;
    TSKChartClassParts& Parts() const override { return ClassParts; }
    void CurveQtyChanged() override;
    QCPRange XExtent() const override { return QCPRange(AxisMin(0), AxisMax(0)); }
    void XScaleChanged() override;

    void Exporting(bool on) override;

private:
    void DrainBuffer(bool draw);
    void KeepLimit();

    TRealArrayBuffer fBuffer{BufferRows};
    int fPointLimit = DefaultPointLimit;
    TSKXYCurve::TReplotShare fShare; // shared by the curves during one replot
    // The running count that keeps each curve's points in arrival order.
    std::array<double, MaxCurves + 1> fOrder{};
};

} // namespace skopra
