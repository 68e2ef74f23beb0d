// lumenstra-cli serve against a devsim daemon with one LED5 controller (1 ms
// reply latency): how many LED updates a second one SDK client gets onto the
// controller, next to the controller's own limit (two colour-block writes per
// update, each taking the longer of reply latency and write pause, plus the
// command pause); and the server's processor time while idle with that client
// connected; and its resident memory before and while a second client sends
// 60 000 controller data requests and reads none of the replies.
// Usage: serve_bench [UPDATES] [IDLE_SECONDS] (default 500 and 20).
#include "ScratchHome.h"
#include "openrgb/Protocol.h"
#include "platform/LittleEndian.h"
#include "platform/Timing.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kLatency = std::chrono::milliseconds(1);
constexpr auto kCommandPause = std::chrono::milliseconds(1);

// User and system time of a process, in seconds, from /proc.
double processorSeconds(qint64 pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos) return 0;
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) user = std::stoull(field);
        if (index == 15) {
            system = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Resident memory of a process in KiB, from /proc.
long residentKib(qint64 pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Connects a plain socket and sends `requests` controller data requests without
// reading any reply; gives up where the server stops taking them for two
// seconds. Returns the socket, still open, and the bytes sent.
std::pair<int, std::size_t> floodWithoutReading(quint16 port, int requests) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return {fd, 0};
    const timeval limit{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    openrgb::Bytes version(4);
    platform::writeLe32(version.data(), openrgb::kHighestProtocol);
    const openrgb::Bytes one = openrgb::MakePacket(0, openrgb::REQUEST_CONTROLLER_DATA, version);
    openrgb::Bytes all;
    for (int i = 0; i < requests; ++i) all.insert(all.end(), one.begin(), one.end());
    std::size_t sent = 0;
    while (sent < all.size()) {
        const ssize_t count = ::send(fd, all.data() + sent, all.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) break;
        sent += static_cast<std::size_t>(count);
    }
    return {fd, sent};
}

bool send(QTcpSocket& socket, std::uint32_t id, const openrgb::Bytes& data) {
    const openrgb::Bytes packet = openrgb::MakePacket(0, id, data);
    socket.write(reinterpret_cast<const char*>(packet.data()), static_cast<qint64>(packet.size()));
    return socket.waitForBytesWritten(10000);
}

// Waits for one reply packet and returns its data.
bool reply(QTcpSocket& socket, openrgb::Bytes& data) {
    while (socket.bytesAvailable() < static_cast<qint64>(openrgb::kHeaderSize))
        if (!socket.waitForReadyRead(60000)) return false;
    std::uint8_t header[openrgb::kHeaderSize];
    socket.read(reinterpret_cast<char*>(header), sizeof header);
    const std::uint32_t size = platform::readLe32(header + 12);
    while (socket.bytesAvailable() < size)
        if (!socket.waitForReadyRead(60000)) return false;
    data.resize(size);
    socket.read(reinterpret_cast<char*>(data.data()), size);
    return true;
}

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

}  // namespace

int main(int argc, char** argv) {
    const int updates = argc > 1 ? std::atoi(argv[1]) : 500;
    const int idleSeconds = argc > 2 ? std::atoi(argv[2]) : 20;
    QCoreApplication application(argc, argv);
    const bench::ScratchHome scratch;
    const QProcessEnvironment& environment = scratch.environment();
    const QString& socketPath = scratch.socketPath();

    QProcess devsim, server;
    devsim.setProcessEnvironment(environment);
    server.setProcessEnvironment(environment);
    devsim.start(LUMENSTRA_BIN_DIR "/devsim", {"serve", "--socket", socketPath, "--latency-ms",
                                               QString::number(kLatency.count()), "--device", "led5,name=Bench"});
    for (int attempt = 0; attempt < 200 && !QFile::exists(socketPath); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const quint16 port = freePort();
    server.start(LUMENSTRA_BIN_DIR "/lumenstra-cli", {"serve", "--port", QString::number(port)});
    QTcpSocket client;
    for (int attempt = 0; attempt < 400; ++attempt) {
        client.connectToHost(QHostAddress::LocalHost, port);
        if (client.waitForConnected(100)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (client.state() != QAbstractSocket::ConnectedState) {
        std::fprintf(stderr, "serve_bench: the server did not come up: %s\n",
                     server.readAllStandardError().toStdString().c_str());
        return 1;
    }

    openrgb::Bytes data(4);
    platform::writeLe32(data.data(), openrgb::kHighestProtocol);
    send(client, openrgb::REQUEST_PROTOCOL_VERSION, data);
    reply(client, data);
    send(client, openrgb::RGBCONTROLLER_SETCUSTOMMODE, {});
    send(client, openrgb::REQUEST_CONTROLLER_COUNT, {});
    reply(client, data);

    // Every update changes every LED, so no write could be skipped.
    const auto start = Clock::now();
    for (int update = 0; update < updates; ++update) {
        openrgb::Bytes leds(6 + 4 * 17);
        platform::writeLe32(leds.data(), static_cast<std::uint32_t>(leds.size()));
        platform::writeLe16(leds.data() + 4, 17);
        for (int led = 0; led < 17; ++led)
            platform::writeLe32(leds.data() + 6 + 4 * led, static_cast<std::uint32_t>(update * 17 + led) & 0xFFFFFF);
        send(client, openrgb::RGBCONTROLLER_UPDATELEDS, leds);
    }
    // Answered once every update before it went out.
    send(client, openrgb::REQUEST_CONTROLLER_COUNT, {});
    if (!reply(client, data)) {
        std::fprintf(stderr, "serve_bench: no answer after the updates\n");
        return 1;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const auto writePause = std::chrono::duration_cast<std::chrono::microseconds>(platform::timing().hidWritePause);
    const auto perWrite = std::max<std::chrono::microseconds>(kLatency, writePause) + kCommandPause;
    const double limit = 1.0 / (2 * std::chrono::duration<double>(perWrite).count());
    std::printf(
        "LED updates through the server: %d in %.2f s, %.1f a second; the controller's limit %.1f a second "
        "(two colour blocks of %.1f ms each); %.0f %% of it\n",
        updates, seconds, updates / seconds, limit, std::chrono::duration<double, std::milli>(perWrite).count(),
        100.0 * (updates / seconds) / limit);

    const long residentBefore = residentKib(server.processId());
    const int floodRequests = 60000;
    const auto [flood, floodSent] = floodWithoutReading(port, floodRequests);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long residentFlooded = residentKib(server.processId());
    ::close(flood);
    std::printf(
        "server resident memory: %.1f MiB before, %.1f MiB while a client that sent %zu of %d controller data "
        "requests (%.2f MB) reads no reply\n",
        residentBefore / 1024.0, residentFlooded / 1024.0, floodSent / (openrgb::kHeaderSize + 4), floodRequests,
        floodSent / 1e6);

    const double before = processorSeconds(server.processId());
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const double used = processorSeconds(server.processId()) - before;
    std::printf("server idle over %d s with one client connected: %.3f s of processor time, %.3f %% of a core\n",
                idleSeconds, used, 100.0 * used / idleSeconds);

    client.disconnectFromHost();
    server.terminate();
    server.waitForFinished(5000);
    devsim.terminate();
    devsim.waitForFinished(5000);
    return 0;
}
