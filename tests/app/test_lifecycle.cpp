// The lifecycle of a project in the real program: a project with every instrument kind on three
// worksheets is opened from the command line, run connected to a device over UDP on 127.0.0.1
// and to one that connects to its TCP server, cleared with New, opened again, an instrument
// resized by its handle and the change undone and redone, saved, emptied instrument by
// instrument in edit mode, saved
// again and closed. The program plays the user's steps itself (SKOPRA_SCRIPT).
#include "SkopraProcess.h"

#include <gtest/gtest.h>

#include <netinet/tcp.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

using namespace skopra::test;
using namespace std::chrono;

namespace {

// Reads in binary, so line ends stay as they are and the byte-for-byte comparisons below mean what
// they say. A file that can't be opened gives an empty string, not an error; the comparisons then
// fail against their expected text.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary that closes at the end of the statement, so the whole text is written
// out before the next step uses the file.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Changes the first match and leaves later ones. The ASSERT returns from this helper alone, so on
// a missing text the failure is recorded while the calling test goes on with the text unchanged.
void Replace(std::string& text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// Steps on by one character after a match, so matches may overlap. That matters for "\nSKSHEET\n":
// two such lines in a row share the newline between them and still count as two.
int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The instrument lines of a report, worksheet by worksheet.
std::string Instruments(const std::string& report) {
    std::istringstream in(report);
    std::string line, out;
    // The blank in "sheet " keeps the report's "sheets 1" line out of the result.
    while (std::getline(in, line))
        if (line.rfind("sheet ", 0) == 0 || line.rfind("  ", 0) == 0)
            out += line + "\n";
    return out;
}

// The whole script is written beforehand and the program leaves a file at each point of interest.
// Apart from the two device threads, which count while it runs, the results are looked at after
// the program has ended.
TEST(Lifecycle, LoadRunClearReopenEditSaveAndClose) {
    char dirTemplate[] = "/tmp/skopra-life-XXXXXX";
    // mkdtemp writes the final name into the array, which is why it must be a writable buffer and
    // not a string literal.
    const std::string dir = ::mkdtemp(dirTemplate);
    UdpDevice device;
    const int appPort = FreeUdpPort();

    std::string project = ReadFile(SKOPRA_DATA "/lifecycle.skop");
    ASSERT_FALSE(project.empty());
    // Free ports replace the fixed ones. The pattern can't hit "clientPort", which is spelled with
    // a capital P. The changed text is also what the saved files are compared with later, so it
    // must not be altered after it is written to disk.
    Replace(project, "port \"15005\"", "port \"" + std::to_string(appPort) + "\"");
    Replace(project, "clientPort \"15006\"", "clientPort \"" + std::to_string(device.Port) + "\"");
    const int tcpPort = FreeLoopbackPort(SOCK_STREAM);
    Replace(project, "port \"15010\"", "port \"" + std::to_string(tcpPort) + "\"");
    const std::string path = dir + "/lifecycle.skop";
    WriteFile(path, project);
    // The pictures lie beside the project, named without a folder; one of them is damaged.
    for (const char* picture : {"lifecycle-tank.png", "lifecycle-kaputt.png"})
        WriteFile(dir + "/" + picture, ReadFile(std::string(SKOPRA_DATA "/") + picture));

    // The bar graph stands at 1020, 20 and is 100 wide and 270 high. The click at 1070, 100 falls
    // inside it, and the drag starts at 1121, 291, just beyond its corner at 1120, 290. Moving by
    // 40 and 30 gives the 140 by 300 expected below. The second undo brings the original size back
    // before saved.skop is written.
    const std::string script = "report " + dir + "/loaded.txt\n"
                               "page 0\n"
                               "connect\n"
                               "report " + dir + "/connected.txt\n"
                               "echo running\n"
                               "wait 1500\n"
                               "sheet 1\n"
                               "click 390 125\n"
                               "sheet 0\n"
                               "wait 1000\n"
                               "disconnect\n"
                               "page 1\n"
                               "new\n"
                               "report " + dir + "/new.txt\n"
                               "open " + path + "\n"
                               "report " + dir + "/reopened.txt\n"
                               // The bar graph marked and made larger by its corner handle, then
                               // the history back and forth.
                               "sheet 0\n"
                               "click 1070 100\n"
                               "drag 1121 291 40 30\n"
                               "saveas " + dir + "/resized.skop\n"
                               "undo\n"
                               "saveas " + dir + "/undone.skop\n"
                               "redo\n"
                               "saveas " + dir + "/redone.skop\n"
                               "undo\n"
                               "saveas " + dir + "/saved.skop\n"
                               "deleteall\n"
                               "report " + dir + "/emptied.txt\n"
                               "saveas " + dir + "/emptied.skop\n"
                               "quit\n";
    WriteFile(dir + "/script.txt", script);
    ::setenv("SKOPRA_SCRIPT", (dir + "/script.txt").c_str(), 1);

    // The device streams values while the program runs and collects what comes back.
    std::atomic<bool> stop{false};
    // Atomic because the device threads count while the main thread waits for the program.
    std::atomic<int> echoes{0}, pumps{0}, ticks{0}, tcpPumps{0};
    std::thread deviceThread([&] {
        // Each round sends one datagram with two values, then takes in answers until none is left.
        // Round 103 sends "#5F3;#6F103;": the first value wraps at 100, the second keeps rising.
        for (int i = 0; !stop; ++i) {
            device.SendTo(appPort, "#5F" + std::to_string(i % 100) + ";#6F" + std::to_string(i) + ";");
            while (true) {
                const std::string got = device.Receive(5);
                if (got.empty())
                    break;
                // Including the F keeps longer channel numbers apart: "#80F1;" doesn't begin with
                // "#8F". The test looks at the start of a datagram, so it counts datagrams and not
                // the commands inside one.
                if (got.rfind("#8F", 0) == 0)
                    ++echoes;
                if (got.rfind("#22F", 0) == 0)
                    ++pumps;
                if (got == "#30F42;")
                    ++ticks;
            }
        }
    });
    // A second device connects to the TCP server whenever it listens and collects what comes.
    std::thread tcpDevice([&] {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(std::uint16_t(tcpPort));
        std::string got;
        while (!stop) {
            // A new socket for each attempt, since a socket whose connect failed can't be relied
            // on for another try. Attempts fail as long as the server isn't listening, and the
            // pause keeps the loop from spinning.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(fd);
                std::this_thread::sleep_for(milliseconds(50));
                continue;
            }
            char buf[4096];
            for (pollfd p{fd, POLLIN, 0}; !stop;) {
                // The short timeout lets the loop notice stop; a plain recv could block for good
                // on a quiet connection.
                if (::poll(&p, 1, 20) <= 0)
                    continue;
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                // Zero means the program closed the connection, a negative value an error. Both
                // lead back to the outer loop, which connects anew.
                if (n <= 0)
                    break;
                got.append(buf, std::size_t(n));
                // TCP keeps no message borders, so the text is searched everywhere and not just at
                // its start. If a read ends in "1;#22", the last three characters "#22" are kept,
                // and a following "F1;" completes the match. Three is one less than the length of
                // "#22F", so nothing already counted can be kept and counted twice.
                for (std::size_t at; (at = got.find("#22F")) != std::string::npos; ++tcpPumps)
                    got.erase(0, at + 4);
                // A command's start may come with the next read.
                got.erase(0, got.size() > 3 ? got.size() - 3 : 0);
            }
            ::close(fd);
        }
    });
    const std::string log = dir + "/skopra.log";
    int rc;
    {
        SkopraProcess app(SKOPRA_PATH, {path}, log);
        rc = app.Wait(120000);
    }
    ::unsetenv("SKOPRA_SCRIPT");
    // Both threads must be joined before the first ASSERT below: a return with a joinable
    // std::thread would terminate the test process. Joining also settles the counters before they
    // are read.
    stop = true;
    deviceThread.join();
    tcpDevice.join();

    const std::string output = ReadFile(log);
    // The files read from here on exist only if the script got that far, so a failed run stops
    // here and shows the log.
    ASSERT_EQ(rc, 0) << output;
    EXPECT_EQ(Complaints(output), "") << output;

    // Every worksheet with its own instruments, in file order.
    const std::string loaded = ReadFile(dir + "/loaded.txt");
    EXPECT_EQ(Instruments(loaded),
                                   "sheet 0 Anzeigen\n"
                                   "  SKNumericDisp Sinus\n"
                                   "  SKNumericDisp Weit draußen\n"
                                   "  SKPicture Tank\n"
                                   "  SKClock Schnell\n"
                                   "  SKAnalogDisp Sinus\n"
                                   "  SKBarGraph Rampe\n"
                                   "  SKLed Sinus\n"
                                   "  SKRemoteLabel Antwort\n"
                                   "  SKTimeChart Sinus und Rampe\n"
                                   "sheet 1 Weiterleitung\n"
                                   "  SKInOut Verdoppler\n"
                                   "  SKNumericDisp Echo\n"
                                   "  SKNumericOut Sollwert\n"
                                   "  SKStringSend Text\n"
                                   "  SKButton Pumpe\n"
                                   "  SKSwitch Wahl\n"
                                   "  SKClock Takt\n"
                                   "  SKPicture Klein\n"
                                   "sheet 2 Aufzeichnung\n"
                                   "  SKFileRec Rekorder\n"
                                   "  SKInOut Versteckt\n"
                                   "  SKButton Start\n"
                                   "  SKButton Wert\n"
                                   "  SKSwitch DIP\n"
                                   "  SKNumericOut Ganzzahl\n"
                                   "  SKPicture Fehlt\n"
                                   "  SKClock Uhr\n"
                                   "  SKClock Leer\n"
                                   "  SKAnalogDisp Sollwert\n"
                                   "  SKAnalogDisp Rampe\n"
                                   "  SKBarGraph Balken\n"
                                   "  SKLed Rampe\n"
                                   "  SKXYChart Sinus über Rampe\n");
    EXPECT_NE(ReadFile(dir + "/connected.txt").find("connected 1"), std::string::npos);
    EXPECT_GT(echoes.load(), 0) << "the in/out forwarded nothing";
    EXPECT_GT(pumps.load(), 0) << "the button sent nothing";
    // The script clicks once while connected, and that click has to reach both devices. The 1500
    // ms wait before it gives the TCP device, which retries every 50 ms, time to connect.
    EXPECT_GT(tcpPumps.load(), 0) << "the button sent nothing over TCP";
    // Connected for about 2.5 s: the clock at 0.2 s sent from the start.
    EXPECT_GT(ticks.load(), 5) << "the clocked output sent too little";
    EXPECT_GT(Count(ReadFile(dir + "/lifecycle-record.csv"), "\n"), 3) << "the recorder recorded nothing";

    const std::string fresh = ReadFile(dir + "/new.txt");
    EXPECT_NE(fresh.find("sheets 1\n"), std::string::npos) << fresh;
    EXPECT_EQ(Instruments(fresh), "sheet 0 Blatt 1\n");
    EXPECT_EQ(Instruments(ReadFile(dir + "/reopened.txt")), Instruments(loaded));
    std::string resized = project;
    // The position line is part of the pattern so that it singles out the bar graph; a size alone
    // might match another instrument.
    Replace(resized, "position x=1020 y=20\nsize x=100 y=270\n", "position x=1020 y=20\nsize x=140 y=300\n");
    EXPECT_EQ(ReadFile(dir + "/resized.skop"), resized);
    EXPECT_EQ(ReadFile(dir + "/undone.skop"), project);
    EXPECT_EQ(ReadFile(dir + "/redone.skop"), resized);
    // Saved back byte for byte.
    EXPECT_EQ(ReadFile(dir + "/saved.skop"), project);

    const std::string emptied = ReadFile(dir + "/emptied.txt");
    // Deleting the instruments leaves the three worksheets and their names in place.
    EXPECT_EQ(Instruments(emptied), "sheet 0 Anzeigen\nsheet 1 Weiterleitung\nsheet 2 Aufzeichnung\n");
    const std::string emptiedFile = ReadFile(dir + "/emptied.skop");
    EXPECT_EQ(Count(emptiedFile, "\nSKSHEET\n"), 3);
    // Three worksheets and two interfaces, UDP and TCP. A set header on the file's very first line
    // has no newline before it and isn't counted.
    EXPECT_EQ(Count(emptiedFile, "\nSK"), 5) << emptiedFile; // the interfaces and the worksheets

    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
