#pragma once
// The time chart: up to 10 curves over time. A timer thread samples the latest value of every
// curve every sampling period into the sample buffer; each refresh tick draws what it collected,
// keeps every curve below 100 001 points and pages the time window forward.
//
// Threads: the sampling tick runs on the timer thread and only reads the curves' value slots and
// pushes into the buffer; the timer is stopped and joined before the chart goes away.

#include "uBuffer.h"
#include "uCompareTimer.h"
#include "uSKChart.h"

#include <QDateTime>

#include <array>
#include <memory>

namespace skopra {

namespace usktimechart {
inline constexpr TResString smchtitel{"usktimechart.smchtitel", "Zeitdiagramm"};
inline constexpr TResString smchinput{"usktimechart.smchinput", "Eingang Kurve"};
inline constexpr TResString smchcycle{"usktimechart.smchcycle", "Abtastperiode/Sek"};
inline constexpr TResString smchtimescale{"usktimechart.smchtimescale", "Zeitskala X"};
inline constexpr TResString smchvaluescale{"usktimechart.smchvaluescale", "Werteskala Y"};
inline constexpr TResString smchtimex{"usktimechart.smchtimex", "Zeit X"};
inline constexpr TResString smchvaluey{"usktimechart.smchvaluey", "Wert Y"};
inline constexpr TResString smchtimedate{"usktimechart.smchtimedate", "Uhrzeit und Datum"};
inline constexpr TResString smchtimeaxis{"usktimechart.smchtimeaxis", "Einstellungen Zeitachse"};
inline constexpr TResString smchdescr{
    "usktimechart.smchdescr",
    "Zeichnet Zahlenwerte (\"F\") auf, die sich aus der in Eingang definierten Berechnungsvorschrift "
    "bestimmen. Die Aufzeichnung erfolgt in Intervallen definiert in \"Abtastperiode\" (in Sekunden) aus dem "
    "internen Speicher, es ist keine Aktualisierung über den Eingang in gleichem Maße erforderlich. Es sind "
    "bis zu 10 Kurven mit bis zu 6 Y-Achsen möglich.\n"
    "Bsp: Eingang \"#5\" führt mit Befehl \"#5F12,3;\" zur Aufzeichnung von \"12,3\""};
inline constexpr TResString smchsteuerkanaldescr{
    "usktimechart.smchsteuerkanaldescr",
    "Über den Steuerkanal kann das Diagramm von der Gegenstelle aus zurückgesetzt werden.\n"
    "Der Befehl 'clear' löscht alle Kurven, behält jedoch die Zeit seit Aufzeichnungsbeginn. Der Befehl "
    "'Reset' löscht die Kurven und setzt die Zeit auf null zurück.\n"
    "Bsp.: Befehl #7SReset; mit Eingang #7"};
inline constexpr TResString schformatms{"usktimechart.schformatms", "s\".\"zzz"};
inline constexpr TResString schformatsec{"usktimechart.schformatsec", "nn\".\"ss"};
inline constexpr TResString schformatmin{"usktimechart.schformatmin", "hh\":\"nn"};
inline constexpr TResString schformathour{"usktimechart.schformathour", "dd\".\" hh\":\"00"};
inline constexpr TResString schformatday{"usktimechart.schformatday", "dd\".\"mm\".\""};
inline constexpr TResString schformatweek{"usktimechart.schformatweek", "dd\".\"mm\".\""};
inline constexpr TResString schformatmonth{"usktimechart.schformatmonth", "mm\".\"yyyy"};
inline constexpr TResString schformatyear{"usktimechart.schformatyear", "yyyy"};
} // namespace usktimechart

// A date-time text in the toolkit's format language: yyyy, yy, mm (month; minutes right after
// an hour), nn, dd, d, hh, h, ss, s, zzz, z, texts in double or single quotes, other characters
// as they stand.
std::string FormatDateTimeText(std::string_view format, const QDateTime& time);

// Clock-time marks (values: seconds since the epoch): the step is the smallest of milliseconds,
// seconds, minutes, hours, days, weeks, months and years that gives at most IntervalCount + 1
// marks; each step has its format.
class TDateTimeIntervalChartSource : public QCPAxisTicker {
public:
    enum TStep { dtsMillisecond, dtsSecond, dtsMinute, dtsHour, dtsDay, dtsWeek, dtsMonth, dtsYear, dtsCount };
    int IntervalCount = 5;
    std::array<std::string, dtsCount> Formats;

    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                  QVector<double>& ticks, QVector<double>* subTicks, QVector<QString>* tickLabels) override;
};

class TSKTimeChart final : public TSKChart {
public:
    static constexpr const char* SetName = "SKTIMECHART";
    static constexpr int BufferRecords = 100;
    static constexpr int MaxPoints = 100001;
    static constexpr int DropPoints = 5000;

    explicit TSKTimeChart(QWidget* owner);
    ~TSKTimeChart() override;

    void ReceiveNumber(double value) override;
    // Refreshed on every tick while connected: the samples arrive without a value being received.
    bool Pending() const override { return true; }
    void Refresh() override;
    void ResetValue() override;
    void ConnectNotify() override;
    void DisconnectNotify() override;
    TSKElement* Duplicate() override;
    TEEListing* GetListing() override;
    void UpdateLanguage() override;

    double DutyCycle() const { return fDutyCycle.load(std::memory_order_relaxed); }
    void SetDutyCycle(double seconds);
    bool UseTimeDate() const { return fUseTimeDate.load(std::memory_order_relaxed); }
    void SetUseTimeDate(bool on);

    // The sampling tick: one record of every curve's latest value into the sample buffer. Runs
    // on the timer thread.
    void SampleTick(std::int64_t elapsed);

    double SampleTime() const { return fSampleTime.load(std::memory_order_relaxed); }
    double WindowMin() const { return fWindowMin; }
    double WindowMax() const { return fWindowMax; }
    double PendingShift() const { return fPendingShift; }
    QCPGraph* Graph(int n) const { return static_cast<QCPGraph*>(Series(n)); }
    TCompareTimer& Timer() { return *fTimer; }
    TDateTimeIntervalChartSource* DateTimeSource() const { return fDateTimeSource.get(); }

    static TSKElement* CreateInstance();
    static void BuildListing();
    static void BuildFileSet();
    static void Register();

    static inline TEEListing* Listing = nullptr;
    static inline TFLSet* FileSet = nullptr;
    static inline TSKChartClassParts ClassParts;
    // The timer's millisecond clock for new charts; unset: the steady clock. For tests.
    static inline TCompareTimer::TClock TimerClock;

protected:
    QCPAbstractPlottable* MakeSeries(int n, QCPAxis* x, QCPAxis* y) override;
    void ClearSeriesData(QCPAbstractPlottable* series) override;
    TSKChartClassParts& Parts() const override { return ClassParts; }
    void CurveQtyChanged() override;
    QCPRange XExtent() const override { return fExtent; }
    void XScaleChanged() override { SetWindow(AxisMin(0), AxisMax(0)); }
    QSharedPointer<QCPAxisTicker> Ticker(int a) const override;

private:
    void SetWindow(double min, double max);
    void RestartTimeBase();
    void ApplyTimeTicker();
    void SetFormats();

    std::unique_ptr<TCompareTimer> fTimer;
    TDoubleArrayBuffer fBuffer{BufferRecords};
    QSharedPointer<TDateTimeIntervalChartSource> fDateTimeSource;
    std::atomic<double> fDutyCycle{0.2};
    std::atomic<bool> fUseTimeDate{false};
    std::atomic<double> fSampleTime{0};
    double fWindowMin = 0, fWindowMax = 20;
    double fPendingShift = 0;
    QDateTime fStartDateTime;
    QCPRange fExtent{0, 20};
};

} // namespace skopra
