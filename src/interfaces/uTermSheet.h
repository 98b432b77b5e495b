#pragma once
// The terminal page: the raw characters received on one chosen interface and the commands
// decoded from them. Reader threads only push into the two value buffers (AddChars,
// AddCommand); everything else runs on the user-interface thread.

#include "uBuffer.h"
#include "uPorts.h"

#include <QWidget>

#include <atomic>
#include <deque>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QTableWidget;

namespace skopra {

class TTermBox;
class TCons;

// The page form hosted by the main window's work area.
class TTerminalSheet : public QWidget {
    Q_OBJECT
public:
    explicit TTerminalSheet(QWidget* parent = nullptr);
    TTermBox* TermBox;
    QTableWidget* CommandList;
    QLabel *LabelCommands, *LabelDelivered;
    // The labels again in the language chosen.
    void LangUpdate();
};

class TTerm : public TTerminalFeed {
public:
    static constexpr int MaxCommandRows = 51;
    static constexpr TColor LampOff = 0xB4B4B4;

    explicit TTerm(TTerminalSheet* sheet);

    std::atomic<bool> Active{false};
    int SelectedPortIndex = 0;
    std::atomic<bool> NewData{false};
    std::atomic<bool> Busy{false};
    TCharBuffer CharBuffer{1000};
    TStringBoolBuffer CommandBuffer{100};
    int CommandCount = 0;

    // The main window's ribbon controls and lamp; any may be missing.
    QCheckBox* CheckBox1 = nullptr;
    QComboBox* ComboPortChoice = nullptr;
    std::function<void(TColor)> SetStatusFrame;
    // The pause that lets a reader thread finish a block before the terminal interface changes.
    int SwitchDelayMs = 100;

    // Reader threads.
    void AddChars(const char* chars, std::size_t count) override;
    void AddCommand(const std::string& text, bool delivered) override;

    void Update();
    void Clear();
    void UpdateLamp();
    void FillPortChoice();
    void ApplyChoice();
    void ComboPortChoiceChange(int index);

    TTerminalSheet* Sheet() const { return fSheet; }

private:
    void AddCommandRow(const std::string& text, bool delivered);
    void ShowCommandRows();

    TTerminalSheet* fSheet;
    // The list's rows, the empty first row included until the 51st command pushes it out.
    std::deque<std::pair<QString, bool>> fRows;
};

// The pages as the terminal sees them: connection events, the connected loop's take-over and
// channel 0. With SKOPRA_LOOP_STATS set, it logs the largest gap between two loop steps.
class TPageHub : public TPageHooks {
public:
    TPageHub(TTerm* term, TCons* cons);
    void ConnectionStarts() override;
    void ConnectionFailed() override;
    void ConnectionEnded() override;
    void TakeOver() override;
    void AddCommand(std::string_view text, bool& accepted) override;

    double WorstGapMs() const { return fWorstGapMs; }

private:
    void LogStats(bool final);

    TTerm* fTerm;
    TCons* fCons;
    bool fStats = false;
    qint64 fLastStep = 0;
    qint64 fStart = 0;
    qint64 fLastLog = 0;
    double fWorstGapMs = 0;
    double fWorstGapPeriodMs = 0;
    double fWorstStepMs = 0; // the take-over itself
    long fSteps = 0;
};

} // namespace skopra
