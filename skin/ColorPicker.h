#pragma once

#include "platform/Messages.h"
#include "skin/ColorMath.h"

#include <QPointer>
#include <QWidget>

// The free colour picker: a plane over two components, a bar for the third
// and a well that hands the picked colour to its owner. They keep each other
// in step with message 1294.
namespace skin {

// What message 1294 carries, by address in lParam.
struct ColorPickerNotice {
    const QWidget* sender = nullptr;
    std::int32_t controlId = 0;
    std::int32_t value = 0;  // the selector's colour or the slider's position
};

class GTDrawHelper {
public:
    // Sunken (flags bit 1) or raised frame; bit 2 adds an inner black rectangle.
    static void DrawFrame(QPainter& painter, int left, int top, int right, int bottom, int flags);
    // A filled triangle with its apex at (x, y); orientations 1 to 8.
    static void DrawTriangle(QPainter& painter, int x, int y, int orientation, int size, QColor outline, QColor fill);
};

class GTColorSliderWnd;
class GTColorWellWnd;

// What the plane and the bar share: a press inside the drag area starts a
// drag that follows the mouse and notifies once more when the left button
// comes up; keys move the value while the keyboard is on and no drag runs.
class ColorDragControl : public platform::MessageWindow<QWidget> {
public:
    explicit ColorDragControl(QWidget* parent);
    void setKeyboardEnabled(bool enabled) { m_keyboard = enabled; }
    int controlId() const { return m_controlId; }

protected:
    // Takes its place in `parent` as the control `name` with its notices' id.
    void place(QWidget* parent, const QString& name, int controlId, int left, int top, int right, int bottom);
    // A disabled control is black; an enabled one draws itself over the button face.
    void paintEvent(QPaintEvent*) override;
    virtual void paintEnabled(QPainter& painter) = 0;

    virtual QRect dragArea() const = 0;
    virtual bool startsDrag(Qt::MouseButton button) const { return button == Qt::LeftButton; }
    virtual void dragTo(const QPoint& point) = 0;
    // Moves the value for a key; other keys do nothing.
    virtual void moveByKey(int key) = 0;
    virtual void notify() = 0;

    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

    int m_controlId = 0;
    bool m_dragging = false;
    bool m_keyboard = false;
};

class GTColorSelectorWnd : public ColorDragControl {
public:
    explicit GTColorSelectorWnd(QWidget* parent = nullptr);

    int CreateSelector(QWidget* parent, int left, int top, int right, int bottom);
    void SetMode(int mode);
    void SetSelectedColour(ColorRef colour);
    ColorRef GetSelectedColour() const { return m_state.colour(); }
    const ColorSelectorState& state() const { return m_state; }
    void setLinks(GTColorSliderWnd* slider, GTColorWellWnd* well);
    // The plane and hit area: from (3, 3) to (width - 3, height - 3), edges included.
    QRect planeRect() const { return QRect(QPoint(3, 3), QPoint(width() - 3, height() - 3)); }

protected:
    std::intptr_t onMessage(const platform::WindowMessage& message) override;
    void paintEnabled(QPainter& painter) override;
    // A cross over the plane and while dragging.
    void mouseMoveEvent(QMouseEvent*) override;
    QRect dragArea() const override { return planeRect(); }
    bool startsDrag(Qt::MouseButton button) const override {
        return button == Qt::LeftButton || button == Qt::MiddleButton;
    }
    void dragTo(const QPoint& point) override;
    void moveByKey(int key) override;
    void notify() override;

private:
    struct PlaneKey {
        int mode = -1;
        int fixed = -1;
        QSize size;
        bool operator==(const PlaneKey&) const = default;
    };
    // The gradient of the plane for the current mode and fixed component.
    const QImage& planeImage();

    ColorSelectorState m_state;
    PlaneKey m_planeKey;
    QImage m_plane;
    QPointer<GTColorSliderWnd> m_slider;
    QPointer<GTColorWellWnd> m_well;
};

class GTColorSliderWnd : public ColorDragControl {
public:
    explicit GTColorSliderWnd(QWidget* parent = nullptr);

    int CreateSlider(QWidget* parent, int left, int top, int right, int bottom);
    void SetMode(int mode);
    // A bar from top to bottom with its pointers on the left and the right;
    // CreateSlider makes a horizontal one.
    void SetVertical(bool vertical);
    bool vertical() const { return m_vertical; }
    int mode() const { return m_mode; }
    int position() const { return m_position; }
    int maximum() const { return m_maximum; }
    void setLinkedSelector(GTColorSelectorWnd* selector) { m_selector = selector; }
    // The bar, whose inside alone starts a drag, and the gradient inside its frame.
    QRect barRect() const;
    QRect innerBar() const;

protected:
    std::intptr_t onMessage(const platform::WindowMessage& message) override;
    void paintEnabled(QPainter& painter) override;
    QRect dragArea() const override { return barRect(); }
    void dragTo(const QPoint& point) override;
    void moveByKey(int key) override;
    void notify() override;

private:
    bool reversed() const { return (m_mode & 0x80) != 0; }
    std::vector<ColorRef> gradient(int n) const;

    int m_mode = 1;
    int m_minimum = 0, m_maximum = 255, m_position = 0;
    int m_lineStep = 1, m_pageStep = 10;
    int m_other1 = 0, m_other2 = 0;
    bool m_vertical = false;
    QPointer<GTColorSelectorWnd> m_selector;
};

// Receives the chosen colour from a well.
class ColorPickedReceiver {
public:
    virtual ~ColorPickedReceiver() = default;
    virtual void OnColorPicked(ColorRef colour) = 0;
};

class GTColorWellWnd : public platform::MessageWindow<QWidget> {
public:
    explicit GTColorWellWnd(QWidget* parent = nullptr);

    int CreateWell(int left, int top, int right, int bottom, ColorPickedReceiver* owner);
    void setSource(GTColorSelectorWnd* selector) { m_source = selector; }
    ColorRef colour() const { return m_colour; }

protected:
    std::intptr_t onMessage(const platform::WindowMessage& message) override;
    void paintEvent(QPaintEvent*) override;

private:
    ColorRef m_colour = 0;
    QPointer<GTColorSelectorWnd> m_source;
    ColorPickedReceiver* m_owner = nullptr;
};

}  // namespace skin
