#include "uPropertyEditor.h"

#include "uFramePanel.h"
#include "uPropertyForm.h"
#include "uSKControls.h"
#include "uTrace.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <algorithm>

namespace skopra {

namespace {

constexpr TColor HostColor = 0xF0F0F0;
constexpr TColor BackBarColor = 0xE4E4E4;
constexpr TColor InputRowColor = 0xFEEDDC;
constexpr TColor OutputRowColor = 0xDCFFDF;
constexpr TColor LineColor = 0xC0C0C0;
constexpr TColor SwatchPen = 0xB4B4B4;
constexpr int BackBarHeight = 40;

void Fill(QWidget* w, TColor c) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, ToQColor(c));
    w->setPalette(p);
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
std::string S(const QString& s) {
    return s.toStdString();
}

// The build cursor: the page being built, and in a rebuild the row to reuse next.
struct TBuild {
    TEEListing* Page = nullptr;
    bool Refill = false;
    std::size_t Reuse = 0;
    int Offset = 0;
};
TBuild Build;
std::vector<TBuild> BuildStack;

// The back bar shared by all sub-pages.
QWidget* BackBar = nullptr;
TRibbonButton* BackButton = nullptr;

// Lays out what the page host holds: pages fill it, sub-pages leave room for the back bar.
class TPageHostLayout : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Resize && watched == EEPageHost)
            Arrange();
        return false;
    }
    static void Arrange() {
        if (!EEPageHost)
            return;
        const int w = EEPageHost->width(), h = EEPageHost->height();
        for (TEEListing* page : EEListings()) {
            page->Host->setGeometry(0, 0, w, h);
            for (TEESubListing* sub : page->SubListings)
                sub->Host->setGeometry(0, 0, w, std::max(0, h - 39));
        }
        if (BackBar)
            BackBar->setGeometry(0, h - BackBarHeight, w, BackBarHeight);
    }
};

void MakeBackBar() {
    if (BackBar || !EEPageHost)
        return;
    auto* bar = new TFramePanel(EEPageHost);
    bar->setObjectName("EEBackBar");
    bar->SetColor(BackBarColor);
    BackBar = bar;
    BackButton = new TRibbonButton(BackBar);
    BackButton->setObjectName("EEBackButton");
    BackButton->SetPictureName("ArrowLeft", QSize(24, 24));
    BackButton->PicLeft = 3;
    BackButton->PicTop = 3;
    BackButton->TextLeft = 32;
    BackButton->setGeometry(5, 5, 100, 30);
    QObject::connect(BackButton, &TRibbonButton::clicked, [] { GoBack(); });
    UpdateBackCaption();
    BackBar->hide();
    TPageHostLayout::Arrange();
}

void HideSubs(TEEListing* page) {
    if (!page)
        return;
    for (TEESubListing* sub : page->SubListings)
        sub->Host->hide();
    if (BackBar)
        BackBar->hide();
    CurrentSubListing = nullptr;
}

void ReadAll(TEEListing* page) {
    if (!page)
        return;
    for (TEEEintrag* row : page->Entries)
        row->ReadValue(CurrentElement);
}

// Creates a row of kind R on the page being built, or in a rebuild takes the next existing one.
template <class R> R* NextRow(bool& fresh) {
    TEEListing* page = Build.Page;
    fresh = false;
    if (!page)
        return nullptr;
    if (Build.Refill && Build.Reuse < page->Entries.size()) {
        // The class adds its rows in the same order every time, so the kind matches.
        if (auto* r = dynamic_cast<R*>(page->Entries[Build.Reuse++]))
            return r;
        return nullptr;
    }
    auto* r = new R(page->Rows());
    r->move(0, Build.Offset);
    Build.Offset += r->height();
    page->Entries.push_back(r);
    page->UpdateContentHeight();
    fresh = true;
    return r;
}

template <class R> R* NextRow() {
    bool fresh;
    return NextRow<R>(fresh);
}

// The rows with two edits of one value type share their reading and writing.
QString ValueText(int v) {
    return QString::number(v);
}
QString ValueText(double v) {
    return Q(FloatToStr(v));
}
bool ParseValue(const QString& text, int& v) {
    bool ok;
    v = StrToIntOk(S(text), ok);
    return ok;
}
bool ParseValue(const QString& text, double& v) {
    bool ok;
    v = StrToFloatOk(S(text), ok);
    return ok;
}

template <class Row> void ReadPair(Row& row, const TFLObject& o) {
    if (row.Get1)
        row.Edit1->setText(ValueText(row.Get1(o)));
    if (row.Get2)
        row.Edit2->setText(ValueText(row.Get2(o)));
}

enum class TWritten { Set, Unreadable, NoSetter };

template <class Row> TWritten WritePair(Row& row, QWidget* edited) {
    const bool first = edited == row.Edit1;
    typename decltype(row.Get1)::result_type v;
    if (!ParseValue(first ? row.Edit1->text() : row.Edit2->text(), v))
        return TWritten::Unreadable;
    const auto& set = first ? row.Set1 : row.Set2;
    if (!set)
        return TWritten::NoSetter;
    set(CurrentElement, v);
    return TWritten::Set;
}

} // namespace

std::vector<TEEListing*>& EEListings() {
    static std::vector<TEEListing*> listings;
    return listings;
}

QString EEColorText(TColor c) {
    return Q(IntToHexStr(c));
}

bool EEChooseColor(QWidget* parent, TColor& color) {
    if (EEDialogs.Color)
        return EEDialogs.Color(color);
    const QColor c = QColorDialog::getColor(ToQColor(color), parent);
    if (!c.isValid())
        return false;
    color = FromQColor(c);
    return true;
}

bool EEChooseFont(QWidget* parent, QFont& font) {
    if (EEDialogs.Font)
        return EEDialogs.Font(font);
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, font, parent);
    if (ok)
        font = f;
    return ok;
}

bool EEChooseFile(QWidget* parent, const QString& title, const QString& filter, bool save, QString& path) {
    const QString dir = EEProjectFolder ? EEProjectFolder() : QString();
    if (EEDialogs.File)
        return EEDialogs.File(title, dir, filter, save, path);
    path = save ? QFileDialog::getSaveFileName(parent, title, dir, filter)
                : QFileDialog::getOpenFileName(parent, title, dir, filter);
    return !path.isEmpty();
}

QString EEShortenFileName(const QString& path) {
    const QString folder = EEProjectFolder ? EEProjectFolder() : QString();
    if (folder.isEmpty())
        return path;
    const QFileInfo file(path);
    if (QDir::cleanPath(file.absolutePath()) == QDir::cleanPath(QDir(folder).absolutePath()))
        return file.fileName();
    return path;
}

// The toolkit's file filter "Name|*.a;*.b|" in Qt's form "Name (*.a *.b)".
static QString QtFilter(const QString& filter) {
    const QStringList parts = filter.split('|', Qt::SkipEmptyParts);
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
    return out.join(";;");
}

TEEListing::TEEListing() {
    if (int(EEListings().size()) < EEMaxListings)
        EEListings().push_back(this);
    MakeHost(false);
}

TEEListing::TEEListing(TSubTag) {}

TEEListing::~TEEListing() {
    std::erase(EEListings(), this);
    if (CurrentListing == this)
        CurrentListing = nullptr;
}

void TEEListing::MakeHost(bool sub) {
    Host = new QScrollArea(EEPageHost);
    Host->setObjectName(sub ? "EESubListingHost" : "EEListingHost");
    Host->setFrameShape(QFrame::NoFrame);
    Host->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Fill(Host, HostColor);
    Fill(Host->viewport(), HostColor);
    fRows = new QWidget;
    fRows->resize(TEEEintrag::RowWidth, 0);
    Host->setWidget(fRows);
    Host->hide();
    if (EEPageHost) {
        if (sub)
            Host->setGeometry(0, 0, EEPageHost->width(), std::max(0, EEPageHost->height() - 39));
        else
            Host->setGeometry(0, 0, EEPageHost->width(), EEPageHost->height());
    }
}

void TEEListing::UpdateContentHeight() {
    int bottom = 0;
    for (TEEEintrag* r : Entries)
        if (!r->isHidden())
            bottom = std::max(bottom, r->y() + r->height());
    fRows->resize(TEEEintrag::RowWidth, bottom);
}

TEESubListing::TEESubListing() : TEEListing(TSubTag{}) {
    QMessageBox::critical(
        nullptr, "Skopra",
        "Internal Error: TEESubListing.Create: Inherited Constructor not suitable for SubListings");
}

TEESubListing::TEESubListing(TEEListing* root, TEEListing* returnTo)
    : TEEListing(TSubTag{}), Root(root), ReturnTo(returnTo) {
    MakeHost(true);
    if (root)
        root->SubListings.push_back(this);
    MakeBackBar();
}

void TEESubListing::Show() {
    SK_TRACE("TEESubListing.Show:Index:", std::to_string(CurrentIndex));
    if (!Host)
        return;
    ReadAll(this);
    Host->show();
    Host->raise();
    if (BackBar) {
        BackBar->show();
        BackBar->raise();
    }
    CurrentSubListing = this;
}

TEEIconButton::TEEIconButton(QWidget* parent, const QString& picture) : TRibbonButton(parent) {
    SetPictureName(picture, QSize(24, 24));
    PicLeft = 2;
    PicTop = 2;
    resize(28, 28);
}

TEESwatch::TEESwatch(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
}

void TEESwatch::SetColor(TColor c) {
    fColor = c;
    update();
}

void TEESwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(ToQColor(SwatchPen));
    p.setBrush(ToQColor(fColor));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TEESwatch::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
}

TEEEintrag::TEEEintrag(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    resize(RowWidth, RowHeight);
}

void TEEEintrag::MakeIndexCurrent() const {
    if (Indexed)
        CurrentIndex = Index;
}

QLabel* TEEEintrag::MakeLabel(int x, int y, int w, int h) {
    auto* l = new QLabel(this);
    l->setGeometry(x, y, w, h);
    return l;
}

QLineEdit* TEEEintrag::MakeEdit(int x, int y, int w) {
    auto* e = new QLineEdit(this);
    e->setGeometry(x, y, w, 20);
    return e;
}

TEEIconButton* TEEEintrag::MakeIconButton() {
    auto* b = new TEEIconButton(this);
    b->setGeometry(332, 7, 28, 28);
    return b;
}

void TEEEintrag::SetRowColor(TColor c) {
    Fill(this, c);
}

void TEEEintrag::WriteOnDone(QLineEdit* edit) {
    // Leaving an edit untouched is no change (and must not count as an unsaved one).
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
        if (!edit->isModified())
            return;
        edit->setModified(false);
        WriteValue(edit);
    });
}

void TEEEintrag::WatchFormula(QLineEdit* edit, bool singleChannel) {
    const QPalette normal = edit->palette();
    auto check = [edit, singleChannel, normal](const QString& text) {
        const QString error = FormulaErrorText(text.toStdString(), singleChannel);
        edit->setToolTip(error);
        QPalette p = normal;
        if (!error.isEmpty())
            p.setColor(QPalette::Base, ToQColor(clCompileInvalid));
        edit->setPalette(p);
    };
    connect(edit, &QLineEdit::textChanged, this, check);
}

TEEETitel::TEEETitel(QWidget* parent) : TEEEintrag(parent) {
    Label = MakeLabel(10, 10, 200);
    QFont f = Label->font();
    f.setBold(true);
    Label->setFont(f);
}

void TEEETitel::SetTitle(const QString& t) {
    Title = t;
    Label->setText(t);
}

void TEEEIndexTitel::ReadValue(const TFLObject&) {
    MakeIndexCurrent();
    Label->setText(Title + QString::number(CurrentIndex));
}

TEEELinie::TEEELinie(QWidget* parent) : TEEEintrag(parent) {
    resize(RowWidth, 1);
    auto* line = new QWidget(this);
    line->setGeometry(10, 0, 350, 1);
    Fill(line, LineColor);
}

TEEEZeichenfeld::TEEEZeichenfeld(QWidget* parent) : TEEEintrag(parent) {
    Label = MakeLabel(10, 10, 130);
    Edit = MakeEdit(140, 7, 220);
    Edit->setText("Zeichenfeld");
    WriteOnDone(Edit);
}

void TEEEZeichenfeld::ReadValue(const TFLObject& o) {
    MakeIndexCurrent();
    if (Get)
        Edit->setText(Q(Get(o)));
}

void TEEEZeichenfeld::WriteValue(QWidget*) {
    if (!CurrentElement || !Set)
        return;
    MakeIndexCurrent();
    Set(CurrentElement, S(Edit->text()));
}

TEEEZeichenUAuswahl::TEEEZeichenUAuswahl(QWidget* parent) : TEEEintrag(parent) {
    Label = MakeLabel(10, 10, 130);
    Edit = MakeEdit(140, 7, 150);
    Edit->setText("Input1");
    Check = new QCheckBox("Aktiv", this);
    // Up to the row's right edge: the substituted fonts are wider than the design's, and 60
    // pixels cut "Zeigen".
    Check->setGeometry(300, 9, RowWidth - 300, 20);
    WriteOnDone(Edit);
    connect(Check, &QCheckBox::clicked, this, [this] { WriteValue(Check); });
}

void TEEEZeichenUAuswahl::ReadValue(const TFLObject& o) {
    MakeIndexCurrent();
    if (GetText)
        Edit->setText(Q(GetText(o)));
    if (GetFlag)
        Check->setChecked(GetFlag(o));
}

void TEEEZeichenUAuswahl::WriteValue(QWidget*) {
    if (!CurrentElement)
        return;
    MakeIndexCurrent();
    if (SetText)
        SetText(CurrentElement, S(Edit->text()));
    if (SetFlag && CurrentElement)
        SetFlag(CurrentElement, Check->isChecked());
}

TEEEEingangUAuswahl::TEEEEingangUAuswahl(QWidget* parent) : TEEEZeichenUAuswahl(parent) {
    Sign = MakeLabel(128, 10, 8);
    Sign->setText("=");
    SetRowColor(InputRowColor);
    WatchFormula(Edit);
}

TEEEAusgangUAuswahl::TEEEAusgangUAuswahl(QWidget* parent) : TEEEZeichenUAuswahl(parent) {
    Sign = MakeLabel(118, 10, 12);
    Sign->setText("=>");
    SetRowColor(OutputRowColor);
}

TEEEEingang::TEEEEingang(QWidget* parent, bool singleChannel) : TEEEintrag(parent), SingleChannel(singleChannel) {
    Label = MakeLabel(10, 10, 130);
    Sign = MakeLabel(128, 10, 8);
    Sign->setText("=");
    Edit = MakeEdit(140, 7, 220);
    SetRowColor(InputRowColor);
    WriteOnDone(Edit);
    WatchFormula(Edit, SingleChannel);
}

void TEEEEingang::ReadValue(const TFLObject& o) {
    MakeIndexCurrent();
    if (Get)
        Edit->setText(Q(Get(o)));
}

void TEEEEingang::WriteValue(QWidget*) {
    if (!CurrentElement || !Set)
        return;
    MakeIndexCurrent();
    Set(CurrentElement, S(Edit->text()));
}

TEEEAusgang::TEEEAusgang(QWidget* parent) : TEEEEingang(parent, true) {
    Sign->setGeometry(118, 10, 12, 20);
    Sign->setText("=>");
    SetRowColor(OutputRowColor);
}

TEEEPaarFeld::TEEEPaarFeld(QWidget* parent) : TEEEintrag(parent) {
    Title = MakeLabel(10, 10, 130);
    Label1 = MakeLabel(145, 10, 50);
    Edit1 = MakeEdit(195, 7, 50);
    Label2 = MakeLabel(260, 10, 50);
    Edit2 = MakeEdit(310, 7, 50);
    WriteOnDone(Edit1);
    WriteOnDone(Edit2);
}

TEEEEinfachFeld::TEEEEinfachFeld(QWidget* parent) : TEEEintrag(parent) {
    Label = MakeLabel(10, 10, 130);
    Edit = MakeEdit(140, 7, 90);
    WriteOnDone(Edit);
}

void TEEEIntFeld::ReadValue(const TFLObject& o) {
    MakeIndexCurrent();
    if (Get)
        Edit->setText(QString::number(Get(o)));
}

void TEEEIntFeld::WriteValue(QWidget*) {
    if (!CurrentElement || !Set)
        return;
    MakeIndexCurrent();
    bool ok;
    const int v = StrToIntOk(S(Edit->text()), ok);
    if (!ok) {
        ReadValue(CurrentElement);
        return;
    }
    Set(CurrentElement, v);
    if (CurrentElement)
        ReadValue(CurrentElement);
}

void TEEERealFeld::ReadValue(const TFLObject& o) {
    MakeIndexCurrent();
    if (Get)
        Edit->setText(Q(FloatToStr(Get(o))));
}

void TEEERealFeld::WriteValue(QWidget*) {
    if (!CurrentElement || !Set)
        return;
    MakeIndexCurrent();
    bool ok;
    const double v = StrToFloatOk(S(Edit->text()), ok);
    if (!ok) {
        ReadValue(CurrentElement);
        return;
    }
    Set(CurrentElement, v);
    if (CurrentElement)
        ReadValue(CurrentElement);
}

TEEEDoppelFeld::TEEEDoppelFeld(QWidget* parent) : TEEEintrag(parent) {
    Label1 = MakeLabel(10, 10, 130);
    Edit1 = MakeEdit(140, 7, 50);
    Label2 = MakeLabel(200, 10, 105);
    Edit2 = MakeEdit(310, 7, 50);
    WriteOnDone(Edit1);
    WriteOnDone(Edit2);
}

template <class Field, class T, bool ShowBack>
void TEEETwoValues<Field, T, ShowBack>::ReadValue(const TFLObject& o) {
    this->MakeIndexCurrent();
    ReadPair(*this, o);
}

template <class Field, class T, bool ShowBack>
void TEEETwoValues<Field, T, ShowBack>::WriteValue(QWidget* edited) {
    if (!CurrentElement)
        return;
    this->MakeIndexCurrent();
    const TWritten w = WritePair(*this, edited);
    // Text that is no number gives way to the value in force.
    if (CurrentElement && (w == TWritten::Unreadable || (w == TWritten::Set && ShowBack)))
        ReadValue(CurrentElement);
}

template class TEEETwoValues<TEEEPaarFeld, int>;
template class TEEETwoValues<TEEEPaarFeld, double, true>;
template class TEEETwoValues<TEEEDoppelFeld, int>;
template class TEEETwoValues<TEEEDoppelFeld, double>;

TEEEFarbe::TEEEFarbe(QWidget* parent) : TEEEintrag(parent) {
    Label = MakeLabel(10, 10, 130);
    Edit = MakeEdit(140, 7, 90);
    Swatch = new TEESwatch(this);
    Swatch->setGeometry(235, 7, 92, 28);
    Button = MakeIconButton();
    WriteOnDone(Edit);
    connect(Swatch, &TEESwatch::clicked, this, &TEEEFarbe::ChooseColor);
    connect(Button, &TEEIconButton::clicked, this, &TEEEFarbe::ChooseColor);
}

void TEEEFarbe::ReadValue(const TFLObject& o) {
    MakeIndexCurrent();
    if (!Get)
        return;
    DialogColor = Get(o);
    Edit->setText(EEColorText(DialogColor));
    Swatch->SetColor(DialogColor);
}

void TEEEFarbe::WriteValue(QWidget*) {
    if (!CurrentElement)
        return;
    MakeIndexCurrent();
    bool ok;
    const int v = StrToIntTry(S(Edit->text()), ok);
    if (!ok)
        return;
    DialogColor = static_cast<TColor>(v);
    Swatch->SetColor(DialogColor);
    if (Set)
        Set(CurrentElement, DialogColor);
}

void TEEEFarbe::ChooseColor() {
    TColor c = DialogColor;
    if (!EEChooseColor(this, c))
        return;
    DialogColor = c;
    Swatch->SetColor(c);
    Edit->setText(EEColorText(c));
    if (!CurrentElement || !Set)
        return;
    MakeIndexCurrent();
    Set(CurrentElement, c);
}

TEEEFont::TEEEFont(QWidget* parent) : TEEEintrag(parent) {
    Label = MakeLabel(10, 10, 130);
    NameEdit = MakeEdit(140, 7, 90);
    SizeEdit = MakeEdit(235, 7, 35);
    Swatch = new TEESwatch(this);
    Swatch->setGeometry(275, 7, 52, 28);
    Button = MakeIconButton();
    WriteOnDone(NameEdit);
    WriteOnDone(SizeEdit);
    connect(Button, &TEEIconButton::clicked, this, &TEEEFont::ChooseFont);
    connect(Swatch, &TEESwatch::clicked, this, &TEEEFont::ChooseColor);
}

void TEEEFont::ShowFont(const TFLFont& f) {
    NameEdit->setText(Q(f.Name));
    SizeEdit->setText(QString::number(f.Size));
    Swatch->SetColor(f.Color == clDefault ? clBlack : f.Color);
}

void TEEEFont::ReadValue(const TFLObject& o) {
    MakeIndexCurrent();
    if (!Get)
        return;
    DialogFont = Get(o);
    ShowFont(DialogFont);
}

void TEEEFont::WriteValue(QWidget*) {
    if (!CurrentElement)
        return;
    MakeIndexCurrent();
    bool ok;
    const int size = StrToIntOk(S(SizeEdit->text()), ok);
    TFLFont f = DialogFont;
    f.Name = S(NameEdit->text());
    if (ok)
        f.Size = size > 0 ? size : 9;
    SizeEdit->setText(QString::number(f.Size));
    DialogFont = f;
    if (Set)
        Set(CurrentElement, f);
}

void TEEEFont::ChooseFont() {
    QFont q;
    if (!DialogFont.Name.empty())
        q.setFamily(Q(DialogFont.Name));
    if (DialogFont.Size > 0)
        q.setPointSize(DialogFont.Size);
    q.setBold(DialogFont.Style & fsBold);
    q.setItalic(DialogFont.Style & fsItalic);
    q.setUnderline(DialogFont.Style & fsUnderline);
    q.setStrikeOut(DialogFont.Style & fsStrikeOut);
    if (!EEChooseFont(this, q))
        return;
    TFLFont f;
    f.Name = S(q.family());
    if (f.Name.empty())
        f.Name = "default";
    f.Size = q.pointSize() > 0 ? q.pointSize() : DialogFont.Size;
    f.Color = DialogFont.Color;
    f.Style = (q.bold() ? fsBold : 0) | (q.italic() ? fsItalic : 0) | (q.underline() ? fsUnderline : 0) |
              (q.strikeOut() ? fsStrikeOut : 0);
    DialogFont = f;
    ShowFont(f);
    if (!CurrentElement || !Set)
        return;
    MakeIndexCurrent();
    Set(CurrentElement, f);
}

void TEEEFont::ChooseColor() {
    TColor c = DialogFont.Color == clDefault ? clBlack : DialogFont.Color;
    if (!EEChooseColor(this, c))
        return;
    Swatch->SetColor(c);
    DialogFont.Color = c;
    if (!CurrentElement || !Set)
        return;
    MakeIndexCurrent();
    Set(CurrentElement, DialogFont);
}

TEEEAuswahlFeld::TEEEAuswahlFeld(QWidget* parent) : TEEEintrag(parent) {
    Label = MakeLabel(10, 10, 130);
    Check = new QCheckBox("Aktiv", this);
    Check->setGeometry(145, 9, RowWidth - 150, 20);
    connect(Check, &QCheckBox::clicked, this, [this] { WriteValue(Check); });
}

void TEEEAuswahlFeld::ReadValue(const TFLObject& o) {
    MakeIndexCurrent();
    if (Get)
        Check->setChecked(Get(o));
}

void TEEEAuswahlFeld::WriteValue(QWidget*) {
    if (!CurrentElement || !Set)
        return;
    MakeIndexCurrent();
    Set(CurrentElement, Check->isChecked());
}

TEEEAuswahlbox::TEEEAuswahlbox(QWidget* parent) : TEEEintrag(parent) {
    Label = MakeLabel(10, 10, 130);
    Box = new QComboBox(this);
    Box->setEditable(false);
    Box->setGeometry(140, 6, 220, 28);
    connect(Box, &QComboBox::activated, this, [this] { WriteValue(Box); });
}

void TEEEAuswahlbox::ReadValue(const TFLObject& o) {
    MakeIndexCurrent();
    if (Get) {
        const QSignalBlocker block(Box);
        Box->setCurrentIndex(Get(o));
    }
}

void TEEEAuswahlbox::WriteValue(QWidget*) {
    if (!CurrentElement || !Set)
        return;
    MakeIndexCurrent();
    Set(CurrentElement, Box->currentIndex());
}

TEEEBeschreibung::TEEEBeschreibung(QWidget* parent) : TEEEintrag(parent) {
    Memo = new QPlainTextEdit(this);
    Memo->setReadOnly(true);
    Memo->setFrameShape(QFrame::NoFrame);
    Memo->setGeometry(6, 10, 360, 20);
    Memo->viewport()->setAutoFillBackground(false);
    Memo->setStyleSheet("background: transparent;");
    setEnabled(false);
}

void TEEEBeschreibung::SetText(const QString& text, int height) {
    Memo->setPlainText(text);
    Memo->resize(360, height);
    resize(RowWidth, height);
}

TEEEDateiauswahl::TEEEDateiauswahl(QWidget* parent) : TEEEintrag(parent) {
    Label = MakeLabel(10, 10, 130);
    Edit = MakeEdit(140, 7, 187);
    Button = MakeIconButton();
    WriteOnDone(Edit);
    connect(Button, &TEEIconButton::clicked, this, &TEEEDateiauswahl::ChooseFile);
}

void TEEEDateiauswahl::ReadValue(const TFLObject& o) {
    MakeIndexCurrent();
    if (Get)
        Edit->setText(Q(Get(o)));
}

void TEEEDateiauswahl::WriteValue(QWidget*) {
    if (!CurrentElement || !Set)
        return;
    MakeIndexCurrent();
    Set(CurrentElement, S(Edit->text()));
}

void TEEEDateiauswahl::ChooseFile() {
    QString path;
    if (!EEChooseFile(this, DialogTitle, QtFilter(Filter), SaveDialog, path))
        return;
    const QString name = EEShortenFileName(path);
    Edit->setText(name);
    if (!CurrentElement || !Set)
        return;
    MakeIndexCurrent();
    Set(CurrentElement, S(name));
}

TEEEBildDatei::TEEEBildDatei(QWidget* parent) : TEEEDateiauswahl(parent) {
    SaveDialog = false;
    Filter = "Bildformate|*.png;*.bmp;*.jpg;*.jpeg|";
}

TEEESubLister::TEEESubLister(QWidget* parent) : TEEEintrag(parent) {
    Label = MakeLabel(10, 10, 130);
    Button = MakeIconButton();
    connect(Button, &TEEIconButton::clicked, this, &TEEESubLister::OpenSub);
}

void TEEESubLister::OpenSub() {
    MakeIndexCurrent();
    if (Sub)
        Sub->Show();
}

TEEEEingColSub::TEEEEingColSub(QWidget* parent) : TEEEintrag(parent) {
    Label = MakeLabel(10, 10, 130);
    Label->setText("Eingang");
    Sign = MakeLabel(128, 10, 8);
    Sign->setText("=");
    Edit = MakeEdit(140, 7, 151);
    Swatch = new TEESwatch(this);
    Swatch->setGeometry(290, 7, 37, 28);
    Button = MakeIconButton();
    SetRowColor(InputRowColor);
    WriteOnDone(Edit);
    WatchFormula(Edit);
    connect(Swatch, &TEESwatch::clicked, this, &TEEEEingColSub::ChooseColor);
    connect(Button, &TEEIconButton::clicked, this, &TEEEEingColSub::OpenSub);
}

void TEEEEingColSub::OpenSub() {
    if (!Sub) {
        ChooseColor();
        return;
    }
    MakeIndexCurrent();
    Sub->Show();
}

void TEEEEingColSub::ReadValue(const TFLObject& o) {
    MakeIndexCurrent();
    if (GetText)
        Edit->setText(Q(GetText(o)));
    if (GetColor) {
        DialogColor = GetColor(o);
        Swatch->SetColor(DialogColor);
    }
}

void TEEEEingColSub::WriteValue(QWidget*) {
    if (!CurrentElement || !SetText)
        return;
    MakeIndexCurrent();
    SetText(CurrentElement, S(Edit->text()));
}

void TEEEEingColSub::ChooseColor() {
    TColor c = DialogColor;
    if (!EEChooseColor(this, c))
        return;
    DialogColor = c;
    Swatch->SetColor(c);
    if (!CurrentElement || !SetColor)
        return;
    MakeIndexCurrent();
    SetColor(CurrentElement, c);
}

void EEInit(TPropertyForm* form) {
    EEListings().clear();
    CurrentListing = nullptr;
    CurrentSubListing = nullptr;
    BackBar = nullptr;
    BackButton = nullptr;
    EEPageHost = new QWidget(form);
    EEPageHost->setObjectName("EEPageHost");
    if (form)
        form->SetPageHost(EEPageHost);
    EEPageHost->installEventFilter(new TPageHostLayout(EEPageHost));
    EEPageHost->hide();
}

bool EERefilling() {
    return Build.Refill;
}

TEEListing* BeginListing(TEEListing*& page) {
    if (!page) {
        page = new TEEListing;
        Build = TBuild{page, false, 0, 0};
    } else {
        Build = TBuild{page, true, 0, 0};
    }
    CurrentListing = page;
    return page;
}

void EndListing() {
    if (Build.Page)
        Build.Page->Host->hide();
    Build = TBuild{};
}

TEEListing* EnsureListing(TEEListing*& page, void (*build)()) {
    if (page || !build)
        return page;
    TEEListing* const shown = CurrentListing;
    const TBuild outer = Build;
    std::vector<TBuild> outerStack;
    outerStack.swap(BuildStack);
    build();
    BuildStack.swap(outerStack);
    Build = outer;
    CurrentListing = shown;
    return page;
}

namespace {
std::vector<std::pair<TEEListing**, void (*)()>>& PendingListings() {
    static std::vector<std::pair<TEEListing**, void (*)()>> pending;
    return pending;
}
} // namespace

void EERegisterListing(TEEListing*& page, void (*build)()) {
    for (const auto& [p, b] : PendingListings())
        if (p == &page)
            return;
    PendingListings().emplace_back(&page, build);
}

void EEBuildPendingListings() {
    for (const auto& [page, build] : PendingListings())
        EnsureListing(*page, build);
}

TEESubListing* BeginSubListing(TEEESubLister* lister, TEEListing* returnTo) {
    if (!lister) {
        TEESubListing* none = nullptr;
        return BeginSubListing(none, returnTo);
    }
    return BeginSubListing(lister->Sub, returnTo);
}

TEESubListing* BeginSubListing(TEESubListing*& slot, TEEListing* returnTo) {
    TEEListing* root = Build.Page;
    if (auto* sub = dynamic_cast<TEESubListing*>(root))
        root = sub->Root;
    BuildStack.push_back(Build);
    TEESubListing* sub = slot;
    if (!sub) {
        sub = new TEESubListing(root, returnTo ? returnTo : Build.Page);
        slot = sub;
        Build = TBuild{sub, false, 0, 0};
    } else {
        Build = TBuild{sub, true, 0, 0};
    }
    return sub;
}

void PopBuild() {
    if (Build.Page)
        Build.Page->Host->hide();
    if (BuildStack.empty()) {
        Build = TBuild{};
        return;
    }
    Build = BuildStack.back();
    BuildStack.pop_back();
}

TEEETitel* AddTitel(const QString& title) {
    auto* r = NextRow<TEEETitel>();
    if (r)
        r->SetTitle(title);
    return r;
}

TEEEIndexTitel* AddIndexTitel(const QString& title) {
    auto* r = NextRow<TEEEIndexTitel>();
    if (r)
        r->SetTitle(title);
    return r;
}

TEEELinie* AddLinie() {
    return NextRow<TEEELinie>();
}

TEEEZeichenfeld* AddZeichenfeld(const QString& label, TEEGet<std::string> get, TEESet<std::string> set) {
    bool fresh;
    auto* r = NextRow<TEEEZeichenfeld>(fresh);
    if (!r)
        return r;
    r->Label->setText(label);
    if (fresh) {
        r->Get = std::move(get);
        r->Set = std::move(set);
    }
    return r;
}

template <class R>
static R* AddTextFlag(const QString& label, const QString& check, TEEGet<std::string> getText,
                      TEESet<std::string> setText, TEEGet<bool> getFlag, TEESet<bool> setFlag) {
    bool fresh;
    auto* r = NextRow<R>(fresh);
    if (!r)
        return r;
    r->Label->setText(label);
    r->Check->setText(check);
    if (fresh) {
        r->GetText = std::move(getText);
        r->SetText = std::move(setText);
        r->GetFlag = std::move(getFlag);
        r->SetFlag = std::move(setFlag);
    }
    return r;
}

TEEEZeichenUAuswahl* AddZeichenUAuswahl(const QString& label, const QString& check,
                                        TEEGet<std::string> getText, TEESet<std::string> setText,
                                        TEEGet<bool> getFlag, TEESet<bool> setFlag) {
    return AddTextFlag<TEEEZeichenUAuswahl>(label, check, std::move(getText), std::move(setText),
                                            std::move(getFlag), std::move(setFlag));
}

TEEEEingangUAuswahl* AddEingangUAuswahl(TEEGet<std::string> getText, TEESet<std::string> setText,
                                        TEEGet<bool> getFlag, TEESet<bool> setFlag) {
    return AddTextFlag<TEEEEingangUAuswahl>(EERS(upropertyeditor::seeinput), EERS(upropertyeditor::seeshow),
                                            std::move(getText), std::move(setText), std::move(getFlag),
                                            std::move(setFlag));
}

TEEEAusgangUAuswahl* AddAusgangUAuswahl(TEEGet<std::string> getText, TEESet<std::string> setText,
                                        TEEGet<bool> getFlag, TEESet<bool> setFlag) {
    return AddTextFlag<TEEEAusgangUAuswahl>(EERS(upropertyeditor::seeoutput), EERS(upropertyeditor::seeshow),
                                            std::move(getText), std::move(setText), std::move(getFlag),
                                            std::move(setFlag));
}

template <class R>
static R* AddInOut(const QString& label, TEEGet<std::string> get, TEESet<std::string> set) {
    bool fresh;
    auto* r = NextRow<R>(fresh);
    if (!r)
        return r;
    r->Label->setText(label);
    if (fresh) {
        r->Get = std::move(get);
        r->Set = std::move(set);
    }
    return r;
}

TEEEEingang* AddEingang(TEEGet<std::string> get, TEESet<std::string> set) {
    return AddInOut<TEEEEingang>(EERS(upropertyeditor::seeinput), std::move(get), std::move(set));
}

TEEEAusgang* AddAusgang(TEEGet<std::string> get, TEESet<std::string> set) {
    return AddInOut<TEEEAusgang>(EERS(upropertyeditor::seeoutput), std::move(get), std::move(set));
}

template <class R, class T>
static R* AddPair(const QString& title, const QString& l1, const QString& l2, TEEGet<T> get1, TEESet<T> set1,
                  TEEGet<T> get2, TEESet<T> set2) {
    bool fresh;
    auto* r = NextRow<R>(fresh);
    if (!r)
        return r;
    r->Title->setText(title);
    r->Label1->setText(l1);
    r->Label2->setText(l2);
    if (fresh) {
        r->Get1 = std::move(get1);
        r->Set1 = std::move(set1);
        r->Get2 = std::move(get2);
        r->Set2 = std::move(set2);
    }
    return r;
}

TEEEIntPaar* AddIntPaar(const QString& title, const QString& l1, const QString& l2, TEEGet<int> get1,
                        TEESet<int> set1, TEEGet<int> get2, TEESet<int> set2) {
    return AddPair<TEEEIntPaar, int>(title, l1, l2, std::move(get1), std::move(set1), std::move(get2),
                                     std::move(set2));
}

TEEERealPaar* AddRealPaar(const QString& title, const QString& l1, const QString& l2, TEEGet<double> get1,
                          TEESet<double> set1, TEEGet<double> get2, TEESet<double> set2) {
    return AddPair<TEEERealPaar, double>(title, l1, l2, std::move(get1), std::move(set1), std::move(get2),
                                         std::move(set2));
}

template <class R, class T> static R* AddSingle(const QString& label, TEEGet<T> get, TEESet<T> set) {
    bool fresh;
    auto* r = NextRow<R>(fresh);
    if (!r)
        return r;
    r->Label->setText(label);
    if (fresh) {
        r->Get = std::move(get);
        r->Set = std::move(set);
    }
    return r;
}

TEEEIntFeld* AddIntFeld(const QString& label, TEEGet<int> get, TEESet<int> set) {
    return AddSingle<TEEEIntFeld, int>(label, std::move(get), std::move(set));
}

TEEERealFeld* AddRealFeld(const QString& label, TEEGet<double> get, TEESet<double> set) {
    return AddSingle<TEEERealFeld, double>(label, std::move(get), std::move(set));
}

template <class R, class T>
static R* AddDouble(const QString& l1, const QString& l2, TEEGet<T> get1, TEESet<T> set1, TEEGet<T> get2,
                    TEESet<T> set2) {
    bool fresh;
    auto* r = NextRow<R>(fresh);
    if (!r)
        return r;
    r->Label1->setText(l1);
    r->Label2->setText(l2);
    if (fresh) {
        r->Get1 = std::move(get1);
        r->Set1 = std::move(set1);
        r->Get2 = std::move(get2);
        r->Set2 = std::move(set2);
    }
    return r;
}

TEEEIntDoppel* AddIntDoppel(const QString& l1, const QString& l2, TEEGet<int> get1, TEESet<int> set1,
                            TEEGet<int> get2, TEESet<int> set2) {
    return AddDouble<TEEEIntDoppel, int>(l1, l2, std::move(get1), std::move(set1), std::move(get2),
                                         std::move(set2));
}

TEEERealDoppel* AddRealDoppel(const QString& l1, const QString& l2, TEEGet<double> get1, TEESet<double> set1,
                              TEEGet<double> get2, TEESet<double> set2) {
    return AddDouble<TEEERealDoppel, double>(l1, l2, std::move(get1), std::move(set1), std::move(get2),
                                             std::move(set2));
}

TEEEFarbe* AddFarbe(const QString& label, TEEGet<TColor> get, TEESet<TColor> set) {
    return AddSingle<TEEEFarbe, TColor>(label, std::move(get), std::move(set));
}

TEEEFont* AddFont(const QString& label, TEEGet<TFLFont> get, TEESet<TFLFont> set) {
    return AddSingle<TEEEFont, TFLFont>(label, std::move(get), std::move(set));
}

TEEEAuswahlFeld* AddAuswahlFeld(const QString& label, const QString& check, TEEGet<bool> get,
                                TEESet<bool> set) {
    auto* r = AddSingle<TEEEAuswahlFeld, bool>(label, std::move(get), std::move(set));
    if (r) {
        r->Check->setText(check);
        // As wide as its caption in the language shown, so that no caption is cut.
        r->Check->resize(std::min(r->Check->sizeHint().width(), TEEEintrag::RowWidth - r->Check->x() - 5), 20);
    }
    return r;
}

TEEEAuswahlbox* AddAuswahlbox(const QString& label, const QStringList& items, TEEGet<int> get,
                              TEESet<int> set) {
    auto* r = AddSingle<TEEEAuswahlbox, int>(label, std::move(get), std::move(set));
    if (r) {
        const QSignalBlocker block(r->Box);
        const int index = r->Box->currentIndex();
        r->Box->clear();
        r->Box->addItems(items);
        r->Box->setCurrentIndex(index);
    }
    return r;
}

TEEEBeschreibung* AddBeschreibung(const QString& text, int height) {
    bool fresh;
    auto* r = NextRow<TEEEBeschreibung>(fresh);
    if (!r)
        return r;
    r->SetText(text, height);
    if (fresh) {
        // The row came in at the default height; the next row starts below its real height.
        Build.Offset += height - TEEEintrag::RowHeight;
        Build.Page->UpdateContentHeight();
    }
    return r;
}

TEEEDateiauswahl* AddDateiauswahl(const QString& label, TEEGet<std::string> get, TEESet<std::string> set) {
    auto* r = AddSingle<TEEEDateiauswahl, std::string>(label, std::move(get), std::move(set));
    if (r)
        r->DialogTitle = EERS(upropertyeditor::seefilename);
    return r;
}

TEEEBildDatei* AddBildDatei(const QString& label, TEEGet<std::string> get, TEESet<std::string> set) {
    auto* r = AddSingle<TEEEBildDatei, std::string>(label, std::move(get), std::move(set));
    if (r)
        r->DialogTitle = EERS(upropertyeditor::seepicfiletitle);
    return r;
}

TEEESubLister* AddSubLister(const QString& label) {
    auto* r = NextRow<TEEESubLister>();
    if (r)
        r->Label->setText(label);
    return r;
}

TEEEEingColSub* AddEingColSub(const QString& label, TEEGet<std::string> getText, TEESet<std::string> setText,
                              TEEGet<TColor> getColor, TEESet<TColor> setColor) {
    bool fresh;
    auto* r = NextRow<TEEEEingColSub>(fresh);
    if (!r)
        return r;
    r->Label->setText(label);
    if (fresh) {
        r->GetText = std::move(getText);
        r->SetText = std::move(setText);
        r->GetColor = std::move(getColor);
        r->SetColor = std::move(setColor);
    }
    return r;
}

bool PropertiesVisible() {
    return PanelProperties && !PanelProperties->isHidden();
}

void ShowProperties(const TFLObject& object, TEEListing* page, int left, int width) {
    if (PanelProperties) {
        QWidget* window = PanelProperties->parentWidget();
        const int clientWidth = window ? window->width() : PanelProperties->width();
        const int clientHeight = window ? window->height() : PanelProperties->height();
        const int top = EEPanelTop ? EEPanelTop() : PanelProperties->y();
        const bool onLeft = left > EEPanelWidth && left + width > clientWidth - EEPanelWidth;
        PanelProperties->setGeometry(onLeft ? 0 : clientWidth - EEPanelWidth, top, EEPanelWidth,
                                     std::max(0, clientHeight - top));
        PanelProperties->show();
        PanelProperties->raise();
    }
    CurrentElement = object;
    if (page != CurrentListing && CurrentListing) {
        CurrentListing->Host->hide();
        HideSubs(CurrentListing);
    }
    CurrentListing = page;
    HideSubs(page);
    if (!page) {
        QMessageBox::warning(PanelProperties, "Skopra",
                             "EEList nicht initialisiert! Fehlender Aufruf von EEInit in uInit?");
        return;
    }
    ReadAll(page);
    if (EEPageHost)
        EEPageHost->show();
    page->Host->show();
    page->Host->raise();
}

void ShowProperties(TSKElement* element) {
    if (!element)
        return;
    ShowProperties(TFLObject::Of<TSKElement>(element), element->GetListing(), element->Left(),
                   element->Width());
}

void HideProperties() {
    if (!PropertiesVisible())
        return;
    if (CurrentListing)
        CurrentListing->Host->hide();
    PanelProperties->hide();
}

void RefreshProperties() {
    if (!PropertiesVisible())
        return;
    ReadAll(CurrentListing);
}

void ArrangeRows() {
    TEEListing* page = CurrentSubListing ? static_cast<TEEListing*>(CurrentSubListing) : CurrentListing;
    for (TEEListing* p : {static_cast<TEEListing*>(CurrentListing), page}) {
        if (!p)
            continue;
        int y = 0;
        for (TEEEintrag* r : p->Entries) {
            if (r->isHidden())
                continue;
            r->move(0, y);
            y += r->height();
        }
        p->UpdateContentHeight();
    }
}

void GoBack() {
    TEESubListing* sub = CurrentSubListing;
    if (sub) {
        sub->Host->hide();
        TEEListing* root = sub->Root;
        auto* back = dynamic_cast<TEESubListing*>(sub->ReturnTo);
        if (root && back &&
            std::find(root->SubListings.begin(), root->SubListings.end(), back) != root->SubListings.end()) {
            CurrentSubListing = back;
            back->Host->show();
            back->Host->raise();
        } else {
            CurrentSubListing = nullptr;
            if (BackBar)
                BackBar->hide();
        }
    }
    if (PropertiesVisible())
        ReadAll(CurrentListing);
}

void UpdateBackCaption() {
    if (BackButton)
        BackButton->SetCaption(EERS(upropertyeditor::seeback));
}

void ForgetPropertyObject(const void* object) {
    if (object && CurrentElement.Ptr == object) {
        HideProperties();
        CurrentElement = TFLObject{};
    }
}

} // namespace skopra
