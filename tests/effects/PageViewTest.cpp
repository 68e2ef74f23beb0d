#include "effects/PageView.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

using namespace effects;

namespace {

LedProfile defaultProfile() {
    LedProfile profile;
    ResetProfile(profile);
    return profile;
}

// The page in `zone` with the card on per-zone effects, after choosing `effect` there.
void chooseInZone(LedProfile& profile, EditorState& state, int zone, std::int32_t effect) {
    state.cardEffect = EFFECT_MULTI;
    state.currentZone = zone;
    SelectZoneEffect(profile, state, effect);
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
        chooseInZone(profile, state, c.zone, c.effect);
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
    chooseInZone(profile, state, ZONE_MAIN, EFFECT_MODE_0A);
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

TEST(PageViewTest, TheMorseFieldsShowTheSelectedTextAndItsCode) {
    LedProfile profile = defaultProfile();
    profile.morseTexts = {u"", u"SOS", u"caf\u00e9"};
    EditorState state;
    state.cardEffect = EFFECT_MULTI;
    struct Case {
        int selected;
        const char* text;
        const char* code;  // empty: the skin's placeholders
    };
    const Case cases[] = {{0, "", ""}, {1, "SOS", "... --- ... "}, {2, "caf\xc3\xa9", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        profile.selectedMorse = c.selected;
        const PageControls view = ViewOfPage(profile, state, ZONE_MAIN, 0);
        EXPECT_EQ(view.morseText, c.text);
        if (c.code)
            EXPECT_EQ(view.morseCode, c.code);
        else
            EXPECT_NE(view.morseCode.find('#'), std::string::npos);  // a letter without a code
    }
}

TEST(PageViewTest, AZoneChangeShowsTheZonesControlGroups) {
    struct Case {
        int zone;
        bool mainControls, mirageControls, mainMenu, zoneMenu, preview;
    };
    const Case cases[] = {
        {ZONE_MAIN, true, false, true, true, true},
        {ZONE_FAN, false, true, false, true, true},
        {ZONE_LOGO, false, false, false, false, false},  // no effect buttons, no preview
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        const ZoneView view = ViewOfZone(c.zone);
        EXPECT_EQ(view.mainControls, c.mainControls);
        EXPECT_EQ(view.mirageControls, c.mirageControls);
        EXPECT_EQ(view.mainMenu, c.mainMenu);
        EXPECT_EQ(view.zoneMenu, c.zoneMenu);
        EXPECT_EQ(view.preview, c.preview);
    }
}

// One flag per button, in menu order: '1' shown, '0' hidden.
template <std::size_t N>
std::string shownFlags(const std::array<MenuEntry, N>& entries) {
    std::string flags;
    for (const MenuEntry& entry : entries) flags += entry.shown ? '1' : '0';
    return flags;
}

// One mark per button: 'p' drawn pressed, '-' drawn released, '.' left as it is.
template <std::size_t N>
std::string pressedMarks(const std::array<MenuEntry, N>& entries) {
    std::string marks;
    for (const MenuEntry& entry : entries) marks += !entry.pressed ? '.' : *entry.pressed ? 'p' : '-';
    return marks;
}

TEST(PageViewTest, TheEffectMenusShowTheZonesChoicesAndPressItsEffect) {
    struct Case {
        const char* name;
        int zone;
        std::int32_t effect;
        bool zelvor, panelOpen, perZone;  // perZone: the card runs per-zone effects
        // main menu: static, flow, rotate, dual, twin, Morse, rainbow, breathe, lights on;
        // zone menu: static, rainbow, breathe, off
        const char *mainShown, *mainPressed, *zoneShown, *zonePressed;
        bool lightOff;
    };
    // clang-format off
    const Case cases[] = {
        {"main zone static",                0, EFFECT_STATIC,    false, false, true,  "111111111", "p--------", "0000", "....", false},
        {"main zone breathe",               0, EFFECT_MODE_01,   false, false, true,  "111111111", "-------p-", "0000", "....", false},
        {"main zone lights off",            0, EFFECT_LIGHT_OFF, false, false, true,  "111111110", "--------p", "0000", "....", true},
        {"Zelvor presses off, hides lights on again",
                                            0, EFFECT_STATIC,    true,  false, true,  "111111111", "--------p", "0000", "....", false},
        {"Zelvor with the lights off",      0, EFFECT_LIGHT_OFF, true,  false, true,  "111111111", "--------p", "0000", "....", false},
        {"the open panel hides the menu",   0, EFFECT_LIGHT_OFF, false, true,  true,  "000000000", "--------p", "0000", "....", false},
        {"a card-wide effect presses none", 0, EFFECT_STATIC,    false, false, false, "111111111", ".........", "0000", "....", false},
        {"fan zone offers its off button",  1, EFFECT_MODE_02,   false, false, true,  "000000000", ".........", "0001", "-p--", false},
        {"fan zone lights off",             1, EFFECT_LIGHT_OFF, false, false, true,  "000000000", ".........", "0000", "---p", true},
        {"fan zone under Zelvor",           1, EFFECT_LIGHT_OFF, true,  false, true,  "000000000", ".........", "0001", "---p", false},
        {"the panel is the main zone's",    1, EFFECT_STATIC,    false, true,  true,  "000000000", ".........", "0001", "p---", false},
        {"logo zone shows no menu",         2, EFFECT_MODE_01,   false, false, true,  "000000000", ".........", "0000", "--p-", false},
        {"logo zone lights off",            2, EFFECT_LIGHT_OFF, false, false, true,  "000000000", ".........", "0000", "---p", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LedProfile profile = defaultProfile();
        EditorState state;
        chooseInZone(profile, state, c.zone, c.effect);
        profile.zelvor = c.zelvor ? 1 : 0;
        if (!c.perZone) state.cardEffect = EFFECT_STATIC;
        const MenuView view = ViewOfMenus(profile, state, c.zone, c.panelOpen);
        EXPECT_EQ(shownFlags(view.main), c.mainShown);
        EXPECT_EQ(pressedMarks(view.main), c.mainPressed);
        EXPECT_EQ(shownFlags(view.zone), c.zoneShown);
        EXPECT_EQ(pressedMarks(view.zone), c.zonePressed);
        EXPECT_EQ(view.lightOffShown, c.lightOff);
    }
}

TEST(PageViewTest, TheMirageControlsFollowTheSelectionAndZelvor) {
    struct Case {
        const char* name;
        int zone, selection;
        bool zelvor;
        int checked;
        std::optional<int> preset;
        bool offShown, onShown, enabled, frequenciesEnabled, frequencies;
    };
    // clang-format off
    const Case cases[] = {
        {"a preset runs",                1, 1, false, 1, 1,            false, true,  true,  true,  true},
        {"mirage off",                   1, 3, false, 3, std::nullopt, true,  false, true,  false, false},
        {"Zelvor locks a running preset", 1, 2, true, 2, 2,            false, true,  false, false, true},
        {"Zelvor with mirage off",       1, 3, true,  3, std::nullopt, true,  false, false, false, false},
        {"outside the fan zone",         0, 3, false, 3, std::nullopt, false, false, true,  false, false},
        {"a selection beyond off",       1, 5, false, 3, std::nullopt, false, true,  true,  false, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LedProfile profile = defaultProfile();
        profile.mirage.setSelection(c.selection);
        const auto hertz = [](int channel, int preset) { return 300 + 100 * preset + 10 * channel; };
        for (int preset = 0; preset < 3; ++preset)
            for (int channel = 0; channel < 3; ++channel)
                profile.mirage.setFrequency(channel, preset, static_cast<std::uint16_t>(hertz(channel, preset)));
        profile.zelvor = c.zelvor ? 1 : 0;
        const MirageView view = ViewOfMirage(profile, c.zone);
        EXPECT_EQ(view.checked, c.checked);
        EXPECT_EQ(view.preset, c.preset);
        EXPECT_EQ(view.offShown, c.offShown);
        EXPECT_EQ(view.onShown, c.onShown);
        EXPECT_EQ(view.enabled, c.enabled);
        EXPECT_EQ(view.frequenciesEnabled, c.frequenciesEnabled);
        ASSERT_EQ(view.frequencies.has_value(), c.frequencies);
        if (c.frequencies) {
            EXPECT_EQ(*view.frequencies,
                      (std::array<int, 3>{hertz(0, c.selection), hertz(1, c.selection), hertz(2, c.selection)}));
        }
    }
}

TEST(PageViewTest, ThePageBackgroundFollowsTheZoneAndTheRotatingEffects) {
    struct Case {
        const char* name;
        int zone;
        std::int32_t mainEffect;
        bool records;
        PageBackground background;
    };
    const Case cases[] = {
        {"main zone static", 0, EFFECT_STATIC, true, PageBackground::Normal},
        {"main zone rotate", 0, EFFECT_MODE_0A, true, PageBackground::Rotate},
        {"main zone dual", 0, EFFECT_MODE_09, true, PageBackground::Rotate},
        {"flow turns by flags, not buttons", 0, EFFECT_MODE_07, true, PageBackground::Normal},
        {"before the records arrive", 0, EFFECT_MODE_0A, false, PageBackground::Normal},
        {"fan zone over a rotating main zone", 1, EFFECT_MODE_0A, true, PageBackground::Fan},
        {"logo zone", 2, EFFECT_STATIC, true, PageBackground::Logo},
        {"before the first zone", -1, EFFECT_MODE_0A, true, PageBackground::Normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LedProfile profile = defaultProfile();
        EditorState state;
        chooseInZone(profile, state, ZONE_MAIN, c.mainEffect);
        state.currentZone = c.zone;
        EXPECT_EQ(BackgroundOfPage(c.records ? &profile : nullptr, state, c.zone), c.background);
    }
}

TEST(PageViewTest, TheOldColourSwatchShowsTheAppliedColourOfTheEditedEffect) {
    LedProfile applied = defaultProfile();
    EditorState state;
    chooseInZone(applied, state, ZONE_MAIN, EFFECT_STATIC);
    applied.multiLayer.setColour(48, 0x445566);   // static
    applied.multiLayer.setColour(164, 0x778899);  // breathe
    LedProfile edited = applied;
    SelectZoneEffect(edited, state, EFFECT_MODE_01);  // edited, not yet applied
    edited.multiLayer.setColour(164, 0x010101);
    EXPECT_EQ(OldColourOf(edited, applied, state, ZONE_MAIN), Colour{0x778899});
    EXPECT_EQ(OldColourOf(applied, applied, state, ZONE_MAIN), Colour{0x445566});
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
        chooseInZone(applied, state, ZONE_MAIN, c.zoneEffect);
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
