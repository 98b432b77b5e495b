/*
 * Lets the user choose how a port's incoming lines are read and shows which name goes to which
 * channel. SetPort picks the port, ShowSettings copies its settings into the controls, and
 * SettingsChanged writes the user's choices back. The name table is filled by the running device,
 * so RefreshNames polls it by timer while the panel is visible, and CellChanged and ForgetClick
 * edit it; these three take Terminal->Lock when there is a Terminal. fLoading is set while code
 * fills the controls, so that their change signals are not mistaken for user input.
 */
#include "uFormatPanel.h"

#include "uInterfaceSheetParts.h"
#include "uModified.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include <mutex>
#include <vector>

namespace skopra {

using namespace ifsheet;
namespace fp = uformatpanel;

namespace {
constexpr int PanelWidth = 330;
constexpr int NameRefreshMs = 500;
enum TColumn { colName, colChannel, colPinned };
} // namespace

TFormatPanel::TFormatPanel(QWidget* parent) : QFrame(parent), fTimer(new QTimer(this)) {
    setObjectName("FormatPanel");
    // Texts made by LangUpdate from resource strings.
    setProperty("skopraLangSkip", true);
    Fill(this, PanelColor);
    setFrameShape(QFrame::StyledPanel);
    Title = Caption(this, {}, {}, 10, 6, 300, true);
    LabelReceive = Caption(this, {}, {}, 10, 36, 110);
    ComboFormat = Combo(this, "ComboFormat", false, 130, 34, 190);
    LabelSeparator = Caption(this, {}, {}, 10, 71, 110);
    ComboSeparator = Combo(this, "ComboSeparator", false, 130, 69, 190);
    LabelFirst = Caption(this, {}, {}, 10, 106, 110);
    SpinFirst = new QSpinBox(this);
    SpinFirst->setObjectName("SpinFirst");
    SpinFirst->setRange(FirstLineChannel, LastLineChannel);
    SpinFirst->setPrefix("#");
    SpinFirst->setGeometry(130, 104, 90, 26);
    LabelSend = Caption(this, {}, {}, 10, 141, 110);
    ComboSend = Combo(this, "ComboSend", false, 130, 139, 190);
    NameGrid = new QTableWidget(0, 3, this);
    NameGrid->setObjectName("NameGrid");
    NameGrid->verticalHeader()->hide();
    NameGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    NameGrid->horizontalHeader()->setSectionResizeMode(colName, QHeaderView::Stretch);
    NameGrid->setColumnWidth(colChannel, 70);
    NameGrid->setColumnWidth(colPinned, 50);
    ButtonForget = new QPushButton(this);
    ButtonForget->setObjectName("ButtonForget");
    LabelMessage = Caption(this, {}, {}, 10, 0, 310);
    LabelMessage->setWordWrap(true);
    LabelMessage->setStyleSheet("color: #c00000");
    FillCombos();
    LangUpdate();
    resize(PanelWidth, 420);

    // Connected after the first filling, so building the panel sends nothing to SettingsChanged or
    // CellChanged.
    connect(ComboFormat, &QComboBox::currentIndexChanged, this, [this] { SettingsChanged(); });
    connect(ComboSeparator, &QComboBox::currentIndexChanged, this, [this] { SettingsChanged(); });
    connect(ComboSend, &QComboBox::currentIndexChanged, this, [this] { SettingsChanged(); });
    connect(SpinFirst, &QSpinBox::valueChanged, this, [this] { SettingsChanged(); });
    connect(NameGrid, &QTableWidget::cellChanged, this, &TFormatPanel::CellChanged);
    connect(ButtonForget, &QPushButton::clicked, this, &TFormatPanel::ForgetClick);
    fTimer->setInterval(NameRefreshMs);
    connect(fTimer, &QTimer::timeout, this, [this] { RefreshNames(); });
}

// Keeps the boxes' rows and fits the rest to the size. At width 330 a box starts at 130 and is 190
// wide; at 300 it starts at 115 and is 175 wide. At height 420 the button is at 384, the message
// at 340 and the grid runs from 176 to 334.
void TFormatPanel::resizeEvent(QResizeEvent*) {
    const int w = width() - 20;
    // The boxes give up width first, so that a narrow window still shows the whole panel.
    const int boxLeft = width() < PanelWidth ? 115 : 130;
    for (QWidget* box : {static_cast<QWidget*>(ComboFormat), static_cast<QWidget*>(ComboSeparator),
                         static_cast<QWidget*>(ComboSend), static_cast<QWidget*>(SpinFirst)})
        box->setGeometry(boxLeft, box->y(), box == SpinFirst ? 90 : std::min(190, width() - boxLeft - 10),
                         box->height());
    const int buttonTop = height() - 36;
    LabelMessage->setGeometry(10, buttonTop - 44, w, 40);
    // The 40 pixel minimum keeps the grid's height from going to zero or below in a very low
    // window.
    NameGrid->setGeometry(10, 176, w, std::max(40, buttonTop - 50 - 176));
    ButtonForget->setGeometry(10, buttonTop, w, 28);
}

void TFormatPanel::showEvent(QShowEvent*) {
    RefreshNames(true);
    fTimer->start();
}

void TFormatPanel::hideEvent(QHideEvent*) {
    fTimer->stop();
}

// The format settings can be changed only while there is no connection. Pinning and forgetting
// names do not ask this and work during a connection too.
bool TFormatPanel::Editable() const {
    return !(Terminal && Terminal->IsConnected());
}

void TFormatPanel::FillCombos() {
    // The old value is put back at the end instead of false, so a call made while fLoading is
    // already set does not end the caller's protection.
    const bool was = fLoading;
    fLoading = true;
    const auto fill = [](QComboBox* c, std::initializer_list<const TResString*> items) {
        const int index = c->currentIndex();
        c->clear();
        for (const TResString* r : items)
            c->addItem(PageText(*r));
        // clear() loses the selection, so the index saved before is set again. On the first
        // filling that index is -1 and becomes 0.
        c->setCurrentIndex(std::max(0, index));
    };
    // The order of the items matters: ShowSettings and SettingsChanged convert between index and
    // enum value by a plain cast, so a new or moved item needs the same change in TInputFormat or
    // TFieldSeparator, and in the clamp limits of SettingsChanged.
    fill(ComboFormat, {&fp::scommands, &fp::scsv, &fp::snamevalue});
    fill(ComboSeparator, {&fp::sauto, &fp::scomma, &fp::ssemicolon, &fp::stab, &fp::sspace});
    fill(ComboSend, {&fp::scommands, &fp::splain});
    fLoading = was;
}

void TFormatPanel::LangUpdate() {
    FillCombos();
    Title->setText(PageText(fp::stitle));
    LabelReceive->setText(PageText(fp::sreceive));
    LabelSeparator->setText(PageText(fp::sseparator));
    LabelFirst->setText(PageText(fp::sfirst));
    LabelSend->setText(PageText(fp::ssend));
    NameGrid->setHorizontalHeaderLabels({PageText(fp::sname), PageText(fp::schannel), PageText(fp::spinned)});
    ButtonForget->setText(PageText(fp::sforget));
    LabelMessage->clear();
    // Forced, because a new language changes the grid's tooltip while the version of the names
    // stays the same.
    RefreshNames(true);
}

// The port may be null; the controls are then disabled and the grid is emptied. A message about
// the former port's names is removed.
void TFormatPanel::SetPort(TSKPort* port) {
    fPort = port;
    LabelMessage->clear();
    ShowSettings();
}

void TFormatPanel::ShowSettings() {
    // Without this, setting the first control would call SettingsChanged, which would write the
    // other controls' old values into the new port.
    fLoading = true;
    if (fPort) {
        const TPortInput& in = fPort->Input;
        ComboFormat->setCurrentIndex(int(in.Format()));
        ComboSeparator->setCurrentIndex(int(in.Separator()));
        SpinFirst->setValue(in.FirstChannel());
        ComboSend->setCurrentIndex(in.SendPlain() ? 1 : 0);
    }
    const bool lines = fPort && fPort->Input.Format() != TInputFormat::Commands;
    const bool editable = fPort && Editable();
    ComboFormat->setEnabled(editable);
    ComboSend->setEnabled(editable);
    // editable already implies a port, so fPort can be followed here. The separator matters for
    // CSV alone, the first channel for both line formats.
    ComboSeparator->setEnabled(editable && fPort->Input.Format() == TInputFormat::Csv);
    SpinFirst->setEnabled(editable && lines);
    // Not tied to editable: names turn up while a device is running, and that is when they are
    // pinned.
    NameGrid->setEnabled(lines);
    ButtonForget->setEnabled(fPort && fPort->Input.Format() == TInputFormat::NameValue);
    fLoading = false;
    RefreshNames(true);
}

void TFormatPanel::SettingsChanged() {
    if (fLoading || !fPort)
        return;
    if (!Editable()) {
        ShowSettings(); // a running connection reads with the settings it started with
        return;
    }
    TPortInput& in = fPort->Input;
    TChangeScope change;
    change.Touch(static_cast<TSKPort*>(fPort));
    // An empty selection has the index -1; the clamp turns it into 0, so the cast yields a listed
    // value.
    in.SetFormat(TInputFormat(std::clamp(ComboFormat->currentIndex(), 0, 2)));
    in.SetSeparator(TFieldSeparator(std::clamp(ComboSeparator->currentIndex(), 0, 4)));
    in.SetFirstChannel(SpinFirst->value());
    in.SetSendPlain(ComboSend->currentIndex() == 1);
    // The new format decides which controls are enabled and which names are listed, so everything
    // is shown again.
    ShowSettings();
}

// Lists the names of the current format. The timer's calls leave the table alone if neither format
// nor version has changed, which also keeps the user's selection; force redraws regardless, even
// while a cell is being edited.
void TFormatPanel::RefreshNames(bool force) {
    if (!fPort) {
        NameGrid->setRowCount(0);
        return;
    }
    // Not while a channel is being typed: the editor lives in the table's viewport.
    if (!force && NameGrid->viewport()->isAncestorOf(QApplication::focusWidget()))
        return;
    // The names are copied under the lock and the table is built after it is released, so a reader
    // thread does not wait for widget work.
    std::vector<TNameTable::TEntry> rows;
    TInputFormat format;
    unsigned version;
    {
        std::unique_lock<std::recursive_mutex> guard;
        if (Terminal)
            guard = std::unique_lock(Terminal->Lock);
        TPortInput& in = fPort->Input;
        format = in.Format();
        const TLineFramer* lines = in.Lines();
        // A port without a line framer has no names to count, and 0 stands for that. The format is
        // compared as well, since two formats may show the same version number.
        version = lines ? lines->NamesVersion() : 0;
        if (!force && format == fShownFormat && version == fShownVersion)
            return;
        if (format == TInputFormat::Csv) {
            const auto& names = in.Csv.ColumnNames();
            // CSV columns take consecutive channels: the third name, k = 2, gets FirstChannel() +
            // 2. They are listed as not pinned, and the pin column is hidden for them further
            // down.
            for (std::size_t k = 0; k < names.size(); ++k)
                rows.push_back({names[k], in.FirstChannel() + int(k), false});
        } else if (format == TInputFormat::NameValue) {
            rows = in.Pairs.Names().Entries();
        }
    }
    fShownVersion = version;
    fShownFormat = format;
    // setItem makes the table report changed cells; CellChanged must not take these for edits and
    // pin every name.
    fLoading = true;
    NameGrid->setRowCount(int(rows.size()));
    const bool pinnable = format == TInputFormat::NameValue;
    for (int r = 0; r < int(rows.size()); ++r) {
        auto* name = new QTableWidgetItem(QString::fromStdString(rows[std::size_t(r)].Name));
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        auto* channel = new QTableWidgetItem("#" + QString::number(rows[std::size_t(r)].Channel));
        channel->setFlags(pinnable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                   : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        auto* pinned = new QTableWidgetItem;
        pinned->setFlags(pinnable ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::NoItemFlags);
        if (pinnable)
            pinned->setCheckState(rows[std::size_t(r)].Pinned ? Qt::Checked : Qt::Unchecked);
        NameGrid->setItem(r, colName, name);
        NameGrid->setItem(r, colChannel, channel);
        NameGrid->setItem(r, colPinned, pinned);
    }
    NameGrid->setColumnHidden(colPinned, !pinnable);
    NameGrid->setToolTip(rows.empty() && format != TInputFormat::Commands ? PageText(fp::snonames)
                                                                          : QString());
    fLoading = false;
}

// Handles a ticked pin box or a typed channel. The name cell is read-only, so its text is the key
// into the name table, and RefreshNames gives each row all three items, so item() is not null
// here.
void TFormatPanel::CellChanged(int row, int column) {
    if (fLoading || !fPort || fPort->Input.Format() != TInputFormat::NameValue)
        return;
    const std::string name = NameGrid->item(row, colName)->text().toStdString();
    LabelMessage->clear();
    {
        std::unique_lock<std::recursive_mutex> guard;
        if (Terminal)
            guard = std::unique_lock(Terminal->Lock);
        // Recorded under the lock: a running device adds names meanwhile.
        TChangeScope change;
        // The scope is declared after the guard and therefore ends before the lock is released.
        change.Touch(static_cast<TSKPort*>(fPort));
        TNameTable& table = fPort->Input.Pairs.Names();
        if (column == colPinned) {
            const bool pin = NameGrid->item(row, colPinned)->checkState() == Qt::Checked;
            // Ticking the box pins the name to the channel the table holds for it now, not to the
            // text in the channel cell.
            if (pin)
                table.Pin(name, table.Find(name));
            else
                table.Unpin(name);
        } else if (column == colChannel) {
            // "#12" and " 12 " both give 12. Empty or other text leaves ok false and ends in the
            // message for a bad channel.
            QString text = NameGrid->item(row, colChannel)->text().trimmed();
            if (text.startsWith('#'))
                text.remove(0, 1);
            bool ok = false;
            const int channel = text.toInt(&ok);
            if (!ok || channel < FirstLineChannel || channel > LastLineChannel) {
                LabelMessage->setText(PageText(fp::sbadchannel).arg(text));
            } else if (!table.Pin(name, channel)) {
                std::string holder;
                for (const auto& e : table.Entries())
                    if (e.Channel == channel)
                        holder = e.Name;
                LabelMessage->setText(
                    PageText(fp::spinrefused).arg(QString::number(channel), QString::fromStdString(holder)));
            }
        }
    }
    // Shown afresh later: a change from inside this signal would confuse the table.
    QTimer::singleShot(0, this, [this] { RefreshNames(true); });
}

void TFormatPanel::ForgetClick() {
    if (!fPort)
        return;
    {
        std::unique_lock<std::recursive_mutex> guard;
        if (Terminal)
            guard = std::unique_lock(Terminal->Lock);
        TChangeScope change;
        change.Touch(static_cast<TSKPort*>(fPort));
        fPort->Input.Pairs.Names().ForgetUnpinned();
    }
    // Can run directly, unlike in CellChanged, because the click comes from the button and not
    // from inside a signal of the table.
    RefreshNames(true);
}

} // namespace skopra
