// Arbitrary bytes read as a project file. Besides not crashing, a saved project must read back
// to the same project. The first save may lose what the format cannot hold (a text with a
// quote is written as its key alone), so the check starts from the first saved text.
#include "ULexer.h"
#include "uFileLoader.h"
#include "uPorts.h"
#include "uSKControls.h"
#include "uSKInstruments.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

using namespace skopra;

namespace {

bool ReuseFirst = true;

// Shaped like the worksheet layer's set: the first read fills the emptied first worksheet.
void BuildSheetSet() {
    TFLSet& set = NewFLSet("SKSHEET");
    set.ObjectProvider = [] {
        if (!(ReuseFirst && !SheetList.empty())) {
            SheetList.push_back(new TSheetBase);
            CurrentSheet = SheetList.back();
        }
        ReuseFirst = false;
        return TFLObject::Of<TSheetBase>(CurrentSheet);
    };
}

void EmptyWorkspace() {
    TSKPort::RemoveAll();
    for (TSheetBase* s : SheetList) {
        while (!s->ElementList.empty())
            delete s->ElementList.back();
        delete s;
    }
    SheetList.assign(1, new TSheetBase);
    CurrentSheet = SheetList.front();
    ReuseFirst = true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    FormatSettings.DecimalSeparator = ',';
    BuildOperatorTable();
    BuildFunctionTable();
    Terminal = new TTerminal;
    TFileLoad::RegisterSets(BuildSheetSet);
    RegisterInstrumentClasses();
    BuildSKClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto roundTrip = [](std::string_view text) {
        EmptyWorkspace();
        TFileLoad::LoadProjectText(text);
        return TFileLoad::ProjectText();
    };
    const std::string first = roundTrip(roundTrip(std::string_view(reinterpret_cast<const char*>(data), size)));
    const std::string second = roundTrip(first);
    if (first != second) {
        std::fprintf(stderr, "saved project does not read back:\n--- first\n%s\n--- second\n%s\n", first.c_str(),
                     second.c_str());
        std::abort();
    }
    return 0;
}
