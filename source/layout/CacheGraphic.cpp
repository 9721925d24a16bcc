/*
 * Stamps circle outlines onto a bitmap: Build renders one antialiased circle and keeps the pixels
 * it touched as offsets from the centre plus coverage, and Blend replays that list at a position.
 * DrawAt joins the two and rebuilds only when the radius changes. Colour enters in Blend, so
 * changing Color needs no rebuild.
 */
#include "CacheGraphic.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "Numbers.h"

void TCacheCircle::Build(int32_t radius)
{
    m_radius = radius;
    const double r = radius / 65536.0;
    const int n = static_cast<int>(std::ceil(r));
    // Radius 2.5 gives n = 3 and a 7 by 7 scratch, whose middle pixel (3, 3) becomes offset (0,
    // 0).
    m_scratch.SetSize(2 * n + 1, 2 * n + 1);
    m_scratch.Clear(0);
    {
        QImage image = m_scratch.Image();
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(QColor(255, 255, 255), 1.0));
        painter.setBrush(Qt::NoBrush);
        // Pixel centres lie at .5 in the painter's coordinates.
        painter.drawEllipse(QPointF(n + 0.5, n + 0.5), r, r);
    }
    m_offsets.clear();
    m_coverage.clear();
    for (int y = 0; y < m_scratch.Height(); ++y)
        for (int x = 0; x < m_scratch.Width(); ++x) {
            const uint8_t a = AlphaComponent(m_scratch.Pixel(x, y));
            if (a != 0) {
                m_offsets.emplace_back(x - n, y - n);
                m_coverage.push_back(a);
            }
        }
    m_bounds = m_scratch.BoundsRect().translated(-n, -n);
}

void TCacheCircle::DrawAt(TBitmap32& bitmap, const TFloatPoint& p, float radius)
{
    const auto fixed = static_cast<int32_t>(glimora::DelphiRound(radius * 65536.0));
    // Compared in fixed point, so radii that round to the same 1/65536 step share one raster.
    if (fixed != m_radius)
        Build(fixed);
    Blend(bitmap, QPoint(static_cast<int>(glimora::DelphiRound(p.X)), static_cast<int>(glimora::DelphiRound(p.Y))));
}

void TCacheCircle::Blend(TBitmap32& bitmap, const QPoint& p) const
{
    const TColor32 rgb = Color & 0x00FFFFFF;
    const QRect moved = m_bounds.translated(p);
    // When the whole stamp lies within the bitmap, the range test per pixel is skipped; otherwise
    // it clips the stamp at the edges.
    const bool inside = moved.left() > 0 && moved.top() > 0 && moved.right() < bitmap.Width() - 1 &&
                        moved.bottom() < bitmap.Height() - 1;
    for (size_t i = 0; i < m_offsets.size(); ++i) {
        const int x = p.x() + m_offsets[i].x();
        const int y = p.y() + m_offsets[i].y();
        const TColor32 c = rgb | (static_cast<uint32_t>(m_coverage[i]) << 24);
        if (inside)
            bitmap.SetPixel(x, y, BlendColor32(c, bitmap.Pixel(x, y)));
        else if (x >= 0 && y >= 0 && x < bitmap.Width() && y < bitmap.Height())
            bitmap.SetPixel(x, y, BlendColor32(c, bitmap.Pixel(x, y)));
    }
}
