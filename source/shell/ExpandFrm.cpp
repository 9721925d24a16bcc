/*
 * Puts the rendered LED frame on the desktop as a borderless window, rewrapped into rows of a
 * chosen width, for serial output modes. SetExpandActive hooks DrawExpand to the current view's
 * after-paint event and calls ShowExpandWindow, which works out the rectangle and sizes
 * ExpandBitmap to it. After that a painted frame is copied into ExpandBitmap and the window
 * repaints from there. The bitmap belongs to the main form and the window only points at it, so
 * sizing has to come before drawing.
 */
#include "ExpandFrm.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cstring>

#include "Bitmap32.h"
#include "DebugUtils.h"
#include "LEDView.h"
#include "Line.h"
#include "MainFrm.h"
#include "SendMode.h"
#include "VrLEDChipHelper.h"

TExpandFrm::TExpandFrm(const TBitmap32* bitmap)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::BypassWindowManagerHint),
      m_bitmap(bitmap)
{
    setObjectName(QStringLiteral("ExpandFrm"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // paintEvent fills the whole rectangle itself, so Qt may skip erasing the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
}

void TExpandFrm::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_bitmap && !m_bitmap->Empty())
        painter.drawImage(QPoint(0, 0), m_bitmap->ConstImage());
}

namespace glimora {

QRect ExpandPlacement(bool expanded, int32_t outputMode, int32_t expandX, int32_t expandWidth, int32_t canvasWidth,
                      int32_t canvasHeight)
{
    if (!expanded || !TSendMode(outputMode).IsSerial() || expandWidth <= 0 || canvasWidth <= 0 || canvasHeight <= 0)
        return QRect();
    // A 128 x 32 canvas has 4096 pixels; with a width of 1000 within the cap, the height is (4096
    // + 999) / 1000 = 5 rows, the last one partly filled.
    const int32_t width = std::min(expandWidth, kMaxExpandWidth);
    // The product is taken in 64 bits because two large 32-bit sides could overflow before the
    // division.
    const int64_t pixels = static_cast<int64_t>(canvasWidth) * canvasHeight;
    const int64_t height = (pixels + width - 1) / width;
    return QRect(expandX, 0, width, static_cast<int32_t>(std::min<int64_t>(height, INT32_MAX)));
}

void WrapIntoExpand(const TBitmap32& frame, TBitmap32& expand)
{
    // Clearing first leaves zeros behind the last frame pixel, where the copy stops short of the
    // bitmap's end.
    expand.Clear(0);
    // The bytes are copied as one run without regard to row ends: with a 128-wide frame, the first
    // pixel of its second row lands at x = 128 of the first expanded row.
    const size_t count = std::min(frame.ByteCount(), expand.ByteCount());
    if (count)
        std::memcpy(expand.Bits(), frame.Bits(), count);
}

bool CanPlaceWindows() { return !QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

}  // namespace glimora

namespace {
// The QPointer turns null when the window is destroyed, so DrawExpand can test it without creating
// a window.
QPointer<TExpandFrm>& ExpandSlot()
{
    static QPointer<TExpandFrm> slot;
    return slot;
}
}  // namespace

TExpandFrm* TMainFrm::ExpandWindow()
{
    TExpandFrm* window = CreateFormOnce(ExpandSlot());
    window->SetBitmap(&ExpandBitmap);
    return window;
}

void TMainFrm::SetExpandActive(bool on)
{
    TExpandFrm* window = ExpandWindow();
    TLEDView* view = CurrentView();
    // A handler left on the current view from an earlier start goes first.
    if (window->View && window->View == view && window->HandlerId)
        view->OnAfterPaint.Remove(window->HandlerId);
    // The id means something only together with the view that issued it, so both are cleared
    // together, before the early returns.
    window->View = nullptr;
    window->HandlerId = 0;
    if (!on) {
        window->hide();
        return;
    }
    if (!view)
        return;
    window->View = view;
    window->HandlerId = view->OnAfterPaint.Add([this](TBitmap32& frame) { DrawExpand(frame); });
    ShowExpandWindow();
}

void TMainFrm::ShowExpandWindow()
{
    TExpandFrm* window = ExpandWindow();
    TLineFrame* frame = glimora::LineFrame();
    const TLEDControlHelper* document = frame ? frame->FDocument.get() : nullptr;
    const QRect place = document ? glimora::ExpandPlacement(Settings().Expanded, document->GetOutputMode(),
                                                            m_state.MainSettings.ExpandX, Settings().ExpandWidth,
                                                            document->GridWidth, document->GridHeight)
                                 : QRect();
    if (place.isEmpty()) {
        window->hide();
        // An empty bitmap also makes DrawExpand return early.
        ExpandBitmap.SetSize(0, 0);
        return;
    }
    if (!glimora::CanPlaceWindows()) {
        // The card reads a fixed screen region; a window the compositor places elsewhere would
        // feed it the wrong pixels.
        XwLogger().Send(QStringLiteral("Expand display"), QStringLiteral("needs an X11 session; not shown"));
        window->hide();
        return;
    }
    window->setGeometry(place);
    ExpandBitmap.SetSize(place.width(), place.height());
    ExpandBitmap.Clear(0);
    window->show();
}

void TMainFrm::DrawExpand(const TBitmap32& frame)
{
    TExpandFrm* window = ExpandSlot().data();
    if (!window || ExpandBitmap.Empty() || frame.Empty() || !window->isVisible())
        return;
    // Moving on each frame lets a changed ExpandX take effect at once; a new width or height needs
    // ShowExpandWindow.
    window->move(m_state.MainSettings.ExpandX, 0);
    glimora::WrapIntoExpand(frame, ExpandBitmap);
    window->update();
}
