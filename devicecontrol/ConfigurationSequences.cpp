#include "devicecontrol/ConfigurationSequences.h"

#include "devicelink/UsbDriver.h"

namespace devicecontrol {

using namespace effects;
using devicelink::kCurrentGroup;

namespace {

bool linkOpen(const devicelink::CUSBDriver& link) { return link.connected() != 0; }

}  // namespace

int UpdatePage(devicelink::CUSBDriver& link, LedProfileSet& set, EditorState& state, ChromaHost* chroma) {
    EnterPerZoneEffects(set.selected(), state);
    return SelectMode(link, set, state) + PreviewEffect(link, set, state, chroma);
}

int ApplyConfiguration(devicelink::CUSBDriver& link, devicelink::Family family, LedProfileSet& set, EditorState& state,
                       const std::function<void(int)>& progress, ChromaHost* chroma) {
    const auto report = [&](int value) {
        if (progress) progress(value);
    };
    // Without a controller there is nothing to take the configuration.
    const bool hadController = link.connected() != 0 && link.deviceCount() > 0;
    int failed = link.SetControlMode(3, devicelink::kCurrentGroup) != 0;
    failed += link.SetSyncFlag(kSyncOwnEffects) != 0;
    report(10);
    if (link.deviceCount() > 0) {
        int step = 0;
        failed += WriteWholeConfiguration(link, family, set, state, [&] { report(10 + ++step * 80 / 15); });
        if (set.selected().zelvor == 1) failed += link.SetSyncFlag(kSyncZelvor) != 0;
        failed += link.SendControl(0x55, devicelink::kCurrentGroup) != 0;
        report(90);
    }
    failed += UpdatePage(link, set, state, chroma);
    report(100);
    return hadController ? failed : 0;
}

void SendExitSequence(devicelink::CUSBDriver& link) {
    for (int position = 0; position < link.deviceCount(); ++position) {
        link.SetControlMode(3, position);
        link.SendControl(0x00, position);
        link.SetControlMode(0, position);
    }
}

namespace {
// Without a controller only the writes are skipped: the Zelvor flag still
// locks the editor as it does with a card.
int resetSequence(devicelink::CUSBDriver& link, LedProfile& profile, bool zelvor) {
    ResetProfile(profile);
    if (zelvor) profile.zelvor = 1;
    if (!linkOpen(link)) return 0;
    int failed = link.SendControl(0x10, kCurrentGroup) != 0;
    if (zelvor) failed += link.SetSyncFlag(kSyncZelvor) != 0;
    failed += link.SendControl(0x55, kCurrentGroup) != 0;
    return failed;
}
}  // namespace

int ResetAll(devicelink::CUSBDriver& link, LedProfile& profile) { return resetSequence(link, profile, false); }
int ZelvorSync(devicelink::CUSBDriver& link, LedProfile& profile) { return resetSequence(link, profile, true); }

void SaveMirage(devicelink::CUSBDriver& link, LedProfile& profile, LedProfile& applied,
                const std::function<void(const std::array<std::uint16_t, 4>&)>& setPwmFrequencies) {
    profile.mirage.markSaved();
    applied.mirage = profile.mirage;
    const auto active = profile.mirage.activeFrequencies();
    const std::array<std::uint16_t, 4> frequencies{MirageBlock::kOffFrequency, active[0], active[1], active[2]};
    if (!linkOpen(link)) return;
    link.SetControlMode(3, kCurrentGroup);
    link.SendControl(0x00, kCurrentGroup);
    if (setPwmFrequencies) setPwmFrequencies(frequencies);
    link.SetSyncFlag(kSyncOwnEffects);
    link.SendControl(0x55, kCurrentGroup);
}

int SaveMorseTexts(devicelink::CUSBDriver& link, const LedProfile& profile, LedProfile& applied) {
    applied.morseTexts = profile.morseTexts;
    if (!linkOpen(link)) return 0;
    int failed = link.SetControlMode(3, kCurrentGroup) != 0;
    failed += link.SendControl(0x00, kCurrentGroup) != 0;
    for (int text = 0; text < 3; ++text)
        failed += WriteMorseText(link, profile.morseTexts[static_cast<std::size_t>(text)], 2 + 2 * text);
    return failed + (link.SendControl(0x55, kCurrentGroup) != 0);
}

}  // namespace devicecontrol
