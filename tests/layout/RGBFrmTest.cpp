/*
 * Drives the two pin dialogs through their widgets and checks what reaches the pin boxes, the
 * settings file and the document. Typed keys are filtered into an order text, the text fills the
 * pin boxes, and choosing a pin writes the text anew. Both dialogs work on one TRGBPinData, so a
 * name saved in one has to appear in the other. The layout dialog also puts an entry with pin
 * bytes and a pixel count into the document.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QKeyEvent>

#include "IniFiles.h"
#include "Line.h"
#include "RGBFrm.h"
#include "RGBPinData.h"
#include "TestSupport.h"

namespace {

QStringList PinTexts(const TRGBPinForm& f, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << f.Pins[static_cast<size_t>(i)]->currentText();
    return out;
}

// Keys as the keyboard gives them, through the dialog's own key handling.
void Type(QLineEdit* edit, const QString& text)
{
    // Each character is sent as its own key press, because setText would go round the key filter
    // under test. The key code is upper case, while the text keeps the case that was typed.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, QChar(c).toUpper().unicode(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
    }
}

}  // namespace

TEST(RGBFrm, QuickInputFillsThePinsAsTheDigitsArrive)
{
    TRGBExFrm dialog;
    EXPECT_EQ(dialog.Pins.size(), 24u);
    EXPECT_EQ(dialog.Pins[0]->count(), 33);  // R1 .. W8 and X
    EXPECT_FALSE(dialog.Pins[0]->isEnabled());
    // The number in edt1 decides how many pin boxes can be used: with 3, indexes 0 to 2 are
    // enabled and index 3 is not.
    dialog.edt1->setText(QStringLiteral("3"));
    EXPECT_TRUE(dialog.Pins[2]->isEnabled());
    EXPECT_FALSE(dialog.Pins[3]->isEnabled());

    dialog.show();
    Type(dialog.edt2, QStringLiteral("r1"));
    EXPECT_EQ(PinTexts(dialog, 3), (QStringList{"R1", "", ""}));
    // The blank becomes X and the g becomes G, but the boxes stay as they were until a digit
    // completes G1. Then X and G1 appear together, and the a and the minus are dropped.
    Type(dialog.edt2, QStringLiteral(" g"));
    EXPECT_EQ(PinTexts(dialog, 3), (QStringList{"R1", "", ""}));
    Type(dialog.edt2, QStringLiteral("1a-"));
    EXPECT_EQ(dialog.edt2->text(), QStringLiteral("R1XG1"));
    EXPECT_EQ(PinTexts(dialog, 3), (QStringList{"R1", "X", "G1"}));

    // Choosing a pin composes the order from the first pins.
    dialog.Pins[2]->setCurrentIndex(dialog.Pins[2]->findText(QStringLiteral("B1")));
    EXPECT_EQ(dialog.edt2->text(), QStringLiteral("R1XB1"));
    EXPECT_EQ(dialog.ComposeOrder(3), QStringLiteral("R1XB1"));

    // The shell's dialog has no "X".
    TRGBFrm plain;
    // Four letters with eight pins each make 32 items; the X of the other dialog is the 33rd.
    EXPECT_EQ(plain.Pins[0]->count(), 32);
    EXPECT_EQ(plain.Pins[0]->itemText(31), QStringLiteral("W8"));
}

TEST(RGBFrm, OneStoreForBothDialogs)
{
    TempHome home;
    TIniFile ini(home.File(QStringLiteral("Tessivox.ini")));
    auto store = std::make_shared<TRGBPinData>();
    store->SettingsFile = &ini;
    TLineFrame frame;
    // The frame shares ownership of the store, while the shell dialog gets a plain pointer, so the
    // store has to outlive the dialog.
    frame.FPinData = store;

    TRGBFrm shell;
    shell.PinData = store.get();
    QStringList offered;
    shell.OnNamesChanged = [&](const QStringList& names) { offered = names; };
    shell.PrepareShow();
    shell.ComboBox1->setEditText(QStringLiteral("Strip"));
    shell.edt2->setText(QStringLiteral("G1R1B1"));
    shell.btn1->click();
    EXPECT_EQ(offered, QStringList{"Strip"});

    // The caller owns the returned dialog and deletes it at the end of the test. Until then it
    // stays in use, to show that it follows later changes.
    TRGBExFrm* layout = ShowRGBExDialog(frame, nullptr, false);
    EXPECT_TRUE(layout->ComboBox1->currentText().isEmpty());
    EXPECT_EQ(layout->edt1->text(), QStringLiteral("0"));
    layout->ComboBox1->setEditText(QStringLiteral("Lamp"));
    layout->edt1->setText(QStringLiteral("4"));
    layout->edt2->setText(QStringLiteral("R1XG1B1"));
    layout->edt3->setText(QStringLiteral("2"));
    layout->btn1->click();
    const TRGBData* entry = frame.FDocument->RGBDatas.Find(QStringLiteral("Lamp"));
    ASSERT_NE(entry, nullptr);
    // R1, G1 and B1 become 0, 1 and 2, and the X, a place without a channel, becomes 255.
    EXPECT_EQ(entry->PinBytes, (std::vector<uint8_t>{0, 255, 1, 2}));
    EXPECT_EQ(entry->PixelCount, 2);
    // Neither save dropped the other's name.
    EXPECT_EQ(ini.ReadString("RGB", "Name", ""), QStringLiteral("Strip,Lamp,"));
    // The shell's list is read from the shared store when the dialog is prepared, which is how
    // Lamp gets into it.
    shell.PrepareShow();
    EXPECT_EQ(shell.ComboBox1->count(), 2);

    // Choosing the entry again shows it: the pin map's length in edt1.
    layout->PrepareShow();
    EXPECT_EQ(layout->ComboBox1->currentText(), QStringLiteral("Lamp"));
    EXPECT_EQ(layout->edt2->text(), QStringLiteral("R1XG1B1"));
    EXPECT_EQ(layout->edt1->text(), QStringLiteral("4"));
    EXPECT_EQ(layout->edt3->text(), QStringLiteral("2"));
    EXPECT_EQ(PinTexts(*layout, 4), (QStringList{"R1", "X", "G1", "B1"}));

    // Saving an existing name leaves the document's entry as it was.
    layout->edt2->setText(QStringLiteral("B1G1R1"));
    layout->btn1->click();
    // From here the two places differ on purpose: the settings hold the new order, the document
    // still the first one.
    EXPECT_EQ(frame.FDocument->RGBDatas.Find(QStringLiteral("Lamp"))->Order, QStringLiteral("R1XG1B1"));
    EXPECT_EQ(ini.ReadString("RGB", "Lamp", ""), QStringLiteral("B1G1R1"));

    // Refused names and pixel counts change nothing.
    QStringList messages;
    layout->OnMessage = [&](const QString& text, const QString&) { messages << text; };
    shell.OnMessage = layout->OnMessage;
    for (const char* bad : {"a,b", "a=b", "[x]", ""}) {
        layout->ComboBox1->setEditText(QString::fromUtf8(bad));
        layout->btn1->click();
        shell.ComboBox1->setEditText(QString::fromUtf8(bad));
        shell.btn1->click();
    }
    layout->ComboBox1->setEditText(QStringLiteral("Other"));
    layout->edt3->setText(QString());
    layout->btn1->click();
    // Four bad names in two dialogs give 8 messages, and the empty pixel count of Other gives the
    // ninth.
    EXPECT_EQ(messages.size(), 9);
    EXPECT_EQ(frame.FDocument->RGBDatas.Count(), 1);
    EXPECT_EQ(store->Names, (QStringList{"Strip", "Lamp"}));

    // Delete takes the name out of the settings and the entry out of the document.
    layout->ComboBox1->setEditText(QStringLiteral("Lamp"));
    layout->btn2->click();
    EXPECT_EQ(frame.FDocument->RGBDatas.Count(), 0);
    EXPECT_EQ(ini.ReadString("RGB", "Name", ""), QStringLiteral("Strip,"));
    // Strip is the one name left, so index 0 selects it. Deleting it has to announce the empty
    // list too, or the listener would go on offering Strip.
    shell.ComboBox1->setCurrentIndex(0);
    shell.btn2->click();
    EXPECT_TRUE(store->Names.isEmpty());
    EXPECT_TRUE(offered.isEmpty());
    delete layout;
}
