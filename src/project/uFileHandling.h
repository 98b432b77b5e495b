#pragma once
// The project commands of the main window (new, open, save as, save), the project path and
// directory, the names relative to that directory, and the window title.

#include "uTerminal.h"

#include <functional>
#include <string>
#include <string_view>

class QWidget;

namespace skopra {

namespace ufilehandling {
inline constexpr TResString sfileopen{"ufilehandling.sfileopen", "Öffnen"};
inline constexpr TResString sfilesave{"ufilehandling.sfilesave", "Speichern unter"};
inline constexpr TResString sfilemsgopenerror{"ufilehandling.sfilemsgopenerror", "Fehler beim Öffnen der Datei."};
inline constexpr TResString sfilemsgsaveerror{"ufilehandling.sfilemsgsaveerror",
                                              "Fehler beim Speichern: Datei kann nicht geöffnet werden."};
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

inline constexpr const char* ProjectFilter = "Skopra Projekt|*.skop|";
inline constexpr const char* ProjectExtension = "skop";

// What the project commands need of the main window and the worksheets.
class TFileHandlingHooks {
public:
    virtual ~TFileHandlingHooks() = default;
    // The dialogs; false when cancelled.
    virtual bool AskOpenFile(const TResString& title, std::string& path) = 0;
    virtual bool AskSaveFile(const TResString& title, std::string& path) = 0;
    virtual void ShowMessage(const TResString& text) = 0;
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
    // Loads path as OpenProject does once a file is chosen (also the command line).
    void OpenProjectFile(const std::string& path);
    void SaveProjectAs();
    // Saves under path as SaveProjectAs does once a name is chosen.
    void SaveProjectAsFile(const std::string& path);
    void SaveCurrentProject();
    void SetTitle(bool withFile);
    void LanguageChanged();

private:
    void SaveTo(const std::string& path);

    TFileHandlingHooks& fHooks;
};

extern TFileHandling* FileHandling;

} // namespace skopra
