#pragma once
// The zoomable, pannable view of the layout editor. It owns a buffer bitmap, clears it, lets its
// layers paint into it with the view's transform and shows it. Pointer input beyond zooming and
// panning is forwarded as position, button and modifiers; the editor decides what it means.
#include <QEvent>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "Bitmap32.h"
#include "ViewTransform.h"

class TCustomImgView32Ex : public QWidget {
public:
    // The private repaint request of a throttled view.
    static constexpr QEvent::Type RepaintEvent = static_cast<QEvent::Type>(QEvent::User + 0x043C);

    using TLayerPaint = std::function<void(TBitmap32&, const TImgViewTransform&)>;
    using TMouseEvent = std::function<void(const QPoint&, Qt::MouseButton, Qt::KeyboardModifiers)>;

    explicit TCustomImgView32Ex(QWidget* parent = nullptr);

    std::function<void()> OnBufferPaint;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    std::function<void()> OnMouseLeave;
    std::function<void(QKeyEvent*)> OnKeyDown;
    std::function<void(QKeyEvent*)> OnKeyUp;

    int& space() { return m_view.space; }
    bool ResetCentered = true;
    TColor32 BufferColor = clBlack32;
    bool AutoFocused = true;
    bool Entered = false;
    int TimeOut = 0;
    // Milliseconds of a monotonic clock; tests put their own in.
    std::function<int64_t()> Clock;

    bool DragModed() const { return m_dragModed; }
    void SetDragModed(bool value);

    TImgViewTransform& View() { return m_view; }
    const TBitmap32& Buffer() const { return m_buffer; }
    int BufferPaints() const { return m_bufferPaints; }

    // Layers paint in the order they were added.
    int AddLayer(TLayerPaint paint);
    void SetLayerPaint(int index, TLayerPaint paint);
    int LayerCount() const { return static_cast<int>(m_layers.size()); }

    void SetContentSize(int width, int height);
    void SetScale(float value);
    void CenterView();
    void ZoomToFit();
    void ZoomAt(const QPoint& p, bool zoomIn);
    void ZoomIn();
    void ZoomOut();
    // A repaint request: at once, or posted and throttled when TimeOut is set.
    void Repaint();
    void PaintBuffer();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    bool focusNextPrevChild(bool) override { return false; }  // the arrow keys and tab stay here

private:
    void EndPan();
    // Clears the buffer and lets the layers paint, without asking the window to show it.
    void RenderBuffer();
    int64_t Now() const;

    TImgViewTransform m_view;
    TBitmap32 m_buffer;
    std::vector<TLayerPaint> m_layers;
    bool m_dragModed = false;
    bool m_panning = false;
    QPoint m_panStart;
    QPointF m_panCentre;
    QCursor m_savedCursor;
    int64_t m_lastBufferPaint = -1;
    int m_bufferPaints = 0;
    bool m_bufferDirty = true;
};

class TImgView32Ex : public TCustomImgView32Ex {
public:
    using TCustomImgView32Ex::TCustomImgView32Ex;
};
