#pragma once
// The white-balance dialog: fills rectangles of the main form's white-balance bitmap with a
// per-channel factor (255 leaves the channel as it is) and shows the bitmap. The balancing itself
// (WhiteBalance.h) lives with the output and needs no widgets.
#include <QDialog>
#include <QRect>
#include <cstdint>

#include "Bitmap32.h"

class QLabel;
class QPushButton;
class QSpinBox;
class QGroupBox;

class TWhiteBlanceFrm : public QDialog {
    Q_OBJECT
public:
    explicit TWhiteBlanceFrm(QWidget* parent = nullptr);

    // The bitmap the fills change; not owned. Shown in the picture at once.
    void SetBitmap(TBitmap32* bitmap);
    TBitmap32* Bitmap() const { return m_bitmap; }
    // Ranges X and width to 0..Width (width := Width), Y and height to 0..Height (height := Height).
    void SetCanvasSize(int32_t Width, int32_t Height);
    // Fills Rect of the bitmap with (R, G, B) and alpha 255 and repaints the picture.
    void FillRegion(const QRect& Rect, uint8_t R, uint8_t B, uint8_t G);

    void btn1Click();  // fill the region of the editors
    void btn2Click();  // white at the canvas size
    void btn3Click();  // close with OK
    void btn4Click();  // close with Cancel

    QSpinBox* se1 = nullptr;  // left
    QSpinBox* se2 = nullptr;  // top
    QSpinBox* se3 = nullptr;  // width
    QSpinBox* se4 = nullptr;  // height
    QSpinBox* se5 = nullptr;  // red
    QSpinBox* se6 = nullptr;  // green
    QSpinBox* se7 = nullptr;  // blue
    QPushButton* btn1 = nullptr;
    QPushButton* btn2 = nullptr;
    QPushButton* btn3 = nullptr;
    QPushButton* btn4 = nullptr;
    QLabel* Picture() const { return m_picture; }

private:
    void ShowBitmap();

    TBitmap32* m_bitmap = nullptr;
    QLabel* m_picture = nullptr;
};
