// Skopra: dashboards for devices that speak the command protocol over serial lines or UDP.
#include "uAbout.h"
#include "uFontPreload.h"
#include "uInit.h"
#include "uMain.h"
#include "uPorts.h"
#include "uTabBar.h"
#include "uTestScript.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace {

// The process's peak resident memory in KiB, from the kernel's high-water mark.
long PeakRssKb() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    return -1;
}

// SKOPRA_STARTUP_REPORT=1: at the first idle moment after start-up, print the wall-clock time
// (for the caller to subtract its own start time) and the peak memory, then quit.
void ScheduleStartupReport() {
    if (qEnvironmentVariableIntValue("SKOPRA_STARTUP_REPORT") != 1)
        return;
    // Queued behind SecondInit's zero timer, so it runs once the command line is applied too.
    QTimer::singleShot(0, [] {
        QTimer::singleShot(0, [] {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            // The state the command line left, for the tests that start the program.
            const auto* form = skopra::MainForm;
            std::printf(
                "shown_ns=%lld peak_rss_kb=%ld page=%d connected=%d title=%s\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
                PeakRssKb(), form && form->TabBar ? form->TabBar->SelectedIndex() : -1,
                skopra::Terminal && skopra::Terminal->IsConnected() ? 1 : 0,
                form ? qPrintable(form->windowTitle()) : "");
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    });
}

} // namespace

int main(int argc, char* argv[]) {
    skopra::TFontPreload fonts;
    QApplication::setApplicationName("Skopra");
    QApplication app(argc, argv);
    fonts.ApplicationReady();
    for (int i = 1; i < argc; ++i)
        skopra::CommandLineParams.emplace_back(argv[i]);

    auto* form = new skopra::TMainForm;
    fonts.Wait();
    skopra::InitMainWindow(form);
    form->FormAbout = new skopra::TFormAbout(form);
    form->show();
    ScheduleStartupReport();
    skopra::StartTestScript();
    const int rc = app.exec();
    // The interfaces outlive every page but not the program: free them while their page exists.
    skopra::TSKPort::RemoveAll();
    delete form;
    return rc;
}
