/*
 * Builds a row of width and height edits with confirm and stretch buttons, and passes what the
 * user does on to the transforms object. The size texts are held by the frame: confirming copies
 * the edits there, runs the resize, then shows whatever texts the frame holds afterwards. Return
 * and the button apply, while Escape takes the same path with apply set to false.
 */
#include "LineTransformBar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "Line.h"
#include "LineTransforms.h"

TLineTransformBar::TLineTransformBar(TLineFrame& frame, TLineTransforms& transforms, QWidget* parent)
    : QWidget(parent), m_frame(frame), m_transforms(transforms)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    edt2 = new QLineEdit(this);
    edt3 = new QLineEdit(this);
    for (QLineEdit* e : {edt2, edt3}) {
        e->setMaximumWidth(70);
        // Escape reaches eventFilter only through this registration.
        e->installEventFilter(this);
    }
    btn2 = new QPushButton(QStringLiteral("确定"), this);
    chk4 = new QCheckBox(QStringLiteral("缩放"), this);
    chk5 = new QCheckBox(QStringLiteral("居中"), this);
    btn5 = new QPushButton(QStringLiteral("水平拉伸"), this);
    btn6 = new QPushButton(QStringLiteral("竖直拉伸"), this);
    row->addWidget(new QLabel(QStringLiteral("W"), this));
    row->addWidget(edt2);
    row->addWidget(new QLabel(QStringLiteral("H"), this));
    row->addWidget(edt3);
    row->addWidget(btn2);
    row->addWidget(chk4);
    row->addSpacing(12);
    row->addWidget(chk5);
    row->addWidget(btn5);
    row->addWidget(btn6);
    row->addStretch(1);

    // textEdited fires for typing but not for setText, so SyncFromFrame can fill the edits without
    // calling SizeTyped again.
    connect(edt2, &QLineEdit::textEdited, this, [this](const QString& t) { m_transforms.SizeTyped(true, t, chk4->isChecked()); });
    connect(edt3, &QLineEdit::textEdited, this, [this](const QString& t) { m_transforms.SizeTyped(false, t, chk4->isChecked()); });
    // Taking no arguments lets one lambda serve both clicked, which carries a bool, and
    // returnPressed, which carries nothing.
    const auto confirm = [this] { Confirm(true); };
    connect(btn2, &QPushButton::clicked, this, confirm);
    connect(edt2, &QLineEdit::returnPressed, this, confirm);
    connect(edt3, &QLineEdit::returnPressed, this, confirm);
    connect(btn5, &QPushButton::clicked, this, [this] { m_transforms.Stretch(true, chk5->isChecked()); });
    connect(btn6, &QPushButton::clicked, this, [this] { m_transforms.Stretch(false, chk5->isChecked()); });
    SetStretchShown(false);
    // Needs both edits to exist already, so it comes last.
    SyncFromFrame();
}

void TLineTransformBar::SetStretchShown(bool shown)
{
    for (QWidget* w : std::initializer_list<QWidget*>{chk5, btn5, btn6})
        w->setVisible(shown);
}

void TLineTransformBar::Confirm(bool apply)
{
    // What the edits show is what is applied, however it got there.
    m_frame.FWidthText = edt2->text();
    m_frame.FHeightText = edt3->text();
    m_transforms.ConfirmResize(apply, chk4->isChecked());
    SyncFromFrame();
}

void TLineTransformBar::SyncFromFrame()
{
    // Equal text is left alone because setText would move the cursor to the end.
    if (edt2->text() != m_frame.FWidthText)
        edt2->setText(m_frame.FWidthText);
    if (edt3->text() != m_frame.FHeightText)
        edt3->setText(m_frame.FHeightText);
}

bool TLineTransformBar::eventFilter(QObject* watched, QEvent* e)
{
    if ((watched == edt2 || watched == edt3) && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        Confirm(false);
        // Returning true consumes the key, so neither the edit nor a parent widget acts on Escape
        // as well.
        return true;
    }
    return QWidget::eventFilter(watched, e);
}
