#pragma once
// The base of every instrument and the framework operations over all instruments: binding
// formulas to channels (CompileAll), evaluating them when values arrive (Calculate,
// DeliverText), the refresh list, the compile-state colours and the send procedure.
//
// Threads: Calculate, DeliverText, ReceiveNumber and ReceiveText run on an interface's reader
// thread under Terminal->Lock and only store values; everything else runs on the
// user-interface thread. A received value reaches the user-interface thread through a
// TInbox, so Refresh never sees half of one; whoever stores a value holds Terminal->Lock
// (ReceiveNumberInLock and ReceiveTextInLock take it for the user-interface thread).

#include "UParser.h"
#include "uFileSet.h"
#include "uInbox.h"
#include "uSheetBase.h"
#include "uTerminal.h"
#include "uUiColor.h"

#include <QColor>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>
#include <string>
#include <string_view>
#include <type_traits>

class QFont;
class QLabel;

namespace skopra {

class TEEListing; // an instrument class's property page
class TEditComp;  // an instrument's edit-mode selection object

// Texts shared by the property pages of all instruments.
namespace uskcontrols {
inline constexpr TResString sskname{"uskcontrols.sskname", "Name"};
inline constexpr TResString sskshow{"uskcontrols.sskshow", "Zeigen"};
inline constexpr TResString sskunit{"uskcontrols.sskunit", "Einheit"};
inline constexpr TResString sskpos{"uskcontrols.sskpos", "Position"};
inline constexpr TResString ssksize{"uskcontrols.ssksize", "Abmaße"};
inline constexpr TResString sskwidth{"uskcontrols.sskwidth", "Breite"};
inline constexpr TResString sskheight{"uskcontrols.sskheight", "Höhe"};
inline constexpr TResString sskfont{"uskcontrols.sskfont", "Schriftart"};
inline constexpr TResString sskbackcol{"uskcontrols.sskbackcol", "Hintergrundfarbe"};
inline constexpr TResString sskframecol{"uskcontrols.sskframecol", "Rahmenfarbe"};
inline constexpr TResString sskframewidth{"uskcontrols.sskframewidth", "Rahmenbreite"};
inline constexpr TResString sskmodus{"uskcontrols.sskmodus", "Modus"};
inline constexpr TResString sskin{"uskcontrols.sskin", "Eingang"};
inline constexpr TResString sskout{"uskcontrols.sskout", "Ausgang"};
inline constexpr TResString sskinout{"uskcontrols.sskinout", "Ein- und Ausgang"};
inline constexpr TResString ssknameout{"uskcontrols.ssknameout", "Name Ausgang"};
inline constexpr TResString sskorient{"uskcontrols.sskorient", "Ausrichtung"};
inline constexpr TResString sskhorz{"uskcontrols.sskhorz", "Horizontal"};
inline constexpr TResString sskvert{"uskcontrols.sskvert", "Vertikal"};
inline constexpr TResString sskformulaerror{"uskcontrols.sskformulaerror", "Formel ungültig"};
inline constexpr TResString sskonechannel{"uskcontrols.sskonechannel",
                                          "Hier ist nur ein einzelner Kanal erlaubt, zum Beispiel #5"};
inline constexpr TResString sskposition{"uskcontrols.sskposition", "Position"};
inline constexpr TResString sskstale{"uskcontrols.sskstale",
                                     "Formel ungültig: der angezeigte Wert wird nicht aktualisiert"};
} // namespace uskcontrols

enum TChannelRole : int { crFormula = 1, crText = 2, crOutput = 3, crFormulaText = 4 };

constexpr int MaxDenomLength = 32;
constexpr int MaxSourceLength = 255;
constexpr int MaxCoordinate = 9000;
// Every instrument keeps at least this much of its width and height on its worksheet (a
// worksheet grows to the right and downwards, not to the left or upwards), and is never smaller
// than MinExtent, so it can always be seen and clicked.
constexpr int MinOnSheet = 10;
constexpr int MinExtent = 10;

constexpr TColor clCompileValid = 0xAFD2AE, clCompileInvalid = 0xADADD3, clCompileEmpty = 0xC0C0C0;

// The main window's option "Kompilierstatus".
inline bool ShowCompileStateOption = true;
inline bool CompileStateShown = false;
// The worksheets are in edit mode.
inline bool EditModeOn = false;

// A stored font on top of base (an empty name or size 0 keeps base's), and back; the colour
// the font is drawn in (black for the default colour).
QFont ToQFont(const TFLFont& font, const QFont& base);
TFLFont FromQFont(const QFont& font, TColor color);
QColor FontQColor(const TFLFont& font);
TFLFont FontOf(const QWidget& w);
void ApplyFont(QWidget& w, const TFLFont& font);

// A text line of an instrument: left aligned, vertically centred, at (x, y) and 20 high, its
// width left to the instrument's layout.
QLabel* NewLineLabel(QWidget* parent, const char* name, int x, int y);

// At most n characters of a UTF-8 text; never cuts a character in two.
std::string CutChars(std::string_view text, int n);

// What the user reads about a formula that does not compile: the engine's report, its position
// (characters from 1) and the formula with a mark where the report points. Empty when valid.
QString FormulaErrorText(const std::string& source, const std::string& message, int position);
// The same for a formula checked on its own (the property rows); singleChannel: the row takes
// only a single channel reference.
QString FormulaErrorText(const std::string& source, bool singleChannel = false);

// The rectangle behind an instrument: brush for the background, pen for the frame.
class TFrameShape : public QWidget {
public:
    explicit TFrameShape(QWidget* parent);
    TColor BrushColor = clWhite;
    TColor PenColor = clSilver;
    int PenWidth = 6;

protected:
    void paintEvent(QPaintEvent*) override;
};

class TSKElement : public QWidget, public TChannelClient, public TRefreshable {
    // Read for every value that arrives (Calculate): kept at the front, together, so that a
    // delivery touches as few cache lines of the instrument as possible.
public:
    int ChannelRole = crFormula;
    bool FormulaValid = false;
    TProgram Rpn;

private:
    bool fPlainReceiveNumber = false;
    TInbox fIn;

public:
    // owner: the worksheet, or the instrument an attached element belongs to.
    explicit TSKElement(QWidget* owner);
    ~TSKElement() override;

    virtual void ReceiveNumber(double value);
    virtual void ReceiveText(const std::string& text);
    void ReceiveNumberInLock(double value);
    void ReceiveTextInLock(const std::string& text);
    // Takes the pending value into LastValue, LastText and IsNumber; instruments then draw it.
    void Refresh() override;
    virtual void ResetValue();
    virtual void BeforeCompile() {}
    virtual void ConnectNotify() {}
    virtual void DisconnectNotify() {}
    virtual void NameChanged() {}
    virtual void SourceChanged() {}
    virtual void Layout() {}
    // A new instrument of the same class on the current worksheet with all stored settings of
    // this one, at (0, 0); none when the class is not registered.
    virtual TSKElement* Duplicate();
    virtual TEEListing* GetListing() { return nullptr; }
    // After a language change: texts the instrument made itself are made again.
    virtual void UpdateLanguage();
    virtual void ShowCompileState();
    virtual void HideCompileState();
    // While connected, an instrument whose formula did not compile receives nothing: it must
    // not go on showing its last value as if it were live. The base fades it out.
    virtual void ShowNotLive(bool on);
    virtual TColor GetBackColor() const;
    virtual void SetBackColor(TColor color);
    virtual void SetInitValue(double value);

    bool Pending() const override { return fIn.IsPending(); }
    void Calculate() final;
    std::size_t CalculateRun(TChannelClient* const* clients, std::size_t count) final;
    void DeliverText() override;
    // The formula computes a number from no channel at all, so no value arriving evaluates it.
    bool ChannelFree() const;

    // The setters are the only way in; they apply the limits.
    const std::string& Denom() const { return fDenom; }
    void SetDenom(std::string_view text);
    const std::string& Source() const { return fSource; }
    void SetSource(std::string_view text);
    int Left() const { return x(); }
    int Top() const { return y(); }
    int Width() const { return width(); }
    int Height() const { return height(); }
    // Above MaxCoordinate is ignored; a place that would leave less than MinOnSheet pixels on the
    // worksheet, or a size below MinExtent, is raised to the limit.
    void SetLeft(int v);
    void SetTop(int v);
    // Both as SetLeft and SetTop, with one move: a file and the history give them together.
    void SetPosition(int left, int top);
    void SetWidth(int v);
    void SetHeight(int v);
    TColor FrameColor() const { return fFrameColor; }
    void SetFrameColor(TColor color);
    int FrameWidth() const { return fFrameWidth; }
    // Negative widths become 0; widths above 9000 are ignored.
    void SetFrameWidth(int width);
    // The frame width as laid out: never more than half the instrument's smaller side.
    int FrameInset() const;
    double InitValue() const { return fInitValue; }

    // Sends "#" OutChannel valueText ";" (valueText starts with the kind letter) and shows the
    // outcome: 1 sent, 2 not sent, 3 no valid output channel. Without animate the caller shows
    // the outcome itself (ShowSendResult).
    int SendValue(std::string_view valueText, bool animate = true);
    // Shows a send outcome found by the instrument itself (through StartSendAnim).
    void ShowSendResult(int kind);

    TFLSet* SKFileLoadSet = nullptr;
    std::string TypeName;
    // Names this instrument for the lifetime of the process; never given to another one, so a
    // reference that outlives its instrument cannot name a newer one at the same address.
    const std::uint64_t Serial;
    TFrameShape* Frame = nullptr;
    TEditComp* EditComp = nullptr;
    bool Refreshable = false;
    bool Attached = false;
    bool RegisterChannels = true;
    bool HiddenInRun = false;
    bool NotifyConnection = false;
    bool FormulaEmpty = false;
    int OutChannel = 0;
    bool FormulaComplex = false;
    bool NotLive = false;
    // The report of the last compilation that left the formula invalid, and its position
    // (characters from 1); empty and 0 otherwise.
    std::string FormulaMessage;
    int FormulaErrorPos = 0;
    TIntList Channels;
    TTokenList Tokens;
    // User-interface side of the last value received (see Refresh).
    double LastValue = 0;
    std::string LastText;
    bool IsNumber = false;

protected:
    // For a final class that keeps the plain ReceiveNumber: Calculate then stores the value
    // itself instead of calling it, which counts when a hundred instruments listen to a channel.
    template <class T> void KeepPlainReceiveNumber() {
        static_assert(std::is_final_v<T>, "a subclass could override ReceiveNumber");
        static_assert(std::is_same_v<decltype(&T::ReceiveNumber), void (TSKElement::*)(double)>,
                      "the class overrides ReceiveNumber");
        fPlainReceiveNumber = true;
    }

    void resizeEvent(QResizeEvent* e) override;
    // A hidden widget gets its resize event only when shown; the setters lay out at once.
    void Resized();
    // Copies this element's stored values to a fresh instrument of the same class (Duplicate).
    TSKElement* DuplicateInto(TSKElement* fresh);
    // Frees the elements attached to this one. Instruments with attached elements call it first
    // in their destructor, while the parts those elements report to still exist.
    void FreeAttached();
    void FitEditComp();
    void MoveMarkers();
    // A smaller instrument moves back far enough to keep MinOnSheet pixels on its worksheet.
    void KeepOnSheet();
    void PlaceChanged();
    // The compile-state view's tooltip: the reports of the invalid formulas among parts.
    void ShowFormulaErrors(const std::vector<const TSKElement*>& parts);

private:
    void Compile();
    void CalculateOne();

    std::string fDenom;
    std::string fSource;
    int fFrameWidth = 6;
    TColor fFrameColor = clSilver;
    double fInitValue = 0;

    friend void CompileAll();
    friend std::vector<TSKElement*> EvaluateChannelFree();
};

// Calls back its owner when a value arrives (on the reader thread: the callback must only
// store or queue). InValue and InText hold the value the callback is about.
class TAttachedSKElement : public TSKElement {
public:
    using TSKElement::TSKElement;
    using TCallback = std::function<void(TAttachedSKElement*)>;
    void ReceiveNumber(double value) override;
    void ReceiveText(const std::string& text) override;
    TCallback OnNumber;
    TCallback OnText;
    double InValue = 0;
    std::string InText;
};

// Edit mode (selection markers) as the instruments see it; installed by the edit-mode layer.
class TEditCompHooks {
public:
    virtual ~TEditCompHooks() = default;
    // A new element; only those placed directly on a worksheet get an edit component.
    virtual void Create(TSKElement& /*element*/) {}
    virtual void Fit(TSKElement& element) = 0;
    // The element's place or size changed: its picture and the markers follow.
    virtual void MoveMarkers(TSKElement& element) = 0;
    virtual void Free(TSKElement& element) = 0;
};
inline TEditCompHooks* EditCompHooks = nullptr;

// The send animation over an instrument (TAnim): kind 1 sent, 2 not sent, 3 invalid.
void PlaySendAnim(TSKElement& element, int kind);
// How SendValue shows its outcome; PlaySendAnim unless replaced.
inline std::function<void(TSKElement&, int kind)> StartSendAnim = PlaySendAnim;

// "name=" and "formula=" as far as they are shown and not empty: the caption of the numeric
// display and the numeric output.
std::string NameSourceCaption(const TSKElement& element, bool showName, bool showSource);

// The project folder (with its trailing separator) and the project's rule for the file names a
// project stores; installed by the project layer, which sits above the instruments.
inline std::function<std::string()> SKProjectDir;
inline std::function<std::string(std::string_view)> SKAbsoluteName;
// The file a stored name stands for: the installed rule, or else a bare name lies in the
// project folder.
std::string SKFilePath(std::string_view name);
inline std::function<std::string(std::string_view)> SKRelativeName;
// The name a project file writes for a file: one in the project folder without the folder, as
// if it had been chosen after the project's first save; others as they are.
std::string SKStoredName(std::string_view name);

// Every element of every worksheet in SheetList order, attached elements included.
template <class F> void ForEachElement(F f) {
    for (TSheetBase* sheet : SheetList)
        for (TSKElement* e : sheet->ElementList)
            f(e);
}

void CompileAll();
void RebuildRefreshList();
void ShowCompileStateAll();
void HideCompileStateAll();
void SetRunHiddenVisible(bool show);
void ResetAllValues();
void ConnectNotifyAll();
void DisconnectNotifyAll();

// A number text of the general conversion shown with digits decimals: rounded, padded with
// zeros when fixed (and then never in exponent form for a small value); Nan and the
// infinities unchanged.
std::string FormatDecimals(std::string_view text, int digits, bool fixed);

// Installed as Terminal->Instruments.
class TSKInstrumentHooks : public TInstrumentHooks {
public:
    void HideCompileStateAll() override { skopra::HideCompileStateAll(); }
    void ConnectNotifyAll() override { skopra::ConnectNotifyAll(); }
    void DisconnectNotifyAll() override { skopra::DisconnectNotifyAll(); }
};
extern TSKInstrumentHooks SKInstrumentHooks;

// The class-level parts of one instrument class: the file set is built at start-up, the
// property page (BuildListing) when first shown.
struct TSKClass {
    std::string SetName; // its project-file set, for example "SKNUMERICDISP"
    std::function<TSKElement*()> CreateInstance;
    std::function<void()> BuildListing;
    std::function<void()> BuildFileSet;
};
void RegisterSKClass(TSKClass cls);
// Builds every registered class's file set, in the fixed class order.
void BuildSKClasses();
// Builds (or, after a language change, relabels) every registered class's property page.
void BuildSKListings();
const TSKClass* FindSKClass(std::string_view setName);
// Every registered class, in the fixed class order.
const std::vector<TSKClass>& SKClasses();

// Builders for the entries every instrument set shares.
template <class C> using TSKSetBuilder = TFLSetBuilder<C, TSKElement>;
namespace skentries {
// The entries marked Alone change only their own value (denom only the caption shown).
template <class C> void Denom(TSKSetBuilder<C>& b) {
    b.String("denom", [](C& c) { return c.Denom(); }, [](C& c, const std::string& v) { c.SetDenom(v); }).Alone = true;
}
template <class C> void Source(TSKSetBuilder<C>& b) {
    b.String("source", [](C& c) { return c.Source(); }, [](C& c, const std::string& v) { c.SetSource(v); });
}
template <class C> void ShowDenom(TSKSetBuilder<C>& b) {
    b.Bool("showDenom", [](C& c) { return c.ShowName(); }, [](C& c, bool v) { c.SetShowName(v); });
}
template <class C> void ShowSource(TSKSetBuilder<C>& b) {
    b.Bool("showSource", [](C& c) { return c.ShowSource(); }, [](C& c, bool v) { c.SetShowSource(v); });
}
template <class C> void Position(TSKSetBuilder<C>& b) {
    b.template Typed<TFLEIntXY, TFLPoint>(
         "position", [](C& c) { return TFLPoint{c.Left(), c.Top()}; },
         [](C& c, const TFLPoint& p) { c.SetPosition(p.X, p.Y); })
        .Alone = true;
}
template <class C> void Size(TSKSetBuilder<C>& b) {
    b.IntXY("size", [](C& c) { return c.Width(); }, [](C& c, int v) { c.SetWidth(v); },
            [](C& c) { return c.Height(); }, [](C& c, int v) { c.SetHeight(v); });
}
template <class C> void BackColor(TSKSetBuilder<C>& b) {
    b.Color("bckGndColor", [](C& c) { return c.GetBackColor(); }, [](C& c, TColor v) { c.SetBackColor(v); })
        .Alone = true;
}
template <class C> void FrameColor(TSKSetBuilder<C>& b) {
    b.Color("frameColor", [](C& c) { return c.FrameColor(); }, [](C& c, TColor v) { c.SetFrameColor(v); })
        .Alone = true;
}
template <class C> void Font(TSKSetBuilder<C>& b) {
    b.Font("font", [](C& c) { return c.Font(); }, [](C& c, const TFLFont& v) { c.SetFont(v); });
}
template <class C> void FrameWidth(TSKSetBuilder<C>& b) {
    b.Integer("framewidth", [](C& c) { return c.FrameWidth(); }, [](C& c, int v) { c.SetFrameWidth(v); });
}
} // namespace skentries

} // namespace skopra
