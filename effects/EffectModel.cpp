#include "effects/EffectModel.h"

#include "platform/LittleEndian.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace effects {
namespace {

// The row of an effect that keeps its parameters in a layer; nullptr otherwise.
const EffectDescription* fieldsOf(std::int32_t effect) {
    const EffectDescription* row = FindEffect(effect);
    return row && row->layout.marker != 0 ? row : nullptr;
}

std::uint8_t firstColourSelection(const EffectDescription& row) { return row.selectorInMainLayer ? 0 : 1; }

// The colour a colour edit of `effect` reaches: the first colour while the
// slot selector picks it, the second otherwise; the selector is read from
// `selectorLayer`.
std::size_t colourOffset(const EffectDescription& row, const EffectLayer& selectorLayer) {
    const LayerLayout& layout = row.layout;
    if (layout.selector != 0 && selectorLayer.byte(layout.selector) != firstColourSelection(row))
        return layout.secondColour;
    return layout.colour;
}

}  // namespace

std::uint8_t EffectModeCode(std::int32_t effect) {
    const EffectDescription* row = FindEffect(effect);
    return row ? row->modeCode : 0xFE;
}

std::int32_t EffectFromModeCode(std::uint8_t modeCode) {
    for (const EffectDescription& row : kEffectTable)
        if (row.layout.marker != 0 && (row.modeCode == modeCode || GroupMapCode(row) == modeCode)) return row.effect;
    return EFFECT_LIGHT_OFF;
}

std::uint16_t EffectLayer::word(std::size_t offset) const { return platform::readLe16(bytes.data() + offset); }

void EffectLayer::setWord(std::size_t offset, std::uint16_t value) {
    platform::writeLe16(bytes.data() + offset, value);
}

Colour EffectLayer::colour(std::size_t offset) const { return platform::readLe32(bytes.data() + offset); }

void EffectLayer::setColour(std::size_t offset, Colour value) { platform::writeLe32(bytes.data() + offset, value); }

void MirageBlock::setSelection(int selection) {
    bytes[0] = static_cast<std::uint8_t>((bytes[0] & ~0x1C) | ((selection & 0x07) << 2));
}

std::uint16_t MirageBlock::frequency(int channel, int preset) const {
    const std::size_t offset = 1 + 6 * channel + 2 * preset;
    return platform::readLe16(bytes.data() + offset);
}

void MirageBlock::setFrequency(int channel, int preset, std::uint16_t hertz) {
    const std::size_t offset = 1 + 6 * channel + 2 * preset;
    platform::writeLe16(bytes.data() + offset, hertz);
}

std::array<std::uint16_t, 3> MirageBlock::activeFrequencies() const {
    const int preset = selection();
    if (preset > 2) return {kOffFrequency, kOffFrequency, kOffFrequency};
    return {frequency(0, preset), frequency(1, preset), frequency(2, preset)};
}

void ResetLayer(EffectLayer& layer) {
    layer.bytes.fill(0);
    layer.setByte(0, 1);
    layer.setByte(277, 1);
    for (const EffectDescription& row : kEffectTable) {
        const LayerLayout& fields = row.layout;
        if (!fields.marker) continue;
        layer.setByte(fields.marker, 1);
        if (fields.selector) layer.setByte(fields.selector, firstColourSelection(row));
        if (fields.colour) layer.setColour(fields.colour, row.defaultColour);
        if (fields.secondColour && row.defaultSecondColour)
            layer.setColour(fields.secondColour, row.defaultSecondColour);
        if (fields.speed) layer.setByte(fields.speed, row.defaultSpeed);
        if (fields.brightness) layer.setByte(fields.brightness, row.defaultBrightness);
        // A flag direction starts at the first flag.
        if (row.direction == DirectionKind::Flags) layer.setByte(fields.direction, 1);
    }
    layer.setByte(181, 1);  // EFFECT_MORSE: kept as it comes, not interpreted
    for (int led = 0; led < kLedCount; ++led) layer.setByte(EffectLayer::kDirectEnables + led, 1);
}

void ResetProfile(LedProfile& profile) {
    profile = LedProfile{};
    for (EffectLayer* layer : {&profile.baseLayer, &profile.multiLayer, &profile.fanLayer, &profile.logoLayer})
        ResetLayer(*layer);
    for (int channel = 0; channel < 3; ++channel)
        for (int preset = 0; preset < 3; ++preset) profile.mirage.setFrequency(channel, preset, 330);
}

EffectParams GetEffectParams(const EffectLayer& layer, std::int32_t effect, const EffectLayer& zone0Layer,
                             Colour chromaColour, Colour colour) {
    EffectParams params;
    params.colour = colour;
    const EffectDescription* fields = fieldsOf(effect);
    // Effects without a colour control show none, and the card-wide preview skips them.
    const unsigned shown = fields ? fields->controls & ~fields->pageHides : 0;
    params.noColour = !(shown & FIELD_COLOUR);
    if (!fields) return params;
    if (effect == EFFECT_DIRECT) {
        params.colour = chromaColour;
        return params;
    }
    const LayerLayout& layout = fields->layout;
    if (!params.noColour)
        params.colour = layer.colour(colourOffset(*fields, fields->selectorInMainLayer ? zone0Layer : layer));
    if (shown & FIELD_SPEED) params.speed = layer.byte(layout.speed);
    if (shown & FIELD_BRIGHTNESS) params.brightness = layer.byte(layout.brightness);
    if (shown & FIELD_RANDOM) params.random = layer.byte(layout.random);
    return params;
}

void SetColour(EffectLayer& layer, std::int32_t effect, Colour colour, EditorState& state) {
    if (effect == EFFECT_DIRECT) {
        state.chromaColour = colour;
        return;
    }
    const EffectDescription* fields = fieldsOf(effect);
    if (fields && fields->layout.colour) layer.setColour(colourOffset(*fields, layer), colour);
}

void SetSpeed(EffectLayer& layer, std::int32_t effect, int level) {
    const EffectDescription* fields = fieldsOf(effect);
    if (fields && fields->layout.speed) layer.setByte(fields->layout.speed, static_cast<std::uint8_t>(level));
}

void SetBrightness(EffectLayer& layer, std::int32_t effect, int level) {
    const EffectDescription* fields = fieldsOf(effect);
    if (fields && fields->layout.brightness) layer.setByte(fields->layout.brightness, static_cast<std::uint8_t>(level));
}

void SetRandom(EffectLayer& layer, std::int32_t effect, int flag) {
    const EffectDescription* fields = fieldsOf(effect);
    if (fields && fields->layout.random) layer.setByte(fields->layout.random, static_cast<std::uint8_t>(flag));
}

namespace {

// The selector offset and its values for the first and the second colour.
struct Selector {
    std::size_t offset;
    std::uint8_t first;
    std::uint8_t second;
};

std::optional<Selector> selectorOf(std::int32_t effect) {
    const EffectDescription* fields = fieldsOf(effect);
    if (!fields || !fields->layout.selector) return std::nullopt;
    const std::uint8_t first = firstColourSelection(*fields);
    return Selector{fields->layout.selector, first, static_cast<std::uint8_t>(first + 1)};
}

std::size_t selectedMorseSlot(const LedProfile& profile) {
    const std::int32_t selected = profile.selectedMorse;
    return selected >= 0 && selected < 3 ? static_cast<std::size_t>(selected) : 0;
}

}  // namespace

void SetDirectColours(EffectLayer& layer, Colour colour) {
    for (int led = 0; led < kLedCount; ++led)
        layer.setColour(EffectLayer::kDirectColours + 4 * static_cast<std::size_t>(led), colour);
}

Colour DirectColour(const EffectLayer& layer) { return layer.colour(EffectLayer::kDirectColours); }

bool HasSecondColour(std::int32_t effect) {
    const EffectDescription* fields = fieldsOf(effect);
    return fields && fields->layout.secondColour;
}

void SelectColourSlot(EffectLayer& layer, std::int32_t effect, ColourSlot slot) {
    if (const std::optional<Selector> selector = selectorOf(effect))
        layer.setByte(selector->offset, slot == ColourSlot::Second ? selector->second : selector->first);
}

void SetSlotColour(EffectLayer& layer, std::int32_t effect, ColourSlot slot, Colour colour, EditorState& state) {
    if (effect == EFFECT_DIRECT) {
        if (slot == ColourSlot::First) state.chromaColour = colour;
        return;
    }
    const EffectDescription* fields = fieldsOf(effect);
    if (!fields) return;
    const std::size_t offset = slot == ColourSlot::Second ? fields->layout.secondColour : fields->layout.colour;
    if (offset) layer.setColour(offset, colour);
}

int SpeedLevel(const EffectLayer& layer, std::int32_t effect) {
    const EffectDescription* fields = fieldsOf(effect);
    return fields && fields->layout.speed ? layer.byte(fields->layout.speed) : 0;
}

Colour SlotColour(const EffectLayer& layer, std::int32_t effect, ColourSlot slot) {
    const EffectDescription* fields = fieldsOf(effect);
    if (!fields) return 0;
    const std::size_t offset = slot == ColourSlot::Second ? fields->layout.secondColour : fields->layout.colour;
    return offset ? layer.colour(offset) : 0;
}

DirectionKind DirectionKindOf(std::int32_t effect) {
    const EffectDescription* row = FindEffect(effect);
    return row ? row->direction : DirectionKind::None;
}

bool HasDirection(std::int32_t effect) { return DirectionKindOf(effect) != DirectionKind::None; }

bool IsValidDirection(std::int32_t effect, int direction) {
    switch (DirectionKindOf(effect)) {
    case DirectionKind::Flags:
        return std::find(kFlagDirections.begin(), kFlagDirections.end(), direction) != kFlagDirections.end();
    case DirectionKind::Byte: return direction >= 0 && direction <= kMaxByteDirection;
    case DirectionKind::None: break;
    }
    return false;
}

void SetDirection(EffectLayer& layer, std::int32_t effect, int direction) {
    if (!IsValidDirection(effect, direction)) return;
    const std::size_t offset = LayoutOf(effect).direction;
    if (DirectionKindOf(effect) == DirectionKind::Flags) {
        for (std::size_t i = 0; i < kFlagDirections.size(); ++i)
            layer.setByte(offset + i, kFlagDirections[i] == direction ? 1 : 0);
        return;
    }
    layer.setByte(offset, static_cast<std::uint8_t>(direction));
}

int Direction(const EffectLayer& layer, std::int32_t effect) {
    switch (DirectionKindOf(effect)) {
    case DirectionKind::Flags:
        for (std::size_t i = 0; i < kFlagDirections.size(); ++i)
            if (layer.byte(LayoutOf(effect).direction + i) == 1) return kFlagDirections[i];
        return kFlagDirections[0];
    case DirectionKind::Byte: return layer.byte(LayoutOf(effect).direction);
    case DirectionKind::None: break;
    }
    return 0;
}

bool HasLayerChoice(std::int32_t effect) {
    const EffectDescription* row = FindEffect(effect);
    return row && row->selectorInMainLayer;
}

bool IsLed5Only(std::int32_t effect) {
    const EffectDescription* row = FindEffect(effect);
    return row && row->led5Only;
}

bool RunsInZone(std::int32_t effect, int zone) {
    if (effect == EFFECT_MULTI) return false;
    return zone == ZONE_MAIN || std::find(kZoneMenu.begin(), kZoneMenu.end(), effect) != kZoneMenu.end();
}

std::u16string& SelectedMorseText(LedProfile& profile) { return profile.morseTexts[selectedMorseSlot(profile)]; }

const std::u16string& SelectedMorseText(const LedProfile& profile) {
    return profile.morseTexts[selectedMorseSlot(profile)];
}

EffectLayer& LayerOfZone(LedProfile& profile, int zone, const EditorState& state) {
    switch (zone) {
    case ZONE_FAN: return profile.fanLayer;
    case ZONE_LOGO: return profile.logoLayer;
    default: return state.cardEffect != EFFECT_MULTI ? profile.baseLayer : profile.multiLayer;
    }
}

const EffectLayer& LayerOfZone(const LedProfile& profile, int zone, const EditorState& state) {
    return LayerOfZone(const_cast<LedProfile&>(profile), zone, state);
}

std::int32_t EffectOfZone(const LedProfile& profile, int zone, const EditorState& state) {
    if (zone == ZONE_MAIN && state.cardEffect != EFFECT_MULTI) return profile.cardEffect;
    return profile.zoneEffects[zone >= 0 && zone < kZoneCount ? zone : 0];
}

void SelectZoneEffect(LedProfile& profile, EditorState& state, std::int32_t effect) {
    const auto setZone0 = [&](std::int32_t zoneEffect) {
        profile.zoneEffects[ZONE_MAIN] = zoneEffect;
        profile.multiLayer.setWord(EffectLayer::kEffectMirror + 4, static_cast<std::uint16_t>(zoneEffect));
    };
    if (state.currentZone == ZONE_FAN || state.currentZone == ZONE_LOGO) {
        const int zone = state.currentZone;
        if (profile.zelvor) {
            profile.zelvor = 0;
            setZone0(EFFECT_LIGHT_OFF);
            profile.zoneEffects[zone == ZONE_FAN ? ZONE_LOGO : ZONE_FAN] = EFFECT_LIGHT_OFF;
        }
        profile.zoneEffects[zone] = effect;
        if (effect != EFFECT_LIGHT_OFF) state.lastEffects[zone] = effect;
    } else {
        if (profile.zelvor) {
            profile.zelvor = 0;
            profile.zoneEffects[ZONE_FAN] = EFFECT_LIGHT_OFF;
            profile.zoneEffects[ZONE_LOGO] = EFFECT_LIGHT_OFF;
        }
        if (profile.zoneEffects[ZONE_MAIN] != EFFECT_LIGHT_OFF)
            state.lastEffects[ZONE_MAIN] = profile.zoneEffects[ZONE_MAIN];
        setZone0(effect);
    }
    EnterPerZoneEffects(profile, state);
}

void EnterPerZoneEffects(LedProfile& profile, EditorState& state) {
    if (profile.cardEffect != EFFECT_MULTI) state.controlModeMarker = 0xFF;
    state.cardEffect = EFFECT_MULTI;
    profile.cardEffect = EFFECT_MULTI;
}

std::int32_t LightsOnEffect(const EditorState& state) {
    const int zone = state.currentZone >= 0 && state.currentZone < kZoneCount ? state.currentZone : 0;
    return state.lastEffects[zone];
}

}  // namespace effects
