#pragma once
// The switches of the drawing import beside the controller tree: keep duplicate points
// ("点重复"), keep duplicate segments ("线段重复"), pitch from the smallest spacing ("圆间距最小")
// and LEDs on the wiring line itself ("过圆心"). They set the frame's import switches.
#include <QWidget>

class QCheckBox;
class TLineFrame;

class TLineImportBar : public QWidget {
public:
    // The bar is found by this name among the form's children.
    static const QString ObjectName;

    TLineImportBar(TLineFrame& frame, QWidget* parent);

    QCheckBox* chk1 = nullptr;  // "点重复"
    QCheckBox* chk2 = nullptr;  // "线段重复"
    QCheckBox* chk3 = nullptr;  // "圆间距最小"
    QCheckBox* chk6 = nullptr;  // "过圆心"
};
