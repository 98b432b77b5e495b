// Skopra: dashboards for devices that speak the command protocol over serial lines, UDP or MQTT.
#include "ULangStrings.h"
#include "uAbout.h"
#include "uCmdArgs.h"
#include "uFontPreload.h"
#include "uInit.h"
#include "uLangUpdate.h"
#include "uMain.h"
#include "uPorts.h"
#include "uTabBar.h"
#include "uTestScript.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLocale>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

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

// --version and --help: printed without a display, so they work on a terminal without one.
bool PrintInfo(const std::vector<std::string>& params) {
    using skopra::TCmdArgs;
    std::string text;
    if (TCmdArgs::WantsVersion(params)) {
        text = TCmdArgs::VersionText();
    } else if (TCmdArgs::WantsHelp(params)) {
        std::vector<std::string> userLanguages;
        for (const QString& l : QLocale::system().uiLanguages())
            userLanguages.push_back(l.toStdString());
        const std::string code = TCmdArgs::HelpLanguage(params, userLanguages);
        // German is the texts' own language.
        if (code != "de")
            skopra::TLanguage::LoadTranslation("Skopra." + code);
        text = TCmdArgs::HelpText([](const skopra::TResString& r) { return skopra::LangText(r).toStdString(); });
    } else {
        return false;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    // The catalogues and icons live in a static library: nothing else would pull them in.
    Q_INIT_RESOURCE(skopra);
    const std::vector<std::string> params(argv + 1, argv + argc);
    if (PrintInfo(params))
        return 0;
    skopra::TFontPreload fonts;
    QApplication::setApplicationName("Skopra");
    QApplication::setDesktopFileName("org.skopra.Skopra");
    QApplication app(argc, argv);
    // The picture of the desktop entry, for window managers that do not read the entry.
    QApplication::setWindowIcon(QIcon(":/app/skopra.png"));
    fonts.ApplicationReady();
    skopra::CommandLineParams = params;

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
