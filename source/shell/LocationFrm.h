#pragma once
// The screen locator: a still of the desktop over the whole screen with a white crosshair and the
// coordinates under the mouse, so that the operator can read where a region of the screen lies.
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class TLocationFrm : public QWidget {
    Q_OBJECT
public:
    explicit TLocationFrm(QWidget* parent = nullptr);

    // The play window is hidden while the locator shows and comes back when it closes.
    void SetPlayWindow(QWidget* playWindow) { m_playWindow = playWindow; }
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
    QPixmap m_desktop;
    QPointer<QWidget> m_playWindow;
    bool m_playWindowWasVisible = false;
};
