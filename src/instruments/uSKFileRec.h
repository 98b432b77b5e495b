#pragma once
// The file recorder: while connected, every value of column 1 records one row with the current
// values of all its columns (up to 10) into a text file.
//
// Threads: the sample step runs on the reader thread inside Terminal->Lock and only appends a
// row to the row buffer; the user-interface thread writes the rows to the file at each refresh
// tick (one buffered write and one flush per tick) and opens and closes the file with the
// connection. The row buffer is the only data the two share.

#include "uBuffer.h"
#include "uRecordFile.h"
#include "uSKControls.h"

#include <array>
#include <cstdint>
#include <functional>

class QLabel;

namespace skopra {

class TEEEintrag;

namespace uskfilerec {
inline constexpr TResString srecdenom{"uskfilerec.srecdenom", "Rekorder"};
inline constexpr TResString srectitel{"uskfilerec.srectitel", "Dateirekorder"};
inline constexpr TResString srecchqty{"uskfilerec.srecchqty", "Anzahl Kanäle"};
inline constexpr TResString srecinputs{"uskfilerec.srecinputs", "Eingang Spalte"};
inline constexpr TResString srecfilename{"uskfilerec.srecfilename", "Dateiname"};
inline constexpr TResString srecnummerier{"uskfilerec.srecnummerier", "Nummerierung"};
inline constexpr TResString srecaufzeich{"uskfilerec.srecaufzeich", "Aufzeichnen"};
inline constexpr TResString sreczeitstemp{"uskfilerec.sreczeitstemp", "Zeitstempel"};
inline constexpr TResString srecfiletype{"uskfilerec.srecfiletype", "Dateiformat"};
inline constexpr TResString sreccsv{"uskfilerec.sreccsv", "csv-kompatibel"};
inline constexpr TResString sreconrun{"uskfilerec.sreconrun", "Beim Ausführen"};
inline constexpr TResString srechide{"uskfilerec.srechide", "ausblenden"};
inline constexpr TResString sreclost{"uskfilerec.sreclost", "Zeilen verloren"};
inline constexpr TResString srecdescr{
    "uskfilerec.srecdescr",
    "Schreibt eingehende Werte in Datei. Es werden sowohl numerische Werte (F) als auch Zeichenketten (S) "
    "verarbeitet. Optional können die Werte durchnummeriert werden und/oder mit einem Zeitstempel (in "
    "Sekunden) versehen werden. Nach dem Öffnen des Projekts und nach \"Werte löschen\" wird die Datei "
    "überschrieben. Ansonsten werden bei mehrmaligem Verbinden die Werte jeweils angehängt.\n"
    "Die Option \"csv-kompatibel\" ermöglicht eine Spaltentrennung beim Öffnen der Datei mit "
    "Tabellenkalkulationen."};
} // namespace uskfilerec

// A sheet of paper with a red recording dot: the recorder's picture.
class TFileRecPicture : public QWidget {
public:
    explicit TFileRecPicture(QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
};

// Columns 2 to 10. Besides the base's hand-over to the user-interface thread, each keeps the
// last value it received for the sample step, which reads it on the reader thread under the
// same Terminal->Lock that stored it.
class TSKFileRecColumn : public TSKElement {
public:
    explicit TSKFileRecColumn(QWidget* owner) : TSKElement(owner) {}
    void ReceiveNumber(double value) override;
    void ReceiveText(const std::string& text) override;

    double RxValue = 0;
    std::string RxText;
    bool RxIsNumber = false;
};

class TSKFileRec : public TSKElement {
public:
    static constexpr const char* SetName = "SKFILEREC";
    static constexpr int MaxColumns = 10;
    static constexpr const char* DefaultFileName = "record.dat";
    // Rows the buffer holds at most between two ticks, for recorders made from now on: only a
    // user-interface thread held up for long collects more; the file says how many it lacks.
    static inline int RowBufferLimit = 200000;

    explicit TSKFileRec(QWidget* owner);
    ~TSKFileRec() override;

    void ReceiveNumber(double value) override;
    void ReceiveText(const std::string& text) override;
    // While the file is open every tick writes what the reader threads collected.
    bool Pending() const override { return fOpened || TSKElement::Pending(); }
    void Refresh() override;
    void ResetValue() override { fStarted = false; }
    void ConnectNotify() override;
    void DisconnectNotify() override;
    void NameChanged() override;
    void SourceChanged() override { NameChanged(); }
    void Layout() override;
    TSKElement* Duplicate() override;
    TEEListing* GetListing() override; // built on first use
    void ShowCompileState() override;

    // index 1 to 10; others read as empty and write nothing.
    std::string ColumnSource(int index) const;
    void SetColumnSource(int index, std::string_view text);
    int ChannelQty();
    void SetChannelQty(int count);
    const std::string& FileName() const { return fFileName; }
    void SetFileName(std::string_view name);
    bool ShowName() const { return fShowName; }
    void SetShowName(bool on);
    bool ShowSource() const { return fShowSource; }
    void SetShowSource(bool on);
    bool NumberRows() const { return fNumberRows; }
    void SetNumberRows(bool on) { fNumberRows = on; }
    bool TimeStamp() const { return fTimeStamp; }
    void SetTimeStamp(bool on) { fTimeStamp = on; }
    bool CsvFormat() const { return fCsv; }
    void SetCsvFormat(bool on) { fCsv = on; }
    bool HideInRun() const { return HiddenInRun; }
    void SetHideInRun(bool on) { HiddenInRun = on; }

    // The write step: every finished row of the buffer to the file, then one flush.
    void WriteRows();
    // Column 1 and the columns 2 to the count are valid or (2 to the count) empty.
    bool AllValid() const;
    bool Opened() const { return fOpened; }
    bool Started() const { return fStarted; }
    std::uint32_t RowCounter() const { return fRowCounter; }
    // The file the next connection opens.
    std::string FilePath() const;
    // Why the last connection records nothing or stopped recording (the file on a second
    // line); empty while it records.
    const QString& RecordFailure() const { return fFailure; }
    TSKFileRecColumn* Column(int index) const { return index >= 2 && index <= MaxColumns ? fColumns[index] : nullptr; }
    QLabel* NameLabel() const { return fNameLabel; }
    QLabel* FileLabel() const { return fFileLabel; }

    static TSKElement* CreateInstance();
    static void BuildListing();
    static void BuildFileSet();
    static void Register();

    static inline TEEListing* Listing = nullptr;
    static inline TFLSet* FileSet = nullptr;
    // Milliseconds of a monotonic clock; replaceable for tests.
    static inline std::function<std::int64_t()> TickCount;

private:
    void Sample();
    void BringInLine();
    std::int64_t Now() const;
    void RecordFailed();
    void ShowRecordState();

    std::array<TSKFileRecColumn*, MaxColumns + 1> fColumns{};
    int fCount = 1;
    TKombiArrayExtendBuffer fBuffer;
    std::string fFileName = DefaultFileName;
    TRecordFile fFile;
    QString fFailure;
    std::string fOut; // the rows of one tick, written in one piece
    std::vector<std::size_t> fRowEnds;
    bool fOpened = false;
    bool fStarted = false;
    std::uint32_t fRowCounter = 0;
    std::int64_t fStartTime = 0;
    std::int64_t fRecordedTime = 0;
    // Column 1's last value, kept for the sample step like the other columns'.
    double fRxValue = 0;
    std::string fRxText;
    bool fRxIsNumber = false;
    bool fShowName = true;
    bool fShowSource = true;
    bool fNumberRows = true;
    bool fTimeStamp = false;
    bool fCsv = false;
    std::string fLine; // the write step's line, kept to reuse its storage
    QLabel* fNameLabel = nullptr;
    QLabel* fFileLabel = nullptr;
    TFileRecPicture* fPicture = nullptr;

    static inline std::array<TEEEintrag*, MaxColumns + 1> ColumnRows{};
    static inline std::array<TFLEintrag*, MaxColumns + 1> ColumnKeys{};
};

} // namespace skopra
