/*
 * Edits a scrolling text item directly, without a working copy of it. Attach loads the controls
 * from the item between BeginUpdate and EndUpdate; afterwards each handler passes Edit a small
 * function that changes the item's fields. Colours are converted on the way, as the item keeps
 * 32-bit colours while the label and the font dialog use Windows colours.
 */
#include "FontFrame.h"

#include <QFormLayout>
#include <QHBoxLayout>

#include "ContentFrameParts.h"

TFontFrame::TFontFrame(ILEDFormHost* host, QWidget* parent) : TNodeFrame(host, parent)
{
    auto* form = new QFormLayout(this);
    edt1 = new QLineEdit(this);
    form->addRow(QStringLiteral("名称"), edt1);
    lbl12 = new TColorLabel(QString(), this);
    form->addRow(QStringLiteral("背景颜色"), lbl12);
    form->addRow(QStringLiteral("文件名"), frameparts::FileRow(this, edt2, btpnl1));
    cbb2 = frameparts::Combo(this, {QStringLiteral("向左"), QStringLiteral("向右"), QStringLiteral("向上"), QStringLiteral("向下")});
    form->addRow(QStringLiteral("动画效果 "), cbb2);
    btn1 = new QPushButton(QStringLiteral("字体"), this);
    form->addRow(btn1);
    chk1 = new QCheckBox(QStringLiteral("反向"), this);
    chk2 = new QCheckBox(QStringLiteral("透明"), this);
    auto* checks = new QHBoxLayout;
    checks->addWidget(chk1);
    checks->addWidget(chk2);
    form->addRow(checks);
    se1 = frameparts::Spin(this, 1, 1000, 25);
    form->addRow(QStringLiteral("播放速度"), se1);
    Memo1 = new QPlainTextEdit(this);
    form->addRow(Memo1);

    // Connected after the starting values are set, so building the form triggers no edits.
    lbl12->OnClick = [this] { lbl12Click(); };
    // The list index is stored as the direction: 0 left, 1 right, 2 up, 3 down. Reordering the
    // captions would change what stored values show.
    connect(cbb2, &QComboBox::currentIndexChanged, this, [this](int i) { Edit([i](TLEDFont& f) { f.Direction = i; }, true); });
    connect(btn1, &QPushButton::clicked, this, &TFontFrame::btn1Click);
    connect(chk1, &QCheckBox::toggled, this, [this](bool on) { Edit([on](TLEDFont& f) { f.Reverse = on; }, true); });
    connect(chk2, &QCheckBox::toggled, this, [this](bool on) { Edit([on](TLEDFont& f) { f.Transparent = on; }, true); });
    connect(se1, &QSpinBox::valueChanged, this, [this](int v) { Edit([v](TLEDFont& f) { f.Speed = v; }, true); });
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = Memo1->toPlainText();
        // The text is captured by reference, so Edit has to run the function before it returns.
        Edit([&text](TLEDFont& f) { f.Text = text; }, true);
    });
}

void TFontFrame::Attach(const ILEDDrawPtr& item)
{
    if (!Bind(item))
        return;
    TLEDFont* font = m_item;
    BeginUpdate();
    edt1->setText(font->Name);
    edt2->setText(font->FileName);
    Memo1->setPlainText(font->Text);
    cbb2->setCurrentIndex(font->Direction);
    chk1->setChecked(font->Reverse);
    chk2->setChecked(font->Transparent);
    lbl12->SetColor(Color32ToWinColor(font->BackColor));
    // Taken from the item at every Attach, so the font dialog opens with this item's font and not
    // with that of the item shown before.
    m_dialogFont.Name = font->FontName;
    m_dialogFont.Size = font->FontSize;
    m_dialogFont.Color = Color32ToWinColor(font->Color);
    m_dialogFont.Style = font->FontStyle;
    se1->setValue(font->Speed);
    EndUpdate();
}

void TFontFrame::lbl12Click()
{
    // Tested before the dialog opens, so the user is not asked for a colour that has no item to go
    // to.
    if (!Notify || !m_item)
        return;
    uint32_t color = 0;
    if (!frameparts::PickLabelColor(m_host, lbl12, color))
        return;
    Edit([color](TLEDFont& f) { f.BackColor = WinColorToColor32(color); }, true);
}

void TFontFrame::btn1Click()
{
    if (!Notify || !m_item)
        return;
    // The dialog works on a copy; after a cancel m_dialogFont still matches the item.
    TFont font = m_dialogFont;
    if (!m_host->ChooseFont(font))
        return;
    // Remembered so that the next opening starts from this choice without another Attach.
    m_dialogFont = font;
    Edit([&font](TLEDFont& f) {
        f.FontSize = font.Size;
        f.FontName = font.Name;
        f.Color = WinColorToColor32(font.Color);
        f.FontStyle = font.Style;
    }, true);
}
