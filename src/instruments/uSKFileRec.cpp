/*
 * Records received values as rows of a text file. Each value arriving for column 1 samples the
 * last values of the counted columns into a row buffer, and the refresh tick formats the buffered
 * rows and writes them in one piece. ConnectNotify opens the file and settles the start time and
 * fOpened, which gates both sampling and writing; DisconnectNotify writes what is left and closes.
 * A failed open or write ends in RecordFailed, which stops the sampling and shows the reason. The
 * property page and the file set at the end work through the same getters and setters.
 */
#include "uSKFileRec.h"

#include "uDateText.h"
#include "uReplayFile.h"
#include "uReplayPort.h"
#include "uSKPageRows.h"

#include <QDate>
#include <QLabel>
#include <QPainter>
#include <QTime>

#include <algorithm>
#include <chrono>

namespace skopra {

namespace {
constexpr int LabelHeight = 20;
// Rows the buffer grows by; a tick at a high rate collects thousands.
constexpr int RowBufferStep = 1000;

// "0.00" with the locale's decimal separator.
int FormatSeconds(double seconds, char* buf, std::size_t size) {
    // Two decimals at most: 1234 ms reach this as 1.234 and come out as "1.23", or as "1,23" where
    // the separator is a comma.
    int n = std::snprintf(buf, size, "%.2f", seconds);
    // snprintf returns the length it would have needed, so a result of size or more means a cut
    // text. With 0 the caller appends nothing.
    if (n < 0 || std::size_t(n) >= size)
        return 0;
    for (int i = 0; i < n; ++i)
        if (buf[i] == '.')
            buf[i] = FormatSettings.DecimalSeparator;
    return n;
}

// A received text may hold CR or LF (the framer keeps them); written bare they would break
// the row in two for every reader of the file. Such a text is quoted as CSV quotes a field.
void AppendText(std::string& line, const std::string& text) {
    if (text.find_first_of("\r\n") == std::string::npos) {
        line += text;
        return;
    }
    // A quote inside the text is doubled so that a CSV reader does not take it for the closing
    // one: a"b, a line feed and c become "a""b, the line feed and c".
    line += '"';
    for (char c : text) {
        if (c == '"')
            line += '"';
        line += c;
    }
    line += '"';
}

} // namespace

TFileRecPicture::TFileRecPicture(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

void TFileRecPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    // A sheet with a folded corner and lines of text, and the red dot of a recording.
    const double sheetW = 0.6 * w, fold = 0.25 * sheetW;
    QPolygonF sheet{QPointF(1, 1), QPointF(sheetW - fold, 1), QPointF(sheetW, 1 + fold), QPointF(sheetW, h - 1),
                    QPointF(1, h - 1)};
    p.setPen(QPen(QColor(0x34, 0x49, 0x5E), 1));
    p.setBrush(Qt::white);
    p.drawPolygon(sheet);
    // In the 24 by 20 box set by the constructor this draws three lines, at y = 8, 12 and 16; the
    // next one, at 20, would leave the sheet.
    for (double y = 0.4 * h; y < h - 3; y += 0.2 * h)
        p.drawLine(QPointF(3, y), QPointF(sheetW - 3, y));
    // For 24 by 20 the radius is 0.22 * 20 + 1 = 5.4 and the centre lies at (17.6, 13.6), which
    // keeps the dot one unit off the right and bottom edges.
    const double r = 0.22 * std::min(w, h) + 1;
    p.setBrush(QColor(0xD0, 0x30, 0x30));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(w - r - 1, h - r - 1), r, r);
}

// Stores the value for the next sample and then lets the base do its part. The text of an earlier
// value stays in RxText; RxIsNumber alone decides which of the two counts.
void TSKFileRecColumn::ReceiveNumber(double value) {
    RxValue = value;
    RxIsNumber = true;
    TSKElement::ReceiveNumber(value);
}

void TSKFileRecColumn::ReceiveText(const std::string& text) {
    RxText = text;
    RxIsNumber = false;
    TSKElement::ReceiveText(text);
}

TSKFileRec::TSKFileRec(QWidget* owner) : TSKElement(owner), fBuffer(RowBufferStep) {
    TypeName = "SKFileRec";
    ChannelRole = crFormulaText;
    SKFileLoadSet = FileSet;
    resize(120, 40);
    fNameLabel = NewLineLabel(this, "NameLabel", 28, 0);
    fFileLabel = NewLineLabel(this, "FileLabel", 3, 20);
    fPicture = new TFileRecPicture(this);
    fPicture->setObjectName("Picture");
    fPicture->setGeometry(0, 0, 24, 20);
    // All columns are made once, whatever the count is, so that changing the count neither creates
    // nor frees elements. Their channels stay unregistered until SetChannelQty takes them in.
    // Entries 0 and 1 of fColumns stay null, as column 1 is the recorder itself.
    for (int i = 2; i <= MaxColumns; ++i) {
        auto* c = new TSKFileRecColumn(this);
        c->Attached = true;
        c->Refreshable = false;
        c->ChannelRole = crFormulaText;
        c->TypeName = "SKFileRecCH" + std::to_string(i);
        c->RegisterChannels = false;
        c->hide();
        fColumns[i] = c;
    }
    // One slot more than there are columns, because slot 0 of each row holds the time.
    fBuffer.SetWidth(fCount + 1);
    fBuffer.SetLimit(RowBufferLimit);
    SetFrameWidth(4);
    Frame->BrushColor = clSilver;
    Refreshable = true;
    NotifyConnection = true;
    HiddenInRun = true;
    SetDenom(EERS(uskfilerec::srecdenom).toStdString());
    // SetFileName writes to fFileLabel, so the labels have to exist by now.
    SetFileName(DefaultFileName);
    Resized();
}

TSKFileRec::~TSKFileRec() { FreeAttached(); }

// Milliseconds from a steady clock, so setting the system time does not bend the time stamps. Only
// differences between two results have a meaning.
std::int64_t TSKFileRec::Now() const {
    if (TickCount)
        return TickCount();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The value is stored before Sample runs, so that the row holds the very value that triggered it
// and not the one before.
void TSKFileRec::ReceiveNumber(double value) {
    fRxValue = value;
    fRxIsNumber = true;
    Sample();
    TSKElement::ReceiveNumber(value);
}

void TSKFileRec::ReceiveText(const std::string& text) {
    fRxText = text;
    fRxIsNumber = false;
    Sample();
    TSKElement::ReceiveText(text);
}

// Reader thread, inside Terminal->Lock. The row goes in before the value is marked pending,
// so a tick that sees the mark also finds the row.
void TSKFileRec::Sample() {
    // FormulaValid stands for all counted columns here, since ConnectNotify overwrites it with
    // AllValid. One column with a faulty formula therefore keeps every row from being recorded.
    if (!FormulaValid || !fOpened)
        return;
    // Keeps the slot index inside the row: a width of 4 leaves room for columns 1 to 3, whatever
    // fCount says.
    const int count = std::min(fCount, fBuffer.Width() - 1);
    fBuffer.BeginItem();
    fBuffer.SetNumber(0, double(Now() - fStartTime));
    for (int i = 1; i <= count; ++i) {
        const TSKElement* e = i == 1 ? static_cast<const TSKElement*>(this) : fColumns[i];
        const bool isNumber = i == 1 ? fRxIsNumber : fColumns[i]->RxIsNumber;
        // A column without a formula gives an empty field and not a leftover value. One that has
        // received nothing yet does so too, since its flag starts as false and its text as empty.
        if (e->Source().empty())
            fBuffer.SetText(i, std::string());
        else if (isNumber)
            fBuffer.SetNumber(i, i == 1 ? fRxValue : fColumns[i]->RxValue);
        else
            fBuffer.SetText(i, i == 1 ? fRxText : fColumns[i]->RxText);
    }
    fBuffer.EndItem();
}

void TSKFileRec::Refresh() {
    TSKElement::Refresh();
    WriteRows();
}

void TSKFileRec::WriteRows() {
    if (!fOpened)
        return;
    if (!fBuffer.StartRead())
        return;
    const char sep = fCsv ? ';' : ' ';
    const int count = std::min(fCount, fBuffer.Width() - 1);
    char buf[48];
    fOut.clear();
    fRowEnds.clear();
    // Kept for the failure path below, which has to count again from the state before this batch.
    const std::uint32_t counted = fRowCounter;
    while (fBuffer.Next()) {
        ++fRowCounter;
        fLine.clear();
        if (fNumberRows) {
            fLine += std::to_string(fRowCounter);
            fLine += sep;
        }
        if (fTimeStamp) {
            // The formatter fills buf while the arguments are evaluated, which is done before
            // append reads it. 1500 ms are written as "1.50" with a point as separator.
            fLine.append(buf, std::size_t(FormatSeconds(fBuffer.GetNumber(0) / 1000.0, buf, sizeof buf)));
            fLine += sep;
        }
        for (int i = 1; i <= count; ++i) {
            if (fBuffer.IsNumber(i))
                fLine.append(buf, std::size_t(FloatToChars(fBuffer.GetNumber(i), buf, FormatSettings.DecimalSeparator)));
            else
                AppendText(fLine, fBuffer.GetText(i));
            fLine += sep;
        }
        // Each field has left a separator behind it, and the last one turns into the line end:
        // "7;2,5;ab;" becomes "7;2,5;ab" and a newline.
        if (!fLine.empty())
            fLine.back() = '\n';
        else
            fLine = "\n";
        fOut += fLine;
        // The size after each row is the offset of its end within fOut. It lets the failure path
        // tell whole rows from a torn one.
        fRowEnds.push_back(fOut.size());
    }
    // After row 200 with 50 rows lost the counter stands at 250, and the next row is numbered 251.
    if (const std::int64_t lost = fBuffer.TakeDropped(); lost > 0) {
        // The numbering goes on after the gap, so that it shows there too.
        fRowCounter += std::uint32_t(lost);
        fOut += "--- " + std::to_string(lost) + " " + EERS(uskfilerec::sreclost).toStdString() + " ---\n";
        fRowEnds.push_back(fOut.size());
    }
    if (fOut.empty() || fFile.Write(fOut, fRowEnds))
        return;
    // Freezes the time reached, so that an appending connection goes on from here. For the
    // counter, row ends of 10, 20 and 30 with 20 bytes kept let upper_bound stop behind the second
    // entry, which counts two rows.
    fRecordedTime = Now() - fStartTime;
    // The file ends at its last whole row; an appending connection numbers on from there.
    fRowCounter = counted + std::uint32_t(std::upper_bound(fRowEnds.begin(), fRowEnds.end(), fFile.Kept()) -
                                          fRowEnds.begin());
    RecordFailed();
}

// The directory and the default name are joined without a separator, so SKProjectDir has to return
// a path that ends in one. Without that function the bare name is used.
std::string TSKFileRec::FilePath() const {
    if (fFileName.empty())
        return (SKProjectDir ? SKProjectDir() : std::string()) + DefaultFileName;
    return SKFilePath(fFileName);
}

void TSKFileRec::ConnectNotify() {
    // Rows left over from an earlier connection carry times of that connection and must not get
    // into this one.
    fBuffer.Clear();
    fFile.Close();
    // fStarted is set only once a file was opened and its head written, and ResetValue clears it.
    // Until then each attempt starts the file anew; afterwards connections append and keep the
    // count and the time going.
    const bool append = fStarted;
    bool ok = fFile.Open(FilePath(), !append);
    if (ok) {
        std::string head;
        // Spreadsheet programs look for the separator hint in the first line only, so it goes in
        // front of the date line and is left out when appending.
        if (!append && fCsv)
            head = "sep=;\n";
        head += "--- " + ShortDateText(QDate::currentDate()).toStdString() + " " +
                LongTimeText(QTime::currentTime()).toStdString() + " ---\n";
        // A head that cannot be written counts as a failed opening.
        ok = fFile.Write(head);
    }
    {
        // The reader threads already run: the state they read changes under their lock.
        std::unique_lock<std::recursive_mutex> guard;
        // Without a terminal the guard stays empty and holds nothing.
        if (Terminal)
            guard = std::unique_lock(Terminal->Lock);
        // The sample step runs only for a recorder whose every column formula compiled,
        // whether or not the compile state was shown before connecting.
        FormulaValid = AllValid();
        // fOpened and the start time change under one lock, so Sample cannot run between them and
        // stamp a row with the old start.
        fOpened = ok;
        if (ok) {
            if (append) {
                // Shifts the start back by the time already recorded: at 90000 ms with 5000 ms
                // recorded it becomes 85000, and new rows go on from 5.00 s.
                fStartTime = Now() - fRecordedTime;
            } else {
                fStarted = true;
                fRowCounter = 0;
                fRecordedTime = 0;
                fStartTime = Now();
            }
        }
    }
    if (ok) {
        fFailure.clear();
        ShowRecordState();
    } else {
        RecordFailed();
    }
}

// Not recording is shown, not kept quiet: a red frame with the reason as its tooltip (the
// recorder shows itself for it, even where it is hidden in run mode) and a console line.
void TSKFileRec::RecordFailed() {
    {
        std::unique_lock<std::recursive_mutex> guard;
        if (Terminal)
            guard = std::unique_lock(Terminal->Lock);
        // From here on Sample adds no rows. The lock makes sure that none is halfway through
        // seeing the file as open.
        fOpened = false;
    }
    // The failure text is fetched after closing, so TRecordFile has to keep its reason beyond
    // Close.
    fFile.Close();
    fFailure = fFile.FailureText(EERS);
    ShowRecordState();
    if (RecordNotice)
        RecordNotice(Denom().empty() ? fFailure : QString::fromStdString(Denom()) + ": " + fFailure);
}

void TSKFileRec::ShowRecordState() {
    if (fFailure.isEmpty()) {
        // Only a red frame is taken back, so that another colour set by ShowCompileState stays. A
        // recorder hidden in run mode disappears again, unless editing or the compile state needs
        // it visible.
        if (Frame->PenColor == clRed) {
            HideCompileState();
            if (HiddenInRun && !EditModeOn && !CompileStateShown)
                hide();
        }
        return;
    }
    Frame->PenColor = clRed;
    Frame->update();
    setToolTip(fFailure);
    show();
}

void TSKFileRec::DisconnectNotify() {
    // Also called when connecting failed; only a file that was open has time to account for.
    if (!fOpened)
        return;
    // Writes the rows collected since the last tick; closing first would lose them.
    WriteRows();
    // The last write may have failed. RecordFailed has then closed the file, and WriteRows has set
    // the recorded time, which must not be overwritten.
    if (!fOpened)
        return;
    fRecordedTime = Now() - fStartTime;
    fOpened = false;
    fFile.Close();
}

// The label joins name and formula: a name N with a source A gives "N=A", the source alone "=A",
// the name alone "N", and neither an empty label.
void TSKFileRec::NameChanged() {
    const bool name = fShowName && !Denom().empty();
    const bool source = fShowSource && !Source().empty();
    std::string text;
    if (name && source)
        text = Denom() + "=" + Source();
    else if (name)
        text = Denom();
    else if (source)
        text = "=" + Source();
    fNameLabel->setText(QString::fromStdString(text));
}

void TSKFileRec::Layout() {
    const int w = std::max(0, width() - 3);
    fNameLabel->resize(w, LabelHeight);
    fFileLabel->resize(w, LabelHeight);
}

TSKElement* TSKFileRec::Duplicate() { return DuplicateInto(CreateInstance()); }

bool TSKFileRec::AllValid() const {
    if (!FormulaValid)
        return false;
    for (int i = 2; i <= fCount; ++i)
        if (!fColumns[i]->FormulaValid && !fColumns[i]->Source().empty())
            return false;
    return true;
}

void TSKFileRec::ShowCompileState() {
    if (Attached)
        return;
    bool allEmpty = Source().empty();
    for (int i = 2; i <= fCount; ++i)
        allEmpty = allEmpty && fColumns[i]->Source().empty();
    // The joint result goes into the recorder's own flag, which is the one Sample tests. Columns
    // beyond the count have no say in it or in the colour.
    FormulaValid = AllValid();
    Frame->PenColor = allEmpty ? clCompileEmpty : FormulaValid ? clCompileValid : clCompileInvalid;
    Frame->update();
    std::vector<const TSKElement*> parts{this};
    for (int i = 2; i <= fCount; ++i)
        parts.push_back(fColumns[i]);
    ShowFormulaErrors(parts);
}

std::string TSKFileRec::ColumnSource(int index) const {
    if (index == 1)
        return Source();
    if (index >= 2 && index <= MaxColumns)
        return fColumns[index]->Source();
    return {};
}

void TSKFileRec::SetColumnSource(int index, std::string_view text) {
    if (index == 1)
        SetSource(text);
    else if (index >= 2 && index <= MaxColumns)
        fColumns[index]->SetSource(text);
}

// Reading the count also adjusts the page rows and file keys. They are static and shared by all
// recorders, so they have to be fitted to whichever one is being read.
int TSKFileRec::ChannelQty() {
    BringInLine();
    return fCount;
}

void TSKFileRec::SetChannelQty(int count) {
    // Out of range counts are pulled in: 0 becomes 1 and 15 becomes 10.
    count = std::clamp(count, 1, MaxColumns);
    if (count == fCount)
        return;
    fCount = count;
    // Columns beyond the count keep their formula but no longer register channels, so raising the
    // count again brings the formula back.
    for (int i = 2; i <= MaxColumns; ++i)
        fColumns[i]->RegisterChannels = i <= fCount;
    // The buffer width has to follow the count, or Sample and WriteRows would cut the row to the
    // old number of columns.
    fBuffer.SetWidth(fCount + 1);
    BringInLine();
}

void TSKFileRec::BringInLine() { ShowCountedRows(ColumnRows, ColumnKeys, 2, fCount, Listing); }

void TSKFileRec::SetFileName(std::string_view name) {
    fFileName = std::string(name);
    const QString text = QString::fromStdString(fFileName);
    fFileLabel->setText(text);
    // A long name shows its end.
    const bool wide = fFileLabel->fontMetrics().horizontalAdvance(text) > width() - 3;
    fFileLabel->setAlignment((wide ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    FitEditComp();
}

void TSKFileRec::SetShowName(bool on) {
    fShowName = on;
    NameChanged();
    FitEditComp();
}

void TSKFileRec::SetShowSource(bool on) {
    fShowSource = on;
    NameChanged();
    FitEditComp();
}

TSKElement* TSKFileRec::CreateInstance() { return new TSKFileRec(CurrentSheet); }

void TSKFileRec::BuildListing() {
    using C = TSKFileRec;
    using A = TEEAccess<C, TSKElement>;
    using namespace uskcontrols;
    using namespace uskfilerec;
    BeginListing(Listing);
    AddTitel(EERS(srectitel));
    AddLinie();
    AddNameRow<C>();
    AddLinie();
    AddIntFeld(EERS(srecchqty), A::Get<int>([](C& c) { return c.ChannelQty(); }),
               A::Set<int>([](C& c, int v) { c.SetChannelQty(v); }));
    AddEingangUAuswahl(A::Get<std::string>([](C& c) { return c.Source(); }),
                       A::Set<std::string>([](C& c, const std::string& v) { c.SetSource(v); }),
                       A::Get<bool>([](C& c) { return c.ShowSource(); }),
                       A::Set<bool>([](C& c, bool v) { c.SetShowSource(v); }));
    for (int i = 2; i <= MaxColumns; ++i) {
        // The accessors capture nothing and take the column from CurrentIndex, so one pair serves
        // all nine rows. The Index set below tells each row which column it stands for.
        TEEEEingang* row = AddEingang(A::Get<std::string>([](C& c) { return c.ColumnSource(CurrentIndex); }),
                                      A::Set<std::string>([](C& c, const std::string& v) {
                                          c.SetColumnSource(CurrentIndex, v);
                                      }));
        if (!row)
            continue;
        row->Label->setText(EERS(srecinputs) + " " + QString::number(i));
        row->Indexed = true;
        row->Index = i;
        ColumnRows[i] = row;
    }
    AddLinie();
    AddPlaceRows<C>();
    AddLinie();
    AddDateiauswahl(EERS(srecfilename), A::Get<std::string>([](C& c) { return c.FileName(); }),
                    A::Set<std::string>([](C& c, const std::string& v) { c.SetFileName(v); }));
    AddLinie();
    AddAuswahlFeld(EERS(srecnummerier), EERS(srecaufzeich), A::Get<bool>([](C& c) { return c.NumberRows(); }),
                   A::Set<bool>([](C& c, bool v) { c.SetNumberRows(v); }));
    AddAuswahlFeld(EERS(sreczeitstemp), EERS(srecaufzeich), A::Get<bool>([](C& c) { return c.TimeStamp(); }),
                   A::Set<bool>([](C& c, bool v) { c.SetTimeStamp(v); }));
    AddLinie();
    AddAuswahlFeld(EERS(srecfiletype), EERS(sreccsv), A::Get<bool>([](C& c) { return c.CsvFormat(); }),
                   A::Set<bool>([](C& c, bool v) { c.SetCsvFormat(v); }));
    AddLinie();
    AddAuswahlFeld(EERS(sreconrun), EERS(srechide), A::Get<bool>([](C& c) { return c.HideInRun(); }),
                   A::Set<bool>([](C& c, bool v) { c.SetHideInRun(v); }));
    AddLinie();
    AddBeschreibung(EERS(srecdescr), 200);
    AddLinie();
    EndListing();
}

void TSKFileRec::BuildFileSet() {
    using C = TSKFileRec;
    TSKSetBuilder<C> b(NewInstrumentSet<C>());
    skentries::Denom(b);
    b.Integer("channelQty", [](C& c) { return c.ChannelQty(); }, [](C& c, int v) { c.SetChannelQty(v); });
    skentries::Source(b);
    for (int i = 2; i <= MaxColumns; ++i) {
        TFLEString& e = b.String(
            "source" + std::to_string(i), [](C& c) { return c.ColumnSource(CurrentIndex); },
            [](C& c, const std::string& v) { c.SetColumnSource(CurrentIndex, v); }, i);
        // Starts as not saved; BringInLine hands the key on together with the count of the
        // recorder at hand.
        e.SaveFlag = false;
        ColumnKeys[i] = &e;
    }
    skentries::ShowDenom(b);
    skentries::ShowSource(b);
    skentries::Position(b);
    skentries::Size(b);
    b.String("file", [](C& c) { return c.FileName(); }, [](C& c, const std::string& v) { c.SetFileName(v); });
    b.Bool("ordinal", [](C& c) { return c.NumberRows(); }, [](C& c, bool v) { c.SetNumberRows(v); });
    b.Bool("timestamp", [](C& c) { return c.TimeStamp(); }, [](C& c, bool v) { c.SetTimeStamp(v); });
    b.Bool("csvfile", [](C& c) { return c.CsvFormat(); }, [](C& c, bool v) { c.SetCsvFormat(v); });
    b.Bool("hideInRun", [](C& c) { return c.HideInRun(); }, [](C& c, bool v) { c.SetHideInRun(v); });
}

TEEListing* TSKFileRec::GetListing() { return ClassListing<TSKFileRec>(); }

void TSKFileRec::Register() {
    RegisterInstrumentClass<TSKFileRec>();
    // A replay of a recorder's file takes each column's channel from the recorder's formula.
    TReplayPort::RecorderChannels = [](const std::string& path) {
        std::vector<int> channels;
        ForEachElement([&](TSKElement* e) {
            auto* rec = dynamic_cast<TSKFileRec*>(e);
            // The walk visits every element and cannot be left early, so the test for an empty
            // list makes the first matching recorder win.
            if (!rec || !channels.empty() || !SameRecordFile(rec->FilePath(), path))
                return;
            // Entry 0 of the result belongs to column 1, so the order has to stay that of the
            // file's columns. Without a matching recorder the list stays empty.
            for (int i = 1; i <= rec->fCount; ++i)
                channels.push_back(TReplayParser::PlainChannel(rec->ColumnSource(i)));
        });
        return channels;
    };
}

} // namespace skopra
