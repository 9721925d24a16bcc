#pragma once
// The screen locator: a still of the desktop over the whole screen with a white crosshair and the
// coordinates under the mouse, so that the operator can read where a region of the screen lies.
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>

class TLocationFrm : public QWidget {
    Q_OBJECT
public:
    explicit TLocationFrm(QWidget* parent = nullptr);

    // The play window is hidden while the locator shows and comes back when it closes.
    void SetPlayWindow(QWidget* playWindow)
    {
        QPointer<QWidget> guarded(playWindow);
        m_playWindowSource = [guarded] { return guarded.data(); };
    }
    // For a play window that is made later: asked each time the locator opens.
    void SetPlayWindowSource(std::function<QWidget*()> source) { m_playWindowSource = std::move(source); }
    void ShowLocator();
    // Draws the desktop still, the crosshair at (X, Y) and the coordinate text.
    void PaintCrosshair(QPainter& p);

    int X = 0;
    int Y = 0;
    const QPixmap& Desktop() const { return m_desktop; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    // Closes and brings the play window back when it was showing.
    void Leave();

    QPixmap m_desktop;
    std::function<QWidget*()> m_playWindowSource;
    QPointer<QWidget> m_playWindow;
    bool m_playWindowWasVisible = false;
};
