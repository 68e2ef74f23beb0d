// The drawing kit every generated picture shares: the palette, the controls a
// window is made of, their glyphs and looks per state, and writing the files.
#pragma once

#include "skin/SkinManifest.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>
#include <QString>

#include <string>
#include <vector>

namespace skingen {

// ---- palette: dark charcoal surfaces and one accent
inline const QColor kSurface(0x1B, 0x1D, 0x21);
inline const QColor kSurfaceHigh(0x23, 0x26, 0x2B);
inline const QColor kPanel(0x27, 0x2A, 0x30);
inline const QColor kControl(0x30, 0x34, 0x3B);
inline const QColor kControlOver(0x3B, 0x40, 0x49);
inline const QColor kEdge(0x3E, 0x43, 0x4C);
inline const QColor kText(0xEC, 0xEE, 0xF1);
inline const QColor kMuted(0x9A, 0xA1, 0xAB);
inline const QColor kDisabled(0x5B, 0x60, 0x68);
inline const QColor kAccent(0x23, 0xB5, 0xD3);
inline const QColor kAccentDeep(0x12, 0x7E, 0x97);
// Under the checked view button, whose red caption the window sets: dark enough
// for pure red to read on it at 4.5 : 1.
inline const QColor kViewChecked(0x12, 0x13, 0x16);

enum class State { Normal, Over, Down, Disable };
inline constexpr State kStates[] = {State::Normal, State::Over, State::Down, State::Disable};
const char* stateName(State s);

enum class Kind {
    Record,  // a rectangle only: nothing drawn
    Label,   // a caption drawn at run time; nothing drawn
    Pill,    // a rounded button whose caption is drawn at run time
    View,    // a view button: a pill whose down picture carries the red caption
    Tag,     // a rounded button with its label in the picture
    Effect,  // an effect button: glyph and label in the picture
    Zone,    // a zone tab
    Accent,  // the main action button, filled with the accent
    Icon,    // a small square button with a glyph
    Field,   // an edit field
    Track,   // a value slider's track (fill in the down picture)
    Plane,   // the colour plane's frame
    Swatch,  // a colour swatch frame
    Frame,   // a quiet frame around an area
};

enum Glyph {
    kNone,
    kClose,
    kMinimise,
    kMinus,
    kPlus,
    kPlay,
    kCycle,
    kRotateRight,
    kRotateLeft,
    kStatic,
    kFlow,
    kRotate,
    kDual,
    kTwin,
    kMorse,
    kRainbow,
    kBreathe,
    kOff,
    kCheck,
    kChevron,
    kDot
};

struct Control {
    std::string key;
    QRect rect;
    Kind kind = Kind::Record;
    QString label;
    Glyph glyph = kNone;
    std::string attributes;  // extra XML attributes of the record
    std::string text;        // the record's text field
    int flag = 0;
    bool drawn = true;  // false: only the record, the window's picture leaves it out
};

struct Window {
    std::string section;
    std::string files;  // picture file stem
    QSize size;
    skin::PictureFolder folder;
    bool scaled = true;
    bool mask = true;
    QString heading;
    std::vector<Control> controls;
};

// The scale of the set being drawn: 1.0 for the 1920x1080 set.
extern double gScale;
int sc(int v);
QRect scRect(const QRect& r);
QFont uiFont(double pixel, int weight = 500, bool condensed = true);

void drawGlyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& colour);
void drawPill(QPainter& p, const QRectF& r, State s, bool accent = false);
QColor labelColour(State s);
void drawControl(QPainter& p, const Control& c, State s);
QImage windowPicture(const Window& w, State s);
QImage maskPicture(const Window& w);

// Set once a file could not be written: the program's exit status says so.
extern bool gFailed;
void save(const QImage& image, const QString& path);
void writeText(const QString& path, const std::string& text);

}  // namespace skingen
