#pragma once

#include "devicecontrol/DeviceIdentity.h"
#include "effects/EffectModel.h"

#include <span>

// The records the members of a group share: what one member's Apply or reset
// hands on to the others.
namespace devicecontrol {

// What is handed on: Apply hands on the whole set (the selected profile
// number and the Chroma flag too), a reset only the profile it read back.
enum class GroupCopy { WholeSet, SelectedProfile };

// The edit copy of the device at `from` becomes its applied copy and, when
// the device is a group member, the edit and applied copy of every other
// member among the family's first `count` devices. `edited` and `applied` hold
// the family's records by position; non-members keep theirs.
void CopyToGroup(std::span<effects::LedProfileSet> edited, std::span<effects::LedProfileSet> applied,
                 const IdentityTable& table, int count, int from, GroupCopy what);

}  // namespace devicecontrol
