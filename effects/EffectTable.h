#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Every effect described once: its mode code, its names, where its fields sit
// in an effect layer and which of them each controller record carries, and
// the controls users get for it. The encoding, the read-back, the editor page,
// lumenstra-cli, the SDK mapping and the skin generator all read this table;
// an effect is one row.
namespace effects {

using Colour = std::uint32_t;  // 0x00BBGGRR: red in the lowest byte

enum Effect : std::int32_t {
    EFFECT_STATIC = 0x1000,
    EFFECT_MODE_07 = 0x1001,
    EFFECT_MODE_08 = 0x1002,
    EFFECT_MODE_11 = 0x1003,
    EFFECT_DIRECT = 0x1004,
    EFFECT_MODE_0A = 0x1005,
    EFFECT_MODE_10 = 0x1006,
    EFFECT_MODE_02 = 0x1007,
    EFFECT_MODE_01 = 0x1008,
    EFFECT_MORSE = 0x1009,
    EFFECT_MULTI = 0x100A,
    EFFECT_MODE_DF = 0x100B,
    EFFECT_MODE_09 = 0x100C,
    EFFECT_LIGHT_OFF = 0x100D,
    EFFECT_RESERVED_0E = 0x100E,
};

// The fields of an effect, as bits of the masks in a row.
enum EffectField : unsigned {
    FIELD_MARKER = 1u << 0,  // the layer's "this effect was stored" byte
    FIELD_SPEED = 1u << 1,
    FIELD_BRIGHTNESS = 1u << 2,
    FIELD_COLOUR = 1u << 3,
    FIELD_SECOND_COLOUR = 1u << 4,
    FIELD_RANDOM = 1u << 5,
    FIELD_DIRECTION = 1u << 6,
};

// How an effect keeps its direction: one flag byte per direction (the
// directions of kFlagDirections, in flag order), or one byte from 0 to 31.
enum class DirectionKind : std::uint8_t { None, Flags, Byte };
inline constexpr std::array<int, 4> kFlagDirections = {0, 4, 2, 6};
inline constexpr int kMaxByteDirection = 31;

// Byte offsets in the 280-byte effect layer; 0 where the effect has no such field.
struct LayerLayout {
    std::size_t marker = 0;
    std::size_t colour = 0;
    std::size_t secondColour = 0;
    std::size_t selector = 0;  // which colour the page's colour edits reach
    std::size_t speed = 0;
    std::size_t brightness = 0;
    std::size_t random = 0;
    std::size_t direction = 0;  // the first flag for DirectionKind::Flags
};

struct EffectDescription {
    std::int32_t effect;
    std::uint8_t modeCode;  // what the controller calls it; 0xFE: it has no mode of its own
    const char* key;        // the name lumenstra-cli takes and prints: "mode_07"
    const char* caption;    // what users see: the page's button, the CLI's other name; nullptr: none
    const char* sdkName;    // its mode name for SDK clients where it differs from the caption
    LayerLayout layout;
    unsigned controls;       // what users can set for it (the page, the CLI and SDK clients)
    unsigned pageHides;      // of those, what the editor page does not show
    unsigned zoneRecord;     // the fields the zone record carries
    unsigned previewRecord;  // the fields the card-wide preview record carries; 0: none is sent
    unsigned readBack;       // the fields a read of its zone record stores
    DirectionKind direction = DirectionKind::None;
    bool mainMenu = false;          // one of the main zone's menu buttons, in table order
    std::uint8_t zoneMenuCode = 0;  // 1 to 4: the fan and logo zones run it, their slot reports this code
    bool led5Only = false;          // standard controllers are never sent it
    bool alwaysRandom = false;      // the controller picks its colours: the zone record always says random
    bool colourPair = false;        // its two colours also go out, and come back, as the colour pair
    // Its colour selector lives in zone 0's layer and 0 picks the first colour, 1 the
    // second; other selectors pick the first with 1, the second with 2.
    bool selectorInMainLayer = false;
    std::uint8_t groupMapCode = 0;     // the code the group map writes for it; 0: the mode code
    std::uint8_t previewByte3 = 0xFF;  // byte 3 of its preview record
    bool previewSelectsMode = false;   // its preview is followed by its own effect-mode select
    Colour defaultColour = 0;
    Colour defaultSecondColour = 0;
    std::uint8_t defaultSpeed = 0;
    std::uint8_t defaultBrightness = 0;
};

namespace effect_rows {
inline constexpr unsigned S = FIELD_SPEED, B = FIELD_BRIGHTNESS, C = FIELD_COLOUR, C2 = FIELD_SECOND_COLOUR,
                          R = FIELD_RANDOM, D = FIELD_DIRECTION, M = FIELD_MARKER;
inline constexpr Colour kWhite = 0xFFFFFF;
}  // namespace effect_rows

// The main menu's effects first, in button order.
// clang-format off
inline constexpr EffectDescription kEffectTable[] = {
    {.effect = EFFECT_STATIC, .modeCode = 0x00, .key = "static", .caption = "Static", .sdkName = nullptr, .layout = {.marker = 44, .colour = 48, .brightness = 52}, .controls = effect_rows::C | effect_rows::B, .pageHides = 0, .zoneRecord = effect_rows::C | effect_rows::B, .previewRecord = effect_rows::C | effect_rows::B, .readBack = effect_rows::M | effect_rows::C | effect_rows::B, .mainMenu = true, .zoneMenuCode = 1, .defaultColour = effect_rows::kWhite, .defaultBrightness = 2},
    {.effect = EFFECT_MODE_07, .modeCode = 0x07, .key = "mode_07", .caption = "Flow", .sdkName = nullptr, .layout = {.marker = 124, .colour = 132, .speed = 136, .brightness = 137, .direction = 125}, .controls = effect_rows::S | effect_rows::B | effect_rows::D, .pageHides = 0, .zoneRecord = effect_rows::S | effect_rows::B | effect_rows::C | effect_rows::D, .previewRecord = 0, .readBack = effect_rows::M | effect_rows::S | effect_rows::B, .direction = DirectionKind::Flags, .mainMenu = true, .led5Only = true, .defaultColour = effect_rows::kWhite, .defaultSpeed = 2},
    {.effect = EFFECT_MODE_0A, .modeCode = 0x0A, .key = "mode_0a", .caption = "Rotate", .sdkName = nullptr, .layout = {.marker = 72, .colour = 76, .secondColour = 80, .selector = 73, .speed = 84, .brightness = 85, .random = 86, .direction = 87}, .controls = effect_rows::C | effect_rows::C2 | effect_rows::S | effect_rows::B | effect_rows::R | effect_rows::D, .pageHides = 0, .zoneRecord = effect_rows::S | effect_rows::B | effect_rows::C | effect_rows::C2 | effect_rows::R | effect_rows::D, .previewRecord = effect_rows::S | effect_rows::B | effect_rows::C | effect_rows::C2, .readBack = effect_rows::M | effect_rows::S | effect_rows::B | effect_rows::C | effect_rows::C2 | effect_rows::R | effect_rows::D, .direction = DirectionKind::Byte, .mainMenu = true, .led5Only = true, .previewByte3 = 0x21, .previewSelectsMode = true, .defaultColour = effect_rows::kWhite, .defaultSpeed = 2, .defaultBrightness = 2},
    {.effect = EFFECT_MODE_09, .modeCode = 0x09, .key = "mode_09", .caption = "Dual", .sdkName = nullptr, .layout = {.marker = 88, .colour = 92, .secondColour = 100, .selector = 104, .speed = 96, .brightness = 97, .random = 98, .direction = 99}, .controls = effect_rows::C | effect_rows::C2 | effect_rows::S | effect_rows::B | effect_rows::R | effect_rows::D, .pageHides = 0, .zoneRecord = effect_rows::S | effect_rows::B | effect_rows::C | effect_rows::R | effect_rows::D, .previewRecord = effect_rows::S | effect_rows::C, .readBack = effect_rows::M | effect_rows::S | effect_rows::B | effect_rows::C | effect_rows::R | effect_rows::D, .direction = DirectionKind::Byte, .mainMenu = true, .led5Only = true, .colourPair = true, .selectorInMainLayer = true, .defaultColour = 0x0000FF, .defaultSecondColour = 0xFF0000, .defaultSpeed = 2, .defaultBrightness = 2},
    {.effect = EFFECT_MODE_08, .modeCode = 0x08, .key = "mode_08", .caption = "Twin", .sdkName = nullptr, .layout = {.marker = 108, .colour = 112, .secondColour = 116, .selector = 109, .speed = 120, .brightness = 121, .random = 122}, .controls = effect_rows::S | effect_rows::B, .pageHides = 0, .zoneRecord = effect_rows::S | effect_rows::B | effect_rows::C | effect_rows::C2, .previewRecord = 0, .readBack = effect_rows::M | effect_rows::S | effect_rows::B | effect_rows::C | effect_rows::C2 | effect_rows::R, .mainMenu = true, .led5Only = true, .alwaysRandom = true, .defaultColour = effect_rows::kWhite, .defaultSpeed = 2, .defaultBrightness = 2},
    {.effect = EFFECT_MORSE, .modeCode = 0x0B, .key = "morse", .caption = "Morse", .sdkName = nullptr, .layout = {.marker = 172, .colour = 176, .speed = 180, .brightness = 183, .random = 182}, .controls = effect_rows::C | effect_rows::S | effect_rows::B | effect_rows::R, .pageHides = effect_rows::S, .zoneRecord = effect_rows::S | effect_rows::B | effect_rows::C | effect_rows::R, .previewRecord = effect_rows::S | effect_rows::C | effect_rows::R, .readBack = effect_rows::M | effect_rows::S | effect_rows::B | effect_rows::C | effect_rows::R, .mainMenu = true, .defaultColour = effect_rows::kWhite, .defaultSpeed = 2, .defaultBrightness = 2},
    {.effect = EFFECT_MODE_02, .modeCode = 0x02, .key = "mode_02", .caption = "Rainbow", .sdkName = nullptr, .layout = {.marker = 156, .speed = 157, .brightness = 158}, .controls = effect_rows::S | effect_rows::B, .pageHides = 0, .zoneRecord = effect_rows::S | effect_rows::B, .previewRecord = effect_rows::S | effect_rows::B, .readBack = effect_rows::M | effect_rows::S | effect_rows::B, .mainMenu = true, .zoneMenuCode = 2, .defaultSpeed = 3, .defaultBrightness = 2},
    {.effect = EFFECT_MODE_01, .modeCode = 0x01, .key = "mode_01", .caption = "Breathe", .sdkName = "Breathing", .layout = {.marker = 160, .colour = 164, .speed = 168, .brightness = 169, .random = 170}, .controls = effect_rows::C | effect_rows::S | effect_rows::B | effect_rows::R, .pageHides = 0, .zoneRecord = effect_rows::S | effect_rows::B | effect_rows::C | effect_rows::R, .previewRecord = effect_rows::S | effect_rows::B | effect_rows::C, .readBack = effect_rows::M | effect_rows::S | effect_rows::B | effect_rows::C | effect_rows::R, .mainMenu = true, .zoneMenuCode = 3, .defaultColour = effect_rows::kWhite, .defaultSpeed = 2, .defaultBrightness = 2},
    {.effect = EFFECT_LIGHT_OFF, .modeCode = 0xFE, .key = "light_off", .caption = "Off", .sdkName = nullptr, .layout = {}, .controls = 0, .pageHides = 0, .zoneRecord = 0, .previewRecord = 0, .readBack = 0, .mainMenu = true, .zoneMenuCode = 4},
    // Per-LED colours; the page sets them all at once from its colour.
    {.effect = EFFECT_DIRECT, .modeCode = 0xB0, .key = "direct", .caption = nullptr, .sdkName = "Direct", .layout = {.marker = 184, .brightness = 273}, .controls = effect_rows::C, .pageHides = 0, .zoneRecord = 0, .previewRecord = effect_rows::C | effect_rows::B, .readBack = effect_rows::B, .groupMapCode = 0xB1, .defaultBrightness = 2},
    {.effect = EFFECT_MODE_11, .modeCode = 0x11, .key = "mode_11", .caption = nullptr, .sdkName = nullptr, .layout = {.marker = 140, .colour = 144, .secondColour = 148, .selector = 141, .speed = 152}, .controls = effect_rows::C | effect_rows::C2 | effect_rows::S, .pageHides = 0, .zoneRecord = effect_rows::S | effect_rows::C | effect_rows::C2, .previewRecord = effect_rows::S | effect_rows::C | effect_rows::C2, .readBack = effect_rows::M, .defaultColour = effect_rows::kWhite, .defaultSpeed = 2},
    {.effect = EFFECT_MODE_10, .modeCode = 0x10, .key = "mode_10", .caption = nullptr, .sdkName = nullptr, .layout = {.marker = 56, .colour = 60, .secondColour = 64, .selector = 57, .speed = 68}, .controls = effect_rows::C | effect_rows::C2 | effect_rows::S, .pageHides = 0, .zoneRecord = effect_rows::S | effect_rows::C | effect_rows::C2, .previewRecord = effect_rows::S | effect_rows::C | effect_rows::C2, .readBack = effect_rows::M | effect_rows::S | effect_rows::C | effect_rows::C2, .defaultColour = effect_rows::kWhite, .defaultSpeed = 2},
    // The card runs per-zone effects (the group map says which).
    {.effect = EFFECT_MULTI, .modeCode = 0xE0, .key = "multi", .caption = nullptr, .sdkName = nullptr, .layout = {}, .controls = 0, .pageHides = 0, .zoneRecord = 0, .previewRecord = 0, .readBack = 0},
    {.effect = EFFECT_MODE_DF, .modeCode = 0xDF, .key = "mode_df", .caption = nullptr, .sdkName = nullptr, .layout = {}, .controls = 0, .pageHides = 0, .zoneRecord = 0, .previewRecord = 0, .readBack = 0},
    {.effect = EFFECT_RESERVED_0E, .modeCode = 0xFE, .key = nullptr, .caption = nullptr, .sdkName = nullptr, .layout = {}, .controls = 0, .pageHides = 0, .zoneRecord = 0, .previewRecord = 0, .readBack = 0},
};
// clang-format on

// The row of an effect; nullptr for a value that is no effect.
constexpr const EffectDescription* FindEffect(std::int32_t effect) {
    for (const EffectDescription& row : kEffectTable)
        if (row.effect == effect) return &row;
    return nullptr;
}

// The code the group map writes for the effect of a row.
constexpr std::uint8_t GroupMapCode(const EffectDescription& row) {
    return row.groupMapCode != 0 ? row.groupMapCode : row.modeCode;
}

// The layout of an effect that has one (every effect with a zone record row of its own).
constexpr const LayerLayout& LayoutOf(std::int32_t effect) { return FindEffect(effect)->layout; }

namespace effect_rows {
template <std::size_t N, typename Pick>
constexpr std::array<std::int32_t, N> effectsWhere(Pick pick) {
    std::array<std::int32_t, N> picked{};
    std::size_t next = 0;
    for (const EffectDescription& row : kEffectTable)
        if (pick(row)) picked[next++] = row.effect;
    return picked;
}
template <typename Pick>
constexpr std::size_t countWhere(Pick pick) {
    std::size_t count = 0;
    for (const EffectDescription& row : kEffectTable) count += pick(row) ? 1 : 0;
    return count;
}
constexpr bool inMainMenu(const EffectDescription& row) { return row.mainMenu; }
constexpr bool inZoneMenu(const EffectDescription& row) { return row.zoneMenuCode != 0; }
}  // namespace effect_rows

// The menus, in button order; a whole configuration is written in the order of
// the main menu followed by the zone menu. The zone menu keeps the main menu's
// order, which is the order of the codes the zone slots report.
inline constexpr auto kMainMenu =
    effect_rows::effectsWhere<effect_rows::countWhere(effect_rows::inMainMenu)>(effect_rows::inMainMenu);
inline constexpr auto kZoneMenu =
    effect_rows::effectsWhere<effect_rows::countWhere(effect_rows::inZoneMenu)>(effect_rows::inZoneMenu);

}  // namespace effects
