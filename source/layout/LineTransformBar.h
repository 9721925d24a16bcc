#pragma once
// The canvas-size edits and the stretch buttons of the layout editor frame: typing a width or
// height shows the pending frame in the view, "确定" or Enter applies it (scaling the points or the
// selection with "缩放"), Esc takes it back; "水平拉伸" and "竖直拉伸" even out the selection.
#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;
class TLineFrame;
class TLineTransforms;

class TLineTransformBar : public QWidget {
public:
    TLineTransformBar(TLineFrame& frame, TLineTransforms& transforms, QWidget* parent);

    QLineEdit* edt2 = nullptr;  // width
    QLineEdit* edt3 = nullptr;  // height
    QPushButton* btn2 = nullptr;  // "确定"
    QCheckBox* chk4 = nullptr;    // "缩放"
    QCheckBox* chk5 = nullptr;    // "居中"
    QPushButton* btn5 = nullptr;  // "水平拉伸"
    QPushButton* btn6 = nullptr;  // "竖直拉伸"

    // The stretch tools show only with the main settings' switch on.
    void SetStretchShown(bool shown);
    // The size in the edits applied, or the canvas size put back into them.
    void Confirm(bool apply);
    // The edits take the frame's canvas size texts where they differ.
    void SyncFromFrame();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    TLineFrame& m_frame;
    TLineTransforms& m_transforms;
};
