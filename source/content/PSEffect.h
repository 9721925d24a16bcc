#pragma once
// The transition procedures: each draws one intermediate step of a change from the old picture
// (already in Display) to the new one (Image), plus the region helpers they share.
#include <QPolygon>
#include <QRect>
#include <QRegion>
#include <optional>
#include <vector>

#include "Bitmap32.h"

// A set of pixels built from rectangles, polygons and rounded rectangles. Edges follow the
// pixel-centre rule: a pixel belongs to a polygon when its centre lies inside.
class TRegion {
public:
    TRegion() = default;
    static TRegion FromRect(int left, int top, int right, int bottom);
    // Filled by the winding rule.
    static TRegion FromPolygon(const QPolygon& points);
    // Corners are quarter ellipses of ellipseWidth x ellipseHeight (cut to the rectangle),
    // traced as polygons.
    static TRegion FromRoundRect(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
    // The union of the rectangles (left, top, right, bottom; right and bottom exclusive).
    static TRegion FromRects(const std::vector<QRect>& rects);

    TRegion United(const TRegion& other) const { return TRegion(m_region.united(other.m_region)); }
    TRegion Intersected(const TRegion& other) const { return TRegion(m_region.intersected(other.m_region)); }
    TRegion Xored(const TRegion& other) const { return TRegion(m_region.xored(other.m_region)); }

    bool IsEmpty() const { return m_region.isEmpty(); }
    bool Contains(int x, int y) const { return m_region.contains(QPoint(x, y)); }
    QRect BoundingRect() const { return m_region.boundingRect(); }
    // Non-overlapping rectangles, sorted by top, then left.
    QRegion::const_iterator begin() const { return m_region.begin(); }
    QRegion::const_iterator end() const { return m_region.end(); }

private:
    explicit TRegion(QRegion region) : m_region(std::move(region)) {}
    QRegion m_region;
};

// A list of rectangles gathered one by one and turned into one region at the end.
class TComplexRegion {
public:
    TComplexRegion() { Clear(); }
    void Clear();
    void AddRect(int Left, int Top, int Right, int Bottom);
    // None while no rectangle was ever added.
    std::optional<TRegion> CreateRegion() const;

    int Count() const { return static_cast<int>(m_rects.size()); }
    int Capacity() const { return m_capacity; }
    QRect Bounds() const { return QRect(QPoint(m_left, m_top), QPoint(m_right - 1, m_bottom - 1)); }

private:
    std::vector<QRect> m_rects;
    int m_capacity = 0;
    int m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
};

// Display pixel (x, y) in Rgn and in R takes Image pixel (x + OffX - R.left, y + OffY - R.top);
// every copy stays inside both bitmaps. A blending Image is blended, any other copied as is.
void CopyRegion(TBitmap32& Display, const QRect& R, const TBitmap32& Image, int OffX, int OffY, const TRegion& Rgn);

// The polygon of the points given as x, y pairs, winding fill.
TRegion PolygonRgn(const std::vector<int>& Points);

// The centre and Count points on the circle from StartAngle on, (EndAngle - StartAngle) / Count
// apart; angles in radians, growing clockwise on the screen.
TRegion SectorRgn(int CX, int CY, int Radius, double StartAngle, double EndAngle, int Count);

// Display: the W x H output holding the old picture; Image: the new picture; X and Y: progress in
// pixels along the width and the height; Step: 1..Steps - 1. Steps is the calling engine's own
// step count, so engines of different lengths do not disturb each other.
using TTransitionProc = void (*)(TBitmap32& Display, const TBitmap32& Image, int W, int H, int X, int Y, int Step,
                                 int Steps);

// The step count the procedures work with: values of 0 or less stand for 100.
int TransitionStepCount(int Steps);

// The procedure of effect Index (1..46), nullptr for any other index.
TTransitionProc TransitionProcedure(int Index);
