// Arbitrary bytes read as a project file; loader/ holds damaged and hostile ones. Besides not
// crashing, a saved project must read back to the same project. The first save may lose what
// the format cannot hold (a text with a quote is written as its key alone), so the check starts
// from the first saved text.
#include "TestProject.h"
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

test::TProjectWorkspace* Workspace = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    static test::TProjectWorkspace workspace;
    Workspace = &workspace;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The check an open makes before anything of the open project goes.
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const TFileRefusal refusal = TFileLoad::CheckProjectText(input);
    // Binary data is refused whatever else it holds.
    if ((refusal == TFileRefusal::NotText) != (input.find('\0') != std::string_view::npos))
        std::abort();
    auto roundTrip = [](std::string_view text) {
        Workspace->Empty();
        TFileLoad::LoadProjectText(text);
        return TFileLoad::ProjectText();
    };
    const std::string first = roundTrip(roundTrip(input));
    const std::string second = roundTrip(first);
    if (first != second) {
        std::fprintf(stderr, "saved project does not read back:\n--- first\n%s\n--- second\n%s\n", first.c_str(),
                     second.c_str());
        std::abort();
    }
    return 0;
}
