#include "skin/SkinGeometry.h"

#include <algorithm>
#include <cmath>

namespace skin {

namespace {

using P = ButtonPicture;
using C = ButtonColour;

// One row of a drawing table: the look of a button whose state has the flag.
struct LookRow {
    bool ButtonState::*flag;
    ButtonLook look;
};

// The look of the first row whose flag is set, else the normal picture and colour.
template <std::size_t N>
ButtonLook firstMatch(const LookRow (&rows)[N], const ButtonState& state) {
    for (const LookRow& row : rows)
        if (state.*row.flag) return row.look;
    return {P::Normal, C::Normal};
}

constexpr LookRow kToggleRows[] = {{&ButtonState::disabled, {P::Disable, C::Disabled}},
                                   {&ButtonState::checked, {P::Down, C::Down}},
                                   {&ButtonState::hover, {P::Over, C::Over}},
                                   {&ButtonState::pressed, {P::Down, C::Down}}};
constexpr LookRow kPushRows[] = {{&ButtonState::checked, {P::Down, C::Over}},
                                 {&ButtonState::pressed, {P::Down, C::Down}},
                                 {&ButtonState::hover, {P::Over, C::Over}},
                                 {&ButtonState::disabled, {P::Disable, C::Disabled}}};
constexpr LookRow kNimbrelToggleRows[] = {{&ButtonState::disabled, {P::Disable, C::Disabled}},
                                          {&ButtonState::checked, {P::Down, C::Over}}};
constexpr LookRow kNimbrelPushRows[] = {{&ButtonState::disabled, {P::Disable, C::Disabled}},
                                        {&ButtonState::checked, {P::Down, C::Normal}},
                                        {&ButtonState::pressed, {P::Down, C::Over}},
                                        {&ButtonState::hover, {P::Over, C::Over}}};

}  // namespace

ButtonLook ChooseButtonLook(const ButtonState& state) {
    return state.toggle ? firstMatch(kToggleRows, state) : firstMatch(kPushRows, state);
}

ButtonLook ChooseNimbrelButtonLook(const ButtonState& state) {
    return state.toggle ? firstMatch(kNimbrelToggleRows, state) : firstMatch(kNimbrelPushRows, state);
}

namespace {
// Pixels per value step; 0 for an empty range, which pins the thumb to the left.
double stepWidth(const SliderGeometry& g) {
    const int range = g.maximum - g.minimum;
    return range == 0 ? 0.0 : static_cast<double>(g.width - g.thumbWidth) / range;
}
}  // namespace

int SliderGeometry::thumbLeft(int value) const { return static_cast<int>(stepWidth(*this) * (value - minimum)); }

int SliderGeometry::valueAt(int x) const {
    const int d = x - thumbWidth / 2;
    if (d > width - thumbWidth) return maximum;
    if (d < thumbWidth / 2) return minimum;
    const double step = stepWidth(*this);
    if (step <= 0.0) return minimum;
    const int value = minimum + static_cast<int>(std::floor(d / step + 0.5));
    return std::min(value, maximum);
}

int SliderGeometry::fillWidth(int value) const {
    return static_cast<int>((value - minimum) * stepWidth(*this)) + thumbWidth / 2;
}

int ScrollBarGeometry::trackLength() const { return std::max(0, length - 2 * arrowLength()); }

int ScrollBarGeometry::thumbLength() const {
    const int track = trackLength();
    if (track <= 3 || maximum + 1 - minimum - page == 0) return 0;
    const int span = maximum - minimum + 1;
    const int thumb = fixedThumb ? cellSize : (span <= 0 ? track : page * track / span);
    return std::min(track, std::max(4, thumb));
}

int ScrollBarGeometry::thumbStart() const {
    const int free = trackLength() - thumbLength();
    const int divisor = maximum - minimum - page + 1;
    const int at = (trackingPosition >= 0 ? trackingPosition : position) - minimum;
    const int offset = divisor == 0 ? free / 2 : free * std::clamp(at, 0, std::max(0, divisor)) / divisor;
    return arrowLength() + offset;
}

ScrollHit ScrollBarGeometry::hitTest(int along) const {
    if (along < arrowLength()) return ScrollHit::LineUp;
    if (along >= length - arrowLength()) return ScrollHit::LineDown;
    const int thumb = thumbLength();
    if (thumb == 0) return along < arrowLength() + trackLength() / 2 ? ScrollHit::PageUp : ScrollHit::PageDown;
    const int start = thumbStart();
    if (along < start) return ScrollHit::PageUp;
    if (along < start + thumb) return ScrollHit::Thumb;
    return ScrollHit::PageDown;
}

int ScrollBarGeometry::positionForThumbStart(int start) const {
    const int free = trackLength() - thumbLength();
    const int divisor = maximum - minimum - page + 1;
    if (free <= 0 || divisor <= 0) return minimum;
    const int offset = std::clamp(start - arrowLength(), 0, free);
    return minimum + (offset * divisor + free / 2) / free;
}

int ClampFirstVisible(int first, int items, int rows) { return std::clamp(first, 0, std::max(0, items - rows)); }

MenuPlacement CascadePlacement(int parentLeft, int parentRight, int rowTop, int childWidth, int rows, int itemHeight,
                               int screenWidth, int screenHeight) {
    MenuPlacement placement{parentRight, rowTop};
    if (placement.x + childWidth > screenWidth) placement.x = parentLeft - childWidth;
    const int bottom = placement.y + rows * itemHeight;
    if (itemHeight > 0 && bottom > screenHeight - itemHeight) {
        const int over = bottom - screenHeight;
        const int lift = over > 0 ? (over + itemHeight - 1) / itemHeight : 0;
        placement.y -= lift * itemHeight;
    }
    return placement;
}

int ProgressBandWidth(int width, int percent) { return width * percent / 100; }

}  // namespace skin
