#pragma once
// The button: sends on its output channel when pressed; its mode decides what: 1 on each
// click, 1 on press and 0 on release, a fixed text or a fixed number.

#include "uSKControls.h"

#include <QPushButton>

#include <functional>

namespace skopra {

class TEEEintrag;
class TFLEintrag;

namespace uskbutton {
inline constexpr TResString sbuttitel{"uskbutton.sbuttitel", "Taster"};
inline constexpr TResString sbutstandard{"uskbutton.sbutstandard", "Standard (F1)"};
inline constexpr TResString sbutonoff{"uskbutton.sbutonoff", "Ein-Aus-Signal (F1+F0)"};
inline constexpr TResString sbutfreitext{"uskbutton.sbutfreitext", "Freitext Zeichen (S)"};
inline constexpr TResString sbutfreizahl{"uskbutton.sbutfreizahl", "Freitext Zahl (F)"};
inline constexpr TResString sbutausgabetext{"uskbutton.sbutausgabetext", "Ausgabetext (S):"};
inline constexpr TResString sbutausgabewert{"uskbutton.sbutausgabewert", "Ausgabewert (F):"};
inline constexpr TResString sbutdescr{
    "uskbutton.sbutdescr",
    "Sendet beim Drücken des Tasters den Wert 1 als Zahlenwert (\"F\"). Im Modus \"Ein-Aus-Signal\" wird beim "
    "Durchdrücken des Tasters der Wert 1 und beim Loslassen der Wert 0 gesendet.\n"
    "Bsp: Mit Ausgang \"#5\" erzeugt ein Drücken den Befehl \"#5F1;\""};
} // namespace uskbutton

// The push button; reports the raw press and release of the left mouse button as well.
class TSKPushButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    std::function<void()> OnMouseDown;
    std::function<void()> OnMouseUp;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};

class TSKButton final : public TSKElement {
public:
    static constexpr const char* SetName = "SKBUTTON";
    enum TButtonMode { bmStandard = 0, bmDoubleNotify = 1, bmFreeText = 2, bmFreeNumber = 3 };

    explicit TSKButton(QWidget* owner);

    void NameChanged() override;
    void SourceChanged() override { NameChanged(); }
    void Layout() override;
    TSKElement* Duplicate() override;
    TEEListing* GetListing() override; // built on first use

    bool ShowName() const { return fShowName; }
    void SetShowName(bool on);
    bool ShowSource() const { return fShowSource; }
    void SetShowSource(bool on);
    // Both bring the page's rows and the file's entries in line with the mode.
    int ButtonMode();
    void SetButtonMode(int mode);
    const std::string& FreeText() const { return fFreeText; }
    void SetFreeText(std::string_view text) { fFreeText = std::string(text); }
    double FreeNumber() const { return fFreeNumber; }
    void SetFreeNumber(double value) { fFreeNumber = value; }
    TFLFont Font() const;
    void SetFont(const TFLFont& font);

    TSKPushButton* PushButton() const { return fButton; }

    static TSKElement* CreateInstance();
    static void BuildListing();
    static void BuildFileSet();
    static void Register();

    static inline TEEListing* Listing = nullptr;
    static inline TFLSet* FileSet = nullptr;

private:
    void Click();
    void MouseDown();
    void MouseUp();
    void SendText(const std::string& valueText);
    void ModeUpdate();

    TSKPushButton* fButton;
    bool fShowSource = false;
    bool fShowName = false;
    int fMode = bmStandard;
    std::string fFreeText;
    double fFreeNumber = 0;

    static inline TEEEintrag* TextRow = nullptr;
    static inline TEEEintrag* NumberRow = nullptr;
    static inline TFLEintrag* TextKey = nullptr;
    static inline TFLEintrag* NumberKey = nullptr;
};

} // namespace skopra
