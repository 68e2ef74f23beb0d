#include "devicecontrol/UnsavedEdits.h"

#include "tests/devicecontrol/IdentityMarks.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace devicecontrol;
using effects::LedProfileSet;

namespace {

TEST(UnsavedEditsTest, TheTextNamesTheEditedDevicesAndMarksGroupMembers) {
    struct Case {
        const char* name;
        const char* marks;  // identity blocks read: 'M' group member, '.' identity only
        const char* edits;  // per position: 'e' profile edited, 'c' only the Chroma flag and profile number, '.' none
        int first, last;
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {"nothing edited",                      "...", "...", 0, 2, ""},
        {"one device",                          "...", ".e.", 0, 2, "Card 2, "},
        {"two devices, no separator",           "...", "e.e", 0, 2, "Card 1Card 3, "},
        {"a group member",                      "M.M", "e.e", 0, 2, "Card 1... Card 3... , "},
        {"the flag and number are no edit",     "...", "c.c", 0, 2, ""},
        {"only the devices asked about",        "...", "eee", 1, 1, "Card 2, "},
        {"a device not read is no member",      "M",   ".e.", 0, 2, "Card 2, "},
        {"before the first position",           "...", "e..", -1, 0, "Card 1, "},
        {"beyond the records",                  "...", "..e", 2, 9, "Card 3, "},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IdentityTable table = devicecontroltest::identityTableOf(c.marks);
        std::array<LedProfileSet, 3> edited{}, applied{};
        for (std::size_t i = 0; i < edited.size(); ++i) {
            if (c.edits[i] == 'e') edited[i].selected().zelvor = 1;
            if (c.edits[i] == 'c') {
                edited[i].chromaSync = 1;
                edited[i].selectedProfile = 1;
            }
        }
        const std::string text = UnsavedEditsText(edited, applied, table, c.first, c.last,
                                                  [](int position) { return "Card " + std::to_string(position + 1); });
        EXPECT_EQ(text, c.text);
        for (std::size_t i = 0; i < edited.size(); ++i)
            EXPECT_EQ(HasUnsavedEdits(edited[i], applied[i]), c.edits[i] == 'e') << i;
    }
}

}  // namespace
