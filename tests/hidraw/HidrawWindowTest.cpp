// The main window through the real device path: this program runs inside
// `devsim hidraw`, installs its backend from LUMENSTRA_HID=hidapi as
// Lumenstra does, and cuts the controller through the control socket.
#include "backends/BackendSelection.h"
#include "platform/Timing.h"
#include "sim/DevsimProtocol.h"
#include "tests/mainwindow/ApplySweep.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

std::string socketPath() {
    const char* path = std::getenv("LUMENSTRA_HIDRAW_SOCKET");
    return path ? path : "";
}

class HidrawApplySweepTest : public mainwindowtest::ApplySweepTest {
protected:
    HidrawApplySweepTest() {
        // The programs' own reply wait: replies come from another process,
        // slower under the sanitizers. A controller that left ends it at once.
        platform::TimingPolicy policy = platform::timing();
        policy.hidReplyWait = platform::TimingPolicy{}.hidReplyWait;
        platform::setTiming(policy);
        ::setenv("LUMENSTRA_HID", "hidapi", 1);
        std::string error;
        installed = backends::installBackendFromEnvironment(error);
        EXPECT_TRUE(installed) << error;
    }
    void SetUp() override {
        ASSERT_FALSE(socketPath().empty()) << "run me under devsim hidraw --socket PATH";
        ASSERT_TRUE(installed);
    }

    void plugController() override {
        const sim::devsim::Answer answer = sim::devsim::request(socketPath(), "plug standard");
        ASSERT_TRUE(answer.ok && !answer.lines.empty()) << answer.error;
        id = answer.lines.front();
    }
    void leaveAtRecord(int record) override {
        const sim::devsim::Answer answer =
            sim::devsim::request(socketPath(), "fault " + id + " unplug-after " + std::to_string(record));
        EXPECT_TRUE(answer.ok) << answer.error;
    }
    // Refused once the controller has gone: nothing to do then.
    void unplugController() override { sim::devsim::request(socketPath(), "unplug " + id); }
    std::size_t takeRecordCount() override { return sim::devsim::request(socketPath(), "trace clear").lines.size(); }

    bool installed = false;
    std::string id;
};

TEST_F(HidrawApplySweepTest, AControllerLeavingAtAnyRecordOfAnApplyEndsItWithTheApplyFailure) {
    sweepEveryRecordOfAnApply();
}

}  // namespace
