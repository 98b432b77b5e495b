#pragma once
// The in/out channel: forwards every result of its input formula (and, for a single channel
// reference, every text received on it) at once as a command on its output channel.
//
// Threads: the forwarding send runs on the reader thread that decoded the command, inside
// Terminal->Lock, through SendInLock; it touches no control. It only queues the command on each
// interface, so a device that stops reading holds up neither this reader nor the others.

#include "uSKControls.h"

class QLabel;

namespace skopra {

namespace uskinout {
inline constexpr TResString siodenom{"uskinout.siodenom", "E/A-Kanal"};
inline constexpr TResString siotitel{"uskinout.siotitel", "Eingabe/Ausgabe"};
inline constexpr TResString sioonrun{"uskinout.sioonrun", "Beim Ausführen"};
inline constexpr TResString siohide{"uskinout.siohide", "ausblenden"};
inline constexpr TResString siodescr{
    "uskinout.siodescr",
    "Eingehende Werte werden berechnet und sofort an den Ausgang geleitet. Auf diese Weise können von der "
    "Gegenstelle ausgelöste Berechungen durchgeführt werden oder auch Werte von einer Schnittstelle an die "
    "nächste weitergeleitet werden.\n"
    "Wenn kein Ausgang angegeben ist, wird der Eingang dennoch berechnet."};
} // namespace uskinout

// A right arrow drawn at any size: the in/out's picture.
class TForwardPicture : public QWidget {
public:
    explicit TForwardPicture(QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
};

class TSKInOut : public TSKElement {
public:
    static constexpr const char* SetName = "SKINOUT";

    explicit TSKInOut(QWidget* owner);
    ~TSKInOut() override;

    void ReceiveNumber(double value) override;
    void ReceiveText(const std::string& text) override;
    void NameChanged() override;
    void SourceChanged() override { NameChanged(); }
    void Layout() override;
    TSKElement* Duplicate() override;
    TEEListing* GetListing() override; // built on first use
    void ShowCompileState() override;

    const std::string& OutSource() const;
    void SetOutSource(std::string_view text);
    bool ShowName() const { return fShowName; }
    void SetShowName(bool on);
    bool HideInRun() const { return HiddenInRun; }
    void SetHideInRun(bool on) { HiddenInRun = on; }

    TSKElement* Output() const { return fOutput; }
    QLabel* NameLabel() const { return fNameLabel; }
    QLabel* InputLabel() const { return fInputLabel; }
    QLabel* OutputLabel() const { return fOutputLabel; }
    QWidget* Picture() const { return fPicture; }

    static TSKElement* CreateInstance();
    static void BuildListing();
    static void BuildFileSet();
    static void Register();

    static inline TEEListing* Listing = nullptr;
    static inline TFLSet* FileSet = nullptr;

private:
    void Forward(char kind, std::string_view value);

    TSKElement* fOutput = nullptr;
    QLabel* fNameLabel = nullptr;
    QLabel* fInputLabel = nullptr;
    QLabel* fOutputLabel = nullptr;
    TForwardPicture* fPicture = nullptr;
    bool fShowName = true;
};

} // namespace skopra
