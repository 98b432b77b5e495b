// Damaged and hostile project files opened in the real program, from the command line and over
// an open project: a file that is no project is refused with its reason and leaves the open
// project as it was; a damaged project opens and names what it left behind. The program plays
// the user's steps itself (SKOPRA_SCRIPT) and prints each warning instead of showing its box.
#include "SkopraProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace skopra::test;

namespace {

void WriteFile(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    // Binary mode and a std::string keep zero bytes and line ends as given.
    std::ofstream(path, std::ios::binary) << text;
}

// The warnings the program printed, in order.
std::vector<std::string> Warnings(const std::string& output) {
    // Only lines that begin with the mark count. The mark is eight characters long, so substr(8)
    // leaves the bare message.
    std::vector<std::string> found;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("warning ", 0) == 0)
            found.push_back(line.substr(8));
    return found;
}

// The lines of a report that show the project: title, worksheets and instruments.
std::string Project(const std::string& report) {
    // The prefix "sheet" matches both the "sheets 1" count and the "sheet 0 ..." entries; two
    // leading blanks mark an instrument. Other report lines are dropped, so they cannot upset a
    // comparison.
    std::istringstream in(report);
    std::string line, out;
    while (std::getline(in, line))
        if (line.rfind("title ", 0) == 0 || line.rfind("sheet", 0) == 0 || line.rfind("  ", 0) == 0)
            out += line + "\n";
    return out;
}

// One run of the program covers every case: the files are written first, the script opens them in
// turn, and the log and the four reports are checked after the program has ended.
TEST(BadInput, RefusedFilesKeepTheOpenProjectAndDamagedOnesNameWhatTheyLeft) {
    // An array and not a pointer to a literal, since mkdtemp writes the final name over the X
    // characters.
    char dirTemplate[] = "/tmp/skopra-bad-XXXXXX";
    const std::string dir = ::mkdtemp(dirTemplate);
    const std::string good = dir + "/anlage.skop";
    WriteFile(good,
              "SKSHEET\nname \"Halle\"\nSKNUMERICDISP\ndenom \"Druck\"\nsource \"#5\"\nposition x=20 y=20\n");
    const std::string notes = dir + "/notes.skop";
    WriteFile(notes, "Einkaufsliste\nSalz\n");
    const std::string garbage = dir + "/garbage.skop";
    std::string bytes;
    // 7919 leaves 239 modulo 256, so the bytes run 0, 239, 222 and so on. As 239 is odd, each of
    // the 256 values turns up, 16 times in 4096 bytes, zero included.
    for (int i = 0; i < 4096; ++i)
        bytes += char((i * 7919) & 0xff);
    WriteFile(garbage, bytes);
    const std::string huge = dir + "/huge.skop";
    // 17 << 20 is 17825792 characters, more than the 16777216 of 16 MB. The text starts as a
    // proper worksheet, so its size is what sets it apart.
    WriteFile(huge, "SKSHEET\nname \"" + std::string(17 << 20, 'x') + "\"\n");
    // A directory with a project's file ending, so the name alone does not give it away.
    const std::string folder = dir + "/folder.skop";
    ::mkdir(folder.c_str(), 0755);
    const std::string damaged = dir + "/damaged.skop";
    WriteFile(damaged, "\xEF\xBB\xBFSKSHEET\nname \"Neu\"\nSKGAUGE3D\nangle 3\n"
                       "SKNUMERICDISP\ndenom \"Lang\"\nsource \"" +
                           std::string(300, '1') +
                           "+#12\"\nsize x=1a y=2\n"
                           "SKNUMERICDISP\ndenom \"Ab\"");

    // The first report shows the state after the refused command-line file. The good project is
    // opened next, so that the five refusals that follow have something to lose, and kept.txt
    // records what is left of it before the damaged file replaces it.
    const std::string script = "report " + dir +
                               "/start.txt\n"
                               "open " +
                               good +
                               "\n"
                               "report " +
                               dir +
                               "/good.txt\n"
                               "open " +
                               garbage +
                               "\n"
                               "open " +
                               notes +
                               "\n"
                               "open " +
                               huge +
                               "\n"
                               "open " +
                               folder +
                               "\n"
                               "open " +
                               dir +
                               "/absent.skop\n"
                               "report " +
                               dir +
                               "/kept.txt\n"
                               "open " +
                               damaged +
                               "\n"
                               "report " +
                               dir +
                               "/damaged.txt\n"
                               "quit\n";
    // The script must exist and be named in the environment before the SkopraProcess below is
    // constructed, because its constructor copies the environment for the program.
    WriteFile(dir + "/script.txt", script);
    ::setenv("SKOPRA_SCRIPT", (dir + "/script.txt").c_str(), 1);
    const std::string log = dir + "/skopra.log";
    int rc;
    {
        // Started with a file that is no project.
        SkopraProcess app(SKOPRA_PATH, {notes}, log);
        // Wait gives -1 if the program is still running after a minute, so a box waiting for an
        // answer would fail the test instead of hanging it.
        rc = app.Wait(60000);
    }
    ::unsetenv("SKOPRA_SCRIPT");
    const std::string output = ReadFile(log);
    // Stops here on a bad exit, since the reports may then be missing and the later comparisons
    // would only add noise.
    ASSERT_EQ(rc, 0) << output;
    EXPECT_EQ(Complaints(output), "") << output;

    // Starts with its own separator, and refused() adds another before it: the two together stand
    // for an empty part between the reason and this sentence.
    const std::string kept = " | Das geöffnete Projekt bleibt unverändert.";
    const auto refused = [&](const std::string& path, const std::string& reason) {
        return "Fehler beim Öffnen der Datei. |  | " + path + " | " + reason + " | " + kept;
    };
    const std::string noProject =
        "Die Datei enthält keinen Abschnitt, den Skopra kennt; sie ist kein Skopra-Projekt.";
    const std::string notAFile = "Das ist keine gewöhnliche Datei, sondern ein Ordner oder ein Gerät.";
    const std::vector<std::string> expected = {
        refused(notes, noProject),
        refused(garbage, "Die Datei enthält Binärdaten; sie ist kein Skopra-Projekt."),
        refused(notes, noProject),
        refused(huge, "Die Datei ist größer als 16 MB; so groß ist kein Skopra-Projekt."),
        refused(folder, notAFile),
        refused(dir + "/absent.skop", "Die Datei gibt es nicht."),
        "Das Projekt wurde geöffnet, aber nicht alles in der Datei konnte übernommen werden: |  | "
        "Unbekannte Abschnitte werden übergangen und beim nächsten Speichern nicht mitgespeichert: "
        "„SKGAUGE3D“ (Zeile 3) | "
        "Zeile 7: die Formel von „source“ ist länger als 255 Zeichen; das Instrument bleibt ohne Formel. | "
        "Zeile 8: der Wert von „size“ ist nicht lesbar und wurde übergangen. | "
        "Zeile 10: die Datei endet hier, im Abschnitt „SKNUMERICDISP“; sie ist wohl abgeschnitten und der "
        "Abschnitt unvollständig.",
    };
    // Compares the whole list, so an extra, missing or reordered warning fails too.
    EXPECT_EQ(Warnings(output), expected) << output;

    // Refused at the start: the fresh project, untitled.
    EXPECT_EQ(Project(ReadFile(dir + "/start.txt")), "title Skopra\nsheets 1\nsheet 0 Blatt 1\n");
    const std::string opened = Project(ReadFile(dir + "/good.txt"));
    EXPECT_EQ(opened, "title anlage - Skopra\nsheets 1\nsheet 0 Halle\n  SKNumericDisp Druck\n");
    // The same title, worksheet and instrument as before the five refused opens.
    EXPECT_EQ(Project(ReadFile(dir + "/kept.txt")), opened);
    // Only the unknown section is gone. "Lang" stays although its formula was dropped, and "Ab"
    // stays although the file ends inside its section.
    EXPECT_EQ(Project(ReadFile(dir + "/damaged.txt")),
              "title damaged - Skopra\nsheets 1\nsheet 0 Neu\n  SKNumericDisp Lang\n  SKNumericDisp Ab\n");
    // Nothing was written over a refused file.
    EXPECT_EQ(ReadFile(notes), "Einkaufsliste\nSalz\n");

    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
