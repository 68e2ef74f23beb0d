// The pictures of the default skin beyond the windows themselves: the small
// fixed-name pictures, the controls drawn alone, the dimming cover and the
// loading pop-ups' decoration.
#pragma once

#include "tools/skingen/Drawing.h"

#include <string>

namespace skingen {

// ROOT/Skins/ and the folder a picture of this kind lies in for a resolution set.
QString folderPath(const QString& root, skin::PictureFolder folder, const std::string& resolution);
// The small pictures every resolution folder holds by fixed name.
void fixedPictures(const QString& folder, const Window& page);
void compositePictures(const QString& resFolder, const QString& menuFolder);
// The dimming cover of a resolution set, drawn at the current scale.
void coverPictures(const QString& root, const std::string& resolution);
// The loading pop-ups carry a progress band at the bottom: the over picture
// shows it filled.
void decorateBand(QImage& image, int bandTop, State s);
void drawLoadingArt(QImage& image, const QString& title);

}  // namespace skingen
