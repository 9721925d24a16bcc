/*
 * Maps content points to the screen as content * scale + shift, and back. Centre, scale and
 * content size are the state that is set; the shift is derived from them by UpdateShift, which has
 * to run after each change. The buffer size enters only when the view is centred or fitted, so it
 * must be set before those calls.
 */
#include "ViewTransform.h"

#include <algorithm>

#include "Numbers.h"

void TImgViewTransform::SetContentSize(int width, int height)
{
    m_content = QSize(width, height);
    UpdateShift();
}

void TImgViewTransform::SetScale(float value)
{
    if (value == m_scale)
        return;
    m_scale = std::clamp(value, MinScale, MaxScale);
    // ToContent multiplies by this inverse; a scale of 0, possible when MinScale is set to 0,
    // gives 0 instead of a division by zero.
    m_invScale = m_scale == 0.0f ? 0.0f : 1.0f / m_scale;
    // The shift follows from centre and scale; kept in step so that a transform read right
    // after a zoom never mixes the new scale with the old shift.
    UpdateShift();
}

void TImgViewTransform::SetCentre(const QPointF& centre)
{
    m_centre = centre;
    UpdateShift();
}

void TImgViewTransform::UpdateShift()
{
    // Places the middle of the content on the centre: width 100 at scale 2 with centre 200 gives
    // shift 100, and content x 50 lands on 200.
    m_shift = QPointF(m_centre.x() - m_content.width() * 0.5 * m_scale,
                      m_centre.y() - m_content.height() * 0.5 * m_scale);
}

void TImgViewTransform::CenterView()
{
    m_centre = QPointF(m_buffer.width() / 2, m_buffer.height() / 2);
    UpdateShift();
}

void TImgViewTransform::CenterOn(const TFloatPoint& p)
{
    const QPointF target((m_buffer.width() - 1) / 2.0, (m_buffer.height() - 1) / 2.0);
    const TFloatPoint now = ToScreen(p);
    // Moving the centre moves each screen point by the same amount, so the missing distance can
    // simply be added.
    m_centre += target - QPointF(now.X, now.Y);
    UpdateShift();
}

void TImgViewTransform::ZoomToFit()
{
    CenterView();
    if (m_content.width() == 0)
        return;
    // The smaller ratio wins so that both sides fit. Buffer 410 x 310, content 200 x 100 and space
    // 10 give 2 and 3, so the scale is 2.
    const float sx = static_cast<float>(m_buffer.width() - space) / m_content.width();
    const float sy = m_content.height() == 0 ? sx : static_cast<float>(m_buffer.height() - space) / m_content.height();
    SetScale(std::min(sx, sy));
    UpdateShift();
}

void TImgViewTransform::ScaleAbout(const QPointF& p, float newScale)
{
    // Taken before the scale changes. The shift below uses m_scale, not newScale, because SetScale
    // may have clamped it.
    const TFloatPoint under = ToContent({static_cast<float>(p.x()), static_cast<float>(p.y())});
    SetScale(newScale);
    const QPointF shift(p.x() - under.X * m_scale, p.y() - under.Y * m_scale);
    m_centre = QPointF(shift.x() + m_content.width() * 0.5 * m_scale, shift.y() + m_content.height() * 0.5 * m_scale);
    UpdateShift();
}

void TImgViewTransform::ZoomAt(const QPointF& p, bool zoomIn) { ScaleAbout(p, m_scale * (zoomIn ? 1.1f : 0.9f)); }

bool TImgViewTransform::Wheel(const QPointF& p, int delta, bool panning)
{
    if (panning || m_scale < MinScale || m_scale > MaxScale)
        return false;
    if (delta > 0) {
        ScaleAbout(p, m_scale * 1.1f);
        return true;
    }
    if (m_content.width() <= 0 || m_content.height() <= 0)
        return false;
    const int larger = std::max(m_content.width(), m_content.height());
    // Tested before the step: a side of 1000 stops at scale 0.2, but at 0.21 it still shrinks to
    // 189.
    if (glimora::DelphiRound(static_cast<double>(m_scale) * larger) <= WheelFloorPixels)
        return false;
    ScaleAbout(p, m_scale * 0.9f);
    return true;
}

TFloatPoint TImgViewTransform::ToScreen(const TFloatPoint& c) const
{
    return {static_cast<float>(c.X * m_scale + m_shift.x()), static_cast<float>(c.Y * m_scale + m_shift.y())};
}

TFloatPoint TImgViewTransform::ToContent(const TFloatPoint& s) const
{
    return {static_cast<float>((s.X - m_shift.x()) * m_invScale), static_cast<float>((s.Y - m_shift.y()) * m_invScale)};
}

QPoint TImgViewTransform::ToScreenRounded(const TFloatPoint& c) const
{
    const TFloatPoint s = ToScreen(c);
    return QPoint(static_cast<int>(glimora::DelphiRound(s.X)), static_cast<int>(glimora::DelphiRound(s.Y)));
}
