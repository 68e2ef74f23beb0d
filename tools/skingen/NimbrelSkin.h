// Nimbrel's skin: the updater window's layout and pictures, drawn at one
// scale; the updater reads them from its own folder.
#pragma once

#include <QString>

namespace skingen {

int generateNimbrel(const QString& folder);

}  // namespace skingen
