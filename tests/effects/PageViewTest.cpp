#include "effects/PageView.h"

#include <gtest/gtest.h>

#include <functional>

using namespace effects;

namespace {

LedProfile defaultProfile() {
    LedProfile profile;
    ResetProfile(profile);
    return profile;
}

struct ViewCase {
    const char* name;
    int zone;
    std::int32_t effect;
    std::function<void(LedProfile&)> edit;  // the state beyond the effect
    // what the page must show
    bool zoneControls, randomShown, fixedShown, fixedEnabled, colourEnabled, speedEnabled, brightnessEnabled;
    bool hasColour, rotationShown, layersShown, morseShown, morseEnabled;
};

const auto noEdit = [](LedProfile&) {};

TEST(PageViewTest, EachZoneAndEffectShowsItsControls) {
    // clang-format off
    const ViewCase cases[] = {
        // name                          zone effect           edit  zone  rand  fixed fixE  col   spd   bri   hasC  rot   lay   mShow mOn
        {"static in the main zone",      0, EFFECT_STATIC,   noEdit, true, false, true, false, true, false, true, true, false, false, true, false},
        {"breathe with fixed colour",    0, EFFECT_MODE_01,  noEdit, true, false, true, true,  true, true,  true, true, false, false, true, false},
        {"breathe with random colours",  0, EFFECT_MODE_01,
         [](LedProfile& p) { p.multiLayer.setByte(170, 1); },            true, true,  false, true,  false, true, true, true, false, false, true, false},
        {"flow has no colour",           0, EFFECT_MODE_07,  noEdit, true, false, true, false, false, true, true, false, false, false, true, false},
        {"rotate shows the rotation",    0, EFFECT_MODE_0A,  noEdit, true, false, true, true,  true, true,  true, true, true,  false, false, false},
        {"dual shows rotation and layers", 0, EFFECT_MODE_09, noEdit, true, false, true, true,  true, true,  true, true, true,  true,  false, false},
        {"morse hides its speed",        0, EFFECT_MORSE,    noEdit, true, false, true, true,  true, false, true, true, false, false, true, true},
        {"lights off",                   0, EFFECT_LIGHT_OFF, noEdit, true, false, true, false, false, false, false, false, false, false, true, false},
        {"fan zone rainbow",             1, EFFECT_MODE_02,  noEdit, true, false, false, false, false, true, true, false, false, false, false, false},
        {"fan zone static",              1, EFFECT_STATIC,   noEdit, true, false, false, false, true, false, true, true, false, false, false, false},
        {"logo zone shows none",         2, EFFECT_MODE_01,  noEdit, false, false, false, false, false, false, false, false, false, false, false, false},
    };
    // clang-format on
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.name);
        LedProfile profile = defaultProfile();
        EditorState state;
        state.cardEffect = EFFECT_MULTI;
        state.currentZone = c.zone;
        SelectZoneEffect(profile, state, c.effect);
        c.edit(profile);
        const PageControls view = ViewOfPage(profile, state, c.zone, 0x00ABCDEF);
        EXPECT_EQ(view.zoneControls, c.zoneControls);
        EXPECT_EQ(view.randomShown, c.randomShown);
        EXPECT_EQ(view.fixedShown, c.fixedShown);
        EXPECT_EQ(view.fixedEnabled, c.fixedEnabled);
        EXPECT_EQ(view.colourEnabled, c.colourEnabled);
        EXPECT_EQ(view.speedEnabled, c.speedEnabled);
        EXPECT_EQ(view.brightnessEnabled, c.brightnessEnabled);
        EXPECT_EQ(view.colour.has_value(), c.hasColour);
        EXPECT_EQ(view.rotationShown, c.rotationShown);
        EXPECT_EQ(view.layersShown, c.layersShown);
        EXPECT_EQ(view.morseShown, c.morseShown);
        EXPECT_EQ(view.morseEnabled, c.morseEnabled);
    }
}

TEST(PageViewTest, ValuesComeFromTheZonesLayer) {
    LedProfile profile = defaultProfile();
    EditorState state;
    state.cardEffect = EFFECT_MULTI;
    state.currentZone = 0;
    SelectZoneEffect(profile, state, EFFECT_MODE_0A);
    profile.multiLayer.setByte(84, 3);  // speed
    profile.multiLayer.setByte(85, 1);  // brightness
    profile.multiLayer.setByte(87, 1);  // direction
    profile.multiLayer.setByte(73, 1);  // the first colour is edited
    profile.multiLayer.setColour(76, 0x112233);
    const PageControls view = ViewOfPage(profile, state, 0, 0);
    EXPECT_EQ(view.speed, 3);
    EXPECT_EQ(view.brightness, 1);
    EXPECT_EQ(view.direction, 1);
    EXPECT_EQ(view.colour, Colour{0x112233});
}

TEST(PageViewTest, RestoringTheOldColourTakesTheAppliedCopysColour) {
    struct Case {
        const char* name;
        std::int32_t cardEffect;  // EFFECT_MULTI: per-zone effects
        std::int32_t zoneEffect;
        std::size_t offset;  // where the colour lives
        bool restored;
    };
    const Case cases[] = {
        {"static in the main zone", EFFECT_MULTI, EFFECT_STATIC, 48, true},
        {"breathe in the main zone", EFFECT_MULTI, EFFECT_MODE_01, 164, true},
        {"card-wide static", EFFECT_STATIC, EFFECT_STATIC, 48, true},
        {"card-wide rotate", EFFECT_MODE_0A, EFFECT_STATIC, 76, true},
        {"card-wide mode 10 keeps its colour", EFFECT_MODE_10, EFFECT_STATIC, 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LedProfile applied = defaultProfile();
        EditorState state;
        state.cardEffect = EFFECT_MULTI;
        state.currentZone = 0;
        SelectZoneEffect(applied, state, c.zoneEffect);
        state.cardEffect = c.cardEffect;
        applied.multiLayer.setColour(c.offset, 0x445566);
        applied.baseLayer.setColour(c.offset, 0x445566);
        if (c.offset == 76) applied.baseLayer.setByte(73, 1);
        LedProfile edited = applied;
        edited.multiLayer.setColour(c.offset, 0x010101);
        edited.baseLayer.setColour(c.offset, 0x010101);
        RestoreOldColour(edited, applied, state, 0);
        const EffectLayer& layer = c.cardEffect == EFFECT_MULTI ? edited.multiLayer : edited.baseLayer;
        EXPECT_EQ(layer.colour(c.offset), c.restored ? Colour{0x445566} : Colour{0x010101});
    }
}

}  // namespace
