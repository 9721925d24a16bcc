/*
 * Edits a picture item through a working copy of its display record. Attach fills the copy and the
 * controls from the item, the control handlers change single fields of the copy and then call
 * NotifyChanged, and Apply writes the whole copy back to the item. One effect menu serves both the
 * entry and the exit row, with its Tag telling which row a choice belongs to.
 */
#include "BitmapFrame.h"

#include <QFormLayout>
#include <QHBoxLayout>

#include "AppPaths.h"
#include "ContentFrameParts.h"

TBitmapFrame::TBitmapFrame(ILEDFormHost* host, QWidget* parent) : TNodeFrame(host, parent)
{
    auto* form = new QFormLayout(this);
    edt1 = new QLineEdit(this);
    form->addRow(QStringLiteral("名称"), edt1);
    form->addRow(QStringLiteral("文件名"), frameparts::FileRow(this, edt2, btpnl1));
    cbb1 = frameparts::Combo(this, {QStringLiteral("原始尺寸"), QStringLiteral("拉伸"), QStringLiteral("宽度合适"),
                        QStringLiteral("高度合适")});
    // Set before the handlers are connected, so building the form does not touch m_copy.
    cbb1->setCurrentIndex(1);
    form->addRow(QStringLiteral("适配方式"), cbb1);
    // The pointers are taken by reference because the lambda creates the widgets and stores them
    // in the frame's members. The field is read-only: its text comes from the effect menu's
    // captions.
    auto effectRow = [this, form](const QString& caption, QLineEdit*& edit, QToolButton*& button) {
        auto* r = new QHBoxLayout;
        edit = new QLineEdit(this);
        edit->setReadOnly(true);
        button = new QToolButton(this);
        button->setText(QStringLiteral("▼"));
        r->addWidget(edit, 1);
        r->addWidget(button);
        form->addRow(caption, r);
    };
    effectRow(QStringLiteral("入场效果"), edt3, btpnl2);
    se1 = frameparts::Spin(this, 1, 1000, 100);
    form->addRow(QStringLiteral("入场节拍数"), se1);
    cbb2 = frameparts::Combo(this, {QStringLiteral("静止")});
    form->addRow(QStringLiteral("动画效果 "), cbb2);
    se2 = frameparts::Spin(this, 0, 2000, 0);
    form->addRow(QStringLiteral("动画节拍数  "), se2);
    effectRow(QStringLiteral("清场效果"), edt4, btpnl3);
    se3 = frameparts::Spin(this, 1, 1000, 100);
    form->addRow(QStringLiteral("清场节拍数"), se3);
    se4 = frameparts::Spin(this, 1, 1000, 25);
    form->addRow(QStringLiteral("播放速度"), se4);
    chk1 = new QCheckBox(QStringLiteral("颜色反转"), this);
    form->addRow(chk1);
    pm1 = new TEffectMenu(this);
    // Unlike the other frames, this one notifies from the start.
    Notify = true;

    connect(btpnl1, &QPushButton::clicked, this, &TBitmapFrame::btpnl1Click);
    connect(cbb1, &QComboBox::currentIndexChanged, this, [this](int i) {
        // A stored FitMode outside the list, say 7, leaves the combo box without a selection and
        // arrives here as -1; refusing it keeps the 7 in m_copy.
        if (i < 0)
            return;
        m_copy.FitMode = i;
        NotifyChanged();
    });
    connect(btpnl2, &QToolButton::pressed, this, [this] { btpnl2MouseDown(btpnl2); });
    connect(btpnl3, &QToolButton::pressed, this, [this] { btpnl2MouseDown(btpnl3); });
    // The effect number goes into the record, while the caption is only for display. Tag was set
    // by PopupAt when the menu opened: 1 for the exit row, anything else for the entry row.
    pm1->OnEffect = [this](int32_t effect, const QString& caption) {
        if (pm1->Tag == 1) {
            m_copy.ExitEffect = effect;
            edt4->setText(caption);
        } else {
            m_copy.EnterEffect = effect;
            edt3->setText(caption);
        }
        NotifyChanged();
    };
    connect(se1, &QSpinBox::valueChanged, this, [this](int v) {
        if (!Notify)
            return;
        m_copy.EnterBeats = v;
        NotifyChanged();
    });
    // There is no Notify test here, nor for cbb1 and chk1, so these handlers write to m_copy
    // during loading too; Attach puts the record back afterwards.
    connect(se2, &QSpinBox::valueChanged, this, [this](int v) {
        m_copy.HoldBeats = v;
        NotifyChanged();
    });
    connect(se3, &QSpinBox::valueChanged, this, [this](int v) {
        if (!Notify)
            return;
        m_copy.ExitBeats = v;
        NotifyChanged();
    });
    connect(se4, &QSpinBox::valueChanged, this, [this](int v) {
        if (!Notify)
            return;
        m_copy.Speed = v;
        NotifyChanged();
    });
    connect(chk1, &QCheckBox::toggled, this, [this](bool on) {
        m_copy.Invert = on ? 1 : 0;
        NotifyChanged();
    });
}

// Writes the complete record, so m_copy must have been filled from the same item by Attach; with
// no item bound it does nothing.
void TBitmapFrame::Apply()
{
    if (m_item)
        m_item->SetDisplayRec(m_copy);
}

void TBitmapFrame::Attach(const ILEDDrawPtr& item)
{
    if (!Bind(item))
        return;
    TLEDDisplayBitmap* picture = m_item;
    m_copy = picture->GetDisplayRec();
    // A second copy is needed because the handlers may change m_copy while the controls are being
    // filled. With HoldBeats 3000, se2 stops at 2000 and its handler stores 2000; the assignment
    // from rec at the end brings 3000 back.
    const TDisplayBmpRec rec = m_copy;
    BeginUpdate();
    edt1->setText(rec.Name);
    edt2->setText(rec.FileName);
    cbb1->setCurrentIndex(rec.FitMode);
    cbb2->setCurrentIndex(0);
    se1->setValue(rec.EnterBeats);
    se2->setValue(rec.HoldBeats);
    se3->setValue(rec.ExitBeats);
    chk1->setChecked(rec.Invert != 0);
    edt3->setText(pm1->CaptionOf(rec.EnterEffect));
    edt4->setText(pm1->CaptionOf(rec.ExitEffect));
    se4->setValue(rec.Speed);
    // Controls that clamp (a spin's range) must not change the stored values by loading.
    m_copy = rec;
    EndUpdate();
}

void TBitmapFrame::btpnl1Click()
{
    QString file;
    // A cancelled choice leaves the record, the fields and the node text as they were.
    if (!m_host->ChoosePictureFile(file))
        return;
    m_copy.FileName = file;
    m_copy.Name = glimora::ExtractFileName(file);
    edt2->setText(file);
    edt1->setText(m_copy.Name);
    m_host->SetSelectedNodeText(m_copy.Name);
    // Comes last, when the record holds both the new path and the new name.
    NotifyChanged();
}

void TBitmapFrame::btpnl2MouseDown(QToolButton* button)
{
    // The button pressed decides the menu tag that the OnEffect handler reads later.
    pm1->PopupAt(button, button == btpnl3 ? 1 : 0);
}
