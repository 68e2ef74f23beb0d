#include "devicecontrol/ReadBack.h"

#include "devicecontrol/Encoding.h"

#include "devicelink/UsbDriver.h"
#include "effects/Morse.h"
#include "platform/DebugLog.h"
#include "platform/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace devicecontrol {
namespace {

using namespace effects;

constexpr int kLinkStatusTries = 5;

bool neverRead(std::uint8_t mode) { return mode == 0xE0 || mode == 0xD8 || mode == 0xFE || mode == 0xDF; }

// The text of a packed buffer, empty when every byte is zero.
std::u16string textOf(const MorsePacked& packed) {
    const bool empty = std::all_of(packed.begin(), packed.end(), [](std::uint8_t b) { return b == 0; });
    return empty ? std::u16string() : DecodeMorse(packed);
}

int readPacked(devicelink::CUSBDriver& link, int position, int firstBlock, MorsePacked& packed) {
    int result = 0;
    std::uint8_t half[60];
    for (int part = 0; part < 2; ++part) {
        if (link.GetMorseBlock(firstBlock + part, half, position) == 0)
            std::memcpy(packed.data() + 60 * part, half, sizeof half);
        else
            result = 1;
    }
    return result;
}

}  // namespace

void ReadEffectSlot(devicelink::CUSBDriver& link, int position, std::uint8_t& modeCode, EffectLayer& layer) {
    devicelink::EffectBlock block;
    block.fill(0xFF);
    block[0] = modeCode;
    link.GetEffectSlot(1, block, position);
    // A fan or logo slot reports its effect by the zone menu's code.
    if (block[0] == 5 || block[0] == 6) {
        modeCode = EffectModeCode(EFFECT_LIGHT_OFF);
        for (const EffectDescription& row : kEffectTable)
            if (row.zoneMenuCode != 0 && row.zoneMenuCode == block[3]) modeCode = row.modeCode;
    }
    const EffectDescription* row = nullptr;
    for (const EffectDescription& candidate : kEffectTable)
        if (candidate.readBack != 0 && candidate.modeCode == modeCode) row = &candidate;
    if (!row) return;
    const unsigned fields = row->readBack;
    const LayerLayout& layout = row->layout;
    if (fields & FIELD_MARKER) layer.setByte(layout.marker, 1);
    if (fields & FIELD_COLOUR) layer.setColour(layout.colour, platform::readLe24(block.data() + 6));
    if (fields & FIELD_SECOND_COLOUR) layer.setColour(layout.secondColour, platform::readLe24(block.data() + 9));
    if (fields & FIELD_SPEED) layer.setByte(layout.speed, block[1]);
    if (fields & FIELD_BRIGHTNESS) layer.setByte(layout.brightness, block[5]);
    if (fields & FIELD_RANDOM) layer.setByte(layout.random, block[2] >> 7);
    if (fields & FIELD_DIRECTION) layer.setByte(layout.direction, block[2] & 0x1F);
    if (row->colourPair) {
        std::uint32_t first = 0, second = 0;
        layer.setColour(layout.secondColour,
                        link.GetColorPair(first, second, position) == 0 ? first : row->defaultSecondColour);
    }
}

int ReadMorseTexts(devicelink::CUSBDriver& link, int position, LedProfile& profile) {
    int result = 0;
    MorsePacked packed{};
    bool anyStored = false;
    for (int text = 1; text <= 3; ++text) {
        result |= readPacked(link, position, 2 * text, packed);
        profile.morseTexts[text - 1] = textOf(packed);
        anyStored = anyStored || !profile.morseTexts[text - 1].empty();
    }
    result |= readPacked(link, position, 0, packed);
    const std::u16string running = textOf(packed);
    if (anyStored) {
        profile.selectedMorse = 0;
        for (int text = 0; text < 3; ++text)
            if (profile.morseTexts[text] == running) {
                profile.selectedMorse = text;
                break;
            }
    } else {
        profile.morseTexts[0] = running;
    }
    return result;
}

int LoadDeviceSettings(devicelink::CUSBDriver& link, const ReadBackRequest& request, LedProfileSet& set,
                       int& lastAppliedProfile) {
    const auto progress = [&](int value) {
        if (request.setProgress) request.setProgress(value);
    };
    const int position = request.position;
    progress(10);
    int profileNumber = request.profileNumber;
    if (profileNumber == -1) {
        lastAppliedProfile = 0;
        set.selectedProfile = 0;
        profileNumber = 0;
    }
    LedProfile& profile = set.profiles[0];
    if (!request.readOnly) link.SetControlMode(3, position);

    std::uint8_t syncFlag = 0;
    link.GetSyncFlag(syncFlag, position);
    profile.zelvor = syncFlag == kSyncZelvor ? 1 : 0;
    set.chromaSync = 0;
    int band = 10 + 80 * profileNumber;
    progress(band);

    std::uint32_t mode = 0, p = 0;
    std::uint16_t r = 0;
    std::uint8_t s = 0;
    const int modeRead = link.GetEffectMode(mode, p, r, s, position);
    const std::uint8_t reported = static_cast<std::uint8_t>(mode);
    std::int32_t found = 0;
    for (std::int32_t effect = EFFECT_STATIC; effect <= EFFECT_LIGHT_OFF; ++effect)
        if (EffectModeCode(effect) == reported) {
            found = effect;
            break;
        }
    if (found == 0) {
        platform::DebugTrace("Error Get Effect Mode:%d, %d", profileNumber, -1);
        profile.cardEffect = 0;
    } else if (found != EFFECT_DIRECT || request.readOnly) {
        profile.cardEffect = found;
    }
    band += 8;
    progress(band);

    std::uint8_t modeList[18];
    link.GetEffectModeList(modeList, position);
    int result = 0;
    if (request.readOnly)
        result = modeRead != 0 ? 1 : 0;
    else
        result = link.SetEffectMode(0xE0, 0, 0, position) != 0 ? 1 : 0;
    profile.multiLayer.setByte(0, 1);
    for (const std::int32_t effect : kMainMenu) {
        if (request.family == devicelink::Family::Standard && IsLed5Only(effect)) continue;
        std::uint8_t code = EffectModeCode(effect);
        if (neverRead(code)) continue;
        ReadEffectSlot(link, position, code, profile.multiLayer);
        if (code == 0x0B) result |= ReadMorseTexts(link, position, profile);
    }
    if (request.readOnly) {
        std::uint8_t colours[48];
        if (link.GetCustomColors(0, colours, position) == 0)
            for (std::size_t i = 0; i < 3; ++i)
                profile.multiLayer.setColour(EffectLayer::kDirectColours + 4 * i, platform::readLe24(colours + 3 * i));
        else
            result = 1;
    }
    ReadLedGroupMap(link, profile, position);
    profile.zoneEffects[0] = profile.multiLayer.word(EffectLayer::kEffectMirror + 4);
    if (request.dispatchPending) request.dispatchPending();
    progress(100);
    return result;
}

void PrepareArrivedDevice(devicelink::CUSBDriver& link, int position) {
    link.ReadLinkInfo(position);
    link.SetEventReport(0x01000001, 1, position);
    std::uint8_t status[20];
    for (int attempt = 0; attempt < kLinkStatusTries; ++attempt)
        if (link.ReadLinkStatus(status, position) == 0) break;
    link.SetControlMode(1, position);
}

void FinishArrivedDevice(devicelink::CUSBDriver& link, int position) {
    link.SetControlMode(0, position);
    link.SetControlMode(128, position);
}

}  // namespace devicecontrol
