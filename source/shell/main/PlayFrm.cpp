/*
 * Runs a frameless, always-on-top play window around one pixel buffer, m_surface, which is what
 * paintEvent draws. Frames are copied in by PaintFrame or swapped in by TakeFrame; backgrounds and
 * the crop border are drawn into the same buffer, and update() brings it to the screen. m_mode
 * decides what the mouse does: 1 moves or sizes the window, 2 edits the crop rectangle, 3 moves
 * the window while the middle button or Ctrl is held. Shown frames, stored positions and crop
 * changes go to the host, which is the caller's or a standalone one the window owns.
 */
#include "PlayFrm.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <cstring>

#include "PictureLimits.h"

namespace {


QImage LoadPicture(const QString& fileName)
{
    // An empty or absent name gives a null image, which callers test with isNull before replacing
    // the picture they hold.
    if (fileName.isEmpty() || !QFileInfo::exists(fileName))
        return {};
    return glimora::ReadBoundedPictureFile(fileName);
}

// The frame's pixels as the window shows them: alpha plays no part on the window.
QImage OpaqueView(const TBitmap32& frame)
{
    // The image borrows the frame's pixels without copying, so the frame must outlive it. Rows are
    // taken as packed, four bytes a pixel.
    return QImage(reinterpret_cast<const uchar*>(frame.Bits()), frame.Width(), frame.Height(), frame.Width() * 4,
                  QImage::Format_RGB32);
}

Qt::Edges EdgesOf(TSizingEdge edge)
{
    switch (edge) {
    case TSizingEdge::Left: return Qt::LeftEdge;
    case TSizingEdge::Right: return Qt::RightEdge;
    case TSizingEdge::Top: return Qt::TopEdge;
    case TSizingEdge::TopLeft: return Qt::TopEdge | Qt::LeftEdge;
    case TSizingEdge::TopRight: return Qt::TopEdge | Qt::RightEdge;
    case TSizingEdge::Bottom: return Qt::BottomEdge;
    case TSizingEdge::BottomLeft: return Qt::BottomEdge | Qt::LeftEdge;
    case TSizingEdge::BottomRight: return Qt::BottomEdge | Qt::RightEdge;
    case TSizingEdge::None: break;
    }
    return {};
}

}  // namespace

// m_noHost has to be declared ahead of m_host: members are initialised in declaration order, and
// m_host reads it when no host is passed.
TplayFrm::TplayFrm(IPlayFormHost* host, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_noHost(host ? nullptr : std::make_unique<TStandalonePlayHost>()),
      m_host(host ? host : m_noHost.get()),
      m_bitmap(std::make_unique<TBitmap32>())
{
    // Frameless, but a window of its own: the task bar lists it under this title.
    setWindowTitle(QStringLiteral("播放窗"));
    // Qt does not erase the window before painting, so paintEvent has to cover the whole exposed
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt sends moves only while a button is down, and the border and crop
    // cursors would not follow a hovering pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    resize(200, 200);
    m_surface.SetSize(width(), height());
    m_surface.Clear(clBlack32);
}

// The host is told first, while the bitmap and surface still exist. A host passed in by the caller
// must outlive the window.
TplayFrm::~TplayFrm()
{
    m_host->PlayWindowDestroyed();
    m_bitmap.reset();
}

void TplayFrm::SetClientSize(int32_t w, int32_t h)
{
    resize(w, h);
    // A hidden window gets its resize event only when shown; the screen sizes its frames now.
    if (m_surface.Width() != std::max(w, 0) || m_surface.Height() != std::max(h, 0)) {
        TBitmap32 grown(w, h);
        grown.Clear(clBlack32);
        grown.Draw(0, 0, m_surface);
        m_surface.SwapPixels(grown);
    }
}

void TplayFrm::resizeEvent(QResizeEvent* e)
{
    // Asking for the size the window already has sends no further resize event, so this does not
    // recurse; it just brings the surface into line.
    SetClientSize(width(), height());
    // m_sizing is set by a border press and cleared by the next press, so a resize made by the
    // program before any border sizing is not stored as the user's choice.
    if (m_sizing) {
        m_host->StorePlayWindowBounds();
        PaintBackground();
    }
    QWidget::resizeEvent(e);
}

void TplayFrm::PaintFrame(const TBitmap32& frame, const QRect& src, int32_t dstX, int32_t dstY)
{
    if (frame.Empty() || m_surface.Empty())
        return;
    QImage surface = SurfaceImage();
    QPainter p(&surface);
    // Source mode copies the pixels over the old ones instead of blending them.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(dstX, dstY), OpaqueView(frame), src);
    p.end();
    update(QRect(QPoint(dstX, dstY), src.size()));
    m_host->FrameShown(m_surface);
}

// Swaps buffers instead of copying: afterwards the caller's frame holds the previous surface
// pixels, ready to be filled again. Null means the frame was not taken and is unchanged, as with a
// 1920x1080 frame for a 1280x720 window. The returned bitmap still belongs to the window.
TBitmap32* TplayFrm::TakeFrame(TBitmap32& frame)
{
    // Only a whole frame of the window's size: the buffer handed back must fit the next one.
    if (frame.Empty() || frame.Width() != m_surface.Width() || frame.Height() != m_surface.Height())
        return nullptr;
    m_surface.SwapPixels(frame);
    update();
    m_host->FrameShown(m_surface);
    return &m_surface;
}

// A writable view: built on a non-const pointer, the QImage lets a painter draw straight into
// m_surface. It must not be kept across a resize or TakeFrame, which exchange the pixels beneath
// it.
QImage TplayFrm::SurfaceImage()
{
    if (m_surface.Empty())
        return QImage();
    return QImage(reinterpret_cast<uchar*>(m_surface.Bits()), m_surface.Width(), m_surface.Height(),
                  m_surface.Width() * 4, QImage::Format_RGB32);
}

QImage TplayFrm::SurfaceView() const
{
    if (m_surface.Empty())
        return QImage();
    return QImage(reinterpret_cast<const uchar*>(m_surface.Bits()), m_surface.Width(), m_surface.Height(),
                  m_surface.Width() * 4, QImage::Format_RGB32);
}

void TplayFrm::ResetBitmap()
{
    // The capture bitmap gets its size here; CaptureWindow copies into whatever size it finds.
    m_bitmap->SetSize(width(), height());
    m_bitmap->Clear(clBlack32);
}

void TplayFrm::CaptureWindow()
{
    // A copy of what the window shows, from its top-left corner; rows and columns the window
    // does not have keep their old content.
    const int w = std::min(m_bitmap->Width(), m_surface.Width());
    const int h = std::min(m_bitmap->Height(), m_surface.Height());
    for (int y = 0; y < h; ++y)
        std::memcpy(m_bitmap->ScanLine(y), m_surface.ScanLine(y), static_cast<size_t>(w) * 4);
}

void TplayFrm::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    p.drawImage(e->rect().topLeft(), SurfaceView(), e->rect());
}

void TplayFrm::SetMode(int32_t mode)
{
    // Setting the same mode again returns early, sparing the host a repaint.
    if (mode == m_mode)
        return;
    unsetCursor();
    m_mode = mode;
    SetControlsVisible(mode != 2);
    update();
    m_host->RepaintPlayWindow();
}

void TplayFrm::SetControlsVisible(bool value)
{
    // Direct children are enough, since hiding a widget hides what lies inside it.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->setVisible(value);
}

// Stores the settings without drawing; they show at the next PaintBackground. The file is read
// again only when its name changes.
void TplayFrm::SetBackground(const QString& fileName, uint32_t color, int32_t fit, bool enabled)
{
    if (fileName != m_formPictureFile) {
        m_formPictureFile = fileName;
        // A missing file keeps the old picture; only the name changes.
        QImage picture = LoadPicture(fileName);
        if (!picture.isNull())
            m_formPicture = std::move(picture);
    }
    m_formBackgroundOn = enabled;
    m_formColor = color;
    m_formFit = fit;
}

void TplayFrm::PaintBackground()
{
    if (m_mode != 1 || !m_formBackgroundOn)
        return;
    // The name is tested as well as the picture: an emptied name leaves the old picture loaded,
    // and the colour must then win.
    if (!m_formPicture.isNull() && !m_formPictureFile.isEmpty()) {
        DrawFormBackground();
    } else {
        QImage surface = SurfaceImage();
        QPainter p(&surface);
        p.fillRect(surface.rect(), WinColor(m_formColor));
    }
    update();
}

void TplayFrm::SetWindowRec(const TWindowRec& rec)
{
    // From here on RedrawCrop fills the crop rectangle, which it skips while this flag is off.
    m_windowBackgroundOn = true;
    SetWindowPicture(rec.BackgroundPicture);
    SetWindowColor(Color32ToWinColor(rec.BackgroundColor));
    SetBorderColor(Color32ToWinColor(rec.BorderColor));
    SetBorderWidth(rec.BorderMode);
    SetWindowFit(rec.BackgroundMode);
    m_crop.CropRect = rec.Rect;
}

void TplayFrm::SetWindowPicture(const QString& fileName)
{
    if (fileName == m_windowPictureFile)
        return;
    m_windowPictureFile = fileName;
    QImage picture = LoadPicture(fileName);
    if (!picture.isNull())
        m_windowPicture = std::move(picture);
    RedrawCrop();
}

void TplayFrm::SetWindowColor(uint32_t color)
{
    if (color == m_windowColor)
        return;
    m_windowColor = color;
    RedrawCrop();
}

void TplayFrm::SetBorderColor(uint32_t color)
{
    if (color == m_borderColor)
        return;
    m_borderColor = color;
    RedrawCrop();
}

void TplayFrm::SetBorderWidth(int32_t w)
{
    if (w == m_borderWidth)
        return;
    m_borderWidth = w;
    RedrawCrop();
}

void TplayFrm::SetWindowFit(int32_t fit)
{
    if (fit == m_windowFit)
        return;
    m_windowFit = fit;
    RedrawCrop();
}

// The order is the stacking: the host's repaint first, then the background inside the crop
// rectangle, then the border, so that the fill cannot cover the border.
void TplayFrm::RedrawCrop()
{
    m_host->RepaintPlayWindow();
    if (m_windowBackgroundOn) {
        if (!m_windowPicture.isNull() && !m_windowPictureFile.isEmpty())
            DrawWindowBackground();
        else
            FillWindowRect();
    }
    DrawBorder();
    update();
}

void TplayFrm::DrawCentered(QImage& target, const QRect& r, const QImage& picture, uint32_t color)
{
    QPainter p(&target);
    p.fillRect(r, WinColor(color));
    // Half the spare room goes on each side: a 100-wide picture in a 200-wide area starts 50 in,
    // and a 300-wide one starts at -50.
    if (!picture.isNull())
        p.drawImage(r.left() + (r.width() - picture.width()) / 2, r.top() + (r.height() - picture.height()) / 2, picture);
}

void TplayFrm::DrawStretched(QImage& target, const QRect& r, const QImage& picture)
{
    if (picture.isNull())
        return;
    QPainter p(&target);
    p.drawImage(r, picture);
}

void TplayFrm::DrawTiled(QImage& target, const QRect& r, const QImage& picture)
{
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return;
    QPainter p(&target);
    p.setClipRect(r);
    // Rounded up so that a partial tile still covers the edge: 250 wide with 100-wide tiles gives
    // (250 + 99) / 100 = 3, and the clip cuts the third.
    const int cols = (r.width() + picture.width() - 1) / picture.width();
    const int rows = (r.height() + picture.height() - 1) / picture.height();
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i)
            p.drawImage(r.left() + i * picture.width(), r.top() + j * picture.height(), picture);
}

void TplayFrm::DrawByFit(const QRect& r, const QImage& picture, uint32_t color, int32_t fit)
{
    QImage surface = SurfaceImage();
    // 0 centres over the colour, 1 stretches, 2 tiles; another value leaves the surface as it was.
    // The colour is used by 0 alone.
    switch (fit) {
    case 0: DrawCentered(surface, r, picture, color); break;
    case 1: DrawStretched(surface, r, picture); break;
    case 2: DrawTiled(surface, r, picture); break;
    default: break;
    }
}

void TplayFrm::DrawFormBackground() { DrawByFit(m_surface.BoundsRect(), m_formPicture, m_formColor, m_formFit); }

void TplayFrm::DrawWindowBackground() { DrawByFit(m_crop.CropRect.ToQRect(), m_windowPicture, m_windowColor, m_windowFit); }

void TplayFrm::FillWindowRect()
{
    QImage surface = SurfaceImage();
    QPainter p(&surface);
    p.fillRect(m_crop.CropRect.ToQRect(), WinColor(m_windowColor));
}

void TplayFrm::DrawBorder()
{
    if (m_borderWidth <= 0)
        return;
    QImage surface = SurfaceImage();
    QPainter p(&surface);
    p.setBrush(Qt::NoBrush);
    QPen pen(WinColor(m_borderColor), m_borderWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    const TRect& r = m_crop.CropRect;
    // The half-pixel shift puts the stroke on pixel centres: with Left 10 and width 100 it runs
    // from 10.5 to 109.5, so a 1-wide pen fills columns 10 to 109. A wider pen spreads equally to
    // both sides of that line.
    p.drawRect(QRectF(r.Left + 0.5, r.Top + 0.5, r.Width() - 1, r.Height() - 1));
}

void TplayFrm::SetZoneCursor(int32_t zone)
{
    switch (zone) {
    case czTopLeft:
    case czBottomRight: setCursor(Qt::SizeFDiagCursor); break;
    case czTopRight:
    case czBottomLeft: setCursor(Qt::SizeBDiagCursor); break;
    case czLeft:
    case czRight: setCursor(Qt::SizeHorCursor); break;
    case czTop:
    case czBottom: setCursor(Qt::SizeVerCursor); break;
    case czInside: setCursor(Qt::SizeAllCursor); break;
    default: unsetCursor(); break;
    }
}

void TplayFrm::UpdateCropCursor() { SetZoneCursor(m_crop.Zone); }

void TplayFrm::UpdateFrameCursor() { SetZoneCursor(m_frameZone); }

// Returns true when the press has been used up by the border, and the caller then starts no move.
// During comm output the border does not size the window.
bool TplayFrm::BeginBorderSizing(QPoint p)
{
    if (m_host->IsCommOutput())
        return false;
    const TSizingEdge edge = BorderEdgeAt(p.x(), p.y(), width(), height());
    if (edge == TSizingEdge::None)
        return false;
    // The window manager runs the sizing; every size it gives on the way is stored.
    m_sizing = true;
    // windowHandle() is null until the window has a native counterpart.
    if (windowHandle())
        windowHandle()->startSystemResize(EdgesOf(edge));
    return true;
}

void TplayFrm::mousePressEvent(QMouseEvent* e)
{
    // Cleared on the next press, not on release, because the window manager holds the mouse during
    // sizing and the release may not arrive here.
    m_sizing = false;
    const QPoint p = e->position().toPoint();
    const QPoint global = e->globalPosition().toPoint();
    if (m_mode == 1) {
        if (e->button() == Qt::LeftButton && BeginBorderSizing(p))
            return;
        // Locked blocks the plain move, not the border sizing tried just before.
        if (!Locked) {
            m_lastScreenPos = global;
            m_crop.Dragging = true;
        }
    } else if (m_mode == 2) {
        if (m_crop.Press(p))
            RedrawCrop();
    }
    // Runs in addition to the branches above, whatever the mode: a middle press or Ctrl with any
    // button starts a move in mode 3.
    if (e->button() == Qt::MiddleButton || (e->modifiers() & Qt::ControlModifier)) {
        m_lastScreenPos = global;
        m_crop.Dragging = true;
        SetMode(3);
    }
}

void TplayFrm::DragWindowTo(QPoint global)
{
    // Works in global coordinates, as local ones shift while the window moves. The anchor is
    // renewed on each call, so the step is the distance since the last one: from 500 to 510 moves
    // by 10.
    const QRect desktop = screen() ? screen()->geometry() : QRect(0, 0, width(), height());
    const int32_t left = ClampToRange(x() + (global.x() - m_lastScreenPos.x()), desktop.width(), width());
    const int32_t top = ClampToRange(y() + (global.y() - m_lastScreenPos.y()), desktop.height(), height());
    m_lastScreenPos = global;
    move(left, top);
    m_host->StorePlayWindowPos();
}

void TplayFrm::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    if (m_mode == 1 || m_mode == 3) {
        // In mode 3 the move lasts while the middle button or Ctrl is held. In mode 1 it ends when
        // the pointer meets a border zone, a test that relies on those zones being consecutive
        // values.
        bool keep = m_mode == 1 ||
                    (m_mode == 3 && ((e->buttons() & Qt::MiddleButton) || (e->modifiers() & Qt::ControlModifier)));
        if (m_mode == 1 && !m_host->IsCommOutput()) {
            m_frameZone = TCropEditor::HitTestRect(TRect{0, 0, width(), height()}, p);
            UpdateFrameCursor();
            if (m_frameZone >= czTopLeft && m_frameZone <= czBottom)
                keep = false;
        }
        if (!keep)
            m_crop.Dragging = false;
        if (m_crop.Dragging)
            DragWindowTo(e->globalPosition().toPoint());
    } else if (m_mode == 2) {
        // Hovering is evaluated with no button down, so the zone picked by the press is not
        // re-evaluated here in mid-drag.
        if (e->buttons() == Qt::NoButton) {
            m_crop.Hover(p);
            UpdateCropCursor();
        }
        // Redrawing and telling the host wait for Drag to return true, so other moves cost no
        // repaint.
        if (m_crop.Dragging && m_crop.Drag(p, width(), height())) {
            RedrawCrop();
            m_host->CropRectChanged(m_crop.CropRect);
        }
    }
}

void TplayFrm::mouseReleaseEvent(QMouseEvent*)
{
    // The flag is read ahead of Release, so the host refreshes only if a drag was under way.
    if (m_crop.Dragging)
        m_host->RefreshCommWindow(false);
    m_crop.Release();
}

void TplayFrm::keyPressEvent(QKeyEvent* e)
{
    // Escape stops here; other keys go on to QWidget's own handling.
    if (e->key() == Qt::Key_Escape) {
        m_host->StopAndHidePlayWindow();
        return;
    }
    QWidget::keyPressEvent(e);
}
