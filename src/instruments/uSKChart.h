#pragma once
// What the time chart and the XY chart share: a plot with up to 10 curves on up to 6 value
// axes that all map their own range onto the shared plot height, the marks of every axis from
// a TFixedIntervalChartSource, zoom and pan with the mouse, the name line, a control channel
// whose texts are queued for the user-interface thread, and the settings, page rows and file
// entries of curves and axes.
//
// Threads: the curve elements and the chart itself store the latest value of each curve in an
// atomic slot of the chart, which the sampling side (a timer thread or the reader thread) reads;
// control texts are queued under a lock. Everything that touches the plot runs on the
// user-interface thread.

#include "uFixedIntervalChartSource.h"
#include "uPropertyEditor.h"
#include "uSKControls.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class QRubberBand;

namespace skopra {

namespace uskchart {
inline constexpr TResString schcurves{"uskchart.schcurves", "Anzahl Kurven"};
inline constexpr TResString schcurvesettings{"uskchart.schcurvesettings", "Einstellungen Kurve"};
inline constexpr TResString schcurvecolor{"uskchart.schcurvecolor", "Kurvenfabe"};
inline constexpr TResString schlinewidth{"uskchart.schlinewidth", "Linienstärke"};
inline constexpr TResString schyaxis{"uskchart.schyaxis", "Y-Achse"};
inline constexpr TResString schaxissettings{"uskchart.schaxissettings", "Achseneinstellungen"};
inline constexpr TResString schcontrol{"uskchart.schcontrol", "Steuerkanal"};
inline constexpr TResString schcurveback{"uskchart.schcurveback", "Kurvenhintergrund"};
inline constexpr TResString schyaxisqty{"uskchart.schyaxisqty", "Anzahl Y-Achsen"};
inline constexpr TResString schyaxissettings{"uskchart.schyaxissettings", "Einstellungen Y-Achse "};
inline constexpr TResString schaxistitle{"uskchart.schaxistitle", "Achsentitel"};
inline constexpr TResString scharrange{"uskchart.scharrange", "Anordnung"};
inline constexpr TResString schleftside{"uskchart.schleftside", "linksseitig"};
inline constexpr TResString schspacing{"uskchart.schspacing", "Skalenteilung"};
inline constexpr TResString schdecimals{"uskchart.schdecimals", "Nachkommastellen"};
inline constexpr TResString schfixdecimals{"uskchart.schfixdecimals", "Feste Kommastellen"};
inline constexpr TResString schaxiscolor{"uskchart.schaxiscolor", "Achsfarbe"};
inline constexpr TResString schscalefont{"uskchart.schscalefont", "Skalenbeschriftung"};
inline constexpr TResString schtitlefont{"uskchart.schtitlefont", "Titelschriftart"};
inline constexpr TResString schdropped{"uskchart.schdropped", "Verlorene Werte: "};
} // namespace uskchart

class TSKChart;

// Draws the points of a curve as filled squares of a whole-pixel size in one call to the painter,
// each covering the pixels the plain drawing (one rectangle per point) covers; only where a point
// falls exactly between two pixels may it sit one pixel over. False where the style or the painter
// asks for more (another shape, an outline, smoothing, a scaled painter, vector output); the
// caller then draws the plain way.
bool DrawSquarePoints(QCPPainter* painter, const QVector<QPointF>& points, const QCPScatterStyle& style);

// A graph or curve whose points are drawn that way. A full chart has some 10 000 points on
// screen per curve, and one painter call each is most of the time of a replot.
template <class Plottable> class TSquarePoints : public Plottable {
public:
    using Plottable::Plottable;

protected:
    void drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& points,
                         const QCPScatterStyle& style) const override {
        this->applyScattersAntialiasingHint(painter);
        if (!DrawSquarePoints(painter, points, style))
            Plottable::drawScatterPlot(painter, points, style);
    }
};

// A plot that zooms into a rectangle dragged with the left button (any other drag or a click
// restores the full view), zooms by 0.75 with Ctrl and the wheel, and pans with the right
// button (horizontally only with Ctrl held).
class TSKPlot : public QCustomPlot {
public:
    TSKPlot(QWidget* parent, TSKChart* chart);
    // The axes that zoom and pan: the X axis and the visible value axes.
    std::vector<QCPAxis*> ValueAxes() const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    TSKChart* fChart;
    QRubberBand* fBand = nullptr;
    QPoint fStart;
    bool fZooming = false;
    bool fPanning = false;
    bool fPanMoved = false; // a right click without a drag opens the context menu
    bool fPanHorizontal = false;
    std::vector<std::pair<QCPAxis*, QCPRange>> fPanStart;
};

// A curve's formula (curves 2..10 of the time chart, Y1..Y10 of the XY chart). Its latest value
// also goes to the chart's slot, which the sampling side reads on its own thread.
class TSKChartCurve : public TSKElement {
public:
    TSKChartCurve(QWidget* owner, std::atomic<double>* slot) : TSKElement(owner), fSlot(slot) {}
    void ReceiveNumber(double value) override;

private:
    std::atomic<double>* fSlot;
};

// Per chart class: the file entries and page rows that follow the curve and axis counts.
struct TSKChartClassParts {
    std::array<std::vector<TFLEintrag*>, 11> CurveKeys{};
    std::array<std::vector<TFLEintrag*>, 7> AxisKeys{};
    std::array<TEEEintrag*, 11> CurveRows{};
    std::array<TEEEintrag*, 7> AxisRows{};
    TEEListing** Listing = nullptr;
    TEEListing* AxisPage = nullptr;
};

class TSKChart : public TSKElement {
public:
    static constexpr int MaxCurves = 10;
    static constexpr int MaxAxes = 6;
    static constexpr int MaxUnitLength = 10;
    static constexpr TColor Palette[MaxCurves] = {0x1C46F0, 0x926221, 0x0F8815, 0x4E34A7, 0x05CCFE,
                                                  0x000040, 0x6A6A6A, 0x8000FF, 0xFF8000, 0xFFFF00};
    static constexpr TColor GridColor = 0x808080;

    explicit TSKChart(QWidget* owner);
    ~TSKChart() override;

    void NameChanged() override { UpdateNameLine(); }
    void SourceChanged() override { UpdateNameLine(); }
    void Layout() override;
    void ShowCompileState() override;
    void UpdateLanguage() override;
    TColor GetBackColor() const override;
    void SetBackColor(TColor color) override;

    // Curves 1..10.
    int CurveQty();
    void SetCurveQty(int count);
    std::string CurveSource(int n) const;
    void SetCurveSource(int n, std::string_view text);
    TColor CurveColor(int n) const;
    void SetCurveColor(int n, TColor color);
    int CurveStrength(int n) const;
    void SetCurveStrength(int n, int width);
    int CurveAxis(int n) const;
    void SetCurveAxis(int n, int axis);

    // Axes: 0 is the X (time) axis, 1..6 the value axes.
    int AxisQty();
    void SetAxisQty(int count);
    std::string AxisTitle(int a) const;
    void SetAxisTitle(int a, std::string_view text);
    bool AxisShowTitle(int a) const;
    void SetAxisShowTitle(int a, bool on);
    bool AxisLeft(int a) const;
    void SetAxisLeft(int a, bool on);
    double AxisMin(int a) const;
    void SetAxisMin(int a, double v);
    double AxisMax(int a) const;
    void SetAxisMax(int a, double v);
    int AxisSpacing(int a) const;
    void SetAxisSpacing(int a, int spacing);
    // From a value axis's own page: applied only to axes in use.
    void SetAxisSpacingInUse(int a, int spacing);
    int AxisDecimals(int a) const;
    void SetAxisDecimals(int a, int decimals);
    bool AxisFixDecimal(int a) const;
    void SetAxisFixDecimal(int a, bool on);
    TColor AxisColor(int a) const;
    void SetAxisColor(int a, TColor color);
    TFLFont AxisScaleFont(int a) const;
    void SetAxisScaleFont(int a, const TFLFont& font);
    TFLFont AxisTitleFont(int a) const;
    void SetAxisTitleFont(int a, const TFLFont& font);

    const std::string& Unit() const { return fUnit; }
    void SetUnit(std::string_view unit);
    bool ShowName() const { return fShowName; }
    void SetShowName(bool on);
    bool ShowUnit() const { return fShowUnit; }
    void SetShowUnit(bool on);
    TFLFont Font() const;
    void SetFont(const TFLFont& font);
    TColor CurveBackColor() const { return fCurveBackColor; }
    void SetCurveBackColor(TColor color);
    std::string ControlSource() const { return fControl->Source(); }
    void SetControlSource(std::string_view text) { fControl->SetSource(text); }

    // The mark text of a mark of one of the chart's sources; empty for a source of an axis not
    // in use or of another chart.
    std::string MarkText(TFixedIntervalChartSource* source, double value, double zoomFactor) const;

    // The user zoomed or panned; the full view is back after RestoreView.
    bool Zoomed() const { return fZoomed; }
    void UserChangedView();
    void RestoreView();

    TSKPlot* Plot() const { return fPlot; }
    QCPAbstractPlottable* Series(int n) const { return fSeries[n]; }
    QCPAxis* Axis(int a) const { return fAxes[a]; }
    TFixedIntervalChartSource* MarkSource(int a) const { return fSources[a].get(); }
    QLabel* NameLabel() const { return fNameLabel; }
    TAttachedSKElement* Control() const { return fControl; }
    TSKElement* CurveElement(int n) const { return fCurveElem[n]; }
    int LabelHeight() const { return fLabelHeight; }
    // Values that arrived while the chart could not take them (its buffer was at its bound):
    // counted and shown in the plot's corner until the curves are cleared.
    void CountDropped(std::int64_t n);
    std::int64_t Dropped() const { return fDropped; }
    QLabel* DroppedLabel() const { return fDroppedLabel; }
    // Redraws the plot at the next chance (one replot however many changes).
    void Replot();

    // The context menu of the plot: saving its picture or its data.
    QMenu* Menu() const { return fMenu; }
    void ShowMenu(const QPoint& globalPos);
    void SaveImage();
    void SaveData();
    // The name of axis a in saved data: its title, else "X" or "Y" and its number.
    QString AxisName(int a) const;

protected:
    // The subclass's plottable for curve n on the given axes; called by InitSeries.
    virtual QCPAbstractPlottable* MakeSeries(int n, QCPAxis* x, QCPAxis* y) = 0;
    virtual void ClearSeriesData(QCPAbstractPlottable* series) = 0;
    virtual TSKChartClassParts& Parts() const = 0;
    // The row width of the sample buffer changes with CurveQty.
    virtual void CurveQtyChanged() {}
    // Saving a picture: curves that keep a picture of their own for the screen draw plainly.
    virtual void Exporting(bool) {}
    // The X axis range the full view shows.
    virtual QCPRange XExtent() const = 0;
    // Scale ends or X spacing were set: the subclass applies them (window or X range).
    virtual void XScaleChanged() = 0;
    // The marks of axis a.
    virtual QSharedPointer<QCPAxisTicker> Ticker(int a) const { return fSources[a]; }
    void ApplyAxisLook(int a);

    // Sets up series 1..10 (series 1 visible) and the look of the plot; the subclass calls it
    // from its constructor. elements[n] holds curve n's formula.
    void InitSeries(const std::array<TSKElement*, MaxCurves + 1>& elements);
    void ClearCurves();
    void ApplyAxes();
    // Value axis a shows its range, and its marks divide that range.
    void ShowAxisRange(int a);
    void BringCurvesInLine();
    void BringAxesInLine();
    // The queued control texts, oldest first.
    std::vector<std::string> TakeControlTexts();
    bool ControlQueued() const { return fControlQueued.load(std::memory_order_acquire); }
    void UpdateNameLine();
    // The latest value of curve n as the sampling side reads it.
    double CurveValue(int n) const { return fSlots[n].load(std::memory_order_relaxed); }

    struct TAxisSettings {
        std::string Title;
        bool ShowTitle = false;
        bool Left = true;
        double Min = 0, Max = 10, Width = 10;
        int Spacing = 5;
        int Decimals = 20;
        bool FixDecimal = false;
        TColor Color = 0;
        TFLFont ScaleFont, TitleFont;
    };
    std::array<TAxisSettings, MaxAxes + 1> fAxis{};
    // Slot 0 holds the instrument's own value when it is not a curve (the XY chart's X).
    std::array<std::atomic<double>, MaxCurves + 1> fSlots{};
    int fCurveQty = 1;
    int fAxisQty = 1;

private:
    template <class T> void ChangeAxis(int a, T TAxisSettings::*setting, T value, bool look);
    void MoveAxisSide(int a);
    void ControlText(TAttachedSKElement* e);

    TSKPlot* fPlot = nullptr;
    bool fReplotWaiting = false; // a slow plot's next replot is already timed
    QLabel* fNameLabel = nullptr;
    QLabel* fDroppedLabel = nullptr;
    QMenu* fMenu = nullptr;
    std::int64_t fDropped = 0;
    std::array<QCPAxis*, MaxAxes + 1> fAxes{};
    std::array<QSharedPointer<TFixedIntervalChartSource>, MaxAxes + 1> fSources{};
    std::array<QCPAbstractPlottable*, MaxCurves + 1> fSeries{};
    std::array<TSKElement*, MaxCurves + 1> fCurveElem{};
    std::array<int, MaxCurves + 1> fCurveAxis{};
    std::array<int, MaxCurves + 1> fStrength{};
    std::array<TColor, MaxCurves + 1> fColor{};
    TAttachedSKElement* fControl = nullptr;
    std::mutex fControlLock;
    std::vector<std::string> fControlTexts;
    std::atomic<bool> fControlQueued{false};
    std::string fUnit;
    bool fShowName = false;
    bool fShowUnit = false;
    TColor fCurveBackColor = 0xFFFFFF;
    int fLabelHeight = 0;
    bool fZoomed = false;

    friend class TSKPlot;
};

// Lays out a page's visible rows one below the other.
void ArrangePage(TEEListing* page);

// Case-insensitive (ASCII) test for a command word at the start of a control text.
bool BeginsWithWord(std::string_view text, std::string_view word);

} // namespace skopra
