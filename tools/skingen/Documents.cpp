#include "tools/skingen/Documents.h"

#include "tools/skingen/Layouts.h"

#include "devicecontrol/DeviceIdentity.h"
#include "platform/Version.h"

#include <algorithm>
#include <map>

namespace skingen {

std::string escape(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += ch;
        }
    }
    return out;
}

std::string recordOf(const Control& c) {
    const QRect r = scRect(c.rect);
    return c.key + "," + std::to_string(r.left()) + "," + std::to_string(r.top()) + "," + std::to_string(r.width()) +
           "," + std::to_string(r.height()) + "," + c.text + "," +
           (c.flag == 1   ? "TRUE"
            : c.flag == 0 ? "FALSE"
                          : std::to_string(c.flag));
}

std::string scaledAttributes(const std::string& attributes) {
    static const char* scaledNames[] = {"SIZE", "OFFSETX", "OFFSETY", "ITEM_HEIGHT", "ITEM_WIDTH", "MENUX", "MENUY"};
    std::string out;
    std::size_t at = 0;
    while (at < attributes.size()) {
        const std::size_t eq = attributes.find("=\"", at);
        if (eq == std::string::npos) break;
        const std::size_t end = attributes.find('"', eq + 2);
        std::string name = attributes.substr(at, eq - at);
        while (!name.empty() && name.front() == ' ') name.erase(0, 1);
        std::string value = attributes.substr(eq + 2, end - eq - 2);
        for (const char* scaled : scaledNames)
            if (name == scaled) value = std::to_string(sc(std::stoi(value)));
        out += " " + name + "=\"" + value + "\"";
        at = end + 1;
    }
    return out;
}

namespace {

// Captions and texts, English.
const std::map<std::string, std::map<std::string, std::string>>& strings() {
    static const std::map<std::string, std::map<std::string, std::string>> table = {
        {"GLOBAL", {{"FONT", "Roboto Condensed"}, {"FONT_SIZE", "22"}}},
        {"MAIN",
         {{"STR_DEV_LIST", "DEVICES"},
          {"STRING_DEV_TITLE", devicecontrol::DefaultTitleFormat(devicelink::Family::Standard)},
          {"STRING_5_LED_DEV_TITLE", devicecontrol::DefaultTitleFormat(devicelink::Family::Led5)},
          {"BUTTON_MAIN_CONTROL", "Lighting"},
          {"BUTTON_LIBRARY", "About"}}},
        {"FAN_LED",
         {{"BUTTON_MIRAGE_ON", "Off"},
          {"BUTTON_MIRAGE_OFF", "Resume"},
          {"STR_MIRAGE_OFF", "Mirage is off"},
          {"STR_MIRAGE_ON", "Mirage preset"},
          {"BUTTON_RESET", "Reset"},
          {"BUTTON_SAVE", "Save"}}},
        {"DEFAULT_LED", {{"STR_ZELVOR", "Hand over to Zelvor sync"}, {"STR_DEMO", "Reset all to defaults"}}},
        {"WarnDlg", {{"BUTTON_OK", "OK"}, {"BUTTON_CANCEL", "Cancel"}}},
        {"InfoDlg",
         {{"STR_TITLE", "Firmware update"},
          {"STR_VER_SW", "Software: "},
          {"STR_VER_FW", "Card firmware: "},
          {"STR_VER_UPDATE", "Available firmware: "},
          {"BUTTON_OK", "Later"},
          {"BUTTON_UPDATE", "Update"}}},
        {"VersionDlg",
         {{"STR_TITLE", "Versions"},
          {"STR_VER_SW", "Software: "},
          {"STR_VER_FW", "Card firmware: "},
          {"STR_VER_UPDATE", "Available firmware: "},
          {"BUTTON_OK", "OK"},
          {"BUTTON_UPDATE", "Update"},
          {"STR_LAST_DRIVER", "Download the latest software"},
          {"STR_LAST_DRIVER_5_LED", "Download the latest software (5 LED cards)"},
          {"STR_LEARN_MORE", "Learn more about your card"},
          {"STR_NO_PACKAGE", "no firmware package is installed"},
          {"LINK_LAST_DRIVER", "https://lumenstra.example.org/download"},
          {"LINK_LEARN_MORE", "https://lumenstra.example.org/cards"}}},
        {"NO_SAVE",
         {{"STR_TITLE", "Unsaved changes"},
          {"STR_WARN", "These cards have changes that are not applied:\\r\\nDiscard them?"}}},
        {"OVERWRITE",
         {{"STR_TITLE", "Join the group"},
          {"STR_WARN", "This card will take over the lighting of the group. Continue?"}}},
        {"NIMBRELS",
         {{"STR_TITLE", "Update firmware"},
          {"STR_WARN", "Lumenstra closes while the firmware is written.\\r\\nDo not unplug or power off the card."}}},
        {"RESET_ALL_WARN",
         {{"STR_TITLE", "Reset all"},
          {"STR_WARN", "Every zone of this card goes back to its default lighting. Continue?"}}},
        {"IMPORT_FAIL",
         {{"STR_TITLE", "Import"}, {"STR_WARN", "This file holds no lighting profile. Nothing was changed."}}},
        {"ZELVOR_WARN",
         {{"STR_TITLE", "Zelvor sync"},
          {"STR_WARN", "The card will follow Zelvor sync and ignore the settings made here. Continue?"}}},
        {"APPLY_FAIL",
         {{"STR_TITLE", "Not applied"},
          {"STR_WARN",
           "The card did not take the whole lighting configuration.\\r\\nCheck that it is connected, then press Apply "
           "again."}}},
        {"SAVE_FAIL",
         {{"STR_TITLE", "Not saved"},
          {"STR_WARN",
           "The lighting could not be saved for the next start: the settings were busy or could not be "
           "written.\\r\\nThe saved lighting is unchanged. Try again in a moment."}}},
        {"NO_KEYBOARD",
         {{"STR_TITLE", "No card found"},
          {"STR_WARN", "No supported graphics card was found.\\r\\nCheck that it is seated and powered."},
          {"BUTTON_OK", "OK"}}},
    };
    return table;
}

const std::map<std::string, std::string>& pageStrings() {
    static const std::map<std::string, std::string> table = {{"BUTTON_CHROMA", "App sync"},
                                                             {"BUTTON_IMPORT", "Import"},
                                                             {"BUTTON_EXPORT", "Export"},
                                                             {"BUTTON_DEFAULT", "More"},
                                                             {"BUTTON_APPLY", "Apply"},
                                                             {"BUTTON_OLD_COLOR", "Current"},
                                                             {"BUTTON_COLOR", "New"},
                                                             {"STR_HUE", "Hue"},
                                                             {"STR_R", "R"},
                                                             {"STR_G", "G"},
                                                             {"STR_B", "B"},
                                                             {"STR_SPEED", "Speed"},
                                                             {"STR_BRIGHTNESS", "Brightness"},
                                                             {"STR_LIGHT_OFF", "Lights off"},
                                                             {"STR_LIGHT_ON", "Lights on"},
                                                             {"STR_COLOR_RANDOM", "Random colours"},
                                                             {"STR_COLOR_SPECIFY", "Fixed colour"},
                                                             {"STR_MORSE", "Morse text"},
                                                             {"EDIT_INPUT", "Type a message"},
                                                             {"EDIT_OUTPUT", "Morse code"},
                                                             {"BUTTON_MORSE_SAVE", "Save"},
                                                             {"BUTTON_MORSE_RESET", "Reset"},
                                                             {"STR_L1", "Layer 1"},
                                                             {"STR_L2", "Layer 2"},
                                                             {"STR_ROTATION", "Direction"}};
    return table;
}

}  // namespace

std::string skinsDocument() {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Skins>\n";
    const auto windowSection = [&](const std::string& section, const std::string& stem, bool mask) {
        xml += "  <" + section + ">\n";
        if (mask) xml += "    <MASK>" + stem + "Mask.bmp</MASK>\n";
        for (const State s : kStates)
            xml += std::string("    <") +
                   (s == State::Disable  ? "DISABLE"
                    : s == State::Normal ? "NORMAL"
                    : s == State::Over   ? "OVER"
                                         : "DOWN") +
                   ">" + stem + stateName(s) + ".png</" +
                   (s == State::Disable  ? "DISABLE"
                    : s == State::Normal ? "NORMAL"
                    : s == State::Over   ? "OVER"
                                         : "DOWN") +
                   ">\n";
        xml += "  </" + section + ">\n";
    };
    for (const Window& w : windows())
        if (!w.files.empty()) windowSection(w.section, w.files, w.mask);
    windowSection("BUTTON_DEV_TITLE", "DevTitle", false);
    windowSection("MENU_DEV", "DevMenu", false);
    windowSection("DEV_LIST_MENU", "DevListMenu", false);
    windowSection("MENU_SCROLL_UP", "MenuScrollUp", false);
    windowSection("MENU_SCROLL_DOWN", "MenuScrollDown", false);
    windowSection("SWITCH_LIGHT_OFF", "SwitchLightOff", false);
    windowSection("SWITCH_LIGHT_ON", "SwitchLightOn", false);
    windowSection("BUTTON_SWITCH_RANDOM", "SwitchRandom", false);
    windowSection("BUTTON_SWITCH_SPECIFY", "SwitchSpecify", false);
    xml += "  <MASK>\n    <NORMAL>Dim.png</NORMAL>\n    <MASK>DimMask.bmp</MASK>\n  </MASK>\n";
    // The About page shows this version: the build's own.
    xml += "  <INFO>\n    <SW_VERSION>" + std::string(platform::kVersion) + "</SW_VERSION>\n  </INFO>\n</Skins>\n";
    return xml;
}

std::string stringsDocument() {
    std::map<std::string, std::map<std::string, std::string>> table = strings();
    table["LED"] = pageStrings();
    table["LED5"] = pageStrings();
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Strings>\n";
    for (const auto& [section, keys] : table) {
        xml += "  <" + section + ">\n";
        for (const auto& [key, text] : keys) xml += "    <" + key + ">" + escape(text) + "</" + key + ">\n";
        xml += "  </" + section + ">\n";
    }
    return xml + "</Strings>\n";
}

std::string buttonsDocument(const std::vector<Window>& all) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Buttons>\n";
    // Each control with whether its window is drawn per set: the records of the
    // pictures all sets share stay unscaled.
    std::map<std::string, std::vector<std::pair<const Control*, bool>>> sections;
    std::vector<std::string> order;
    const auto add = [&](const std::string& section, const Control& c, bool scaled) {
        if (!sections.count(section)) order.push_back(section);
        sections[section].push_back({&c, scaled});
    };
    static const Control devListButton = ctl("BUTTON_MENU", 0, 0, 200, 40, Kind::Record);
    for (const Window& w : all) {
        if (w.section == "ROTATE_LED" || w.section == "LOGO_LED") continue;
        for (const Control& c : w.controls) {
            if (c.kind == Kind::Frame && c.key.rfind("RECT_", 0) != 0) continue;
            add(w.section, c, w.scaled);
        }
    }
    add("DEV_LIST_MENU", devListButton, true);
    const double setScale = gScale;
    for (const std::string& section : order) {
        xml += "  <" + section + ">\n";
        std::vector<std::string> seen;
        for (const auto& [c, scaled] : sections[section]) {
            if (std::find(seen.begin(), seen.end(), c->key) != seen.end()) continue;
            seen.push_back(c->key);
            gScale = scaled ? setScale : 1.0;
            const bool plain = c->key == "SCROLL_BAR_ID" || c->key == "PROGRESS";
            xml += "    <" + c->key + scaledAttributes(c->attributes) + ">" + (plain ? c->text : recordOf(*c)) + "</" +
                   c->key + ">\n";
        }
        xml += "  </" + section + ">\n";
    }
    gScale = setScale;
    return xml + "</Buttons>\n";
}

}  // namespace skingen
