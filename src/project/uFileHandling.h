#pragma once
// The project commands of the main window (new, open, save as, save), the project path and
// directory, the names relative to that directory, and the window title.

#include "uFileLoader.h"
#include "uTerminal.h"

#include <QString>

#include <functional>
#include <string>
#include <string_view>

class QWidget;

namespace skopra {

namespace ufilehandling {
inline constexpr TResString sfileopen{"ufilehandling.sfileopen", "Öffnen"};
inline constexpr TResString sfilesave{"ufilehandling.sfilesave", "Speichern unter"};
inline constexpr TResString sfilemsgopenerror{"ufilehandling.sfilemsgopenerror", "Fehler beim Öffnen der Datei."};
inline constexpr TResString sopennotfound{"ufilehandling.sopennotfound", "Die Datei gibt es nicht."};
inline constexpr TResString sopennoaccess{"ufilehandling.sopennoaccess", "Keine Berechtigung, die Datei zu lesen."};
inline constexpr TResString sopenreadfailed{"ufilehandling.sopenreadfailed",
                                            "Die Datei kann nicht gelesen werden (Systemfehler %1)."};
inline constexpr TResString sopennotregular{"ufilehandling.sopennotregular",
                                            "Das ist keine gewöhnliche Datei, sondern ein Ordner oder ein Gerät."};
inline constexpr TResString sopentoobig{"ufilehandling.sopentoobig",
                                        "Die Datei ist größer als %1 MB; so groß ist kein Skopra-Projekt."};
inline constexpr TResString sopennottext{"ufilehandling.sopennottext",
                                         "Die Datei enthält Binärdaten; sie ist kein Skopra-Projekt."};
inline constexpr TResString sopennoproject{
    "ufilehandling.sopennoproject", "Die Datei enthält keinen Abschnitt, den Skopra kennt; sie ist kein Skopra-Projekt."};
inline constexpr TResString sopenkept{"ufilehandling.sopenkept", "Das geöffnete Projekt bleibt unverändert."};
inline constexpr TResString sopenprogress{"ufilehandling.sopenprogress", "Projekt wird geöffnet …"};
inline constexpr TResString sloadissues{
    "ufilehandling.sloadissues", "Das Projekt wurde geöffnet, aber nicht alles in der Datei konnte übernommen werden:"};
inline constexpr TResString sissuebadvalue{"ufilehandling.sissuebadvalue",
                                           "Zeile %1: der Wert von „%2“ ist nicht lesbar und wurde übergangen."};
inline constexpr TResString sissuetoolong{
    "ufilehandling.sissuetoolong", "Zeile %1: der Text von „%2“ ist länger als %3 Zeichen und wurde nicht übernommen."};
inline constexpr TResString sissueformulatoolong{
    "ufilehandling.sissueformulatoolong",
    "Zeile %1: die Formel von „%2“ ist länger als %3 Zeichen; das Instrument bleibt ohne Formel."};
inline constexpr TResString sissuelongline{"ufilehandling.sissuelongline",
                                           "Zeile %1 ist länger als %2 Zeichen und wurde übergangen."};
inline constexpr TResString sissueunknownsets{
    "ufilehandling.sissueunknownsets",
    "Unbekannte Abschnitte werden übergangen und beim nächsten Speichern nicht mitgespeichert: %1"};
inline constexpr TResString sissueunknownat{"ufilehandling.sissueunknownat", "„%1“ (Zeile %2)"};
inline constexpr TResString sissuecutoff{
    "ufilehandling.sissuecutoff",
    "Zeile %1: die Datei endet hier, im Abschnitt „%2“; sie ist wohl abgeschnitten und der Abschnitt unvollständig."};
inline constexpr TResString sissuecutoffline{"ufilehandling.sissuecutoffline",
                                             "Zeile %1: die Datei endet mitten in der Zeile; sie ist wohl abgeschnitten."};
inline constexpr TResString sissuemore{"ufilehandling.sissuemore", "… und %1 weitere."};
inline constexpr TResString ssavefailed{"ufilehandling.ssavefailed", "Das Projekt wurde nicht gespeichert."};
inline constexpr TResString ssavenoaccess{"ufilehandling.ssavenoaccess", "Keine Berechtigung, hier zu schreiben."};
inline constexpr TResString ssavenofolder{"ufilehandling.ssavenofolder", "Den Ordner gibt es nicht."};
inline constexpr TResString ssavenospace{"ufilehandling.ssavenospace", "Auf dem Datenträger ist kein Platz mehr."};
inline constexpr TResString ssavereadonly{"ufilehandling.ssavereadonly", "Der Datenträger ist schreibgeschützt."};
inline constexpr TResString ssaveisdir{"ufilehandling.ssaveisdir", "Unter diesem Namen steht ein Ordner."};
inline constexpr TResString ssavenametoolong{"ufilehandling.ssavenametoolong", "Der Name ist zu lang."};
inline constexpr TResString ssaveother{"ufilehandling.ssaveother",
                                       "Die Datei kann nicht geschrieben werden (Systemfehler %1)."};
inline constexpr TResString saskchanges{"ufilehandling.saskchanges", "Änderungen speichern?"};
inline constexpr TResString saskchangesinfo{"ufilehandling.saskchangesinfo",
                                            "Das Projekt enthält Änderungen, die noch nicht gespeichert sind."};
inline constexpr TResString sbtnsave{"ufilehandling.sbtnsave", "Speichern"};
inline constexpr TResString sbtndiscard{"ufilehandling.sbtndiscard", "Verwerfen"};
inline constexpr TResString sbtncancel{"ufilehandling.sbtncancel", "Abbrechen"};
} // namespace ufilehandling

enum class TSaveAnswer { Save, Discard, Cancel };

// The question before unsaved changes would be dropped. Unset: a message box over the active
// window; a test installs its own answer.
inline std::function<TSaveAnswer()> SaveChangesQuestion;
// The message box: "Änderungen speichern?" with save, discard and cancel.
TSaveAnswer AskSaveChangesBox(QWidget* parent);

// A failure or warning about a project file. Unset: a warning box over the main window; a test
// script installs its own and reads the text.
inline std::function<void(const QString&)> WarningShown;
void ShowWarningBox(QWidget* parent, const QString& text);

// An open shows its progress, with a cancel button, once it has taken this long.
inline int OpenProgressDelayMs = 1000;

inline constexpr const char* ProjectFilter = "Skopra Projekt|*.skop|";
inline constexpr const char* ProjectExtension = "skop";

// What the project commands need of the main window and the worksheets.
class TFileHandlingHooks {
public:
    virtual ~TFileHandlingHooks() = default;
    // The dialogs; false when cancelled.
    virtual bool AskOpenFile(const TResString& title, std::string& path) = 0;
    virtual bool AskSaveFile(const TResString& title, std::string& path) = 0;
    // A message box with a warning icon.
    virtual void ShowWarning(const QString& text) = 0;
    // The window the progress of an open is shown over.
    virtual QWidget* DialogParent() { return nullptr; }
    // Only asked when the project holds unsaved changes.
    virtual TSaveAnswer AskSaveChanges();
    // Application title and main window caption.
    virtual void SetWindowTitle(const std::string& title) = 0;
    // Clears the edit selection, closes the property panel and hides the current worksheet.
    virtual void BeforeClear() = 0;
    // Deletes all worksheets but the first, clears the first, resets the tab strip and the first
    // background, shows it and lets the next "SKSHEET" read fill it.
    virtual void ClearWorksheets() = 0;
    virtual void ClosePropertyPanel() = 0;
    virtual void ShowLoadingCover(bool visible) = 0;
    virtual void SelectPage(int page) = 0;
    virtual void SelectFirstSheetTab() = 0;
};

// The directory part of a path with its trailing separator, empty when it has none.
std::string ExtractDir(std::string_view path);
std::string RelativeName(std::string_view path);
std::string AbsoluteName(std::string_view name);
// The title for a project file: its relative name without extension, at most 32 characters.
std::string TitleName(std::string_view path);

// What the user reads when a file is refused, when a load left something behind, and when a
// save failed; in the current language, with the file's path.
QString OpenRefusalText(const std::string& path, const TFileCheck& check);
QString LoadIssuesText(const TLoadResult& result);
QString SaveErrorText(const std::string& path, int error);

class TFileHandling {
public:
    explicit TFileHandling(TFileHandlingHooks& hooks) : fHooks(hooks) {}

    void NewProject();
    // The main window's "Neu": asks first if there are unsaved changes.
    void AskNewProject();
    // Asks first if there are unsaved changes, then shows the open dialog.
    void OpenProject();
    // True when the workspace may be dropped: nothing unsaved, or the user saved it or chose
    // to discard it. False when the user cancelled or the save did not succeed.
    bool ConfirmDiscard();
    // Loads path as OpenProject does once a file is chosen. A file that is refused, or an open
    // the user cancels, leaves the project that was open, its path and its unsaved state;
    // false then. dir: the project directory (the command line's own rule), else from path.
    bool OpenProjectFile(const std::string& path);
    bool OpenProjectFile(const std::string& path, const std::string& dir);
    void SaveProjectAs();
    // Saves under path as SaveProjectAs does once a name is chosen.
    void SaveProjectAsFile(const std::string& path);
    void SaveCurrentProject();
    void SetTitle(bool withFile);
    // The title again, after the unsaved-changes state changed.
    void UpdateTitle();
    void LanguageChanged();

private:
    void SaveTo(const std::string& path);
    // Reads text into the emptied workspace, showing progress once it takes long.
    TLoadResult LoadWithProgress(std::string_view text);

    TFileHandlingHooks& fHooks;
    bool fTitleWithFile = false;
};

extern TFileHandling* FileHandling;

} // namespace skopra
