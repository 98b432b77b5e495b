#pragma once
// The console page: texts and numbers received on channel 0, line by line, optionally recorded
// to a text file. AddCommand runs on reader threads (through the decoder) and only pushes into
// the buffer; everything else runs on the user-interface thread.

#include "uBuffer.h"
#include "uRecordFile.h"
#include "uTerminal.h"

#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

class QLabel;
class QPlainTextEdit;
class QTimer;

namespace skopra {

namespace uconsolesheet {
inline constexpr TResString sdropped{"uconsolesheet.sdropped", "%1: %2 Zeilen verworfen (zu lang oder kein Text), zuletzt: %3"};
} // namespace uconsolesheet

class TConsoleSheet : public QWidget {
    Q_OBJECT
public:
    explicit TConsoleSheet(QWidget* parent = nullptr);
    QPlainTextEdit* Memo1;
    // Lines an interface reading CSV or name:value lines dropped (too long, not text): how
    // many, and the last of them cut short. Hidden while there are none.
    QLabel* LabelDropped;
    // Shows the counts of now (also run by a timer while the page is shown).
    void ShowDropped();

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QTimer* fDroppedTimer;
};

class TCons {
public:
    static constexpr int MaxLines = 200;
    // A device that never ends its lines would otherwise grow the last memo line for ever;
    // the memo (not the file) breaks such a line here.
    static constexpr int MaxLineLength = 4096;
    static constexpr TColor LampOff = 0xB4B4B4;

    explicit TCons(TConsoleSheet* sheet);
    ~TCons();

    std::atomic<bool> Active{true};
    std::atomic<bool> Recording{false};
    std::string FileName = "ConsoleLog.txt";
    TStringBuffer Buffer{100};
    bool FileOpen = false;
    bool AppendNext = false;

    // Lamps of the ribbon; the recording file's full name for a stored (relative) name.
    std::function<void(TColor)> SetStatusFrame1, SetStatusFrameConsRec;
    // The recording lamp's tooltip: why recording is not happening, or empty.
    std::function<void(const QString&)> SetRecordTip;
    std::function<std::string(const std::string&)> ResolveName;

    // Reader threads (channel 0 of the decoder): Text begins with the kind letter.
    void AddCommand(std::string_view text, bool& accepted);

    void Update();
    void SetActive(bool on);
    void SetRecording(bool on);
    void ConnectStarted();
    void ConnectEnded();
    void ClearMemo();
    // A line of the program's own (not received, not recorded), on a line of its own.
    void Notice(const QString& line);
    // A file chosen by the user: the next opening starts a new file. False while recording.
    bool SetChosenFile(const std::string& name);
    void UpdateLamps();

    // The file actually written: FileName made absolute, or record.dat in the data folder.
    std::string RecordPath() const;
    TConsoleSheet* Sheet() const { return fSheet; }
    // Why recording is switched on but not happening (with the file on a second line); empty
    // while it runs or is off.
    const QString& RecordFailure() const { return fRecordFailure; }

private:
    void Process(const std::string& text);
    void Write(std::string_view part);
    void NewLine();
    void FlushMemo();
    void OpenFile();
    void CloseFile();
    void WriteOut();
    void RecordFailed();

    TConsoleSheet* fSheet;
    TRecordFile fFile;
    std::string fOut; // recorded text of one Update, written at its end in one piece
    QString fRecordFailure;
    QString fPending;       // text for the memo's last line, written at the end of Update
    int fLastLineLength = 0; // characters on the memo's last line
};

} // namespace skopra
