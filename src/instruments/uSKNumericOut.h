/*
 * Declares an output element that owns an edit, a send button and two labels, and keeps the
 * options for what is shown around the edit. The typed text lives in the edit alone, and EditText
 * and SetEditText convert it on the way. Input leaves through Send; changes of appearance run
 * through NameChanged into Layout.
 */
#pragma once
// The numeric output: the user types a number and sends it on the output channel with Enter
// or the send button, exactly as typed.

#include "uSKControls.h"

class QLabel;

namespace skopra {

// Pointers are all this header needs of the two classes, so uSendControls.h is included in the
// .cpp alone.
class TSendButton;
class TSendEdit;

namespace usknumericout {
inline constexpr TResString snumotitel{"usknumericout.snumotitel", "Numerische Ausgabe"};
inline constexpr TResString snumonatval{"usknumericout.snumonatval", "Nur Ganzzahlen"};
inline constexpr TResString snumodescr{
    "usknumericout.snumodescr",
    "Zur Ausgabe von Zahlenwerten an den angegebenen Kanal. Die Formatierung erfolgt als Zahlenwert (F). "
    "Bsp: Ausgang \"#5\" führt mit Eingabe von 12,3 zum Befehl \"#5F12,3;\""};
} // namespace usknumericout

class TSKNumericOut final : public TSKElement {
public:
    static constexpr const char* SetName = "SKNUMERICOUT";
    // SetUnit shortens a longer unit to this length.
    static constexpr int MaxUnitLength = 10;

    explicit TSKNumericOut(QWidget* owner);

    void ResetValue() override;
    void NameChanged() override;
    // The caption may show the source, so it is rebuilt here just as for a new name.
    void SourceChanged() override { NameChanged(); }
    void Layout() override;
    TSKElement* Duplicate() override;
    TEEListing* GetListing() override; // built on first use

    // Sends the edit's text; returns the animation kind shown.
    int Send();

    const std::string& Unit() const { return fUnit; }
    void SetUnit(std::string_view unit);
    bool ShowName() const { return fShowName; }
    void SetShowName(bool on);
    bool ShowSource() const { return fShowSource; }
    void SetShowSource(bool on);
    bool ShowUnit() const { return fShowUnit; }
    void SetShowUnit(bool on);
    bool IntOnly() const { return fIntOnly; }
    void SetIntOnly(bool on);
    std::string EditText() const;
    void SetEditText(std::string_view text);
    TFLFont Font() const;
    void SetFont(const TFLFont& font);

    QLabel* CaptionLabel() const { return fCaptionLabel; }
    QLabel* UnitLabel() const { return fUnitLabel; }
    TSendEdit* Edit() const { return fEdit; }
    TSendButton* Button() const { return fButton; }

    static TSKElement* CreateInstance();
    static void BuildListing();
    static void BuildFileSet();
    static void Register();

    static inline TEEListing* Listing = nullptr;
    // Copied into SKFileLoadSet by the constructor, so it has to be filled before the instances
    // that are to use it are created.
    static inline TFLSet* FileSet = nullptr;

private:
    // Set as the edit's Accept function in the constructor; it depends on fIntOnly and the
    // character, not on the text already there.
    bool Accepts(QChar c) const;

    // The four widgets are children of this one, and Qt deletes them with it.
    QLabel* fUnitLabel;
    QLabel* fCaptionLabel;
    TSendEdit* fEdit;
    TSendButton* fButton;
    std::string fUnit;
    bool fShowName = false;
    bool fShowUnit = false;
    bool fShowSource = false;
    // Pixel width of the unit in its present font, 0 while the unit is hidden. NameChanged writes
    // it and Layout reads it.
    int fUnitWidth = 0;
    bool fIntOnly = false;
};

} // namespace skopra
