/*
 * Edits one text page at a time in a rich text control and turns the result into stored RTF and a
 * page picture. LoadPage binds the page and fills the controls; SavePage writes the RTF, draws the
 * picture through RenderPage and stores the line spacing. Title, background colour and entry
 * effect do not wait for that: their handlers write to the bound page at once. AttributesOn is
 * cleared while the toolbar is set from the clicked text, so that showing an attribute does not
 * apply it. The toolbar's file buttons exchange the editor's text with files and leave the page's
 * RTF alone.
 */
#include "TextEdit.h"

#include <QFile>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QVBoxLayout>
#include <algorithm>

#include "BitPanels.h"
#include "ContentFrames.h"
#include "MessageBoxes.h"
#include "ResourceStrings.h"
#include "RichText.h"
#include "SafeFiles.h"
#include "TextCodec.h"
#include "TextPageRender.h"

namespace {

constexpr int kClientWidth = 779;
constexpr int kEditHeight = 420;
const QString kRtfFilter = QStringLiteral("*.rtf|*.rtf");

QToolButton* ToolButton(QWidget* parent, const QString& text, bool checkable)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setCheckable(checkable);
    return b;
}

// Windows colours keep red in the low byte and blue in the third, so 0xFF0000 becomes red 0, green
// 0, blue 255. ToWinColor is the inverse; alpha is dropped on both ways.
QColor ToQColor(uint32_t win) { return QColor(win & 0xFF, (win >> 8) & 0xFF, (win >> 16) & 0xFF); }

uint32_t ToWinColor(const QColor& c)
{
    return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
           (static_cast<uint32_t>(c.blue()) << 16);
}

}  // namespace

const QStringList& TTextEdit::FontSizes()
{
    // Built on the first call and shared afterwards: 8 to 20 in steps of one, then 14 wider steps
    // up to 256, 27 entries in all.
    static const QStringList sizes = [] {
        QStringList s;
        for (int i = 8; i <= 20; ++i)
            s << QString::number(i);
        for (int i : {22, 24, 28, 32, 36, 40, 48, 56, 64, 80, 96, 120, 160, 256})
            s << QString::number(i);
        return s;
    }();
    return sizes;
}

TTextEdit::TTextEdit(ILEDFormHost* host, QWidget* parent) : TCustomDlgFrm(parent), m_host(host)
{
    SetCaption(QStringLiteral("文本编辑"));
    setModal(true);
    auto* column = new QVBoxLayout(ClientArea());
    column->setContentsMargins(4, 4, 4, 4);

    auto* bar = new QHBoxLayout;
    btn1 = ToolButton(this, QStringLiteral("打开"), false);
    btn2 = ToolButton(this, QStringLiteral("保存"), false);
    bar->addWidget(btn1);
    bar->addWidget(btn2);
    bar->addWidget(new QLabel(QStringLiteral("字体  "), this));
    JvOfficeColorButton2 = new TColorButton(0xFFFFFF, this);
    bar->addWidget(JvOfficeColorButton2);
    cbb3 = new QComboBox(this);
    cbb3->setMinimumWidth(140);
    bar->addWidget(cbb3);
    cbb1 = new QComboBox(this);
    cbb1->setEditable(true);
    cbb1->addItems(FontSizes());
    cbb1->setCurrentIndex(0);
    bar->addWidget(cbb1);
    btn3 = ToolButton(this, QStringLiteral("B"), true);
    btn4 = ToolButton(this, QStringLiteral("I"), true);
    SpeedButton1 = ToolButton(this, QStringLiteral("U"), true);
    btn5 = ToolButton(this, QStringLiteral("1."), true);
    btn6 = ToolButton(this, QStringLiteral("左"), true);
    btn7 = ToolButton(this, QStringLiteral("中"), true);
    btn8 = ToolButton(this, QStringLiteral("右"), true);
    for (QToolButton* b : {btn3, btn4, SpeedButton1, btn5, btn6, btn7, btn8})
        bar->addWidget(b);
    auto* alignGroup = new QButtonGroup(this);
    alignGroup->setExclusive(true);
    // In an exclusive group a click on the checked button leaves it checked, so one alignment
    // stays shown. The style and numbering buttons stay outside the group and toggle freely.
    for (QToolButton* b : {btn6, btn7, btn8})
        alignGroup->addButton(b);
    btn6->setChecked(true);
    cbb2 = new QComboBox(this);
    // This extra first entry shifts the sizes by one: index 1 is 8, index 13 is 20 and index 14 is
    // 22. cbb2Change relies on index 0 being the automatic height.
    cbb2->addItem(QStringLiteral("Auto"));
    cbb2->addItems(FontSizes());
    bar->addWidget(cbb2);
    bar->addStretch(1);
    column->addLayout(bar);

    auto* bar2 = new QHBoxLayout;
    bar2->addWidget(new QLabel(QStringLiteral("减小行间距   "), this));
    se2 = new QSpinBox(this);
    se2->setRange(0, 1000);
    bar2->addWidget(se2);
    edt1 = new QLineEdit(glimora::ResString(rs::SText), this);
    bar2->addWidget(edt1);
    bar2->addWidget(new QLabel(QStringLiteral("背景颜色       "), this));
    JvOfficeColorButton1 = new TColorButton(0, this);
    bar2->addWidget(JvOfficeColorButton1);
    bar2->addWidget(new QLabel(QStringLiteral("入场效果"), this));
    edt3 = new QLineEdit(this);
    edt3->setReadOnly(true);
    bar2->addWidget(edt3);
    btpnl2 = ToolButton(this, QStringLiteral("▼"), false);
    bar2->addWidget(btpnl2);
    bar2->addStretch(1);
    column->addLayout(bar2);

    pnl2 = new QWidget(this);
    pnl2->setAutoFillBackground(true);
    pnl2->setFixedSize(kClientWidth - 8, kEditHeight);
    auto* editBox = new QVBoxLayout(pnl2);
    editBox->setContentsMargins(0, 0, 0, 0);
    redt1 = new QTextEdit(pnl2);
    redt1->setAcceptRichText(true);
    redt1->setFixedSize(pnl2->size());
    redt1->setFont(QFont(QStringLiteral("宋体")));
    editBox->addWidget(redt1);
    column->addWidget(pnl2);
    pm1 = new TEffectMenu(this);
    setFixedWidth(kClientWidth);
    adjustSize();
    ApplyBackground();

    JvOfficeColorButton2->Choose = [this](uint32_t& c) { return m_host->ChooseColor(c); };
    JvOfficeColorButton1->Choose = [this](uint32_t& c) { return m_host->ChooseColor(c); };
    // The palette colour serves text that carries no colour of its own, so it changes in every
    // case. The selection is recoloured only while AttributesOn is set.
    JvOfficeColorButton2->OnColorChange = [this] {
        QPalette p = redt1->palette();
        p.setColor(QPalette::Text, ToQColor(TextColor()));
        redt1->setPalette(p);
        if (!AttributesOn)
            return;
        QTextCharFormat f;
        f.setForeground(ToQColor(TextColor()));
        MergeFormat(f);
    };
    JvOfficeColorButton1->OnColorChange = [this] {
        ApplyBackground();
        if (m_page)
            m_page->BackColor = WinColorToColor32(BackgroundColor());
    };
    connect(cbb1, &QComboBox::activated, this, [this] { cbb1Change(); });
    connect(cbb1->lineEdit(), &QLineEdit::returnPressed, this, [this] { cbb1Change(); });
    // activated reports a choice by the user and not a change made in code, so setting the box
    // from the clicked text does not come through here.
    connect(cbb3, &QComboBox::activated, this, [this] {
        if (!AttributesOn)
            return;
        QTextCharFormat f;
        f.setFontFamilies({cbb3->currentText()});
        MergeFormat(f);
    });
    connect(btn3, &QToolButton::clicked, this, [this](bool down) {
        QTextCharFormat f;
        f.setFontWeight(down ? QFont::Bold : QFont::Normal);
        MergeFormat(f);
    });
    connect(btn4, &QToolButton::clicked, this, [this](bool down) {
        QTextCharFormat f;
        f.setFontItalic(down);
        MergeFormat(f);
    });
    connect(SpeedButton1, &QToolButton::clicked, this, [this](bool down) {
        QTextCharFormat f;
        f.setFontUnderline(down);
        MergeFormat(f);
    });
    connect(btn5, &QToolButton::clicked, this, [this](bool down) {
        QTextCursor c = redt1->textCursor();
        if (down) {
            QTextListFormat list;
            list.setStyle(QTextListFormat::ListDecimal);
            c.createList(list);
        } else if (QTextList* list = c.currentList()) {
            // Numbering is taken off the whole list, not just the current item. The loop runs
            // backwards because removal shifts later indices, and it does not read the list again
            // after the last removal, since the document then deletes the emptied list.
            for (int i = list->count() - 1; i >= 0; --i)
                list->removeItem(i);
            QTextBlockFormat bf = c.blockFormat();
            bf.setIndent(0);
            c.setBlockFormat(bf);
        }
    });
    connect(btn6, &QToolButton::clicked, this, [this](bool down) {
        if (down)
            SetAlignment(Qt::AlignLeft);
    });
    connect(btn7, &QToolButton::clicked, this, [this](bool down) {
        if (down)
            SetAlignment(Qt::AlignHCenter);
    });
    connect(btn8, &QToolButton::clicked, this, [this](bool down) {
        if (down)
            SetAlignment(Qt::AlignRight);
    });
    // Connected after the box was filled, so adding the first entry does not already set a line
    // height.
    connect(cbb2, &QComboBox::currentIndexChanged, this, &TTextEdit::cbb2Change);
    connect(edt1, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_page)
            m_page->Title = text;
    });
    connect(btpnl2, &QToolButton::pressed, this, [this] { pm1->PopupAt(btpnl2, 0); });
    pm1->OnEffect = [this](int32_t effect, const QString& caption) {
        if (m_page)
            m_page->Effect = effect;
        edt3->setText(caption);
    };
    connect(btn1, &QToolButton::clicked, this, &TTextEdit::btn1Click);
    connect(btn2, &QToolButton::clicked, this, &TTextEdit::btn2Click);
    // Mouse presses in a scrolling edit arrive at its viewport, so a filter on the edit itself
    // would not see them.
    redt1->viewport()->installEventFilter(this);
}

int TTextEdit::TextWidth() const
{
    // The edit sets the wrap width once it is laid out on screen; before that, its own width.
    const qreal laidOut = redt1->document()->textWidth();
    // A document without a wrap width reports -1. The fallback takes the frame off both sides: an
    // edit 771 wide with a frame of 1 gives 769.
    return laidOut > 0 ? static_cast<int>(laidOut) : redt1->width() - 2 * redt1->frameWidth();
}

uint32_t TTextEdit::TextColor() const { return JvOfficeColorButton2->Color(); }

uint32_t TTextEdit::BackgroundColor() const { return JvOfficeColorButton1->Color(); }

void TTextEdit::ApplyBackground()
{
    // The panel and the edit paint separately, so both palettes need the colour. The text colour
    // is set again along with it.
    const QColor bg = ToQColor(BackgroundColor());
    QPalette p = pnl2->palette();
    p.setColor(QPalette::Window, bg);
    pnl2->setPalette(p);
    QPalette e = redt1->palette();
    e.setColor(QPalette::Base, bg);
    e.setColor(QPalette::Text, ToQColor(TextColor()));
    redt1->setPalette(e);
}

void TTextEdit::LoadPage(TTextData* page, const QSize& size)
{
    // The font list is read from the system once, on the first load, even when no page is given.
    if (cbb3->count() == 0)
        cbb3->addItems(QFontDatabase::families());
    if (!page)
        return;
    // Bound before any control is filled: setting the title below fires a handler that writes to
    // m_page, and with the old pointer it would put this page's title into the previous page.
    m_page = page;
    m_size = size;
    // The editor shows the page's own background, so that closing does not give the page the
    // colour last chosen for another one.
    JvOfficeColorButton1->SetColor(Color32ToWinColor(page->BackColor));
    ApplyBackground();
    QByteArray bytes;
    if (page->RichText) {
        // The stream's bytes are copied, so the editor's content does not depend on the stream
        // afterwards. A page without rich text leaves the array empty.
        page->RichText->Seek(0, soBeginning);
        bytes = QByteArray(reinterpret_cast<const char*>(page->RichText->Memory()),
                           static_cast<qsizetype>(page->RichText->Size()));
    }
    TRichDocument rich;
    // Bytes that do not parse as RTF are decoded as a text file, so a page holding plain text
    // still opens.
    if (!glimora::ReadRtf(bytes, rich))
        rich = glimora::PlainRichDocument(glimora::DecodeTextFile(bytes));
    glimora::RichToTextDocument(rich, *redt1->document(), WinColorToColor32(TextColor()));
    edt1->setText(page->Title);
    se2->setValue(page->LineSpacing);
    edt3->setText(pm1->CaptionOf(page->Effect));
}

void TTextEdit::SavePage()
{
    if (!m_page)
        return;
    // The old content goes first, because writing a shorter text over a longer one would leave the
    // old tail behind. The write below relies on a stream being present after this call.
    m_page->ClearRichText();
    const QByteArray rtf =
        glimora::WriteRtf(glimora::TextDocumentToRich(*redt1->document(), WinColorToColor32(TextColor())));
    m_page->RichText->Write(rtf.constData(), rtf.size());
    // Rewound so that the next reader starts at the first byte and not behind the last one.
    m_page->RichText->Seek(0, soBeginning);
    // RenderPage takes the spacing from se2 itself, so the picture already has the new value
    // although the page's field is set after it.
    RenderPage();
    m_page->LineSpacing = se2->value();
}

void TTextEdit::RenderPage()
{
    if (!m_page)
        return;
    // Moving the caret to the start also drops the selection, and the editor stays that way after
    // the call.
    QTextCursor c = redt1->textCursor();
    c.setPosition(0);
    redt1->setTextCursor(c);
    const TColor32 bg = WinColorToColor32(BackgroundColor());
    // The page keeps the same colour the picture is filled with, so the two cannot differ after a
    // render.
    m_page->BackColor = bg;
    // Drawn from the edit's own document at the width it wraps at, so its layout is reused; the
    // drawing shows no cursor or selection.
    glimora::RenderTextPage(*redt1->document(), TextWidth(), m_size.width(), m_size.height(), bg, WinColorToColor32(TextColor()),
                            se2->value(), m_page->Image);
}

void TTextEdit::btpnl14Click()
{
    // Ends an edit still open in a control.
    btpnl14->setFocus();
    // The page is stored before the caller refreshes, so the refreshed list shows the new picture.
    // The base handler runs last.
    SavePage();
    if (Caller)
        Caller->RefreshPages();
    TCustomDlgFrm::btpnl14Click();
}

void TTextEdit::ShowModal()
{
    if (ShowModalHook) {
        ShowModalHook();
        return;
    }
    exec();
}

void TTextEdit::MergeFormat(const QTextCharFormat& format)
{
    // textCursor returns a copy, so formatting it reaches the selected text but not what is typed
    // next; the call on the edit covers that. Merging changes only the properties set in the
    // format, so switching bold on keeps font and colour.
    QTextCursor c = redt1->textCursor();
    c.mergeCharFormat(format);
    redt1->mergeCurrentCharFormat(format);
}

void TTextEdit::SetAlignment(Qt::Alignment alignment)
{
    QTextCursor c = redt1->textCursor();
    QTextBlockFormat f;
    f.setAlignment(alignment);
    // Applies to each paragraph the selection touches, or to the caret's paragraph when nothing is
    // selected.
    c.mergeBlockFormat(f);
}

void TTextEdit::cbb1Change()
{
    if (!AttributesOn)
        return;
    bool ok = false;
    // The box is editable, so the text can be anything. " 14 " is accepted as 14, while "12.5",
    // "0" and empty text bring up the message and leave the formatting alone.
    const int size = cbb1->currentText().trimmed().toInt(&ok);
    if (!ok || size <= 0) {
        glimora::ShowMessageBox(this, QStringLiteral("'%1' is not a valid integer value").arg(cbb1->currentText()),
                                glimora::ResString(rs::SError), QMessageBox::Ok, QMessageBox::Critical);
        return;
    }
    QTextCharFormat f;
    f.setFontPointSize(size);
    MergeFormat(f);
}

void TTextEdit::cbb2Change(int index)
{
    if (index < 0)
        return;
    QTextBlockFormat f;
    if (index == 0) {
        f.setLineHeight(100, QTextBlockFormat::SingleHeight);
    } else {
        bool ok = false;
        const int value = cbb2->itemText(index).toInt(&ok);
        if (!ok)
            return;
        // A minimum, not a fixed height: with 40 chosen, lines lower than 40 are spread to it and
        // taller ones keep their own height.
        f.setLineHeight(value, QTextBlockFormat::MinimumHeight);
    }
    // Line height is set for the whole document, whatever is selected. The editor's own caret and
    // selection stay put because a separate cursor is used.
    QTextCursor all(redt1->document());
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(f);
}

void TTextEdit::btn1Click()
{
    QString file;
    if (!m_host->ChooseOpenFile(kRtfFilter, file))
        return;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        glimora::ShowMessageBox(this, QStringLiteral("Cannot open file \"%1\". %2").arg(file, f.errorString()),
                                glimora::ResString(rs::SError), QMessageBox::Ok, QMessageBox::Critical);
        return;
    }
    // A buffer of the file's own size: reading up to the bound would take the whole bound at once.
    const QByteArray bytes = f.read(std::min<qint64>(f.size(), glimora::kRtfMaxInput) + 1);
    // A file over kRtfMaxInput arrives with one byte more than the limit, which keeps it
    // distinguishable from one that fits exactly. A file of 100 bytes is asked for 101 and yields
    // 100.
    TRichDocument rich;
    if (!glimora::ReadRtf(bytes, rich))
        rich = glimora::PlainRichDocument(glimora::DecodeTextFile(bytes));
    glimora::RichToTextDocument(rich, *redt1->document(), WinColorToColor32(TextColor()));
    // All loaded text takes the current text colour, replacing the colours the file brought along.
    QTextCursor all(redt1->document());
    all.select(QTextCursor::Document);
    QTextCharFormat colour;
    colour.setForeground(ToQColor(TextColor()));
    all.mergeCharFormat(colour);
}

void TTextEdit::btn2Click()
{
    QString file;
    // Saved as ".rtf", the extension the open dialog looks for.
    if (!m_host->ChooseSaveFile(kRtfFilter, QStringLiteral("rtf"), file))
        return;
    const QByteArray rtf =
        glimora::WriteRtf(glimora::TextDocumentToRich(*redt1->document(), WinColorToColor32(TextColor())));
    try {
        // Kept whole first: without the copy the file is not replaced.
        if (QFile::exists(file) && !m_backedUp.contains(file)) {
            // Done once for each path while this editor lives, so the copy keeps the content from
            // before the first overwrite and a second save does not replace it. If the copy fails,
            // the exception skips the write and the file stays as it was.
            if (!glimora::BackupFile(file, file + QStringLiteral(".bak")))
                throw EWriteError(QStringLiteral("Cannot keep file \"%1\"").arg(file + QStringLiteral(".bak")));
            // Recorded only after the copy succeeded, so a failed attempt is tried again at the
            // next save.
            m_backedUp.insert(file);
        }
        TMemoryStream out;
        out.Write(rtf.constData(), rtf.size());
        out.SaveToFile(file);
    } catch (const std::exception& e) {
        glimora::ShowMessageBox(this, QString::fromLocal8Bit(e.what()), glimora::ResString(rs::SError), QMessageBox::Ok,
                                QMessageBox::Critical);
    }
}

void TTextEdit::redt1MouseDown()
{
    // Off while the toolbar takes over the attributes at the caret; otherwise showing a colour
    // could recolour the selection.
    AttributesOn = false;
    const QTextCharFormat f = redt1->currentCharFormat();
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty())
        cbb3->setCurrentText(families.first());
    // Text without a colour of its own leaves the button at the last chosen colour.
    if (f.hasProperty(QTextFormat::ForegroundBrush))
        JvOfficeColorButton2->SetColor(ToWinColor(f.foreground().color()));
    // A format without a point size reports 0 and leaves the box as it is. Fractions are rounded:
    // 10.5 shows as 11.
    if (f.fontPointSize() > 0)
        cbb1->setCurrentText(QString::number(static_cast<int>(f.fontPointSize() + 0.5)));
    AttributesOn = true;
}

bool TTextEdit::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == redt1->viewport() && e->type() == QEvent::MouseButtonPress) {
        // Let the edit place the cursor first, then show the attributes found there.
        const bool handled = TCustomDlgFrm::eventFilter(watched, e);
        // The filter runs before the viewport gets the press, so a direct call would read the
        // format at the old caret. The queued call runs once the press has been delivered.
        QMetaObject::invokeMethod(this, [this] { redt1MouseDown(); }, Qt::QueuedConnection);
        return handled;
    }
    return TCustomDlgFrm::eventFilter(watched, e);
}
