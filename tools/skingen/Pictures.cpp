#include "tools/skingen/Pictures.h"

#include <QPolygonF>

#include <cmath>
#include <functional>

namespace skingen {

QString folderPath(const QString& root, skin::PictureFolder folder, const std::string& resolution) {
    return root + "/" + QString::fromStdString(skin::pictureFolderPath(folder, resolution));
}

void fixedPictures(const QString& folder, const Window& page) {
    const auto image = [](int w, int h) {
        QImage i(sc(w), sc(h), QImage::Format_ARGB32_Premultiplied);
        i.fill(Qt::transparent);
        return i;
    };
    for (const bool down : {false, true}) {
        QImage box = image(24, 24);
        QPainter p(&box);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(down ? kAccent : kMuted, std::max(1, sc(2))));
        p.setBrush(down ? kAccent : kSurface);
        p.drawRoundedRect(QRectF(box.rect()).adjusted(1, 1, -1, -1), sc(5), sc(5));
        if (down) drawGlyph(p, kCheck, QRectF(box.rect()), Qt::white);
        p.end();
        save(box, folder + (down ? "DevCheckBoxDown.png" : "DevCheckBoxNormal.png"));
    }
    const auto band = [&](int w, int h, const QColor& fill, const QColor& edge, const QString& name) {
        QImage i(sc(w), sc(h), QImage::Format_RGB32);
        i.fill(kSurfaceHigh);
        QPainter p(&i);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(edge, 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(i.rect()).adjusted(1, 1, -1, -1), sc(8), sc(8));
        p.setPen(Qt::NoPen);
        p.setBrush(edge);
        p.drawRoundedRect(QRectF(sc(3), sc(10), sc(4), i.height() - sc(20)), 2, 2);
        p.end();
        save(i, folder + name);
    };
    band(304, 56, kAccentDeep.darker(160), kAccent, "DevTitleActive.jpg");
    band(288, 56, kAccentDeep.darker(170), kAccent, "DevListActive.jpg");
    band(288, 56, kPanel, kPanel, "MenuNormal.jpg");
    band(288, 56, kControlOver, kEdge, "MenuOver.jpg");
    for (const bool five : {false, true}) {
        QImage card = image(56, 40);
        QPainter p(&card);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kMuted, std::max(1, sc(2))));
        p.setBrush(kControl);
        p.drawRoundedRect(QRectF(sc(2), sc(6), sc(50), sc(26)), sc(4), sc(4));
        p.setBrush(kSurface);
        p.drawEllipse(QPointF(sc(18), sc(19)), sc(8), sc(8));
        p.drawEllipse(QPointF(sc(37), sc(19)), sc(8), sc(8));
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        const int leds = five ? 5 : 3;
        for (int i = 0; i < leds; ++i) p.drawEllipse(QPointF(sc(8 + i * 9), sc(35)), sc(2), sc(2));
        p.end();
        save(card, folder + (five ? "DevKV6000-1.png" : "DevKV6000.png"));
    }
    // The swatch template: red carries the swatch's coverage at its buttons.
    QImage swatch(sc(page.size.width()), sc(page.size.height()), QImage::Format_RGB32);
    swatch.fill(Qt::black);
    {
        QPainter p(&swatch);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        for (const Control& c : page.controls)
            if (c.kind == Kind::Swatch)
                p.drawRoundedRect(QRectF(scRect(c.rect)).adjusted(sc(8), sc(8), -sc(8), -sc(36)), sc(6), sc(6));
    }
    save(swatch, folder + "LEDCpas.bmp");
    const auto maskOf = [&](const char* key, const QString& name) {
        QImage mask(sc(page.size.width()), sc(page.size.height()), QImage::Format_RGB32);
        mask.fill(Qt::white);
        QPainter p(&mask);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        for (const Control& c : page.controls)
            if (c.key == key) p.drawRoundedRect(QRectF(scRect(c.rect)), sc(6), sc(6));
        p.end();
        save(mask, folder + name);
    };
    maskOf("BUTTON_OLD_COLOR", "OldColorMask.bmp");
    maskOf("EDIT_OUTPUT", "MorseOutputMask.bmp");
    const char* thumbs[] = {"SilderNormal.png", "SilderOff.png", "SilderOver.png"};
    for (int i = 0; i < 3; ++i) {
        QImage thumb = image(20, 32);
        QPainter p(&thumb);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(i == 1 ? kDisabled : Qt::white, std::max(1, sc(2))));
        p.setBrush(i == 1 ? kControl : (i == 2 ? kAccent : kAccentDeep));
        p.drawRoundedRect(QRectF(thumb.rect()).adjusted(sc(2), sc(2), -sc(2), -sc(2)), sc(6), sc(6));
        p.end();
        save(thumb, folder + thumbs[i]);
    }
}

namespace {

// A picture of one control alone in its four states.
void controlPictures(const QString& folder, const std::string& stem, int w, int h,
                     const std::function<void(QPainter&, const QRectF&, State)>& draw) {
    for (const State s : kStates) {
        QImage image(sc(w), sc(h), QImage::Format_RGB32);
        image.fill(kPanel);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p, QRectF(image.rect()), s);
        p.end();
        save(image, folder + QString::fromStdString(stem + stateName(s) + ".png"));
    }
}

}  // namespace

void compositePictures(const QString& resFolder, const QString& menuFolder) {
    controlPictures(resFolder, "DevTitle", 304, 56, [](QPainter& p, const QRectF& r, State s) {
        drawPill(p, r, s);
        drawGlyph(p, kChevron, QRectF(r.right() - r.height(), r.top(), r.height(), r.height()),
                  s == State::Normal ? kMuted : kAccent);
    });
    controlPictures(resFolder, "DevMenu", 288, 56, [](QPainter& p, const QRectF& r, State s) {
        p.fillRect(r, s == State::Over ? kControlOver : (s == State::Down ? kAccentDeep.darker(150) : kPanel));
        p.setPen(kEdge);
        p.drawLine(r.bottomLeft() + QPointF(sc(12), -0.5), r.bottomRight() + QPointF(-sc(12), -0.5));
    });
    // The scroll buttons of a button menu's head.
    for (const bool up : {true, false})
        controlPictures(menuFolder, up ? "MenuScrollUp" : "MenuScrollDown", 144, 28,
                        [up](QPainter& p, const QRectF& r, State s) {
                            p.fillRect(r, s == State::Over ? kControlOver : (s == State::Down ? kAccentDeep : kPanel));
                            const QPointF c = r.center();
                            const double h = r.height() * 0.18;
                            const double dir = up ? -1 : 1;
                            p.setPen(Qt::NoPen);
                            p.setBrush(s == State::Disable ? kDisabled : (s == State::Normal ? kMuted : Qt::white));
                            p.drawPolygon(QPolygonF{c + QPointF(-2 * h, -dir * h), c + QPointF(2 * h, -dir * h),
                                                    c + QPointF(0, dir * h)});
                        });
    controlPictures(menuFolder, "DevListMenu", 200, 40, [](QPainter& p, const QRectF& r, State s) {
        p.fillRect(r, s == State::Over ? kControlOver : (s == State::Down ? kAccentDeep : kPanel));
    });
    const struct {
        const char* stem;
        const char* label;
        Glyph glyph;
    } switches[] = {{"SwitchLightOff", "Lights off", kOff},
                    {"SwitchLightOn", "Lights on", kStatic},
                    {"SwitchRandom", "Random", kRainbow},
                    {"SwitchSpecify", "Fixed", kDot}};
    for (const auto& sw : switches) {
        // The lights switches cover the whole effect menu they stand in for.
        const bool lights = QString::fromLatin1(sw.stem).startsWith("SwitchLight");
        controlPictures(menuFolder, sw.stem, lights ? 866 : 200, lights ? 84 : 36,
                        [&](QPainter& p, const QRectF& r, State s) {
                            drawPill(p, r, s);
                            const double glyph = std::min<double>(r.height(), sc(36));
                            const QRectF glyphRect(r.left() + sc(6), r.center().y() - glyph / 2, glyph, glyph);
                            drawGlyph(p, sw.glyph, glyphRect, s == State::Normal ? kMuted : Qt::white);
                            p.setPen(labelColour(s));
                            p.setFont(uiFont(std::min<double>(r.height() * 0.45, sc(22)), 500));
                            p.drawText(r.adjusted(glyphRect.right() - r.left() + sc(6), 0, 0, 0),
                                       Qt::AlignVCenter | Qt::AlignLeft, sw.label);
                        });
    }
}

void coverPictures(const QString& root, const std::string& resolution) {
    // The dimming cover: a dark picture and a shape that covers everything, as
    // large as the set's screen, where the cover loads them: the folder of the
    // window it covers.
    const QString folder = root + "/" + QString::fromStdString(skin::skinPictureFolder("MASK", resolution));
    QImage dim(sc(1920), sc(1080), QImage::Format_RGB32);
    dim.fill(QColor(0x08, 0x09, 0x0B));
    save(dim, folder + "Dim.png");
    QImage dimMask(dim.size(), QImage::Format_RGB32);
    dimMask.fill(Qt::black);
    save(dimMask, folder + "DimMask.bmp");
}

void decorateBand(QImage& image, int bandTop, State s) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF band(sc(24), bandTop + sc(6), image.width() - sc(48), image.height() - bandTop - sc(16));
    p.setPen(Qt::NoPen);
    p.setBrush(s == State::Over ? kAccent : kControl);
    p.drawRoundedRect(band, band.height() / 2, band.height() / 2);
}

void drawLoadingArt(QImage& image, const QString& title) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(image.width() / 2.0, image.height() * 0.42);
    for (int i = 0; i < 12; ++i) {
        const double a = i * M_PI / 6;
        QColor dot = kAccent;
        dot.setAlphaF(0.25 + 0.75 * i / 11.0);
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        p.drawEllipse(c + QPointF(std::cos(a) * 90, std::sin(a) * 90), 10, 10);
    }
    p.setPen(kText);
    p.setFont(uiFont(30, 600));
    p.drawText(QRectF(0, image.height() * 0.7, image.width(), 44), Qt::AlignCenter, title);
}

}  // namespace skingen
