/*
 * Shows received text on the console page and can copy it to a recording file. AddCommand queues
 * text in Buffer; Update later empties that queue, and Process, Write and NewLine sort it into two
 * pending strings, fOut for the file and fPending for the memo, which are written in one piece at
 * the end. Recording is the user's wish and FileOpen the actual state, so received text reaches
 * the file when both hold. ConnectStarted and ConnectEnded open and close the file around a
 * connection. A second path, ShowDropped, polls the ports' line framers and lists their dropped
 * lines under the memo.
 */
#include "uConsoleSheet.h"

#include "uDateText.h"
#include "uPageText.h"
#include "uPorts.h"
#include "uTrace.h"

#include <QDate>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTextCursor>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

namespace skopra {

TConsoleSheet::TConsoleSheet(QWidget* parent) : QWidget(parent) {
    setObjectName("TConsoleSheet");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setMaximumBlockCount(TCons::MaxLines);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont f("Lucida Console");
    f.setPointSize(10);
    Memo1->setFont(f);
    QPalette p = Memo1->palette();
    p.setColor(QPalette::Base, PageColor(0x202020));
    p.setColor(QPalette::Text, PageColor(0xE0E0E0));
    Memo1->setPalette(p);
    layout->addWidget(Memo1);
    LabelDropped = new QLabel(this);
    LabelDropped->setObjectName("LabelDropped");
    LabelDropped->setProperty("skopraLangSkip", true); // made from a resource string
    LabelDropped->setTextFormat(Qt::PlainText);
    LabelDropped->setWordWrap(true);
    LabelDropped->hide();
    layout->addWidget(LabelDropped);
    fDroppedTimer = new QTimer(this);
    fDroppedTimer->setInterval(500);
    connect(fDroppedTimer, &QTimer::timeout, this, &TConsoleSheet::ShowDropped);
}

// Counts once immediately, since the timer's first tick comes 500 ms later and the label would be
// out of date until then.
void TConsoleSheet::showEvent(QShowEvent*) {
    ShowDropped();
    fDroppedTimer->start();
}

void TConsoleSheet::hideEvent(QHideEvent*) { fDroppedTimer->stop(); }

void TConsoleSheet::ShowDropped() {
    QStringList lines;
    {
        // Without a Terminal the guard stays empty and locks nothing. The block ends before the
        // label is touched, so the lock is held just for reading the ports.
        std::unique_lock<std::recursive_mutex> guard;
        if (Terminal)
            guard = std::unique_lock(Terminal->Lock);
        for (TSKPort* p : TSKPort::PortList) {
            const TLineFramer* framer = p->Input.Lines();
            if (!framer || framer->DroppedLines() == 0)
                continue;
            std::string where;
            p->GetDescription(where);
            lines << PageText(uconsolesheet::sdropped)
                         .arg(QString::fromStdString(where), QString::number(framer->DroppedLines()),
                              QString::fromStdString(framer->LastBadLine()));
        }
    }
    LabelDropped->setText(lines.join('\n'));
    LabelDropped->setVisible(!lines.isEmpty());
}

TCons::TCons(TConsoleSheet* sheet) : fSheet(sheet) {}

TCons::~TCons() = default;

namespace {
// Received text goes into the recording as it came, but for control characters: those would
// let a device lay out the file as it pleases (or hide what it sent), so each is written as
// \x and two hexadecimal digits. Line breaks are split points and never reach here.
void AppendEscaped(std::string& out, std::string_view part) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const char ch : part) {
        // The cast keeps bytes from 0x80 up out of the test below where char is signed, so UTF-8
        // passes unchanged. A tab (0x09) becomes \x09 and an escape (0x1B) becomes \x1B.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += ch;
        }
    }
}
} // namespace

// Runs on reader threads, hence the atomic flags. Text arriving while both display and recording
// are off is not queued, and accepted tells the caller so.
void TCons::AddCommand(std::string_view text, bool& accepted) {
    accepted = Active.load(std::memory_order_acquire) || Recording.load(std::memory_order_acquire);
    if (accepted)
        Buffer.Push(std::string(text));
}

void TCons::Update() {
    if (!Buffer.StartRead())
        return;
    std::string text;
    while (Buffer.Next(text))
        Process(text);
    // The file comes before the memo: if the write fails, RecordFailed puts its notice behind the
    // text already pending and flushes both, and FlushMemo then finds nothing left to do.
    WriteOut();
    FlushMemo();
}

void TCons::WriteOut() {
    if (fOut.empty())
        return;
    if (FileOpen && !fFile.Write(fOut))
        RecordFailed();
    // Cleared in either case, so text that could not be written is not tried again with the next
    // batch.
    fOut.clear();
}

// The first character is the kind letter and is not shown; text with another letter is ignored. A
// break is a real CR or LF, or the two characters backslash and n. So S, ab, backslash, n, cd
// gives Write("ab"), NewLine, Write("cd").
void TCons::Process(const std::string& text) {
    if (text.empty())
        return;
    const char kind = text[0];
    if (kind != 'S' && kind != 'F' && kind != 's' && kind != 'f')
        return;
    std::size_t start = 1;
    std::size_t i = 1;
    while (i < text.size()) {
        std::size_t width = 0;
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n')
            width = 2;
        else if (text[i] == '\r' || text[i] == '\n')
            width = 1;
        if (width == 0) {
            ++i;
            continue;
        }
        Write(std::string_view(text).substr(start, i - start));
        NewLine();
        i += width;
        start = i;
    }
    // The rest gets no line break of its own, so the next command continues on the same line
    // unless it starts with a break.
    Write(std::string_view(text).substr(start));
}

void TCons::Write(std::string_view part) {
    if (part.empty())
        return;
    if (Recording && FileOpen)
        AppendEscaped(fOut, part);
    if (Active) {
        // Devices send UTF-8. A part is a whole command or a line of one, so no character is
        // split between two parts.
        const QString q = QString::fromUtf8(part.data(), qsizetype(part.size()));
        // Fills the last memo line up to MaxLineLength and then breaks it. With 4000 characters on
        // the line and 5000 arriving, 96 complete that line, 4096 fill the next and 808 begin a
        // third. The file gets no such breaks.
        for (qsizetype from = 0; from < q.size();) {
            if (fLastLineLength >= MaxLineLength) {
                fPending += QChar('\n');
                fLastLineLength = 0;
            }
            const qsizetype n = std::min<qsizetype>(q.size() - from, MaxLineLength - fLastLineLength);
            fPending += q.mid(from, n);
            fLastLineLength += int(n);
            from += n;
        }
    }
}

void TCons::NewLine() {
    if (Recording && FileOpen)
        fOut += '\n';
    if (Active) {
        fPending += QChar('\n');
        fLastLineLength = 0;
    }
}

void TCons::FlushMemo() {
    if (fPending.isEmpty())
        return;
    QPlainTextEdit* memo = fSheet->Memo1;
    // A cursor of its own on the document leaves the user's selection in the memo as it is.
    QTextCursor c(memo->document());
    c.movePosition(QTextCursor::End);
    c.insertText(fPending); // the memo's block limit drops the first lines beyond 200
    fPending.clear();
    memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
}

void TCons::Notice(const QString& line) {
    // A half-received line is ended first, so the notice never runs on from device text.
    if (fLastLineLength > 0)
        fPending += QChar('\n');
    fPending += line + QChar('\n');
    fLastLineLength = 0;
    FlushMemo();
}

void TCons::ClearMemo() {
    fPending.clear();
    fSheet->Memo1->setPlainText(QStringLiteral(" "));
    // Counts the space just written, so that a following Notice starts on a new line.
    fLastLineLength = 1;
}

void TCons::SetActive(bool on) {
    Active = on;
    UpdateLamps();
}

void TCons::SetRecording(bool on) {
    if (on == Recording)
        return;
    if (Terminal && Terminal->IsConnected()) {
        if (on) {
            // Recording is set before opening and, below, cleared after closing: UpdateLamps shows
            // a failed opening in red only while it is set, and the last Update inside CloseFile
            // writes to the file only while it is set.
            Recording = true;
            OpenFile();
        } else {
            CloseFile();
            Recording = false;
        }
    } else {
        // Without a connection just the wish is stored; ConnectStarted opens the file later.
        Recording = on;
    }
    if (!on)
        fRecordFailure.clear();
    UpdateLamps();
}

void TCons::ConnectStarted() {
    if (Recording)
        OpenFile();
    UpdateLamps();
}

void TCons::ConnectEnded() {
    if (Recording)
        CloseFile();
    UpdateLamps();
}

bool TCons::SetChosenFile(const std::string& name) {
    if (FileOpen)
        return false;
    FileName = name;
    // Makes the next OpenFile start afresh instead of adding to what is there.
    AppendNext = false;
    fRecordFailure.clear();
    UpdateLamps();
    return true;
}

void TCons::UpdateLamps() {
    const bool connected = Terminal && Terminal->IsConnected();
    // Off is grey; on is lime with a connection and yellow while waiting for one. A recording
    // failure overrides this with red.
    auto colour = [connected](bool on) { return on ? (connected ? clLime : clYellow) : LampOff; };
    if (SetStatusFrame1)
        SetStatusFrame1(colour(Active));
    const bool failed = Recording && !fRecordFailure.isEmpty();
    if (SetStatusFrameConsRec)
        SetStatusFrameConsRec(failed ? clRed : colour(Recording));
    if (SetRecordTip)
        SetRecordTip(failed ? fRecordFailure : QString());
}

std::string TCons::RecordPath() const {
    if (FileName.empty()) {
        QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (dir.isEmpty())
            dir = QDir::homePath();
        QDir().mkpath(dir);
        return QDir(dir).filePath("record.dat").toStdString();
    }
    return ResolveName ? ResolveName(FileName) : FileName;
}

void TCons::OpenFile() {
    if (FileOpen)
        return;
    const std::string path = RecordPath();
    SK_TRACE("Filename:", path);
    fRecordFailure.clear();
    if (!fFile.Open(path, !AppendNext)) {
        RecordFailed();
        return;
    }
    std::string header = AppendNext ? "\n" : "";
    header += ("--- " + ShortDateText(QDate::currentDate()) + " " + LongTimeText(QTime::currentTime()) + " ---\n")
                  .toStdString();
    FileOpen = true;
    // Later openings append, so a reconnect continues the same file, with an empty line before its
    // header.
    AppendNext = true;
    // FileOpen is already true here, so that RecordFailed can take it back if the header cannot be
    // written.
    if (!fFile.Write(header))
        RecordFailed();
}

// Recording stays switched on (the user's choice) but stops; the lamp, its tooltip and a
// console line say why.
void TCons::RecordFailed() {
    FileOpen = false;
    fOut.clear();
    fRecordFailure = fFile.FailureText(PageText);
    // The failure text may have two lines; the memo gets them as one, joined by a colon.
    Notice(LongTimeText(QTime::currentTime()) + " " + QString(fRecordFailure).replace('\n', ": "));
    UpdateLamps();
}

void TCons::CloseFile() {
    if (!FileOpen)
        return;
    // Writes what is still queued while FileOpen is true; after the closing it would miss the
    // recording.
    Update();
    fFile.Close();
    FileOpen = false;
}

} // namespace skopra
