#pragma once
// The remote label: shows the last text received on its channel.

#include "uSKControls.h"

class QLabel;

namespace skopra {

namespace uskremotelabel {
inline constexpr TResString srlbltitel{"uskremotelabel.srlbltitel", "Fernanzeige"};
// Shown until a text arrives, and again after the values are cleared.
inline constexpr TResString srlblempty{"uskremotelabel.srlblempty", "leer"};
inline constexpr TResString srlbldescr{
    "uskremotelabel.srlbldescr",
    "Zeigt Zeichenfolge (\"S\") an, die über den in Signaleingang definierten Kanal eingeht.\n"
    "Bsp: Mit Eingang \"#5\" erscheint die Anzeige \"Eins\" beim Befehl \"#5SEins;\""};
} // namespace uskremotelabel

class TSKRemoteLabel final : public TSKElement {
public:
    static constexpr const char* SetName = "SKREMOTELABEL";
    // The value of a label that has received nothing; shown as srlblempty in the language chosen.
    static constexpr const char* EmptyText = "leer";

    explicit TSKRemoteLabel(QWidget* owner);

    void Refresh() override;
    void ResetValue() override;
    void UpdateLanguage() override;
    TSKElement* Duplicate() override;
    TEEListing* GetListing() override; // built on first use

    TFLFont Font() const;
    void SetFont(const TFLFont& font);

    QLabel* TextLabel() const { return fLabel; }

    static TSKElement* CreateInstance();
    static void BuildListing();
    static void BuildFileSet();
    static void Register();

    static inline TEEListing* Listing = nullptr;
    static inline TFLSet* FileSet = nullptr;

private:
    void ShowPlaceholder();

    QLabel* fLabel;
    bool fPlaceholder = true;
};

} // namespace skopra
