// The main window against two emulated controllers (1 ms reply latency, real
// waits): time from start to the first controller loaded and selected next to
// its floor, the waits the window must keep (the loading pop-up's start delay,
// its settle pause once per controller loaded by then, and the 5 ms deferred
// selection) plus the least time the records exchanged until then take on the wire; processor time while idle;
// and the resident memory then, next to the process before its window plus
// the pictures on screen. Usage: mainwindow_bench [IDLE_SECONDS] (default 60).
#include "BenchFigures.h"
#include "devicelink/HidLibrary.h"
#include "mainwindow/ConfigDlg.h"
#include "platform/Timing.h"
#include "sim/SimBackend.h"
#include "skin/BaseDlg.h"
#include "skin/MessageBox.h"
#include "skin/SkinDocuments.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

double processorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// What the screen shows needs at least: each visible skinned window's picture
// decoded once, and the top-level window's backing store.
double onScreenPictureKiB(QWidget& window) {
    const auto pictureBytes = [](const QWidget& widget) { return 4.0 * widget.width() * widget.height(); };
    double bytes = 2 * pictureBytes(window);
    for (const skin::CBaseDlg* child : window.findChildren<skin::CBaseDlg*>())
        if (child->isVisible()) bytes += pictureBytes(*child);
    return bytes / 1024;
}

// The window's own event loop, left alone: what the program does when nobody uses it.
void runEventLoopFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
    const int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 60;
    QTemporaryDir configuration;
    qputenv("XDG_CONFIG_HOME", configuration.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    skin::setSkinProgramFolder(LUMENSTRA_BIN_DIR "/");
    skin::SetMessageBoxHandler([](QWidget*, const std::string&) {});
    const long residentBeforeWindow = bench::residentKiB();

    const auto latency = std::chrono::milliseconds(1);
    auto simulator = std::make_shared<sim::SimBackend>(latency);
    devicelink::HidSetBackend(simulator);
    for (const sim::ControllerKind kind : {sim::ControllerKind::Standard, sim::ControllerKind::Led5}) {
        sim::DeviceSpec spec;
        spec.kind = kind;
        spec.firmware = {99, 0, 0};
        simulator->plug(spec);
    }
    {
        CConfigDlg window;
        window.setResolutionFolder(QStringLiteral("1920x1080/"));
        const auto start = Clock::now();
        window.show();
        // Loaded and selected: the first load has ended and its deferred selection ran.
        while (window.busy() || window.deviceMenu(0).itemCount() < 1 ||
               window.windowTimerRunning(CConfigDlg::kTimerDeferredSelection))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const double loaded = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const std::size_t records = simulator->trace().size();
        // Every controller loaded by then had its loading pop-up: a second one
        // opens while the first waits, so its start delay passes with the
        // first's, but its settle pause follows the first's.
        const int popups = window.deviceMenu(0).itemCount() + window.deviceMenu(1).itemCount();
        const platform::TimingPolicy& timing = platform::timing();
        const double waits =
            static_cast<double>((timing.loadingPopupDelay + popups * timing.loadingPopupSettle).count()) + 5;
        const double wire = bench::protocolMinimumMs(records, latency);
        std::printf(
            "start to a controller loaded and selected: %.0f ms; floor %.0f ms (mandated waits %.0f ms with %d "
            "loading pop-ups, %zu records at least %.0f ms)\n",
            loaded, waits + wire, waits, popups, records, wire);
        bench::printFigure("start-up to the first controller loaded", loaded, waits + wire, "ms", "+150");

        // Let the second controller settle before measuring the idle window.
        runEventLoopFor(std::chrono::seconds(5));
        const double before = processorSeconds();
        runEventLoopFor(std::chrono::seconds(idleSeconds));
        const double used = processorSeconds() - before;
        const double share = idleSeconds > 0 ? 100.0 * used / idleSeconds : 0;
        std::printf("idle over %d s with two controllers: %.3f s of processor time, %.3f %% of a core\n", idleSeconds,
                    used, share);
        bench::printFigure("idle processor time", share, 0, "% core", "<=0.01");
        const double resident = static_cast<double>(bench::residentKiB()) / 1024;
        const double needed = (static_cast<double>(residentBeforeWindow) + onScreenPictureKiB(window)) / 1024;
        std::printf(
            "resident memory at idle: %.1f MiB; floor %.1f MiB (%.1f MiB before the window, the rest the "
            "pictures on screen)\n",
            resident, needed, static_cast<double>(residentBeforeWindow) / 1024);
        bench::printFigure("resident memory at idle", resident, needed, "MiB", "<=60");
        window.done(0);
    }
    devicelink::HidSetBackend(nullptr);
    return 0;
}
