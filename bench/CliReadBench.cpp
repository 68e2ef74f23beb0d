// The whole `lumenstra-cli read` process against a devsim daemon with one
// standard controller (1 ms reply latency): its median wall time over a number
// of runs, next to the least time the records it exchanges take on the wire
// (counted from the daemon's trace of the same run). Usage: cli_read_bench [RUNS] (default 15).
#include "BenchFigures.h"
#include "ScratchHome.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kLatency = std::chrono::milliseconds(1);

// Runs a program to its end; its standard output, or nothing when it failed.
std::optional<QByteArray> run(const QProcessEnvironment& environment, const QString& program,
                              const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    QCoreApplication application(argc, argv);
    const bench::ScratchHome scratch;
    const QProcessEnvironment& environment = scratch.environment();
    const QString& socketPath = scratch.socketPath();

    QProcess devsim;
    devsim.setProcessEnvironment(environment);
    devsim.start(LUMENSTRA_BIN_DIR "/devsim", {"serve", "--socket", socketPath, "--latency-ms",
                                               QString::number(kLatency.count()), "--device", "standard"});
    for (int attempt = 0; attempt < 200 && !QFile::exists(socketPath); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const QString devsimProgram = QStringLiteral(LUMENSTRA_BIN_DIR "/devsim");
    const QStringList clearTrace{"trace", "--socket", socketPath, "--clear"};

    std::vector<double> wall;
    std::size_t records = 0;
    for (int round = 0; round < runs; ++round) {
        run(environment, devsimProgram, clearTrace);
        const auto start = Clock::now();
        if (!run(environment, LUMENSTRA_BIN_DIR "/lumenstra-cli", {"read", "--json"})) {
            std::fprintf(stderr, "cli_read_bench: lumenstra-cli read failed\n");
            return 1;
        }
        wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        const std::optional<QByteArray> trace = run(environment, devsimProgram, clearTrace);
        records = trace ? static_cast<std::size_t>(trace->count('\n')) : 0;
    }
    devsim.terminate();
    devsim.waitForFinished(5000);

    std::sort(wall.begin(), wall.end());
    const double median = wall[wall.size() / 2];
    const double minimum = bench::protocolMinimumMs(records, kLatency);
    std::printf(
        "lumenstra-cli read: median %.1f ms over %d runs (fastest %.1f), %zu records at least %.1f ms, "
        "ratio %.2f\n",
        median, runs, wall.front(), records, minimum, median / minimum);
    bench::printFigure("lumenstra-cli read, whole process", median, minimum, "ms", "x1.2");
    return 0;
}
