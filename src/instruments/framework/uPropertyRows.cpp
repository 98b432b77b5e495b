// The row kinds of the property pages: each shows one property of CurrentElement and writes
// what the user changes back through the class's setter.
#include "uPropertyEditor.h"

#include "uPropertyParts.h"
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

using namespace eeparts;

namespace {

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

// A row may have only one getter; the edit without one keeps its text.
template <class Row> void ReadPair(Row& row, const TFLObject& o) {
    if (row.Get1)
        row.Edit1->setText(ValueText(row.Get1(o)));
    if (row.Get2)
        row.Edit2->setText(ValueText(row.Get2(o)));
}

// Tells the caller whether to reload the row: after Set and Unreadable the value in force is shown
// again, after NoSetter the typed text stays.
enum class TWritten { Set, Unreadable, NoSetter };

// Any widget other than Edit1 counts as the second edit. The text is parsed before the setter is
// looked up, so bad text is Unreadable even in a row that has no setter.
template <class Row> TWritten WritePair(Row& row, QWidget* edited) {
    const bool first = edited == row.Edit1;
    // The value type is the result type of the Get1 function object and picks the ParseValue
    // overload; Set2 must take the same type.
    typename decltype(row.Get1)::result_type v;
    if (!ParseValue(first ? row.Edit1->text() : row.Edit2->text(), v))
        return TWritten::Unreadable;
    const auto& set = first ? row.Set1 : row.Set2;
    if (!set)
        return TWritten::NoSetter;
    set(CurrentElement, v);
    return TWritten::Set;
}

// The toolkit's file filter "Name|*.a;*.b|" in Qt's form "Name (*.a *.b)".
QString QtFilter(const QString& filter) {
    // Dropping empty parts removes the one behind the closing "|". "Bildformate|*.png;*.bmp|"
    // gives two parts and becomes "Bildformate (*.png *.bmp)"; a name without a pattern after it
    // is left out by the loop.
    const QStringList parts = filter.split('|', Qt::SkipEmptyParts);
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
    return out.join(";;");
}

} // namespace

TEEIconButton::TEEIconButton(QWidget* parent, const QString& picture) : TRibbonButton(parent) {
    // A picture of 24 pixels with a margin of 2 on each side fills the 28 pixel button.
    SetPictureName(picture, QSize(24, 24));
    PicLeft = 2;
    PicTop = 2;
    resize(28, 28);
}

TEESwatch::TEESwatch(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
}

// Only repaints. It neither emits clicked nor stores anything, so ReadValue can call it freely;
// storing is up to the row.
void TEESwatch::SetColor(TColor c) {
    fColor = c;
    update();
}

void TEESwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(ToQColor(SwatchPen));
    p.setBrush(ToQColor(fColor));
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so without
    // the -1 the right and bottom edges would be cut off.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TEESwatch::mouseReleaseEvent(QMouseEvent* e) {
    // The widget that got the press also gets the release, wherever the mouse is by then; letting
    // go outside the swatch therefore cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
}

TEEEintrag::TEEEintrag(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    resize(RowWidth, RowHeight);
}

// CurrentIndex is shared by all rows, and another row may have left its own index there. An
// indexed row must therefore call this before each getter or setter; a row without an index works
// with whatever is set.
void TEEEintrag::MakeIndexCurrent() const {
    if (Indexed)
        CurrentIndex = Index;
}

namespace {

// Where a label's text may go: one line, or two in a row's height.
bool TextFits(const QString& text, const QFont& font, bool wrap, const QRect& box) {
    const QFontMetrics fm(font);
    if (!wrap)
        return fm.horizontalAdvance(text) <= box.width();
    // Wrapping breaks at spaces only, so a single word wider than the box rules out two lines.
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts))
        if (fm.horizontalAdvance(word) > box.width())
            return false;
    // A little room for the label's own layout, which rounds differently.
    return fm.boundingRect(QRect(0, 0, box.width(), 1000), Qt::TextWordWrap, text).height() <= box.height() - 2;
}

// A row label that ends before the row's "=" or "=>".
int SignedLabelWidth(const QLabel* sign) { return sign->x() - 12; }

void FitLabel(QLabel* l, int rowHeight) {
    // The place and font the row gave the label; fitting starts from them for every text.
    if (!l->property("skopraLabelRect").isValid()) {
        // Taken at the first fit only: a resize of the label after that is undone by the next fit,
        // so a row must finish its layout before FitLabels runs.
        l->setProperty("skopraLabelRect", l->geometry());
        l->setProperty("skopraLabelFont", l->font());
    }
    const QRect line = l->property("skopraLabelRect").toRect();
    const QFont base = l->property("skopraLabelFont").value<QFont>();
    // Leaves at least 2 pixels above and below: a row 42 high gives a box of 36 at y 3, a row 36
    // high one of 32 at y 2.
    const int twoHigh = std::min(rowHeight - 4, 36);
    const QRect two(line.x(), (rowHeight - twoHigh) / 2, line.width(), twoHigh);
    const QString text = l->text();
    auto place = [&](const QFont& font, bool wrap) {
        l->setFont(font);
        l->setWordWrap(wrap);
        l->setGeometry(wrap ? two : line);
    };
    // Two lines need a box of at least 30 pixels, a space to break at, and a label that was laid
    // out as a single line.
    const bool canWrap = twoHigh >= 30 && text.contains(' ') && line.height() <= 20;
    QFont f = base;
    // At each size one line is tried before two, and both before a smaller font, so a label wraps
    // at full size rather than shrink to stay on one line. A font set in pixels has a point size
    // of -1 and skips the loop.
    for (int size = base.pointSize(); size >= 7; --size) {
        f.setPointSize(size);
        if (TextFits(text, f, false, line))
            return place(f, false);
        if (canWrap && TextFits(text, f, true, two))
            return place(f, true);
    }
    // Nothing fits even at 7 points: the label goes back to its own font and place, and the text
    // is cut.
    place(base, false);
}

} // namespace

// Only the row's own labels are fitted, not those inside its child widgets. A label that is still
// empty is passed over, and its place is not recorded until it has a text.
void TEEEintrag::FitLabels() {
    for (QLabel* l : findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (!l->text().isEmpty())
            FitLabel(l, height());
}

QLabel* TEEEintrag::MakeLabel(int x, int y, int w, int h) {
    auto* l = new QLabel(this);
    l->setGeometry(x, y, w, h);
    return l;
}

QLineEdit* TEEEintrag::MakeEdit(int x, int y, int w) {
    auto* e = new QLineEdit(this);
    e->setGeometry(x, y, w, 20);
    // No more than a project file takes back (QLineEdit counts UTF-16 units, never fewer than
    // the characters the file counts).
    e->setMaxLength(MaxStoredText);
    return e;
}

TEEIconButton* TEEEintrag::MakeIconButton() {
    auto* b = new TEEIconButton(this);
    // Ends at x 360, the same right edge as the wide edits (140 + 220).
    b->setGeometry(332, 7, 28, 28);
    return b;
}

void TEEEintrag::SetRowColor(TColor c) {
    Fill(this, c);
}

// editingFinished comes on Return and again when the focus leaves. The modified flag is set by
// typing and cleared by setText, so texts filled in by ReadValue are not written back.
void TEEEintrag::WriteOnDone(QLineEdit* edit) {
    // Leaving an edit untouched is no change (and must not count as an unsaved one).
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
        if (!edit->isModified())
            return;
        // Cleared before the write: if a setter moves the focus, editingFinished fires again, and
        // a flag still set would write the value twice.
        edit->setModified(false);
        WriteValue(edit);
    });
}

// Only marks the edit with a colour and a hint; a faulty formula is still written by WriteValue.
// With singleChannel a valid formula is also reported unless it is exactly one channel reference.
void TEEEintrag::WatchFormula(QLineEdit* edit, bool singleChannel) {
    // The palette is copied once, so the edit returns to its normal colour as soon as the formula
    // is valid again.
    const QPalette normal = edit->palette();
    auto check = [edit, singleChannel, normal](const QString& text) {
        const QString error = FormulaErrorText(text.toStdString(), singleChannel);
        edit->setToolTip(error);
        QPalette p = normal;
        if (!error.isEmpty())
            p.setColor(QPalette::Base, ToQColor(clCompileInvalid));
        edit->setPalette(p);
    };
    // textChanged also fires for setText, unlike textEdited, so a formula loaded by ReadValue is
    // checked too.
    connect(edit, &QLineEdit::textChanged, this, check);
}

TEEETitel::TEEETitel(QWidget* parent) : TEEEintrag(parent) {
    // A title has the row to itself.
    Label = MakeLabel(10, 10, 350);
    QFont f = Label->font();
    f.setBold(true);
    Label->setFont(f);
}

void TEEETitel::SetTitle(const QString& t) {
    // Kept apart from the label, because TEEEIndexTitel builds its text from it anew at each read.
    Title = t;
    Label->setText(t);
}

void TEEEIndexTitel::ReadValue(const TFLObject&) {
    MakeIndexCurrent();
    // With the title "Kanal " and index 2 the label reads "Kanal 2"; Title itself stays as it was,
    // so numbers do not pile up over several reads.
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
    // Stands only until the first read. setText leaves the edit unmodified, so this text is not
    // written to an element.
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
    // Up to the row's right edge: the substituted fonts are wider than the original ones, and 60
    // pixels cut "Zeigen".
    Check->setGeometry(300, 9, RowWidth - 300, 20);
    WriteOnDone(Edit);
    // clicked comes from the user only, not from the setChecked in ReadValue, so loading a row
    // writes nothing.
    connect(Check, &QCheckBox::clicked, this, [this] { WriteValue(Check); });
}

void TEEEZeichenUAuswahl::ReadValue(const TFLObject& o) {
    MakeIndexCurrent();
    if (GetText)
        Edit->setText(Q(GetText(o)));
    if (GetFlag)
        Check->setChecked(GetFlag(o));
}

// Text and flag are both written, whichever of them changed: ticking the box also stores the text
// that stands in the edit.
void TEEEZeichenUAuswahl::WriteValue(QWidget*) {
    if (!CurrentElement)
        return;
    MakeIndexCurrent();
    if (SetText)
        SetText(CurrentElement, S(Edit->text()));
    // CurrentElement is tested again because the text setter ran in between and may have cleared
    // it.
    if (SetFlag && CurrentElement)
        SetFlag(CurrentElement, Check->isChecked());
}

TEEEEingangUAuswahl::TEEEEingangUAuswahl(QWidget* parent) : TEEEZeichenUAuswahl(parent) {
    Sign = MakeLabel(128, 10, 8);
    Sign->setText("=");
    // The sign stands at x 128, so the label gets 116 pixels from x 10 and ends at 126, just
    // before it.
    Label->resize(SignedLabelWidth(Sign), Label->height()); // the sign is not written over
    SetRowColor(InputRowColor);
    Edit->setMaxLength(MaxStoredFormula);
    WatchFormula(Edit);
}

TEEEAusgangUAuswahl::TEEEAusgangUAuswahl(QWidget* parent) : TEEEZeichenUAuswahl(parent) {
    Sign = MakeLabel(118, 10, 20); // "=>" needs more than 12 pixels in these fonts
    Sign->setText("=>");
    Label->resize(SignedLabelWidth(Sign), Label->height());
    SetRowColor(OutputRowColor);
    Edit->setMaxLength(MaxStoredFormula);
}

TEEEEingang::TEEEEingang(QWidget* parent, bool singleChannel) : TEEEintrag(parent), SingleChannel(singleChannel) {
    Label = MakeLabel(10, 10, 130);
    Sign = MakeLabel(128, 10, 8);
    Sign->setText("=");
    Label->resize(SignedLabelWidth(Sign), Label->height());
    Edit = MakeEdit(140, 7, 220);
    // A formula is kept up to this length; the field takes no more than is kept.
    Edit->setMaxLength(MaxStoredFormula);
    SetRowColor(InputRowColor);
    WriteOnDone(Edit);
    WatchFormula(Edit, SingleChannel);
}

void TEEEEingang::ReadValue(const TFLObject& o) {
    MakeIndexCurrent();
    if (Get)
        Edit->setText(Q(Get(o)));
}

// The formula is passed on as typed, valid or not; nothing is read back, so the edit keeps the
// user's text.
void TEEEEingang::WriteValue(QWidget*) {
    if (!CurrentElement || !Set)
        return;
    MakeIndexCurrent();
    Set(CurrentElement, S(Edit->text()));
}

// An input row that asks for a single channel, the same condition TSKElement::Compile sets for the
// role crOutput.
TEEEAusgang::TEEEAusgang(QWidget* parent) : TEEEEingang(parent, true) {
    Sign->setGeometry(118, 10, 20, 20);
    Sign->setText("=>");
    // Must follow the move of the sign, since the width comes from its x: 118 - 12 = 106 pixels.
    Label->resize(SignedLabelWidth(Sign), Label->height());
    SetRowColor(OutputRowColor);
    Edit->setMaxLength(MaxStoredFormula);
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
        // Text that is no number gives way to the value in force, and the setter is not called.
        ReadValue(CurrentElement);
        return;
    }
    Set(CurrentElement, v);
    // Shows what the setter made of the value: SetWidth, for one, raises a width below MinExtent
    // and ignores one above MaxCoordinate. The setter may also have cleared CurrentElement, hence
    // the test.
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
    // Read back as in the integer row, so the typed text is also replaced by the form FloatToStr
    // gives the number.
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

template <class Field, class T>
void TEEETwoValues<Field, T>::ReadValue(const TFLObject& o) {
    this->MakeIndexCurrent();
    ReadPair(*this, o);
}

// Serves both edits: WriteOnDone passes the one that was changed, and only that edit's setter is
// called. The reload afterwards covers both, as one setter may affect the other value.
template <class Field, class T>
void TEEETwoValues<Field, T>::WriteValue(QWidget* edited) {
    if (!CurrentElement)
        return;
    this->MakeIndexCurrent();
    const TWritten w = WritePair(*this, edited);
    // Text that is no number, or a value the setter refused or limited, gives way to the value
    // in force.
    if (CurrentElement && w != TWritten::NoSetter)
        ReadValue(CurrentElement);
}

// The template bodies stand in this source file, so other files can link only to the combinations
// named here; a new field or value type needs its own line.
template class TEEETwoValues<TEEEPaarFeld, int>;
template class TEEETwoValues<TEEEPaarFeld, double>;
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
    // Remembered as the colour the dialog starts from.
    DialogColor = Get(o);
    Edit->setText(EEColorText(DialogColor));
    Swatch->SetColor(DialogColor);
}

void TEEEFarbe::WriteValue(QWidget*) {
    if (!CurrentElement)
        return;
    MakeIndexCurrent();
    bool ok;
    // "#RRGGBB" as web pages and other programs write colours, besides the stored "$" form.
    const QString text = Edit->text().trimmed();
    int v = 0;
    // Only the full form of "#" and six digits is taken here; a short "#F80" goes on to
    // StrToIntTry like other text.
    if (text.size() == 7 && text.startsWith('#')) {
        const uint rgb = text.mid(1).toUInt(&ok, 16);
        // Swaps red and blue, because a TColor has red in the lowest byte: "#FF8000" is read as
        // 0xFF8000 and becomes 0x0080FF, while green stays in the middle.
        v = int(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
    } else {
        v = StrToIntTry(S(text), ok);
    }
    // Unreadable text stays in the edit for correction; swatch, DialogColor and element keep the
    // old colour.
    if (!ok)
        return;
    DialogColor = static_cast<TColor>(v);
    Swatch->SetColor(DialogColor);
    if (Set)
        Set(CurrentElement, DialogColor);
}

void TEEEFarbe::ChooseColor() {
    TColor c = DialogColor;
    // On cancel nothing has been touched yet: c is a copy, and DialogColor follows only after a
    // choice.
    if (!EEChooseColor(this, c))
        return;
    DialogColor = c;
    Swatch->SetColor(c);
    Edit->setText(EEColorText(c));
    if (!CurrentElement || !Set)
        return;
    // Set after the dialog, not before it, so that the index is this row's own when the setter
    // runs, whatever changed CurrentIndex meanwhile.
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
    // clDefault is no colour to paint, so the swatch shows black for it, as FontQColor does.
    // DialogFont still holds clDefault.
    Swatch->SetColor(f.Color == clDefault ? clBlack : f.Color);
}

void TEEEFont::ReadValue(const TFLObject& o) {
    MakeIndexCurrent();
    if (!Get)
        return;
    // The whole font is kept, because the row has no field for its style, and writing name or size
    // must not lose that.
    DialogFont = Get(o);
    ShowFont(DialogFont);
}

void TEEEFont::WriteValue(QWidget*) {
    if (!CurrentElement)
        return;
    MakeIndexCurrent();
    bool ok;
    const int size = StrToIntOk(S(SizeEdit->text()), ok);
    // Starts from the last font read or chosen, so style and colour survive an edit of name or
    // size.
    TFLFont f = DialogFont;
    f.Name = S(NameEdit->text());
    // Text that is no number keeps the former size, and zero or less becomes 9: with size 12 in
    // force, "abc" gives 12 and "0" gives 9.
    if (ok)
        f.Size = size > 0 ? size : 9;
    SizeEdit->setText(QString::number(f.Size));
    DialogFont = f;
    if (Set)
        Set(CurrentElement, f);
}

void TEEEFont::ChooseFont() {
    QFont q = ToQFont(DialogFont, QFont());
    if (!EEChooseFont(this, q))
        return;
    // A QFont carries no colour, so the present one is handed through, clDefault included.
    TFLFont f = FromQFont(q, DialogFont.Color);
    if (f.Name.empty())
        f.Name = "default";
    // FromQFont gives 0 for a font without a point size; the former size then stays.
    if (f.Size == 0)
        f.Size = DialogFont.Size;
    DialogFont = f;
    ShowFont(f);
    if (!CurrentElement || !Set)
        return;
    MakeIndexCurrent();
    Set(CurrentElement, f);
}

void TEEEFont::ChooseColor() {
    // The dialog starts at black for clDefault. Cancelling leaves clDefault in the font; choosing
    // black replaces it with a fixed black.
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
    // activated reports the user's choice only, not a change made by setCurrentIndex.
    connect(Box, &QComboBox::activated, this, [this] { WriteValue(Box); });
}

void TEEEAuswahlbox::ReadValue(const TFLObject& o) {
    MakeIndexCurrent();
    if (Get) {
        // Keeps the box from signalling a change while a value is merely being shown.
        const QSignalBlocker block(Box);
        Box->setCurrentIndex(Get(o));
    }
}

void TEEEAuswahlbox::WriteValue(QWidget*) {
    if (!CurrentElement || !Set)
        return;
    MakeIndexCurrent();
    // The position in the list is the stored value, so the order of the box's items must match the
    // values of the property.
    Set(CurrentElement, Box->currentIndex());
}

TEEEBeschreibung::TEEEBeschreibung(QWidget* parent) : TEEEintrag(parent) {
    Memo = new QPlainTextEdit(this);
    Memo->setReadOnly(true);
    Memo->setFrameShape(QFrame::NoFrame);
    Memo->setGeometry(6, 10, 360, 20);
    Memo->viewport()->setAutoFillBackground(false);
    Memo->setStyleSheet("background: transparent;");
    // Disables the memo along with the row, so the description takes no focus and its text cannot
    // be selected.
    setEnabled(false);
}

// The caller gives the height; the text is not measured here, so a longer text needs a larger
// height.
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
    // The shortened name is both shown and stored, so the edit and the element agree. setText
    // leaves the edit unmodified, and the name is not written a second time when the focus leaves.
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
    // The label reaches up to the button: nothing else shares the row.
    Label = MakeLabel(10, 10, 318);
    Button = MakeIconButton();
    connect(Button, &TEEIconButton::clicked, this, &TEEESubLister::OpenSub);
}

void TEEESubLister::OpenSub() {
    // The index is set before the sub page opens, so that rows there without an index of their own
    // work on the entry this row stands for.
    MakeIndexCurrent();
    if (Sub)
        Sub->Show();
}

TEEEEingColSub::TEEEEingColSub(QWidget* parent) : TEEEintrag(parent) {
    Label = MakeLabel(10, 10, 130);
    Label->setText("Eingang");
    Sign = MakeLabel(128, 10, 8);
    Sign->setText("=");
    Label->resize(SignedLabelWidth(Sign), Label->height());
    Edit = MakeEdit(140, 7, 151);
    Edit->setMaxLength(MaxStoredFormula);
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
    // Without a sub page the button does the same as the swatch and chooses the colour.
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

// Writes the formula only; the colour reaches the element through ChooseColor alone.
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
    // The swatch already shows the new colour even when there is no element or colour setter to
    // take it.
    if (!CurrentElement || !SetColor)
        return;
    MakeIndexCurrent();
    SetColor(CurrentElement, c);
}

} // namespace skopra
