#pragma once
// The project-wide settings stored as the first set of every project file. TSettings only carries
// the set: the values live where they are used (the compile-state flag of the instrument
// framework, the console), and setting them also updates the controls that show them.

#include "uFileSet.h"

#include <string>

namespace skopra {

inline constexpr const char* GeneralSetName = "SKGENERAL";

// The console and the main window's controls for these settings. The main window installs its
// own; until then the values are kept in TStoredSettings.
class TSettingsHooks {
public:
    virtual ~TSettingsHooks() = default;
    virtual void CompileStateChanged(bool on) = 0; // CheckBoxCompileState
    virtual bool ConsoleActive() const = 0;
    virtual void SetConsoleActive(bool on) = 0; // CheckBoxConsActive and the console
    virtual bool ConsoleRecActive() const = 0;
    virtual void SetConsoleRecActive(bool on) = 0; // CheckBoxConsRec and the console
    virtual std::string ConsoleRecFile() const = 0;
    virtual void SetConsoleRecFile(const std::string& name) = 0;
    virtual TFLFont ConsoleFont() const = 0;
    virtual void SetConsoleFont(const TFLFont& font) = 0; // also the swatch ConsFontColor
    virtual TColor ConsoleBackColor() const = 0;
    virtual void SetConsoleBackColor(TColor color) = 0; // also the swatch ConsBackColor
    virtual void AutoReconnectChanged(bool on) = 0; // CheckBoxAutoReconnect
};

class TStoredSettings : public TSettingsHooks {
public:
    void CompileStateChanged(bool) override {}
    bool ConsoleActive() const override { return fActive; }
    void SetConsoleActive(bool on) override { fActive = on; }
    bool ConsoleRecActive() const override { return fRecActive; }
    void SetConsoleRecActive(bool on) override { fRecActive = on; }
    std::string ConsoleRecFile() const override { return fRecFile; }
    void SetConsoleRecFile(const std::string& name) override { fRecFile = name; }
    TFLFont ConsoleFont() const override { return fFont; }
    void SetConsoleFont(const TFLFont& font) override { fFont = font; }
    TColor ConsoleBackColor() const override { return fBackColor; }
    void SetConsoleBackColor(TColor color) override { fBackColor = color; }
    void AutoReconnectChanged(bool) override {}

private:
    bool fActive = true;
    bool fRecActive = false;
    std::string fRecFile;
    TFLFont fFont;
    TColor fBackColor = 0xFFFFFF;
};

class TSettings {
public:
    bool ShowCompileState() const;
    void SetShowCompileState(bool on);
    bool AutoReconnect() const;
    void SetAutoReconnect(bool on);

    TSettingsHooks* Hooks() { return fHooks ? fHooks : &fStored; }
    void SetHooks(TSettingsHooks* hooks) { fHooks = hooks; }

    // Creates the one TSettings (if needed) and registers the "SKGENERAL" set.
    static void BuildFileSet();

private:
    TSettingsHooks* fHooks = nullptr;
    TStoredSettings fStored;
};

extern TSettings* Settings;

} // namespace skopra
