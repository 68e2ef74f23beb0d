#include "devicecontrol/DeviceMenu.h"

#include <algorithm>

namespace devicecontrol {

DeviceMenuView ViewOfDeviceMenu(const IdentityTable& table, const DeviceMenuState& state) {
    DeviceMenuView view;
    const int count = std::max(state.count, 0);
    view.shown = count >= 1;
    view.marked = state.currentFamily;
    view.wideLayout = count > 0 && state.otherCount > 0;
    view.visibleRows = std::min(view.wideLayout ? state.wideRows : state.rows, std::max(count, 1));
    // A device that left takes the selection down to the last one there is.
    view.selection = std::max(std::min(state.menuSelection, count - 1), 0);
    const auto member = [&](int position) {
        return position >= 0 && static_cast<std::size_t>(position) < table.size() &&
               IsGroupMember(table[static_cast<std::size_t>(position)]);
    };
    view.allMembers = count > 0;
    for (int position = 0; position < count; ++position) {
        DeviceMenuItem item;
        item.member = member(position);
        item.highlighted = state.currentFamily &&
                           (position == view.selection || (member(view.selection) && item.member));
        view.allMembers = view.allMembers && item.member;
        view.items.push_back(item);
    }
    view.selectDevice = count > 0 && view.selection != state.lastDevice;
    return view;
}

}  // namespace devicecontrol
