#include "devicecontrol/GroupRecords.h"

#include "tests/devicecontrol/IdentityMarks.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace devicecontrol;
using effects::LedProfileSet;

namespace {

constexpr int kRecords = 4;

// Position i's records before the copy: edit copy and applied copy told apart by their main zone's effect.
LedProfileSet recordOf(int position, bool applied) {
    LedProfileSet set;
    effects::ResetProfile(set.selected());
    set.selected().zoneEffects[0] = 0x2000 + position * 2 + (applied ? 1 : 0);
    return set;
}

TEST(GroupRecordsTest, ApplyAndResetHandTheSourceOnToTheOtherMembersOnly) {
    struct Case {
        const char* name;
        const char* marks;  // per position: 'M' group member, '.' identity only, ' ' no block read
        int count;          // devices of the family
        int from;
        GroupCopy what;
        // per position: 'S' the source (its applied copy takes its edit copy), 'T' takes the
        // source into both copies, '.' keeps both copies
        const char* expected;
    };
    // clang-format off
    const Case cases[] = {
        {"a lone device applies to itself",       "....", 4, 1, GroupCopy::WholeSet,        ".S.."},
        {"a non-member leaves the members alone", "M.MM", 4, 1, GroupCopy::WholeSet,        ".S.."},
        {"a group of one",                        ".M..", 4, 1, GroupCopy::WholeSet,        ".S.."},
        {"a group of two",                        "M..M", 4, 0, GroupCopy::WholeSet,        "S..T"},
        {"a group of three from its last member", "MM.M", 4, 3, GroupCopy::WholeSet,        "TT.S"},
        {"a reset hands on the profile",          "MM.M", 4, 1, GroupCopy::SelectedProfile, "TS.T"},
        {"a reset of a non-member",               "M.M.", 4, 3, GroupCopy::SelectedProfile, "...S"},
        {"members beyond the family's count",     "MMMM", 2, 0, GroupCopy::WholeSet,        "ST.."},
        {"positions without a block",             "MM  ", 4, 0, GroupCopy::WholeSet,        "ST.."},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IdentityTable table = devicecontroltest::identityTableOf(c.marks);
        std::array<LedProfileSet, kRecords> edited, applied;
        for (int i = 0; i < kRecords; ++i) {
            edited[i] = recordOf(i, false);
            applied[i] = recordOf(i, true);
        }
        // The source differs from the rest in its whole-set fields too.
        edited[c.from].chromaSync = 1;
        const LedProfileSet source = edited[c.from];

        CopyToGroup(edited, applied, table, c.count, c.from, c.what);

        for (int i = 0; i < kRecords; ++i) {
            SCOPED_TRACE(i);
            const char expected = c.expected[i];
            if (expected == '.') {
                EXPECT_EQ(edited[i], recordOf(i, false));
                EXPECT_EQ(applied[i], recordOf(i, true));
                continue;
            }
            EXPECT_EQ(applied[i].selected(), source.selected());
            EXPECT_EQ(applied[i].chromaSync, c.what == GroupCopy::WholeSet ? 1 : 0);
            if (expected == 'S') {
                EXPECT_EQ(edited[i], source);
            } else {
                EXPECT_EQ(edited[i].selected(), source.selected());
                EXPECT_EQ(edited[i].chromaSync, c.what == GroupCopy::WholeSet ? 1 : 0);
            }
        }
    }
}

TEST(GroupRecordsTest, ASourceOutsideTheRecordsCopiesNothing) {
    IdentityTable table(2, IdentityBlock{});
    table[0][0] = table[1][0] = kGroupMember;
    std::array<LedProfileSet, 2> edited{recordOf(0, false), recordOf(1, false)};
    std::array<LedProfileSet, 2> applied{recordOf(0, true), recordOf(1, true)};
    CopyToGroup(edited, applied, table, 2, 2, GroupCopy::WholeSet);
    CopyToGroup(edited, applied, table, 2, -1, GroupCopy::WholeSet);
    EXPECT_EQ(edited[1], recordOf(1, false));
    EXPECT_EQ(applied[0], recordOf(0, true));
}

}  // namespace
