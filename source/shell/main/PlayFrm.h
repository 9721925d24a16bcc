#pragma once
// The borderless, always-on-top play window. The screen paints every composed frame on it and the
// output copies back what it shows. It is also the canvas on which the operator places and sizes
// the screen (mode 1), edits the rectangle of a multimedia window (mode 2) or drags the window
// (mode 3, middle button or Ctrl).
//
// The window keeps what it shows in a surface of its own, so that CaptureWindow copies the last
// composed frame rather than reading the desktop.
#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "CropEditor.h"
#include "LEDControlIntf.h"
#include "ShellServices.h"

// What the play window asks of the main form. Every hook has to be answered: an operator's edit
// on the window that no one hears is lost.
class IPlayFormHost {
public:
    virtual ~IPlayFormHost() = default;
    // Paints the main form's play bitmap onto the window again.
    virtual void RepaintPlayWindow() = 0;
    // Esc: stops playing and hides the window.
    virtual void StopAndHidePlayWindow() = 0;
    // The output goes to the serial sending card: the window is then only moved, never sized.
    virtual bool IsCommOutput() = 0;
    // After the window has been sized by a border: its place and size into the screen record, the
    // output size and the screen frame.
    virtual void StorePlayWindowBounds() = 0;
    // After the window has been dragged: its place into the screen record and the screen frame.
    virtual void StorePlayWindowPos() = 0;
    // The edited multimedia window changed: into the window record and the window frame.
    virtual void CropRectChanged(const TRect& rect) = 0;
    // In serial output the new window rectangle goes to the sending card.
    virtual void RefreshCommWindow(bool force) = 0;
    // The window is going away: the screen lets go of it.
    virtual void PlayWindowDestroyed() = 0;
    // The window shows a new frame (the whole surface, as CaptureWindow would copy it): the
    // output takes it for the LEDs.
    virtual void FrameShown(const TBitmap32& surface) = 0;
};

// The host of a window that stands alone. No main form, screen record or frame is behind it, so
// there is nothing to store or repaint, and no output takes its frames; the window keeps its own
// place and rectangle.
class TStandalonePlayHost : public IPlayFormHost {
public:
    void RepaintPlayWindow() override {}
    void StopAndHidePlayWindow() override {}
    bool IsCommOutput() override { return false; }
    void StorePlayWindowBounds() override {}
    void StorePlayWindowPos() override {}
    void CropRectChanged(const TRect&) override {}
    void RefreshCommWindow(bool) override {}
    void PlayWindowDestroyed() override {}
    void FrameShown(const TBitmap32&) override {}
};

class TplayFrm : public QWidget, public IPlayForm {
    Q_OBJECT
public:
    // Without a host the window stands alone (a preview, a test): nothing behind it to tell.
    explicit TplayFrm(IPlayFormHost* host = nullptr, QWidget* parent = nullptr);
    ~TplayFrm() override;

    // IPlayForm
    int32_t ClientWidth() const override { return width(); }
    int32_t ClientHeight() const override { return height(); }
    void SetClientSize(int32_t width, int32_t height) override;
    void PaintFrame(const TBitmap32& frame, const QRect& src, int32_t dstX, int32_t dstY) override;
    TBitmap32* TakeFrame(TBitmap32& frame) override;
    TBitmap32* Bitmap() override { return m_bitmap.get(); }
    int32_t Left() const override { return x(); }
    int32_t Top() const override { return y(); }
    void ResetBitmap() override;
    void CaptureWindow() override;

    // A copy of what the window shows now.
    QImage Surface() const { return SurfaceView().copy(); }

    int32_t Mode() const { return m_mode; }
    void SetMode(int32_t mode);
    void SetControlsVisible(bool value);
    void BeforePlay() {}

    // Colours are Windows colours (0x00BBGGRR).
    void SetBackground(const QString& fileName, uint32_t color, int32_t fit, bool enabled);
    void PaintBackground();
    // Colours of the record are ARGB; they are converted here.
    void SetWindowRec(const TWindowRec& rec);
    void SetWindowPicture(const QString& fileName);
    void SetWindowColor(uint32_t color);
    void SetBorderColor(uint32_t color);
    void SetBorderWidth(int32_t width);
    void SetWindowFit(int32_t fit);
    void SetCropRect(const TRect& rect) { m_crop.CropRect = rect; }
    const TRect& CropRect() const { return m_crop.CropRect; }
    void RedrawCrop();

    // Border sizing in mode 1; true when a border press started it.
    bool BeginBorderSizing(QPoint p);

    bool Locked = false;
    bool Dragging() const { return m_crop.Dragging; }
    int32_t Zone() const { return m_crop.Zone; }
    int32_t FrameZone() const { return m_frameZone; }
    const QString& FormPictureFile() const { return m_formPictureFile; }
    const QString& WindowPictureFile() const { return m_windowPictureFile; }
    uint32_t FormColor() const { return m_formColor; }
    int32_t FormFit() const { return m_formFit; }
    bool FormBackgroundOn() const { return m_formBackgroundOn; }
    bool WindowBackgroundOn() const { return m_windowBackgroundOn; }
    uint32_t WindowColor() const { return m_windowColor; }
    int32_t WindowFit() const { return m_windowFit; }
    int32_t BorderWidth() const { return m_borderWidth; }
    uint32_t BorderColor() const { return m_borderColor; }

    // Drawing a picture into r by fit: 0 centred on the colour, 1 stretched, 2 tiled.
    static void DrawCentered(QImage& target, const QRect& r, const QImage& picture, uint32_t color);
    static void DrawStretched(QImage& target, const QRect& r, const QImage& picture);
    static void DrawTiled(QImage& target, const QRect& r, const QImage& picture);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void DrawFormBackground();
    void DrawWindowBackground();
    void FillWindowRect();
    void DrawBorder();
    void DrawByFit(const QRect& r, const QImage& picture, uint32_t color, int32_t fit);
    void UpdateCropCursor();
    void UpdateFrameCursor();
    void SetZoneCursor(int32_t zone);
    void DragWindowTo(QPoint globalPos);
    // The surface's pixels for QPainter, as the window shows them: alpha plays no part.
    QImage SurfaceImage();
    QImage SurfaceView() const;

    std::unique_ptr<IPlayFormHost> m_noHost;
    IPlayFormHost* m_host;
    TCropEditor m_crop;
    int32_t m_frameZone = czNone;
    QPoint m_lastScreenPos;
    int32_t m_mode = 0;
    QImage m_windowPicture;
    QImage m_formPicture;
    QString m_formPictureFile;
    uint32_t m_formColor = 0;
    int32_t m_formFit = 0;
    bool m_formBackgroundOn = true;
    bool m_windowBackgroundOn = true;
    uint32_t m_windowColor = 0;
    QString m_windowPictureFile;
    int32_t m_windowFit = 0;
    int32_t m_borderWidth = 1;
    uint32_t m_borderColor = 255;
    bool m_sizing = false;
    // What the window shows; a composed frame of its size is taken over rather than copied.
    TBitmap32 m_surface;
    std::unique_ptr<TBitmap32> m_bitmap;
};
