#pragma once
// The texts the ribbon's code sets itself, and the catalogue of one language: the translations
// of resource strings and form texts read from a GNU gettext PO text, looked up by key.

#include "uTerminal.h"

#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace skopra {

namespace ulangstrings {
inline constexpr TResString stabrun{"ulangstrings.stabrun", "Ausführen"};
inline constexpr TResString stabedit{"ulangstrings.stabedit", "Bearbeiten"};
inline constexpr TResString stabcons{"ulangstrings.stabcons", "Konsole"};
inline constexpr TResString stabterm{"ulangstrings.stabterm", "Terminal"};
inline constexpr TResString stabinterf{"ulangstrings.stabinterf", "Schnittstelle"};
inline constexpr TResString sbuttonconnect{"ulangstrings.sbuttonconnect", "Verbinden"};
inline constexpr TResString sbuttondisconnect{"ulangstrings.sbuttondisconnect", "Trennen"};
inline constexpr TResString sbuttonvalreset{"ulangstrings.sbuttonvalreset", "Werte löschen"};
inline constexpr TResString sbuttonfullwindow{"ulangstrings.sbuttonfullwindow", "Vollfenster"};
inline constexpr TResString sbuttonfullscreen{"ulangstrings.sbuttonfullscreen", "Vollbild"};
inline constexpr TResString sbuttondelete{"ulangstrings.sbuttondelete", "Entfernen"};
inline constexpr TResString sbuttonundo{"ulangstrings.sbuttonundo", "Rückgängig"};
inline constexpr TResString sbuttonredo{"ulangstrings.sbuttonredo", "Wiederholen"};
inline constexpr TResString sbuttonarrange{"ulangstrings.sbuttonarrange", "Ausrichten"};
inline constexpr TResString scheckgrid{"ulangstrings.scheckgrid", "Raster"};
inline constexpr TResString salignleft{"ulangstrings.salignleft", "Links ausrichten"};
inline constexpr TResString salignright{"ulangstrings.salignright", "Rechts ausrichten"};
inline constexpr TResString saligntop{"ulangstrings.saligntop", "Oben ausrichten"};
inline constexpr TResString salignbottom{"ulangstrings.salignbottom", "Unten ausrichten"};
inline constexpr TResString salignhcenter{"ulangstrings.salignhcenter", "Horizontal zentrieren"};
inline constexpr TResString salignvcenter{"ulangstrings.salignvcenter", "Vertikal zentrieren"};
inline constexpr TResString sdistributeh{"ulangstrings.sdistributeh", "Horizontal verteilen"};
inline constexpr TResString sdistributev{"ulangstrings.sdistributev", "Vertikal verteilen"};
inline constexpr TResString ssamewidth{"ulangstrings.ssamewidth", "Gleiche Breite"};
inline constexpr TResString ssameheight{"ulangstrings.ssameheight", "Gleiche Höhe"};
inline constexpr TResString sbuttoninstad{"ulangstrings.sbuttoninstad", "Analog/Digital"};
inline constexpr TResString sbuttoninstchart{"ulangstrings.sbuttoninstchart", "Diagramme"};
inline constexpr TResString sbuttoninsttext{"ulangstrings.sbuttoninsttext", "Textinstrumente"};
inline constexpr TResString sbuttoninstswitches{"ulangstrings.sbuttoninstswitches", "Schaltinstrumente"};
inline constexpr TResString sbuttoninstopt{"ulangstrings.sbuttoninstopt", "Optische Instr."};
inline constexpr TResString sbuttoninstext{"ulangstrings.sbuttoninstext", "Erweiterte Instr."};
inline constexpr TResString sbuttonkanalliste{"ulangstrings.sbuttonkanalliste", "Kanalliste"};
inline constexpr TResString sbuttonhintergrund{"ulangstrings.sbuttonhintergrund", "Hintergrund"};
inline constexpr TResString sbuttonclear{"ulangstrings.sbuttonclear", "Anzeige Löschen"};
inline constexpr TResString sbitbtnentf{"ulangstrings.sbitbtnentf", "Entfernen"};
inline constexpr TResString sbuttontest{"ulangstrings.sbuttontest", "Verbindungstest"};
inline constexpr TResString shelpcons{
    "ulangstrings.shelpcons",
    "Wenn aktiviert, zeigt die Konsole alle Werte und Zeichenketten an, die über Kanal 0 eingehen. Kanal 0 ist "
    "reserviert für die Konsole. Zeilenumbrüche werden mit \"\\n\" erzeugt.\n"
    "Bsp: \"#0F12,3;\" (=\"12,3\") oder \"#0SEins\\n;\" (=\"Eins\" mit Umbruch)"};
inline constexpr TResString shelpterm{
    "ulangstrings.shelpterm",
    "Wenn aktiviert, zeigt das Terminal alle eingehenden Zeichen der in \"Terminalschnittstelle\" ausgewählten "
    "Schnittstelle an. Gültige Befehle dieser Schnittstelle werden im rechten Fenster aufgelistet.\n"
    "Das 'x' zeigt an, dass der Befehl an ein Instrument weitergeleitet wurde."};
inline constexpr TResString shelpinterf{
    "ulangstrings.shelpinterf",
    "Es können mehrere Schnittstellen eingerichtet werden. Bei aktiviertem Kanalfilter werden nur Befehle mit "
    "Kanälen innerhalb der angegebenen Bereiche entgegengenommen (Eingang) und gesendet (Ausgang). Kanal #0 bis "
    "#49 sind Broadcast-Kanäle (nicht filterbar)."};
} // namespace ulangstrings

// One language's catalogue. Every message of the PO text is entered under each of its "#:"
// references (lower case); a message without reference under its context. Fuzzy and obsolete
// messages and empty translations are left out, so their texts stay as they are.
class TLangCatalog {
public:
    // Reads text as a PO catalogue. False (and the catalogue left empty) if the reader reports
    // an error; Error then says what it found.
    bool Parse(std::string_view text);
    // The translation of key, or nullptr if the catalogue has none.
    const QString* Find(std::string_view key) const;
    // Every message as the reader found it, empty translations included (for the key check).
    struct TEntry {
        std::string Key, MsgId, MsgStr, Context;
        bool Fuzzy = false;
    };
    const std::vector<TEntry>& Entries() const { return fEntries; }
    void ForEach(const std::function<void(const std::string&, const QString&)>& f) const;
    size_t Size() const { return fTexts.size(); }
    bool Empty() const { return fTexts.empty(); }
    std::string Error;

private:
    std::unordered_map<std::string, QString> fTexts;
    std::vector<TEntry> fEntries;
};

// The resource strings' texts in the language chosen: a catalogue applied takes over its
// entries; keys it lacks keep the text they had. Empty until the first language switch.
void ApplyResourceStrings(const TLangCatalog& catalogue);
// A resource string in the current language: its translation, else its German text.
QString LangText(const TResString& r);

} // namespace skopra
