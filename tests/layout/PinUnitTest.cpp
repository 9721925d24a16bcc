/*
 * Checks the 224-byte pin file in two ways: through TPinFile, which converts between fields and
 * bytes, and through the TPinFrm dialog, which edits, saves and opens such files. LampFile holds
 * the reference bytes and Lamp the same content as fields, so reading, writing and the dialog are
 * all measured against one sample. The dialog's file questions and messages go through callbacks
 * that the test replaces, so no window has to be answered.
 */
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include "PinUnit.h"
#include "Streams.h"
#include "TestSupport.h"
#include "TextCodec.h"

namespace {

// "LAMP-3", 3 channels per chip, "自变" "有" with "1M", pins R1 G1 B1.
QByteArray LampFile()
{
    // Offsets: name 0 to 15, channels 16, flags 17, pin count 18, reserved 19 to 31, and the pin
    // map from 32. In the flags, bit 3 is the self-change switch and the low three bits are the
    // baud index: 0x0B is 8 + 3, so on and index 3.
    const std::vector<uint8_t> head = HexBytes(
        "4C 41 4D 50 2D 33 00 00 00 00 00 00 00 00 00 00 "  // name
        "03 0B 03 "                                          // channels, flags, pin count
        "00 00 00 00 00 00 00 00 00 00 00 00 00 "            // reserved
        "00 01 02");                                         // pins 0..2
    // The size is passed explicitly because the data contains zero bytes, at which a plain C
    // string would end.
    QByteArray bytes(reinterpret_cast<const char*>(head.data()), static_cast<qsizetype>(head.size()));
    // 35 bytes are set above, and 189 more fill the map up to 224. 0xFF means that no channel is
    // assigned.
    bytes.append(189, '\xFF');
    return bytes;
}

TPinFile Lamp()
{
    TPinFile p;
    p.Name = QStringLiteral("LAMP-3");
    p.ChannelsPerChip = 3;
    p.SelfChange = true;
    p.Baud = 3;
    p.PinCount = 3;
    p.Map[0] = 0;
    p.Map[1] = 1;
    p.Map[2] = 2;
    return p;
}

}  // namespace

TEST(PinFile, WrittenAndReadByteExact)
{
    const QByteArray fixture = LampFile();
    ASSERT_EQ(fixture.size(), 224);
    // Compared as spaced hex, so a failure shows readable bytes.
    EXPECT_EQ(Lamp().Write().toHex(' '), fixture.toHex(' '));

    const TPinFile back = TPinFile::Read(fixture);
    EXPECT_EQ(back.Name, QStringLiteral("LAMP-3"));
    EXPECT_EQ(back.ChannelsPerChip, 3);
    EXPECT_TRUE(back.SelfChange);
    EXPECT_EQ(back.Baud, 3);
    EXPECT_EQ(back.PinCount, 3);
    EXPECT_EQ(back.Map[2], 2);
    EXPECT_EQ(back.Map[3], TPinFile::NoChannel);
}

TEST(PinFile, NamesFlagsAndDamagedFiles)
{
    // Names: cut to 16 bytes of GBK text; exactly 16 read back whole.
    TPinFile p;
    // 19 letters, of which the first 16 fit, so the name ends at P.
    p.Name = QStringLiteral("ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(TPinFile::Read(p.Write()).Name, QStringLiteral("ABCDEFGHIJKLMNOP"));
    // Eight characters of two bytes each fill the field completely, leaving no zero byte to mark
    // the end; the reader has to stop at 16 by itself.
    p.Name = QStringLiteral("灯带一二三四五六");  // 16 bytes in GBK
    EXPECT_EQ(p.Write().left(16), glimora::UnicodeToGbk(p.Name));
    EXPECT_EQ(TPinFile::Read(p.Write()).Name, p.Name);

    const struct {
        uint8_t flags;
        bool selfChange;
        // A baud index of 7 is out of range and reads as 0, while the self-change bit is still
        // taken from the same byte.
        int baud;
    } flags[] = {{0x0B, true, 3}, {0x02, false, 2}, {0x0C, true, 4}, {0x07, false, 0}, {0xFF, true, 0}};
    for (const auto& c : flags) {
        QByteArray bytes = LampFile();
        bytes[17] = static_cast<char>(c.flags);
        const TPinFile r = TPinFile::Read(bytes);
        EXPECT_EQ(r.SelfChange, c.selfChange) << int(c.flags);
        EXPECT_EQ(r.Baud, c.baud) << int(c.flags);
    }

    // A count above the 64 pins is cut; a byte past the 192 channel names is no channel; a short
    // file's missing bytes are 0xFF.
    QByteArray bytes = LampFile();
    bytes[18] = static_cast<char>(200);
    // Offset 33 is pin 1 and offset 34 is pin 2. Channels run from 0 to 191, so 192 is the first
    // invalid value and 191 the last valid one.
    bytes[33] = static_cast<char>(192);
    bytes[34] = static_cast<char>(191);
    TPinFile r = TPinFile::Read(bytes);
    EXPECT_EQ(r.PinCount, 64);
    EXPECT_EQ(r.Map[1], TPinFile::NoChannel);
    EXPECT_EQ(r.Map[2], 191);
    EXPECT_EQ(r.Write().at(18), 64);
    // 33 bytes end just after the entry of pin 0, so pin 1 is the first one missing.
    r = TPinFile::Read(LampFile().left(33));
    EXPECT_EQ(r.Map[0], 0);
    EXPECT_EQ(r.Map[1], TPinFile::NoChannel);
    // An empty file gives no pins at all. Filling it with 0xFF would give a count of 255, cut to
    // 64.
    r = TPinFile::Read(QByteArray());
    EXPECT_EQ(r.PinCount, 0);
    EXPECT_TRUE(r.Name.isEmpty());

    // Pins from the count on are written as 0xFF whatever they hold.
    p = Lamp();
    p.Map[3] = 7;
    // Offset 35 is 32 + 3, the entry of pin 3, the first one beyond the count of 3.
    EXPECT_EQ(static_cast<uint8_t>(p.Write().at(35)), 0xFF);
}

TEST(PinFrm, EditsSavesAndOpensPinFiles)
{
    TempHome home;
    TPinFrm dialog;
    EXPECT_FALSE(dialog.Pins[0]->isEnabled());
    EXPECT_EQ(dialog.Pins[0]->count(), 192);
    // Entries run R, G, B for each chip: 191 = 63 * 3 + 2, the third colour of chip 64.
    EXPECT_EQ(dialog.Pins[0]->itemText(191), QStringLiteral("B64"));

    // Changing the text is enough to enable the first three selectors; no further confirmation is
    // needed.
    dialog.PinCountEdit->setText(QStringLiteral("3"));
    EXPECT_TRUE(dialog.Pins[2]->isEnabled());
    EXPECT_FALSE(dialog.Pins[3]->isEnabled());
    dialog.NameEdit->setText(QStringLiteral("LAMP-3"));
    dialog.ChannelsEdit->setText(QStringLiteral("3"));
    // Button ids equal the baud index in the file. The self-change choice is left as the dialog
    // starts, and the flags byte compared below expects it to be on.
    dialog.BaudGroup->button(3)->setChecked(true);
    for (int i = 0; i < 3; ++i)
        dialog.Pins[static_cast<size_t>(i)]->setCurrentIndex(i);
    EXPECT_EQ(dialog.SummaryEdit->text(), QStringLiteral("R1G1B1"));

    TMemoryStream stream;
    dialog.WritePinFile(stream);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(stream.Memory()), 224).toHex(' '), LampFile().toHex(' '));

    const QString file = home.File(QStringLiteral("lamp.pin"));
    dialog.AskSaveFile = [&] { return file; };
    dialog.SaveButton->click();
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), LampFile());

    // A count above 64 enables all 64 selectors.
    dialog.PinCountEdit->setText(QStringLiteral("80"));
    EXPECT_TRUE(dialog.Pins[63]->isEnabled());

    TPinFrm other;
    QByteArray odd = LampFile();
    odd[17] = 0x02;  // "无", "750K"
    QFile f(home.File(QStringLiteral("odd.pin")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(odd);
    // Closing flushes the bytes to disk before the dialog opens the file under the same name.
    f.close();
    other.AskOpenFile = [&] { return f.fileName(); };
    other.OpenButton->click();
    EXPECT_EQ(other.NameEdit->text(), QStringLiteral("LAMP-3"));
    // Bit 3 is clear in 0x02, which selects the button with id 1; the remaining 2 is the baud
    // index.
    EXPECT_EQ(other.SelfChangeGroup->checkedId(), 1);
    EXPECT_EQ(other.BaudGroup->checkedId(), 2);
    EXPECT_EQ(other.PinCountEdit->text(), QStringLiteral("3"));
    EXPECT_EQ(other.ChannelsEdit->text(), QStringLiteral("3"));
    EXPECT_TRUE(other.Pins[2]->isEnabled());
    EXPECT_FALSE(other.Pins[3]->isEnabled());
    EXPECT_EQ(other.Pins[1]->currentText(), QStringLiteral("G1"));
    // A pin without a channel shows no entry at all, not the first one in the list.
    EXPECT_EQ(other.Pins[3]->currentIndex(), -1);
    EXPECT_EQ(other.SummaryEdit->text(), QStringLiteral("R1G1B1"));

    // A file that is not there is reported and changes nothing.
    QString message;
    other.OnMessage = [&](const QString& text, const QString&) { message = text; };
    other.AskOpenFile = [&] { return home.File(QStringLiteral("missing.pin")); };
    other.OpenButton->click();
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(other.NameEdit->text(), QStringLiteral("LAMP-3"));
}
