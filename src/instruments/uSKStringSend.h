#pragma once
// The string send: the text typed in its edit goes out unchanged as a text command on the
// output channel, with Enter or the send button.

#include "uSKControls.h"

class QLabel;

namespace skopra {

class TSendButton;
class TSendEdit;

namespace uskstringsend {
inline constexpr TResString sstrotitel{"uskstringsend.sstrotitel", "Zeichenausgabe"};
inline constexpr TResString sstrocoltextback{"uskstringsend.sstrocoltextback", "Farbe Schriftfeld"};
inline constexpr TResString sstrodescr{
    "uskstringsend.sstrodescr",
    "Sendet beliebige im Textfeld eingegebene Zeichenfolge an den in Signalausgang angegebenen Kanal.\n"
    "Bsp: Zeichenfolge \"Test12\" und Ausgang \"#5\" resultiert in Ausgabe \"#5STest12;\""};
} // namespace uskstringsend

class TSKStringSend final : public TSKElement {
public:
    static constexpr const char* SetName = "SKSTRINGSEND";

    explicit TSKStringSend(QWidget* owner);

    void NameChanged() override;
    void SourceChanged() override { NameChanged(); }
    void Layout() override;
    TSKElement* Duplicate() override;
    TEEListing* GetListing() override; // built on first use

    // Sends the edit's text; returns the animation kind shown.
    int Send();

    bool ShowName() const { return fShowName; }
    void SetShowName(bool on);
    bool ShowSource() const { return fShowSource; }
    void SetShowSource(bool on);
    TColor EditColor() const;
    void SetEditColor(TColor color);
    std::string EditText() const;
    void SetEditText(std::string_view text);
    // The edit's font; the caption keeps its own.
    TFLFont Font() const;
    void SetFont(const TFLFont& font);

    QLabel* CaptionLabel() const { return fCaptionLabel; }
    TFrameShape* Box() const { return fBox; }
    TSendEdit* Edit() const { return fEdit; }
    TSendButton* Button() const { return fButton; }
    int CaptionHeight() const { return fCaptionHeight; }

    static TSKElement* CreateInstance();
    static void BuildListing();
    static void BuildFileSet();
    static void Register();

    static inline TEEListing* Listing = nullptr;
    static inline TFLSet* FileSet = nullptr;

private:
    TFrameShape* fBox;
    TSendEdit* fEdit;
    TSendButton* fButton;
    QLabel* fCaptionLabel;
    bool fShowSource = false;
    bool fShowName = false;
    int fCaptionHeight = 0;
};

} // namespace skopra
