#include "uInterfaceSheet.h"

#include "uComPort.h"
#include "uInterfaceSheetParts.h"
#include "uMQTTPort.h"
#include "uConvert.h"
#include "uModified.h"
#include "uPageText.h"
#include "uTrace.h"
#include "uUDPPort.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>

#include <algorithm>
#include <tuple>

namespace skopra {

using namespace ifsheet;

namespace {

QTableWidget* List(QWidget* parent, const char* name) {
    auto* t = new QTableWidget(0, 1, parent);
    t->setObjectName(name);
    t->horizontalHeader()->hide();
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    t->verticalHeader()->setDefaultSectionSize(20);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    return t;
}

void FillList(QTableWidget* t, const std::vector<std::string>& items) {
    t->clearContents();
    t->setRowCount(int(items.size()));
    for (int r = 0; r < int(items.size()); ++r)
        t->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(items[std::size_t(r)])));
}

QPixmap KindIcon(const char* text, TColor colour) {
    QPixmap pm(44, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(PageColor(colour));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0.5, 0.5, 43, 11), 3, 3);
    QFont f("DejaVu Sans");
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 44, 12), Qt::AlignCenter, QString::fromLatin1(text));
    return pm;
}

} // namespace

void TPortLamp::SetBrush(TColor c) {
    fBrush = c;
    update();
}

void TPortLamp::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(PageColor(fBrush));
    p.setPen(PageColor(fBrush));
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

TPortBox::TPortBox(TInterfaceSheet* sheet, TSKPort* port, int kind)
    : QFrame(sheet->BoxArea), Kind(kind), Port(port), fSheet(sheet) {}

void TPortBox::Init() {
    setObjectName(Kind == TPortPageHooks::kSerial ? "PBCom" : Kind == TPortPageHooks::kUDP ? "PBUDP" : "PBMQTT");
    // Its texts are made from the interface's settings, again by LangUpdate.
    setProperty("skopraLangSkip", true);
    setFocusPolicy(Qt::ClickFocus);
    SetColor(NormalColor);
    Icon = new QLabel(this);
    Icon->setPixmap(Kind == TPortPageHooks::kSerial ? KindIcon("COM", 0x806040)
                    : Kind == TPortPageHooks::kUDP  ? KindIcon("UDP", 0x408060)
                                                    : KindIcon("MQTT", 0x604080));
    Title = new QLabel(this);
    QFont bold = Title->font();
    bold.setBold(true);
    Title->setFont(bold);
    LabelSettings = new QLabel(this);
    LabelSettings->setObjectName("LabelSettings");
    LabelFilter = new QLabel(this);
    LabelFilter->setObjectName("LabelFilter");
    LabelFilter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Lamp = new TPortLamp(this);
    Lamp->setObjectName("Lamp");
    Lamp->hide();
    resize(BoxListWidth, BoxHeight);
    UpdateTitle();
    UpdateText();
    SK_TRACE("createPB", std::to_string(width()), std::to_string(height()));
}

void TPortBox::resizeEvent(QResizeEvent*) {
    const int w = width();
    Icon->setGeometry(6, 7, 44, 12);
    Title->setGeometry(58, 2, w - 90, 20);
    Lamp->setGeometry(w - 22, 6, 12, 12);
    LabelSettings->setGeometry(8, 30, w - 16, 20);
    LabelFilter->setGeometry(w - 130, 4, 100, 18);
}

void TPortBox::SetColor(TColor c) {
    fColor = c;
    Fill(this, c);
}

void TPortBox::UpdateLamp(bool connected, const TPortFailure& failure) {
    Lamp->SetBrush(connected ? LampConnected : LampFailed);
    Lamp->setToolTip(connected ? QString() : FailureText(failure));
    Lamp->show();
}

void TPortBox::ShowWaiting(const TPortFailure& failure) {
    Lamp->SetBrush(LampWaiting);
    QString tip = PageText(uports::swaiting);
    if (failure)
        tip += "\n" + FailureText(failure);
    Lamp->setToolTip(tip);
    Lamp->show();
}

void TPortBox::HideLamp() {
    Lamp->hide();
    Lamp->setToolTip({});
}

QString FailureText(const TPortFailure& failure) {
    if (!failure)
        return {};
    // One pass over the reason, so a value holding "%2" stays as it is.
    const QString reason = PageText(*failure.Reason);
    QString text;
    for (qsizetype i = 0; i < reason.size(); ++i) {
        if (reason[i] == '%' && i + 1 < reason.size() && (reason[i + 1] == '1' || reason[i + 1] == '2')) {
            text += QString::fromStdString(reason[i + 1] == '1' ? failure.Arg1 : failure.Arg2);
            ++i;
        } else {
            text += reason[i];
        }
    }
    if (!failure.Detail.empty())
        text += " (" + QString::fromStdString(failure.Detail) + ")";
    return text;
}

void TPortBox::mousePressEvent(QMouseEvent*) { fSheet->SelectBox(this); }

void TPortBox::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Delete)
        fSheet->DeleteMarked(); // may free this box: deletion is deferred
    else
        QFrame::keyPressEvent(e);
}

QString TPortBox::FilterText() const {
    if (!Port || !Port->FilterActive())
        return QString();
    return QString::number(Port->FilterLow()) + " - " + QString::number(Port->FilterHigh());
}

void TPBCom::UpdateText() {
    const auto* com = dynamic_cast<const TComPort*>(Port);
    if (!com)
        return;
    LabelSettings->setText(QString::fromStdString(com->PortName()) + " | " + QString::number(com->Baud()) + " |");
    LabelFilter->setText(FilterText());
}

void TPBCom::UpdateTitle() { Title->setText(PageText(uinterfacesheet::spbseriell)); }

void TPBUDP::UpdateText() {
    const auto* udp = dynamic_cast<const TUDPPort*>(Port);
    if (!udp)
        return;
    LabelSettings->setText(QString::fromStdString(udp->LocalIP()) + " /" + QString::fromStdString(udp->LocalPort()) +
                           " | " + QString::fromStdString(udp->PeerIP()) + " /" +
                           QString::fromStdString(udp->PeerPort()) + " |");
    LabelFilter->setText(FilterText());
}

void TPBUDP::UpdateTitle() { Title->setText(PageText(uinterfacesheet::spbudp)); }

TInterfaceSheet::TInterfaceSheet(QWidget* parent) : QWidget(parent) {
    setObjectName("TInterfaceSheet");
    Fill(this, 0xF0F0F0);

    ScrollBoxPB = new QScrollArea(this);
    ScrollBoxPB->setObjectName("ScrollBoxPB");
    ScrollBoxPB->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBoxPB->setFrameShape(QFrame::NoFrame);
    BoxArea = new QWidget;
    BoxArea->setObjectName("BoxArea");
    Fill(BoxArea, 0xF0F0F0);
    Frame = new QWidget(BoxArea);
    Frame->setObjectName("Frame");
    Fill(Frame, BackdropColor);
    ScrollBoxPB->setWidget(BoxArea);
    BoxArea->installEventFilter(this);
    Frame->installEventFilter(this);

    Notebook1 = new QStackedWidget(this);
    Notebook1->setObjectName("Notebook1");
    PageComPort = new QWidget;
    PageComPort->setObjectName("PageComPort");
    PageUDPPort = new QWidget;
    PageUDPPort->setObjectName("PageUDPPort");
    Notebook1->addWidget(PageComPort);
    Notebook1->addWidget(PageUDPPort);
    PageMQTTPort = new QWidget;
    PageMQTTPort->setObjectName("PageMQTTPort");
    Notebook1->addWidget(PageMQTTPort);
    BuildComPage();
    BuildUDPPage();
    BuildMQTTPage();
    Notebook1->hide();
    FillParity();
    Arrange();
}

TInterfaceSheet::~TInterfaceSheet() {
    // The interfaces outlive the page at the end of the program: they must not reach back.
    if (TSKPort::Page == this)
        TSKPort::Page = nullptr;
    for (TPortBox* b : BoxList)
        if (b->Port && b->Port->PortBox == b)
            b->Port->PortBox = nullptr;
}

QLineEdit* TInterfaceSheet::RangeEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->installEventFilter(this);
    connect(e, &QLineEdit::returnPressed, this, [this, e] { EditEditingDone(e); });
    return e;
}

// The channel filter block of both settings pages: its switch, the fixed range 1 and range 2.
void TInterfaceSheet::BuildFilterRows(QWidget* p, const char* checkName, const char* nameA, const char* nameB,
                                      QCheckBox*& check, QWidget*& rows, QLineEdit*& a, QLineEdit*& b, int top) {
    // "CheckBoxComFilter" -> "LabelComFilter", ...
    const QString prefix = "Label" + QString(checkName).mid(8).chopped(6);
    Caption(p, prefix + "Filter", "Kanalfilter", 10, top, 200, true);
    check = new QCheckBox("aktiv", p);
    check->setObjectName(checkName);
    check->setGeometry(10, top + 27, 200, 24);
    rows = new QWidget(p);
    rows->setGeometry(0, top + 67, SettingsWidth, 76);
    Caption(rows, prefix + "Range1", "Bereich 1", 10, 6, 110);
    Caption(rows, {}, "#0", 130, 6, 80);
    Caption(rows, {}, "-", 215, 6, 20);
    Caption(rows, {}, "#49", 240, 6, 80);
    Caption(rows, prefix + "Range2", "Bereich 2", 10, 42, 110);
    a = RangeEdit(rows, nameA);
    a->setGeometry(130, 40, 80, 26);
    Caption(rows, {}, "-", 215, 42, 20);
    b = RangeEdit(rows, nameB);
    b->setGeometry(240, 40, 80, 26);
    rows->hide();
}

void TInterfaceSheet::BuildComPage() {
    PanelCOM = new QWidget(PageComPort);
    PanelCOM->setObjectName("PanelCOM");
    Fill(PanelCOM, PanelColor);
    PanelCOM->setGeometry(0, 0, SettingsWidth, PanelHeightFilterOff);
    QWidget* p = PanelCOM;
    Caption(p, "LabelPort", "Schnittstelle", 10, 12, 110);
    ComboBoxPort = Combo(p, "ComboBoxPort", true, 130, 10, 190);
    Caption(p, "LabelBaudrate", "Baudrate", 10, 47, 110);
    ComboBoxBaudrate = Combo(p, "ComboBoxBaudrate", true, 130, 45, 190);
    for (const char* b : {"300", "600", "1200", "2400", "4800", "7200", "9600", "14400", "19200", "38400", "57600",
                          "115200", "230400", "460800", "921600"})
        ComboBoxBaudrate->addItem(b);
    Caption(p, "LabelDatenbits", "Datenbits", 10, 82, 110);
    ComboBoxDatenbit = Combo(p, "ComboBoxDatenbit", false, 130, 80, 190);
    ComboBoxDatenbit->addItems({"7", "8"});
    Caption(p, "LabelParity", "Parität", 10, 117, 110);
    ComboBoxParity = Combo(p, "ComboBoxParity", false, 130, 115, 190);
    Caption(p, "LabelStoppbits", "Stoppbits", 10, 152, 110);
    ComboBoxStoppbit = Combo(p, "ComboBoxStoppbit", false, 130, 150, 190);
    ComboBoxStoppbit->addItems({"1", "2"});
    BuildFilterRows(p, "CheckBoxComFilter", "EditComA", "EditComB", CheckBoxComFilter, ComRangeRows, EditComA, EditComB);

    Panel2 = new QWidget(PageComPort);
    Panel2->setObjectName("Panel2");
    Fill(Panel2, PanelColor);
    Panel2->setGeometry(SettingsWidth + 10, 0, ListWidth, PanelHeightFilterOff);
    Caption(Panel2, "LabelPorts", "Verfügbare Schnittstellen", 8, 4, ListWidth - 16, true);
    StringGridPorts = List(Panel2, "StringGridPorts");
    ButtonRefresh = new QPushButton("Aktualisieren", Panel2);
    ButtonRefresh->setObjectName("ButtonRefresh");
    Panel2->hide();

    ComboBoxPort->installEventFilter(this);
    auto done = [this] { ComboBoxPortEditingDone(); };
    for (QComboBox* c : {ComboBoxPort, ComboBoxBaudrate}) {
        connect(c->lineEdit(), &QLineEdit::editingFinished, this, done);
        connect(c, &QComboBox::activated, this, done);
    }
    for (QComboBox* c : {ComboBoxDatenbit, ComboBoxParity, ComboBoxStoppbit})
        connect(c, &QComboBox::activated, this, done);
    connect(CheckBoxComFilter, &QCheckBox::toggled, this, [this] { CheckBoxFilterChange(CheckBoxComFilter); });
    connect(ButtonRefresh, &QPushButton::clicked, this, &TInterfaceSheet::UpdateCOMDevices);
    connect(StringGridPorts, &QTableWidget::cellClicked, this, [this](int row, int) { StringGridPortsClick(row); });
}

void TInterfaceSheet::BuildUDPPage() {
    UDPPanel = new QWidget(PageUDPPort);
    UDPPanel->setObjectName("UDPPanel");
    Fill(UDPPanel, PanelColor);
    UDPPanel->setGeometry(0, 0, SettingsWidth, PanelHeightFilterOff);
    QWidget* p = UDPPanel;
    Caption(p, "LabelLocal", "Eigene Adresse", 10, 6, 300, true);
    Caption(p, "LabelLocalIP", "IP", 10, 32, 30);
    ComboBoxUDPLocalIP = Combo(p, "ComboBoxUDPLocalIP", true, 40, 30, 170);
    Caption(p, "LabelLocalPort", "Port", 218, 32, 34);
    EditUDPLocalPort = Edit(p, "EditUDPLocalPort", 252, 30, 68);
    Caption(p, "LabelClient", "Gegenstelle", 10, 76, 300, true);
    Caption(p, "LabelClientIP", "IP", 10, 102, 30);
    ComboBoxUDPClientIP = Combo(p, "ComboBoxUDPClientIP", true, 40, 100, 170);
    Caption(p, "LabelClientPort", "Port", 218, 102, 34);
    EditUDPClientPort = Edit(p, "EditUDPClientPort", 252, 100, 68);
    LabelUDPPortError = new QLabel(p);
    LabelUDPPortError->setObjectName("LabelUDPPortError");
    LabelUDPPortError->setProperty("skopraLangSkip", true); // a resource string, refreshed by LangUpdate
    LabelUDPPortError->setGeometry(10, 132, 310, 44);
    LabelUDPPortError->setWordWrap(true);
    LabelUDPPortError->setStyleSheet("color: #C00000;");
    LabelUDPPortError->hide();
    BuildFilterRows(p, "CheckBoxUDPFilter", "EditUDPA", "EditUDPB", CheckBoxUDPFilter, UDPRangeRows, EditUDPA, EditUDPB);

    PanelIPs = new QWidget(PageUDPPort);
    PanelIPs->setObjectName("PanelIPs");
    Fill(PanelIPs, PanelColor);
    PanelIPs->setGeometry(SettingsWidth + 10, 0, ListWidth, PanelHeightFilterOff);
    Caption(PanelIPs, "LabelAddresses", "Eigene Adressen", 8, 4, ListWidth - 16, true);
    StringGrid1 = List(PanelIPs, "StringGrid1");
    ButtonRefreshIPs = new QPushButton("Aktualisieren", PanelIPs);
    ButtonRefreshIPs->setObjectName("ButtonRefreshIPs");

    auto done = [this] { ParamsUDPPortEditingDone(); };
    for (QComboBox* c : {ComboBoxUDPLocalIP, ComboBoxUDPClientIP}) {
        connect(c->lineEdit(), &QLineEdit::editingFinished, this, done);
        connect(c, &QComboBox::activated, this, done);
    }
    for (QLineEdit* e : {EditUDPLocalPort, EditUDPClientPort})
        connect(e, &QLineEdit::editingFinished, this, done);
    connect(CheckBoxUDPFilter, &QCheckBox::toggled, this, [this] { CheckBoxFilterChange(CheckBoxUDPFilter); });
    connect(ButtonRefreshIPs, &QPushButton::clicked, this, &TInterfaceSheet::UpdateIPAdresses);
    connect(StringGrid1, &QTableWidget::cellClicked, this, [this](int row, int) { StringGrid1Click(row); });
}

void TInterfaceSheet::resizeEvent(QResizeEvent*) {
    ScrollBoxPB->setGeometry(0, 0, BoxListWidth + ScrollBoxPB->verticalScrollBar()->sizeHint().width(), height());
    Notebook1->setGeometry(ScrollBoxPB->width() + SheetMargin, SheetMargin, SettingsWidth + 10 + ListWidth,
                           std::max(0, height() - 2 * SheetMargin));
    Arrange();
}

void TInterfaceSheet::FillParity() {
    const int index = ComboBoxParity->currentIndex();
    ComboBoxParity->clear();
    for (const TResString* r : {&uinterfacesheet::sintfparnone, &uinterfacesheet::sintfpareven,
                                &uinterfacesheet::sintfparodd, &uinterfacesheet::sintfparmark,
                                &uinterfacesheet::sintfparspace})
        ComboBoxParity->addItem(PageText(*r));
    ComboBoxParity->setCurrentIndex(std::max(0, index));
}

TPortBoxHooks* TInterfaceSheet::CreateBox(TSKPort* port, TKind kind) {
    TPortBox* box = kind == kSerial ? static_cast<TPortBox*>(new TPBCom(this, port))
                    : kind == kUDP  ? static_cast<TPortBox*>(new TPBUDP(this, port))
                                    : new TPBMQTT(this, port);
    BoxList.push_back(box);
    Arrange();
    box->show();
    return box;
}

void TInterfaceSheet::DestroyBox(TPortBoxHooks* hooks) {
    auto it = std::find_if(BoxList.begin(), BoxList.end(), [hooks](TPortBox* b) { return b == hooks; });
    if (it == BoxList.end())
        return;
    TPortBox* box = *it;
    BoxList.erase(it);
    if (SelectedBox == box) {
        SelectedBox = nullptr;
        Notebook1->hide();
    }
    box->Port = nullptr;
    box->hide();
    // Deferred: the Delete key that removes a box arrives in that box's own key handler.
    box->deleteLater();
    SK_TRACE("Remaining PortBoxes:", std::to_string(BoxList.size()));
    Arrange();
}

void TInterfaceSheet::BeforeRemoveAll() {
    Notebook1->hide();
    SelectedBox = nullptr;
}

void TInterfaceSheet::Arrange() {
    const int w = std::max(BoxListWidth, ScrollBoxPB->viewport()->width());
    int top = 1;
    int bottom = 0;
    for (TPortBox* b : BoxList) {
        b->setGeometry(0, top, w, TPortBox::BoxHeight);
        b->raise();
        bottom = top + TPortBox::BoxHeight;
        top = bottom + 1;
    }
    const int frameHeight = BoxList.empty() ? 1 : bottom + 1;
    Frame->setGeometry(0, 0, w, frameHeight);
    Frame->lower();
    BoxArea->resize(w, frameHeight);
}

bool TInterfaceSheet::Editable() const { return !(Terminal && Terminal->IsConnected()); }

TComPort* TInterfaceSheet::SelectedCom() const {
    return SelectedBox ? dynamic_cast<TComPort*>(SelectedBox->Port) : nullptr;
}

TUDPPort* TInterfaceSheet::SelectedUDP() const {
    return SelectedBox ? dynamic_cast<TUDPPort*>(SelectedBox->Port) : nullptr;
}

void TInterfaceSheet::SelectBox(TPortBox* box) {
    for (TPortBox* b : BoxList)
        if (b != box && b->Color() != TPortBox::NormalColor)
            b->SetColor(TPortBox::NormalColor);
    box->SetColor(TPortBox::SelectedColor);
    box->setFocus();
    if (!Editable())
        return;
    Notebook1->setCurrentIndex(box->Kind - 1);
    SelectedBox = box;
    if (box->Kind == kSerial)
        ComPortSettingUpdate();
    else if (box->Kind == kUDP)
        UDPSettingUpdate();
    else
        MQTTSettingUpdate();
    Notebook1->show();
}

void TInterfaceSheet::BackgroundClick() {
    for (TPortBox* b : BoxList)
        b->SetColor(TPortBox::NormalColor);
    SelectedBox = nullptr;
    Notebook1->hide();
}

void TInterfaceSheet::mousePressEvent(QMouseEvent*) { BackgroundClick(); }

bool TInterfaceSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ComboBoxPort && event->type() == QEvent::MouseButtonPress)
        FillSerialDevices();
    if ((watched == BoxArea || watched == Frame) && event->type() == QEvent::MouseButtonPress) {
        BackgroundClick();
        return true;
    }
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (edit && (edit == EditComA || edit == EditComB || edit == EditUDPA || edit == EditUDPB || edit == EditMQTTA ||
                 edit == EditMQTTB)) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            // Only digits and backspace are typed; keys without text (arrows, Enter) pass.
            const auto* k = static_cast<QKeyEvent*>(event);
            const QString t = k->text();
            if (!t.isEmpty() && k->key() != Qt::Key_Backspace && k->key() != Qt::Key_Return &&
                k->key() != Qt::Key_Enter && !(t.size() == 1 && t[0] >= '0' && t[0] <= '9'))
                return true;
            break;
        }
        case QEvent::FocusIn:
            EditEnter(edit);
            break;
        case QEvent::FocusOut:
            EditExit(edit);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TInterfaceSheet::ComPortSettingUpdate() {
    const TComPort* com = SelectedCom();
    if (!com)
        return;
    fLoading = true;
    ComboBoxPort->setEditText(QString::fromStdString(com->PortName()));
    ComboBoxBaudrate->setEditText(QString::number(com->Baud()));
    ComboBoxDatenbit->setCurrentIndex(com->DataBits() == 7 ? 0 : 1);
    const int parity = int(std::string_view("NEOMS").find(com->Parity()));
    ComboBoxParity->setCurrentIndex(parity < 0 ? 0 : parity);
    ComboBoxStoppbit->setCurrentIndex(com->StopBits() == 2 ? 1 : 0);
    CheckBoxComFilter->setChecked(com->FilterActive());
    EditComA->setText("#" + QString::number(com->FilterLow()));
    EditComB->setText("#" + QString::number(com->FilterHigh()));
    fLoading = false;
    CheckBoxFilterChange(CheckBoxComFilter);
}

void TInterfaceSheet::UDPSettingUpdate() {
    const TUDPPort* udp = SelectedUDP();
    if (!udp)
        return;
    fLoading = true;
    ComboBoxUDPLocalIP->setEditText(QString::fromStdString(udp->LocalIP()));
    EditUDPLocalPort->setText(QString::fromStdString(udp->LocalPort()));
    ComboBoxUDPClientIP->setEditText(QString::fromStdString(udp->PeerIP()));
    EditUDPClientPort->setText(QString::fromStdString(udp->PeerPort()));
    fRejectedPort.reset();
    ShowPortError();
    CheckBoxUDPFilter->setChecked(udp->FilterActive());
    EditUDPA->setText("#" + QString::number(udp->FilterLow()));
    EditUDPB->setText("#" + QString::number(udp->FilterHigh()));
    fLoading = false;
    CheckBoxFilterChange(CheckBoxUDPFilter);
}

void TInterfaceSheet::ComboBoxPortEditingDone() {
    TComPort* com = SelectedCom();
    if (fLoading || !com || !Editable())
        return;
    if (com->PortBox)
        com->PortBox->HideLamp();
    // Editing done also comes when a control is merely left: an unchanged interface records nothing.
    TChangeScope change;
    change.Touch(static_cast<TSKPort*>(com));
    const QString name = ComboBoxPort->currentText();
    if (!name.isEmpty() && ComboBoxPort->findText(name) < 0 && !fTypedPorts.contains(name)) {
        fTypedPorts << name;
        ComboBoxPort->addItem(name);
    }
    com->SetPortName(name.toStdString());
    bool ok = false;
    int baud = StrToIntOk(ComboBoxBaudrate->currentText().trimmed().toStdString(), ok);
    if (ok) {
        if (baud < 0) {
            baud = -baud;
            ComboBoxBaudrate->setEditText(QString::number(baud));
        }
        com->SetBaud(baud);
    }
    com->SetDataBits(ComboBoxDatenbit->currentIndex() == 0 ? 7 : 8);
    com->SetParity("NEOMS"[std::clamp(ComboBoxParity->currentIndex(), 0, 4)]);
    com->SetStopBits(ComboBoxStoppbit->currentIndex() == 1 ? 2 : 0);
    SelectedBox->UpdateText();
}

void TInterfaceSheet::ParamsUDPPortEditingDone() {
    TUDPPort* udp = SelectedUDP();
    if (fLoading || !udp || !Editable())
        return;
    if (udp->PortBox)
        udp->PortBox->HideLamp();
    TChangeScope change;
    change.Touch(static_cast<TSKPort*>(udp));
    udp->SetLocalIP(ComboBoxUDPLocalIP->currentText().toStdString());
    udp->SetPeerIP(ComboBoxUDPClientIP->currentText().toStdString());
    // A port outside 1 to 65535 is refused and the kept one shown again, with the reason.
    fRejectedPort.reset();
    for (QLineEdit* edit : {EditUDPLocalPort, EditUDPClientPort}) {
        const bool local = edit == EditUDPLocalPort;
        const std::string text = edit->text().trimmed().toStdString();
        if (TUDPPort::ValidPort(text)) {
            if (local)
                udp->SetLocalPort(text);
            else
                udp->SetPeerPort(text);
        } else {
            fRejectedPort = edit->text();
        }
        edit->setText(QString::fromStdString(local ? udp->LocalPort() : udp->PeerPort()));
    }
    ShowPortError();
    SelectedBox->UpdateText();
}

void TInterfaceSheet::ShowPortError() {
    QString text = PageText(uports::sreasonport);
    text.replace("%1", fRejectedPort.value_or(QString()));
    LabelUDPPortError->setText(text);
    LabelUDPPortError->setVisible(fRejectedPort.has_value());
}

void TInterfaceSheet::CheckBoxFilterChange(QCheckBox* box) {
    const bool on = box->isChecked();
    if (box == CheckBoxMQTTFilter) {
        MQTTPanel->resize(MQTTPanel->width(), on ? MQTTPanelHeightFilterOn : MQTTPanelHeightFilterOff);
        MQTTRangeRows->setVisible(on);
    } else {
        QWidget* panel = box == CheckBoxComFilter ? PanelCOM : UDPPanel;
        QWidget* rows = box == CheckBoxComFilter ? ComRangeRows : UDPRangeRows;
        QWidget* list = box == CheckBoxComFilter ? Panel2 : PanelIPs;
        QTableWidget* grid = box == CheckBoxComFilter ? StringGridPorts : StringGrid1;
        QPushButton* button = box == CheckBoxComFilter ? ButtonRefresh : ButtonRefreshIPs;
        const int h = on ? PanelHeightFilterOn : PanelHeightFilterOff;
        panel->resize(panel->width(), h);
        rows->setVisible(on);
        // The list beside the settings is as high as they are.
        list->resize(list->width(), h);
        grid->setGeometry(8, 28, list->width() - 16, h - 28 - 40);
        button->setGeometry(8, h - 36, list->width() - 16, 28);
    }
    if (fLoading || !SelectedBox || !SelectedBox->Port || !Editable())
        return;
    TChangeScope change;
    change.Touch(SelectedBox->Port);
    SelectedBox->Port->SetFilterActive(on);
    SelectedBox->UpdateText();
}

void TInterfaceSheet::EditEnter(QLineEdit* edit) {
    if (edit->text().startsWith('#'))
        edit->setText(edit->text().mid(1));
}

void TInterfaceSheet::EditExit(QLineEdit* edit) { ApplyFilterEdit(edit, true); }

void TInterfaceSheet::EditEditingDone(QLineEdit* edit) { ApplyFilterEdit(edit, false); }

void TInterfaceSheet::ApplyFilterEdit(QLineEdit* edit, bool withHash) {
    if (fLoading || !SelectedBox || !SelectedBox->Port || !Editable())
        return;
    QString text = edit->text().trimmed();
    if (text.startsWith('#'))
        text = text.mid(1);
    bool ok = false;
    int value = StrToIntOk(text.toStdString(), ok);
    // Below 1 too: a pasted negative bound would make no sense as a channel.
    if (!ok || value < 1)
        value = 1;
    if (value > 999)
        value = 999;
    edit->setText((withHash ? "#" : "") + QString::number(value));
    TSKPort* port = SelectedBox->Port;
    const bool low = edit == EditComA || edit == EditUDPA || edit == EditMQTTA;
    TChangeScope change;
    change.Touch(port);
    if (low)
        port->SetFilterLow(value);
    else
        port->SetFilterHigh(value);
    SelectedBox->UpdateText();
}

void TInterfaceSheet::DeleteMarked() {
    if (!Editable() || !SelectedBox)
        return;
    SK_TRACE("DeleteMarked");
    Notebook1->hide();
    TSKPort* port = SelectedBox->Port;
    SelectedBox = nullptr;
    TChangeScope change;
    change.Touch(port);
    delete port; // frees its box through DestroyBox
    Arrange();
}

void TInterfaceSheet::PortsRestored() {
    std::stable_sort(BoxList.begin(), BoxList.end(), [](const TPortBox* a, const TPortBox* b) {
        const auto& list = TSKPort::PortList;
        return std::find(list.begin(), list.end(), a->Port) < std::find(list.begin(), list.end(), b->Port);
    });
    Arrange();
    PageShown();
}

void TInterfaceSheet::PageShown() {
    BackgroundClick();
    for (TPortBox* b : BoxList)
        b->UpdateText();
    UpdateAdresses();
}

void TInterfaceSheet::LangUpdate() {
    FillParity();
    LabelMQTTPassword->setText(PageText(uinterfacesheet::smqttpassword));
    ShowPortError();
    for (TPortBox* b : BoxList) {
        b->UpdateTitle();
        b->UpdateText();
    }
}

void TInterfaceSheet::FillSerialDevices() {
    Panel2->hide();
    // The devices present change while the program runs (adapters plugged in, simulators
    // started): the list is made again whenever the page is shown or the list opened. Names
    // the user typed stay offered.
    const QString text = ComboBoxPort->currentText();
    const QSignalBlocker block(ComboBoxPort);
    ComboBoxPort->clear();
    for (const TComPort::TDevice& d : TComPort::PresentDevices()) {
        ComboBoxPort->addItem(QString::fromStdString(d.Name));
        if (!d.Description.empty())
            ComboBoxPort->setItemData(ComboBoxPort->count() - 1, QString::fromStdString(d.Description),
                                      Qt::ToolTipRole);
    }
    for (const QString& typed : fTypedPorts)
        if (ComboBoxPort->findText(typed) < 0)
            ComboBoxPort->addItem(typed);
    ComboBoxPort->setEditText(text);
}

void TInterfaceSheet::UpdateAdresses() {
    UpdateCOMDevices();
    UpdateIPAdresses();
}

void TInterfaceSheet::UpdateCOMDevices() {
    std::vector<std::string> list;
    TComPort::EnumeratePorts(list);
    FillList(StringGridPorts, list);
    FillSerialDevices();
}

void TInterfaceSheet::UpdateIPAdresses() {
    std::vector<std::string> list;
    TUDPPort::GetLocalAddresses(list);
    FillList(StringGrid1, list);
}

void TInterfaceSheet::StringGridPortsClick(int row) {
    const QTableWidgetItem* item = StringGridPorts->item(row, 0);
    if (!item || item->text() == "-")
        return;
    ComboBoxPort->setEditText(item->text());
    ComboBoxPortEditingDone();
}

void TInterfaceSheet::StringGrid1Click(int row) {
    SK_TRACE("StringGrid1Click:Row:", std::to_string(row));
    const QTableWidgetItem* item = StringGrid1->item(row, 0);
    if (!item)
        return;
    ComboBoxUDPLocalIP->setEditText(item->text());
    ParamsUDPPortEditingDone();
}

} // namespace skopra
