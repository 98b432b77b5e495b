/*
 * Moves received characters and decoded commands from the threads that produce them to the
 * terminal page, and serves the terminal and console pages from the connected loop. Producers push
 * into two buffers and raise NewData; TPageHub::TakeOver calls Update, which drains the buffers
 * into the character box and the command table. Busy closes this path while Clear empties the
 * display. A change of port detaches the terminal, waits, and then attaches the chosen port. The
 * hub also measures the time between loop steps and can log it.
 */
#include "uTermSheet.h"

#include "uConsoleSheet.h"
#include "uPageText.h"
#include "uTermBox.h"
#include "uTrace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace skopra {

namespace utermsheet {
inline constexpr TResString scommands{"utermsheet.scommands", "Gefilterte Befehle"};
inline constexpr TResString sdelivered{"utermsheet.sdelivered", "verarbeitet"};
} // namespace utermsheet

TTerminalSheet::TTerminalSheet(QWidget* parent) : QWidget(parent) {
    setObjectName("TTerminalSheet");
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    TermBox = new TTermBox(this);
    LabelCommands = new QLabel(PageText(utermsheet::scommands), this);
    LabelDelivered = new QLabel(PageText(utermsheet::sdelivered), this);
    CommandList = new QTableWidget(1, 2, this);
    CommandList->setObjectName("CommandList");
    CommandList->horizontalHeader()->hide();
    CommandList->verticalHeader()->hide();
    CommandList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CommandList->setSelectionMode(QAbstractItemView::NoSelection);
    CommandList->setColumnWidth(0, 250);
    CommandList->setColumnWidth(1, 70);
    CommandList->verticalHeader()->setDefaultSectionSize(20);
    // The columns take 320 pixels and 22 more make 342; with this width fixed, extra room goes to
    // TermBox in the stretched column 0.
    CommandList->setFixedWidth(250 + 70 + 22);
    auto* labels = new QHBoxLayout;
    labels->addWidget(LabelCommands, 1);
    labels->addWidget(LabelDelivered);
    grid->addWidget(TermBox, 0, 0, 2, 1);
    grid->addLayout(labels, 0, 1);
    grid->addWidget(CommandList, 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(1, 1);
}

void TTerminalSheet::LangUpdate() {
    LabelCommands->setText(PageText(utermsheet::scommands));
    LabelDelivered->setText(PageText(utermsheet::sdelivered));
}

TTerm::TTerm(TTerminalSheet* sheet) : fSheet(sheet) { fRows.emplace_back(QString(), false); }

// Characters arriving while Busy is set are dropped, not kept for later. NewData is raised after
// the push, so whoever sees the flag also finds the characters.
void TTerm::AddChars(const char* chars, std::size_t count) {
    if (Busy.load(std::memory_order_acquire) || count == 0)
        return;
    CharBuffer.Push(chars, int(count));
    NewData.store(true, std::memory_order_release);
}

// A command may be decoded on another thread than the one that showed its characters, and
// after them: it marks new data too, or it would wait for the next characters to be listed.
void TTerm::AddCommand(const std::string& text, bool delivered) {
    CommandBuffer.Push(text, delivered);
    NewData.store(true, std::memory_order_release);
}

void TTerm::Update() {
    if (!NewData.load(std::memory_order_acquire) || Busy.load(std::memory_order_acquire))
        return;
    // Lowered before the buffers are drained: a push during the reading raises it again for the
    // next pass. Lowering it afterwards could erase that signal and leave the data waiting.
    NewData.store(false, std::memory_order_release);
    if (CharBuffer.StartRead()) {
        std::string block;
        char c;
        while (CharBuffer.Next(c))
            block += c;
        fSheet->TermBox->AddChars(block.data(), int(block.size()));
    }
    if (CommandBuffer.StartRead()) {
        TStringBool item;
        while (CommandBuffer.Next(item))
            AddCommandRow(item.Text, item.Mark);
        ShowCommandRows();
    }
}

void TTerm::AddCommandRow(const std::string& text, bool delivered) {
    if (text.empty() || Busy.load(std::memory_order_acquire))
        return;
    ++CommandCount;
    // The deque starts with one empty row, so 50 commands fill it to 51. The 51st drops the empty
    // row and the 52nd drops command 1, while the shown numbers keep counting.
    if (int(fRows.size()) >= MaxCommandRows)
        fRows.pop_front();
    fRows.emplace_back(QString::number(CommandCount) + " | " + QString::fromUtf8(text.data(), qsizetype(text.size())),
                       delivered);
}

void TTerm::ShowCommandRows() {
    QTableWidget* list = fSheet->CommandList;
    list->setUpdatesEnabled(false);
    list->setRowCount(int(fRows.size()));
    for (int r = 0; r < int(fRows.size()); ++r) {
        const auto& [text, delivered] = fRows[std::size_t(r)];
        for (int col = 0; col < 2; ++col) {
            // Each cell's item is made once, owned by the table and then reused; rows move up by
            // rewriting the texts.
            QTableWidgetItem* item = list->item(r, col);
            if (!item) {
                item = new QTableWidgetItem;
                list->setItem(r, col, item);
            }
            item->setText(col == 0 ? text : (delivered ? QStringLiteral("x") : QString()));
        }
    }
    list->setUpdatesEnabled(true);
    list->scrollToBottom();
}

// Blocks the user-interface thread for SwitchDelayMs. Busy comes first, so that Update does
// nothing if processEvents leads to it, and the pause gives a push already past the Busy check
// time to end. The rows and the table then both return to one empty row.
void TTerm::Clear() {
    Busy.store(true, std::memory_order_release);
    QCoreApplication::processEvents();
    QThread::msleep(SwitchDelayMs);
    fSheet->TermBox->Clear();
    fRows.clear();
    fRows.emplace_back(QString(), false);
    fSheet->CommandList->clearContents();
    fSheet->CommandList->setRowCount(1);
    CommandCount = 0;
    Busy.store(false, std::memory_order_release);
}

void TTerm::UpdateLamp() {
    if (!SetStatusFrame)
        return;
    const bool connected = Terminal && Terminal->IsConnected();
    SetStatusFrame(Active ? (connected ? clLime : clYellow) : LampOff);
}

void TTerm::FillPortChoice() {
    if (ComboPortChoice) {
        // Refilling changes the current index; without the blocker, a handler such as
        // ComboPortChoiceChange could overwrite SelectedPortIndex and clear the page.
        const QSignalBlocker block(ComboPortChoice);
        ComboPortChoice->clear();
        std::string description;
        for (std::size_t i = 0; i < TSKPort::PortList.size(); ++i) {
            TSKPort::PortList[i]->GetDescription(description);
            ComboPortChoice->addItem(QString::number(i + 1) + ": " + QString::fromStdString(description));
        }
    }
    // The list may be shorter than when the choice was made: index 3 with two ports left falls
    // back to 0.
    if (SelectedPortIndex >= int(TSKPort::PortList.size()) || SelectedPortIndex < 0)
        SelectedPortIndex = 0;
    if (ComboPortChoice) {
        const QSignalBlocker block(ComboPortChoice);
        ComboPortChoice->setCurrentIndex(SelectedPortIndex);
    }
    ApplyChoice();
}

void TTerm::ApplyChoice() {
    if (CheckBox1)
        Active = CheckBox1->isChecked();
    UpdateLamp();
    // SetTerminalPort counts from 1 and takes 0 for none, so index 2 is passed as 3. Detaching and
    // waiting first keeps a block still being read from the old port apart from the new port's
    // characters.
    TSKPort::SetTerminalPort(0);
    QThread::msleep(SwitchDelayMs);
    if (Active)
        TSKPort::SetTerminalPort(SelectedPortIndex + 1);
}

void TTerm::ComboPortChoiceChange(int index) {
    // A combo box without a selection reports -1, which becomes the first port.
    SelectedPortIndex = index < 0 ? 0 : index;
    ApplyChoice();
    Clear();
}

namespace {
qint64 NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

TPageHub::TPageHub(TTerm* term, TCons* cons) : fTerm(term), fCons(cons) {
    const char* env = std::getenv("SKOPRA_LOOP_STATS");
    // Off when the variable is unset, empty or begins with 0: "1" turns the log on, "01" does not.
    fStats = env && *env && *env != '0';
}

void TPageHub::ConnectionStarts() {
    if (fTerm)
        fTerm->UpdateLamp();
    if (fCons)
        fCons->ConnectStarted();
    // All three times start together, so the first periodic line comes no earlier than ten seconds
    // after this.
    fStart = fLastLog = fLastStep = NowNs();
    fWorstGapMs = fWorstGapPeriodMs = fWorstStepMs = 0;
    fSteps = 0;
}

void TPageHub::ConnectionFailed() {
    if (fTerm)
        fTerm->UpdateLamp();
}

void TPageHub::ConnectionEnded() {
    if (fTerm)
        fTerm->UpdateLamp();
    if (fCons)
        fCons->ConnectEnded();
    if (fStats && fSteps > 0)
        LogStats(true);
}

void TPageHub::TakeOver() {
    const qint64 now = NowNs();
    // The first step has no predecessor and gives no gap. Later differences are nanoseconds:
    // 25,000,000 / 1e6 gives 25 ms.
    if (fSteps > 0) {
        const double gap = double(now - fLastStep) / 1e6;
        fWorstGapMs = std::max(fWorstGapMs, gap);
        fWorstGapPeriodMs = std::max(fWorstGapPeriodMs, gap);
    }
    ++fSteps;
    fLastStep = now;
    if (fTerm && fTerm->Active)
        fTerm->Update();
    if (fCons && (fCons->Active || fCons->Recording))
        fCons->Update();
    fWorstStepMs = std::max(fWorstStepMs, double(NowNs() - now) / 1e6);
    if (fStats && fLastStep - fLastLog >= 10'000'000'000LL)
        LogStats(false);
}

void TPageHub::LogStats(bool final) {
    // Gaps run from the start of one step to the start of the next: the loop's own work, the
    // painting and every other event in between; 10 ms is the loop's interval.
    std::fprintf(stderr,
                 "loop-stats %s t=%.1fs steps=%ld worst-gap-ms=%.1f period-worst-gap-ms=%.1f worst-take-over-ms=%.1f\n",
                 final ? "end" : "run", double(fLastStep - fStart) / 1e9, fSteps, fWorstGapMs, fWorstGapPeriodMs,
                 fWorstStepMs);
    std::fflush(stderr);
    // Only the period's worst gap starts again here; the other two maxima last until the next
    // ConnectionStarts.
    fLastLog = fLastStep;
    fWorstGapPeriodMs = 0;
}

void TPageHub::AddCommand(std::string_view text, bool& accepted) {
    accepted = false;
    if (fCons)
        fCons->AddCommand(text, accepted);
}

} // namespace skopra
