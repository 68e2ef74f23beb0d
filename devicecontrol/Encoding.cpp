#include "devicecontrol/Encoding.h"

#include "devicelink/UsbDriver.h"
#include "effects/Morse.h"
#include "platform/DebugLog.h"
#include "platform/LittleEndian.h"

#include <cstring>

namespace devicecontrol {

using namespace effects;
namespace {

using devicelink::kCurrentGroup;

constexpr std::uint8_t kModeMulti = FindEffect(EFFECT_MULTI)->modeCode;
constexpr std::uint8_t kModeDirect = FindEffect(EFFECT_DIRECT)->modeCode;

bool linkOpen(const devicelink::CUSBDriver& link) { return link.connected() != 0; }

// A whole write that loses its controllers stops; what it left out counts as one more failure.
constexpr int kLeftOutRest = 1;

// The code the group map gives the main zone's effect.
std::uint8_t mainZoneMapCode(const LedProfile& profile) {
    const EffectDescription* row = FindEffect(profile.multiLayer.word(EffectLayer::kEffectMirror + 4));
    return row ? GroupMapCode(*row) : EffectModeCode(EFFECT_LIGHT_OFF);
}

// The row of an effect that has a zone record of its own; effects without one go out as "off".
const EffectDescription* zoneRowOf(std::int32_t effect) {
    const EffectDescription* row = FindEffect(effect);
    return row && row->layout.marker != 0 ? row : nullptr;
}

int writeDirectColoursOf(devicelink::CUSBDriver& link, const EffectLayer& layer) {
    const std::size_t first = EffectLayer::kDirectColours;
    return WriteDirectColours(link, layer.colour(first), layer.colour(first + 4), layer.colour(first + 8));
}

}  // namespace

int WriteMorseText(devicelink::CUSBDriver& link, const std::u16string& text, int firstBlock) {
    MorsePacked packed{};
    EncodeMorse(text, &packed);
    std::uint8_t half[60];
    int failed = 0;
    for (int part = 0; part < 2; ++part) {
        std::memcpy(half, packed.data() + 60 * part, sizeof half);
        failed += link.SetMorseBlock(firstBlock + part, half) != 0;
    }
    return failed;
}

EffectRecord BlankEffectRecord() {
    EffectRecord record;
    record.fill(0xFF);
    record[2] = 0;
    record[9] = record[10] = record[11] = 0;
    return record;
}

EffectRecord BuildZoneRecord(std::int32_t effect, const EffectLayer& layer, SlotKind kind, bool repeatMorse) {
    EffectRecord record = BlankEffectRecord();
    const EffectDescription* row = zoneRowOf(effect);
    const std::uint8_t mode = row ? row->modeCode : EffectModeCode(EFFECT_LIGHT_OFF);
    const unsigned fields = row ? row->zoneRecord : 0;
    const LayerLayout layout = row ? row->layout : LayerLayout{};
    // Bit 7 from the random flag, bits 0-4 from the direction.
    std::uint8_t flags = row && row->alwaysRandom ? 0x80 : 0;
    if (fields & FIELD_RANDOM) flags = static_cast<std::uint8_t>(layer.byte(layout.random) * 0x80);
    if (fields & FIELD_DIRECTION) flags = static_cast<std::uint8_t>(flags + (Direction(layer, effect) & 0x1F));
    record[0] = mode;
    record[2] = flags;
    if (fields & FIELD_SPEED) record[1] = layer.byte(layout.speed);
    if (fields & FIELD_BRIGHTNESS) record[5] = layer.byte(layout.brightness);
    platform::writeLe24(record.data() + 6, fields & FIELD_COLOUR ? layer.colour(layout.colour) : 0);
    if (fields & FIELD_SECOND_COLOUR) platform::writeLe24(record.data() + 9, layer.colour(layout.secondColour));
    if (effect == EFFECT_MORSE) record[4] = repeatMorse ? 0xFF : 1;
    if (kind == SLOT_FAN || kind == SLOT_LOGO) {
        record[0] = kind == SLOT_FAN ? 6 : 5;
        record[3] = mode;
    }
    return record;
}

int WriteZoneEffect(devicelink::CUSBDriver& link, std::int32_t effect, const EffectLayer& layer, SlotKind kind,
                    const LedProfile& profile, const EditorState& state, bool allMorseTexts) {
    if (!linkOpen(link)) return 0;
    if (effect == EFFECT_LIGHT_OFF && kind == SLOT_DIRECT) return 0;
    int failed = 0;
    if (effect == EFFECT_DIRECT) failed += writeDirectColoursOf(link, layer);
    if (const EffectDescription* row = zoneRowOf(effect); row && row->colourPair)
        failed += link.SetColorPair(layer.colour(row->layout.secondColour), layer.colour(row->layout.colour)) != 0;
    if (effect == EFFECT_MORSE) {
        failed += WriteMorseText(link, SelectedMorseText(profile), 0);
        if (allMorseTexts)
            for (int text = 0; text < 3; ++text) failed += WriteMorseText(link, profile.morseTexts[text], 2 + 2 * text);
    }
    const bool repeat = state.morseRepeat == 1 || allMorseTexts;
    return failed + (link.SetEffectSlot(1, BuildZoneRecord(effect, layer, kind, repeat)) != 0);
}

std::array<std::uint8_t, 60> BuildLedGroupMap(const LedProfile& profile, bool chromaOverride) {
    std::array<std::uint8_t, 60> map{};
    map[1] = 3;
    map[4] = 5;
    map[5] = 6;
    const std::uint8_t mainMode = mainZoneMapCode(profile);
    for (std::size_t position = 2; position < kLedCount; ++position) map[4 + position] = mainMode;
    if (chromaOverride) {
        for (std::size_t position = 0; position < 3; ++position) map[4 + position] = kModeDirect;
        for (std::size_t position = 3; position < kLedCount; ++position) map[4 + position] = 0;
    }
    return map;
}

int WriteLedGroupMap(devicelink::CUSBDriver& link, const LedProfileSet& set, const EditorState& state,
                     bool chromaAllowed) {
    if (!linkOpen(link)) return 0;
    platform::DebugTrace("%s", "SetFWMultiGroup Start");
    const LedProfile& profile = set.selected();
    std::uint8_t map[60];
    const auto built = BuildLedGroupMap(profile, chromaAllowed && set.chromaSync == 1);
    std::memcpy(map, built.data(), sizeof map);
    const std::int32_t mainEffect = profile.multiLayer.word(EffectLayer::kEffectMirror + 4);
    int failed = WriteZoneEffect(link, mainEffect, profile.multiLayer, SLOT_DIRECT, profile, state, false);
    failed += link.SetZoneMap(map) != 0;
    failed += link.SetEffectMode(kModeMulti, 0, 0, kCurrentGroup) != 0;
    platform::DebugTrace("%s", "SetFWMultiGroup Finish");
    return failed;
}

int ReadLedGroupMap(devicelink::CUSBDriver& link, LedProfile& profile, int address) {
    std::uint8_t map[60] = {0, 3};
    const int result = link.GetZoneMap(map, address);
    if (result != 0) return result;
    for (int element = 0; element < 3; ++element)
        profile.multiLayer.setWord(EffectLayer::kEffectMirror + 2 * element,
                                   static_cast<std::uint16_t>(EffectFromModeCode(map[4 + element])));
    for (std::size_t offset = 1; offset <= 8; ++offset) profile.multiLayer.setByte(offset, 0);
    return 0;
}

int WriteDirectColours(devicelink::CUSBDriver& link, Colour first, Colour second, Colour third) {
    if (!linkOpen(link)) return 0;
    std::uint8_t block[48] = {};
    const Colour colours[] = {first, second, third};
    for (int i = 0; i < 3; ++i) platform::writeLe24(block + 3 * i, colours[i]);
    return link.SetCustomColors(0, block) != 0 ? 1 : 0;
}

int SelectMode(devicelink::CUSBDriver& link, const LedProfileSet& set, EditorState& state) {
    if (state.cardEffect == -1 || !linkOpen(link)) return 0;
    const LedProfile& profile = set.selected();
    int failed = link.SetControlMode(0x80, kCurrentGroup) != 0;
    state.controlModeMarker = 0x80;
    const std::uint8_t mode = EffectModeCode(state.cardEffect);
    if (mode == kModeDirect)
        failed += writeDirectColoursOf(link, profile.baseLayer);
    else if (profile.zelvor == 0)
        failed += link.SetSyncFlag(kSyncOwnEffects) != 0;
    else if (set.chromaSync == 0)
        failed += link.SetSyncFlag(kSyncZelvor) != 0;
    return failed + (link.SetEffectMode(mode, 0, 0, kCurrentGroup) != 0);
}

int PreviewEffect(devicelink::CUSBDriver& link, const LedProfileSet& set, const EditorState& state,
                  ChromaHost* chroma) {
    if (!linkOpen(link)) return 0;
    int failed = 0;
    platform::DebugTrace("%s", "PutColorSetting Start");
    const LedProfile& profile = set.selected();
    const EffectLayer& base = profile.baseLayer;
    const std::int32_t effect = profile.zelvor == 1 ? EFFECT_LIGHT_OFF : state.cardEffect;
    const EffectParams params = GetEffectParams(base, effect, base, state.chromaColour, 0);
    platform::DebugTrace("R:%d,G:%d,B:%d", static_cast<int>(params.colour & 0xFF),
                         static_cast<int>((params.colour >> 8) & 0xFF), static_cast<int>((params.colour >> 16) & 0xFF));
    const std::uint8_t mode = EffectModeCode(effect);
    if (effect == EFFECT_DIRECT) {
        failed += link.BeginCustomColors(kCurrentGroup) != 0;
        failed += writeDirectColoursOf(link, base);
    }
    if (effect == EFFECT_MULTI) {
        failed += WriteLedGroupMap(link, set, state, true);
    } else if (const EffectDescription* row = FindEffect(effect); row && row->previewRecord != 0) {
        const unsigned fields = row->previewRecord;
        const LayerLayout& layout = row->layout;
        EffectRecord record = BlankEffectRecord();
        record[0] = mode;
        record[1] = 0;
        record[2] = (fields & FIELD_RANDOM) && base.byte(layout.random) != 0 ? 0x80 : 0;
        record[3] = row->previewByte3;
        if (fields & FIELD_SECOND_COLOUR) {
            platform::writeLe24(record.data() + 6, base.colour(layout.colour));
            platform::writeLe24(record.data() + 9, base.colour(layout.secondColour));
        } else {
            platform::writeLe24(record.data() + 6, fields & FIELD_COLOUR ? params.colour : 0);
        }
        if (fields & FIELD_SPEED) record[1] = base.byte(layout.speed);
        if (fields & FIELD_BRIGHTNESS) record[5] = base.byte(layout.brightness);
        failed += link.SetEffectSlot(0, record) != 0;
        if (row->previewSelectsMode) failed += link.SetEffectMode(mode, 0, 0, kCurrentGroup) != 0;
    }
    if (chroma != nullptr) {
        if (set.chromaSync == 1 && !chroma->bridgeActive()) {
            failed += WriteLedGroupMap(link, set, state, true);
            failed += OnChromaColours(link, set, {}, false);
            chroma->startBridge();
        } else if (set.chromaSync != 1 && chroma->bridgeActive()) {
            chroma->stopBridge();
        }
    }
    platform::DebugTrace("%s", "PutColorSetting Finish");
    return failed;
}

int WriteWholeConfiguration(devicelink::CUSBDriver& link, devicelink::Family family, const LedProfileSet& set,
                            const EditorState& state, const std::function<void()>& afterEffect) {
    if (!linkOpen(link)) return 0;
    const LedProfile& profile = set.selected();
    const auto advance = [&] {
        if (afterEffect) afterEffect();
    };
    int failed = 0;
    for (const std::int32_t effect : kMainMenu) {
        if (family == devicelink::Family::Standard && IsLed5Only(effect)) continue;
        if (!linkOpen(link)) return failed + kLeftOutRest;
        failed += WriteZoneEffect(link, effect, profile.multiLayer, SLOT_DIRECT, profile, state, true);
        advance();
    }
    for (const std::int32_t effect : kZoneMenu) {
        if (!linkOpen(link)) return failed + kLeftOutRest;
        failed += WriteZoneEffect(link, effect, profile.fanLayer, SLOT_FAN, profile, state, true);
        failed += WriteZoneEffect(link, effect, profile.logoLayer, SLOT_LOGO, profile, state, true);
        advance();
    }
    if (!linkOpen(link)) return failed + kLeftOutRest;
    failed += WriteLedGroupMap(link, set, state, false);
    failed += link.SetEffectMode(kModeMulti, 0, 0, kCurrentGroup) != 0;
    advance();
    return failed;
}

int OnChromaColours(devicelink::CUSBDriver& link, const LedProfileSet& set, const std::array<Colour, 5>& colours,
                    bool busy) {
    if (busy || !linkOpen(link)) return 0;
    std::array<Colour, 5> used = colours;
    if (used[1] == 0 && used[2] == 0 && used[3] == 0 && used[4] == 0) used[1] = used[2] = used[3] = used[4] = used[0];
    if (set.chromaSync != 1) return 0;
    std::array<Colour, kLedCount> leds;
    for (int position = 0; position < kLedCount; ++position)
        leds[position] = position == 0 ? used[1] : position == 1 ? used[2] : position <= 8 ? used[3] : used[4];
    const int failed = WriteLedColours(link, leds);
    return failed + (link.SetEffectMode(kModeDirect, 0, 0, kCurrentGroup) != 0);
}

int WriteLedColours(devicelink::CUSBDriver& link, const std::array<Colour, kLedCount>& colours) {
    if (!linkOpen(link)) return 0;
    // positions 0 to 23; 17 to 23 stay black
    std::uint8_t leds[24 * 3] = {};
    for (std::size_t position = 0; position < colours.size(); ++position)
        platform::writeLe24(leds + 3 * position, colours[position]);
    std::uint8_t block[48];
    std::memcpy(block, leds, sizeof block);
    int failed = link.SetCustomColors(0, block) != 0;
    std::memcpy(block, leds + 8 * 3, sizeof block);
    failed += link.SetCustomColors(1, block) != 0;
    return failed;
}

}  // namespace devicecontrol
