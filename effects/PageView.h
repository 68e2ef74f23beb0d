#pragma once

#include "effects/EffectModel.h"

#include <array>
#include <optional>
#include <string>

// What the effect editor page shows for its zone and the effect that zone
// runs: which controls are there, which take input, and their values. The
// page's widgets only show what these return, so the rules are tested
// without a window.
namespace effects {

struct PageControls {
    bool zoneControls = false;  // colour, speed and brightness controls: the main and fan zones
    // The random/fixed switch: "random" shows while the effect picks its colours.
    bool randomShown = false;
    bool fixedShown = false;
    bool fixedEnabled = false;
    bool colourEnabled = false;  // the plane, the hue bar, the swatch and the channels
    bool speedEnabled = false;
    int speed = 0;
    bool brightnessEnabled = false;
    int brightness = 0;
    std::optional<Colour> colour;  // the effect's colour, when it has one
    bool rotationShown = false;    // the two rotation buttons: direction 0 and direction 1
    int direction = 0;
    bool layersShown = false;  // the L1/L2 pair
    bool firstLayer = false;   // L1 checked
    bool morseShown = false;   // the Morse controls stand where the rotation controls do not
    bool morseEnabled = false;
    // The selected Morse text and its code; empty: the fields show the skin's placeholders.
    std::string morseText;
    std::string morseCode;
};

// `zone` 0 to 2; `swatch` is the colour an effect without one of its own keeps showing.
PageControls ViewOfPage(const LedProfile& profile, const EditorState& state, int zone, Colour swatch);

// What a zone change shows and hides before the zone's effect is looked at.
struct ZoneView {
    bool mainControls = false;    // colour, speed, brightness and the random switch: the main zone's
    bool mirageControls = false;  // presets, frequencies, reset and save: the fan zone's
    bool mainMenu = false;        // false: the main zone's effect buttons are hidden
    bool zoneMenu = false;        // false: the fan zone's effect buttons and the light-off button are hidden
    bool preview = false;         // the zone change selects the mode and previews: the logo zone sends nothing
};

ZoneView ViewOfZone(int zone);

// One effect button of a menu.
struct MenuEntry {
    bool shown = false;
    std::optional<bool> pressed;  // nothing: the button keeps how it is drawn
};

// The effect menus of the current zone and the button that turns the lights on again.
struct MenuView {
    std::array<MenuEntry, kMainMenu.size()> main;  // BUTTON_MENU_1 to 8 and BUTTON_LIGHT_ON
    std::array<MenuEntry, kZoneMenu.size()> zone;  // BUTTON_FAN_EFF_1 to 4
    bool lightOffShown = false;                    // BUTTON_LIGHT_OFF
};

// While the card runs per-zone effects, the zone's menu draws its effect
// pressed ("off" while Zelvor sync holds the card). The main menu steps
// aside for the open default panel; the fan zone offers only its light-off
// button; the logo zone shows no menu.
MenuView ViewOfMenus(const LedProfile& profile, const EditorState& state, int zone, bool defaultPanelOpen);

// The fan zone's mirage controls.
struct MirageView {
    int checked = 0;                                // the radio button drawn checked: presets 0 to 2, 3 for off
    std::optional<int> preset;                      // the preset running, which "mirage on again" returns to
    bool offShown = false;                          // BUTTON_MIRAGE_OFF, and the "mirage off" caption
    bool onShown = false;                           // BUTTON_MIRAGE_ON
    bool enabled = false;                           // every mirage control: not while Zelvor sync holds the card
    bool frequenciesEnabled = false;                // the preset's fields and sliders
    std::optional<std::array<int, 3>> frequencies;  // the preset's red, green and blue, while one runs
};

MirageView ViewOfMirage(const LedProfile& profile, int zone);

// The picture behind the page's controls.
enum class PageBackground { Normal, Rotate, Fan, Logo };

// `profile` is null before the page has its records.
PageBackground BackgroundOfPage(const LedProfile* profile, const EditorState& state, int zone);

// The colour the old-colour swatch shows: the applied copy's colour of the effect being edited.
Colour OldColourOf(const LedProfile& edited, const LedProfile& applied, const EditorState& state, int zone);

// The colour the applied copy holds for what the page edits, back into the
// edit copy: the zone's effect while the card runs per-zone effects, else the
// card-wide effect's first colour (static, breathe and rotate).
void RestoreOldColour(LedProfile& edited, const LedProfile& applied, EditorState& state, int zone);

}  // namespace effects
