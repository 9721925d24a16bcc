/*
 * Turns mouse points into a new CropRect. Hover stores the zone under the mouse, Press starts the
 * edit, Drag recomputes the rectangle and Release ends it. Zone must stay unchanged during a drag,
 * because it selects the calculation. Corners and sides are worked out afresh from PressRect on
 * each move, so rounding does not add up, whereas moving the whole rectangle goes step by step
 * from LastPos. BorderEdgeAt and ClampToRange use none of this state.
 */
#include "CropEditor.h"

#include <algorithm>
#include <cstdlib>

#include "Numbers.h"

// The far limits are exclusive: a corner at x = 100 is hit from 97 to 102.
bool TCropEditor::HandleBox(int32_t x, int32_t y, QPoint p)
{
    return x - 3 <= p.x() && p.x() < x + 3 && y - 3 <= p.y() && p.y() < y + 3;
}

// The order decides where zones overlap: corners win over the sides that meet there, and sides win
// over the inside.
int32_t TCropEditor::HitTestRect(const TRect& r, QPoint p)
{
    if (HandleBox(r.Left, r.Top, p))
        return czTopLeft;
    if (HandleBox(r.Right, r.Top, p))
        return czTopRight;
    if (HandleBox(r.Right, r.Bottom, p))
        return czBottomRight;
    if (HandleBox(r.Left, r.Bottom, p))
        return czBottomLeft;
    if (std::abs(p.x() - r.Left) <= 2)
        return czLeft;
    if (std::abs(p.y() - r.Top) <= 2)
        return czTop;
    if (std::abs(p.x() - r.Right) <= 2)
        return czRight;
    if (std::abs(p.y() - r.Bottom) <= 2)
        return czBottom;
    if (r.Left <= p.x() && p.x() < r.Right && r.Top <= p.y() && p.y() < r.Bottom)
        return czInside;
    return czNone;
}

// With low above high the result is high, which std::clamp does not promise: (5, 10, 3) gives 3.
int32_t TCropEditor::ClampValue(int32_t v, int32_t low, int32_t high) { return std::min(std::max(v, low), high); }

TRect TCropEditor::ClampCropRect(TRect r, int32_t width, int32_t height)
{
    // Corrects one end per axis: -5..95 becomes 0..100. A rectangle larger than the window keeps
    // its size, so one end stays outside: 20..140 with limit 100 becomes -20..100.
    auto shift = [](int32_t& a, int32_t& b, int32_t limit) {
        if (a < 0) {
            b -= a;
            a = 0;
        } else if (b > limit) {
            a -= b - limit;
            b = limit;
        }
    };
    shift(r.Left, r.Right, width);
    shift(r.Top, r.Bottom, height);
    return r;
}

// Clamps the mouse to the window and to a small distance from the fixed sides, then shrinks one
// direction to restore the ratio. As it only shrinks, the corner does not leave the window again.
TRect TCropEditor::MoveCorner(int32_t zone, const TRect& pr, QPoint p, int32_t width, int32_t height)
{
    const bool left = zone == czTopLeft || zone == czBottomLeft;
    const bool top = zone == czTopLeft || zone == czTopRight;
    // The fixed corner is the press rectangle's corner opposite the one dragged.
    const int32_t fixedX = left ? pr.Right : pr.Left;
    const int32_t fixedY = top ? pr.Bottom : pr.Top;
    const int32_t x = left ? ClampValue(p.x(), 0, pr.Right - 3) : ClampValue(p.x(), pr.Left + 2, width);
    const int32_t y = top ? ClampValue(p.y(), 0, pr.Bottom - 3) : ClampValue(p.y(), pr.Top + 2, height);
    int32_t movingX = x;
    int32_t movingY = y;
    // A flat or empty press rectangle has no ratio to keep: the corner goes where the mouse is.
    if (pr.Width() > 0 && pr.Height() > 0) {
        const double ratio = static_cast<double>(pr.Width()) / pr.Height();
        const int32_t w = std::abs(fixedX - x);
        const int32_t offered = std::abs(fixedY - y);
        const int32_t h = static_cast<int32_t>(glimora::DelphiRound(w / ratio));
        // For a press rectangle of 200 x 100 at (0, 0) with the bottom right corner dragged, (150,
        // 90) needs height 75, which fits, giving 150 x 75. At (150, 50) the 75 does not fit, so
        // the width follows the height, giving 100 x 50.
        if (h < offered) {
            movingY = top ? fixedY - h : fixedY + h;
        } else {
            const int32_t wFromHeight = static_cast<int32_t>(glimora::DelphiRound(offered * ratio));
            movingX = left ? fixedX - wFromHeight : fixedX + wFromHeight;
        }
    }
    TRect r;
    r.Left = left ? movingX : fixedX;
    r.Right = left ? fixedX : movingX;
    r.Top = top ? movingY : fixedY;
    r.Bottom = top ? fixedY : movingY;
    return r;
}

// Adding the travel keeps the grip's offset from the side, and at least 2 pixels remain: Left 10
// with Right 100, dragged by 120, stops at 98. Other zones return the press rectangle.
TRect TCropEditor::MoveEdge(int32_t zone, const TRect& pr, QPoint pressPoint, QPoint p, int32_t width, int32_t height)
{
    TRect r = pr;
    const int32_t dx = p.x() - pressPoint.x();
    const int32_t dy = p.y() - pressPoint.y();
    switch (zone) {
    case czLeft:
        r.Left = ClampValue(pr.Left + dx, 0, r.Right - 2);
        break;
    case czTop:
        r.Top = ClampValue(pr.Top + dy, 0, r.Bottom - 2);
        break;
    case czRight:
        r.Right = ClampValue(pr.Right + dx, r.Left + 2, width);
        break;
    case czBottom:
        r.Bottom = ClampValue(pr.Bottom + dy, r.Top + 2, height);
        break;
    default:
        break;
    }
    return r;
}

bool TCropEditor::Press(QPoint p)
{
    if (Zone == czNone) {
        if (HitTestRect(CropRect, p) == czNone)
            return false;
        // Inside, before any move has taken a zone: the press moves the rectangle.
        LastPos = p;
        Dragging = true;
        return true;
    }
    // Corner and side drags measure from these two values, so they stay fixed until the next
    // press.
    PressRect = CropRect;
    LastPos = p;
    Dragging = true;
    return true;
}

bool TCropEditor::Drag(QPoint p, int32_t width, int32_t height)
{
    if (!Dragging)
        return false;
    const TRect before = CropRect;
    switch (Zone) {
    case czNone:
    case czInside: {
        TRect r = CropRect;
        const int32_t dx = p.x() - LastPos.x(), dy = p.y() - LastPos.y();
        r.Left += dx;
        r.Right += dx;
        r.Top += dy;
        r.Bottom += dy;
        CropRect = ClampCropRect(r, width, height);
        // Advances even when the window's edge held the rectangle back, so it follows at once when
        // the mouse turns round.
        LastPos = p;
        break;
    }
    case czTopLeft:
    case czTopRight:
    case czBottomRight:
    case czBottomLeft:
        CropRect = MoveCorner(Zone, PressRect, p, width, height);
        break;
    default:
        CropRect = MoveEdge(Zone, PressRect, LastPos, p, width, height);
        break;
    }
    return !(CropRect == before);
}

// Corners are tested before the sides, whose strips they overlap. For a width of 100 the corners
// reach over x 0..4 and 96..99, the sides over 0..1 and 99.
TSizingEdge BorderEdgeAt(int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (x <= 4 && y <= 4)
        return TSizingEdge::TopLeft;
    if (x > w - 5 && y < 5)
        return TSizingEdge::TopRight;
    if (x > w - 5 && y > h - 5)
        return TSizingEdge::BottomRight;
    if (x < 5 && y > h - 5)
        return TSizingEdge::BottomLeft;
    if (x <= 1)
        return TSizingEdge::Left;
    if (x > w - 2)
        return TSizingEdge::Right;
    if (y <= 1)
        return TSizingEdge::Top;
    if (y > h - 2)
        return TSizingEdge::Bottom;
    return TSizingEdge::None;
}

int32_t ClampToRange(int32_t value, int32_t range, int32_t size)
{
    if (value < 0)
        return 0;
    // On a range of 1920, size 400 at 1600 moves to 1520; size 2000 gives 0.
    if (value + size > range)
        return std::max(0, range - size);
    return value;
}
