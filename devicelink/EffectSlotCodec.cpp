#include "devicelink/EffectSlotCodec.h"

namespace devicelink {
namespace {

enum : std::size_t { kMode = 0, kSpeed = 1, kFlags = 2, kVariant = 3, kBrightness = 5, kFirstColour = 6 };

// Speed values for levels 0, 1, 2, 3 and any other level. Read back, a value
// is the level of the first of the first four it reaches, else level 4.
using SpeedTable = std::array<std::uint8_t, 5>;
constexpr SpeedTable kPulseSpeeds{0x3C, 0x37, 0x31, 0x2C, 0x26};
constexpr SpeedTable kBreathSpeeds{0x96, 0x8C, 0x80, 0x6E, 0x68};
constexpr SpeedTable kCycleSpeeds{0x72, 0x68, 0x64, 0x62, 0x61};
constexpr SpeedTable kWaveSpeeds{0x84, 0x80, 0x7C, 0x78, 0x74};
constexpr SpeedTable kMode11Speeds{0x46, 0x41, 0x38, 0x2D, 0x27};
// Mode 0x10 takes levels 0 to 4 alone, each with its own variant; others stay as they are.
constexpr SpeedTable kMode10Speeds{0x50, 0x46, 0x3C, 0x32, 0x28};
constexpr SpeedTable kMode10Variants{0x08, 0x18, 0x10, 0x38, 0x40};

std::uint8_t speedFor(const SpeedTable& table, std::uint8_t level) { return table[level < 4 ? level : 4]; }

std::uint8_t levelFrom(const SpeedTable& table, std::uint8_t value) {
    for (std::uint8_t level = 0; level < 4; ++level)
        if (value >= table[level]) return level;
    return 4;
}

std::uint8_t brightnessToDevice(std::uint8_t level) {
    if (level == 1) return 0x99;
    if (level == 2) return 0xFF;
    return 0x4C;
}

std::uint8_t brightnessFromDevice(std::uint8_t value) {
    if (value == 0xFF) return 2;
    if (value >= 0x99) return 1;
    return 0;
}

void whiteFirstColour(EffectBlock& block) {
    block[kFirstColour] = block[kFirstColour + 1] = block[kFirstColour + 2] = 0xFF;
}

// Each mode's translation to the device beside its way back.

void plainToDevice(EffectBlock& block) { block[kBrightness] = brightnessToDevice(block[kBrightness]); }
void plainFromDevice(EffectBlock& block) { block[kBrightness] = brightnessFromDevice(block[kBrightness]); }

void pulseToDevice(EffectBlock& block) {
    block[kSpeed] = speedFor(kPulseSpeeds, block[kSpeed]);
    block[kBrightness] = brightnessToDevice(block[kBrightness]);
    block[kFlags] |= 0x20;
    block[kVariant] = 0x03;
}
void pulseFromDevice(EffectBlock& block) {
    block[kSpeed] = levelFrom(kPulseSpeeds, block[kSpeed]);
    plainFromDevice(block);
}

void breathToDevice(EffectBlock& block) {
    block[kSpeed] = speedFor(kBreathSpeeds, block[kSpeed]);
    const std::uint8_t level = block[kBrightness];
    block[kBrightness] = level == 1 ? 0x40 : level == 2 ? 0x7F : 0x10;
    whiteFirstColour(block);
}
void breathFromDevice(EffectBlock& block) {
    block[kSpeed] = levelFrom(kBreathSpeeds, block[kSpeed]);
    const std::uint8_t value = block[kBrightness];
    block[kBrightness] = value >= 127 ? 2 : value >= 64 ? 1 : 0;
}

// Modes 0x05 and 0x06 run one of the three above, named by the variant.
void variantToDevice(EffectBlock& block) {
    switch (block[kVariant]) {
    case 0:
        plainToDevice(block);
        block[kVariant] = 0x01;
        break;
    case 1: pulseToDevice(block); break;
    case 2:
        breathToDevice(block);
        block[kVariant] = 0x02;
        break;
    default: block[kVariant] = 0x00; break;
    }
}
void variantFromDevice(EffectBlock& block) {
    if (block[kVariant] == 1) plainFromDevice(block);
    if (block[kVariant] == 2) breathFromDevice(block);
    if (block[kVariant] == 3) pulseFromDevice(block);
}

void cycleToDevice(EffectBlock& block) {
    block[kSpeed] = speedFor(kCycleSpeeds, block[kSpeed]);
    plainToDevice(block);
    block[kVariant] = 0x05;
    whiteFirstColour(block);
}
void cycleFromDevice(EffectBlock& block) {
    block[kSpeed] = levelFrom(kCycleSpeeds, block[kSpeed]);
    plainFromDevice(block);
}

void waveToDevice(EffectBlock& block) {
    block[kSpeed] = speedFor(kWaveSpeeds, block[kSpeed]);
    plainToDevice(block);
    if (block[kMode] == 0x09) block[kVariant] = 0xC3;
    if (block[kMode] == 0x0A) block[kVariant] = 0x4A;
}
void waveFromDevice(EffectBlock& block) {
    block[kSpeed] = levelFrom(kWaveSpeeds, block[kSpeed]);
    plainFromDevice(block);
}

// Morse blinks at one fixed speed, read back as level 2.
void morseToDevice(EffectBlock& block) {
    block[kSpeed] = 0x6B;
    plainToDevice(block);
    block[kVariant] = 0x05;
}
void morseFromDevice(EffectBlock& block) {
    block[kSpeed] = 2;
    plainFromDevice(block);
}

void mode10ToDevice(EffectBlock& block) {
    const std::uint8_t level = block[kSpeed];
    if (level > 4) return;
    block[kSpeed] = kMode10Speeds[level];
    block[kVariant] = kMode10Variants[level];
}
void mode10FromDevice(EffectBlock& block) { block[kSpeed] = levelFrom(kMode10Speeds, block[kSpeed]); }

void mode11ToDevice(EffectBlock& block) { block[kSpeed] = speedFor(kMode11Speeds, block[kSpeed]); }
void mode11FromDevice(EffectBlock& block) { block[kSpeed] = levelFrom(kMode11Speeds, block[kSpeed]); }

struct SlotCodec {
    std::uint8_t mode;
    void (*toDevice)(EffectBlock&);
    void (*fromDevice)(EffectBlock&);
};

constexpr SlotCodec kCodecs[] = {
    {0x00, plainToDevice, plainFromDevice},     {0xB0, plainToDevice, plainFromDevice},
    {0x01, pulseToDevice, pulseFromDevice},     {0x02, breathToDevice, breathFromDevice},
    {0x05, variantToDevice, variantFromDevice}, {0x06, variantToDevice, variantFromDevice},
    {0x07, cycleToDevice, cycleFromDevice},     {0x08, waveToDevice, waveFromDevice},
    {0x09, waveToDevice, waveFromDevice},       {0x0A, waveToDevice, waveFromDevice},
    {0x0B, morseToDevice, morseFromDevice},     {0x10, mode10ToDevice, mode10FromDevice},
    {0x11, mode11ToDevice, mode11FromDevice},
};

// The codec of the block's mode; nullptr for a mode the slot passes as it is.
const SlotCodec* codecOf(const EffectBlock& block) {
    for (const SlotCodec& codec : kCodecs)
        if (codec.mode == block[kMode]) return &codec;
    return nullptr;
}

}  // namespace

void effectBlockToDevice(EffectBlock& block) {
    if (const SlotCodec* codec = codecOf(block)) codec->toDevice(block);
}

void effectBlockFromDevice(EffectBlock& block) {
    if (const SlotCodec* codec = codecOf(block)) codec->fromDevice(block);
}

}  // namespace devicelink
