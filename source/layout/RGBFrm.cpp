/*
 * Builds and runs the dialogs that edit a pin order, which is shown in three linked ways: a pin
 * count, a set of pin combos and a quick input text. Choosing in a combo rewrites the quick text,
 * typing a digit there refills the combos, and the count decides how many combos are enabled and
 * read. When saving, the quick text wins and the combos are read only if it is empty. TRGBFrm
 * stores through PinData alone, while TRGBExFrm writes to the frame's preset store and its
 * document.
 */
#include "RGBFrm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "Exceptions.h"
#include "LineChips.h"
#include "RGBPinData.h"
#include "ResourceStrings.h"
#include "UiText.h"

const QString TRGBPinForm::SBadName = QStringLiteral("名称不能为空, 也不能含有 , = [ ] 或换行");

namespace {

const QString SCaption = QStringLiteral("控制引脚设置");

// The list runs R1, G1, B1, W1, R2 and so on up to W8, with X last when asked for.
QStringList PinNames(bool withX)
{
    QStringList names;
    for (int pixel = 1; pixel <= 8; ++pixel)
        for (const char* c : {"R", "G", "B", "W"})
            names << QString::fromLatin1(c) + QString::number(pixel);
    if (withX)
        names << QStringLiteral("X");
    return names;
}

}  // namespace

TRGBPinForm::TRGBPinForm(bool withX, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(SCaption);
    auto* column = new QVBoxLayout(this);
    m_fields = new QGridLayout;
    column->addLayout(m_fields);

    edt1 = new QLineEdit(QStringLiteral("0"), this);
    edt1->setValidator(new QIntValidator(0, 999, edt1));
    AddRow(m_fields, 0, QStringLiteral("控制芯片引脚总位数  "), edt1);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setEditable(true);
    AddRow(m_fields, 1, QStringLiteral("名称  "), ComboBox1);

    auto* pins = new QGridLayout;
    const QStringList names = PinNames(withX);
    // FormCreate: the pins are the combos made after the name, in creation order.
    for (int i = 0; i < PinCount; ++i) {
        auto* cbb = new QComboBox(this);
        cbb->setObjectName(QStringLiteral("cbb%1").arg(i + 1));
        cbb->addItems(names);
        // Qt selects the first item when a combo is filled; -1 undoes that, so a pin nobody chose
        // adds nothing to the order.
        cbb->setCurrentIndex(-1);
        // Eight combos to a row: i = 9 lands in row 1, column 1.
        pins->addWidget(cbb, i / 8, i % 8);
        Pins.push_back(cbb);
        connect(cbb, &QComboBox::currentIndexChanged, this, [this] { cbb1Change(); });
    }
    column->addLayout(pins);

    edt2 = new QLineEdit(this);
    edt2->installEventFilter(this);
    auto* quick = new QGridLayout;
    AddRow(quick, 0, QStringLiteral("快捷输入   "), edt2);
    column->addLayout(quick);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btn1 = new QPushButton(QStringLiteral("保存"), this);
    btn2 = new QPushButton(QStringLiteral("删除"), this);
    btn3 = new QPushButton(QStringLiteral("取消"), this);
    for (QPushButton* b : {btn1, btn2, btn3}) {
        // Push buttons in a QDialog are auto-default, so Enter in a field could press one of them
        // without this.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    column->addLayout(buttons);
    connect(btn3, &QPushButton::clicked, this, &QDialog::reject);
    connect(edt1, &QLineEdit::textChanged, this, [this] { edt1Change(); });

    EnablePins(0);
    // Until this point cbb1Change returns at once, which keeps it away from edt2 before that field
    // exists.
    m_pinHandler = true;
}

void TRGBPinForm::AddRow(QGridLayout* grid, int row, const QString& caption, QWidget* field)
{
    grid->addWidget(new QLabel(caption, this), row, 0);
    grid->addWidget(field, row, 1);
}

QString TRGBPinForm::BadNameText()
{
    // Looked up by name: the text holds "=", which a key of the language files cannot.
    return glimora::UiTextOfKey(QStringLiteral("TRGBPinForm.SBadName"), SBadName);
}

void TRGBPinForm::Message(const QString& text)
{
    const QString caption = glimora::ResString(rs::SWarning);
    if (OnMessage)
        OnMessage(text, caption);
    else
        QMessageBox::warning(this, caption, text);
}

void TRGBPinForm::EnablePins(int n)
{
    // A count above PinCount enables all combos and 0 enables none. A disabled combo keeps its
    // choice, but ComposeOrder passes over it.
    for (int i = 0; i < PinCount; ++i)
        Pins[static_cast<size_t>(i)]->setEnabled(i < n);
}

bool TRGBPinForm::PinCountOf(int& n) const
{
    bool ok = false;
    // The validator still lets the field be empty, so callers must look at the result before they
    // use n.
    n = edt1->text().trimmed().toInt(&ok);
    return ok;
}

QString TRGBPinForm::ComposeOrder(int n) const
{
    QString order;
    // With n = 3 and the choices R1, G1 and B1 the result is R1G1B1; a blank combo adds an empty
    // text and leaves no gap.
    for (int i = 0; i < n && i < PinCount; ++i)
        order += Pins[static_cast<size_t>(i)]->currentText();
    return order;
}

void TRGBPinForm::ShowTokens(const QStringList& tokens, int count)
{
    for (int i = 0; i < count && i < tokens.size() && i < PinCount; ++i) {
        QComboBox* cbb = Pins[static_cast<size_t>(i)];
        // Without the blocker each combo set here would run cbb1Change and overwrite the quick
        // text from a half-filled set.
        const QSignalBlocker quiet(cbb);
        // findText returns -1 for a token that is not in the list, which leaves that combo blank.
        cbb->setCurrentIndex(cbb->findText(tokens.at(i)));
    }
}

void TRGBPinForm::edt1Change()
{
    int n = 0;
    // A count that cannot be read leaves the combos enabled as they were.
    if (PinCountOf(n))
        EnablePins(n);
}

void TRGBPinForm::cbb1Change()
{
    int n = 0;
    if (!m_pinHandler || !PinCountOf(n))
        return;
    const QString order = ComposeOrder(n);
    // An empty composition, for instance at count 0, does not wipe what was typed into the quick
    // input.
    if (!order.isEmpty()) {
        const QSignalBlocker quiet(edt2);
        edt2->setText(order);
    }
}

bool TRGBPinForm::edt2KeyPress(QChar key)
{
    const std::optional<QChar> c = TRGBPinData::FilterQuickKey(key);
    if (!c)
        return false;
    if (c->unicode() < 32)
        return true;  // editing keys keep their usual meaning
    // The character inserted is the one the filter returned, which need not be the key that was
    // pressed.
    edt2->insert(QString(*c));
    // A digit completes a name such as R1, so the combos wait after the R and are refilled after
    // the 1.
    if (c->isDigit()) {
        // Without a pin count there is nothing to fill; the key itself stays typed.
        int n = 0;
        if (PinCountOf(n))
            ShowTokens(TRGBPinData::SplitOrder(edt2->text()), n);
    }
    return true;
}

bool TRGBPinForm::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == edt2 && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Returning false lets these keys through to the field and the dialog, so editing, moving
        // the cursor and closing work as usual.
        if (k->matches(QKeySequence::Copy) || k->matches(QKeySequence::Paste) || k->matches(QKeySequence::Cut) ||
            k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Left || k->key() == Qt::Key_Right ||
            k->key() == Qt::Key_Home || k->key() == Qt::Key_End || k->key() == Qt::Key_Delete ||
            k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab || k->key() == Qt::Key_Return ||
            k->key() == Qt::Key_Enter || k->key() == Qt::Key_Escape)
            return false;
        const QString text = k->text();
        if (text.size() == 1)
            edt2KeyPress(text.at(0));
        // The event ends here because edt2KeyPress has already inserted an accepted character;
        // passing it on would let the field type it again.
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

QString TRGBPinForm::OrderToSave() const
{
    if (!edt2->text().isEmpty())
        return edt2->text();
    int n = 0;
    return PinCountOf(n) ? ComposeOrder(n) : QString();
}

// ---------------------------------------------------------------------------------------------

TRGBFrm::TRGBFrm(QWidget* parent) : TRGBPinForm(false, parent)
{
    // The activated signal comes only from a choice by the user, so LoadOrderNames calls
    // ComboBox1Change itself after setting the index.
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    connect(btn1, &QPushButton::clicked, this, [this] { btn1Click(); });
    connect(btn2, &QPushButton::clicked, this, [this] { btn2Click(); });
}

void TRGBFrm::LoadOrderNames()
{
    ComboBox1->clear();
    if (!PinData)
        return;
    ComboBox1->addItems(PinData->Names);
    if (ComboBox1->count() > 0) {
        ComboBox1->setCurrentIndex(0);
        ComboBox1Change();
    }
}

void TRGBFrm::ComboBox1Change()
{
    if (!PinData)
        return;
    QString order;
    PinData->GetPreset(ComboBox1->currentText(), order);
    edt2->setText(order);
    // The combos are matched with case, so the tokens come from the upper-cased order while the
    // quick text keeps the stored spelling.
    const QStringList tokens = TRGBPinData::SplitOrder(order.toUpper());
    // Setting the count enables the matching combos through edt1Change: three tokens give 3 and
    // the first three combos.
    edt1->setText(QString::number(tokens.size()));
    ShowTokens(tokens, static_cast<int>(tokens.size()));
}

void TRGBFrm::btn1Click()
{
    if (!PinData)
        return;
    if (!TRGBPinData::IsValidPresetName(ComboBox1->currentText())) {
        Message(BadNameText());
        return;
    }
    PinData->SetPreset(ComboBox1->currentText(), OrderToSave());
    if (OnNamesChanged)
        OnNamesChanged(PinData->Names);
    // The name is taken before LoadOrderNames clears the combo, which would lose it.
    const QString name = ComboBox1->currentText();
    LoadOrderNames();
    ComboBox1->setCurrentIndex(ComboBox1->findText(name));
}

void TRGBFrm::btn2Click()
{
    if (!PinData)
        return;
    PinData->DeletePreset(ComboBox1->currentText());
    if (OnNamesChanged)
        OnNamesChanged(PinData->Names);
    LoadOrderNames();
}

// ---------------------------------------------------------------------------------------------

TRGBExFrm::TRGBExFrm(QWidget* parent) : TRGBPinForm(true, parent)
{
    edt3 = new QLineEdit(QStringLiteral("1"), this);
    edt3->setValidator(new QIntValidator(0, 65535, edt3));
    AddRow(m_fields, 2, QStringLiteral("像素个数     "), edt3);
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    connect(btn1, &QPushButton::clicked, this, [this] { btn1Click(); });
    connect(btn2, &QPushButton::clicked, this, [this] { btn2Click(); });
}

void TRGBExFrm::PrepareShow()
{
    LoadNames();
    ComboBox1Change();
}

void TRGBExFrm::LoadNames()
{
    ComboBox1->clear();
    const QStringList names = Frame ? Frame->FDocument->RGBDatas.GetNames() : QStringList();
    // ComboBox1Change returns early when it finds no entry, so an empty list has to reset the
    // fields here.
    if (names.isEmpty()) {
        ComboBox1->setEditText(QString());
        edt1->setText(QStringLiteral("0"));
        edt3->setText(QStringLiteral("0"));
        edt2->clear();
        return;
    }
    ComboBox1->addItems(names);
    ComboBox1->setCurrentIndex(0);
}

void TRGBExFrm::ComboBox1Change()
{
    const TRGBData* entry = Frame ? Frame->FDocument->RGBDatas.Find(ComboBox1->currentText()) : nullptr;
    if (!entry)
        return;
    edt2->setText(entry->Order);
    const QStringList tokens = TRGBPinData::SplitOrder(entry->Order.toUpper());
    edt1->setText(QString::number(tokens.size()));
    ShowTokens(tokens, static_cast<int>(tokens.size()));
    {
        // The token count set above has enabled one combo per token; edt1 now shows ByteCount
        // instead, and the blocker keeps that number from changing which combos are enabled.
        const QSignalBlocker quiet(edt1);
        edt1->setText(QString::number(entry->ByteCount()));
    }
    edt3->setText(QString::number(entry->PixelCount));
}

void TRGBExFrm::btn1Click()
{
    if (!Frame)
        return;
    const QString name = ComboBox1->currentText();
    const QString order = OrderToSave();
    // Everything is checked before anything is stored, so a refused entry leaves neither the
    // settings nor the layout half-changed.
    bool ok = false;
    const int pixels = edt3->text().trimmed().toInt(&ok);
    if (!TRGBPinData::IsValidPresetName(name)) {
        Message(BadNameText());
        return;
    }
    if (!ok) {
        Message(QStringLiteral("'%1' is not a valid integer value").arg(edt3->text()));
        return;
    }
    // The conversion serves only as a check: the bytes are dropped, and an order that cannot be
    // converted is refused with the exception's own text.
    try {
        std::vector<uint8_t> pins;
        TRGBPinData::BuildPinBytes(order, pins);
    } catch (const EConvertError& e) {
        Message(QString::fromStdString(e.what()));
        return;
    }
    // The preset store may be absent; the layout entry is written either way.
    if (Frame->FPinData)
        Frame->FPinData->SetPreset(name, order);
    TLineChips(*Frame).AddChannelPattern(order, name, pixels);
    LoadNames();
    ComboBox1->setCurrentIndex(ComboBox1->findText(name));
}

void TRGBExFrm::btn2Click()
{
    if (!Frame)
        return;
    // The name is needed for both removals and has to be read before LoadNames clears the combo.
    const QString name = ComboBox1->currentText();
    if (Frame->FPinData)
        Frame->FPinData->DeletePreset(name);
    Frame->FDocument->RGBDatas.Remove(name);
    LoadNames();
}

TRGBExFrm* ShowRGBExDialog(TLineFrame& frame, QWidget* parent, bool modal)
{
    // One dialog for the window, kept between openings.
    TRGBExFrm* dialog = parent ? parent->findChild<TRGBExFrm*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!dialog)
        dialog = new TRGBExFrm(parent);
    // Both pointers are renewed at each opening, before PrepareShow reads Frame. The dialog does
    // not own the frame, which must therefore stay alive while the dialog is in use, also after a
    // non-modal show has returned.
    dialog->Frame = &frame;
    dialog->PinData = frame.FPinData.get();
    dialog->PrepareShow();
    if (modal)
        dialog->exec();
    else
        dialog->show();
    return dialog;
}
