// The skin documents: Skins.xml (pictures per window), Strings.xml (captions
// and texts) and each set's Buttons.xml (control records).
#pragma once

#include "tools/skingen/Drawing.h"

#include <string>
#include <vector>

namespace skingen {

std::string escape(const std::string& text);
// A control's record: "KEY,x,y,w,h,text,flag" at the current scale.
std::string recordOf(const Control& c);
// Attribute values with sizes are scaled with the set: "SIZE=20" and friends.
std::string scaledAttributes(const std::string& attributes);

std::string skinsDocument();
std::string stringsDocument();
std::string buttonsDocument(const std::vector<Window>& all);

}  // namespace skingen
