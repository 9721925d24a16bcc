/*
 * Shows one multimedia window's record in form controls and writes edits back through a working
 * copy. Attach takes the node and copies its record into m_copy, LoadControls fills the controls
 * from that copy, and the edit handlers change m_copy before they call Apply, which hands the
 * whole copy to the window and then lets the host refresh. Notify gates this path: while it is
 * false Apply does nothing, so filling the controls cannot write to the window.
 */
#include "LEDWindowFrame.h"

#include <QFileInfo>

#include "FrameRows.h"
#include "LEDView.h"

TLEDWindowFrame::TLEDWindowFrame(ILEDFormHost* host, QWidget* parent) : TCustomLEDForm(host, parent)
{
    auto* form = new QFormLayout(this);
    edt1 = AddNameRow(form, this, QStringLiteral("多媒体窗1"));
    AddRectRows(form, this, 5000, se1, se2, se3, se4);
    btn2 = new QPushButton(QStringLiteral("最大化"), this);
    form->addRow(btn2);
    AddPictureRows(form, this, 0, edt2, btpnl1, cbb1);
    cbb2 = new QComboBox(this);
    cbb2->addItems({QStringLiteral("无"), QStringLiteral("单线"), QStringLiteral("双线"), QStringLiteral("三线")});
    form->addRow(QStringLiteral("边框模式"), cbb2);
    lbl12 = new TColorLabel(QString(), this);
    form->addRow(QStringLiteral("背景颜色"), lbl12);
    lbl14 = new TColorLabel(QString(), this);
    lbl14->SetColor(0xFF0000);  // blue
    form->addRow(QStringLiteral("边框颜色"), lbl14);
    // Options the content model keeps; the frame only shows them.
    se5 = NewFrameSpin(this, 0, 255, 255);
    se5->setVisible(false);
    cbb3 = new QComboBox(this);
    cbb3->addItems({QStringLiteral("指定播放次数"), QStringLiteral("指定播放时间(秒)"), QStringLiteral("等待播放结束")});
    cbb3->setVisible(false);
    se6 = NewFrameSpin(this, 0, 100000, 0);
    se6->setVisible(false);
    chk1 = new QCheckBox(QStringLiteral("锁定位置"), this);
    chk1->setVisible(false);

    ConnectFrameRows(this);
    connect(btn2, &QPushButton::clicked, this, &TLEDWindowFrame::btn2Click);
    // A stored mode outside the list leaves the box at index -1, which must not reach the record.
    connect(cbb1, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        m_copy.BackgroundMode = index;
        Apply();
    });
    connect(cbb2, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        m_copy.BorderMode = index;
        Apply();
    });
    lbl12->OnClick = [this] { lbl12Click(); };
    lbl14->OnClick = [this] { lbl14Click(); };
}

void TLEDWindowFrame::Attach(const ILEDDrawPtr& item)
{
    // An item that yields no TLEDWindow leaves the frame on its previous window and working copy.
    auto* window = NodeAt<TLEDWindow>(item, 3);
    if (!window)
        return;
    m_node = item;
    m_window = window;
    m_copy = window->GetWindowRec();
    LoadControls();
}

void TLEDWindowFrame::LoadControls()
{
    BeginUpdate();
    const TWindowRec rec = m_copy;
    edt1->setText(rec.Name);
    se1->setValue(rec.Rect.Left);
    se2->setValue(rec.Rect.Top);
    // The record keeps edges while the boxes show sizes: Left 10 and Right 110 appear as position
    // 10 and width 100.
    se3->setValue(rec.Rect.Right - rec.Rect.Left);
    se4->setValue(rec.Rect.Bottom - rec.Rect.Top);
    se5->setValue(rec.Transparency);
    edt2->setText(rec.BackgroundPicture);
    cbb1->setCurrentIndex(rec.BackgroundMode);
    cbb2->setCurrentIndex(rec.BorderMode);
    cbb3->setCurrentIndex(rec.PlayOption);
    lbl12->SetColor(Color32ToWinColor(rec.BackgroundColor));
    lbl14->SetColor(Color32ToWinColor(rec.BorderColor));
    se6->setValue(rec.PlayValue);
    chk1->setChecked(rec.LockPosition);
    // Loading may have passed through the handlers with intermediate values; the record stays as read.
    m_copy = rec;
    EndUpdate();
}

void TLEDWindowFrame::Apply()
{
    if (!Notify || !m_window)
        return;
    // The window takes the record first, so the redraw and the reset that follow meet the new
    // values.
    m_window->SetWindowRec(m_copy);
    if (EditOnPlayWindow) {
        m_host->SetPlayWindowRec(m_copy);
        m_host->RedrawCrop();
    }
    m_host->ResetItemPrepared();
}

void TLEDWindowFrame::SetWindowRect(const TRect& rect)
{
    BeginUpdate();
    se1->setValue(rect.Left);
    se2->setValue(rect.Top);
    se3->setValue(rect.Right - rect.Left);
    se4->setValue(rect.Bottom - rect.Top);
    // Stored from the argument, so the record holds the exact edges even where a spin box limits a
    // value to its range. Apply returns early unless Notify is set, hence the switch before it.
    m_copy.Rect = rect;
    Notify = true;
    Apply();
    m_host->ClearPlayBitmap();
}

void TLEDWindowFrame::edt1Change(const QString& text)
{
    m_copy.Name = text;
    Apply();
    if (Notify)
        m_host->SetSelectedNodeText(text);
}

// The rectangle edits apply at once, so the play window and the content items follow them.
void TLEDWindowFrame::se1Change(int value)
{
    if (!Notify)
        return;
    // Moving the left edge keeps the width: with Left 10 and Right 110, a new value of 30 gives
    // Right 130.
    int32_t width = m_copy.Rect.Right - m_copy.Rect.Left;
    m_copy.Rect.Left = value;
    m_copy.Rect.Right = value + width;
    Apply();
}

void TLEDWindowFrame::se2Change(int value)
{
    if (!Notify)
        return;
    int32_t height = m_copy.Rect.Bottom - m_copy.Rect.Top;
    m_copy.Rect.Top = value;
    m_copy.Rect.Bottom = value + height;
    Apply();
}

void TLEDWindowFrame::se3Change(int value)
{
    if (!Notify)
        return;
    // The width counts from the position box: 30 there and 50 here put Right at 80.
    m_copy.Rect.Right = se1->value() + value;
    Apply();
}

void TLEDWindowFrame::se4Change(int value)
{
    if (!Notify)
        return;
    m_copy.Rect.Bottom = se2->value() + value;
    Apply();
}

void TLEDWindowFrame::btn2Click()
{
    TLEDView* view = m_host->CurrentView();
    if (!view)
        return;
    BeginUpdate();
    se1->setValue(0);
    se2->setValue(0);
    se3->setValue(view->Rec.Width);
    se4->setValue(view->Rec.Height);
    Notify = true;
    // The size is read back from the boxes because setValue limits it to their range; record and
    // display then agree.
    m_copy.Rect = TRect{0, 0, se3->value(), se4->value()};
    m_host->SetPlayCropRect(m_copy.Rect);
    Apply();
    m_host->ClearPlayBitmap();
    m_host->RedrawCrop();
}

void TLEDWindowFrame::edt2Change(const QString& text)
{
    // A path is typed letter by letter, so the record keeps the last accepted picture until the
    // text names something that exists. Empty text passes and clears the picture.
    if (!text.isEmpty() && !QFileInfo::exists(text))
        return;
    m_copy.BackgroundPicture = text;
    Apply();
}

void TLEDWindowFrame::btpnl1Click()
{
    QString file;
    if (!m_host->ChoosePictureFile(file))
        return;
    edt2->setText(file);
    // setText emits no change signal when the text stays the same, so the choice is stored and
    // applied here as well.
    m_copy.BackgroundPicture = edt2->text();
    Apply();
}

void TLEDWindowFrame::PickColor(TColorLabel* label, uint32_t TWindowRec::*field)
{
    // The label holds a Windows colour and the record a Color32, so the value is converted on its
    // way into the chosen field. A cancelled dialog leaves both untouched.
    uint32_t color = label->Color();
    if (!m_host->ChooseColor(color))
        return;
    label->SetColor(color);
    m_copy.*field = WinColorToColor32(color);
    Apply();
}

void TLEDWindowFrame::lbl12Click() { PickColor(lbl12, &TWindowRec::BackgroundColor); }

void TLEDWindowFrame::lbl14Click() { PickColor(lbl14, &TWindowRec::BorderColor); }
