// The application icon: a scalable SVG and PNG sizes drawn from one list of shapes.
#pragma once

#include <QString>

namespace skingen {

// FOLDER/hicolor/scalable/apps/lumenstra.svg and FOLDER/hicolor/NxN/apps/lumenstra.png.
int generateIcon(const QString& folder);

}  // namespace skingen
