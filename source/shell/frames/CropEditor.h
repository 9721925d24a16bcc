#pragma once
// The geometry of the play window's editing modes without the window: hit zones of a rectangle,
// moving and sizing the edited multimedia window inside the play window, the border a press
// starts sizing from, and keeping a window on the desktop.
#include <QPoint>
#include <cstdint>

#include "StreamUtils.h"

// Zones of a rectangle under the mouse.
enum : int32_t {
    czNone = 0,
    czTopLeft = 1,
    czTopRight = 2,
    czBottomRight = 3,
    czBottomLeft = 4,
    czLeft = 5,
    czTop = 6,
    czRight = 7,
    czBottom = 8,
    czInside = 9,
};

// The edge a border press sizes; the values are the codes added to the sizing command.
enum class TSizingEdge : int32_t {
    None = 0,
    Left = 1,
    Right = 2,
    Top = 3,
    TopLeft = 4,
    TopRight = 5,
    Bottom = 6,
    BottomLeft = 7,
    BottomRight = 8,
};

class TCropEditor {
public:
    TRect CropRect{0, 0, 100, 100};
    TRect PressRect;
    QPoint LastPos;
    int32_t Zone = czNone;
    bool Dragging = false;

    // The 6 x 6 handle box around corner (x, y) holds p.
    static bool HandleBox(int32_t x, int32_t y, QPoint p);
    static int32_t HitTestRect(const TRect& r, QPoint p);
    static int32_t ClampValue(int32_t v, int32_t low, int32_t high);
    // Shifts r back inside a window of width x height; the size does not change.
    static TRect ClampCropRect(TRect r, int32_t width, int32_t height);
    // The rectangle while corner zone is dragged to p: the press-time aspect ratio is kept and the
    // moving corner stays clear of the fixed sides.
    static TRect MoveCorner(int32_t zone, const TRect& pressRect, QPoint p, int32_t width, int32_t height);
    // One side moved by the mouse's travel since the press.
    static TRect MoveEdge(int32_t zone, const TRect& pressRect, QPoint pressPoint, QPoint p, int32_t width, int32_t height);

    // No button held: the zone under the mouse.
    void Hover(QPoint p) { Zone = HitTestRect(CropRect, p); }
    // True when the press starts an edit.
    bool Press(QPoint p);
    // The mouse moved to p while a press edit runs in a window of width x height; true when the
    // rectangle changed.
    bool Drag(QPoint p, int32_t width, int32_t height);
    void Release() { Dragging = false; }
};

// The border of a width x height window that a press at client point (x, y) sizes.
TSizingEdge BorderEdgeAt(int32_t x, int32_t y, int32_t width, int32_t height);
// value kept on a desktop side of range pixels for a window of size pixels: 0 when negative,
// range - size (at least 0) when the window would leave the desktop.
int32_t ClampToRange(int32_t value, int32_t range, int32_t size);
