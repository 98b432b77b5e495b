#pragma once
// The switch bar: a row or column of 1 to 10 drawn toggle keys. A click changes the key states
// by its mode (radio bar, switch bar, DIP switch) and sends one number on the output channel.

#include "uSKControls.h"

#include <array>

class QLabel;

namespace skopra {

class TEEEintrag;
class TFLEintrag;

namespace uskswitch {
inline constexpr TResString sswititel{"uskswitch.sswititel", "Schalterleiste"};
inline constexpr TResString sswixor{"uskswitch.sswixor", "XOR - Radioleiste"};
inline constexpr TResString sswiswibar{"uskswitch.sswiswibar", "Schalterleiste"};
inline constexpr TResString sswidip{"uskswitch.sswidip", "DIP-Schalter"};
inline constexpr TResString sswiquanty{"uskswitch.sswiquanty", "Schaltflächen"};
inline constexpr TResString sswibeschr{"uskswitch.sswibeschr", "Beschriftung"};
inline constexpr TResString sswidescr{
    "uskswitch.sswidescr",
    "Schalterleiste mit 1 bis 10 Schaltelementen. Es sind drei unterschiedliche Modi möglich:\n"
    "1. Im XOR-Modus ist immer nur ein Schalter gedrückt, wird ein anderer Schalter gedrückt, löst sich "
    "automatisch der zuvor gedrückte. In diesem Modus wird der Index (0..9) als Wert an die Schnittstelle "
    "geschickt. Zum Beispiel mit #5 als Ausgang ergibt sich der Befehl #5F2; wenn der dritte Schalter von links "
    "(bzw. oben) gedrückt wurde.\n"
    "2. Im Modus \"Schaltleiste\" können auch mehrere Schalter gleichzeitig gedrückt sein. Beim Drücken wird die "
    "Schalternummer gefolgt vom Zustand (0 oder 1) gesendet. Bei Drücken des dritten Schalters ergibt sich "
    "#5F20;, wenn er zuvor schon gedrückt war, ansonsten #5F21; (ist nun gedrückt).\n"
    "3. Beim Modus DIP-Schalter können ebenfalls mehrere Schalter gleichzeitig gedrückt sein. Der "
    "Schalterindex wird binär interpretiert (2 hoch Index) und bei Druck einer Taste gesendet. Bei gedrückten "
    "Tasten 0 und 2 ergibt sich der Wert 5 (=1+4) für den Ausgang (z.B. #5F5;)."};
} // namespace uskswitch

class TSKSwitch;

// One key: drawn pressed or released; a click (on release inside the key) goes to the bar. A
// double click counts as a second click.
class TSwitch : public QWidget {
public:
    TSwitch(TSKSwitch* bar, int index);

    bool Pressed() const { return fPressed; }
    void SetPressed(bool value);
    int State() const { return fState; }
    const QString& Caption() const { return fCaption; }
    void SetCaption(const QString& caption);
    int Index() const { return fIndex; }

    // The two looks at a size, as painted.
    QImage ReleasedImage() const;
    QImage PressedImage() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void DrawText(QImage& img) const;

    TSKSwitch* fBar;
    int fIndex;
    bool fPressed = false;
    int fState = 2;
    bool fDown = false;
    QString fCaption;
};

class TSKSwitch final : public TSKElement {
public:
    static constexpr const char* SetName = "SKSWITCH";
    static constexpr int MaxKeys = 10;
    enum TMode { smXor = 0, smSwitchBar = 1, smDip = 2 };

    explicit TSKSwitch(QWidget* owner);

    void NameChanged() override;
    void SourceChanged() override { NameChanged(); }
    void Layout() override;
    TSKElement* Duplicate() override;
    TEEListing* GetListing() override; // built on first use

    // A click on key k; returns the animation kind shown, 0 when nothing was sent.
    int ButtonClick(int k);

    bool ShowName() const { return fShowDenom; }
    void SetShowName(bool on);
    bool ShowSource() const { return fShowSource; }
    void SetShowSource(bool on);
    int Orientation() const { return fIsVert ? 1 : 0; }
    void SetOrientation(int vert);
    int Mode() const { return fMode; }
    void SetMode(int mode);
    // Both bring the page's caption rows and the file's caption keys in line with the count.
    int SwitchQty();
    void SetSwitchQty(int count);
    // index: CurrentIndex, as the page and the file set hand it over.
    std::string Caption(int index) const;
    void SetCaption(int index, std::string_view text);
    TFLFont Font() const;
    void SetFont(const TFLFont& font);

    int RadioIndex() const { return fRadioIndex; }
    int LabelArea() const { return fLabelArea; }
    TSwitch* Key(int i) const { return fKeys.at(std::size_t(i)); }
    QLabel* NameLabel() const { return fNameLabel; }

    static TSKElement* CreateInstance();
    static void BuildListing();
    static void BuildFileSet();
    static void Register();

    static inline TEEListing* Listing = nullptr;
    static inline TFLSet* FileSet = nullptr;

private:
    void BringInLine();

    std::array<TSwitch*, MaxKeys> fKeys{};
    int fQty = 2;
    bool fIsVert = false;
    int fMode = smXor;
    int fRadioIndex = 0;
    bool fShowDenom = false;
    bool fShowSource = false;
    QLabel* fNameLabel = nullptr;
    int fLabelArea = 0;

    static inline std::array<TEEEintrag*, MaxKeys> CaptionRows{};
    static inline std::array<TFLEintrag*, MaxKeys> CaptionKeys{};
};

} // namespace skopra
