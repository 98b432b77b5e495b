#pragma once
// The LED: the whole face takes one of up to eleven colours chosen by the value of its formula.

#include "uSKControls.h"

#include <array>

class QLabel;

namespace skopra {

class TEEEFarbe;

namespace uskled {
inline constexpr TResString sledtitel{"uskled.sledtitel", "LED-Anzeige"};
inline constexpr TResString sledcolqty{"uskled.sledcolqty", "Anzahl Farben"};
inline constexpr TResString slednachtcol{"uskled.slednachtcol", "Nachtfarbe"};
inline constexpr TResString sledleuchtcol{"uskled.sledleuchtcol", "LeuchtFarbe"};
inline constexpr TResString sleddescr{
    "uskled.sleddescr",
    "Einzelne LED. Die Anzahl der Leuchtfarben kann bis maximal 10 Farben eingestellt werden. Jeder Farbe ist "
    "ein Index zugeordnet (0;1;2;3...) über welchen sie über den Eingang angewählt werden kann. Ein Eingangswert "
    "von 0 zeigt die Nachtfarbe, ein Wert von 1 die Leuchtfarbe 1 usw.. Zwischenwerte werden aufgerundet."};
} // namespace uskled

class TSKled final : public TSKElement {
public:
    static constexpr const char* SetName = "SKLED";
    static constexpr int MaxColors = 10;
    static constexpr std::array<TColor, MaxColors + 1> DefaultColors{
        0x001122, 0x07F113, 0x0000FF, 0x00FFFF, 0x0080FF, 0xFF5413, 0x8000FF, 0xFFFF00, 0x008080, 0x008000, 0xF5F5F5};

    explicit TSKled(QWidget* owner);

    void Refresh() override;
    void NameChanged() override;
    void SourceChanged() override { NameChanged(); }
    void Layout() override;
    TSKElement* Duplicate() override;
    TEEListing* GetListing() override; // built on first use

    // The colour for a value: 0 or below the dark colour, (i - 1, i] light colour i.
    TColor ColorFor(double value) const;
    TColor LedColor(int index) const;
    void SetLedColor(int index, TColor color);
    int ColorQty() const;
    void SetColorQty(int count);
    bool ShowName() const { return fShowName; }
    void SetShowName(bool on);
    bool ShowSource() const { return fShowSource; }
    void SetShowSource(bool on);
    TFLFont Font() const;
    void SetFont(const TFLFont& font);

    TColor FaceColor() const { return Frame->BrushColor; }
    QLabel* Caption() const { return fCaption; }

    static TSKElement* CreateInstance();
    static void BuildListing();
    static void BuildFileSet();
    static void Register();

    static inline TEEListing* Listing = nullptr;
    static inline TFLSet* FileSet = nullptr;

private:
    // The page's light colour rows and the file's light colour keys follow the colour count.
    void BringInLine() const;

    QLabel* fCaption;
    std::array<TColor, MaxColors + 1> fColors = DefaultColors;
    int fColorQty = 1;
    bool fShowSource = false;
    bool fShowName = false;

    static inline std::array<TEEEFarbe*, MaxColors + 1> ColorRows{};
    static inline std::array<TFLEintrag*, MaxColors + 1> ColorKeys{};
};

} // namespace skopra
