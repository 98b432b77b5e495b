#pragma once
// The sets of a whole project registered once per test program, with a worksheet set shaped
// like the worksheet layer's, and the emptying of the workspace that precedes every load.
#include "TestWorkspace.h"
#include "uFileLoader.h"
#include "uPorts.h"
#include "uSKInstruments.h"
#include "uSettings.h"

namespace skopra::test {

class TTestSheet : public TSheetBase {
public:
    std::string Name = "Blatt";
    TColor BckColor = 0xE9DCD1;
    int PicMode = 1;
};

inline bool ReuseFirstSheet = true;

inline void BuildTestSheetSet() {
    TFLSet& set = NewFLSet("SKSHEET");
    set.ObjectProvider = [] {
        if (!(ReuseFirstSheet && !SheetList.empty())) {
            auto* s = new TTestSheet;
            SheetList.push_back(s);
            CurrentSheet = s;
        }
        ReuseFirstSheet = false;
        return TFLObject::Of<TSheetBase>(CurrentSheet);
    };
    TFLSetBuilder<TTestSheet, TSheetBase> b(set);
    b.String("name", [](TTestSheet& s) { return s.Name; }, [](TTestSheet& s, const std::string& v) { s.Name = v; });
    b.Enum("picMode", {"stretch", "fixWidth", "fixHeight", "orig"}, [](TTestSheet& s) { return s.PicMode; },
           [](TTestSheet& s, int v) { s.PicMode = v; });
    b.Color("bckColor", [](TTestSheet& s) { return s.BckColor; }, [](TTestSheet& s, TColor v) { s.BckColor = v; });
}

inline void RegisterProjectSets() {
    static bool done = false;
    if (done)
        return;
    done = true;
    FormatSettings.DecimalSeparator = ',';
    TFileLoad::RegisterSets(BuildTestSheetSet);
    RegisterInstrumentClasses();
    BuildSKClasses();
}

// A workspace of test worksheets that can be emptied as a new project empties it.
class TProjectWorkspace {
public:
    TProjectWorkspace() {
        InitFormulaTables();
        RegisterProjectSets();
        fOld = Terminal;
        Terminal = &fTerminal;
        Terminal->Instruments = &SKInstrumentHooks;
        Empty();
    }
    ~TProjectWorkspace() {
        RemoveSheets();
        TSKPort::RemoveAll();
        Terminal = fOld;
    }
    // Everything but one empty first worksheet goes; the next worksheet set read fills it.
    void Empty() {
        TSKPort::RemoveAll();
        RemoveSheets();
        auto* s = new TTestSheet;
        SheetList.push_back(s);
        CurrentSheet = s;
        ReuseFirstSheet = true;
    }
    TTestSheet* Sheet(std::size_t i) const { return static_cast<TTestSheet*>(SheetList.at(i)); }

private:
    static void RemoveSheets() {
        for (TSheetBase* s : SheetList) {
            while (!s->ElementList.empty())
                delete s->ElementList.back();
            delete s;
        }
        SheetList.clear();
        CurrentSheet = nullptr;
    }
    TTerminal fTerminal;
    TTerminal* fOld = nullptr;
};

} // namespace skopra::test
