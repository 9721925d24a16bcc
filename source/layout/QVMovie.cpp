/*
 * Holds the data of an imported drawing and turns short texts into filled glyph outlines painted
 * on a 32-bit bitmap. BuildOutlines centres and scales the glyph polygons; from there DrawAt works
 * through a pixel cache that Rasterize makes for one scale, while DrawOutline fills the polygons
 * afresh on each call. TTextDatasFactory owns the outlines and hands out plain pointers, which
 * TTextPos keeps, so the factory must outlive the placed texts that draw with them.
 */
#include "QVMovie.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <limits>

#include "Numbers.h"
#include "VrLEDChipHelper.h"

// --- imported drawing ---------------------------------------------------------------------------

void TPlayData::Clear()
{
    Leds.clear();
    Chains.clear();
    Labels.clear();
    LabelPositions.clear();
    Texts.clear();
    TextPositions.clear();
    Width = Height = PitchX = PitchY = 0;
    Rows = Columns = 0;
}

void TPlayData::SetLeds(const TFloatPointList* points) { Leds = points ? *points : TFloatPointList(); }

void TPlayData::SetChains(const std::vector<TFloatPointList>* chains)
{
    Chains = chains ? *chains : std::vector<TFloatPointList>();
}

// PitchX and PitchY have to be set before this call, as Rows and Columns are counted from them.
void TPlayData::ComputeCanvasSize()
{
    TFloatRect b = Bounds(Leds);
    Width = b.Right - b.Left;
    Height = b.Bottom - b.Top;
    OriginX = b.Left;
    OriginY = b.Top;
    // Without a pitch there is no grid to count.
    auto count = [](float extent, float pitch) -> int32_t {
        if (pitch <= 0)
            return 0;
        // Points sit on both ends of the extent, so there is one more than there are pitches:
        // extent 30 at pitch 10 gives 3, then 4. An extent that rounds to no pitch at all gives 0.
        // The clamp stops one short of the int32_t maximum to leave room for the + 1.
        int64_t n = glimora::DelphiRound(double(extent) / pitch);
        n = std::clamp<int64_t>(n, 0, std::numeric_limits<int32_t>::max() - 1);
        return static_cast<int32_t>(n > 0 ? n + 1 : n);
    };
    Rows = count(Height, PitchY);
    Columns = count(Width, PitchX);
}

TQvMovie::~TQvMovie()
{
    // The document belongs to the editor and may already be gone when the drawing dies.
    Document = nullptr;
    Clear();
}

void TQvMovie::Clear()
{
    m_playData.Leds.clear();
    if (Document)
        Document->Clear();
}

// --- text outlines -----------------------------------------------------------------------------

namespace {

QPainterPath PathOf(const std::vector<TPolygon>& polygons, float scale, float dx, float dy)
{
    QPainterPath path;
    // Odd-even filling keeps the holes of glyphs open, since a hole and its outer edge are
    // separate polygons in one path.
    path.setFillRule(Qt::OddEvenFill);
    for (const auto& poly : polygons) {
        if (poly.empty())
            continue;
        QPolygonF q;
        q.reserve(static_cast<qsizetype>(poly.size()));
        for (const auto& p : poly)
            q << QPointF(p.X * scale + dx, p.Y * scale + dy);
        path.addPolygon(q);
        path.closeSubpath();
    }
    return path;
}

void FillAntialiased(TBitmap32& bitmap, const QPainterPath& path, TColor32 colour)
{
    QImage img = bitmap.Image();
    if (img.isNull())
        return;
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(colour));
    p.drawPath(path);
}

}  // namespace

void TTextDatas::BuildOutlines(const QString& text, float size)
{
    QFont font(QStringLiteral("黑体"));
    // The glyphs are traced at a fixed point size and position; neither shows in the final size or
    // place, because the points are centred and scaled by k below.
    font.setPointSize(30);
    QPainterPath path;
    path.addText(10, 10, font, text);
    const QList<QPolygonF> polygons = path.toSubpathPolygons();

    m_base.clear();
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool any = false;
    for (const QPolygonF& poly : polygons)
        for (const QPointF& p : poly) {
            // The first point seeds the box; growing it from the zeros would pull the origin into
            // the extent.
            if (!any) {
                minX = maxX = p.x();
                minY = maxY = p.y();
                any = true;
            }
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
        }
    double hw = (maxX - minX) / 2, hh = (maxY - minY) / 2;
    m_size = size;
    m_scale = 1.0f;
    m_current.clear();
    m_offsets.clear();
    m_coverage.clear();
    m_boundsLeft = m_boundsTop = m_boundsRight = m_boundsBottom = 0;
    // New outlines make the old pixel cache useless, so the next DrawAt has to build it again even
    // at an unchanged scale.
    m_rasterized = false;
    if (!any || hw <= 0 || hh <= 0) {
        // A blank has no extent: nothing to draw and nothing to scale.
        m_halfWidth = m_halfHeight = 0;
        return;
    }
    // The tighter of two limits wins: height at most size, width at most 1.5 * size. With size 10
    // and a traced box 60 wide and 20 high, the height allows 0.5 and the width 0.25, so k is 0.25
    // and the text becomes 15 by 5.
    double k = std::min(size / (2 * hh), 1.5 * size / (2 * hw));
    for (const QPolygonF& poly : polygons) {
        if (poly.isEmpty())
            continue;
        TPolygon out;
        out.reserve(static_cast<size_t>(poly.size()) + 1);
        for (const QPointF& p : poly)
            out.push_back({static_cast<float>((p.x() - (minX + hw)) * k), static_cast<float>((p.y() - (minY + hh)) * k)});
        out.push_back(out.front());
        m_base.push_back(std::move(out));
    }
    m_halfWidth = static_cast<float>(hw * k);
    m_halfHeight = static_cast<float>(hh * k);
    m_current = m_base;
}

void TTextDatas::Rasterize()
{
    m_rasterized = true;
    m_offsets.clear();
    m_coverage.clear();
    m_boundsLeft = m_boundsTop = m_boundsRight = m_boundsBottom = 0;
    int64_t w = glimora::DelphiRound(2.0 * m_halfWidth * m_scale);
    int64_t h = glimora::DelphiRound(2.0 * m_halfHeight * m_scale);
    // A blank text, or one above 16384 pixels in either direction, leaves the cache empty and
    // DrawAt draws nothing. m_rasterized is already set, so the attempt is not repeated on each
    // draw at this scale.
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384)
        return;
    TBitmap32 bmp(static_cast<int>(w) + 1, static_cast<int>(h) + 1);
    const int cx = bmp.Width() / 2, cy = bmp.Height() / 2;
    FillAntialiased(bmp, PathOf(m_current, 1.0f, m_halfWidth * m_scale, m_halfHeight * m_scale), 0xFFFF0000);
    for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x) {
            TColor32 c = bmp.Pixel(x, y);
            // The glyph was painted in opaque red, so the alpha left in a pixel serves as its
            // coverage, with partial values along the edges.
            if (RedComponent(c) != 0 && AlphaComponent(c) != 0) {
                m_offsets.emplace_back(x - cx, y - cy);
                m_coverage.push_back(AlphaComponent(c));
            }
        }
    if (!m_offsets.empty()) {
        m_boundsLeft = -cx;
        m_boundsTop = -cy;
        m_boundsRight = bmp.Width() - cx;
        m_boundsBottom = bmp.Height() - cy;
    }
}

void TTextDatas::DrawAt(TBitmap32& bitmap, const TFloatPoint& centre, float scale, TColor32 colour)
{
    // The cache is also built on the first draw: a text first drawn at scale 1 would otherwise
    // never be rasterised and stay invisible.
    if (scale != m_scale || !m_rasterized) {
        m_scale = scale;
        m_current.clear();
        for (const auto& poly : m_base) {
            TPolygon p;
            p.reserve(poly.size());
            for (const auto& pt : poly)
                p.push_back({pt.X * scale, pt.Y * scale});
            m_current.push_back(std::move(p));
        }
        Rasterize();
    }
    const int cx = static_cast<int>(glimora::DelphiRound(centre.X));
    const int cy = static_cast<int>(glimora::DelphiRound(centre.Y));
    // The whole box is tested once, so only a text at or across the bitmap's edge needs the range
    // test for each pixel.
    const bool inside = cx + m_boundsLeft > 0 && cy + m_boundsTop > 0 && cx + m_boundsRight < bitmap.Width() &&
                        cy + m_boundsBottom < bitmap.Height();
    const TColor32 rgb = colour & 0x00FFFFFF;
    // The colour's own alpha weakens the coverage: translucent glyphs stay translucent.
    const uint32_t alpha = AlphaComponent(colour);
    for (size_t i = 0; i < m_offsets.size(); ++i) {
        int x = cx + m_offsets[i].x(), y = cy + m_offsets[i].y();
        if (!inside && (x < 0 || y < 0 || x >= bitmap.Width() || y >= bitmap.Height()))
            continue;
        // The + 127 rounds to the nearest value: coverage 200 at alpha 128 gives (25600 + 127) /
        // 255 = 100. Full alpha skips the arithmetic.
        const uint32_t a = alpha == 255 ? m_coverage[i] : (m_coverage[i] * alpha + 127) / 255;
        TColor32 c = rgb | (a << 24);
        bitmap.SetPixel(x, y, BlendColor32(c, bitmap.Pixel(x, y)));
    }
}

void TTextDatas::DrawOutline(TBitmap32& bitmap, const TFloatPoint& topLeft, float scale, TColor32 colour) const
{
    if (m_base.empty())
        return;
    // The stored outlines are centred on 0, 0, so adding half the scaled extent puts their top
    // left corner on topLeft.
    FillAntialiased(bitmap,
                    PathOf(m_base, scale, topLeft.X + m_halfWidth * scale, topLeft.Y + m_halfHeight * scale),
                    colour);
}

TTextDatas* TTextDatasFactory::GetTextDatas(const QString& text, float size)
{
    // A new text gets an empty pointer from the map's operator[], filled right below. The object
    // lives on the heap, so its address holds while other texts are added.
    auto& entry = m_entries[text];
    if (!entry) {
        entry = std::make_unique<TTextDatas>();
        entry->BuildOutlines(text, size);
    }
    return entry.get();
}

void TTextPos::SetText(const QString& text, TTextDatasFactory& factory, float size)
{
    TTextDatas* datas = factory.GetTextDatas(text, size);
    if (datas != Datas) {
        Datas = datas;
        HalfWidth = datas->HalfWidth();
        HalfHeight = datas->HalfHeight();
    }
    Text = text;
    UpdateBounds();
}

void TTextPos::SetCentre(const TFloatPoint& point)
{
    // X and Y are the top left corner, so SetText has to come first to supply the half sizes. A
    // later SetText keeps that corner, not the centre.
    X = point.X - HalfWidth;
    Y = point.Y - HalfHeight;
    UpdateBounds();
}

void TTextPos::UpdateBounds() { BoundsRect = {X, Y, X + 2 * HalfWidth, Y + 2 * HalfHeight}; }

void TTextPos::Draw(TBitmap32& bitmap, const TFloatPoint& topLeftOnScreen, float scale, TColor32 colour) const
{
    if (Datas)
        Datas->DrawOutline(bitmap, topLeftOnScreen, scale, colour);
}
