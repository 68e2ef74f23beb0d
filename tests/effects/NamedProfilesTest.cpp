#include "effects/NamedProfiles.h"
#include "platform/SingleInstance.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace effects;

namespace {

class NamedProfilesTest : public testsupport::IsolatedTest {
protected:
    std::string folder = home.path("data/");
    void SetUp() override { std::filesystem::create_directories(folder); }
};

LedProfile eveningProfile() {
    LedProfile profile;
    ResetProfile(profile);
    profile.zoneEffects = {EFFECT_MODE_01, EFFECT_STATIC, EFFECT_LIGHT_OFF};
    profile.multiLayer.setColour(EffectLayer::kDirectColours, 0x123456);
    return profile;
}

TEST_F(NamedProfilesTest, ASavedProfileIsListedLoadedAndDeletedByName) {
    EXPECT_TRUE(NamedProfiles(folder).empty());
    EXPECT_EQ(SaveNamedProfile(folder, "evening", eveningProfile()), "");
    LedProfile other = eveningProfile();
    other.zoneEffects[ZONE_MAIN] = EFFECT_MODE_02;
    EXPECT_EQ(SaveNamedProfile(folder, "Abend mit Ü", other), "");
    // An export file the editor's import reads, named after the profile.
    EXPECT_TRUE(IsProfileFile(folder + "Named profiles/evening.KV6"));
    EXPECT_EQ(NamedProfiles(folder), (std::vector<std::string>{"Abend mit Ü", "evening"}));

    LedProfile loaded;
    ResetProfile(loaded);
    EXPECT_EQ(LoadNamedProfile(folder, "evening", loaded), "");
    EXPECT_EQ(loaded.zoneEffects, eveningProfile().zoneEffects);
    EXPECT_EQ(loaded.multiLayer.colour(EffectLayer::kDirectColours), 0x123456u);
    EXPECT_EQ(loaded.name, u"evening");
    // The saved profile is another file, untouched.
    EXPECT_FALSE(std::filesystem::exists(ProfileFilePath(folder, 0)));

    EXPECT_EQ(DeleteNamedProfile(folder, "evening"), "");
    EXPECT_EQ(NamedProfiles(folder), (std::vector<std::string>{"Abend mit Ü"}));
    EXPECT_NE(LoadNamedProfile(folder, "evening", loaded), "");
    EXPECT_NE(DeleteNamedProfile(folder, "evening"), "");
}

TEST_F(NamedProfilesTest, NamesThatAreNoFileNameOfTheirOwnAreRefused) {
    const struct {
        std::string name;
        bool valid;
    } cases[] = {
        {"evening", true},
        {"with space", true},
        {std::string(100, 'n'), true},
        {"", false},
        {std::string(101, 'n'), false},
        {"../escape", false},
        {"a/b", false},
        {".hidden", false},
        {"tab\there", false},
        {std::string("nul\0x", 5), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsProfileName(c.name), c.valid) << c.name;
        EXPECT_EQ(SaveNamedProfile(folder, c.name, eveningProfile()).empty(), c.valid) << c.name;
    }
    // Only the valid ones became files, all inside the folder.
    EXPECT_EQ(NamedProfiles(folder).size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(folder + "escape.KV6"));
}

TEST_F(NamedProfilesTest, AHeldLockLeavesTheFilesAlone) {
    ASSERT_EQ(SaveNamedProfile(folder, "evening", eveningProfile()), "");
    platform::SingleInstanceLock other;
    ASSERT_EQ(other.acquireFile(ProfileLockPath(folder), std::chrono::milliseconds(0)),
              platform::SingleInstanceLock::Result::Acquired);
    LedProfile changed = eveningProfile();
    changed.zoneEffects[ZONE_MAIN] = EFFECT_MODE_02;
    EXPECT_NE(SaveNamedProfile(folder, "evening", changed, std::chrono::milliseconds(0)), "");
    EXPECT_NE(DeleteNamedProfile(folder, "evening", std::chrono::milliseconds(0)), "");
    other.release();
    LedProfile loaded;
    ResetProfile(loaded);
    EXPECT_EQ(LoadNamedProfile(folder, "evening", loaded, std::chrono::milliseconds(0)), "");
    EXPECT_EQ(loaded.zoneEffects[ZONE_MAIN], EFFECT_MODE_01);
}

}  // namespace
