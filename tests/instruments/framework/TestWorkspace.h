/*
 * Sets up the globals that instruments and formulas rely on and puts them back afterwards. The
 * constructor needs the tables first, then the terminal, then a sheet, which becomes CurrentSheet;
 * the destructor goes the other way.
 */
#pragma once
// A terminal, the formula tables and one worksheet, as start-up would leave them.
#include "ULexer.h"
#include "uSKControls.h"
#include "uSheetBase.h"
#include "uTerminal.h"

#include <memory>

namespace skopra::test {

inline void InitFormulaTables() {
    static bool done = false;
    if (done)
        return;
    BuildOperatorTable();
    BuildFunctionTable();
    done = true;
}

class TWorkspace {
public:
    TWorkspace() {
        InitFormulaTables();
        fTerminal = std::make_unique<TTerminal>();
        fOldTerminal = Terminal;
        Terminal = fTerminal.get();
        Terminal->Instruments = &SKInstrumentHooks;
        AddSheet();
    }
    // Elements go while this workspace's terminal is still the global one; fTerminal itself is
    // freed only after this body.
    ~TWorkspace() {
        Terminal->Disconnect();
        Clear();
        Terminal = fOldTerminal;
    }
    TSheetBase* AddSheet() {
        auto* s = new TSheetBase;
        s->resize(800, 600);
        SheetList.push_back(s);
        CurrentSheet = s;
        return s;
    }
    void Clear() {
        for (TSheetBase* s : SheetList) {
            // Ends only because deleting an element also takes it out of ElementList.
            while (!s->ElementList.empty())
                delete s->ElementList.back();
            delete s;
        }
        SheetList.clear();
        CurrentSheet = nullptr;
    }
    // Decodes a command as received on an interface without filter.
    int Receive(std::string_view command) {
        bool delivered;
        return Terminal->Decode(command, nullptr, true, delivered);
    }

private:
    std::unique_ptr<TTerminal> fTerminal;
    TTerminal* fOldTerminal = nullptr;
};

} // namespace skopra::test
