#include "skin/SkinPicture.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <mutex>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <vector>

namespace skin {
namespace {

// Decoded pictures by file content. The windows of one skin load the same
// pictures (and the resolution sets repeat identical files under other
// names); an entry lives while some window holds its picture.
class PictureCache {
public:
    static PictureCache& instance() {
        static PictureCache cache;
        return cache;
    }

    std::optional<QImage> find(const QByteArray& content) {
        std::lock_guard lock(m_mutex);
        const auto found = m_pictures.constFind(content);
        if (found == m_pictures.cend()) return std::nullopt;
        return found.value();
    }

    void insert(const QByteArray& content, const QImage& picture) {
        std::lock_guard lock(m_mutex);
        m_pictures.insert(content, picture);
        // Kept through the load that asked for it, so the windows loading
        // together share it; dropped after it when nobody took it.
        scheduleDrop();
    }

    void releaseUnheld() {
        std::lock_guard lock(m_mutex);
        scheduleDrop();
    }

    PictureCacheUse use() {
        std::lock_guard lock(m_mutex);
        PictureCacheUse use;
        for (const QImage& picture : std::as_const(m_pictures)) {
            ++use.pictures;
            use.bytes += picture.sizeInBytes();
        }
        return use;
    }

private:
    // Called with the lock held.
    void scheduleDrop() {
        if (m_dropScheduled || m_pictures.isEmpty() || !QCoreApplication::instance()) return;
        m_dropScheduled = true;
        QTimer::singleShot(0, QCoreApplication::instance(), [this] { dropUnheld(); });
    }

    void dropUnheld() {
        std::lock_guard lock(m_mutex);
        m_dropScheduled = false;
        // A picture only this cache holds is detached.
        const auto dropped =
            m_pictures.removeIf([](const QHash<QByteArray, QImage>::iterator entry) { return entry->isDetached(); });
#ifdef __GLIBC__
        // Large pictures freed inside the heap stay resident until it is trimmed.
        if (dropped > 0) malloc_trim(0);
#endif
    }

    std::mutex m_mutex;
    QHash<QByteArray, QImage> m_pictures;
    bool m_dropScheduled = false;
};

}  // namespace

bool LoadPicture(const std::string& path, QImage& picture, QSize* size) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray content = file.readAll();
    PictureCache& cache = PictureCache::instance();
    std::optional<QImage> decoded = cache.find(content);
    if (!decoded) {
        decoded.emplace();
        if (!decoded->loadFromData(content)) return false;
        cache.insert(content, *decoded);
    }
    // Kept in the decoded format: Qt converts large pictures on worker
    // threads, and every use here reads any format.
    picture = *decoded;
    if (size) *size = picture.size();
    return true;
}

PictureCacheUse pictureCacheUse() { return PictureCache::instance().use(); }

void ReleaseUnheldPictures() { PictureCache::instance().releaseUnheld(); }

const QImage& LazyPicture::image() const {
    if (!m_loaded && !m_path.empty()) LoadPicture(m_path, m_image);
    m_loaded = true;
    return m_image;
}

void CutPicture(QImage& target, const QImage& source, int left, int top, int right, int bottom) {
    if (source.isNull()) return;
    QImage cut(std::max(0, right - left), std::max(0, bottom - top), QImage::Format_ARGB32_Premultiplied);
    cut.fill(Qt::transparent);
    if (!cut.isNull()) {
        QPainter painter(&cut);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPoint(0, 0), source, QRect(left, top, cut.width(), cut.height()));
    }
    target = cut;
}

std::optional<QRegion> RegionFromPicture(const QImage& picture) {
    if (picture.isNull()) return std::nullopt;
    // Read in place rather than converted: Qt converts large pictures on
    // worker threads.
    const bool direct = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32;
    const auto isWhite = [&](const QRgb* row, int x, int y) {
        const QRgb pixel = direct ? row[x] : picture.pixel(x, y);
        return (pixel & 0xFFFFFF) == 0xFFFFFF;
    };
    const QImage& pixels = picture;
    constexpr std::size_t kBatch = 2000;
    constexpr std::size_t kGrowth = 100;
    std::vector<QRect> runs;
    runs.reserve(kGrowth);
    QRegion region;
    bool any = false;
    const auto flush = [&] {
        if (runs.empty()) return;
        QRegion batch;
        batch.setRects(runs.data(), static_cast<int>(runs.size()));
        region += batch;
        runs.clear();
    };
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        int x = 0;
        while (x < pixels.width()) {
            while (x < pixels.width() && isWhite(row, x, y)) ++x;
            const int start = x;
            while (x < pixels.width() && !isWhite(row, x, y)) ++x;
            if (x == start) continue;
            if (runs.size() == runs.capacity()) runs.reserve(runs.capacity() + kGrowth);
            runs.emplace_back(start, y, x - start, 1);
            any = true;
            if (runs.size() == kBatch) flush();
        }
    }
    flush();
    if (!any) return std::nullopt;
    return region;
}

void PrepareShapedWindow(QWidget& window) { window.setAttribute(Qt::WA_TranslucentBackground); }

void ClipToShape(QPainter& painter, const QWidget& widget) {
    if (!widget.mask().isEmpty()) painter.setClipRegion(widget.mask());
}

QImage StretchMenuPicture(const QImage& picture, int newHeight, int capHeight) {
    if (picture.isNull() || newHeight <= 0) return picture;
    const int height = picture.height();
    QImage result(picture.width(), newHeight, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const auto copyRows = [&](int sourceTop, int rows, int targetTop) {
        if (rows > 0) painter.drawImage(QPoint(0, targetTop), picture, QRect(0, sourceTop, picture.width(), rows));
    };
    if (newHeight < height) {
        if (capHeight < newHeight) {
            copyRows(0, newHeight, 0);
            copyRows(height - capHeight, capHeight, newHeight - capHeight);
        } else {
            copyRows(0, newHeight, 0);
            copyRows(height - newHeight / 2, newHeight / 2, newHeight - newHeight / 2);
        }
    } else if (newHeight > height) {
        copyRows(0, height, 0);
        const int bandTop = capHeight;
        const int bandRows = height - 2 * capHeight;
        if (bandRows > 0)
            for (int y = capHeight; y < newHeight; y += bandRows) copyRows(bandTop, bandRows, y);
        const int closeAt = std::max(newHeight + capHeight - height, capHeight);
        copyRows(capHeight, height - capHeight, closeAt);
    } else {
        return picture;
    }
    return result;
}

QImage TintSwatch(const QImage& swatchTemplate, int red, int green, int blue) {
    // The tinted channels carry the factor f already: they are premultiplied.
    QImage tinted(swatchTemplate.size(), QImage::Format_ARGB32_Premultiplied);
    const bool keepsAlpha = swatchTemplate.hasAlphaChannel();
    for (int y = 0; y < tinted.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(tinted.scanLine(y));
        for (int x = 0; x < tinted.width(); ++x) {
            const QRgb pixel = swatchTemplate.pixel(x, y);
            const int f = qRed(pixel);
            const QRgb untinted = keepsAlpha ? qPremultiply(pixel) : qRgba(0, 0, 0, 0);
            row[x] = f == 0 ? untinted : qRgba(red * f / 255, green * f / 255, blue * f / 255, f);
        }
    }
    return tinted;
}

}  // namespace skin
