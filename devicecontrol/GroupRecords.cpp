#include "devicecontrol/GroupRecords.h"

#include <algorithm>

namespace devicecontrol {

namespace {

void copyRecord(const effects::LedProfileSet& source, effects::LedProfileSet& target, GroupCopy what) {
    if (what == GroupCopy::SelectedProfile)
        target.selected() = source.selected();
    else
        target = source;
}

}  // namespace

void CopyToGroup(std::span<effects::LedProfileSet> edited, std::span<effects::LedProfileSet> applied,
                 const IdentityTable& table, int count, int from, GroupCopy what) {
    const int records = static_cast<int>(std::min(edited.size(), applied.size()));
    if (from < 0 || from >= records) return;
    const effects::LedProfileSet& source = edited[static_cast<std::size_t>(from)];
    const auto member = [&](int position) {
        return static_cast<std::size_t>(position) < table.size() &&
               IsGroupMember(table[static_cast<std::size_t>(position)]);
    };
    if (member(from)) {
        const int members = std::min(count, records);
        for (int position = 0; position < members; ++position) {
            if (position == from || !member(position)) continue;
            copyRecord(source, edited[static_cast<std::size_t>(position)], what);
            copyRecord(source, applied[static_cast<std::size_t>(position)], what);
        }
    }
    copyRecord(source, applied[static_cast<std::size_t>(from)], what);
}

}  // namespace devicecontrol
