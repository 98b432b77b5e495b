#pragma once
// Switches the main window's page when the page tab bar's selection changes.

namespace skopra {

class TSheetSelect {
public:
    enum TPage { pgRun = 0, pgEdit = 1, pgConsole = 2, pgTerminal = 3, pgInterface = 4 };

    void PageChanged(int index);
    void SelectRunPage();
    void SelectEditPage();
    void SelectConsolePage();
    void SelectTerminalPage();
    void SelectInterfacePage();
};

inline TSheetSelect* SheetSelect = nullptr;

} // namespace skopra
