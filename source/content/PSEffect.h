#pragma once
// The transition procedures: each draws one intermediate step of a change from the old picture
// (already in Display) to the new one (Image), plus the region helpers they share.
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <cstddef>
#include <iterator>
#include <optional>
#include <span>
#include <vector>

#include "Bitmap32.h"

// A set of pixels built from rectangles, polygons and rounded rectangles, kept as bands of rows
// that hold the same sorted runs (no two runs of a row overlap or touch). Edges follow the
// pixel-centre rule: a pixel belongs to a polygon when its centre, the point (x, y), lies inside;
// a centre on an edge belongs to the pixel when the polygon lies to its right (or below, for a
// horizontal edge).
//
// A transition rebuilds its region at every step: the Set and in-place forms keep the buffers of
// the region they write, so a region held across steps stops allocating after the first ones.
class TRegion {
public:
    // Pixels Left..Right - 1 of one row.
    struct TSpan {
        int Left, Right;
    };

    TRegion() = default;
    static TRegion FromRect(int left, int top, int right, int bottom);
    // Filled by the winding rule.
    static TRegion FromPolygon(const QPolygon& points);
    // Corners are quarter ellipses of ellipseWidth x ellipseHeight (cut to the rectangle),
    // traced as polygons.
    static TRegion FromRoundRect(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
    // The union of the rectangles (left, top, right, bottom; right and bottom exclusive).
    static TRegion FromRects(std::span<const QRect> rects);

    void SetEmpty();
    void SetRect(int left, int top, int right, int bottom);
    void SetPolygon(std::span<const QPoint> points);
    void SetRoundRect(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
    void SetRects(std::span<const QRect> rects);

    TRegion United(const TRegion& other) const;
    TRegion Intersected(const TRegion& other) const;
    TRegion Xored(const TRegion& other) const;
    void Unite(const TRegion& other);
    void Intersect(const TRegion& other);
    void Xor(const TRegion& other);
    void Subtract(const TRegion& other);

    bool IsEmpty() const { return m_bands.empty(); }
    bool Contains(int x, int y) const;
    QRect BoundingRect() const;

    // Non-overlapping rectangles, sorted by top, then left: the runs of each band of equal rows.
    class const_iterator {
    public:
        using value_type = QRect;
        using difference_type = std::ptrdiff_t;
        using iterator_category = std::forward_iterator_tag;
        const_iterator() = default;
        const_iterator(const TRegion* region, size_t band);
        const QRect& operator*() const { return m_rect; }
        const QRect* operator->() const { return &m_rect; }
        const_iterator& operator++();
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const const_iterator& other) const { return m_band == other.m_band && m_span == other.m_span; }

    private:
        void Load();
        const TRegion* m_region = nullptr;
        size_t m_band = 0, m_span = 0;
        QRect m_rect;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_bands.size()); }

private:
    // Rows Top..Bottom - 1 all hold the runs m_spans[First] up to m_spans[Last]. Bands are sorted,
    // hold at least one run, and two that meet never hold the same runs.
    struct TBand {
        int Top, Bottom;
        size_t First, Last;
    };
    enum class TOperation { Union, Intersection, Xor, Difference };
    int Top() const { return m_bands.empty() ? 0 : m_bands.front().Top; }
    int Bottom() const { return m_bands.empty() ? 0 : m_bands.back().Bottom; }
    // The runs of row y, none outside the bands.
    std::span<const TSpan> Row(int y) const;
    void Combine(const TRegion& a, const TRegion& b, TOperation op);
    void CombineInPlace(const TRegion& other, TOperation op);
    std::span<const TSpan> Runs(const TBand& band) const { return {m_spans.data() + band.First, band.Last - band.First}; }
    // Bands are written top to bottom: the runs of the next one in ascending order, then EndBand.
    void BeginBands();
    void AddSpan(int left, int right);
    void EndBand(int top, int bottom);
    void EndBands();

    std::vector<TBand> m_bands;
    std::vector<TSpan> m_spans;
    size_t m_pending = 0;  // the runs from here on wait for EndBand
    int m_left = 0, m_right = 0;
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
// The same sector written into Region, whose buffers and Points' are reused.
void SetSectorRgn(TRegion& Region, std::vector<QPoint>& Points, int CX, int CY, int Radius, double StartAngle,
                  double EndAngle, int Count);

// Display: the W x H output holding the old picture; Image: the new picture; X and Y: progress in
// pixels along the width and the height; Step: 1..Steps - 1. Steps is the calling engine's own
// step count, so engines of different lengths do not disturb each other.
using TTransitionProc = void (*)(TBitmap32& Display, const TBitmap32& Image, int W, int H, int X, int Y, int Step,
                                 int Steps);

// The step count the procedures work with: values of 0 or less stand for 100.
int TransitionStepCount(int Steps);

// The procedure of effect Index (1..46), nullptr for any other index.
TTransitionProc TransitionProcedure(int Index);
