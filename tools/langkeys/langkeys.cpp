// skopra-langkeys: lists every translatable key of the program and checks the catalogues.
//   skopra-langkeys <src-dir>                  key<TAB>German text, one line each, sorted
//   skopra-langkeys <src-dir> --check <po-dir> compares Skopra.de/.en/.zh.po in po-dir with the
//                                              keys: missing, extra, empty and stale entries
// Resource strings come from the TResString definitions in the sources, form texts from the
// object names of the real window, built with all its parts. Exit status 1 on any finding.
#include "KeyScan.h"

#include "ULangStrings.h"
#include "uAbout.h"
#include "uInit.h"
#include "uLangUpdate.h"
#include "uMain.h"
#include "uPorts.h"

#include <QApplication>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace skopra;
using namespace skopra::langkeys;

namespace {

// What is kept per key: the German text and its origin, either file:line from the source scan or
// the word "form".
struct TKey {
    std::string Text, Where;
};

// Raised by Report alone and read at the end of main for the exit status, so a finding printed any
// other way would not make the run fail.
int Problems = 0;

void Report(const std::string& text) {
    std::printf("%s\n", text.c_str());
    ++Problems;
}

// Merges both key sources into one map, sources first. It creates widgets, so the QApplication
// must already exist.
std::map<std::string, TKey> ProgramKeys(const std::string& srcDir) {
    std::map<std::string, TKey> keys;
    std::vector<std::string> errors;
    for (const TScannedString& s : ScanTree(srcDir, errors)) {
        // emplace keeps the first definition. A repeated key with the same text is accepted
        // silently; only a differing text is an error, and the first text stays the one the
        // catalogues are compared with.
        const auto [it, added] = keys.emplace(s.Key, TKey{s.Text, s.Where});
        if (!added && it->second.Text != s.Text)
            errors.push_back(s.Where + ": key " + s.Key + " also at " + it->second.Where + " with another text");
    }
    for (const std::string& e : errors)
        Report(e);

    auto* form = new TMainForm;
    InitMainWindow(form);
    form->FormAbout = new TFormAbout(form);
    for (const TLangForm& f : OpenForms())
        for (const TFormText& t : FormTexts(f)) {
            const std::string text = t.Text.toStdString();
            const auto [it, added] = keys.emplace(t.Key, TKey{text, "form"});
            // Stricter than for the sources: a form key that is already taken is reported even if
            // the texts agree.
            if (!added)
                Report("key " + t.Key + " appears twice (" + it->second.Where + ", form)");
        }
    return keys;
}

// Checks in two passes: catalogue entries against the program's keys, then the keys against the
// entries seen. A file that cannot be opened or parsed gives a single finding and no summary line.
void CheckCatalogue(const std::map<std::string, TKey>& keys, const std::string& path, bool german) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Report(path + ": missing");
        return;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    TLangCatalog cat;
    if (!cat.Parse(ss.str())) {
        Report(path + ": not a valid PO catalogue: " + cat.Error);
        return;
    }
    std::set<std::string> seen;
    int missing = 0, extra = 0, empty = 0, stale = 0;
    for (const TLangCatalog::TEntry& e : cat.Entries()) {
        // A repeated entry is reported but still goes through the checks below, so the counters
        // can include it twice while seen.size() counts its key once.
        if (!seen.insert(e.Key).second)
            Report(path + ": " + e.Key + ": more than one entry");
        const auto it = keys.find(e.Key);
        if (it == keys.end()) {
            Report(path + ": extra: " + e.Key);
            ++extra;
            continue;
        }
        // A fuzzy entry counts as empty even when it has a translation. There is no continue here,
        // so the same entry can also be reported as stale.
        if (e.MsgStr.empty() || e.Fuzzy) {
            Report(path + ": empty: " + e.Key);
            ++empty;
        }
        // The msgid holds the German text the translation was made from. If it says "Datei" and
        // the program now has "Dateien", the entry is stale.
        if (e.MsgId != it->second.Text) {
            Report(path + ": stale: " + e.Key + ": msgid \"" + Escape(e.MsgId) + "\", the program has \"" +
                   Escape(it->second.Text) + "\"");
            // The German self-mapping is tested only when the msgid is current, so a changed text
            // is not reported twice. An empty German entry with a current, non-empty msgid does
            // give two findings: empty and not mapped to itself.
            ++stale;
        } else if (german && e.MsgStr != e.MsgId) {
            Report(path + ": " + e.Key + ": the German catalogue must map the text to itself");
        }
    }
    // Empty and fuzzy entries are in seen too, so they are not reported as missing as well.
    for (const auto& [key, k] : keys)
        if (!seen.count(key)) {
            Report(path + ": missing: " + key + " (\"" + Escape(k.Text) + "\", " + k.Where + ")");
            ++missing;
        }
    std::printf("%s: %zu entries, %d missing, %d extra, %d empty, %d stale\n", path.c_str(), seen.size(), missing,
                extra, empty, stale);
}

} // namespace

int main(int argc, char* argv[]) {
    // Wrong usage returns 2, which keeps it apart from status 1 for findings.
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--check")) {
        std::fprintf(stderr, "usage: %s <src-dir> [--check <po-dir>]\n", argv[0]);
        return 2;
    }
    // Must be set before the QApplication is constructed, because Qt picks its platform plugin
    // there. The offscreen plugin lets the window be built without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::map<std::string, TKey> keys = ProgramKeys(argv[1]);
    if (argc == 2) {
        // The map iterates in key order, which gives the sorted listing.
        for (const auto& [key, k] : keys)
            std::printf("%s\t%s\n", key.c_str(), Escape(k.Text).c_str());
    } else {
        std::printf("%zu keys in the program\n", keys.size());
        for (const char* lang : {"de", "en", "zh"})
            CheckCatalogue(keys, std::string(argv[3]) + "/Skopra." + lang + ".po", std::string(lang) == "de");
    }
    TSKPort::RemoveAll();
    // Reduced to 0 or 1 because POSIX systems keep only the low eight bits of an exit status: 256
    // findings returned as a count would look like success.
    return Problems ? 1 : 0;
}
