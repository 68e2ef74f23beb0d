#pragma once

#include "devicecontrol/Encoding.h"
#include "effects/EffectModel.h"

#include <functional>

namespace devicelink {
class CUSBDriver;
}

// The command sequences the main window and lumenstra-cli run for Apply,
// reset, Zelvor sync, the mirage and Morse saves and the exit, without the
// window around them. They only send commands: the saved profile is the
// profile store's (effects/Profiles.h).
namespace devicecontrol {

// Sends the selected profile's configuration to the device shown on a page:
// the card runs per-zone effects again. Returns the commands that failed.
int UpdatePage(devicelink::CUSBDriver& link, effects::LedProfileSet& set, effects::EditorState& state,
               ChromaHost* chroma = nullptr);

// Apply's commands: the framed whole-configuration write, then the page
// update. `progress` gets 10, the per-effect steps, 90 and 100. Returns how
// many commands failed: nonzero means the controller did not take the whole
// configuration (no reply, an error reply, or it left the bus during the
// write, which ends the write at once), which the window warns about; 0 also
// when the link had no controller. A failed command does not stop the write.
// `chroma`: the page's Chroma bridge, started by the page update when the set follows Chroma.
int ApplyConfiguration(devicelink::CUSBDriver& link, devicelink::Family family, effects::LedProfileSet& set,
                       effects::EditorState& state, const std::function<void(int)>& progress = {},
                       ChromaHost* chroma = nullptr);

// What every controller of the link gets when the program ends after an Apply of profile 0.
void SendExitSequence(devicelink::CUSBDriver& link);

// Resets the profile, then the controller; Zelvor leaves the card to the sync source.
// Both return how many of their commands the controller did not take.
int ResetAll(devicelink::CUSBDriver& link, effects::LedProfile& profile);
int ZelvorSync(devicelink::CUSBDriver& link, effects::LedProfile& profile);

// Marks the mirage block saved, stores it in `applied` and hands the four
// frequencies (2500, red, green, blue) to `setPwmFrequencies` between the
// controller's opening and closing commands. The caller saves the block with
// the profile store (effects::SaveMirageBlock).
void SaveMirage(devicelink::CUSBDriver& link, effects::LedProfile& profile, effects::LedProfile& applied,
                const std::function<void(const std::array<std::uint16_t, 4>&)>& setPwmFrequencies);

// The Morse save: the three stored texts into the controller's blocks 2 to 7
// under control mode 3, and into the applied copy.
int SaveMorseTexts(devicelink::CUSBDriver& link, const effects::LedProfile& profile, effects::LedProfile& applied);

}  // namespace devicecontrol
