#include "uConsoleSheet.h"

#include "uDateText.h"
#include "uPageText.h"
#include "uTrace.h"

#include <QDate>
#include <QDir>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTextCursor>
#include <QTime>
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
}

TCons::TCons(TConsoleSheet* sheet) : fSheet(sheet) {}

TCons::~TCons() {
    if (fFile)
        std::fclose(fFile);
}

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
    FlushMemo();
}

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
    Write(std::string_view(text).substr(start));
}

void TCons::Write(std::string_view part) {
    if (part.empty())
        return;
    if (Recording && fFile) {
        std::fwrite(part.data(), 1, part.size(), fFile);
        std::fflush(fFile);
    }
    if (Active) {
        // Devices send UTF-8. A part is a whole command or a line of one, so no character is
        // split between two parts.
        const QString q = QString::fromUtf8(part.data(), qsizetype(part.size()));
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
    if (Recording && fFile) {
        std::fputc('\n', fFile);
        std::fflush(fFile);
    }
    if (Active) {
        fPending += QChar('\n');
        fLastLineLength = 0;
    }
}

void TCons::FlushMemo() {
    if (fPending.isEmpty())
        return;
    QPlainTextEdit* memo = fSheet->Memo1;
    QTextCursor c(memo->document());
    c.movePosition(QTextCursor::End);
    c.insertText(fPending); // the memo's block limit drops the first lines beyond 200
    fPending.clear();
    memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
}

void TCons::Notice(const QString& line) {
    if (fLastLineLength > 0)
        fPending += QChar('\n');
    fPending += line + QChar('\n');
    fLastLineLength = 0;
    FlushMemo();
}

void TCons::ClearMemo() {
    fPending.clear();
    fSheet->Memo1->setPlainText(QStringLiteral(" "));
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
            Recording = true;
            OpenFile();
        } else {
            CloseFile();
            Recording = false;
        }
    } else {
        Recording = on;
    }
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
    AppendNext = false;
    return true;
}

void TCons::UpdateLamps() {
    const bool connected = Terminal && Terminal->IsConnected();
    auto colour = [connected](bool on) { return on ? (connected ? clLime : clYellow) : LampOff; };
    if (SetStatusFrame1)
        SetStatusFrame1(colour(Active));
    if (SetStatusFrameConsRec)
        SetStatusFrameConsRec(colour(Recording));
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
    fFile = std::fopen(path.c_str(), AppendNext ? "ab" : "wb");
    if (!fFile) {
        SK_TRACE("File open error");
        return;
    }
    if (AppendNext)
        std::fputc('\n', fFile);
    const QString header =
        "--- " + ShortDateText(QDate::currentDate()) + " " + LongTimeText(QTime::currentTime()) + " ---\n";
    const QByteArray bytes = header.toLocal8Bit();
    std::fwrite(bytes.data(), 1, std::size_t(bytes.size()), fFile);
    std::fflush(fFile);
    FileOpen = true;
    AppendNext = true;
    SK_TRACE("File opened");
}

void TCons::CloseFile() {
    if (!FileOpen)
        return;
    Update();
    if (std::fclose(fFile) != 0)
        SK_TRACE("File close error");
    else
        SK_TRACE("File closed");
    fFile = nullptr;
    FileOpen = false;
}

} // namespace skopra
