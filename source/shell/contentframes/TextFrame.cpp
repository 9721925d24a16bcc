/*
 * Edits a text item made of pages: its placement, background, transparency and page list. Changes
 * to the placement, colour and transparency controls go straight into the item and then call
 * OnChange if one is set. Clicking a list row moves the item's page index, and EditPage opens the
 * item's current page in an editor that the frame does not own. The frame registers itself as that
 * editor's Caller and withdraws in its destructor.
 */
#include "TextFrame.h"

#include <QFormLayout>
#include <QHBoxLayout>

#include "ContentFrameParts.h"
#include "TextEdit.h"

TTextFrame::TTextFrame(ILEDFormHost* host, TTextEdit* editor, QWidget* parent)
    : TNodeFrame(host, parent), m_editor(editor)
{
    auto* form = new QFormLayout(this);
    edt1 = new QLineEdit(this);
    form->addRow(QStringLiteral("名称"), edt1);
    // The array runs X, Y, W, H. Its index is also the tag given to se5Change, so the order here
    // and in PlacementField must agree.
    const std::array<QSpinBox*, 4> spins = frameparts::PlacementSpins(this);
    se5 = spins[0];
    se6 = spins[1];
    se3 = spins[2];
    se4 = spins[3];
    form->addRow(QStringLiteral("左边界(X)"), se5);
    form->addRow(QStringLiteral("上边界(Y)"), se6);
    form->addRow(QStringLiteral("宽度(W)"), se3);
    form->addRow(QStringLiteral("高度(H)"), se4);
    lbl9 = new TColorLabel(QString(), this);
    form->addRow(QStringLiteral("背景色 "), lbl9);
    chk2 = new QCheckBox(QStringLiteral("透明"), this);
    form->addRow(chk2);
    auto* buttons = new QHBoxLayout;
    btn4 = new QToolButton(this);
    btn4->setText(QStringLiteral("+"));
    btn1 = new QToolButton(this);
    btn1->setText(QStringLiteral("编辑"));
    btn5 = new QToolButton(this);
    btn5->setText(QStringLiteral("-"));
    buttons->addWidget(btn4);
    buttons->addWidget(btn1);
    buttons->addWidget(btn5);
    buttons->addStretch(1);
    form->addRow(buttons);
    lst1 = new QListWidget(this);
    form->addRow(lst1);

    for (int tag = 0; tag < 4; ++tag)
        frameparts::OnSpinText(spins[tag], this, [this, tag](const QString& text) { se5Change(tag, text); });
    lbl9->OnClick = [this] { lbl9MouseDown(); };
    connect(chk2, &QCheckBox::toggled, this, [this](bool on) {
        if (!Notify || !m_item)
            return;
        m_item->Transparent = on;
        if (OnChange)
            OnChange();
    });
    // itemClicked fires for user clicks only, so setCurrentRow calls made while refilling the list
    // do not set the page index again.
    connect(lst1, &QListWidget::itemClicked, this, [this] {
        if (!m_item)
            return;
        const QList<QListWidgetItem*> selected = lst1->selectedItems();
        if (!selected.isEmpty())
            m_item->SetPageIndex(lst1->row(selected.first()));
    });
    connect(btn4, &QToolButton::clicked, this, &TTextFrame::btn4Click);
    connect(btn1, &QToolButton::clicked, this, &TTextFrame::EditPage);
    connect(btn5, &QToolButton::clicked, this, &TTextFrame::btn5Click);
}

TTextFrame::~TTextFrame()
{
    // The editor outlives the frames; it must not call back into a frame that is gone.
    if (m_editor && m_editor->Caller == this)
        m_editor->Caller = nullptr;
}

void TTextFrame::Attach(const ILEDDrawPtr& item)
{
    if (!Bind(item))
        return;
    TLEDText* text = m_item;
    BeginUpdate();
    edt1->setText(text->Name);
    chk2->setChecked(text->Transparent);
    se5->setValue(text->X);
    se6->setValue(text->Y);
    se3->setValue(text->W);
    se4->setValue(text->H);
    lbl9->SetColor(Color32ToWinColor(text->BackColor));
    RefreshPages();
    EndUpdate();
}

void TTextFrame::se5Change(int tag, const QString& text)
{
    if (!Notify || !m_item)
        return;
    int32_t value = 0;
    // Text that is not an integer leaves the field alone, though OnChange below still runs. Text
    // "120" from se3 arrives with tag 2 and sets the width to 120.
    if (frameparts::IntegerText(text, value))
        frameparts::PlacementField(*m_item, tag) = value;
    if (OnChange)
        OnChange();
}

void TTextFrame::lbl9MouseDown()
{
    if (!Notify || !m_item)
        return;
    uint32_t color = 0;
    if (!frameparts::PickLabelColor(m_host, lbl9, color))
        return;
    // The picker works in the desktop's colour format and the item in TColor32, so the value is
    // converted here and converted back in Attach.
    m_item->BackColor = WinColorToColor32(color);
    if (OnChange)
        OnChange();
}

void TTextFrame::RefreshPages()
{
    // Clearing comes before the item check so that a frame without an item shows an empty list.
    lst1->clear();
    if (!m_item)
        return;
    lst1->addItems(m_item->GetPageTexts());
    const int32_t index = m_item->PageIndex();
    // An index outside the list selects no row.
    if (index >= 0 && index < lst1->count())
        lst1->setCurrentRow(index);
}

void TTextFrame::EditPage()
{
    if (!m_item || !m_editor)
        return;
    TTextData* page = m_item->GetCurrentPage();
    if (!page)
        return;
    // Caller is set before the modal call so the editor can reach this frame while it is open. It
    // is not reset afterwards, which is why the destructor has to check it.
    m_editor->Caller = this;
    m_editor->LoadPage(page, QSize(m_item->W, m_item->H));
    m_editor->ShowModal();
}

void TTextFrame::btn4Click()
{
    if (!m_item)
        return;
    m_item->AddPage();
    // EditPage opens whichever page the item reports as current, so this relies on AddPage having
    // made the new page current.
    EditPage();
}

void TTextFrame::btn5Click()
{
    if (!m_item)
        return;
    m_item->DeletePage(m_item->PageIndex());
    lst1->clear();
    lst1->addItems(m_item->GetPageTexts());
    // The index is read again because deleting a page can change it. With no pages left, an index
    // of 0 fails the test 0 < 0 and the selection is cleared, as it is for -1.
    const int32_t index = m_item->PageIndex();
    if (index != -1 && index < lst1->count())
        lst1->setCurrentRow(index);
    else
        lst1->setCurrentRow(-1);
}
