#include "devicecontrol/DeviceMenu.h"

#include "tests/devicecontrol/IdentityMarks.h"

#include <gtest/gtest.h>

#include <string>

using namespace devicecontrol;

namespace {

TEST(DeviceMenuTest, TheListShowsTheFamilysDevicesTheirGroupAndTheSelection) {
    struct Case {
        const char* name;
        const char* marks;  // identity blocks read: 'M' group member, '.' identity only
        int count, otherCount;
        bool currentFamily;
        int menuSelection, lastDevice;
        // what the list shows
        bool shown, wideLayout;
        int visibleRows, selection;
        const char* members;      // per item: '1' ticked
        const char* highlighted;  // per item: '1' stands out
        bool allMembers, selectDevice;
    };
    // The skin gives 4 rows to a menu alone and 3 beside the other family's.
    // clang-format off
    const Case cases[] = {
        {"one device",                          ".",    1, 0, true,  0, 0, true,  false, 1, 0, "0",    "1",    false, false},
        {"both families: the second layout",    "..",   2, 1, true,  1, 1, true,  true,  2, 1, "00",   "01",   false, false},
        {"many devices fill the skin's rows",   "......", 6, 0, true, 2, 2, true, false, 4, 2, "000000", "001000", false, false},
        {"many beside the other family",        "....", 4, 1, false, 0, 0, true,  true,  3, 0, "0000", "0000", false, false},
        {"no device hides the list",            "",     0, 2, false, 0, 0, false, false, 1, 0, "",     "",     false, false},
        {"a device that left moves the selection", "..", 2, 0, true, 3, 3, true, false, 2, 1, "00",   "01",   false, true},
        {"nothing selected yet",                "..",   2, 0, true, -1, 0, true,  false, 2, 0, "00",   "10",   false, false},
        {"a member selects its whole group",    "MM.",  3, 0, true,  0, 0, true,  false, 3, 0, "110",  "110",  false, false},
        {"a non-member stands alone",           "M.M",  3, 0, true,  1, 1, true,  false, 3, 1, "101",  "010",  false, false},
        {"the other family stands out nowhere", "MM.",  3, 1, false, 0, 0, true,  true,  3, 0, "110",  "000",  false, false},
        {"every device a member ticks the box", "MMM",  3, 0, true,  2, 2, true,  false, 3, 2, "111",  "111",  true,  false},
        {"a device not read yet is no member",  "MM",   3, 0, true,  0, 0, true,  false, 3, 0, "110",  "110",  false, false},
        {"a menu choice not yet current",       "...",  3, 0, true,  2, 0, true,  false, 3, 2, "000",  "001",  false, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IdentityTable table = devicecontroltest::identityTableOf(c.marks);
        DeviceMenuState state;
        state.count = c.count;
        state.otherCount = c.otherCount;
        state.currentFamily = c.currentFamily;
        state.menuSelection = c.menuSelection;
        state.lastDevice = c.lastDevice;
        state.rows = 4;
        state.wideRows = 3;
        const DeviceMenuView view = ViewOfDeviceMenu(table, state);
        EXPECT_EQ(view.shown, c.shown);
        EXPECT_EQ(view.marked, c.currentFamily);
        EXPECT_EQ(view.wideLayout, c.wideLayout);
        EXPECT_EQ(view.visibleRows, c.visibleRows);
        EXPECT_EQ(view.selection, c.selection);
        std::string members, highlighted;
        for (const DeviceMenuItem& item : view.items) {
            members += item.member ? '1' : '0';
            highlighted += item.highlighted ? '1' : '0';
        }
        EXPECT_EQ(members, c.members);
        EXPECT_EQ(highlighted, c.highlighted);
        EXPECT_EQ(view.allMembers, c.allMembers);
        EXPECT_EQ(view.selectDevice, c.selectDevice);
    }
}

}  // namespace
