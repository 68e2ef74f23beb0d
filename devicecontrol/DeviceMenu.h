#pragma once

#include "devicecontrol/DeviceIdentity.h"

#include <vector>

// What the device list of one family shows: its button, its menu's items and
// which of them stand out. The window fills the titles and the skin's records in.
namespace devicecontrol {

struct DeviceMenuState {
    int count = 0;               // devices of the family
    int otherCount = 0;          // devices of the other family
    bool currentFamily = false;  // the family of the current device
    int menuSelection = 0;       // the item the menu has selected now
    int lastDevice = 0;          // the family's device last made current
    int rows = 0;                // visible rows the skin gives the menu alone
    int wideRows = 0;            // ... and beside the other family's menu
};

struct DeviceMenuItem {
    bool member = false;       // its check box is ticked
    bool highlighted = false;  // the current device and, when it is a member, its whole group
};

struct DeviceMenuView {
    bool shown = false;       // the button and the menu: the family has a device
    bool marked = false;      // the button stands out: the current family
    bool wideLayout = false;  // both families have devices: the second layout of the skin
    int visibleRows = 1;
    int selection = 0;                  // the item selected, kept within the devices
    std::vector<DeviceMenuItem> items;  // by position
    bool allMembers = false;            // the button's check box: every device is a group member
    bool selectDevice = false;          // the selection is not the family's last device: select it
};

DeviceMenuView ViewOfDeviceMenu(const IdentityTable& table, const DeviceMenuState& state);

}  // namespace devicecontrol
