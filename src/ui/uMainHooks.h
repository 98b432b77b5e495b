#pragma once
// Calls from the main window into subsystems that are wired at start-up (instrument framework,
// property editor, edit mode, project files, language switch). An empty hook is a step whose
// subsystem is not there; the window then simply leaves that step out.

#include <QString>

#include <functional>
#include <map>

namespace skopra {

class TSheetBase;
class TSheetBckgnd;
struct TPortKind;

struct TMainHooks {
    // Why interfaces failed, were lost or wait: one line each, empty when none did.
    std::function<QString()> ConnectionReasons;
    // Instruments as a whole.
    std::function<void()> CompileAll;
    std::function<void()> ShowCompileStateAll;
    std::function<void()> HideCompileStateAll;
    std::function<void(bool)> SetRunHiddenVisible;
    std::function<void()> ResetAllValues;
    std::function<void(bool)> SetShowCompileState;
    std::function<void(TSheetBase*)> FreeInstruments; // those not attached to another one
    std::function<void()> LanguageChangedInstruments;
    // Property panel, channel list and edit mode.
    std::function<void()> HideProperties;
    std::function<void()> HideChannelList;
    std::function<void()> ShowChannelList;
    std::function<void()> ChannelListLangUpdate;
    std::function<void(TSheetBckgnd*)> ShowBackgroundProperties;
    std::function<void()> ClearEditSelection;
    std::function<void(bool)> SetEditOverlays;
    std::function<void()> DeleteMarked;
    std::function<void()> FitEditComponents;
    // Project files.
    std::function<void()> NewProject;
    std::function<void()> OpenProject;
    // Before the window closes: false keeps it open (unsaved changes, the user cancelled).
    std::function<bool()> ConfirmDiscard;
    std::function<void()> SaveProjectAs;
    std::function<void()> SaveCurrentProject;
    std::function<QString(const QString&)> AbsoluteName;
    std::function<void(const QString&)> SetLanguage;
    // Pages that come with the interfaces.
    std::function<void()> InterfacePageShown;
    // The undo history put interfaces back.
    std::function<void()> InterfacesRestored;
    std::function<void()> Undo;
    std::function<void()> Redo;
    // The edit page's grid switch (kept as a setting of the user, not in the project).
    std::function<void(bool)> GridChosen;
    // The user chose a language on the menu; the window is closing (its place is kept).
    std::function<void(const QString&)> LanguageChosen;
    std::function<void()> WindowClosing;
    std::function<void()> RefreshTerminalDisplay;
    std::function<void()> DeleteInterface;
    // A new interface of the kind, from its ribbon button.
    std::function<void(const TPortKind& kind)> AddInterface;
    std::function<void()> TestAll;
    // Instrument class name ("TSKNumericDisp") -> places a new one on the current worksheet.
    std::map<QString, std::function<void()>> CreateInstance;
};

inline TMainHooks MainHooks;

template <typename... A, typename F> inline void CallHook(const F& hook, A&&... args) {
    if (hook)
        hook(std::forward<A>(args)...);
}

} // namespace skopra
