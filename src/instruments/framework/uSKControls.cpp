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

void CompileAll() {
    if (!Terminal || Terminal->IsConnected())
        return;
    Terminal->ClearAllListeners();
    Terminal->ClearAllSenders();
    ForEachElement([](TSKElement* e) { e->Compile(); });
    RebuildRefreshList();
    SK_TRACE("Triggerlist #3:", std::to_string(Terminal->Kanal[3].Listeners.size()));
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
}

void DisconnectNotifyAll() {
    ForEachElement([](TSKElement* e) {
        if (e->NotifyConnection)
            e->DisconnectNotify();
        if (e->NotLive)
            e->ShowNotLive(false);
    });
}

std::string FormatDecimals(std::string_view text, int digits, bool fixed) {
    // The count is stored unchecked; a count from a damaged file must not pad a text to
    // gigabytes. No number text has more than a few dozen digits behind its mark.
    constexpr int MaxPadding = 100;
    if (fixed)
        digits = std::min(digits, MaxPadding);
    std::string t(text);
    const std::size_t p = t.find_first_of(",.");
    const std::size_t e = t.find_first_of("Ee");
    std::string exponent;
    if (e != std::string::npos) {
        exponent = t.substr(e);
        t.erase(e);
    }
    if (p == std::string::npos || (e != std::string::npos && p > e)) {
        if (fixed && digits > 0)
            t += FormatSettings.DecimalSeparator + Zeros(digits);
    } else {
        const int r = static_cast<int>(t.size() - p - 1);
        if (r <= digits) {
            if (fixed)
                t += Zeros(digits - r);
        } else if (digits > 0) {
            t.erase(p + 1 + digits);
        } else if (digits == 0) {
            t.erase(p);
        } else {
            // Negative counts cut into the integer digits; never before the text's start.
            t.erase(static_cast<std::size_t>(std::max<long>(0, static_cast<long>(p) + digits)));
        }
    }
    return t + exponent;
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
