/*
 * Creates the editor rows that several property frames have in common. Each control gets owner as
 * its parent and is handed back by return value or reference, so that the frame can connect it
 * afterwards with ConnectFrameRows.
 */
#include "FrameRows.h"

#include <QHBoxLayout>

// The range is set first, since setValue clamps to it.
QSpinBox* NewFrameSpin(QWidget* owner, int min, int max, int value)
{
    auto* s = new QSpinBox(owner);
    s->setRange(min, max);
    s->setValue(value);
    return s;
}

QLineEdit* AddNameRow(QFormLayout* form, QWidget* owner, const QString& name)
{
    auto* edit = new QLineEdit(name, owner);
    form->addRow(QStringLiteral("名称 "), edit);
    return edit;
}

// Overwrites the four pointers passed in. A maxSize below 200 also lowers the starting width and
// height to maxSize.
void AddRectRows(QFormLayout* form, QWidget* owner, int maxSize, QSpinBox*& left, QSpinBox*& top, QSpinBox*& width,
                 QSpinBox*& height)
{
    left = NewFrameSpin(owner, 0, 100000, 0);
    top = NewFrameSpin(owner, 0, 100000, 0);
    width = NewFrameSpin(owner, 0, maxSize, 200);
    height = NewFrameSpin(owner, 0, maxSize, 200);
    form->addRow(QStringLiteral("左边界(X)"), left);
    form->addRow(QStringLiteral("上边界(Y)"), top);
    form->addRow(QStringLiteral("宽度(W)"), width);
    form->addRow(QStringLiteral("高度(H)"), height);
}

void AddPictureRows(QFormLayout* form, QWidget* owner, int fit, QLineEdit*& file, QPushButton*& browse, QComboBox*& fitBox)
{
    auto* pictureRow = new QHBoxLayout;
    file = new QLineEdit(owner);
    browse = new QPushButton(QStringLiteral("..."), owner);
    browse->setFixedWidth(32);
    pictureRow->addWidget(file, 1);
    pictureRow->addWidget(browse);
    form->addRow(QStringLiteral("背景图片 "), pictureRow);
    fitBox = new QComboBox(owner);
    fitBox->addItems({QStringLiteral("居中"), QStringLiteral("拉伸"), QStringLiteral("平铺")});
    // fit is the list index: 0 centre, 1 stretch, 2 tile, so the order of the entries must not
    // change.
    fitBox->setCurrentIndex(fit);
    form->addRow(QStringLiteral("背景缩放"), fitBox);
}
