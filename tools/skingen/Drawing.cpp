#include "tools/skingen/Drawing.h"

#include <QFile>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainterPath>

#include <cmath>
#include <cstdio>

namespace skingen {

const char* stateName(State s) {
    switch (s) {
    case State::Over: return "Over";
    case State::Down: return "Down";
    case State::Disable: return "Disable";
    case State::Normal: break;
    }
    return "Normal";
}

double gScale = 1.0;
int sc(int v) { return static_cast<int>(std::lround(v * gScale)); }
QRect scRect(const QRect& r) {
    return QRect(sc(r.left()), sc(r.top()), sc(r.left() + r.width()) - sc(r.left()),
                 sc(r.top() + r.height()) - sc(r.top()));
}

QFont uiFont(double pixel, int weight, bool condensed) {
    QFont font(condensed ? "Roboto Condensed" : "Noto Sans");
    font.setPixelSize(std::max(6, static_cast<int>(std::lround(pixel))));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

// ---- glyphs
void drawGlyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& colour) {
    p.save();
    const double s = std::min(box.width(), box.height());
    const QPointF c = box.center();
    QPen pen(colour, std::max(1.5, s / 11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double r = s * 0.34;
    switch (glyph) {
    case kClose:
        p.drawLine(c + QPointF(-r * 0.6, -r * 0.6), c + QPointF(r * 0.6, r * 0.6));
        p.drawLine(c + QPointF(-r * 0.6, r * 0.6), c + QPointF(r * 0.6, -r * 0.6));
        break;
    case kMinimise: p.drawLine(c + QPointF(-r * 0.6, r * 0.3), c + QPointF(r * 0.6, r * 0.3)); break;
    case kMinus: p.drawLine(c + QPointF(-r * 0.5, 0), c + QPointF(r * 0.5, 0)); break;
    case kPlus:
        p.drawLine(c + QPointF(-r * 0.5, 0), c + QPointF(r * 0.5, 0));
        p.drawLine(c + QPointF(0, -r * 0.5), c + QPointF(0, r * 0.5));
        break;
    case kPlay: {
        p.setBrush(colour);
        const QPointF tri[3] = {c + QPointF(-r * 0.4, -r * 0.55), c + QPointF(-r * 0.4, r * 0.55),
                                c + QPointF(r * 0.6, 0)};
        p.drawPolygon(tri, 3);
        break;
    }
    case kCycle:
    case kRotateRight:
    case kRotateLeft: {
        const QRectF arc(c.x() - r * 0.7, c.y() - r * 0.7, r * 1.4, r * 1.4);
        p.drawArc(arc, 30 * 16, 280 * 16);
        const double a = glyph == kRotateLeft ? 150.0 : 30.0;
        const QPointF tip(c.x() + r * 0.7 * std::cos(a * M_PI / 180), c.y() - r * 0.7 * std::sin(a * M_PI / 180));
        p.setBrush(colour);
        const double d = glyph == kRotateLeft ? 1 : -1;
        const QPointF head[3] = {tip + QPointF(-r * 0.3, -r * 0.1 * d), tip + QPointF(r * 0.3, -r * 0.1 * d),
                                 tip + QPointF(0, r * 0.35)};
        p.drawPolygon(head, 3);
        break;
    }
    case kStatic:
        p.setBrush(colour);
        p.drawEllipse(c, r * 0.55, r * 0.55);
        break;
    case kFlow:
        for (int i = -1; i <= 1; ++i) {
            QPainterPath wave;
            wave.moveTo(c.x() - r, c.y() + i * r * 0.45);
            wave.cubicTo(c.x() - r * 0.4, c.y() + i * r * 0.45 - r * 0.3, c.x() + r * 0.4,
                         c.y() + i * r * 0.45 + r * 0.3, c.x() + r, c.y() + i * r * 0.45);
            p.drawPath(wave);
        }
        break;
    case kRotate:
    case kDual:
        p.drawEllipse(c, r * 0.8, r * 0.8);
        p.setBrush(colour);
        p.drawEllipse(c + QPointF(r * 0.8, 0), r * 0.22, r * 0.22);
        if (glyph == kDual) p.drawEllipse(c - QPointF(r * 0.8, 0), r * 0.22, r * 0.22);
        break;
    case kTwin:
        p.drawEllipse(c - QPointF(r * 0.35, 0), r * 0.5, r * 0.5);
        p.drawEllipse(c + QPointF(r * 0.35, 0), r * 0.5, r * 0.5);
        break;
    case kMorse:
        p.setBrush(colour);
        p.drawEllipse(c + QPointF(-r * 0.8, 0), r * 0.14, r * 0.14);
        p.drawLine(c + QPointF(-r * 0.45, 0), c + QPointF(r * 0.15, 0));
        p.drawEllipse(c + QPointF(r * 0.5, 0), r * 0.14, r * 0.14);
        p.drawEllipse(c + QPointF(r * 0.9, 0), r * 0.14, r * 0.14);
        break;
    case kRainbow: {
        const QColor bands[3] = {QColor(0xF2, 0x55, 0x5A), QColor(0x5C, 0xD6, 0x7A), QColor(0x4C, 0x8D, 0xF6)};
        for (int i = 0; i < 3; ++i) {
            QPen band(colour == kDisabled ? kDisabled : bands[i], pen.widthF(), Qt::SolidLine, Qt::RoundCap);
            p.setPen(band);
            const double rr = r * (1.0 - i * 0.28);
            p.drawArc(QRectF(c.x() - rr, c.y() - rr * 0.6, 2 * rr, 2 * rr), 0, 180 * 16);
        }
        break;
    }
    case kBreathe:
        p.drawEllipse(c, r * 0.35, r * 0.35);
        p.setPen(QPen(colour, pen.widthF() * 0.7, Qt::DotLine, Qt::RoundCap));
        p.drawEllipse(c, r * 0.8, r * 0.8);
        break;
    case kOff:
        p.drawArc(QRectF(c.x() - r * 0.7, c.y() - r * 0.6, r * 1.4, r * 1.4), 120 * 16, 300 * 16);
        p.drawLine(c + QPointF(0, -r * 0.85), c + QPointF(0, -r * 0.1));
        break;
    case kCheck:
        p.drawLine(c + QPointF(-r * 0.55, 0), c + QPointF(-r * 0.1, r * 0.45));
        p.drawLine(c + QPointF(-r * 0.1, r * 0.45), c + QPointF(r * 0.6, -r * 0.45));
        break;
    case kChevron:
        p.drawLine(c + QPointF(-r * 0.45, -r * 0.2), c + QPointF(0, r * 0.25));
        p.drawLine(c + QPointF(0, r * 0.25), c + QPointF(r * 0.45, -r * 0.2));
        break;
    case kDot:
        p.setBrush(colour);
        p.drawEllipse(c, r * 0.3, r * 0.3);
        break;
    case kNone: break;
    }
    p.restore();
}

// ---- controls in a state
namespace {
void paintPill(QPainter& p, const QRectF& r, const QColor& fill, const QColor& edge) {
    const double radius = std::min(r.height() / 2.0, static_cast<double>(sc(10)));
    p.setPen(QPen(edge, std::max(1.0, sc(2) / 1.5)));
    p.setBrush(fill);
    p.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
}
}  // namespace

void drawPill(QPainter& p, const QRectF& r, State s, bool accent) {
    QColor fill = accent ? kAccentDeep : kControl;
    QColor edge = accent ? kAccent : kEdge;
    if (s == State::Over) {
        fill = accent ? kAccent : kControlOver;
        edge = kAccent;
    } else if (s == State::Down) {
        fill = accent ? kAccentDeep.darker(130) : kAccentDeep;
        edge = kAccent;
    } else if (s == State::Disable) {
        fill = kSurfaceHigh;
        edge = kPanel;
    }
    paintPill(p, r, fill, edge);
}

QColor labelColour(State s) {
    switch (s) {
    case State::Disable: return kDisabled;
    case State::Down: return Qt::white;
    default: return kText;
    }
}

void drawControl(QPainter& p, const Control& c, State s) {
    const QRectF r = scRect(c.rect);
    switch (c.kind) {
    case Kind::Record:
    case Kind::Label: break;
    case Kind::Pill: drawPill(p, r, s); break;
    case Kind::View:
        if (s == State::Down)
            paintPill(p, r, kViewChecked, kAccent);
        else
            drawPill(p, r, s);
        break;
    case Kind::Accent: drawPill(p, r, s, true); break;
    case Kind::Tag:
        drawPill(p, r, s);
        p.setPen(labelColour(s));
        p.setFont(uiFont(r.height() * 0.42, 500));
        p.drawText(r, Qt::AlignCenter, c.label);
        break;
    case Kind::Zone: {
        drawPill(p, r, s);
        const QRectF glyphBox(r.left() + r.height() * 0.2, r.top(), r.height() * 0.8, r.height());
        drawGlyph(p, c.glyph, glyphBox, s == State::Disable ? kDisabled : (s == State::Normal ? kMuted : kAccent));
        p.setPen(labelColour(s));
        p.setFont(uiFont(r.height() * 0.42, 600));
        p.drawText(r.adjusted(r.height() * 1.15, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, c.label);
        break;
    }
    case Kind::Effect: {
        drawPill(p, r, s);
        const QColor glyphColour = s == State::Disable ? kDisabled : (s == State::Normal ? kText : Qt::white);
        drawGlyph(p, c.glyph, QRectF(r.left(), r.top() + r.height() * 0.08, r.width(), r.height() * 0.58), glyphColour);
        p.setPen(labelColour(s));
        p.setFont(uiFont(r.height() * 0.2, 500));
        p.drawText(QRectF(r.left(), r.top() + r.height() * 0.62, r.width(), r.height() * 0.32), Qt::AlignCenter,
                   c.label);
        break;
    }
    case Kind::Icon:
        if (c.glyph == kClose || c.glyph == kMinimise) {
            if (s == State::Over || s == State::Down) {
                p.setPen(Qt::NoPen);
                p.setBrush(c.glyph == kClose ? QColor(0xD9, 0x3F, 0x4C) : kControlOver);
                if (s == State::Down) p.setBrush(p.brush().color().darker(120));
                p.drawRoundedRect(r, sc(6), sc(6));
            }
        } else {
            drawPill(p, r, s);
        }
        drawGlyph(p, c.glyph, r, s == State::Disable ? kDisabled : (s == State::Normal ? kMuted : Qt::white));
        break;
    case Kind::Field:
        p.setPen(QPen(s == State::Over || s == State::Down ? kAccent : kEdge, 1));
        p.setBrush(kSurface);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), sc(6), sc(6));
        break;
    case Kind::Track: {
        const double h = std::max(3.0, r.height() * 0.22);
        const QRectF groove(r.left() + sc(4), r.center().y() - h / 2, r.width() - sc(8), h);
        p.setPen(Qt::NoPen);
        p.setBrush(s == State::Down ? kAccent : (s == State::Disable ? kSurfaceHigh : kEdge));
        p.drawRoundedRect(groove, h / 2, h / 2);
        break;
    }
    case Kind::Plane:
    case Kind::Swatch:
        p.setPen(QPen(s == State::Over ? kAccent : kEdge, std::max(1, sc(2))));
        p.setBrush(kSurface);
        p.drawRoundedRect(r.adjusted(-sc(3), -sc(3), sc(3), sc(3)), sc(8), sc(8));
        break;
    case Kind::Frame:
        p.setPen(QPen(kEdge, 1));
        p.setBrush(kPanel);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), sc(12), sc(12));
        break;
    }
}

namespace {

void drawBackground(QPainter& p, const Window& w, const QSize& size) {
    const QRectF all(0, 0, size.width(), size.height());
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(all);
    QLinearGradient shade(0, 0, 0, size.height());
    shade.setColorAt(0, kSurfaceHigh);
    shade.setColorAt(1, kSurface);
    p.setBrush(shade);
    p.setPen(QPen(kEdge, 1));
    const double radius = w.mask ? sc(14) : 0;
    p.drawRoundedRect(all.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    if (!w.heading.isEmpty()) {
        p.setPen(kText);
        p.setFont(uiFont(sc(22), 600));
        p.drawText(QRectF(sc(24), sc(12), size.width() / 2.0, sc(36)), Qt::AlignVCenter | Qt::AlignLeft, w.heading);
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawRoundedRect(QRectF(sc(24), sc(50), sc(48), sc(3)), 1.5, 1.5);
    }
}

}  // namespace

QImage windowPicture(const Window& w, State s) {
    const QSize size(sc(w.size.width()), sc(w.size.height()));
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    drawBackground(p, w, size);
    for (const Control& c : w.controls)
        if (c.drawn) drawControl(p, c, s);
    return image;
}

QImage maskPicture(const Window& w) {
    const QSize size(sc(w.size.width()), sc(w.size.height()));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(0, 0, size.width(), size.height()), sc(14), sc(14));
    return image;
}

// ---- output
bool gFailed = false;

void save(const QImage& image, const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    const char* format = suffix == "jpg" ? "JPG" : (suffix == "bmp" ? "BMP" : "PNG");
    if (!image.save(path, format, suffix == "jpg" ? 92 : -1)) {
        std::fprintf(stderr, "skingen: cannot write %s\n", qPrintable(path));
        gFailed = true;
    }
}

void writeText(const QString& path, const std::string& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        std::fprintf(stderr, "skingen: cannot write %s\n", qPrintable(path));
        gFailed = true;
    }
}

}  // namespace skingen
