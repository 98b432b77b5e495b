#pragma once
// The clocked output: while connected it evaluates its value formula at every tick of its own
// timer and sends the result on its output channel. The formula is not triggered by incoming
// values; it is evaluated only when sending.
//
// Threads: everything runs on the user-interface thread; the evaluation takes Terminal->Lock
// (CalculateInLock), as the reader threads' evaluations do.

#include "uSKControls.h"

#include <array>

class QLabel;
class QTimer;

namespace skopra {

class TEEEintrag;

namespace uskclock {
inline constexpr TResString sclkdenom{"uskclock.sclkdenom", "Taktausgabe"};
inline constexpr TResString sclktitel{"uskclock.sclktitel", "Getaktete Ausgabe"};
inline constexpr TResString sclkvalue{"uskclock.sclkvalue", "Wert"};
inline constexpr TResString sclkcycle{"uskclock.sclkcycle", "Takt in Sekunden"};
inline constexpr TResString sclkoutvalue{"uskclock.sclkoutvalue", "Ausgabewert"};
inline constexpr TResString sclkdecimal{"uskclock.sclkdecimal", "Nachkommastellen"};
inline constexpr TResString sclkfixeddecim{"uskclock.sclkfixeddecim", "Feste Kommastellen"};
inline constexpr TResString sclkonrun{"uskclock.sclkonrun", "Beim Ausführen"};
inline constexpr TResString sclkhide{"uskclock.sclkhide", "ausblenden"};
inline constexpr TResString sclkanimation{"uskclock.sclkanimation", "Sendeanimation"};
inline constexpr TResString sclkdescr{
    "uskclock.sclkdescr",
    "Sendet Zahlenwert zyklisch an angegebenen Ausgang, das Interval wird in Sekunden angegeben. Der Ausgabewert "
    "kann konstant oder eine Berechnungsformel sein. Die Berechnung erfolgt immer im Zeitpunkt der Ausgabe und "
    "nicht eingangsgetriggert wie in anderen Instrumenten.\n"
    "So ist es bspw. möglich mit der Funktion time() die jeweils aktuelle Uhrzeit zu übermitteln."};
} // namespace uskclock

// A clock face with a send arrow: the picture "Taktausgabe".
class TClockPicture : public QWidget {
public:
    explicit TClockPicture(QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
};

class TSKClock final : public TSKElement {
public:
    static constexpr const char* SetName = "SKCLOCK";
    static constexpr double MinInterval = 0.1;
    static constexpr double MaxInterval = 2592000; // 30 days
    static constexpr int MaxDecimals = 20;

    explicit TSKClock(QWidget* owner);
    ~TSKClock() override;

    void ConnectNotify() override;
    void DisconnectNotify() override;
    void NameChanged() override;
    void SourceChanged() override { NameChanged(); }
    void Layout() override;
    TSKElement* Duplicate() override;
    TEEListing* GetListing() override; // built on first use
    void ShowCompileState() override;

    // One tick: evaluate the value formula and send the result.
    void SendStep();

    const std::string& ValueSource() const;
    void SetValueSource(std::string_view text);
    double Interval() const { return fInterval; }
    void SetInterval(double seconds);
    bool ShowName() const { return fShowName; }
    void SetShowName(bool on);
    bool ShowValueSource() const { return fShowValueSource; }
    void SetShowValueSource(bool on);
    bool ShowOutSource() const { return fShowOutSource; }
    void SetShowOutSource(bool on);
    bool ShowValue();
    void SetShowValue(bool on);
    int Decimals() const { return fDecimals; }
    void SetDecimals(int decimals);
    bool FixedDecimals() const { return fFixedDecimals; }
    void SetFixedDecimals(bool on);
    bool ShowAnim() const { return fShowAnim; }
    void SetShowAnim(bool on) { fShowAnim = on; }
    bool HideInRun() const { return HiddenInRun; }
    void SetHideInRun(bool on) { HiddenInRun = on; }

    TSKElement* Formula() const { return fFormula; }
    QTimer* Timer() const { return fTimer; }
    QLabel* NameLabel() const { return fNameLabel; }
    QLabel* ValueSourceLabel() const { return fValueSourceLabel; }
    QLabel* ValueLabel() const { return fValueLabel; }
    QLabel* OutSourceLabel() const { return fOutSourceLabel; }
    QWidget* Picture() const { return fPicture; }

    static TSKElement* CreateInstance();
    static void BuildListing();
    static void BuildFileSet();
    static void Register();

    static inline TEEListing* Listing = nullptr;
    static inline TFLSet* FileSet = nullptr;

private:
    void Tick();
    void ApplyTimerInterval();
    void ArrangeLines();
    void ShowValueRows();

    TSKElement* fFormula = nullptr;
    QTimer* fTimer = nullptr;
    QLabel* fNameLabel = nullptr;
    QLabel* fValueSourceLabel = nullptr;
    QLabel* fValueLabel = nullptr;
    QLabel* fOutSourceLabel = nullptr;
    TClockPicture* fPicture = nullptr;
    double fInterval = 1;
    // An interval longer than one timer period can hold runs as several equal periods.
    int fPeriods = 1;
    int fPeriodsLeft = 1;
    bool fShowName = true;
    bool fShowValueSource = true;
    bool fShowOutSource = true;
    bool fShowValue = false;
    bool fShowAnim = true;
    int fDecimals = MaxDecimals;
    bool fFixedDecimals = false;

    // The rows "Nachkommastellen" and "Feste Kommastellen", shown only with the value.
    static inline std::array<TEEEintrag*, 2> ValueRows{};
};

} // namespace skopra
