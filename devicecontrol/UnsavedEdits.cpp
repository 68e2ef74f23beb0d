#include "devicecontrol/UnsavedEdits.h"

#include <algorithm>

namespace devicecontrol {

bool HasUnsavedEdits(const effects::LedProfileSet& edited, const effects::LedProfileSet& applied) {
    return edited.profiles != applied.profiles;
}

std::string UnsavedEditsText(std::span<const effects::LedProfileSet> edited,
                             std::span<const effects::LedProfileSet> applied, const IdentityTable& table, int first,
                             int last, const std::function<std::string(int)>& titleOf) {
    const int records = static_cast<int>(std::min(edited.size(), applied.size()));
    std::string text;
    for (int position = std::max(first, 0); position <= last && position < records; ++position) {
        const auto at = static_cast<std::size_t>(position);
        if (!HasUnsavedEdits(edited[at], applied[at])) continue;
        text += titleOf(position);
        if (at < table.size() && IsGroupMember(table[at])) text += "... ";
    }
    if (!text.empty()) text += ", ";
    return text;
}

}  // namespace devicecontrol
