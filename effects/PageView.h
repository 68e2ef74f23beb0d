#pragma once

#include "effects/EffectModel.h"

#include <optional>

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
};

// `zone` 0 to 2; `swatch` is the colour an effect without one of its own keeps showing.
PageControls ViewOfPage(const LedProfile& profile, const EditorState& state, int zone, Colour swatch);

// The colour the applied copy holds for what the page edits, back into the
// edit copy: the zone's effect while the card runs per-zone effects, else the
// card-wide effect's first colour (static, breathe and rotate).
void RestoreOldColour(LedProfile& edited, const LedProfile& applied, EditorState& state, int zone);

}  // namespace effects
