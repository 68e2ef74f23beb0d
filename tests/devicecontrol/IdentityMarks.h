#pragma once

#include "devicecontrol/DeviceIdentity.h"

#include <string_view>

namespace devicecontroltest {

// An identity table written as one mark per position: 'M' a group member,
// '.' an identity alone; the table ends at the first blank (blocks never read).
inline devicecontrol::IdentityTable identityTableOf(std::string_view marks) {
    devicecontrol::IdentityTable table;
    for (const char mark : marks) {
        if (mark == ' ') break;
        devicecontrol::IdentityBlock block{};
        block[0] = mark == 'M' ? devicecontrol::kGroupMember : devicecontrol::kIdentityPresent;
        table.push_back(block);
    }
    return table;
}

}  // namespace devicecontroltest
