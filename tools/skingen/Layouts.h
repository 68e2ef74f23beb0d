// The windows of the default skin: every control's key, place, look and record.
#pragma once

#include "tools/skingen/Drawing.h"

#include <string>
#include <vector>

namespace skingen {

Control ctl(std::string key, int x, int y, int w, int h, Kind kind, QString label = {}, Glyph glyph = kNone);
Control withAttr(Control c, std::string attributes);
Control withFlag(Control c, int flag);
Control withText(Control c, std::string text);

inline const std::string kCaption = R"(FONT="Roboto Condensed" SIZE="22")";
inline const std::string kLabel = R"(FONT="Roboto Condensed" SIZE="22" WEIGHT="500" COLOR="15855340")";
inline const std::string kMutedLabel = R"(FONT="Roboto Condensed" SIZE="20" WEIGHT="400" COLOR="11247002")";

// Every window and pop-up of the skin, the main window first and the LED page second.
std::vector<Window> windows();

}  // namespace skingen
