#pragma once

#include <QImage>
#include <QRegion>

#include <optional>
#include <string>

class QPainter;
class QWidget;

// Picture operations of the skinned windows: loading, cutting, shaping.
namespace skin {

// Decodes the file (PNG, BMP, JPEG, GIF) into `picture`, replacing it; a file
// that cannot be read or decoded leaves `picture` unchanged and gives false.
// Files of the same content share one decoded copy: a picture decoded while
// another holder keeps it is not decoded again, and the copy is dropped once
// the event loop runs with no holder left. Painting on `picture` detaches it.
bool LoadPicture(const std::string& path, QImage& picture, QSize* size = nullptr);

// Drops, once the event loop runs, the shared copies nobody holds any more;
// windows call it when they go.
void ReleaseUnheldPictures();

// How many decoded pictures the shared copies hold now, and their bytes.
struct PictureCacheUse {
    int pictures = 0;
    qsizetype bytes = 0;
};
PictureCacheUse pictureCacheUse();

// A skin picture decoded at its first use rather than when its window loads.
// A file that is missing or cannot be decoded gives a null picture then, as
// LoadPicture would have given at load time.
class LazyPicture {
public:
    LazyPicture() = default;
    explicit LazyPicture(std::string path) : m_path(std::move(path)) {}
    const QImage& image() const;

private:
    std::string m_path;
    mutable bool m_loaded = false;
    mutable QImage m_image;
};

// Replaces `target` by the rectangle of `source`; does nothing when `source`
// is empty. Parts outside the source stay transparent.
void CutPicture(QImage& target, const QImage& source, int left, int top, int right, int bottom);

// The union of the picture's non-white pixels (white: red, green and blue
// all 255), or empty when there are none.
std::optional<QRegion> RegionFromPicture(const QImage& picture);

// A shaped top-level window shows what lies under it outside its shape, on
// every display: its mask gives the X11 shape and, on Wayland, which has no
// window shapes, the input region; a see-through background gives the alpha
// channel that compositors draw. Called before the window is first shown.
void PrepareShapedWindow(QWidget& window);
// Keeps a window's painting within its mask, so that nothing is drawn where
// the window is see-through.
void ClipToShape(QPainter& painter, const QWidget& widget);

// The picture brought to `newHeight`, keeping `capHeight` rows at top and
// bottom and repeating the band between them when it grows.
QImage StretchMenuPicture(const QImage& picture, int newHeight, int capHeight);

// A colour swatch tinted from its template: every pixel whose red byte f is
// not 0 becomes the colour scaled by f / 255 with alpha f. Pixels with f = 0
// stay as the template has them; a template without an alpha channel (the
// skin's BMP) carries alpha 0 there, so the page shows through around the swatch.
QImage TintSwatch(const QImage& swatchTemplate, int red, int green, int blue);

}  // namespace skin
