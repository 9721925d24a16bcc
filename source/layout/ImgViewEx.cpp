/*
 * Paints the layer callbacks into an off-screen buffer and copies that buffer to the window. Mouse
 * input changes the shared transform m_view; the repaint that follows goes straight to PaintBuffer
 * or, with TimeOut above zero, through a posted event that event() throttles. A resize only marks
 * the buffer dirty, and the next paintEvent fills it. While a pan runs, m_panStart and m_panCentre
 * hold its starting point.
 */
#include "ImgViewEx.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "LineCursors.h"

TCustomImgView32Ex::TCustomImgView32Ex(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Qt no longer erases the background, so paintEvent must cover the whole widget on each call.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    m_view.SetScale(1.0f);
}

int64_t TCustomImgView32Ex::Now() const
{
    if (Clock)
        return Clock();
    // One timer serves all views without their own Clock and starts at the first call. Its times
    // begin at 0, which leaves -1 free to mean "not painted yet".
    static QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

void TCustomImgView32Ex::SetDragModed(bool value)
{
    if (value == m_dragModed)
        return;
    m_dragModed = value;
    setCursor(LineCursor(value ? crLineGrab : crLineAdd));
}

int TCustomImgView32Ex::AddLayer(TLayerPaint paint)
{
    m_layers.push_back(std::move(paint));
    return LayerCount() - 1;
}

void TCustomImgView32Ex::SetLayerPaint(int index, TLayerPaint paint)
{
    if (index >= 0 && index < LayerCount())
        m_layers[static_cast<size_t>(index)] = std::move(paint);
}

void TCustomImgView32Ex::SetContentSize(int width, int height) { m_view.SetContentSize(width, height); }

void TCustomImgView32Ex::SetScale(float value) { m_view.SetScale(value); }

void TCustomImgView32Ex::CenterView() { m_view.CenterView(); }

void TCustomImgView32Ex::ZoomToFit()
{
    m_view.ZoomToFit();
    Repaint();
}

void TCustomImgView32Ex::ZoomAt(const QPoint& p, bool zoomIn)
{
    m_view.ZoomAt(p, zoomIn);
    Repaint();
}

void TCustomImgView32Ex::ZoomIn() { ZoomAt(QPoint(width() / 2, height() / 2), true); }

void TCustomImgView32Ex::ZoomOut() { ZoomAt(QPoint(width() / 2, height() / 2), false); }

void TCustomImgView32Ex::Repaint()
{
    if (TimeOut > 0) {
        QCoreApplication::postEvent(this, new QEvent(RepaintEvent));
        return;
    }
    PaintBuffer();
}

void TCustomImgView32Ex::PaintBuffer()
{
    RenderBuffer();
    update();
}

void TCustomImgView32Ex::RenderBuffer()
{
    m_bufferDirty = false;
    if (m_buffer.Width() != width() || m_buffer.Height() != height())
        m_buffer.SetSize(width(), height());
    m_buffer.Clear(BufferColor);
    // Runs on the cleared buffer, before the first layer paints.
    if (OnBufferPaint)
        OnBufferPaint();
    for (const TLayerPaint& layer : m_layers)
        if (layer)
            layer(m_buffer, m_view);
    ++m_bufferPaints;
}

bool TCustomImgView32Ex::event(QEvent* e)
{
    if (e->type() == RepaintEvent) {
        // Mouse moves ask for far more repaints than anyone can see; one per TimeOut is enough.
        const int64_t now = Now();
        // With TimeOut 40, a paint at 100 drops requests up to 139, and one at 140 paints again.
        // The first request passes because m_lastBufferPaint is still -1.
        if (m_lastBufferPaint >= 0 && now - m_lastBufferPaint < TimeOut)
            return true;
        PaintBuffer();
        m_lastBufferPaint = now;
        return true;
    }
    return QWidget::event(e);
}

void TCustomImgView32Ex::paintEvent(QPaintEvent*)
{
    // A resize emptied the buffer; the window system wants the picture now, not after the throttle.
    if (m_bufferDirty)
        RenderBuffer();
    QPainter p(this);
    if (m_buffer.Empty())
        p.fillRect(rect(), QColor::fromRgba(BufferColor));
    else
        p.drawImage(0, 0, m_buffer.ConstImage());
}

void TCustomImgView32Ex::resizeEvent(QResizeEvent* e)
{
    m_buffer.SetSize(width(), height());
    m_bufferDirty = true;
    m_view.SetBufferSize(width(), height());
    if (ResetCentered)
        m_view.CenterView();
    QWidget::resizeEvent(e);
}

void TCustomImgView32Ex::wheelEvent(QWheelEvent* e)
{
    if (m_view.Wheel(e->position(), e->angleDelta().y(), m_panning))
        PaintBuffer();  // zooming shows at once, past the throttle
    e->accept();
}

void TCustomImgView32Ex::mousePressEvent(QMouseEvent* e)
{
    if (!hasFocus())
        setFocus();
    if (e->button() == Qt::MiddleButton || (e->button() == Qt::LeftButton && m_dragModed)) {
        m_panning = true;
        m_panStart = e->position().toPoint();
        m_panCentre = m_view.Centre();
        m_savedCursor = cursor();
        setCursor(LineCursor(crLineGrab));
        return;
    }
    if (OnMouseDown)
        OnMouseDown(e->position().toPoint(), e->button(), e->modifiers());
}

void TCustomImgView32Ex::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::MiddleButton) {
        m_view.CenterView();
        Repaint();
        return;
    }
    // Qt sends a double click in place of the second press, so it is treated as one; otherwise
    // every second quick click would be lost.
    mousePressEvent(e);
}

void TCustomImgView32Ex::mouseMoveEvent(QMouseEvent* e)
{
    if (m_panning) {
        // Measured from the start of the pan, not from the last move, so errors cannot add up: a
        // press at (100, 100) and a move to (130, 90) shift the starting centre by (30, -10).
        m_view.SetCentre(m_panCentre + (e->position() - QPointF(m_panStart)));
        Repaint();
        // Ends a middle-button pan whose release did not arrive here. In drag mode the pan lasts
        // until a release.
        if (!(e->buttons() & Qt::MiddleButton) && !m_dragModed)
            EndPan();
    }
    if (OnMouseMove)
        OnMouseMove(e->position().toPoint(), Qt::NoButton, e->modifiers());
}

void TCustomImgView32Ex::mouseReleaseEvent(QMouseEvent* e)
{
    if (m_panning)
        EndPan();
    // This also passes on the release that ends a pan, although the press that began it was kept
    // from OnMouseDown.
    if (OnMouseUp)
        OnMouseUp(e->position().toPoint(), e->button(), e->modifiers());
}

void TCustomImgView32Ex::EndPan()
{
    m_panning = false;
    setCursor(m_savedCursor);
}

void TCustomImgView32Ex::leaveEvent(QEvent* e)
{
    if (OnMouseLeave)
        OnMouseLeave();
    QWidget::leaveEvent(e);
}

void TCustomImgView32Ex::keyPressEvent(QKeyEvent* e)
{
    // The base class is not called, so the key stays accepted and does not travel on to the parent
    // unless the handler ignores it.
    if (OnKeyDown)
        OnKeyDown(e);
}

void TCustomImgView32Ex::keyReleaseEvent(QKeyEvent* e)
{
    if (OnKeyUp)
        OnKeyUp(e);
}
