#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The network protocol of the OpenRGB SDK, as far as this server speaks it:
// packets of a 16-byte header ("ORGB", device index, packet ID, data size, all
// little-endian) and the data blocks that describe an RGB controller. Pure
// byte work: no sockets, no controllers. docs/openrgb.md lists what each
// protocol version adds.
namespace openrgb {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint16_t kDefaultPort = 6742;
// Versions 0 to 5; a client that asks for less gets less.
inline constexpr std::uint32_t kHighestProtocol = 5;
// Clients up to this version send blocks whose own size field may disagree
// with the packet (older client libraries count it wrongly): it is not checked.
inline constexpr std::uint32_t kLastLenientProtocol = 4;
inline constexpr std::size_t kHeaderSize = 16;
// No request this server takes comes near it; a header that announces more
// closes the client before anything is allocated for the data.
inline constexpr std::uint32_t kMaxPacketData = 64 * 1024;

enum PacketId : std::uint32_t {
    REQUEST_CONTROLLER_COUNT = 0,
    REQUEST_CONTROLLER_DATA = 1,
    REQUEST_PROTOCOL_VERSION = 40,
    SET_CLIENT_NAME = 50,
    DEVICE_LIST_UPDATED = 100,
    REQUEST_RESCAN_DEVICES = 140,
    REQUEST_PROFILE_LIST = 150,
    REQUEST_SAVE_PROFILE = 151,
    REQUEST_LOAD_PROFILE = 152,
    REQUEST_DELETE_PROFILE = 153,
    REQUEST_PLUGIN_LIST = 200,
    PLUGIN_SPECIFIC = 201,
    RGBCONTROLLER_RESIZEZONE = 1000,
    RGBCONTROLLER_CLEARSEGMENTS = 1001,
    RGBCONTROLLER_ADDSEGMENT = 1002,
    RGBCONTROLLER_UPDATELEDS = 1050,
    RGBCONTROLLER_UPDATEZONELEDS = 1051,
    RGBCONTROLLER_UPDATESINGLELED = 1052,
    RGBCONTROLLER_SETCUSTOMMODE = 1100,
    RGBCONTROLLER_UPDATEMODE = 1101,
    RGBCONTROLLER_SAVEMODE = 1102,
};

enum DeviceType : std::int32_t { DEVICE_TYPE_GPU = 2 };
enum ZoneType : std::int32_t { ZONE_TYPE_SINGLE = 0, ZONE_TYPE_LINEAR = 1 };
// Protocol 5. A zone whose size only effects may change; none here has it.
enum ZoneFlag : std::uint32_t { ZONE_FLAG_RESIZE_EFFECTS_ONLY = 1u << 0 };
// Protocol 5: where the controller is.
enum ControllerFlag : std::uint32_t {
    CONTROLLER_FLAG_LOCAL = 1u << 0,
    CONTROLLER_FLAG_REMOTE = 1u << 1,
    CONTROLLER_FLAG_VIRTUAL = 1u << 2,
};

enum ModeFlag : std::uint32_t {
    MODE_FLAG_HAS_SPEED = 1u << 0,
    MODE_FLAG_HAS_DIRECTION_LR = 1u << 1,
    MODE_FLAG_HAS_DIRECTION_UD = 1u << 2,
    MODE_FLAG_HAS_DIRECTION_HV = 1u << 3,
    MODE_FLAG_HAS_BRIGHTNESS = 1u << 4,
    MODE_FLAG_HAS_PER_LED_COLOR = 1u << 5,
    MODE_FLAG_HAS_MODE_SPECIFIC_COLOR = 1u << 6,
    MODE_FLAG_HAS_RANDOM_COLOR = 1u << 7,
};

enum ColourMode : std::uint32_t {
    COLOR_MODE_NONE = 0,
    COLOR_MODE_PER_LED = 1,
    COLOR_MODE_SPECIFIC = 2,
    COLOR_MODE_RANDOM = 3
};
enum ModeDirection : std::uint32_t { DIRECTION_LEFT = 0, DIRECTION_RIGHT = 1, DIRECTION_UP = 2, DIRECTION_DOWN = 3 };

// Colours travel as 0x00BBGGRR, red in the lowest byte, as the effect model keeps them.
using RgbColour = std::uint32_t;

struct Mode {
    std::string name;
    std::int32_t value = 0;
    std::uint32_t flags = 0;
    std::uint32_t speedMin = 0, speedMax = 0;
    std::uint32_t brightnessMin = 0, brightnessMax = 0;  // protocol 3 and later
    std::uint32_t coloursMin = 0, coloursMax = 0;
    std::uint32_t speed = 0;
    std::uint32_t brightness = 0;  // protocol 3 and later
    std::uint32_t direction = 0;
    std::uint32_t colourMode = COLOR_MODE_NONE;
    std::vector<RgbColour> colours;
    bool operator==(const Mode&) const = default;
};

struct Zone {
    std::string name;
    std::int32_t type = ZONE_TYPE_SINGLE;
    std::uint32_t ledsMin = 0, ledsMax = 0, ledsCount = 0;
    std::uint32_t flags = 0;  // protocol 5
};

struct Led {
    std::string name;
    std::uint32_t value = 0;
};

struct Controller {
    std::int32_t type = DEVICE_TYPE_GPU;
    std::string name, vendor, description, version, serial, location;
    std::int32_t activeMode = 0;
    std::vector<Mode> modes;
    std::vector<Zone> zones;
    std::vector<Led> leds;
    std::vector<RgbColour> colours;              // one per LED, in LED order
    std::vector<std::string> ledAlternateNames;  // protocol 5
    std::uint32_t flags = 0;                     // protocol 5
};

struct PacketHeader {
    std::uint32_t device = 0;
    std::uint32_t id = 0;
    std::uint32_t size = 0;
};

struct Packet {
    PacketHeader header;
    Bytes data;
};

// A whole packet: header, then `data`.
Bytes MakePacket(std::uint32_t device, std::uint32_t id, const Bytes& data);
// The header at `bytes` (kHeaderSize of them); empty when the magic is wrong.
std::optional<PacketHeader> ParseHeader(const std::uint8_t* bytes);

// Cuts a client's byte stream into packets. The size in a header is checked
// against kMaxPacketData before the data is waited for.
class PacketStream {
public:
    enum class Status { NeedMore, Ready, Malformed };
    void append(const std::uint8_t* bytes, std::size_t count);
    // Ready with the next packet taken out; Malformed for a wrong magic or an
    // oversized packet, after which the stream takes nothing more.
    Status next(Packet& packet);
    std::size_t buffered() const { return m_buffer.size(); }

private:
    Bytes m_buffer;
    bool m_broken = false;
};

// The reply to REQUEST_CONTROLLER_DATA: its own data size first, then the
// device block in the layout of `version`.
Bytes SerialiseControllerData(const Controller& controller, std::uint32_t version);
// One mode block, as a controller block and UPDATEMODE carry it.
void AppendMode(Bytes& out, const Mode& mode, std::uint32_t version);

// UPDATEMODE and SAVEMODE: data size, mode index, mode block.
struct ModeUpdate {
    std::int32_t index = 0;
    Mode mode;
};
// Up to kLastLenientProtocol the block's size field is not checked and bytes
// after the block are left alone; from protocol 5 both make the packet malformed.
std::optional<ModeUpdate> ParseModeUpdate(const Bytes& data, std::uint32_t version);

// UPDATELEDS (all LEDs from the first), UPDATEZONELEDS (a zone's LEDs from
// the zone's first) and UPDATESINGLELED, as the LEDs they set. The size field
// and what follows the colours are checked as for a mode update: the colours
// announced must fit in the packet at every version.
struct LedUpdate {
    std::optional<std::uint32_t> zone;  // the zone of UPDATEZONELEDS
    std::uint32_t first = 0;            // the first LED (UPDATESINGLELED: the one)
    std::vector<RgbColour> colours;
};
std::optional<LedUpdate> ParseUpdateLeds(const Bytes& data, std::uint32_t version);
std::optional<LedUpdate> ParseUpdateZoneLeds(const Bytes& data, std::uint32_t version);
std::optional<LedUpdate> ParseUpdateSingleLed(const Bytes& data);

// The text of a packet that carries one zero-terminated string (client name,
// profile names): up to the first zero, or all of it without one.
std::string ParseText(const Bytes& data);

// REQUEST_PROFILE_LIST's reply: data size, count, names.
Bytes SerialiseProfileList(const std::vector<std::string>& names);
// REQUEST_PLUGIN_LIST's reply: there are no plug-ins, so data size and a count of 0.
Bytes EmptyPluginList();

}  // namespace openrgb
