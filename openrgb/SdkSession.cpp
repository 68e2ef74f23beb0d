#include "openrgb/SdkSession.h"

#include "platform/LittleEndian.h"

#include <algorithm>

namespace openrgb {
namespace {

constexpr std::size_t kMaxClientName = 255;

Bytes u32Data(std::uint32_t value) {
    Bytes data(4);
    platform::writeLe32(data.data(), value);
    return data;
}

}  // namespace

Bytes DeviceListUpdated() { return MakePacket(0, DEVICE_LIST_UPDATED, {}); }

bool SdkSession::receive(const std::uint8_t* bytes, std::size_t count, Bytes& reply, std::size_t replyLimit) {
    if (m_closed) return false;
    m_stream.append(bytes, count);
    Packet packet;
    for (;;) {
        m_holding = reply.size() >= replyLimit;
        if (m_holding) return true;
        switch (m_stream.next(packet)) {
        case PacketStream::Status::NeedMore: return true;
        case PacketStream::Status::Malformed: m_closed = true; return false;
        case PacketStream::Status::Ready:
            if (!handle(packet, reply)) {
                m_closed = true;
                return false;
            }
            break;
        }
    }
}

bool SdkSession::forController(const Packet& packet) {
    return packet.header.device < static_cast<std::uint32_t>(m_host.controllerCount());
}

bool SdkSession::handle(const Packet& packet, Bytes& reply) {
    const PacketHeader& header = packet.header;
    const Bytes& data = packet.data;
    const int device = static_cast<int>(header.device);
    const auto answer = [&](const Bytes& body) {
        const Bytes whole = MakePacket(header.device, header.id, body);
        reply.insert(reply.end(), whole.begin(), whole.end());
    };
    switch (header.id) {
    case REQUEST_CONTROLLER_COUNT: answer(u32Data(static_cast<std::uint32_t>(m_host.controllerCount()))); return true;
    case REQUEST_CONTROLLER_DATA: {
        // Protocol 0 asks without data; later ones name the version to answer in.
        std::uint32_t version = 0;
        if (data.size() == 4)
            version = std::min(platform::readLe32(data.data()), kHighestProtocol);
        else if (!data.empty())
            return false;
        // An index beyond the list gets no answer, as from any SDK server.
        if (forController(packet)) answer(SerialiseControllerData(m_host.describe(device), version));
        return true;
    }
    case REQUEST_PROTOCOL_VERSION:
        // Answered with our highest; both sides then speak the lower of the two.
        // Early protocol 0 client libraries ask without a version of their own.
        m_version = data.size() >= 4 ? std::min(platform::readLe32(data.data()), kHighestProtocol) : 0;
        answer(u32Data(kHighestProtocol));
        return true;
    case SET_CLIENT_NAME: m_name = ParseText(data).substr(0, kMaxClientName); return true;
    case REQUEST_RESCAN_DEVICES: m_host.rescan(); return true;
    case REQUEST_PROFILE_LIST: answer(SerialiseProfileList(m_host.profiles())); return true;
    case REQUEST_SAVE_PROFILE:
    case REQUEST_LOAD_PROFILE:
    case REQUEST_DELETE_PROFILE: {
        const std::string name = ParseText(data);
        const char* what = header.id == REQUEST_SAVE_PROFILE   ? "save"
                           : header.id == REQUEST_LOAD_PROFILE ? "load"
                                                               : "delete";
        const std::string problem = header.id == REQUEST_SAVE_PROFILE   ? m_host.saveProfile(name)
                                    : header.id == REQUEST_LOAD_PROFILE ? m_host.loadProfile(name)
                                                                        : m_host.deleteProfile(name);
        if (!problem.empty()) m_host.refused(std::string(what) + " profile \"" + name + "\": " + problem);
        return true;
    }
    case REQUEST_PLUGIN_LIST: answer(EmptyPluginList()); return true;
    case RGBCONTROLLER_RESIZEZONE:
        if (data.size() != 8) return false;
        m_host.refused("resize zone: every zone has a fixed number of LEDs");
        return true;
    case RGBCONTROLLER_CLEARSEGMENTS:
    case RGBCONTROLLER_ADDSEGMENT: m_host.refused("segments: the zones are not divided"); return true;
    case RGBCONTROLLER_UPDATELEDS:
    case RGBCONTROLLER_UPDATEZONELEDS:
    case RGBCONTROLLER_UPDATESINGLELED: {
        const std::optional<LedUpdate> update = header.id == RGBCONTROLLER_UPDATELEDS ? ParseUpdateLeds(data, m_version)
                                                : header.id == RGBCONTROLLER_UPDATEZONELEDS
                                                    ? ParseUpdateZoneLeds(data, m_version)
                                                    : ParseUpdateSingleLed(data);
        if (!update) return false;
        if (forController(packet)) m_host.updateLeds(device, *update);
        return true;
    }
    case RGBCONTROLLER_SETCUSTOMMODE:
        if (forController(packet)) m_host.setCustomMode(device);
        return true;
    case RGBCONTROLLER_UPDATEMODE:
    case RGBCONTROLLER_SAVEMODE: {
        const std::optional<ModeUpdate> update = ParseModeUpdate(data, m_version);
        if (!update) return false;
        const bool save = header.id == RGBCONTROLLER_SAVEMODE;
        if (forController(packet) && !m_host.updateMode(device, update->index, update->mode, save))
            m_host.refused("mode " + std::to_string(update->index) + " \"" + update->mode.name +
                           "\": not a mode of controller " + std::to_string(device) + " or a value out of range");
        return true;
    }
    default:
        // Plug-in requests (no plug-ins here), packets of later protocols and
        // unknown IDs are skipped whole, as the protocol asks of every side.
        return true;
    }
}

}  // namespace openrgb
