#include "tools/skingen/Layouts.h"

#include "effects/EffectTable.h"

namespace skingen {

Control ctl(std::string key, int x, int y, int w, int h, Kind kind, QString label, Glyph glyph) {
    Control c;
    c.key = std::move(key);
    c.rect = QRect(x, y, w, h);
    c.kind = kind;
    c.label = std::move(label);
    c.glyph = glyph;
    return c;
}
Control withAttr(Control c, std::string attributes) {
    c.attributes = std::move(attributes);
    return c;
}
Control withFlag(Control c, int flag) {
    c.flag = flag;
    return c;
}
Control withText(Control c, std::string text) {
    c.text = std::move(text);
    return c;
}

namespace {

Window mainWindow() {
    Window w{"MAIN", "Main", {1280, 800}, skin::PictureFolder::Resolution, true, true, "LUMENSTRA", {}};
    w.controls = {
        ctl("BUTTON_MIN", 1168, 14, 44, 36, Kind::Icon, {}, kMinimise),
        ctl("BUTTON_CLOSE", 1220, 14, 44, 36, Kind::Icon, {}, kClose),
        withAttr(withFlag(ctl("BUTTON_MAIN_CONTROL", 360, 72, 180, 44, Kind::View), 1), kCaption),
        // View 1 has no page of its own, so our skin offers no button for it.
        withAttr(withFlag(ctl("BUTTON_LIBRARY", 548, 72, 180, 44, Kind::View), 1), kCaption),
        ctl("RECT_DEVICES", 16, 72, 328, 712, Kind::Frame),
        withAttr(ctl("STR_DEV_LIST", 36, 84, 288, 36, Kind::Label), kMutedLabel),
        ctl("BUTTON_DEV_TITLE", 28, 128, 304, 56, Kind::Record),
        ctl("BUTTON_5_LED_DEV_TITLE", 28, 128, 304, 56, Kind::Record),
        ctl("BUTTON_5_LED_DEV_TITLE_NEW", 28, 420, 304, 56, Kind::Record),
        ctl("BTN_CHECK", 14, 16, 24, 24, Kind::Record),
        withAttr(
            ctl("LIST_MENU", 28, 188, 304, 280, Kind::Record),
            R"(ITEM_HEIGHT="56" ITEM_WIDTH="288" ITEM_NUM="5" FONT="Roboto Condensed" SIZE="22" OFFSETX="56" OFFSETY="0" MENUX="52" MENUY="12")"),
        withAttr(
            ctl("LIST_MENU_NEW", 28, 476, 304, 224, Kind::Record),
            R"(ITEM_HEIGHT="56" ITEM_WIDTH="288" ITEM_NUM="4" FONT="Roboto Condensed" SIZE="22" OFFSETX="56" OFFSETY="0" MENUX="52" MENUY="12")"),
        ctl("DEV_NAME", 56, 0, 168, 56, Kind::Record),
        ctl("DEV_CHECK", 16, 16, 24, 24, Kind::Record),
        ctl("DEV_PIC_POS", 228, 8, 56, 40, Kind::Record),
        withText(ctl("SCROLL_BAR_ID", 0, 0, 0, 0, Kind::Record), "1201"),
        ctl("SUB_DLG", 360, 132, 900, 648, Kind::Record),
    };
    return w;
}

// The picture on an effect's button; its caption is the effect table's.
Glyph glyphOf(std::int32_t effect) {
    switch (effect) {
    case effects::EFFECT_STATIC: return kStatic;
    case effects::EFFECT_MODE_07: return kFlow;
    case effects::EFFECT_MODE_0A: return kRotate;
    case effects::EFFECT_MODE_09: return kDual;
    case effects::EFFECT_MODE_08: return kTwin;
    case effects::EFFECT_MORSE: return kMorse;
    case effects::EFFECT_MODE_02: return kRainbow;
    case effects::EFFECT_MODE_01: return kBreathe;
    case effects::EFFECT_LIGHT_OFF: return kOff;
    default: return kDot;
    }
}

Control effectButton(const std::string& key, int x, std::int32_t effect) {
    return withFlag(ctl(key, x, 68, 90, 84, Kind::Effect, QString::fromLatin1(effects::FindEffect(effect)->caption),
                        glyphOf(effect)),
                    1);
}

std::vector<Control> zoneTabs() {
    return {withFlag(ctl("BUTTON_LED_DEV_1", 16, 12, 150, 44, Kind::Zone, "Strip", kFlow), 1),
            withFlag(ctl("BUTTON_LED_DEV_3", 172, 12, 150, 44, Kind::Zone, "Fan", kCycle), 1),
            withFlag(ctl("BUTTON_LED_DEV_2", 328, 12, 150, 44, Kind::Zone, "Logo", kDot), 1)};
}

std::vector<Control> pageCommon() {
    std::vector<Control> c = zoneTabs();
    // The Chroma toggle is never shown on the page: its place stays empty.
    Control chroma = withAttr(withFlag(ctl("BUTTON_CHROMA", 560, 12, 150, 44, Kind::Pill), 1), kCaption);
    chroma.drawn = false;
    c.push_back(chroma);
    c.push_back(withAttr(withFlag(ctl("BUTTON_DEFAULT", 718, 12, 166, 44, Kind::Pill), 1), kCaption));
    c.push_back(withAttr(ctl("BUTTON_IMPORT", 520, 596, 112, 40, Kind::Pill), kCaption));
    c.push_back(withAttr(ctl("BUTTON_EXPORT", 640, 596, 112, 40, Kind::Pill), kCaption));
    c.push_back(withAttr(ctl("BUTTON_APPLY", 760, 596, 124, 40, Kind::Accent), kCaption));
    return c;
}

bool isRotationControl(const std::string& key) {
    return key == "BUTTON_ROTATE" || key == "BUTTON_ROTATE_REVERSE" || key == "STR_ROTATION";
}

Window ledPage(const std::string& section) {
    Window w{section, section == "LED" ? "Led" : "Led5", {900, 648}, skin::PictureFolder::Resolution, true, false, {},
             {}};
    w.controls = pageCommon();
    // The main menu in button order; its last button, lights off, is the page's lights-on switch.
    const int count = static_cast<int>(effects::kMainMenu.size());
    for (int i = 0; i < count; ++i)
        w.controls.push_back(effectButton(i + 1 == count ? "BUTTON_LIGHT_ON" : "BUTTON_MENU_" + std::to_string(i + 1),
                                          16 + i * 97, effects::kMainMenu[static_cast<std::size_t>(i)]));
    const std::vector<Control> rest = {
        ctl("RECT_SYNC", 16, 164, 868, 420, Kind::Frame),
        ctl("BUTTON_SEL_BRIGHTNESS", 32, 180, 280, 200, Kind::Plane),
        ctl("SLIDER_RGB", 28, 392, 288, 34, Kind::Record),
        withAttr(ctl("STR_HUE", 32, 428, 280, 24, Kind::Label), kMutedLabel),
        withAttr(ctl("BUTTON_COLOR", 330, 180, 112, 92, Kind::Swatch),
                 R"(FONT="Roboto Condensed" SIZE="20" OFFSETX="0" OFFSETY="60")"),
        withAttr(ctl("BUTTON_OLD_COLOR", 330, 288, 112, 92, Kind::Swatch),
                 R"(FONT="Roboto Condensed" SIZE="20" OFFSETX="0" OFFSETY="60")"),
        withAttr(ctl("STR_R", 462, 180, 28, 32, Kind::Label), kLabel),
        ctl("SLIDER_R", 494, 180, 276, 32, Kind::Track),
        withAttr(ctl("EDIT_R", 780, 180, 88, 32, Kind::Field),
                 R"(MENUX="4" MENUY="2" FONT="Roboto Condensed" SIZE="22")"),
        withAttr(ctl("STR_G", 462, 220, 28, 32, Kind::Label), kLabel),
        ctl("SLIDER_G", 494, 220, 276, 32, Kind::Track),
        withAttr(ctl("EDIT_G", 780, 220, 88, 32, Kind::Field),
                 R"(MENUX="4" MENUY="2" FONT="Roboto Condensed" SIZE="22")"),
        withAttr(ctl("STR_B", 462, 260, 28, 32, Kind::Label), kLabel),
        ctl("SLIDER_B", 494, 260, 276, 32, Kind::Track),
        withAttr(ctl("EDIT_B", 780, 260, 88, 32, Kind::Field),
                 R"(MENUX="4" MENUY="2" FONT="Roboto Condensed" SIZE="22")"),
        withAttr(ctl("STR_COLOR_RANDOM", 462, 304, 200, 36, Kind::Label), kLabel),
        withAttr(ctl("STR_COLOR_SPECIFY", 668, 304, 200, 36, Kind::Label), kLabel),
        withFlag(ctl("BUTTON_SWITCH_RANDOM", 462, 304, 200, 36, Kind::Pill), 1),
        withFlag(ctl("BUTTON_FIXED_COLOR", 668, 304, 200, 36, Kind::Pill), 1),
        withAttr(ctl("STR_SPEED", 462, 352, 120, 32, Kind::Label), kMutedLabel),
        ctl("BUTTON_SPEED_DOWN", 590, 352, 32, 32, Kind::Icon, {}, kMinus),
        ctl("SLIDER_S", 628, 352, 200, 32, Kind::Track),
        ctl("BUTTON_SPEED_UP", 836, 352, 32, 32, Kind::Icon, {}, kPlus),
        withAttr(ctl("STR_BRIGHTNESS", 462, 392, 120, 32, Kind::Label), kMutedLabel),
        ctl("BUTTON_BRIGHTNESS_DOWN", 590, 392, 32, 32, Kind::Icon, {}, kMinus),
        ctl("SLIDER_L", 628, 392, 200, 32, Kind::Track),
        ctl("BUTTON_BRIGHTNESS_UP", 836, 392, 32, 32, Kind::Icon, {}, kPlus),
        withAttr(ctl("STR_ROTATION", 462, 436, 120, 32, Kind::Label), kMutedLabel),
        ctl("BUTTON_ROTATE", 590, 436, 136, 32, Kind::Icon, {}, kRotateRight),
        ctl("BUTTON_ROTATE_REVERSE", 732, 436, 136, 32, Kind::Icon, {}, kRotateLeft),
        withFlag(ctl("BUTTON_L1", 590, 476, 136, 32, Kind::Record), 1),
        withFlag(ctl("BUTTON_L2", 732, 476, 136, 32, Kind::Record), 1),
        withAttr(ctl("STR_L1", 590, 476, 136, 32, Kind::Label), kLabel),
        withAttr(ctl("STR_L2", 732, 476, 136, 32, Kind::Label), kLabel),
        withAttr(ctl("STR_LIGHT_OFF", 462, 520, 200, 32, Kind::Label), kMutedLabel),
        withAttr(ctl("STR_LIGHT_ON", 668, 520, 200, 32, Kind::Label), kMutedLabel),
        ctl("BUTTON_LIGHT_OFF", 16, 68, 866, 84, Kind::Record),
        withAttr(ctl("STR_MORSE", 32, 464, 200, 28, Kind::Label), kMutedLabel),
        withAttr(ctl("EDIT_INPUT", 32, 496, 280, 36, Kind::Field), R"(FONT="Roboto Condensed" SIZE="22")"),
        ctl("EDIT_INPUT_RECT", 10, 0, 260, 36, Kind::Record),
        withAttr(ctl("EDIT_OUTPUT", 32, 538, 410, 36, Kind::Field), R"(FONT="Noto Sans" SIZE="18")"),
        ctl("EDIT_OUTPUT_RECT", 10, 0, 390, 36, Kind::Record),
        withFlag(ctl("BUTTON_MORSE_1", 320, 496, 36, 36, Kind::Tag, "1"), 1),
        withFlag(ctl("BUTTON_MORSE_2", 362, 496, 36, 36, Kind::Tag, "2"), 1),
        withFlag(ctl("BUTTON_MORSE_3", 404, 496, 36, 36, Kind::Tag, "3"), 1),
        withAttr(ctl("BUTTON_MORSE_SAVE", 462, 540, 96, 34, Kind::Pill), kCaption),
        withAttr(ctl("BUTTON_MORSE_RESET", 566, 540, 96, 34, Kind::Pill), kCaption),
        ctl("BUTTON_PLAY", 676, 540, 40, 34, Kind::Icon, {}, kPlay),
        withFlag(ctl("BUTTON_CYCLE", 722, 540, 40, 34, Kind::Icon, {}, kCycle), 1),
    };
    w.controls.insert(w.controls.end(), rest.begin(), rest.end());
    // The rotation controls show on the rotation page's picture only.
    for (Control& c : w.controls)
        if (isRotationControl(c.key)) c.drawn = false;
    return w;
}

// The page's picture while zone 0 runs a rotating effect: the rotation
// controls and the layer pair instead of the Morse controls.
Window rotatePage() {
    Window w = ledPage("LED");
    w.section = "ROTATE_LED";
    w.files = "RotateLed";
    w.folder = skin::PictureFolder::Menu;
    for (Control& c : w.controls) {
        if (isRotationControl(c.key)) c.drawn = true;
        if (c.key == "BUTTON_L1" || c.key == "BUTTON_L2") c.kind = Kind::Pill;
        if (c.key == "STR_MORSE" || c.key.rfind("EDIT_INPUT", 0) == 0 || c.key.rfind("EDIT_OUTPUT", 0) == 0 ||
            c.key.rfind("BUTTON_MORSE_", 0) == 0 || c.key == "BUTTON_PLAY" || c.key == "BUTTON_CYCLE")
            c.drawn = false;
    }
    return w;
}

Window fanPanel(const std::string& section, bool mirage) {
    Window w{section,    section == "FAN_LED" ? "FanLed" : "LogoLed",
             {900, 648}, skin::PictureFolder::Menu,
             true,       false,
             {},         {}};
    w.controls = pageCommon();
    const int count = static_cast<int>(effects::kZoneMenu.size());
    for (int i = 0; i < count; ++i) {
        // Lights off, the one the fan zone shows, comes first.
        Control button = effectButton("BUTTON_FAN_EFF_" + std::to_string(i + 1), 16 + (i + 1) % count * 97,
                                      effects::kZoneMenu[static_cast<std::size_t>(i)]);
        // The fan zone offers only lights off beside its mirage; the logo zone nothing.
        button.drawn = mirage && i + 1 == count;
        w.controls.push_back(button);
    }
    if (!mirage) return w;
    const std::vector<Control> rest = {
        ctl("RECT_MIRAGE", 16, 164, 868, 420, Kind::Frame),
        withAttr(ctl("STR_MIRAGE_ON", 32, 180, 300, 32, Kind::Label), kLabel),
        withAttr(ctl("STR_MIRAGE_OFF", 32, 180, 300, 32, Kind::Label), kLabel),
        withFlag(ctl("BUTTON_M1", 32, 224, 120, 40, Kind::Tag, "Mirage 1"), 1),
        withFlag(ctl("BUTTON_M2", 160, 224, 120, 40, Kind::Tag, "Mirage 2"), 1),
        withFlag(ctl("BUTTON_M3", 288, 224, 120, 40, Kind::Tag, "Mirage 3"), 1),
        // "Off" and "Resume" take turns at one place; their captions come from the strings.
        withAttr(withFlag(ctl("BUTTON_MIRAGE_ON", 416, 224, 120, 40, Kind::Pill), 1), kCaption),
        withAttr(ctl("BUTTON_MIRAGE_OFF", 416, 224, 120, 40, Kind::Pill), kCaption),
        ctl("SLIDER_HZ_R", 72, 292, 600, 32, Kind::Track),
        withAttr(ctl("EDIT_HZ_R", 684, 292, 100, 32, Kind::Field),
                 R"(MENUX="4" MENUY="2" FONT="Roboto Condensed" SIZE="22")"),
        ctl("SLIDER_HZ_G", 72, 336, 600, 32, Kind::Track),
        withAttr(ctl("EDIT_HZ_G", 684, 336, 100, 32, Kind::Field),
                 R"(MENUX="4" MENUY="2" FONT="Roboto Condensed" SIZE="22")"),
        ctl("SLIDER_HZ_B", 72, 380, 600, 32, Kind::Track),
        withAttr(ctl("EDIT_HZ_B", 684, 380, 100, 32, Kind::Field),
                 R"(MENUX="4" MENUY="2" FONT="Roboto Condensed" SIZE="22")"),
        withAttr(ctl("BUTTON_RESET", 32, 432, 120, 36, Kind::Pill), kCaption),
        withAttr(ctl("BUTTON_SAVE", 160, 432, 120, 36, Kind::Pill), kCaption),
    };
    w.controls.insert(w.controls.end(), rest.begin(), rest.end());
    return w;
}

Window defaultPanel() {
    Window w{"DEFAULT_LED", "DefaultLed", {300, 168}, skin::PictureFolder::Menu, true, false, {}, {}};
    w.controls = {
        ctl("RECT_DEFAULT", 584, 60, 300, 168, Kind::Record),
        ctl("BUTTON_ZELVOR", 600, 76, 268, 60, Kind::Record),
        withAttr(ctl("STR_ZELVOR", 600, 76, 268, 60, Kind::Label), kLabel),
        ctl("BUTTON_DEMO", 600, 148, 268, 60, Kind::Record),
        withAttr(ctl("STR_DEMO", 600, 148, 268, 60, Kind::Label), kLabel),
    };
    return w;
}

std::vector<Control> warnButtons(bool withCancel) {
    std::vector<Control> c = {withAttr(ctl("BUTTON_OK", withCancel ? 128 : 210, 228, 140, 48, Kind::Accent), kCaption),
                              ctl("BUTTON_CLOSE", 508, 12, 40, 36, Kind::Icon, {}, kClose)};
    if (withCancel)
        c.push_back(withAttr(ctl("BUTTON_CANCEL", 292, 228, 140, 48, Kind::Pill), kCaption));
    else
        c.push_back(ctl("BUTTON_CANCEL", 0, 0, 0, 0, Kind::Record));
    return c;
}

std::vector<Control> warningTexts() {
    return {withAttr(ctl("STR_TITLE", 24, 20, 480, 48, Kind::Record), R"(FONT="Noto Sans" SIZE="28" WEIGHT="600")"),
            withAttr(ctl("STR_WARN", 36, 80, 488, 132, Kind::Record),
                     R"(FONT="Noto Sans" SIZE="22" COLOR="13817552")")};
}

std::vector<Control> infoControls(bool version) {
    const int buttonsTop = version ? 336 : 292;
    std::vector<Control> c = {
        withAttr(ctl("STR_TITLE", 24, 20, 520, 44, Kind::Record), R"(FONT="Noto Sans" SIZE="28" WEIGHT="600")"),
        ctl("RECT_VERSIONS", 24, 80, 552, version ? 236 : 192, Kind::Frame),
        withAttr(ctl("STR_VER_SW", 44, 96, 512, 32, Kind::Label), kLabel),
        withAttr(ctl("STR_VER_FW", 44, 136, 512, 32, Kind::Label), kLabel),
        withAttr(ctl("STR_VER_UPDATE", 44, 176, 512, 32, Kind::Label), kLabel),
        withAttr(ctl("BUTTON_OK", 146, buttonsTop, 148, 48, Kind::Pill), kCaption),
        withAttr(ctl("BUTTON_UPDATE", 306, buttonsTop, 148, 48, Kind::Accent), kCaption),
        ctl("BUTTON_CLOSE", 548, 12, 40, 36, Kind::Icon, {}, kClose),
    };
    if (version) {
        c.push_back(withAttr(ctl("STR_LAST_DRIVER", 44, 224, 512, 32, Kind::Label),
                             R"(FONT="Roboto Condensed" SIZE="22" COLOR="14399779")"));
        c.push_back(withAttr(ctl("STR_LEARN_MORE", 44, 264, 512, 32, Kind::Label),
                             R"(FONT="Roboto Condensed" SIZE="22" COLOR="14399779")"));
    }
    return c;
}

}  // namespace

std::vector<Window> windows() {
    std::vector<Window> all = {mainWindow(), ledPage("LED"), ledPage("LED5")};
    all.push_back(rotatePage());
    all.push_back(fanPanel("FAN_LED", true));
    all.push_back(fanPanel("LOGO_LED", false));
    all.push_back(defaultPanel());
    Window warn{"WarnDlg", "Warn", {560, 300}, skin::PictureFolder::PopDlg, false, true, {}, warnButtons(true)};
    all.push_back(warn);
    Window noDevice{"NO_KEYBOARD", "NoDevice", {560, 300}, skin::PictureFolder::PopDlg,
                    false,         true,       {},         warnButtons(false)};
    for (const Control& c : warningTexts()) noDevice.controls.push_back(c);
    all.push_back(noDevice);
    all.push_back(
        Window{"InfoDlg", "Info", {600, 360}, skin::PictureFolder::PopDlg, false, true, {}, infoControls(false)});
    all.push_back(Window{
        "VersionDlg", "Version", {600, 404}, skin::PictureFolder::Resolution, true, true, {}, infoControls(true)});
    Window loading{"LOADING", "Loading", {480, 96}, skin::PictureFolder::Root, false, true, {}, {}};
    loading.controls = {withText(ctl("PROGRESS", 0, 0, 0, 0, Kind::Record), "72"),
                        withAttr(ctl("STR_TITLE", 24, 16, 432, 40, Kind::Label), kLabel)};
    all.push_back(loading);
    all.push_back(Window{"LOAD_KEYBOARD", "LoadDevices", {640, 600}, skin::PictureFolder::PopDlg, false, true, {}, {}});
    for (const std::string& message : skin::warningMessages()) {
        if (message == "NO_KEYBOARD") continue;
        Window texts{message, "", {0, 0}, skin::PictureFolder::PopDlg, false, false, {}, warningTexts()};
        all.push_back(texts);
    }
    return all;
}

}  // namespace skingen
