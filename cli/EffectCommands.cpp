#include "cli/EffectCommands.h"

#include "cli/CliCommands.h"
#include "cli/ColourNames.h"
#include "cli/CommandTable.h"
#include "devicecontrol/ConfigurationSequences.h"
#include "devicecontrol/ControllerLinks.h"
#include "devicecontrol/DeviceIdentity.h"
#include "devicecontrol/Encoding.h"
#include "devicecontrol/ReadBack.h"
#include "devicelink/SleepSignal.h"
#include "devicelink/UsbDriver.h"
#include "effects/Morse.h"
#include "effects/Profiles.h"
#include "platform/Folders.h"
#include "platform/LittleEndian.h"
#include "platform/Messages.h"
#include "platform/Numbers.h"
#include "platform/Utf16.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>

namespace cli {
namespace {

using namespace effects;
using namespace devicecontrol;
using devicecontrol::IdentityTable;

// "a, b and c": the words joined as a sentence lists them, `last` before the last one.
std::string spokenList(const std::vector<std::string>& words, const char* last) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i)
        text += (i == 0 ? "" : i + 1 == words.size() ? std::string(" ") + last + " " : ", ") + words[i];
    return text;
}

// "0, 2, 4 or 6" or "0 to 31": the directions the effect takes.
std::string directionChoices(std::int32_t effect) {
    if (DirectionKindOf(effect) != DirectionKind::Flags) return "0 to " + std::to_string(kMaxByteDirection);
    std::array<int, kFlagDirections.size()> sorted = kFlagDirections;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> words;
    for (const int direction : sorted) words.push_back(std::to_string(direction));
    return spokenList(words, "or");
}

// "static, rainbow, breathe and off": what the fan and logo zones run.
std::string zoneMenuNames() {
    std::vector<std::string> words;
    for (const std::int32_t effect : kZoneMenu) words.push_back(platform::lowercaseAscii(FindEffect(effect)->caption));
    return spokenList(words, "and");
}

std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

}  // namespace

std::string dataFolder() { return platform::setUpDataFolder(effects::kDataFolder); }

namespace {

// The window's answers for the group and name logic: no records to copy
// besides the saved profile, and a selection that only points the link.
class CliGroupHost : public devicecontrol::GroupHost {
public:
    CliGroupHost(devicelink::CUSBDriver& link, IdentityTable& table, bool overwriteAllowed)
        : m_link(link), m_table(table), m_overwriteAllowed(overwriteAllowed) {}
    bool confirmOverwrite() override {
        asked = true;
        return m_overwriteAllowed;
    }
    void copyRecords(int, int) override {}
    void selectDevice(int position) override { devicecontrol::SelectDeviceGroup(m_link, m_table, position); }
    bool asked = false;

private:
    devicelink::CUSBDriver& m_link;
    IdentityTable& m_table;
    bool m_overwriteAllowed;
};

}  // namespace

std::string firmwareText(devicelink::CUSBDriver& link, int position) {
    std::uint8_t block[60];
    if (link.GetInfoBlock(0, block, position) != 0) return "-";
    const std::uint32_t length = platform::readLe32(block);
    if (length == 0xFFFFFFFFu) return "-";
    std::u16string text;
    for (std::size_t i = 0; i < std::min<std::size_t>(length / 2, 13); ++i) {
        const char16_t unit = platform::readLe16(block + 4 + 2 * i);
        if (unit == 0 || unit == 0xFFFF) break;
        text += unit;
    }
    return text.empty() ? "-" : platform::utf16ToUtf8(text);
}

bool stillAttached(devicelink::CUSBDriver& link, int position) {
    return link.connected() != 0 && position < link.deviceCount();
}

// Apply as the window runs it, for the device and its group; empty when the
// controller took every command, else what went wrong, to follow its name.
std::string applyTo(Session& session, Family family, int position, LedProfileSet& set) {
    devicelink::CUSBDriver& link = session.link(family);
    const int current = devicecontrol::SelectDeviceGroup(link, session.table(family), position);
    EditorState state;
    state.cardEffect = EFFECT_MULTI;
    const int failed = devicecontrol::ApplyConfiguration(link, family, set, state);
    if (!stillAttached(link, current)) return "went away during the write";
    if (failed != 0) return "did not take " + std::to_string(failed) + " of the commands";
    return {};
}

// The saved profile changes under the data folder's lock; empty when saved.
std::string updateSaved(const std::string& folder, LedProfileSet& set,
                        const std::function<bool(LedProfileSet&)>& change) {
    switch (UpdateSavedProfiles(folder, set, change)) {
    case ProfileUpdate::Saved: return {};
    case ProfileUpdate::Busy: return "another program kept the saved profile locked in " + folder;
    default: return "cannot save the profile in " + folder;
    }
}

namespace {

// The targets once each: a group member stands for its whole group, as a
// write to it reaches every member.
std::vector<Target> oncePerGroup(Session& session, const std::vector<Target>& targets) {
    std::vector<Target> once;
    bool groupDone[2] = {false, false};
    for (const Target& target : targets) {
        const bool member =
            devicecontrol::IsGroupMember(session.table(target.family)[static_cast<std::size_t>(target.position)]);
        bool& done = groupDone[target.family == Family::Standard ? 0 : 1];
        if (member && done) continue;
        done = done || member;
        once.push_back(target);
    }
    return once;
}

// Apply to each target once per group; the summary line of a target that took
// it comes from `done`. Exit code 1 when any of them did not take it all.
int applyToTargets(Call& call, LedProfileSet& set, const std::function<std::string(const Target&)>& done) {
    int result = kExitSuccess;
    for (const Target& target : oncePerGroup(*call.session, call.targets)) {
        if (const std::string problem = applyTo(*call.session, target.family, target.position, set); !problem.empty()) {
            call.message(call.targetText(target) + " " + problem);
            result = kExitFailure;
            continue;
        }
        call.summary(done(target));
    }
    return result;
}

enum class Source { Controller, SavedProfile };

const char* sourceText(Source source) { return source == Source::Controller ? "controller" : "saved profile"; }

void printSummary(std::ostream& out, const LedProfileSet& set, bool json, const std::string& header,
                  const std::string& jsonHeader) {
    const LedProfile& profile = set.selected();
    struct ZoneView {
        const char* name;
        std::int32_t effect;
        const EffectLayer* layer;
        Source source;
    };
    // The controller reports the main zone; the fan and logo zones it cannot
    // report apart from each other, so they come from the saved profile.
    const ZoneView zones[] = {{"main", profile.zoneEffects[0], &profile.multiLayer, Source::Controller},
                              {"fan", profile.zoneEffects[1], &profile.fanLayer, Source::SavedProfile},
                              {"logo", profile.zoneEffects[2], &profile.logoLayer, Source::SavedProfile}};
    if (json)
        out << "{" << jsonHeader << ",\"zelvor\":" << (profile.zelvor ? "true" : "false")
            << ",\"card_effect\":" << jsonString(effectName(profile.cardEffect)) << ",\"zones\":[";
    else
        out << header << "\nzelvor " << (profile.zelvor ? "on" : "off") << "\ncard effect "
            << effectName(profile.cardEffect) << "\n";
    bool firstZone = true;
    for (const ZoneView& zone : zones) {
        EffectParams params = GetEffectParams(*zone.layer, zone.effect, profile.multiLayer, 0, 0);
        if (zone.effect == EFFECT_DIRECT) params.colour = DirectColour(*zone.layer);
        if (json) {
            out << (firstZone ? "" : ",") << "{\"zone\":\"" << zone.name << "\",\"source\":\""
                << sourceText(zone.source) << "\",\"effect\":" << jsonString(effectName(zone.effect));
            if (!params.noColour) out << ",\"color\":\"" << colourText(params.colour) << "\"";
            if (params.speed != 0xFF) out << ",\"speed\":" << int(params.speed);
            if (params.brightness != 0xFFFF) out << ",\"brightness\":" << params.brightness;
            if (params.random != 0xFF) out << ",\"random\":" << (params.random ? "true" : "false");
            out << "}";
        } else {
            out << "zone " << zone.name << ": " << effectName(zone.effect);
            if (!params.noColour) out << " color " << colourText(params.colour);
            if (params.speed != 0xFF) out << " speed " << int(params.speed);
            if (params.brightness != 0xFFFF) out << " brightness " << params.brightness;
            if (params.random != 0xFF) out << " random " << (params.random ? "on" : "off");
            if (zone.source == Source::SavedProfile) out << " (saved profile)";
            out << "\n";
        }
        firstZone = false;
    }
    // Morse texts count from 1 in both forms.
    if (json) {
        out << "],\"morse\":[";
        for (int i = 0; i < 3; ++i) out << (i ? "," : "") << jsonString(platform::utf16ToUtf8(profile.morseTexts[i]));
        out << "],\"selected_morse\":" << profile.selectedMorse + 1 << "}\n";
    } else {
        for (int i = 0; i < 3; ++i)
            out << "morse " << i + 1 << (i == profile.selectedMorse ? " (selected)" : "") << ": "
                << platform::utf16ToUtf8(profile.morseTexts[i]) << "\n";
    }
}

}  // namespace

std::string effectChoicesHelp() {
    // The page's effects by caption and code, as many as fit a line of 80.
    std::vector<std::string> entries;
    for (const EffectDescription& row : kEffectTable)
        if (row.mainMenu)
            entries.push_back(platform::lowercaseAscii(row.caption) + " (" + row.key +
                              (row.led5Only ? ", LED5 only)" : ")"));
    std::string byCode = "and by code only:";
    for (const EffectDescription& row : kEffectTable)
        if (row.key && !row.caption && row.controls != 0) byCode += std::string(" ") + row.key;
    entries.push_back(byCode);
    std::string text = "Effects, by the names on the window's buttons or by code:\n";
    std::string line = " ";
    for (const std::string& entry : entries) {
        if (line.size() > 1 && line.size() + 2 + entry.size() > 80) {
            text += line + "\n";
            line = " ";
        }
        line += (line.size() > 1 ? "   " : " ") + entry;
    }
    return text + line + "\n" + "The fan and logo zones take " + zoneMenuNames() + ".\n";
}

std::optional<std::int32_t> effectFromName(const std::string& name) {
    // The table's key, or the caption users know from the page's buttons.
    for (const EffectDescription& row : kEffectTable)
        if (row.key && name == row.key) return row.effect;
    for (const EffectDescription& row : kEffectTable)
        if (row.caption && name == platform::lowercaseAscii(row.caption)) return row.effect;
    return std::nullopt;
}

std::string effectName(std::int32_t effect) {
    if (const EffectDescription* row = FindEffect(effect); row && row->key) return row->key;
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(effect));
    return text;
}

std::optional<Colour> parseColour(const std::string& text) {
    std::optional<std::uint32_t> rgb;
    const std::string_view digits = text.starts_with('#') ? std::string_view(text).substr(1) : std::string_view(text);
    if (digits.size() == 6) rgb = platform::parseWholeNumber<std::uint32_t>(digits, 16);
    if (!rgb && !text.starts_with('#')) {
        const std::string lower = platform::lowercaseAscii(text);
        for (const ColourName& entry : colourNames())
            if (lower == entry.name) rgb = entry.rgb;
    }
    if (!rgb) return std::nullopt;
    return ((*rgb >> 16) & 0xFF) | (*rgb & 0xFF00) | ((*rgb & 0xFF) << 16);
}

std::string colourText(Colour colour) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    return text;
}

int runDeviceList(Call& call) {
    Session& session = *call.session;
    bool first = true;
    const bool json = call.options.json;
    if (json) call.out << "[";
    for (const Family family : {Family::Standard, Family::Led5}) {
        devicelink::CUSBDriver& link = session.link(family);
        session.table(family).assign(static_cast<std::size_t>(link.deviceCount()), devicecontrol::IdentityBlock{});
        for (int position = 0; position < link.deviceCount(); ++position) {
            std::uint8_t data[60] = {};
            devicecontrol::IdentityBlock& block = session.table(family)[static_cast<std::size_t>(position)];
            if (link.GetIdentityBlock(data, position) == 0) std::memcpy(block.data(), data, sizeof data);
            const std::string title = controllerTitle(session, {family, position});
            const bool member = devicecontrol::IsGroupMember(block);
            const std::string firmware = firmwareText(link, position);
            const std::string identity = identityText(block);
            if (json) {
                call.out << (first ? "" : ",") << "{\"family\":\"" << familyName(family)
                         << "\",\"position\":" << position << ",\"title\":" << jsonString(title)
                         << ",\"group\":" << (member ? "true" : "false") << ",\"firmware\":" << jsonString(firmware)
                         << ",\"identity\":" << jsonString(identity) << "}";
            } else {
                call.out << familyName(family) << ' ' << position << ' ' << jsonString(title) << ' '
                         << (member ? "group" : "single") << ' ' << firmware << ' ' << identity << '\n';
            }
            first = false;
        }
    }
    if (json) call.out << "]\n";
    // An empty list is an answer too, but a silent one reads like a hang or a fault.
    if (first) call.message("no controller is attached");
    return kExitSuccess;
}

int runRead(Call& call) {
    const Options& options = call.options;
    if (!options.positional.empty()) return call.unexpectedArgument(options.positional[0]);
    devicelink::CUSBDriver& link = call.session->link(call.family);
    const int position = call.position;
    LedProfileSet set;
    LoadStartupProfileSet(set, dataFolder());
    devicecontrol::ReadBackRequest request;
    request.family = call.family;
    request.position = position;
    request.readOnly = true;
    int lastApplied = 0;
    const int readResult = devicecontrol::LoadDeviceSettings(link, request, set, lastApplied);
    if (readResult != 0 || !stillAttached(link, position))
        return call.failure("the controller did not answer every read");
    const auto output = options.values.find("-o");
    if (output != options.values.end()) {
        if (!ExportProfile(set.selected(), output->second))
            return call.failure("cannot write \"" + output->second + "\"");
        return kExitSuccess;
    }
    const Target target{call.family, position};
    const std::string identity = identityText(call.session->table(call.family)[static_cast<std::size_t>(position)]);
    const std::string title = controllerTitle(*call.session, target);
    printSummary(call.out, set, options.json, "controller " + call.targetText(target) + " identity " + identity,
                 std::string("\"family\":\"") + familyName(call.family) +
                     "\",\"position\":" + std::to_string(position) + ",\"title\":" + jsonString(title) +
                     ",\"identity\":" + jsonString(identity));
    return kExitSuccess;
}

namespace {

// Missing, unreadable, a folder, or no profile: named before any controller opens.
int checkProfileFile(Call& call, const std::string& path, LedProfile& profile) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) return call.failure("cannot read \"" + path + "\": no such file");
    if (std::filesystem::is_directory(status)) return call.failure("\"" + path + "\" is a folder, not a profile file");
    if (!std::ifstream(path, std::ios::binary)) return call.failure("cannot read \"" + path + "\": permission denied");
    if (!ImportProfile(profile, path)) return call.failure("\"" + path + "\" is not a profile file (.KV6)");
    return kExitSuccess;
}

}  // namespace

int runApply(Call& call) {
    if (call.options.positional.size() != 1) return call.usage("expected one profile file");
    const std::string& path = call.options.positional[0];
    const std::string folder = dataFolder();
    LedProfile checked;
    if (const int result = checkProfileFile(call, path, checked)) return result;
    if (const int result = call.openDevice()) return result;
    // The file is read again over the saved profile, under the data folder's lock.
    LedProfileSet set;
    bool readable = true;
    const std::string saveProblem = updateSaved(folder, set, [&](LedProfileSet& saved) {
        return readable = ImportProfile(saved.selected(), path);
    });
    if (!readable) return call.failure("\"" + path + "\" is not a profile file (.KV6)");
    if (!saveProblem.empty()) return call.failure(saveProblem);
    return applyToTargets(call, set,
                          [&](const Target& target) { return "applied " + path + " to " + call.targetText(target); });
}

int runSet(Call& call) {
    const Options& options = call.options;
    const auto value = [&](const char* key) -> const std::string* {
        const auto found = options.values.find(key);
        return found == options.values.end() ? nullptr : &found->second;
    };
    const std::string* zoneText = value("--zone");
    const std::string* effectText = value("--effect");
    if (!zoneText || !effectText) return call.usage("--zone and --effect are required");
    const std::map<std::string, int> zoneNames = {{"main", ZONE_MAIN}, {"fan", ZONE_FAN}, {"logo", ZONE_LOGO}};
    std::vector<std::pair<std::string, int>> zones;
    if (*zoneText == "all")
        zones.assign(zoneNames.begin(), zoneNames.end());
    else if (zoneNames.count(*zoneText))
        zones.emplace_back(*zoneText, zoneNames.at(*zoneText));
    else
        return call.usage("unknown zone \"" + *zoneText + "\" (main, fan, logo or all)");
    const std::optional<std::int32_t> effect = effectFromName(*effectText);
    if (!effect) return call.usage("unknown effect \"" + *effectText + "\" (lumenstra-cli set --help lists them)");
    for (const auto& [zoneName, zone] : zones)
        if (!RunsInZone(*effect, zone))
            return call.usage("effect \"" + *effectText + "\" cannot run in zone " + zoneName +
                              " (the fan and logo zones take " + zoneMenuNames() + ")");

    std::optional<Colour> colour, colour2;
    std::optional<int> speed, brightness, direction;
    std::optional<bool> random;
    constexpr char kColourForms[] = " (RRGGBB, #RRGGBB or a CSS colour name)";
    if (const std::string* text = value("--color"); text && !(colour = parseColour(*text)))
        return call.usage("bad colour \"" + *text + "\"" + kColourForms);
    if (const std::string* text = value("--color2"); text && !(colour2 = parseColour(*text)))
        return call.usage("bad colour \"" + *text + "\"" + kColourForms);
    if (const std::string* text = value("--speed"); text && !(speed = numberIn(*text, 0, kMaxSpeedLevel)))
        return call.usage("bad speed \"" + *text + "\" (0 to 4)");
    if (const std::string* text = value("--brightness");
        text && !(brightness = numberIn(*text, 0, kMaxBrightnessLevel)))
        return call.usage("bad brightness \"" + *text + "\" (0 to 2)");
    if (const std::string* text = value("--random")) {
        if (*text != "on" && *text != "off") return call.usage("bad --random \"" + *text + "\" (on or off)");
        random = *text == "on";
    }
    if (const std::string* text = value("--direction")) {
        if (!HasDirection(*effect)) return call.usage("effect \"" + *effectText + "\" has no direction");
        direction = platform::parseWholeNumber<int>(*text);
        if (!direction || !IsValidDirection(*effect, *direction))
            return call.usage("bad direction \"" + *text + "\" (" + directionChoices(*effect) + ")");
    }
    std::u16string morse;
    if (const std::string* text = value("--morse")) {
        if (*effect != EFFECT_MORSE) return call.usage("--morse needs --effect morse");
        morse = platform::utf8ToUtf16(*text);
        if (morse.empty() || morse.size() >= kTextUnits || !IsMorseEncodable(morse))
            return call.usage("Morse text \"" + *text + "\" is empty, too long or has characters without a code");
    }
    if (colour2 && !HasSecondColour(*effect)) return call.usage("effect \"" + *effectText + "\" has no second colour");

    if (const int result = call.openDevice()) return result;
    if (IsLed5Only(*effect))
        for (const Target& target : call.targets)
            if (target.family == Family::Standard)
                return call.usage("effect \"" + *effectText + "\" is not available on standard controllers (" +
                                  call.targetText(target) + ")");

    const std::string folder = dataFolder();
    LedProfileSet set;
    const std::string saveProblem = updateSaved(folder, set, [&](LedProfileSet& saved) {
        LedProfile& profile = saved.selected();
        for (const auto& [zoneName, zone] : zones) {
            EditorState state;
            state.currentZone = zone;
            state.cardEffect = EFFECT_MULTI;
            SelectZoneEffect(profile, state, *effect);
            EffectLayer& layer = LayerOfZone(profile, zone, state);
            // The direct effect keeps one colour per LED in the layer, which the write sends.
            if (colour && *effect == EFFECT_DIRECT) SetDirectColours(layer, *colour);
            if (colour) SetSlotColour(layer, *effect, ColourSlot::First, *colour, state);
            if (colour2) SetSlotColour(layer, *effect, ColourSlot::Second, *colour2, state);
            if (speed) SetSpeed(layer, *effect, *speed);
            if (brightness) SetBrightness(layer, *effect, *brightness);
            if (random) SetRandom(layer, *effect, *random ? 1 : 0);
            if (direction) SetDirection(layer, *effect, *direction);
        }
        if (!morse.empty()) SelectedMorseText(profile) = morse;
        return true;
    });
    if (!saveProblem.empty()) return call.failure(saveProblem);

    std::string what = "zone " + *zoneText + " " + effectName(*effect);
    if (colour) what += " color " + colourText(*colour);
    if (colour2) what += " color2 " + colourText(*colour2);
    if (speed) what += " speed " + std::to_string(*speed);
    if (brightness) what += " brightness " + std::to_string(*brightness);
    if (random) what += std::string(" random ") + (*random ? "on" : "off");
    if (direction) what += " direction " + std::to_string(*direction);
    return applyToTargets(call, set,
                          [&](const Target& target) { return "set " + call.targetText(target) + ": " + what; });
}

namespace {

int restoreAll(Call& call) {
    Session& session = *call.session;
    const std::string folder = dataFolder();
    int result = kExitSuccess;
    int restored = 0;
    std::vector<Target> everyController;
    for (const Family family : {Family::Standard, Family::Led5})
        for (int position = 0; position < session.link(family).deviceCount(); ++position)
            everyController.push_back({family, position});
    for (const Target& target : oncePerGroup(session, everyController)) {
        LedProfileSet set;
        LoadStartupProfileSet(set, folder);
        if (const std::string problem = applyTo(session, target.family, target.position, set); !problem.empty()) {
            call.message(std::string(familyName(target.family)) + " controller " + std::to_string(target.position) +
                         " " + problem);
            result = kExitFailure;
        } else {
            ++restored;
        }
    }
    call.summary(restored == 0 && everyController.empty()
                     ? std::string("no controller attached: nothing to restore")
                     : "restored the saved profile to " + std::to_string(restored) +
                           (restored == 1 ? " controller or group" : " controllers or groups"));
    return result;
}

}  // namespace

int runRestore(Call& call) {
    if (!call.options.onResume) return restoreAll(call);
    // The links come back after resume (logind's signal, or the backend's own
    // watch) and tell their owner of every controller; the watch then restores.
    // It holds the controllers' lock only while it writes, not while it waits.
    // Once the arrivals have settled for half a second, it restores.
    SettledPlugs watch(true, std::chrono::milliseconds(500), [&call] {
        if (call.holdControllers() != kExitSuccess) return;
        call.session->refreshIdentities();
        restoreAll(call);
        call.releaseControllers();
        call.out << "restored\n" << std::flush;
    });
    call.session.reset();
    call.session.emplace(&watch);
    call.session->refreshIdentities();
    call.releaseControllers();
    devicelink::SleepSignal sleep;
    call.out << "waiting for resume\n" << std::flush;
    const int result = QCoreApplication::exec();
    call.session.reset();
    return result;
}

int runRename(Call& call) {
    const Options& options = call.options;
    if (options.positional.size() != 1) return call.usage("expected one name");
    const std::u16string name = platform::utf8ToUtf16(options.positional[0]);
    if (name.empty() || name.size() > devicecontrol::kNameUnits)
        return call.usage("name \"" + options.positional[0] + "\" must have 1 to 20 characters");
    devicelink::CUSBDriver& link = call.session->link(call.family);
    IdentityTable& table = call.session->table(call.family);
    const std::string before = call.targetText({call.family, call.position});
    CliGroupHost host(link, table, false);
    if (devicecontrol::StoreDeviceName(link, table, call.position, name, host) != 0)
        return call.failure("the controller did not take the name");
    call.summary("renamed " + before + " to \"" + options.positional[0] + "\"");
    return kExitSuccess;
}

int runGroup(Call& call) {
    const Options& options = call.options;
    const auto& positional = options.positional;
    if (positional.size() != 1 || (positional[0] != "on" && positional[0] != "off"))
        return call.usage("expected on or off");
    const bool join = positional[0] == "on";
    devicelink::CUSBDriver& link = call.session->link(call.family);
    IdentityTable& table = call.session->table(call.family);
    const int position = call.position;
    const std::string who = call.targetText({call.family, position});
    if (devicecontrol::IsGroupMember(table[position]) == join) {
        call.summary(who + (join ? " is a group member already" : " is no group member already"));
        return kExitSuccess;
    }
    CliGroupHost host(link, table, options.yes);
    const int result = devicecontrol::ToggleGroupMember(link, table, position, position, host);
    if (host.asked && !options.yes)
        return call.usage(
            "another controller is a group member already; joining takes over its "
            "configuration: add --yes to go on");
    if (result != 0) return call.failure("the controller did not take the group mark");
    call.summary(who + (join ? " joined the group" : " left the group"));
    return kExitSuccess;
}

namespace {
enum class ResetKind { Reset, ZelvorOn, ZelvorOff };

int runResetCommand(Call& call, ResetKind kind) {
    const std::string folder = dataFolder();
    int result = kExitSuccess;
    for (const Target& target : oncePerGroup(*call.session, call.targets)) {
        devicelink::CUSBDriver& link = call.session->link(target.family);
        const int current = devicecontrol::SelectDeviceGroup(link, call.session->table(target.family), target.position);
        LedProfileSet set;
        LoadStartupProfileSet(set, folder);
        int failed = 0;
        // The controller then runs what the profile in hand says, so a read shows it.
        if (kind == ResetKind::Reset) {
            failed = ResetAll(link, set.selected());
            // The reset profile names static for the main zone; its layer must say so too.
            EditorState mainZone;
            mainZone.currentZone = ZONE_MAIN;
            SelectZoneEffect(set.selected(), mainZone, set.selected().zoneEffects[ZONE_MAIN]);
        } else if (kind == ResetKind::ZelvorOn)
            failed = ZelvorSync(link, set.selected());
        else
            set.selected().zelvor = 0;
        EditorState state;
        state.cardEffect = EFFECT_MULTI;
        failed += devicecontrol::ApplyConfiguration(link, target.family, set, state);
        const std::string who = call.targetText(target);
        if (!stillAttached(link, current)) {
            call.message(who + " went away during the write");
            result = kExitFailure;
            continue;
        }
        if (failed != 0) {
            call.message(who + " did not take " + std::to_string(failed) + " of the commands");
            result = kExitFailure;
            continue;
        }
        switch (kind) {
        case ResetKind::Reset:
            call.summary("reset " + who +
                         ": it runs the default lighting (static white); the saved profile is unchanged "
                         "(lumenstra-cli restore sends it)");
            break;
        case ResetKind::ZelvorOn: call.summary("zelvor on: " + who + " was reset and follows the sync source"); break;
        case ResetKind::ZelvorOff:
            call.summary("zelvor off: " + who + " runs its own effects: the saved profile was sent");
            break;
        }
    }
    return result;
}
}  // namespace

int runReset(Call& call) { return runResetCommand(call, ResetKind::Reset); }

int runZelvor(Call& call) {
    const auto& positional = call.options.positional;
    // A bare "zelvor" keeps its former meaning: on.
    if (positional.size() > 1 || (positional.size() == 1 && positional[0] != "on" && positional[0] != "off"))
        return call.usage("expected on or off");
    const bool on = positional.empty() || positional[0] == "on";
    if (const int result = call.openDevice()) return result;
    return runResetCommand(call, on ? ResetKind::ZelvorOn : ResetKind::ZelvorOff);
}

}  // namespace cli
