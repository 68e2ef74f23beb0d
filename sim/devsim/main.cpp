// devsim: emulated LED controllers for the programs and their tests.
#include "platform/Numbers.h"
#include "platform/Version.h"
#include "sim/DevsimProtocol.h"
#include "sim/SimBackend.h"
#include "sim/devsim/DevsimServer.h"
#include "sim/devsim/HidrawTestbed.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <linux/capability.h>
#include <optional>
#include <string>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUnreachable = 3;  // the daemon is not listening at the socket
constexpr int kExitUsage = 64;

constexpr const char* kCommands[] = {"serve", "hidraw", "plug",  "unplug",  "list",  "trace",
                                     "state", "fault",  "event", "suspend", "resume"};

constexpr const char* kUsage =
    "Usage: devsim COMMAND [--socket PATH] [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  serve --socket PATH [--latency-ms N] [--device SPEC]...\n"
    "                    runs the daemon and its controllers until it is stopped\n"
    "  hidraw [--socket PATH] [--latency-ms N] [--device SPEC]...\n"
    "         [--record FOLDER] -- COMMAND [ARGS]\n"
    "                    runs COMMAND with the controllers as hidraw nodes and\n"
    "                    exits with its code; --record writes each node's reads\n"
    "                    and writes to FOLDER/hidrawN.script\n"
    "  plug --socket PATH SPEC\n"
    "                    plugs a controller in and prints its new device id\n"
    "  unplug --socket PATH ID\n"
    "                    unplugs the controller\n"
    "  list --socket PATH\n"
    "                    one line per controller: ID PID MODE FIRMWARE NAME\n"
    "  trace --socket PATH [--clear]\n"
    "                    the commands received: ID PID CMD KEY INDEX DATA\n"
    "  state --socket PATH ID\n"
    "                    the controller's state as key=value lines\n"
    "  fault --socket PATH ID KIND=N\n"
    "                    makes the controller misbehave as KIND says\n"
    "  event --socket PATH ID INDEX [DATAHEX]\n"
    "                    the controller sends its report 0x42/0x20\n"
    "  suspend --socket PATH\n"
    "                    the machine goes to sleep\n"
    "  resume --socket PATH\n"
    "                    the machine wakes up\n"
    "  --help, --version\n"
    "\n"
    "SPEC is standard or led5, then any of ,fw=MAJOR.MINOR.BUILD ,boot ,name=TEXT\n"
    ",group ,board=N ,identity=HEX ,subdevices=N ,denied ,sameid.\n"
    "KIND is one of drop-replies, error-replies, delay-ms, unplug-after,\n"
    "short-writes, wrong-checksums, power-cycle-after.\n"
    "\n"
    "Programs reach the daemon's controllers with LUMENSTRA_HID=devsim:PATH.\n"
    "\n"
    "Example: devsim list --socket \"$XDG_RUNTIME_DIR/devsim.sock\"\n"
    "\n"
    "Exit codes: 0 done, 1 the daemon refused the request, 3 no daemon at the\n"
    "socket, 64 usage error.\n";

int usageError(const std::string& message) {
    std::cerr << "devsim: " << message << "\n"
              << "Try 'devsim --help' for more information.\n";
    return kExitUsage;
}

struct Arguments {
    std::string command;
    std::string socket;
    std::optional<int> latencyMs;
    std::vector<std::string> devices;
    bool clear = false;
    std::vector<std::string> positional;
    std::vector<std::string> commandLine;  // after "--", for hidraw
    std::string recordFolder;              // hidraw --record
};

std::optional<int> parseNonNegative(std::string_view text) {
    const auto value = platform::parseWholeNumber<int>(text);
    if (!value || *value < 0) return std::nullopt;
    return value;
}

int g_stopFd = -1;
pid_t g_child = -1;

void onStopSignal(int) {
    // Async-signal-safe: only a write to the event counter.
    if (g_stopFd >= 0) ::eventfd_write(g_stopFd, 1);
}

void onChildStopSignal(int signal) {
    if (g_child > 0) ::kill(g_child, signal);
}

// The --device SPECs, or a usage error's exit code.
std::optional<int> parseSpecs(const Arguments& args, std::vector<sim::DeviceSpec>& specs) {
    for (const std::string& text : args.devices) {
        sim::DeviceSpecResult parsed = sim::parseDeviceSpec(text);
        if (!parsed.spec) return usageError("--device " + text + ": " + parsed.error);
        specs.push_back(*parsed.spec);
    }
    return std::nullopt;
}

bool plugAll(sim::SimBackend& backend, const std::vector<sim::DeviceSpec>& specs) {
    for (const sim::DeviceSpec& spec : specs) {
        sim::SimBackend::PlugResult plugged = backend.plug(spec);
        if (plugged.id == 0) {
            std::cerr << "devsim: " << plugged.error << "\n";
            return false;
        }
    }
    return true;
}

int serve(const Arguments& args) {
    if (!args.positional.empty()) return usageError("serve takes no argument \"" + args.positional.front() + "\"");
    std::vector<sim::DeviceSpec> specs;
    if (auto bad = parseSpecs(args, specs)) return *bad;
    sim::SimBackend backend(std::chrono::milliseconds(args.latencyMs.value_or(1)));
    if (!plugAll(backend, specs)) return kExitFailure;
    g_stopFd = ::eventfd(0, EFD_CLOEXEC);
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::string error;
    {
        sim::devsim::DevsimServer server(backend);
        if (!server.listen(args.socket, error)) {
            std::cerr << "devsim: " << error << "\n";
            return kExitFailure;
        }
        std::cerr << "devsim: serving " << specs.size() << " device(s) on " << args.socket << "\n";
        server.run(g_stopFd);
    }
    return kExitOk;
}

constexpr const char* kPreload = "libumockdev-preload.so.0";

// The testbed's own uevents resolve their devices through libudev, which sees
// the testbed only under the preload: devsim starts itself again under it
// (the preload stays inactive until the testbed exists). False when it could not.
bool underPreload(char** argv) {
    const char* inherited = std::getenv("LD_PRELOAD");
    const std::string current = inherited ? inherited : "";
    if (current.find(kPreload) != std::string::npos) return true;
    const std::string preload = current.empty() ? std::string(kPreload) : std::string(kPreload) + ":" + current;
    ::setenv("LD_PRELOAD", preload.c_str(), 1);
    ::execv("/proc/self/exe", argv);
    std::cerr << "devsim: cannot start again under " << kPreload << ": " << std::strerror(errno) << "\n";
    return false;
}

// The child side of hidraw: COMMAND under the testbed's preload, without the
// power to pass over file permissions, as a user's program runs, so that a
// node without the udev rule's permission refuses it even when run as root.
[[noreturn]] void execWithoutOverride(const std::vector<std::string>& commandLine) {
    ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
    ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
    std::vector<char*> argv;
    for (const std::string& word : commandLine) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    std::cerr << "devsim: cannot run " << commandLine.front() << ": " << std::strerror(errno) << "\n";
    ::_exit(127);
}

int hidraw(const Arguments& args) {
    if (!args.positional.empty()) return usageError("hidraw takes no argument \"" + args.positional.front() + "\"");
    if (args.commandLine.empty()) return usageError("hidraw needs -- COMMAND");
    std::vector<sim::DeviceSpec> specs;
    if (auto bad = parseSpecs(args, specs)) return *bad;
    sim::SimBackend backend(std::chrono::milliseconds(args.latencyMs.value_or(1)));
    sim::devsim::HidrawTestbed testbed(backend, args.recordFolder);
    if (!plugAll(backend, specs)) return kExitFailure;
    testbed.mirror();

    std::signal(SIGPIPE, SIG_IGN);
    g_stopFd = ::eventfd(0, EFD_CLOEXEC);
    std::optional<sim::devsim::DevsimServer> server;
    std::thread serving;
    if (!args.socket.empty()) {
        std::string error;
        server.emplace(backend);
        if (!server->listen(args.socket, error)) {
            std::cerr << "devsim: " << error << "\n";
            return kExitFailure;
        }
        server->setAfterControlRequest([&testbed] { testbed.mirror(); });
        serving = std::thread([&server] { server->run(g_stopFd); });
    }

    const pid_t child = ::fork();
    if (child == 0) execWithoutOverride(args.commandLine);
    int status = 0;
    if (child > 0) {
        g_child = child;
        struct sigaction action {};
        action.sa_handler = onChildStopSignal;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::eventfd_write(g_stopFd, 1);
    if (serving.joinable()) serving.join();
    server.reset();
    if (child < 0) {
        std::cerr << "devsim: cannot start " << args.commandLine.front() << "\n";
        return kExitFailure;
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

// Sends one request and prints its data lines; exit 1 with the daemon's reason on failure.
int ask(const Arguments& args, const std::string& request) {
    sim::devsim::Answer answer = sim::devsim::request(args.socket, request);
    for (const std::string& line : answer.lines) std::cout << line << "\n";
    if (!answer.ok) {
        std::cerr << "devsim: " << answer.error << "\n";
        if (!answer.reached) {
            std::cerr << "devsim: start the daemon first: devsim serve --socket " << args.socket << "\n";
            return kExitUnreachable;
        }
        return kExitFailure;
    }
    return kExitOk;
}

int run(const Arguments& args) {
    const std::size_t count = args.positional.size();
    auto expect = [&](std::size_t wanted, const char* what) -> std::optional<int> {
        if (count != wanted) return usageError(args.command + " needs " + what);
        return std::nullopt;
    };
    if (args.command != "serve" && args.command != "hidraw" && (args.latencyMs || !args.devices.empty()))
        return usageError("--latency-ms and --device belong to serve and hidraw");
    if (args.command != "hidraw" && (!args.commandLine.empty() || !args.recordFolder.empty()))
        return usageError("--record and -- COMMAND belong to hidraw");
    if (args.command != "trace" && args.clear) return usageError("--clear belongs to trace");

    if (args.command == "serve") return serve(args);
    if (args.command == "hidraw") return hidraw(args);
    if (args.command == "plug") {
        if (auto bad = expect(1, "one SPEC")) return *bad;
        sim::DeviceSpecResult parsed = sim::parseDeviceSpec(args.positional[0]);
        if (!parsed.spec) return usageError(parsed.error);
        return ask(args, "plug " + args.positional[0]);
    }
    if (args.command == "unplug" || args.command == "state") {
        if (auto bad = expect(1, "one device ID")) return *bad;
        if (!parseNonNegative(args.positional[0])) return usageError("device ID must be a number");
        return ask(args, args.command + " " + args.positional[0]);
    }
    if (args.command == "list") {
        if (auto bad = expect(0, "no argument")) return *bad;
        return ask(args, "list");
    }
    if (args.command == "trace") {
        if (auto bad = expect(0, "no argument besides --clear")) return *bad;
        return ask(args, args.clear ? "trace clear" : "trace");
    }
    if (args.command == "event") {
        if (count != 2 && count != 3) return usageError("event needs ID INDEX [DATAHEX]");
        std::string bytes;
        if (!parseNonNegative(args.positional[0])) return usageError("device ID must be a number");
        const auto index = parseNonNegative(args.positional[1]);
        if (!index || *index > 0xFFFF) return usageError("INDEX must be a number from 0 to 65535");
        std::string hex = count == 3 ? args.positional[2] : std::string();
        if (!sim::fromHex(hex, bytes) || bytes.size() > sim::kDataSize)
            return usageError("DATAHEX must be at most 60 bytes of hex digits");
        return ask(args, "event " + args.positional[0] + " " + args.positional[1] + " " + hex);
    }
    if (args.command == "suspend" || args.command == "resume") {
        if (auto bad = expect(0, "no argument")) return *bad;
        return ask(args, args.command);
    }
    if (args.command == "fault") {
        if (auto bad = expect(2, "ID KIND=N")) return *bad;
        if (!parseNonNegative(args.positional[0])) return usageError("device ID must be a number");
        const std::string& fault = args.positional[1];
        std::size_t equals = fault.find('=');
        if (equals == std::string::npos) return usageError("fault must be KIND=N");
        std::string kind = fault.substr(0, equals);
        if (!sim::parseFaultKind(kind))
            return usageError("unknown fault " + kind +
                              " (drop-replies, error-replies, delay-ms, unplug-after, short-writes, wrong-checksums, "
                              "power-cycle-after)");
        if (!parseNonNegative(fault.substr(equals + 1)))
            return usageError("fault value must be a number of at least 0");
        return ask(args, "fault " + args.positional[0] + " " + kind + " " + fault.substr(equals + 1));
    }
    return usageError("unknown command \"" + args.command + "\"");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    for (const std::string& word : words) {
        if (word == "--") break;  // the rest is hidraw's COMMAND
        if (word == "--help" || word == "-h") {
            std::cout << kUsage;
            return kExitOk;
        }
        if (word == "--version") {
            std::cout << "devsim " << platform::kVersion << "\n";
            return kExitOk;
        }
    }
    if (words.empty()) return usageError("a command is needed");
    Arguments args;
    args.command = words[0];
    if (std::find(std::begin(kCommands), std::end(kCommands), args.command) == std::end(kCommands))
        return usageError("unknown command \"" + args.command + "\"");
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= words.size()) return std::nullopt;
            return words[++i];
        };
        if (word == "--socket") {
            auto path = value();
            if (!path) return usageError("--socket needs a PATH");
            args.socket = *path;
        } else if (word == "--latency-ms") {
            auto text = value();
            const auto latency = text ? parseNonNegative(*text) : std::nullopt;
            if (!latency) return usageError("--latency-ms needs a number of at least 0");
            args.latencyMs = latency;
        } else if (word == "--device") {
            auto spec = value();
            if (!spec) return usageError("--device needs a SPEC");
            args.devices.push_back(*spec);
        } else if (word == "--record") {
            auto folder = value();
            if (!folder) return usageError("--record needs a FOLDER");
            args.recordFolder = *folder;
        } else if (word == "--") {
            args.commandLine.assign(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
            break;
        } else if (word == "--clear") {
            args.clear = true;
        } else if (word.size() > 1 && word[0] == '-' && word[1] == '-') {
            return usageError("unknown option " + word);
        } else {
            args.positional.push_back(word);
        }
    }
    if (args.socket.empty() && args.command != "hidraw") return usageError("--socket PATH is needed");
    if (args.command == "hidraw" && !underPreload(argv)) return kExitFailure;
    return run(args);
}
