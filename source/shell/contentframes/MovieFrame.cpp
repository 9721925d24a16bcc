/*
 * Edits a movie item by reading its display record, changing one field and writing the record back
 * at each change. Attach shows the item at once and, when its length is still unknown, starts a
 * probe whose answer may come after the frame has moved to another item or has been destroyed.
 * LoadControls fills the controls both on attaching and when the probe answers.
 */
#include "MovieFrame.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <climits>

#include "AppPaths.h"
#include "ContentFrameParts.h"
#include "ProgramEditor.h"

TMovieFrame::TMovieFrame(ILEDFormHost* host, TProbe probe, QWidget* parent)
    : TNodeFrame(host, parent), m_probe(std::move(probe))
{
    auto* form = new QFormLayout(this);
    edt1 = new QLineEdit(this);
    form->addRow(QStringLiteral("名称"), edt1);
    form->addRow(QStringLiteral("文件名"), frameparts::FileRow(this, edt2, btpnl1));
    auto* lengthRow = new QHBoxLayout;
    edt3 = new QLineEdit(this);
    edt3->setReadOnly(true);
    lengthRow->addWidget(edt3, 1);
    lengthRow->addWidget(new QLabel(QStringLiteral("秒 "), this));
    form->addRow(QStringLiteral("文件长度"), lengthRow);
    se5 = frameparts::Spin(this, 0, INT_MAX / 2, 0);
    form->addRow(QStringLiteral("起始帧"), se5);
    // Typing a negative end is possible and refused by the handler.
    se6 = frameparts::Spin(this, INT_MIN / 2, 2000, 200);
    form->addRow(QStringLiteral("结束帧"), se6);
    se7 = frameparts::Spin(this, 0, INT_MAX / 2, 100);
    form->addRow(QStringLiteral("播放次数"), se7);
    se8 = frameparts::Spin(this, 0, 1000, 100);
    form->addRow(QStringLiteral("播放频率"), se8);
    for (auto& crop : Crops) {
        crop = frameparts::Spin(this, 0, 10000, 0);
        crop->setVisible(false);
    }
    chk1 = new QCheckBox(QStringLiteral("逐帧播放"), this);
    chk1->setVisible(false);

    connect(btpnl1, &QPushButton::clicked, this, &TMovieFrame::btpnl1Click);
    connect(se5, &QSpinBox::valueChanged, this, [this](int v) { EditRec([v](TDisplayMovieRec& r) { r.StartTime = v; }); });
    connect(se6, &QSpinBox::valueChanged, this, [this](int v) {
        // The range lets a minus sign be typed; a value such as -5 stays in the spin box but does
        // not reach the record.
        if (v >= 0)
            EditRec([v](TDisplayMovieRec& r) { r.EndTime = v; });
    });
    connect(se7, &QSpinBox::valueChanged, this, [this](int v) { EditRec([v](TDisplayMovieRec& r) { r.PlayCount = v; }); });
    connect(se8, &QSpinBox::valueChanged, this, [this](int v) { EditRec([v](TDisplayMovieRec& r) { r.FrameRate = v; }); });
}

// Reads the record afresh each time, so a length stored by the probe meanwhile is not overwritten
// with an older copy. Does nothing while Notify is off or no item is bound.
template <typename F>
void TMovieFrame::EditRec(F change)
{
    if (!Notify || !m_item)
        return;
    TDisplayMovieRec rec = m_item->GetDisplayRec();
    change(rec);
    m_item->SetDisplayRec(rec);
}

void TMovieFrame::Attach(const ILEDDrawPtr& item)
{
    if (!Bind(item))
        return;
    TLEDVLCDisplayMovie* movie = m_item;
    TDisplayMovieRec rec = movie->GetDisplayRec();
    // A play count of 0 is turned into 1 and stored in the item at once, so merely showing such an
    // item changes it.
    if (rec.PlayCount == 0) {
        rec.PlayCount = 1;
        movie->SetDisplayRec(rec);
    }
    // A length of 0 counts as not yet known; items with a length are not probed again.
    if (rec.FileLength == 0 && m_probe) {
        // The frame shows the item at once; its length follows when the file has been read.
        const std::weak_ptr<ILEDDraw> node = item;
        // The frame, the item and the file name are captured separately: either object may be gone
        // by the time of the answer, and the name tells which file was measured even if the item
        // has been given another since.
        m_probe(rec.FileName, [self = QPointer<TMovieFrame>(this), node, file = rec.FileName](int64_t ms, float fps) {
            // The lock keeps the item alive until the callback ends. If the item is gone, the cast
            // yields null and the answer is dropped; if only the frame is gone, the item still
            // gets its length.
            const ILEDDrawPtr shown = node.lock();
            auto* target = dynamic_cast<TLEDVLCDisplayMovie*>(shown.get());
            if (!target)
                return;
            TProgramEditor::TakeMediaLength(*target, file, ms, fps, true);
            // Shown again even when the length came another way meanwhile (the editor's own read
            // of a file just added answers first).
            if (self && self->m_item == target)
                self->LoadControls();
        });
    }
    LoadControls();
}

// Needs a bound item. It reads the record again rather than taking Attach's copy, because the
// probe's answer changes the item after Attach has returned.
void TMovieFrame::LoadControls()
{
    BeginUpdate();
    const TDisplayMovieRec rec = m_item->GetDisplayRec();
    edt1->setText(m_item->ItemName());
    edt2->setText(m_item->ItemFile());
    edt3->setText(QString::number(rec.FileLength));
    se5->setValue(rec.StartTime);
    se6->setValue(rec.EndTime);
    se7->setValue(rec.PlayCount);
    se8->setValue(rec.FrameRate);
    EndUpdate();
}

void TMovieFrame::btpnl1Click()
{
    if (!Notify || !m_item)
        return;
    QString file;
    // Nothing is changed until a file has been chosen, so a cancel leaves the item and the fields
    // alone.
    if (!m_host->ChooseOpenFile(QStringLiteral("视频文件(*.avi,*.mp4,*.dat,*.wmv|*.avi;*.mp4;*.wmv"), file))
        return;
    const QString name = glimora::ExtractFileName(file);
    edt2->setText(file);
    edt1->setText(name);
    // The name goes straight to the item and not through EditRec, so the owning window is told
    // separately at the end, once the item has its new file.
    m_item->SetFileName(file);
    m_host->SetSelectedNodeText(name);
    frameparts::UpdateOwner(m_item);
}
