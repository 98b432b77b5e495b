#include "uSKControls.h"

#include "UInterpreter.h"
#include "uPropertyEditor.h"
#include "uTrace.h"

#include <QFont>
#include <QLabel>
#include <QGraphicsOpacityEffect>
#include <QPainter>

#include <algorithm>
#include <array>
#include <atomic>

namespace skopra {

TSKInstrumentHooks SKInstrumentHooks;

QFont ToQFont(const TFLFont& font, const QFont& base) {
    QFont f = base;
    if (!font.Name.empty())
        f.setFamily(QString::fromStdString(font.Name));
    if (font.Size > 0)
        f.setPointSize(font.Size);
    f.setBold(font.Style & fsBold);
    f.setItalic(font.Style & fsItalic);
    f.setUnderline(font.Style & fsUnderline);
    f.setStrikeOut(font.Style & fsStrikeOut);
    return f;
}

TFLFont FromQFont(const QFont& font, TColor color) {
    TFLFont r;
    r.Name = font.family().toStdString();
    r.Size = font.pointSize() > 0 ? font.pointSize() : 0;
    r.Color = color;
    r.Style = (font.bold() ? fsBold : 0) | (font.italic() ? fsItalic : 0) | (font.underline() ? fsUnderline : 0) |
              (font.strikeOut() ? fsStrikeOut : 0);
    return r;
}

QColor FontQColor(const TFLFont& font) { return font.Color == clDefault ? QColor(Qt::black) : ToQColor(font.Color); }

TFLFont FontOf(const QWidget& w) { return FromQFont(w.font(), FromQColor(w.palette().color(QPalette::WindowText))); }

void ApplyFont(QWidget& w, const TFLFont& font) {
    w.setFont(ToQFont(font, w.font()));
    QPalette p = w.palette();
    p.setColor(QPalette::WindowText, FontQColor(font));
    w.setPalette(p);
}

QLabel* NewLineLabel(QWidget* parent, const char* name, int x, int y) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setGeometry(x, y, 0, 20);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

std::string CutChars(std::string_view text, int n) {
    std::size_t i = 0;
    for (int count = 0; i < text.size(); ++count) {
        if (count == n)
            break;
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
    }
    return std::string(text.substr(0, i));
}

QString FormulaErrorText(const std::string& source, const std::string& message, int position) {
    if (message.empty())
        return {};
    QString report = QString::fromStdString(message).trimmed();
    // Some reports end in ", " where the formula followed in the engine's own trace.
    while (report.endsWith(','))
        report.chop(1);
    QString text = EERS(uskcontrols::sskformulaerror) + ": " + report;
    if (position > 0) {
        const QString formula = QString::fromStdString(source);
        // Positions count characters; QString counts UTF-16 units, which differ only beyond
        // the basic plane.
        const qsizetype at = std::min<qsizetype>(position - 1, formula.size());
        text += "\n" + EERS(uskcontrols::sskposition) + " " + QString::number(position) + ": " + formula.left(at) +
                QString::fromUtf8("\u25B8") + formula.mid(at);
    }
    return text;
}

QString FormulaErrorText(const std::string& source, bool singleChannel) {
    const TFormulaCheck check = CheckFormula(source);
    if (!check.Valid)
        return FormulaErrorText(source, check.Message, check.Position);
    if (singleChannel) {
        TTokenList tokens;
        TIntList channels;
        TLexer lexer;
        lexer.Source = source;
        lexer.Tokens = &tokens;
        lexer.Channels = &channels;
        lexer.Tokenise();
        if (tokens.size() != 1 || channels.size() != 1)
            return FormulaErrorText(source, uskcontrols::sskonechannel.Text, 0);
    }
    return {};
}

TFrameShape::TFrameShape(QWidget* parent) : QWidget(parent) {}

void TFrameShape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // A width of 0 still draws a one-pixel line; a frame wider than the shape fills it.
    const int width = std::clamp(PenWidth, 1, std::max(1, std::min(this->width(), height()) / 2));
    QPen pen(ToQColor(PenColor));
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setWidth(width);
    p.setPen(pen);
    p.setBrush(ToQColor(BrushColor));
    // The line lies inside the bounds.
    const double half = width / 2.0;
    p.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
}

namespace {
// Marks the channel clients that are instruments (see CalculateRun).
const char SKElementRunKind = 0;

std::uint64_t NextSerial() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}
} // namespace

TSKElement::TSKElement(QWidget* owner) : QWidget(owner), Serial(NextSerial()) {
    fRunKind = &SKElementRunKind;
    if (CurrentSheet)
        CurrentSheet->ElementList.push_back(this);
    setGeometry(0, 0, 0, 0);
    Frame = new TFrameShape(this);
    Frame->setObjectName("Frame");
    Frame->setGeometry(0, 0, 0, 0);
    Frame->BrushColor = clWhite;
    Frame->PenColor = fFrameColor;
    Frame->PenWidth = fFrameWidth;
    if (EditCompHooks)
        EditCompHooks->Create(*this);
}

TSKElement::~TSKElement() {
    FreeAttached();
    // An attached element sits on its instrument; the worksheet is one level further up. While
    // a worksheet itself is destroyed its list is already gone and the cast finds nothing.
    QWidget* holder = parentWidget();
    if (Attached && holder)
        holder = holder->parentWidget();
    if (auto* sheet = dynamic_cast<TSheetBase*>(holder))
        std::erase(sheet->ElementList, this);
    if (EditCompHooks)
        EditCompHooks->Free(*this);
    // The bindings are only rebuilt by the next CompileAll; until then no decode or refresh may
    // reach a deleted instrument.
    if (Terminal) {
        std::erase(Terminal->RefreshList, static_cast<TRefreshable*>(this));
        auto* client = static_cast<TChannelClient*>(this);
        for (TKanal& k : Terminal->Kanal) {
            std::erase(k.Listeners, client);
            std::erase(k.Senders, client);
        }
    }
    Rpn.clear();
    TLexer::ClearTokens(Tokens);
    SK_TRACE("TSKElement.Destroy");
}

void TSKElement::ReceiveNumber(double value) { fIn.StoreNumber(value); }

void TSKElement::ReceiveText(const std::string& text) { fIn.StoreText(text); }

namespace {
template <class F> void InTerminalLock(F f) {
    if (!Terminal) {
        f();
        return;
    }
    std::lock_guard guard(Terminal->Lock);
    f();
}
} // namespace

void TSKElement::ReceiveNumberInLock(double value) {
    InTerminalLock([&] { ReceiveNumber(value); });
}

void TSKElement::ReceiveTextInLock(const std::string& text) {
    InTerminalLock([&] { ReceiveText(text); });
}

void TSKElement::Refresh() {
    double number = 0;
    bool isNumber = false;
    if (!fIn.Take(number, LastText, isNumber))
        return;
    IsNumber = isNumber;
    if (isNumber)
        LastValue = number;
}

void TSKElement::ResetValue() {
    ReceiveNumberInLock(fInitValue);
    Refresh();
}

void TSKElement::ShowCompileState() {
    if (Attached)
        return;
    Frame->PenColor = FormulaValid ? clCompileValid : FormulaEmpty ? clCompileEmpty : clCompileInvalid;
    Frame->update();
    ShowFormulaErrors({this});
}

void TSKElement::UpdateLanguage() {
    // The hints of the compile state and of a stale value are texts of the program.
    if (NotLive)
        setToolTip(EERS(uskcontrols::sskstale) + "\n" + FormulaErrorText(fSource, FormulaMessage, FormulaErrorPos));
    else if (CompileStateShown && !Attached)
        ShowCompileState();
}

void TSKElement::HideCompileState() {
    if (Attached)
        return;
    Frame->PenColor = fFrameColor;
    Frame->update();
    setToolTip({});
}

void TSKElement::ShowFormulaErrors(const std::vector<const TSKElement*>& parts) {
    QStringList reports;
    for (const TSKElement* e : parts)
        if (e && !e->FormulaValid && !e->FormulaEmpty && !e->FormulaMessage.empty())
            reports << FormulaErrorText(e->fSource, e->FormulaMessage, e->FormulaErrorPos);
    setToolTip(reports.join("\n\n"));
}

void TSKElement::ShowNotLive(bool on) {
    NotLive = on;
    if (on) {
        auto* fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(0.35);
        setGraphicsEffect(fade);
        setToolTip(EERS(uskcontrols::sskstale) + "\n" + FormulaErrorText(fSource, FormulaMessage, FormulaErrorPos));
    } else {
        setGraphicsEffect(nullptr);
        setToolTip({});
    }
}

TColor TSKElement::GetBackColor() const { return Frame->BrushColor; }

void TSKElement::SetBackColor(TColor color) {
    Frame->BrushColor = color;
    Frame->update();
    FitEditComp();
}

void TSKElement::SetInitValue(double value) {
    fInitValue = value;
    LastValue = value;
}

inline void TSKElement::CalculateOne() {
    SK_TRACE("Type:", TypeName);
    if (!FormulaValid || (ChannelRole != crFormula && ChannelRole != crFormulaText)) {
        SK_TRACE("Calculate:Exit");
        return;
    }
    Interpreter.Program = &Rpn;
    const double result = Interpreter.Interpret();
    if (fPlainReceiveNumber)
        fIn.StoreNumber(result);
    else
        ReceiveNumber(result);
}

void TSKElement::Calculate() { CalculateOne(); }

std::size_t TSKElement::CalculateRun(TChannelClient* const* clients, std::size_t count) {
    // Elements that only store their result have their programs run in one go by the
    // interpreter, and then take the results. Storing changes nothing a program reads, so the
    // order of what is observable stays that of one element after the other; an element with
    // its own ReceiveNumber runs alone, after those before it.
    constexpr std::size_t Batch = 64;
    const TProgram* programs[Batch];
    TSKElement* takers[Batch];
    double results[Batch];
    std::size_t pending = 0;
    const auto flush = [&] {
        Interpreter.InterpretEach(programs, results, pending);
        for (std::size_t j = 0; j < pending; ++j)
            takers[j]->fIn.StoreNumber(results[j]);
        pending = 0;
    };
    std::size_t i = 0;
    for (TChannelClient* c = clients[0];;) {
        auto& e = static_cast<TSKElement&>(*c);
        if (!e.fPlainReceiveNumber) {
            if (pending)
                flush();
            e.CalculateOne();
        } else if (e.FormulaValid && (e.ChannelRole == crFormula || e.ChannelRole == crFormulaText)) {
            programs[pending] = &e.Rpn;
            takers[pending] = &e;
            if (++pending == Batch)
                flush();
        }
        if (++i == count || (c = clients[i])->RunKind() != &SKElementRunKind)
            break;
    }
    if (pending)
        flush();
    return i;
}

void TSKElement::DeliverText() {
    if (!FormulaValid || Channels.empty())
        return;
    if (ChannelRole == crText || (ChannelRole == crFormulaText && !FormulaComplex))
        ReceiveText(Terminal->Kanal[Channels.front()].Text);
}

void TSKElement::SetDenom(std::string_view text) {
    fDenom = CutChars(text, MaxDenomLength);
    NameChanged();
    FitEditComp();
}

void TSKElement::SetSource(std::string_view text) {
    fSource = CutChars(text, MaxSourceLength);
    SourceChanged();
    FitEditComp();
}

int TSKElement::FrameInset() const { return std::min(fFrameWidth, std::min(width(), height()) / 2); }

void TSKElement::SetLeft(int v) {
    if (v > MaxCoordinate)
        return;
    // A project file gives the position before the size, which settles the limit.
    if (!ProjectLoading)
        v = std::max(v, MinOnSheet - width());
    move(v, y());
    PlaceChanged();
}

void TSKElement::SetTop(int v) {
    if (v > MaxCoordinate)
        return;
    if (!ProjectLoading)
        v = std::max(v, MinOnSheet - height());
    move(x(), v);
    PlaceChanged();
}

void TSKElement::SetPosition(int left, int top) {
    QPoint p = pos();
    if (left <= MaxCoordinate)
        p.setX(ProjectLoading ? left : std::max(left, MinOnSheet - width()));
    if (top <= MaxCoordinate)
        p.setY(ProjectLoading ? top : std::max(top, MinOnSheet - height()));
    move(p);
    PlaceChanged();
}

void TSKElement::SetWidth(int v) {
    v = std::max(v, MinExtent);
    if (v > MaxCoordinate)
        return;
    if (v != width()) {
        resize(v, height());
        Resized();
    }
    KeepOnSheet();
    PlaceChanged();
}

void TSKElement::SetHeight(int v) {
    v = std::max(v, MinExtent);
    if (v > MaxCoordinate)
        return;
    if (v != height()) {
        resize(width(), v);
        Resized();
    }
    KeepOnSheet();
    PlaceChanged();
}

void TSKElement::KeepOnSheet() {
    const QPoint least(MinOnSheet - width(), MinOnSheet - height());
    if (x() < least.x() || y() < least.y())
        move(std::max(x(), least.x()), std::max(y(), least.y()));
}

void TSKElement::PlaceChanged() {
    MoveMarkers();
    // The page shows the place in force, also after a move by the keys or a limit applied.
    if (CurrentElement.Ptr == this)
        RefreshProperties();
}

void TSKElement::SetFrameColor(TColor color) {
    fFrameColor = color;
    Frame->PenColor = color;
    Frame->update();
    FitEditComp();
}

void TSKElement::SetFrameWidth(int width) {
    if (width > MaxCoordinate)
        return;
    fFrameWidth = std::max(width, 0);
    Frame->PenWidth = width;
    Frame->update();
    Layout();
    FitEditComp();
}

void TSKElement::resizeEvent(QResizeEvent*) { Resized(); }

void TSKElement::Resized() {
    Frame->setGeometry(rect());
    Layout();
}

void TSKElement::FreeAttached() {
    // Deleting a child takes it out of children(): walk a copy.
    const QObjectList kids = children();
    for (QObject* c : kids)
        if (auto* e = dynamic_cast<TSKElement*>(c); e && e->Attached)
            delete e;
}

void TSKElement::FitEditComp() {
    // An attached element is drawn as part of its instrument.
    if (Attached) {
        if (auto* owner = dynamic_cast<TSKElement*>(parentWidget()))
            owner->FitEditComp();
        return;
    }
    if (EditCompHooks)
        EditCompHooks->Fit(*this);
}

void TSKElement::MoveMarkers() {
    if (EditCompHooks)
        EditCompHooks->MoveMarkers(*this);
}

TSKElement* TSKElement::Duplicate() {
    const TSKClass* cls = SKFileLoadSet ? FindSKClass(SKFileLoadSet->Name) : nullptr;
    return cls && cls->CreateInstance ? DuplicateInto(cls->CreateInstance()) : nullptr;
}

TSKElement* TSKElement::DuplicateInto(TSKElement* fresh) {
    if (!fresh)
        return nullptr;
    if (SKFileLoadSet)
        ValueCopy(*SKFileLoadSet, TFLObject::Of<TSKElement>(fresh), TFLObject::Of<TSKElement>(this));
    fresh->move(0, 0);
    fresh->FitEditComp();
    return fresh;
}

int TSKElement::SendValue(std::string_view valueText, bool animate) {
    int kind = 2;
    if (Terminal && Terminal->IsConnected()) {
        if (!FormulaValid) {
            kind = 3;
        } else {
            bool sent = false;
            Terminal->Send(OutChannel, BuildCommand(OutChannel, valueText.front(), valueText.substr(1)), sent);
            kind = sent ? 1 : 2;
        }
    }
    if (animate)
        ShowSendResult(kind);
    return kind;
}

void TSKElement::ShowSendResult(int kind) {
    // An attached output element is hidden; its send shows over the instrument it belongs to.
    TSKElement* host = this;
    if (Attached)
        if (auto* owner = dynamic_cast<TSKElement*>(parentWidget()))
            host = owner;
    if (StartSendAnim)
        StartSendAnim(*host, kind);
}

std::string NameSourceCaption(const TSKElement& element, bool showName, bool showSource) {
    std::string text;
    if (showName && !element.Denom().empty())
        text = element.Denom() + "=";
    if (showSource && !element.Source().empty())
        text += element.Source() + "=";
    return text;
}

std::string SKStoredName(std::string_view name) {
    if (name.empty() || !SKRelativeName)
        return std::string(name);
    return SKRelativeName(SKFilePath(name));
}

std::string SKFilePath(std::string_view name) {
    if (SKAbsoluteName)
        return SKAbsoluteName(name);
    if (name.empty())
        return {};
    if (name.find('/') == std::string_view::npos && SKProjectDir)
        return SKProjectDir() + std::string(name);
    return std::string(name);
}

void TAttachedSKElement::ReceiveNumber(double value) {
    TSKElement::ReceiveNumber(value);
    InValue = value;
    if (OnNumber)
        OnNumber(this);
}

void TAttachedSKElement::ReceiveText(const std::string& text) {
    TSKElement::ReceiveText(text);
    InText = text;
    if (OnText)
        OnText(this);
}

void TSKElement::Compile() {
    BeforeCompile();
    OutChannel = 0;
    Rpn.clear();
    TLexer::ClearTokens(Tokens);
    Channels.clear();
    Lexer.Source = fSource;
    Lexer.Tokens = &Tokens;
    Lexer.Channels = &Channels;
    Lexer.Tokenise();
    FormulaValid = Lexer.Valid;
    FormulaEmpty = Lexer.Empty;
    FormulaMessage = Lexer.Message;
    FormulaErrorPos = Lexer.Valid || Lexer.Empty ? 0 : CharPosition(Lexer.Source, Lexer.ErrorPos);
    const bool single = Tokens.size() == 1 && Channels.size() == 1;
    auto parse = [this] {
        Rpn.clear();
        Parser.Tokens = &Tokens;
        Parser.Output = &Rpn;
        Parser.Parse();
        FormulaValid = Parser.Valid;
        if (!Parser.Valid) {
            FormulaMessage = Parser.Message;
            FormulaErrorPos = CharPosition(Lexer.Source,
                                           Parser.ErrorPos < 0 ? int(Lexer.Source.size()) : Parser.ErrorPos);
        }
    };
    // Roles that take one channel reference only; the engine has no report for that.
    auto needSingle = [this, single] {
        if (FormulaValid && !single) {
            FormulaValid = false;
            FormulaMessage = uskcontrols::sskonechannel.Text;
            FormulaErrorPos = 0;
        }
    };
    auto listen = [this] {
        for (int c : Channels)
            Terminal->AddListener(c, this);
    };
    switch (ChannelRole) {
    case crFormula:
        if (FormulaValid)
            parse();
        if (FormulaValid && RegisterChannels) {
            listen();
            SK_TRACE("Channeldependencies: ", TypeName);
        }
        break;
    case crText:
        needSingle();
        if (FormulaValid && RegisterChannels) {
            listen();
            SK_TRACE("Channeldependency: ", std::to_string(Channels.front()));
        }
        break;
    case crFormulaText:
        if (FormulaValid) {
            parse();
            if (FormulaValid) {
                if (RegisterChannels)
                    listen();
                FormulaComplex = !single;
            }
        }
        break;
    case crOutput:
        needSingle();
        if (FormulaValid) {
            OutChannel = Channels.front();
            Terminal->AddSender(OutChannel, this);
        }
        Channels.clear();
        break;
    default:
        FormulaValid = false;
        break;
    }
}

bool TSKElement::ChannelFree() const {
    return FormulaValid && RegisterChannels && Channels.empty() &&
           (ChannelRole == crFormula || ChannelRole == crFormulaText);
}

// A formula that reads no channel ("42", "1/0", "time()") is never reached by a value arriving;
// it is evaluated when it takes effect and when a connection starts. Returns the instruments to
// draw: the evaluated ones and those the evaluated attached elements belong to.
std::vector<TSKElement*> EvaluateChannelFree() {
    std::vector<TSKElement*> owners;
    ForEachElement([&](TSKElement* e) {
        if (!e->ChannelFree())
            return;
        InTerminalLock([e] { e->CalculateOne(); });
        TSKElement* owner = e;
        if (e->Attached)
            owner = dynamic_cast<TSKElement*>(e->parentWidget());
        if (owner && owner->Refreshable && std::find(owners.begin(), owners.end(), owner) == owners.end())
            owners.push_back(owner);
    });
    return owners;
}

void CompileAll() {
    if (!Terminal || Terminal->IsConnected())
        return;
    Terminal->ClearAllListeners();
    Terminal->ClearAllSenders();
    ForEachElement([](TSKElement* e) { e->Compile(); });
    RebuildRefreshList();
    SK_TRACE("Triggerlist #3:", std::to_string(Terminal->Kanal[3].Listeners.size()));
    // No refresh tick runs before connecting: the new values are drawn here.
    for (TSKElement* e : EvaluateChannelFree())
        e->Refresh();
}

void RebuildRefreshList() {
    if (!Terminal)
        return;
    Terminal->RefreshList.clear();
    ForEachElement([](TSKElement* e) {
        if (e->Refreshable)
            Terminal->RefreshList.push_back(e);
    });
}

void ShowCompileStateAll() {
    if (!ShowCompileStateOption || (Terminal && Terminal->IsConnected()) || EditModeOn)
        return;
    CompileStateShown = true;
    ForEachElement([](TSKElement* e) { e->ShowCompileState(); });
    SetRunHiddenVisible(true);
}

void HideCompileStateAll() {
    if (!CompileStateShown)
        return;
    CompileStateShown = false;
    ForEachElement([](TSKElement* e) { e->HideCompileState(); });
    SetRunHiddenVisible(false);
}

void SetRunHiddenVisible(bool show) {
    ForEachElement([show](TSKElement* e) {
        if (!e->Attached && e->HiddenInRun)
            e->setVisible(show);
    });
}

void ResetAllValues() {
    ForEachElement([](TSKElement* e) { e->ResetValue(); });
}

void ConnectNotifyAll() {
    ForEachElement([](TSKElement* e) {
        if (e->NotifyConnection)
            e->ConnectNotify();
        // Only displays are concerned; an empty formula is a choice (an output-only slider),
        // not a fault.
        if (!e->Attached && e->Refreshable && !e->FormulaValid && !e->FormulaEmpty)
            e->ShowNotLive(true);
    });
    // Drawn by the next refresh tick, like any value received.
    EvaluateChannelFree();
}

void DisconnectNotifyAll() {
    ForEachElement([](TSKElement* e) {
        if (e->NotifyConnection)
            e->DisconnectNotify();
        if (e->NotLive)
            e->ShowNotLive(false);
    });
}

namespace {
// A number text of the general conversion taken apart: sign, all digits with the place of the
// decimal mark among them, and the power of ten of an exponent form.
struct TNumberText {
    bool Negative = false;
    std::string Digits;
    std::size_t Point = 0; // digits before the mark
    char Mark = 0;         // the mark the text used; 0 if it had none
    bool HasExponent = false;
    int Exponent = 0;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool ParseNumberText(std::string_view t, TNumberText& n) {
    std::size_t i = 0;
    if (i < t.size() && t[i] == '-') {
        n.Negative = true;
        ++i;
    }
    while (i < t.size() && IsDigit(t[i]))
        n.Digits += t[i++];
    n.Point = n.Digits.size();
    if (n.Point == 0)
        return false; // "Nan", "+Inf", "-Inf" or no number at all
    if (i < t.size() && (t[i] == ',' || t[i] == '.')) {
        n.Mark = t[i++];
        while (i < t.size() && IsDigit(t[i]))
            n.Digits += t[i++];
    }
    if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
        ++i;
        bool negative = false;
        if (i < t.size() && (t[i] == '-' || t[i] == '+'))
            negative = t[i++] == '-';
        const std::size_t start = i;
        int e = 0;
        while (i < t.size() && IsDigit(t[i]) && i - start < 6)
            e = e * 10 + (t[i++] - '0');
        if (i == start)
            return false;
        n.HasExponent = true;
        n.Exponent = negative ? -e : e;
    }
    return i == t.size();
}

// Rounds half away from zero at the given count of decimals, on the decimal digits themselves:
// 2.675 is 2.67499... in binary, but the text shows 2.675 and so must its rounding.
void RoundDigits(TNumberText& n, int decimals) {
    const std::size_t keep = n.Point + std::size_t(decimals);
    if (n.Digits.size() <= keep)
        return;
    const bool up = n.Digits[keep] >= '5';
    n.Digits.resize(keep);
    if (!up)
        return;
    std::size_t k = keep;
    while (k > 0 && n.Digits[k - 1] == '9')
        n.Digits[--k] = '0';
    if (k > 0) {
        ++n.Digits[k - 1];
        return;
    }
    n.Digits.insert(n.Digits.begin(), '1');
    ++n.Point;
    // A mantissa that became 10 is 1 of the next power; the digit behind is a carried 0.
    if (n.HasExponent && n.Point == 2) {
        n.Point = 1;
        ++n.Exponent;
        if (n.Digits.size() > n.Point + std::size_t(decimals))
            n.Digits.pop_back();
    }
}
} // namespace

std::string FormatDecimals(std::string_view text, int digits, bool fixed) {
    // The count is stored unchecked; a count from a damaged file must not pad a text to
    // gigabytes. No number text has more than a few dozen digits behind its mark. A negative
    // count would cut into the integer digits and show another number: it counts as none.
    constexpr int MaxDecimals = 100;
    digits = std::clamp(digits, 0, MaxDecimals);
    TNumberText n;
    // Nan and the infinities have no decimals; they read the same whatever the count.
    if (!ParseNumberText(text, n))
        return std::string(text);
    // Fixed decimals are what the user reads the value by: a tiny value is shown at that
    // precision (0.000 rather than -2.2E-15). Large values keep their exponent, as the digits a
    // plain form would add beyond the fifteenth are not known.
    if (fixed && n.HasExponent && n.Exponent < 0) {
        const std::size_t shift = std::size_t(-n.Exponent);
        if (shift >= n.Point) {
            n.Digits.insert(0, shift - n.Point + 1, '0');
            n.Point = 1;
        } else {
            n.Point -= shift;
        }
        n.HasExponent = false;
        n.Exponent = 0;
    }
    RoundDigits(n, digits);
    if (fixed)
        n.Digits.append(n.Point + std::size_t(digits) - n.Digits.size(), '0');
    else
        while (n.Digits.size() > n.Point && n.Digits.back() == '0')
            n.Digits.pop_back();
    std::string result;
    // A value that rounds to zero has no sign.
    if (n.Negative && n.Digits.find_first_not_of('0') != std::string::npos)
        result += '-';
    result.append(n.Digits, 0, n.Point);
    if (n.Digits.size() > n.Point) {
        result += n.Mark ? n.Mark : FormatSettings.DecimalSeparator;
        result.append(n.Digits, n.Point);
    }
    if (n.HasExponent) {
        result += 'E';
        if (n.Exponent < 0)
            result += '-';
        result += std::to_string(std::abs(n.Exponent));
    }
    return result;
}

namespace {
std::vector<TSKClass>& Classes() {
    static std::vector<TSKClass> classes;
    return classes;
}

// The order in which the class parts are built at start-up.
constexpr std::array ClassOrder{"SKANALOGDISP", "SKNUMERICDISP", "SKTIMECHART", "SKXYCHART", "SKREMOTELABEL",
                                "SKSTRINGSEND", "SKBUTTON",      "SKLED",       "SKFILEREC", "SKPICTURE",
                                "SKSWITCH",     "SKINOUT",       "SKBarGraph",  "SKNUMERICOUT", "SKCLOCK"};

std::size_t OrderOf(const std::string& name) {
    for (std::size_t i = 0; i < ClassOrder.size(); ++i)
        if (name == ClassOrder[i])
            return i;
    return ClassOrder.size();
}
} // namespace

void RegisterSKClass(TSKClass cls) {
    auto& classes = Classes();
    std::erase_if(classes, [&](const TSKClass& c) { return c.SetName == cls.SetName; });
    classes.push_back(std::move(cls));
    std::stable_sort(classes.begin(), classes.end(),
                     [](const TSKClass& a, const TSKClass& b) { return OrderOf(a.SetName) < OrderOf(b.SetName); });
}

void BuildSKClasses() {
    if (Terminal)
        Terminal->RefreshList.clear();
    for (const TSKClass& c : Classes())
        if (c.BuildFileSet)
            c.BuildFileSet();
}

void BuildSKListings() {
    for (const TSKClass& c : Classes())
        if (c.BuildListing)
            c.BuildListing();
}

const std::vector<TSKClass>& SKClasses() {
    return Classes();
}

const TSKClass* FindSKClass(std::string_view setName) {
    for (const TSKClass& c : Classes())
        if (c.SetName == setName)
            return &c;
    return nullptr;
}

} // namespace skopra
