/*
 * Declares a display element that adds formatting options and two labels to the number held by
 * TSKElement. Its text has two independent halves: Refresh renews the value with its unit,
 * NameChanged the caption. Each option has a setter that stores it and renews the half it affects,
 * so the fields are not meant to be written directly.
 */
#pragma once
// The numeric display: the result of its formula as a number, optionally after its name and
// formula and followed by a unit.

#include "uSKControls.h"

#include <QString>

class QLabel;

namespace skopra {

namespace usknumericdisp {
inline constexpr TResString snumititel{"usknumericdisp.snumititel", "Numerische Digitalanzeige"};
inline constexpr TResString snumidecimal{"usknumericdisp.snumidecimal", "Nachkommastellen"};
inline constexpr TResString snumifixeddecim{"usknumericdisp.snumifixeddecim", "Feste Kommastellen"};
inline constexpr TResString snumidescr{
    "usknumericdisp.snumidescr",
    "Zeigt Zahlenwert numerisch an, der sich aus der in Eingang definierten Berechnungsvorschrift bestimmt. "
    "Eingangswerte müssen als Zahlenwert (\"F\") formatiert sein \n"
    "Bsp: Eingang \"#5+1\" führt mit Befehl \"#5F12,3;\" zur Anzeige \"13,3\""};
} // namespace usknumericdisp

class TSKNumericDisp final : public TSKElement {
public:
    static constexpr const char* SetName = "SKNUMERICDISP";
    // SetUnit shortens a longer unit to this length.
    static constexpr int MaxUnitLength = 10;

    explicit TSKNumericDisp(QWidget* owner);

    void Refresh() override;
    void ResetValue() override;
    void ShowNotLive(bool on) override;
    void NameChanged() override;
    // The caption may contain the formula, so a new source needs the same rebuild as a new name.
    void SourceChanged() override { NameChanged(); }
    void Layout() override;
    TSKElement* Duplicate() override;
    TEEListing* GetListing() override; // built on first use

    int Decimals() const { return fDecimals; }
    void SetDecimals(int decimals);
    bool FixedDecimals() const { return fFixedDecimals; }
    void SetFixedDecimals(bool on);
    const std::string& Unit() const { return fUnit; }
    void SetUnit(std::string_view unit);
    bool ShowName() const { return fShowName; }
    void SetShowName(bool on);
    bool ShowSource() const { return fShowSource; }
    void SetShowSource(bool on);
    bool ShowUnit() const { return fShowUnit; }
    void SetShowUnit(bool on);
    TFLFont Font() const;
    void SetFont(const TFLFont& font);

    QLabel* ValueLabel() const { return fValueLabel; }
    QLabel* CaptionLabel() const { return fCaptionLabel; }

    static TSKElement* CreateInstance();
    static void BuildListing();
    static void BuildFileSet();
    static void Register();

    static inline TEEListing* Listing = nullptr;
    // The constructor hands this to SKFileLoadSet, so an instance created while it is still null
    // gets null there.
    static inline TFLSet* FileSet = nullptr;

private:
    // Has to run after each change of fValueText or of the label's width or font.
    void ShowValueText();

    // Both labels are children of this widget, and Qt deletes them with it.
    QLabel* fValueLabel;
    QString fValueText; // the whole text; the label may show it shortened
    QLabel* fCaptionLabel;
    int fDecimals = 2;
    bool fFixedDecimals = false;
    std::string fUnit;
    bool fShowName = false;
    bool fShowUnit = false;
    bool fShowSource = false;
};

} // namespace skopra
