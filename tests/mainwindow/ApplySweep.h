#pragma once

// A window Apply cut at every record position: the real main window,
// offscreen, and one controller that leaves the bus at the Nth record the
// Apply writes. Each backend under test says how it plugs, cuts and traces.
#include "tests/mainwindow/MainWindowFixture.h"

#include <QEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace mainwindowtest {

// The message of every skinned warning, as it is shown: a warning closed by
// the window itself before the answerer reached it is still seen.
class WarningLog : public QObject {
public:
    WarningLog() { QApplication::instance()->installEventFilter(this); }
    ~WarningLog() override { QApplication::instance()->removeEventFilter(this); }
    WarningLog(const WarningLog&) = delete;
    WarningLog& operator=(const WarningLog&) = delete;
    bool saw(const std::string& message) const {
        return std::find(m_shown.begin(), m_shown.end(), message) != m_shown.end();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* warning = dynamic_cast<skin::CWarnDlg*>(watched)) m_shown.push_back(warning->message());
        return false;
    }

private:
    std::vector<std::string> m_shown;
};

class ApplySweepTest : public MainWindowTest {
protected:
    // One fresh standard controller; the hooks below act on it.
    virtual void plugController() = 0;
    // The controller leaves the bus, unanswered, when the Nth record from now arrives.
    virtual void leaveAtRecord(int record) = 0;
    // Takes the controller away if it is still there.
    virtual void unplugController() = 0;
    // How many records the controllers took since the last call.
    virtual std::size_t takeRecordCount() = 0;

    struct Outcome {
        bool finished = false;        // the Apply ended within its time limit
        bool warned = false;          // "APPLY_FAIL" was shown
        bool claimedApplied = false;  // the window holds the edit as what the card runs
        std::size_t records = 0;      // written during the Apply
        std::chrono::milliseconds took{};
    };

    // Opens the window on a fresh controller, edits its lighting and applies
    // it; the controller leaves at record `cutAt` of the Apply (0: it stays).
    Outcome applyCutAt(int cutAt) {
        Outcome outcome;
        plugController();
        PopupAnswerer popups;
        WarningLog warnings;
        open();
        if (!settled() || window->applicationLink(0).deviceCount() != 1) {
            ADD_FAILURE() << "the controller was not loaded";
            window.reset();
            unplugController();
            return outcome;
        }
        effects::LedProfile& edited = window->editCopy(0, 0).selected();
        edited.zoneEffects[0] = edited.zoneEffects[0] == effects::EFFECT_MODE_01 ? effects::EFFECT_MODE_02
                                                                                 : effects::EFFECT_MODE_01;
        EXPECT_FALSE(window->appliedCopy(0, 0) == window->editCopy(0, 0)) << "an edit the card does not run yet";
        takeRecordCount();
        if (cutAt > 0) leaveAtRecord(cutAt);
        const auto start = std::chrono::steady_clock::now();
        platform::postMessage(window.get(), {CConfigDlg::kMsgApply, 0, 0});
        outcome.finished = pumpUntil(
            [&] {
                return !window->busy() && !window->applyProgress().empty() && window->applyProgress().back() == 100;
            },
            30s);
        outcome.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        outcome.records = takeRecordCount();
        outcome.warned = warnings.saw("APPLY_FAIL");
        outcome.claimedApplied = window->appliedCopy(0, 0) == window->editCopy(0, 0);
        window.reset();
        unplugController();
        return outcome;
    }

    // A clean Apply tells how many records one Apply writes; then the
    // controller leaves at each of them in turn, and once one past the last,
    // where the Apply succeeds.
    void sweepEveryRecordOfAnApply() {
        const Outcome clean = applyCutAt(0);
        ASSERT_TRUE(clean.finished);
        ASSERT_FALSE(clean.warned);
        ASSERT_TRUE(clean.claimedApplied);
        ASSERT_GT(clean.records, 0u);
        const int records = static_cast<int>(clean.records);
        RecordProperty("records_of_one_apply", records);
        std::chrono::milliseconds longest{};
        for (int cutAt = 1; cutAt <= records + 1; ++cutAt) {
            SCOPED_TRACE(testing::Message() << "cut at record " << cutAt << " of " << records);
            const Outcome cut = applyCutAt(cutAt);
            longest = std::max(longest, cut.took);
            const bool left = cutAt <= records;
            EXPECT_TRUE(cut.finished) << "no hang";
            EXPECT_EQ(cut.warned, left) << "APPLY_FAIL exactly when the controller left";
            EXPECT_EQ(cut.claimedApplied, !left) << "what a controller that left took is not claimed as applied";
            EXPECT_LE(cut.records, static_cast<std::size_t>(cutAt)) << "nothing reaches a controller that left";
            EXPECT_LT(cut.took, 10s);
        }
        RecordProperty("longest_cut_apply_ms", static_cast<int>(longest.count()));
    }
};

}  // namespace mainwindowtest
