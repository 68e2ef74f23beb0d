#include "effects/PageView.h"

#include <algorithm>

namespace effects {

PageControls ViewOfPage(const LedProfile& profile, const EditorState& state, int zone, Colour swatch) {
    PageControls view;
    const int editedZone = std::clamp(zone, 0, kZoneCount - 1);
    const std::int32_t effect = EffectOfZone(profile, editedZone, state);
    const EffectLayer& layer = LayerOfZone(profile, editedZone, state);
    const EffectParams params = GetEffectParams(layer, effect, profile.multiLayer, state.chromaColour, swatch);
    const bool main = zone == ZONE_MAIN;
    view.zoneControls = zone != ZONE_LOGO;
    if (view.zoneControls) {
        const bool hasRandom = params.random != 0xFF;
        view.randomShown = main && hasRandom && params.random == 1;
        view.fixedShown = main && (!hasRandom || params.random == 0);
        view.fixedEnabled = hasRandom;
        view.colourEnabled = !params.noColour && params.random != 1;
        view.speedEnabled = params.speed != 0xFF;
        view.speed = view.speedEnabled ? params.speed : 0;
        view.brightnessEnabled = params.brightness != 0xFFFF;
        view.brightness = view.brightnessEnabled ? params.brightness : 0;
        if (!params.noColour) view.colour = params.colour;
    }
    // The page's two rotation buttons set a byte direction.
    view.rotationShown = main && DirectionKindOf(effect) == DirectionKind::Byte;
    if (view.rotationShown) view.direction = Direction(layer, effect);
    view.layersShown = main && HasLayerChoice(effect);
    if (view.layersShown) view.firstLayer = profile.multiLayer.byte(LayoutOf(effect).selector) != 0;
    view.morseShown = main && !view.rotationShown;
    view.morseEnabled = effect == EFFECT_MORSE;
    return view;
}

void RestoreOldColour(LedProfile& edited, const LedProfile& applied, EditorState& state, int zone) {
    if (state.cardEffect == EFFECT_MULTI) {
        const int editedZone = std::clamp(zone, 0, kZoneCount - 1);
        const std::int32_t effect = edited.zoneEffects[static_cast<std::size_t>(editedZone)];
        const EffectLayer& from = LayerOfZone(applied, editedZone, state);
        const Colour colour = GetEffectParams(from, effect, applied.multiLayer, state.chromaColour, 0).colour;
        SetColour(LayerOfZone(edited, editedZone, state), effect, colour, state);
        return;
    }
    const std::int32_t effect = state.cardEffect;
    if (effect != EFFECT_STATIC && effect != EFFECT_MODE_01 && effect != EFFECT_MODE_0A) return;
    const std::size_t offset = LayoutOf(effect).colour;
    edited.baseLayer.setColour(offset, applied.baseLayer.colour(offset));
}

}  // namespace effects
