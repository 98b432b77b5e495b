#include "uSettings.h"

#include "uSKControls.h"

namespace skopra {

TSettings* Settings = nullptr;

bool TSettings::ShowCompileState() const { return ShowCompileStateOption; }

void TSettings::SetShowCompileState(bool on) {
    ShowCompileStateOption = on;
    Hooks()->CompileStateChanged(on);
}

bool TSettings::AutoReconnect() const { return AutoReconnectOption; }

void TSettings::SetAutoReconnect(bool on) {
    AutoReconnectOption = on;
    Hooks()->AutoReconnectChanged(on);
}

void TSettings::BuildFileSet() {
    static TSettings settings;
    if (!Settings)
        Settings = &settings;
    TFLSet& set = NewFLSet(GeneralSetName);
    set.ObjectProvider = [] {
        // Called as a file's general set is read: a file older than automatic reconnection has
        // no line for it and means off, whatever the project before wanted.
        Settings->SetAutoReconnect(false);
        return TFLObject::Of(Settings);
    };
    TFLSetBuilder<TSettings> b(set);
    b.Bool("showCompileState", [](TSettings& s) { return s.ShowCompileState(); },
           [](TSettings& s, bool v) { s.SetShowCompileState(v); });
    b.Bool("consoleActive", [](TSettings& s) { return s.Hooks()->ConsoleActive(); },
           [](TSettings& s, bool v) { s.Hooks()->SetConsoleActive(v); });
    b.Bool("consoleRecActive", [](TSettings& s) { return s.Hooks()->ConsoleRecActive(); },
           [](TSettings& s, bool v) { s.Hooks()->SetConsoleRecActive(v); });
    b.String("consoleRecFile", [](TSettings& s) { return s.Hooks()->ConsoleRecFile(); },
             [](TSettings& s, const std::string& v) { s.Hooks()->SetConsoleRecFile(v); });
    b.Font("consoleFont", [](TSettings& s) { return s.Hooks()->ConsoleFont(); },
           [](TSettings& s, const TFLFont& v) { s.Hooks()->SetConsoleFont(v); });
    b.Color("consoleBackColor", [](TSettings& s) { return s.Hooks()->ConsoleBackColor(); },
            [](TSettings& s, TColor v) { s.Hooks()->SetConsoleBackColor(v); });
    // Added after the others, so older files keep their lines in place and load with it off.
    b.Bool("autoReconnect", [](TSettings& s) { return s.AutoReconnect(); },
           [](TSettings& s, bool v) { s.SetAutoReconnect(v); });
}

} // namespace skopra
