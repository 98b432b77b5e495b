/*
 * Builds the replay interface's part of the interface page: a box that shows and steers a running
 * replay, a settings page that edits the port, and the record that ties both to the port type. The
 * box polls: a timer calls ShowState, which reads the port's state, position and failure, while
 * the pause button and the jump field call the port directly. The settings page works in two
 * directions, Load from port to controls and ParamsReplayEditingDone from controls to port; the
 * sheet's loading flag keeps the first from triggering the second.
 */
#include "uReplayPortPage.h"

#include "uConvert.h"
#include "uInterfaceSheetParts.h"
#include "uModified.h"
#include "uRecordFile.h"
#include "uReplayFile.h"
#include "uReplayPort.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <tuple>

namespace skopra {

using namespace ifsheet;

namespace {
// How often the box looks at where the replay is.
constexpr int ClockMs = 200;

QString FileShown(const std::string& name) {
    return name.empty() ? QStringLiteral("-") : QFileInfo(QString::fromStdString(name)).fileName();
}

QString SpeedText(int speed) {
    switch (speed) {
    case TReplayPort::rs2:
        return QStringLiteral("2×");
    case TReplayPort::rs10:
        return QStringLiteral("10×");
    case TReplayPort::rsMax:
        return QStringLiteral("max");
    default:
        return QStringLiteral("1×");
    }
}

// One decimal, with the separator of the format settings: 12.34 becomes "12,3 s" where that is a
// comma. QString::number writes a point whatever the locale, so the replace finds it.
QString Seconds(double s) {
    QString t = QString::number(s, 'f', 1);
    t.replace('.', QChar(FormatSettings.DecimalSeparator));
    return t + " s";
}
} // namespace

TPBReplay::TPBReplay(TInterfaceSheet* sheet, TSKPort* port, const TPortKind& kind) : TPortBox(sheet, port, kind) {
    LabelPosition = new QLabel(this);
    LabelPosition->setObjectName("LabelPosition");
    LabelPosition->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ButtonPause = new QPushButton(QStringLiteral("❚❚"), this);
    ButtonPause->setObjectName("ButtonReplayPause");
    ButtonPause->setProperty("skopraLangSkip", true);
    // Clicking pause leaves the keyboard focus where it was, for example in the jump field.
    ButtonPause->setFocusPolicy(Qt::NoFocus);
    EditJump = new QLineEdit(this);
    EditJump->setObjectName("EditReplayJump");
    EditJump->setProperty("skopraLangSkip", true);
    connect(ButtonPause, &QPushButton::clicked, this, &TPBReplay::ButtonPauseClick);
    connect(EditJump, &QLineEdit::returnPressed, this, &TPBReplay::EditJumpDone);
    fClock = new QTimer(this);
    connect(fClock, &QTimer::timeout, this, &TPBReplay::ShowState);
    fClock->start(ClockMs);
    Init();
    ShowState();
}

// Null if the box's port is of another type; the methods below test for that.
TReplayPort* TPBReplay::Replay() const { return dynamic_cast<TReplayPort*>(Port); }

void TPBReplay::resizeEvent(QResizeEvent* e) {
    TPortBox::resizeEvent(e);
    // The playback controls keep their distance to the right edge and the settings text takes the
    // rest: at a width of 400 the text spans 8 to 212, the position 214 to 284, the button 288 to
    // 320 and the jump field 324 to 392.
    const int w = width();
    LabelSettings->setGeometry(8, 30, w - 196, 20);
    LabelPosition->setGeometry(w - 186, 30, 70, 20);
    ButtonPause->setGeometry(w - 112, 28, 32, 24);
    EditJump->setGeometry(w - 76, 28, 68, 24);
}

// Writes the normal text, for example "run.csv | 2× ↻ |" for a looping replay at double speed. It
// also removes the red colour and puts the file name back in the tooltip; ShowState compares that
// tooltip with the failure text, so a port still in psFailed gets its reason shown again at the
// next tick.
void TPBReplay::UpdateText() {
    const TReplayPort* r = Replay();
    if (!r)
        return;
    LabelSettings->setText(FileShown(r->FileName()) + " | " + SpeedText(r->Speed()) + (r->Loop() ? " ↻" : "") + " |");
    LabelSettings->setStyleSheet({});
    LabelSettings->setToolTip(QString::fromStdString(r->FileName()));
    LabelFilter->setText(FilterText());
    ButtonPause->setToolTip(PageText(fPaused ? uinterfacesheet::sreplayresume : uinterfacesheet::sreplaypause));
    EditJump->setToolTip(PageText(uinterfacesheet::sreplayjump));
}

void TPBReplay::UpdateLamp(bool connected, const TPortFailure& failure) {
    TPortBox::UpdateLamp(connected, failure);
    // A replay starts unpaused, so the box's flag and the button symbol go back to that. ShowState
    // comes last because UpdateText overwrites the text a failure needs.
    fPaused = false;
    ButtonPause->setText(QStringLiteral("❚❚"));
    UpdateText();
    ShowState();
}

void TPBReplay::HideLamp() {
    // A replay that stopped on a bad row keeps showing why, also while the others run.
    const TReplayPort* r = Replay();
    if (r && r->State() == TReplayPort::psFailed)
        return;
    TPortBox::HideLamp();
}

void TPBReplay::ShowState() {
    const TReplayPort* r = Replay();
    if (!r)
        return;
    const bool on = r->Connected();
    ButtonPause->setEnabled(on);
    EditJump->setEnabled(on);
    const TReplayPort::TState s = r->State();
    // Tested before the connection, so that the reason stays visible after a disconnect while the
    // port is still in psFailed.
    if (s == TReplayPort::psFailed) {
        const QString why = FailureText(r->PlayFailure());
        // The tooltip is the memory of what is shown: it equals the reason once the failure is
        // painted, so later ticks change only the position.
        if (LabelSettings->toolTip() != why) {
            LabelSettings->setText(why);
            LabelSettings->setToolTip(why);
            LabelSettings->setStyleSheet("color: #C00000;");
            Lamp->SetBrush(LampFailed);
            Lamp->setToolTip(why);
            Lamp->show();
        }
        LabelPosition->setText(Seconds(r->Position()));
        return;
    }
    if (!on) {
        LabelPosition->clear();
        return;
    }
    LabelPosition->setText(s == TReplayPort::psEnded ? PageText(uinterfacesheet::sreplayended) + " " + Seconds(r->Position())
                                                     : Seconds(r->Position()));
}

void TPBReplay::ButtonPauseClick() {
    TReplayPort* r = Replay();
    if (!r || !r->Connected())
        return;
    // The box keeps its own pause flag and hands it to the port. The symbol shows what the next
    // click does: ▶ while paused, ❚❚ while playing.
    fPaused = !fPaused;
    r->SetPaused(fPaused);
    ButtonPause->setText(fPaused ? QStringLiteral("▶") : QStringLiteral("❚❚"));
    ButtonPause->setToolTip(PageText(fPaused ? uinterfacesheet::sreplayresume : uinterfacesheet::sreplaypause));
}

void TPBReplay::EditJumpDone() {
    TReplayPort* r = Replay();
    bool ok = false;
    const double s = StrToFloatOk(EditJump->text().trimmed().toStdString(), ok);
    // Text that is no number, a negative time or a missing connection leaves the entry in the
    // field, where it can be corrected.
    if (!r || !r->Connected() || !ok || s < 0)
        return;
    r->JumpTo(s);
    EditJump->clear();
}

TReplaySettings::TReplaySettings(TInterfaceSheet& sheet) : TPortSettings(sheet, "PageReplayPort") {
    ReplayPanel = new QWidget(this);
    ReplayPanel->setObjectName("ReplayPanel");
    Fill(ReplayPanel, PanelColor);
    ReplayPanel->setGeometry(0, 0, SettingsWidth, TInterfaceSheet::PanelHeightFilterOff);
    QWidget* p = ReplayPanel;
    Caption(p, "LabelReplay", "Aufzeichnung", 10, 6, 300, true);
    Caption(p, "LabelReplayFile", "Datei", 10, 34, 80);
    EditReplayFile = Edit(p, "EditReplayFile", 90, 32, 196);
    ButtonReplayFile = new QPushButton(QStringLiteral("…"), p);
    ButtonReplayFile->setObjectName("ButtonReplayFile");
    ButtonReplayFile->setProperty("skopraLangSkip", true);
    ButtonReplayFile->setGeometry(290, 32, 30, 26);
    Caption(p, "LabelReplayMode", "Art", 10, 68, 80);
    ComboBoxReplayMode = Combo(p, "ComboBoxReplayMode", false, 90, 66, 230);
    Caption(p, "LabelReplaySpeed", "Tempo", 10, 102, 80);
    ComboBoxReplaySpeed = Combo(p, "ComboBoxReplaySpeed", false, 90, 100, 230);
    CheckBoxReplayLoop = new QCheckBox("Endlos wiederholen", p);
    CheckBoxReplayLoop->setObjectName("CheckBoxReplayLoop");
    CheckBoxReplayLoop->setGeometry(90, 132, 230, 24);
    Caption(p, "LabelReplayChannels", "Kanäle", 10, 164, 80);
    EditReplayChannels = Edit(p, "EditReplayChannels", 90, 162, 230);
    BuildFilterRows(p, "CheckBoxReplayFilter", "EditReplayA", "EditReplayB");
    CheckBoxReplayFilter = FilterCheck;
    ReplayRangeRows = RangeRows;
    EditReplayA = RangeA;
    EditReplayB = RangeB;
    LangUpdate();

    // One handler serves all these controls because it writes the whole page. The combo boxes use
    // activated, which only a user's choice sends; toggled also fires on setChecked, so Load has
    // to set the loading flag.
    auto done = [this] { ParamsReplayEditingDone(); };
    for (QLineEdit* e : {EditReplayFile, EditReplayChannels})
        connect(e, &QLineEdit::editingFinished, this, done);
    for (QComboBox* c : {ComboBoxReplayMode, ComboBoxReplaySpeed})
        connect(c, &QComboBox::activated, this, done);
    connect(CheckBoxReplayLoop, &QCheckBox::toggled, this, done);
    connect(ButtonReplayFile, &QPushButton::clicked, this, &TReplaySettings::ButtonReplayFileClick);
}

void TReplaySettings::FilterShown(bool on) {
    ReplayPanel->resize(ReplayPanel->width(),
                        on ? TInterfaceSheet::PanelHeightFilterOn : TInterfaceSheet::PanelHeightFilterOff);
    ReplayRangeRows->setVisible(on);
}

void TReplaySettings::LangUpdate() {
    const bool loading = fSheet.Loading();
    fSheet.SetLoading(true);
    // clear() loses the selection, so both indexes are kept across it; on the first call the boxes
    // are empty, and -1 becomes 0. The order of the items must match TMode and TSpeed, since the
    // index is stored as the value: the third speed, index 2, is rs10.
    const int mode = ComboBoxReplayMode->currentIndex(), speed = ComboBoxReplaySpeed->currentIndex();
    ComboBoxReplayMode->clear();
    ComboBoxReplayMode->addItems(
        {PageText(uinterfacesheet::sreplayrecorder), PageText(uinterfacesheet::sreplayraw)});
    ComboBoxReplaySpeed->clear();
    ComboBoxReplaySpeed->addItems({"1×", "2×", "10×", PageText(uinterfacesheet::sreplaymax)});
    ComboBoxReplayMode->setCurrentIndex(std::max(mode, 0));
    ComboBoxReplaySpeed->setCurrentIndex(std::max(speed, 0));
    EditReplayChannels->setPlaceholderText("5;6");
    // Put back rather than switched off, so that a call made during loading does not end it.
    fSheet.SetLoading(loading);
}

void TReplaySettings::Load() {
    const TReplayPort* r = Selected<TReplayPort>();
    if (!r)
        return;
    // setChecked below can send toggled before the channels field is filled; without the flag the
    // handler would write the previously shown channels into this port.
    fSheet.SetLoading(true);
    EditReplayFile->setText(QString::fromStdString(r->FileName()));
    ComboBoxReplayMode->setCurrentIndex(r->Mode());
    ComboBoxReplaySpeed->setCurrentIndex(r->Speed());
    CheckBoxReplayLoop->setChecked(r->Loop());
    EditReplayChannels->setText(QString::fromStdString(r->Channels()));
    LoadFilter(*r);
    fSheet.SetLoading(false);
    fSheet.CheckBoxFilterChange(CheckBoxReplayFilter);
}

void TReplaySettings::ParamsReplayEditingDone() {
    TReplayPort* r = Selected<TReplayPort>();
    if (fSheet.Loading() || !r || !fSheet.Editable())
        return;
    if (r->PortBox)
        r->PortBox->HideLamp();
    TChangeScope change;
    change.Touch(static_cast<TSKPort*>(r));
    r->SetFileName(EditReplayFile->text().trimmed().toStdString());
    // An index of -1, for no selection, becomes rmRecorder in SetMode and rs1 in SetSpeed.
    r->SetMode(ComboBoxReplayMode->currentIndex());
    r->SetSpeed(ComboBoxReplaySpeed->currentIndex());
    r->SetLoop(CheckBoxReplayLoop->isChecked());
    r->SetChannels(EditReplayChannels->text().trimmed().toStdString());
    fSheet.SelectedBox->UpdateText();
}

void TReplaySettings::ButtonReplayFileClick() {
    TReplayPort* r = Selected<TReplayPort>();
    if (!r || !fSheet.Editable())
        return;
    const QString file = QFileDialog::getOpenFileName(this, PageText(uinterfacesheet::sreplaychoose),
                                                      QString::fromStdString(r->FilePath()),
                                                      "CSV (*.csv *.dat *.txt);;* (*)");
    if (file.isEmpty())
        return;
    // A recording in the project folder moves with the project.
    QString name = file;
    const std::string project = RecordConsent.ProjectFile ? RecordConsent.ProjectFile() : std::string();
    if (!project.empty()) {
        // The slash keeps a sibling folder from matching: with the project in /data/lab,
        // /data/lab/rec/run.csv is stored as rec/run.csv, while /data/lab2/run.csv stays absolute.
        const QString dir = QFileInfo(QString::fromStdString(project)).absolutePath() + "/";
        if (name.startsWith(dir))
            name = name.mid(dir.size());
    }
    EditReplayFile->setText(name);
    // setText does not send editingFinished, so the change is handed to the port here.
    ParamsReplayEditingDone();
}

TPortKind ReplayPortKind() {
    TPortKind k;
    k.SetName = TReplayPort::SetName;
    k.Create = [] { return TReplayPort::AddReplayPort(); };
    k.BuildFileSet = &TReplayPort::BuildFileSet;
    // Recordings replay as they were written: values by column, captures as commands.
    k.LineFormats = false;
    k.Title = &uinterfacesheet::spbreplay;
    k.BoxName = "PBReplay";
    k.IconText = "REC";
    k.IconColour = 0x3050A0;
    k.MakeBox = &MakePortBox<TPBReplay>;
    k.MakeSettings = &MakePortSettings<TReplaySettings>;
    k.Ribbon = {"BitBtnReplay", &ulangstrings::sbitbtnreplay, "replay", 100};
    return k;
}

} // namespace skopra
