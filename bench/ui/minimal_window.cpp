// The baseline for the start-up figures: a Qt Widgets program that shows one empty main window
// and reports at its first idle moment exactly as skopra does with SKOPRA_STARTUP_REPORT=1, then
// quits; with SKOPRA_STARTUP_STAY_OPEN=1 it stays open instead, like skopra without the report
// (the Xvfb measurement waits for the window and ends the program itself).
#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace {
long PeakRssKb() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    return -1;
}
} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Minimal window");
    window.resize(954, 509);
    window.show();
    if (qEnvironmentVariableIntValue("SKOPRA_STARTUP_STAY_OPEN") == 1)
        return app.exec();
    QTimer::singleShot(0, [] {
        QTimer::singleShot(0, [] {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            std::printf(
                "shown_ns=%lld peak_rss_kb=%ld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
                PeakRssKb());
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    });
    return app.exec();
}
