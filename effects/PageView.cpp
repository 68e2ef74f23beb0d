#include "effects/PageView.h"

#include "effects/Morse.h"
#include "platform/Utf16.h"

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
    const std::u16string& text = SelectedMorseText(profile);
    view.morseText = platform::utf16ToUtf8(text);
    view.morseCode = EncodeMorse(text, nullptr).outputText;
    return view;
}

ZoneView ViewOfZone(int zone) {
    ZoneView view;
    view.mainControls = zone == ZONE_MAIN;
    view.mirageControls = zone == ZONE_FAN;
    view.mainMenu = zone == ZONE_MAIN;
    view.zoneMenu = zone != ZONE_LOGO;
    view.preview = zone != ZONE_LOGO;
    return view;
}

MenuView ViewOfMenus(const LedProfile& profile, const EditorState& state, int zone, bool defaultPanelOpen) {
    MenuView view;
    if (zone != ZONE_MAIN && zone != ZONE_FAN && zone != ZONE_LOGO) return view;
    const std::int32_t effect = profile.zoneEffects[static_cast<std::size_t>(zone)];
    const bool zelvor = profile.zelvor == 1;
    if (state.cardEffect == EFFECT_MULTI) {
        const std::int32_t pressed = zelvor ? EFFECT_LIGHT_OFF : effect;
        if (zone == ZONE_MAIN)
            for (std::size_t i = 0; i < kMainMenu.size(); ++i) view.main[i].pressed = kMainMenu[i] == pressed;
        else
            for (std::size_t i = 0; i < kZoneMenu.size(); ++i) view.zone[i].pressed = kZoneMenu[i] == pressed;
    }
    const bool lightsOff = effect == EFFECT_LIGHT_OFF && !zelvor;
    if (zone == ZONE_MAIN) {
        for (std::size_t i = 0; i < kMainMenu.size(); ++i)
            view.main[i].shown = !defaultPanelOpen && !(kMainMenu[i] == EFFECT_LIGHT_OFF && lightsOff);
        view.lightOffShown = lightsOff && !defaultPanelOpen;
    } else if (zone == ZONE_FAN) {
        for (std::size_t i = 0; i < kZoneMenu.size(); ++i)
            view.zone[i].shown = kZoneMenu[i] == EFFECT_LIGHT_OFF && !lightsOff;
        view.lightOffShown = lightsOff;
    }
    return view;
}

MirageView ViewOfMirage(const LedProfile& profile, int zone) {
    MirageView view;
    const MirageBlock& mirage = profile.mirage;
    const int selection = mirage.selection();
    view.checked = std::min(selection, MirageBlock::kOff);
    if (selection < MirageBlock::kOff) view.preset = selection;
    const bool fan = zone == ZONE_FAN;
    const bool off = selection == MirageBlock::kOff;
    view.offShown = fan && off;
    view.onShown = fan && !off;
    view.enabled = profile.zelvor == 0;
    view.frequenciesEnabled = view.enabled && selection < MirageBlock::kOff;
    if (view.preset) {
        std::array<int, 3> hertz{};
        for (int channel = 0; channel < 3; ++channel) hertz[channel] = mirage.frequency(channel, selection);
        view.frequencies = hertz;
    }
    return view;
}

PageBackground BackgroundOfPage(const LedProfile* profile, const EditorState& state, int zone) {
    switch (zone) {
    case ZONE_FAN: return PageBackground::Fan;
    case ZONE_LOGO: return PageBackground::Logo;
    case ZONE_MAIN:
        // The rotation buttons stand on a picture of their own.
        if (profile && DirectionKindOf(EffectOfZone(*profile, ZONE_MAIN, state)) == DirectionKind::Byte)
            return PageBackground::Rotate;
        return PageBackground::Normal;
    default: return PageBackground::Normal;
    }
}

Colour OldColourOf(const LedProfile& edited, const LedProfile& applied, const EditorState& state, int zone) {
    const int editedZone = std::clamp(zone, 0, kZoneCount - 1);
    const EffectLayer& layer = LayerOfZone(applied, editedZone, state);
    return GetEffectParams(layer, EffectOfZone(edited, editedZone, state), applied.multiLayer, state.chromaColour, 0)
        .colour;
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
