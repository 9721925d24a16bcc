#pragma once
// The zoom and pan arithmetic of the layout view, kept apart from the widget so that the rules
// (clamping, the wheel's lower limit, the point that stays under the pointer) run without a window.
#include <QPoint>
#include <QPointF>
#include <QSize>

#include "FloatTypes.h"

class TImgViewTransform {
public:
    static constexpr float DefaultMinScale = 0.01f;
    static constexpr float DefaultMaxScale = 16.0f;
    // The wheel does not zoom out once the larger content side is drawn this small.
    static constexpr int WheelFloorPixels = 200;

    float MinScale = DefaultMinScale;
    float MaxScale = DefaultMaxScale;
    int space = 10;

    float Scale() const { return m_scale; }
    float InvScale() const { return m_invScale; }
    QPointF Centre() const { return m_centre; }
    QPointF Shift() const { return m_shift; }
    QSize ContentSize() const { return m_content; }
    QSize BufferSize() const { return m_buffer; }

    void SetContentSize(int width, int height);
    void SetBufferSize(int width, int height) { m_buffer = QSize(width, height); }
    void SetScale(float value);
    void SetCentre(const QPointF& centre);
    void UpdateShift();
    void CenterView();
    // Moves the centre so that the content point p shows in the middle of the buffer.
    void CenterOn(const TFloatPoint& p);
    void ZoomToFit();
    // One zoom step that keeps the content point under p where it is.
    void ZoomAt(const QPointF& p, bool zoomIn);
    // The wheel rule; false when the wheel changed nothing (panning, scale outside its range).
    bool Wheel(const QPointF& p, int delta, bool panning);

    TFloatPoint ToScreen(const TFloatPoint& content) const;
    TFloatPoint ToContent(const TFloatPoint& screen) const;
    QPoint ToScreenRounded(const TFloatPoint& content) const;

private:
    // Scales about p: the content point under p stays under p.
    void ScaleAbout(const QPointF& p, float newScale);

    float m_scale = 1.0f;
    float m_invScale = 1.0f;
    QPointF m_centre;
    QPointF m_shift;
    QSize m_content;
    QSize m_buffer;
};
