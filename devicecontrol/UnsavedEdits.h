#pragma once

#include "devicecontrol/DeviceIdentity.h"
#include "effects/EffectModel.h"

#include <functional>
#include <span>
#include <string>

// What the window names before edits that were never applied are dropped.
namespace devicecontrol {

// The device's profiles differ between its edit copy and its applied copy;
// the selected profile number and the Chroma flag do not count.
bool HasUnsavedEdits(const effects::LedProfileSet& edited, const effects::LedProfileSet& applied);

// The titles of the devices from `first` to `last` with unsaved edits, in
// position order and without separator, a group member's followed by "... ";
// ", " ends a text that names any. `titleOf` gives a position's title.
std::string UnsavedEditsText(std::span<const effects::LedProfileSet> edited,
                             std::span<const effects::LedProfileSet> applied, const IdentityTable& table, int first,
                             int last, const std::function<std::string(int)>& titleOf);

}  // namespace devicecontrol
