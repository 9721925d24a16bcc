/*
 * Edits a screen's record and keeps the play window in step while the values change. Attach copies
 * the record into m_copy and LoadControls shows it; most handlers change m_copy, adjust the play
 * window through the host and call Apply, which writes the whole copy to the screen. Only Apply
 * and the crop handler test Notify, so the host calls in the other handlers also run while the
 * controls are being loaded. Crop edits take their own path and go straight into both records.
 */
#include "ViewFrame.h"

#include <QGridLayout>
#include <QSignalBlocker>

#include "FrameRows.h"

namespace {
// Typed numbers of the crop edits; -1 stands for text that is no number.
double CropNumber(const QString& text)
{
    bool ok = false;
    double v = text.trimmed().toDouble(&ok);
    return ok ? v : -1;
}
}  // namespace

TViewFrame::TViewFrame(ILEDFormHost* host, QWidget* parent) : TCustomLEDForm(host, parent)
{
    auto* form = new QFormLayout(this);
    edt1 = AddNameRow(form, this, QStringLiteral("显示屏"));
    AddRectRows(form, this, 2000, se1, se2, se3, se4);
    AddPictureRows(form, this, 1, edt2, btpnl1, cbb1);
    lbl12 = new TColorLabel(QString(), this);
    form->addRow(QStringLiteral("背景颜色"), lbl12);
    // Crop of the frame in percent, left and right on one row, top and bottom on the next.
    auto* cropGrid = new QGridLayout;
    int cropCell = 0;
    auto crop = [this, cropGrid, &cropCell](const QString& caption, const QString& value) {
        // Each cell takes two grid columns, caption and edit: cell 1 lands in row 0 at columns 2
        // and 3, cell 2 in row 1 at columns 0 and 1.
        const int row = cropCell / 2, column = (cropCell % 2) * 2;
        ++cropCell;
        cropGrid->addWidget(new QLabel(caption, this), row, column);
        auto* e = new QLineEdit(value, this);
        cropGrid->addWidget(e, row, column + 1);
        return e;
    };
    edt3 = crop(QStringLiteral("左: "), QStringLiteral("0"));
    edt4 = crop(QStringLiteral("右: "), QStringLiteral("1"));
    edt5 = crop(QStringLiteral("上: "), QStringLiteral("0"));
    edt6 = crop(QStringLiteral("下: "), QStringLiteral("1"));
    form->addRow(cropGrid);

    ConnectFrameRows(this);
    connect(cbb1, &QComboBox::currentIndexChanged, this, &TViewFrame::cbb1Change);
    lbl12->OnClick = [this] { lbl12Click(); };
    connect(edt3, &QLineEdit::textChanged, this, [this](const QString& t) { CropChange(t, &TLEDViewRec::CropLeft); });
    connect(edt4, &QLineEdit::textChanged, this, [this](const QString& t) { CropChange(t, &TLEDViewRec::CropRight); });
    connect(edt5, &QLineEdit::textChanged, this, [this](const QString& t) { CropChange(t, &TLEDViewRec::CropTop); });
    connect(edt6, &QLineEdit::textChanged, this, [this](const QString& t) { CropChange(t, &TLEDViewRec::CropBottom); });
}

void TViewFrame::Attach(const ILEDDrawPtr& item)
{
    // An item that yields no TLEDView leaves the frame on its previous screen.
    auto* view = NodeAt<TLEDView>(item, 1);
    if (!view)
        return;
    m_node = item;
    m_view = view;
    m_copy = view->Rec;
    LoadControls();
}

void TViewFrame::LoadControls()
{
    if (!m_view)
        return;
    BeginUpdate();
    // A local copy, because the handlers fired by the lines below may change the working record
    // while it is being shown.
    const TLEDViewRec rec = m_view->Rec;
    edt1->setText(rec.Name);
    se1->setValue(rec.Left);
    se2->setValue(rec.Top);
    se3->setValue(rec.Width);
    se4->setValue(rec.Height);
    edt2->setText(rec.BackgroundFile);
    cbb1->setCurrentIndex(rec.BackgroundFit);
    lbl12->SetColor(Color32ToWinColor(rec.BackgroundColor));
    // The record stores fractions and the edits show percent: 0.125 appears as 12.50.
    edt3->setText(QString::asprintf("%.2f", rec.CropLeft * 100.0));
    edt4->setText(QString::asprintf("%.2f", rec.CropRight * 100.0));
    edt5->setText(QString::asprintf("%.2f", rec.CropTop * 100.0));
    edt6->setText(QString::asprintf("%.2f", rec.CropBottom * 100.0));
    EndUpdate();
}

void TViewFrame::Apply()
{
    if (!Notify || !m_view)
        return;
    // The whole record is replaced, so a value that was not put into m_copy first is lost here.
    m_view->Rec = m_copy;
    m_host->ResizePlayBitmap(m_copy.Width, m_copy.Height);
}

void TViewFrame::UpdatePlayBackground()
{
    // Reads the working copy and not the screen's record, so handlers must store their value
    // before they call this.
    m_host->SetPlayBackground(m_copy.BackgroundFile, Color32ToWinColor(m_copy.BackgroundColor), m_copy.BackgroundFit,
                              true);
    m_host->PaintPlayBackground();
}

void TViewFrame::SetPlayWindowBounds(int32_t left, int32_t top, int32_t width, int32_t height)
{
    // Notifications stay on, so each box whose value changes runs its handler, which moves or
    // sizes the play window and stores the value.
    se1->setValue(left);
    se2->setValue(top);
    se3->setValue(width);
    se4->setValue(height);
}

void TViewFrame::edt1Change(const QString& text)
{
    // The name reaches the record at once, like every other edit of this frame.
    m_copy.Name = text;
    // The node text follows even when no screen is attached or loading is under way; only Apply
    // holds back then.
    m_host->SetSelectedNodeText(text);
    Apply();
}

void TViewFrame::se1Change(int value)
{
    // The host may return another position than the one entered, and window, record and box all
    // take the returned one.
    int32_t v = m_host->ClampToRange(value, m_host->DesktopWidth(), m_host->PlayWindowWidth());
    m_host->SetPlayWindowLeft(v);
    m_copy.Left = v;
    if (v != se1->value()) {
        // Blocked so that showing the corrected position does not run this handler a second time.
        QSignalBlocker block(se1);
        se1->setValue(v);
    }
    Apply();
}

void TViewFrame::se2Change(int value)
{
    int32_t v = m_host->ClampToRange(value, m_host->DesktopHeight(), m_host->PlayWindowHeight());
    m_host->SetPlayWindowTop(v);
    m_copy.Top = v;
    if (v != se2->value()) {
        QSignalBlocker block(se2);
        se2->setValue(v);
    }
    Apply();
}

void TViewFrame::se3Change(int value)
{
    // The serial sending card takes its size from the wiring, not from here.
    if (m_host->IsCommOutput())
        return;
    // Window and output take the width first, then Apply resizes the play bitmap, and only then is
    // the background painted, so it is drawn at the new size.
    m_host->SetPlayWindowWidth(value);
    m_host->SetOutputWidth(value);
    m_copy.Width = value;
    Apply();
    UpdatePlayBackground();
}

void TViewFrame::se4Change(int value)
{
    if (m_host->IsCommOutput())
        return;
    m_host->SetPlayWindowHeight(value);
    m_host->SetOutputHeight(value);
    m_copy.Height = value;
    Apply();
    UpdatePlayBackground();
}

void TViewFrame::edt2Change(const QString& text)
{
    // Unfinished paths are stored too: each keystroke updates the record and repaints the
    // background.
    m_copy.BackgroundFile = text;
    Apply();
    UpdatePlayBackground();
}

void TViewFrame::btpnl1Click()
{
    QString file;
    if (!m_host->ChoosePictureFile(file))
        return;
    edt2->setText(file);
    if (m_view) {
        // Stored again because setText fires no handler when the same file is chosen twice.
        m_copy.BackgroundFile = edt2->text();
        LoadControls();
        UpdatePlayBackground();
    }
}

void TViewFrame::cbb1Change(int index)
{
    // Index -1 means no selection, for example after loading a fit outside the list, and must not
    // be stored.
    if (index < 0)
        return;
    m_copy.BackgroundFit = index;
    Apply();
    UpdatePlayBackground();
}

void TViewFrame::lbl12Click()
{
    uint32_t color = lbl12->Color();
    if (!m_host->ChooseColor(color))
        return;
    // The dialog and the label use Windows colours, so the value is converted for the record only.
    m_copy.BackgroundColor = WinColorToColor32(color);
    lbl12->SetColor(color);
    Apply();
    UpdatePlayBackground();
}

void TViewFrame::CropChange(const QString& text, float TLEDViewRec::*field)
{
    // Loading shows the crop rounded to two places; only the operator's edits are stored.
    if (!Notify || !m_view)
        return;
    // Text that is no number, such as an emptied edit, keeps the last stored crop. Typing 12.5
    // stores 0.125.
    double v = CropNumber(text);
    if (v == -1)
        return;
    // Both: the next applied edit copies the working record over the screen's.
    m_view->Rec.*field = static_cast<float>(v / 100);
    // Apply is not called, so a crop edit does not resize the play bitmap.
    m_copy.*field = static_cast<float>(v / 100);
}
