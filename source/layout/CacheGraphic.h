#pragma once
// A circle outline rasterised once per radius and then stamped as a list of pixel offsets with
// their coverage: lamp points are thousands of equal circles, and drawing each one as a path
// would dominate the paint.
#include <QPoint>
#include <QRect>
#include <cstdint>
#include <vector>

#include "Bitmap32.h"
#include "FloatTypes.h"

class TCacheCircle {
public:
    // radius in 16.16 fixed point
    void Build(int32_t radius);
    void DrawAt(TBitmap32& bitmap, const TFloatPoint& p, float radius);
    void Blend(TBitmap32& bitmap, const QPoint& p) const;

    TColor32 Color = clWhite32;

    int32_t CachedRadius() const { return m_radius; }
    const std::vector<QPoint>& Offsets() const { return m_offsets; }
    const std::vector<uint8_t>& Coverage() const { return m_coverage; }
    QRect Bounds() const { return m_bounds; }

private:
    int32_t m_radius = -1;
    TBitmap32 m_scratch;
    std::vector<QPoint> m_offsets;
    std::vector<uint8_t> m_coverage;
    QRect m_bounds;
};
