#pragma once
// The project commands of the main window (new, open, save as, save), the project path and
// directory, the names relative to that directory, and the window title.

#include "uTerminal.h"

#include <string>
#include <string_view>

namespace skopra {

namespace ufilehandling {
inline constexpr TResString sfileopen{"ufilehandling.sfileopen", "Öffnen"};
inline constexpr TResString sfilesave{"ufilehandling.sfilesave", "Speichern unter"};
inline constexpr TResString sfilemsgopenerror{"ufilehandling.sfilemsgopenerror", "Fehler beim Öffnen der Datei."};
inline constexpr TResString sfilemsgsaveerror{"ufilehandling.sfilemsgsaveerror",
                                              "Fehler beim Speichern: Datei kann nicht geöffnet werden."};
} // namespace ufilehandling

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

// The directory part of a path, empty when the path has no extension or a separator stands
// after its first dot.
std::string ExtractDir(std::string_view path);
std::string RelativeName(std::string_view path);
std::string AbsoluteName(std::string_view name);
// The title for a project file: its relative name without extension, at most 32 characters.
std::string TitleName(std::string_view path);

class TFileHandling {
public:
    explicit TFileHandling(TFileHandlingHooks& hooks) : fHooks(hooks) {}

    void NewProject();
    void OpenProject();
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
