// Each effect's fields against the controller's records, byte by byte: the
// zone record (slot 1), the card-wide preview record (slot 0) and what a read
// of the zone record stores in the layer. The offsets are the wire format's,
// written out here, so that a wrong row in the effect table fails.
#include "devicecontrol/Encoding.h"
#include "devicecontrol/ReadBack.h"
#include "devicelink/EffectSlotCodec.h"
#include "tests/devicecontrol/SimFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace effects;
using namespace devicecontrol;
using devicecontroltest::SimTest;

namespace {

constexpr std::uint8_t kBackground = 0xEE;                              // every layer byte no field should touch
constexpr std::uint8_t kSpeed = 2, kBrightness = 1, kDirection = 0x15;  // levels that survive the wire both ways
constexpr Colour kFirst = 0x030201, kSecond = 0x060504;
constexpr int kNone = -1;

// Where a record's fields sit in the layer: -1 where the record has no such field.
struct Fields {
    int speed = kNone, brightness = kNone, colour = kNone, second = kNone, random = kNone, direction = kNone;
};

struct RecordCase {
    const char* name;
    std::int32_t effect;
    std::uint8_t mode;        // byte 0 of the zone record
    Fields zone;              // the zone record's fields
    std::uint8_t fixedFlags;  // byte 2 when the record has no random or direction field
    Fields preview;           // the preview record's fields
    bool previewed;
    Fields readBack;  // what a read of the zone record stores
    int marker;       // the byte a read sets to 1
    int fanCode;      // the code a fan slot reports for it; 0: the fan zone does not run it
};

// clang-format off
const RecordCase kCases[] = {
    {"static", EFFECT_STATIC, 0x00, {.brightness = 52, .colour = 48}, 0,
     {.brightness = 52, .colour = 48}, true, {.brightness = 52, .colour = 48}, 44, 1},
    {"flow", EFFECT_MODE_07, 0x07, {.speed = 136, .brightness = 137, .colour = 132, .direction = 125}, 0,
     {}, false, {.speed = 136, .brightness = 137}, 124, 0},
    {"rotate", EFFECT_MODE_0A, 0x0A,
     {.speed = 84, .brightness = 85, .colour = 76, .second = 80, .random = 86, .direction = 87}, 0,
     {.speed = 84, .brightness = 85, .colour = 76, .second = 80}, true,
     {.speed = 84, .brightness = 85, .colour = 76, .second = 80, .random = 86, .direction = 87}, 72, 0},
    {"dual", EFFECT_MODE_09, 0x09, {.speed = 96, .brightness = 97, .colour = 92, .random = 98, .direction = 99}, 0,
     {.speed = 96, .colour = 92}, true,
     {.speed = 96, .brightness = 97, .colour = 92, .random = 98, .direction = 99}, 88, 0},
    {"twin", EFFECT_MODE_08, 0x08, {.speed = 120, .brightness = 121, .colour = 112, .second = 116}, 0x80,
     {}, false, {.speed = 120, .brightness = 121, .colour = 112, .second = 116, .random = 122}, 108, 0},
    {"morse", EFFECT_MORSE, 0x0B, {.speed = 180, .brightness = 183, .colour = 176, .random = 182}, 0,
     {.speed = 180, .colour = 176, .random = 182}, true,
     {.speed = 180, .brightness = 183, .colour = 176, .random = 182}, 172, 0},
    {"rainbow", EFFECT_MODE_02, 0x02, {.speed = 157, .brightness = 158}, 0,
     {.speed = 157, .brightness = 158}, true, {.speed = 157, .brightness = 158}, 156, 2},
    {"breathe", EFFECT_MODE_01, 0x01, {.speed = 168, .brightness = 169, .colour = 164, .random = 170}, 0,
     {.speed = 168, .brightness = 169, .colour = 164}, true,
     {.speed = 168, .brightness = 169, .colour = 164, .random = 170}, 160, 3},
    {"mode 11", EFFECT_MODE_11, 0x11, {.speed = 152, .colour = 144, .second = 148}, 0,
     {.speed = 152, .colour = 144, .second = 148}, true, {}, 140, 0},
    {"mode 10", EFFECT_MODE_10, 0x10, {.speed = 68, .colour = 60, .second = 64}, 0,
     {.speed = 68, .colour = 60, .second = 64}, true, {.speed = 68, .colour = 60, .second = 64}, 56, 0},
    {"direct", EFFECT_DIRECT, 0xB0, {}, 0, {.brightness = 273}, true, {.brightness = 273}, kNone, 0},
    {"off", EFFECT_LIGHT_OFF, 0xFE, {}, 0, {}, false, {}, kNone, 4},
    {"multi", EFFECT_MULTI, 0xFE, {}, 0, {}, false, {}, kNone, 0},
    {"mode df", EFFECT_MODE_DF, 0xFE, {}, 0, {}, false, {}, kNone, 0},
};
// clang-format on

// A layer of background bytes with the fields' values at their offsets.
EffectLayer layerWith(const Fields& fields) {
    EffectLayer layer;
    layer.bytes.fill(kBackground);
    if (fields.speed != kNone) layer.setByte(fields.speed, kSpeed);
    if (fields.brightness != kNone) layer.setByte(fields.brightness, kBrightness);
    if (fields.colour != kNone) layer.setColour(fields.colour, kFirst);
    if (fields.second != kNone) layer.setColour(fields.second, kSecond);
    if (fields.random != kNone) layer.setByte(fields.random, 1);
    // Flow keeps one flag per direction: the second flag is direction 4.
    if (fields.direction == 125)
        for (int flag = 0; flag < 4; ++flag) layer.setByte(125 + flag, flag == 1 ? 1 : 0);
    else if (fields.direction != kNone)
        layer.setByte(fields.direction, kDirection);
    return layer;
}

// The record a zone or preview write must send for these fields.
EffectRecord recordWith(std::uint8_t mode, const Fields& fields, std::uint8_t fixedFlags) {
    EffectRecord record;
    record.fill(0xFF);
    record[0] = mode;
    record[2] = fixedFlags;
    if (fields.random != kNone) record[2] = 0x80;
    if (fields.direction != kNone)
        record[2] = static_cast<std::uint8_t>(record[2] + (fields.direction == 125 ? 4 : kDirection));
    if (fields.speed != kNone) record[1] = kSpeed;
    if (fields.brightness != kNone) record[5] = kBrightness;
    record[6] = record[7] = record[8] = 0;
    if (fields.colour != kNone) record[6] = 0x01, record[7] = 0x02, record[8] = 0x03;
    record[9] = record[10] = record[11] = 0;
    if (fields.second != kNone) record[9] = 0x04, record[10] = 0x05, record[11] = 0x06;
    return record;
}

TEST(EffectRecordsTest, EachEffectsZoneRecordCarriesItsFieldsFromItsOffsets) {
    for (const RecordCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const EffectLayer layer = layerWith(c.zone);
        EffectRecord expected = recordWith(c.mode, c.zone, c.fixedFlags);
        if (c.effect == EFFECT_MORSE) expected[4] = 0xFF;  // repeats
        EXPECT_EQ(BuildZoneRecord(c.effect, layer, SLOT_DIRECT, true), expected);
        if (c.fanCode == 0) continue;
        // The fan and logo slots carry the same fields under their own slot byte, the mode in byte 3.
        expected[3] = c.mode;
        expected[0] = 6;
        EXPECT_EQ(BuildZoneRecord(c.effect, layer, SLOT_FAN, true), expected);
        expected[0] = 5;
        EXPECT_EQ(BuildZoneRecord(c.effect, layer, SLOT_LOGO, true), expected);
    }
}

class EffectRecordsSimTest : public SimTest {
protected:
    void SetUp() override {
        simulator->plug(sim::ControllerKind::Led5);
        open(link, 2);
    }
    devicelink::CUSBDriver link{devicelink::Family::Led5};
};

TEST_F(EffectRecordsSimTest, EachEffectsPreviewRecordCarriesItsFieldsFromTheBaseLayer) {
    for (const RecordCase& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.effect == EFFECT_MULTI) continue;  // the card-wide preview of per-zone effects is the group map
        LedProfileSet set;
        ResetProfile(set.selected());
        set.selected().baseLayer = layerWith(c.preview);
        // The colour edits reach the first colour.
        if (c.effect == EFFECT_MODE_09) set.selected().baseLayer.setByte(104, 0);
        EditorState state;
        state.cardEffect = c.effect;
        state.chromaColour = kFirst;  // the direct effect previews the page's colour
        simulator->clearTrace();
        PreviewEffect(link, set, state);
        const auto trace = simulator->takeTrace();
        if (!c.previewed) {
            EXPECT_TRUE(trace.empty());
            continue;
        }
        std::vector<std::string> commands;
        for (const auto& entry : trace) commands.push_back(devicecontroltest::commandOf(entry));
        const auto slotWrite = std::find(commands.begin(), commands.end(), "51/2c/0");
        ASSERT_NE(slotWrite, commands.end());
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "51/2c/0"), 1);
        // Rotate selects its mode after the record; the others end with the record.
        EXPECT_EQ(commands.back(), c.effect == EFFECT_MODE_0A ? "51/28/0" : "51/2c/0");
        Fields carried = c.preview;
        EffectRecord expected = recordWith(c.mode, carried, 0);
        expected[1] = c.preview.speed != kNone ? kSpeed : 0;
        if (c.effect == EFFECT_DIRECT) expected[6] = 0x01, expected[7] = 0x02, expected[8] = 0x03;
        if (c.effect == EFFECT_MODE_0A) expected[3] = 0x21;
        // The slot write turns the levels into device values.
        devicelink::effectBlockToDevice(expected);
        const auto& sent = trace[static_cast<std::size_t>(slotWrite - commands.begin())].record;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sent.begin() + 4));
    }
}

TEST_F(EffectRecordsSimTest, AReadOfEachZoneRecordStoresItsFieldsAndNothingElse) {
    for (const RecordCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const EffectLayer source = layerWith(c.readBack);
        EffectRecord stored = recordWith(c.mode, c.readBack, 0);
        ASSERT_EQ(link.SetEffectSlot(1, stored), 0);
        ASSERT_EQ(link.SetColorPair(0x0A0B0C, 0x0D0E0F), 0);
        EffectLayer read;
        read.bytes.fill(kBackground);
        std::uint8_t code = c.mode;
        ReadEffectSlot(link, 0, code, read);
        EffectLayer expected = source;
        if (c.readBack.direction != kNone) expected.setByte(c.readBack.direction, kDirection);
        if (c.marker != kNone) expected.setByte(c.marker, 1);
        // Dual's second colour comes back through the colour pair.
        if (c.effect == EFFECT_MODE_09) expected.setColour(100, 0x0A0B0C);
        for (std::size_t offset = 0; offset < EffectLayer::kSize; ++offset)
            EXPECT_EQ(read.byte(offset), expected.byte(offset)) << "offset " << offset;
    }
}

TEST(EffectRecordsTest, AFanSlotsCodeNamesTheZoneEffectItRuns) {
    for (const RecordCase& c : kCases) {
        if (c.fanCode == 0) continue;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kZoneMenu[static_cast<std::size_t>(c.fanCode - 1)], c.effect);
    }
}

}  // namespace
