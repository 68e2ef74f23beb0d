// The real device path: this program runs inside `devsim hidraw`, so the
// hidapi backend, the udev monitor and lumenstra-cli (started from here, under
// the same testbed) meet the emulated controllers as hidraw nodes. Controllers
// are plugged, faulted and traced through the daemon's control socket.
#include "devicelink/HidapiBackend.h"
#include "sim/DevsimProtocol.h"
#include "sim/Record.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

const std::string kCli = LUMENSTRA_BIN_DIR "/lumenstra-cli";
constexpr std::uint16_t kVendor = 0x2516;

std::string socketPath() {
    const char* path = std::getenv("LUMENSTRA_HIDRAW_SOCKET");
    return path ? path : "";
}

std::array<std::uint8_t, 65> report(std::uint8_t cmd, std::uint8_t key, std::uint16_t index = 0) {
    std::array<std::uint8_t, 65> bytes{};
    bytes[1] = cmd;
    bytes[2] = key;
    bytes[3] = static_cast<std::uint8_t>(index);
    bytes[4] = static_cast<std::uint8_t>(index >> 8);
    return bytes;
}

// Plug and removal events of one watch, waited for by path.
class EventLog {
public:
    void add(const hid::PlugEvent& event) {
        std::lock_guard lock(m_mutex);
        m_events.push_back(event);
        m_changed.notify_all();
    }
    // The path of the first event of `kind` not yet taken, waiting up to 10 s.
    std::string take(hid::PlugEvent::Kind kind) {
        std::unique_lock lock(m_mutex);
        std::string path;
        m_changed.wait_for(lock, 10s, [&] {
            auto found = std::find_if(m_events.begin(), m_events.end(),
                                      [&](const hid::PlugEvent& event) { return event.kind == kind; });
            if (found == m_events.end()) return false;
            path = found->path;
            m_events.erase(found);
            return true;
        });
        return path;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<hid::PlugEvent> m_events;
};

class HidrawPathTest : public testsupport::IsolatedTest {
protected:
    void SetUp() override {
        ASSERT_FALSE(socketPath().empty()) << "run me under devsim hidraw --socket PATH";
        ::setenv("LUMENSTRA_HID", "hidapi", 1);
        backend = devicelink::makeHidapiBackend();
    }

    void TearDown() override {
        for (const std::string& id : plugged) sim::devsim::request(socketPath(), "unplug " + id);
    }

    // Plugs a controller; its daemon ID.
    std::string plug(const std::string& spec) {
        const sim::devsim::Answer answer = sim::devsim::request(socketPath(), "plug " + spec);
        EXPECT_TRUE(answer.ok) << answer.error;
        if (!answer.ok || answer.lines.empty()) return {};
        plugged.push_back(answer.lines.front());
        return answer.lines.front();
    }
    bool control(const std::string& line) { return sim::devsim::request(socketPath(), line).ok; }
    std::vector<std::string> traceLines() { return sim::devsim::request(socketPath(), "trace clear").lines; }
    std::string state(const std::string& id) {
        std::string text;
        for (const std::string& line : sim::devsim::request(socketPath(), "state " + id).lines) text += line + "\n";
        return text;
    }

    std::vector<hid::DeviceInfo> controllers(std::uint16_t productId = 0) {
        std::vector<hid::DeviceInfo> found;
        for (const hid::DeviceInfo& info : backend->enumerate())
            if (info.vendorId == kVendor && (productId == 0 || info.productId == productId)) found.push_back(info);
        return found;
    }

    std::unique_ptr<hid::Device> openOnly(std::uint16_t productId) {
        const auto found = controllers(productId);
        EXPECT_EQ(found.size(), 1u);
        if (found.size() != 1) return nullptr;
        hid::OpenError error = hid::OpenError::None;
        auto device = backend->open(found.front().path, error);
        EXPECT_TRUE(device) << static_cast<int>(error);
        return device;
    }

    testsupport::ProgramRun cli(const std::vector<std::string>& arguments) {
        return testsupport::runProgram(kCli, arguments, 60);
    }

    std::unique_ptr<hid::Backend> backend;
    std::vector<std::string> plugged;
};

// IDs, usage page and usage from the sysfs tree; one USB location per card;
// the keyboard every testbed holds is listed by hidapi and passed over by the programs.
TEST_F(HidrawPathTest, EnumerationListsEveryCardWithItsIdsAndTheProgramsPassOverAForeignDevice) {
    plug("standard,name=Top");
    plug("led5");
    plug("standard,subdevices=3");
    const auto all = backend->enumerate();
    const auto cards = controllers();
    ASSERT_EQ(cards.size(), 3u);
    std::set<std::string> locations;
    for (const hid::DeviceInfo& info : cards) {
        EXPECT_EQ(info.usagePage, 0xFF00) << info.path;
        EXPECT_EQ(info.usage, 0x0001) << info.path;
        EXPECT_EQ(info.path.rfind("/dev/hidraw", 0), 0u) << info.path;
        locations.insert(info.locationPath);
    }
    EXPECT_EQ(locations.size(), 3u) << "every card hangs at its own place on the bus";
    EXPECT_EQ(cards[0].productId, 0x014d);
    EXPECT_EQ(cards[1].productId, 0x015b);
    EXPECT_EQ(cards[2].productId, 0x014d);
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const hid::DeviceInfo& info) {
        return info.vendorId == 0x04D9 && info.usagePage == 0x0001 && info.usage == 0x0006;
    })) << "the keyboard is there";

    const auto ports = cli({"ports"});
    ASSERT_EQ(ports.exitCode, 0) << ports.errors;
    EXPECT_EQ(std::count(ports.output.begin(), ports.output.end(), '\n'), 3) << ports.output;
    EXPECT_NE(ports.output.find("led5 0 app"), std::string::npos) << ports.output;
    EXPECT_EQ(ports.output.find("04d9"), std::string::npos) << ports.output;
}

// 65 bytes go out with the report-ID byte, the emulation gets the 64-byte
// record, the reply comes back as 65 bytes with byte 0 = 0; with nothing
// sent, a read ends when its time is up.
TEST_F(HidrawPathTest, ReportsAreFramedAsHidrawFramesThemAndReadsEndOnTime) {
    const std::string id = plug("standard,board=7");
    traceLines();
    auto device = openOnly(0x014d);
    ASSERT_TRUE(device);
    std::array<std::uint8_t, 65> reply{};
    EXPECT_EQ(device->read(reply, 50ms), 0) << "nothing was asked";

    const auto information = report(0x12, 0x00);
    ASSERT_EQ(device->write(information), 65);
    ASSERT_EQ(device->read(reply, 5s), 65);
    EXPECT_EQ(reply[0], 0) << "no report ID";
    EXPECT_EQ(reply[1], 0x12);
    EXPECT_EQ(reply[2], 0x00);
    EXPECT_EQ(reply[5 + 20], 7) << "board ID at data byte 20";
    const auto trace = traceLines();
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace.front().substr(0, id.size() + 18), id + " 014d 12 00 0000 " + std::string(1, '0')) << trace.front();

    // Two questions before any answer is read: two replies, one per read.
    ASSERT_EQ(device->write(report(0x52, 0x29)), 65);
    ASSERT_EQ(device->write(information), 65);
    ASSERT_EQ(device->read(reply, 5s), 65);
    EXPECT_EQ(reply[1], 0x52);
    ASSERT_EQ(device->read(reply, 5s), 65);
    EXPECT_EQ(reply[1], 0x12);
    EXPECT_EQ(device->read(reply, 50ms), 0);
}

// A card pulled while a reader waits: the read ends with -1 at once, not when
// its time is up, and writes fail from then on.
TEST_F(HidrawPathTest, AnUnplugEndsAWaitingReadAndLaterWritesWithAnError) {
    const std::string id = plug("standard");
    auto device = openOnly(0x014d);
    ASSERT_TRUE(device);
    int result = 0;
    std::thread reader([&] {
        std::array<std::uint8_t, 65> reply{};
        result = device->read(reply, 60s);
    });
    std::this_thread::sleep_for(100ms);  // let the read block; it ends either way
    ASSERT_TRUE(control("unplug " + id));
    reader.join();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(device->write(report(0x12, 0x00)), -1);
}

// The fault's record is sent and never answered; the card is gone from the bus.
TEST_F(HidrawPathTest, UnplugAfterActsOnTheNodeMidTransaction) {
    const std::string id = plug("standard");
    auto device = openOnly(0x014d);
    ASSERT_TRUE(device);
    ASSERT_TRUE(control("fault " + id + " unplug-after 2"));
    std::array<std::uint8_t, 65> reply{};
    ASSERT_EQ(device->write(report(0x12, 0x00)), 65);
    ASSERT_EQ(device->read(reply, 5s), 65);
    device->write(report(0x12, 0x00));
    EXPECT_EQ(device->read(reply, 60s), -1);
    // The node fails at once; the tree goes right after its removal event.
    bool left = false;
    for (int attempt = 0; attempt < 500 && !left; ++attempt) {
        left = controllers().empty();
        if (!left) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(left);
}

// Each fault of the emulation once, as the hidapi backend sees it on the node.
TEST_F(HidrawPathTest, EachFaultActsOnTheNodeAsOnTheDaemonsStream) {
    struct Case {
        const char* fault;
        int expectedLength;     // of the read after the information request
        std::uint8_t replyCmd;  // when a reply comes
        bool comesBackInBootLoader;
    };
    const Case cases[] = {
        {"drop-replies 1", 0, 0, false},
        {"error-replies 1", 65, 0xFF, false},
        {"delay-ms 300", 65, 0x12, false},
        {"power-cycle-after 1", -1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        EventLog events;
        auto watch = backend->watch([&](const hid::PlugEvent& event) { events.add(event); });
        const std::string id = plug("standard");
        const std::string node = events.take(hid::PlugEvent::Kind::Arrival);
        hid::OpenError error = hid::OpenError::None;
        auto device = backend->open(node, error);
        ASSERT_TRUE(device);
        ASSERT_TRUE(control("fault " + id + " " + c.fault));
        std::array<std::uint8_t, 65> reply{};
        ASSERT_EQ(device->write(report(0x12, 0x00)), 65);
        if (c.expectedLength == 65 && std::string(c.fault).rfind("delay-ms", 0) == 0) {
            EXPECT_EQ(device->read(reply, 50ms), 0) << "not yet";
        }
        EXPECT_EQ(device->read(reply, c.expectedLength == 0 ? 300ms : 10s), c.expectedLength);
        if (c.expectedLength == 65) {
            EXPECT_EQ(reply[1], c.replyCmd);
        }
        if (c.comesBackInBootLoader) {
            EXPECT_EQ(events.take(hid::PlugEvent::Kind::Removal), node);
            const std::string back = events.take(hid::PlugEvent::Kind::Arrival);
            EXPECT_NE(back, node) << "a fresh node";
            EXPECT_EQ(controllers(0x014e).size(), 1u) << "in its boot loader";
        }
        control("unplug " + id);
    }
}

TEST_F(HidrawPathTest, ANodeWithoutPermissionIsReportedWithTheUdevRule) {
    plug("standard,denied");
    const auto found = controllers(0x014d);
    ASSERT_EQ(found.size(), 1u);
    hid::OpenError error = hid::OpenError::None;
    EXPECT_FALSE(backend->open(found.front().path, error));
    EXPECT_EQ(error, hid::OpenError::PermissionDenied);
    const auto list = cli({"list"});
    EXPECT_NE(list.exitCode, 0);
    EXPECT_NE(list.errors.find("permission denied"), std::string::npos) << list.errors;
    EXPECT_NE(list.errors.find("70-lumenstra.rules"), std::string::npos) << list.errors;
}

// The udev monitor reports the node once it answers, and its removal; the
// settle wait returns.
TEST_F(HidrawPathTest, TheUdevMonitorSeesArrivalAndRemovalOfTheNode) {
    EventLog events;
    auto watch = backend->watch([&](const hid::PlugEvent& event) { events.add(event); });
    const std::string id = plug("led5");
    const std::string arrived = events.take(hid::PlugEvent::Kind::Arrival);
    ASSERT_EQ(arrived.rfind("/dev/hidraw", 0), 0u) << arrived;
    EXPECT_TRUE(backend->waitUntilSettled(5s));
    hid::OpenError error = hid::OpenError::None;
    auto device = backend->open(arrived, error);
    ASSERT_TRUE(device) << "the node answers when its event comes";
    std::array<std::uint8_t, 65> reply{};
    ASSERT_EQ(device->write(report(0x12, 0x00)), 65);
    EXPECT_EQ(device->read(reply, 5s), 65);
    ASSERT_TRUE(control("unplug " + id));
    EXPECT_EQ(events.take(hid::PlugEvent::Kind::Removal), arrived);
}

// Enter the boot loader: the node goes, a node with the boot-loader ID comes;
// the reset brings the application's ID back, each time on a fresh node.
TEST_F(HidrawPathTest, TheBootLoaderRoundTripReenumeratesWithTheOtherProductId) {
    EventLog events;
    auto watch = backend->watch([&](const hid::PlugEvent& event) { events.add(event); });
    plug("standard");
    const std::string application = events.take(hid::PlugEvent::Kind::Arrival);
    auto device = openOnly(0x014d);
    ASSERT_TRUE(device);
    ASSERT_EQ(device->write(report(0x11, 0x00)), 65);
    EXPECT_EQ(events.take(hid::PlugEvent::Kind::Removal), application);
    const std::string bootLoader = events.take(hid::PlugEvent::Kind::Arrival);
    EXPECT_NE(bootLoader, application);
    std::array<std::uint8_t, 65> reply{};
    EXPECT_EQ(device->read(reply, 60s), -1) << "the old node is gone";
    device = openOnly(0x014e);
    ASSERT_TRUE(device);
    EXPECT_TRUE(controllers(0x014d).empty());
    ASSERT_EQ(device->write(report(0x11, 0x01)), 65);
    EXPECT_EQ(events.take(hid::PlugEvent::Kind::Removal), bootLoader);
    EXPECT_FALSE(events.take(hid::PlugEvent::Kind::Arrival).empty());
    EXPECT_EQ(controllers(0x014d).size(), 1u);
}

// lumenstra-cli as a user runs it: a setting set, read into a file, applied to
// the second card, restored; the emulation holds what the commands said.
TEST_F(HidrawPathTest, TheCliSetsReadsAppliesAndRestoresThroughHidraw) {
    const std::string first = plug("standard");
    const std::string second = plug("standard");
    const auto set = cli({"set", "--zone", "main", "--effect", "static", "--color", "12ab34", "--brightness", "2"});
    ASSERT_EQ(set.exitCode, 0) << set.errors;
    const std::string file = home.path("Saved.KV6");
    const auto read = cli({"read", "-o", file});
    ASSERT_EQ(read.exitCode, 0) << read.errors;
    const auto apply = cli({"apply", "--device", "1", file});
    ASSERT_EQ(apply.exitCode, 0) << apply.errors;
    const auto summary = cli({"read", "--device", "1"});
    ASSERT_EQ(summary.exitCode, 0) << summary.errors;
    EXPECT_NE(summary.output.find("zone main: static color 12AB34 brightness 2"), std::string::npos) << summary.output;
    const auto restore = cli({"restore"});
    EXPECT_EQ(restore.exitCode, 0) << restore.errors;
    const auto list = cli({"list"});
    ASSERT_EQ(list.exitCode, 0) << list.errors;
    EXPECT_EQ(std::count(list.output.begin(), list.output.end(), '\n'), 2) << list.output;
}

// A card that leaves the bus at any record of a command ends that command
// with exit 1, never with success: every record position of each command.
TEST_F(HidrawPathTest, ACardLeavingAtAnyRecordEndsTheCommandWithItsError) {
    const std::string file = home.path("Sweep.KV6");
    const std::string source = plug("standard");
    ASSERT_EQ(cli({"read", "-o", file}).exitCode, 0);
    control("unplug " + source);
    const std::vector<std::vector<std::string>> commands = {
        {"read"},
        {"set", "--zone", "main", "--effect", "static", "--color", "00ff00"},
        {"apply", file},
        {"restore"},
    };
    for (const auto& command : commands) {
        std::string id = plug("standard");
        traceLines();
        const auto clean = cli(command);
        ASSERT_EQ(clean.exitCode, 0) << command.front() << ": " << clean.errors;
        const std::size_t records = traceLines().size();
        ASSERT_GT(records, 0u) << command.front();
        control("unplug " + id);
        for (std::size_t position = 1; position <= records; ++position) {
            id = plug("standard");
            ASSERT_TRUE(control("fault " + id + " unplug-after " + std::to_string(position)));
            const auto cut = cli(command);
            EXPECT_EQ(cut.exitCode, 1) << command.front() << " cut at record " << position << " of " << records << ": "
                                       << cut.output << cut.errors;
            control("unplug " + id);
        }
    }
}

// Each fault of the emulation once, as the programs report it through the
// node: lumenstra-cli's settings commands, and a whole firmware update by
// `lumenstra-cli update` for the faults of the boot loader's flash commands.
TEST_F(HidrawPathTest, EachFaultEndsTheCommandWithWhatTheProgramMustReport) {
    const std::vector<std::string> set = {"set", "--zone", "main", "--effect", "static", "--color", "123456"};
    const std::vector<std::string> update = {"update", "--family", "led5", "--yes"};
    struct Case {
        const char* spec;
        const char* fault;
        std::vector<std::string> command;
        int exitCode;
        const char* reported;   // in the output or the errors
        const char* afterward;  // a line of the controller's state afterwards; empty: not looked at
    };
    const Case cases[] = {
        // The identity read and a control mode come first: the third record is the write's.
        {"standard", "drop-replies 3", set, 1, "did not take", ""},
        {"standard", "error-replies 3", set, 1, "did not take", ""},
        {"standard", "delay-ms 100", {"read"}, 0, "zone main: ", ""},
        {"standard", "unplug-after 2", {"read"}, 1, "did not answer every read", ""},
        // A block stored two bytes short: the updater sets the point back and writes it again.
        {"led5,fw=1.2.5", "short-writes 1", update, 0, "result: 0 updated", "firmware=1.2.7"},
        // The same wrong checksum on both passes: the update fails and says why.
        {"led5,fw=1.2.5", "wrong-checksums 2", update, 1, "Fail to  CheckSum FW Data!", "mode=boot"},
        // Power lost mid-flash: the card comes back in its boot loader, the update fails.
        {"led5,fw=1.2.5", "power-cycle-after 20", update, 1, "Fail to Write Flash : ", "mode=boot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + " on " + c.command.front());
        const std::string id = plug(c.spec);
        ASSERT_TRUE(control("fault " + id + " " + c.fault));
        const auto run = testsupport::runProgram(kCli, c.command, 120);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output << run.errors;
        EXPECT_NE((run.output + run.errors).find(c.reported), std::string::npos) << run.output << run.errors;
        // The controller may still be on its way back from a reset or a power cut.
        const std::string line = std::string(c.afterward) + "\n";
        bool reached = line == "\n";
        for (int attempt = 0; attempt < 200 && !reached; ++attempt) {
            reached = state(id).find(line) != std::string::npos;
            if (!reached) std::this_thread::sleep_for(25ms);
        }
        EXPECT_TRUE(reached) << c.afterward << " in\n" << state(id);
        control("unplug " + id);
    }
}

// The demo updater of the led5 family through hidraw: the boot loader comes
// back on its own node, the image goes in, the application returns.
TEST_F(HidrawPathTest, TheCliUpdatesTheFirmwareThroughTheBootLoaderNode) {
    const std::string id = plug("led5,fw=1.2.5");
    const auto update = testsupport::runProgram(kCli, {"update", "--family", "led5", "--yes"}, 120);
    ASSERT_EQ(update.exitCode, 0) << update.output << update.errors;
    EXPECT_EQ(update.output, "result: 0 updated\n");
    std::string firmware;
    for (int attempt = 0; attempt < 200 && firmware != "firmware=1.2.7"; ++attempt) {
        const std::string text = state(id);
        const auto at = text.find("firmware=");
        firmware = at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at);
        if (firmware != "firmware=1.2.7") std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(firmware, "firmware=1.2.7");
    const auto check = cli({"check", "--family", "led5"});
    EXPECT_EQ(check.output.rfind("mode: app\nfirmware: 1.2.7\npackage: 1.2.7\n", 0), 0u)
        << check.output << check.errors;
}

}  // namespace
