/*
 * Checks how a file is cut into packets and repeated over devices, ports and receivers, first on
 * the sender itself and then through its page. A loopback peer collects the packets, and the waits
 * go to the fake UI's clock, so long delays can be checked to the millisecond. Start packets
 * addressed to all receivers go out before the data packets, which carry the receiver ids asked
 * for.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "DataSendUnit.h"
#include "LarchPage.h"
#include "SetupFakes.h"
#include "TestSupport.h"
#include "UserFile.h"

namespace {
QString WriteBin(const TempHome& home, const char* name, int size)
{
    QByteArray data(size, '\0');
    // Values run from 1 to 251, so file data cannot be mistaken for the 0 or 0xFF that pads a
    // block. As 251 does not divide 256, neighbouring blocks differ.
    for (int i = 0; i < size; ++i)
        data[i] = static_cast<char>(i % 251 + 1);
    glimora::WriteWholeFile(home.File(name), data);
    return home.File(name);
}

// Each packet as (command, receiver, offset, device, port).
std::tuple<int, int, int, int, int> Head(const std::vector<uint8_t>& p)
{
    // The receiver and the offset are big-endian: bytes 0x7F, 0xFF give receiver 0x7FFF, and bytes
    // 0, 1, 0 give offset 256.
    return {p[0], p[1] << 8 | p[2], p[5] << 16 | p[6] << 8 | p[7], p[8], p[9]};
}
}  // namespace

// The file packets' bytes are the Larch family's (tests/output/families/larch).
TEST(DataLarch, ErasingIsItsPercentOfTheWholeSend)
{
    EXPECT_EQ(TDataLarchConvert::EraseShare(5000, 1000, 50, 5000), 7);
}

class DataLarchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sender.RemotePort = larch.Port;
        sender.OnProgress = [this](int p) { progress.push_back(p); };
        ui.OnSleep = [this] { sleeps.push_back(ui.Now); };
    }
    TempHome home;
    LoopbackPeer larch;
    FakeSetupUI ui;
    // Initialised from ui, so it must stay declared after it.
    TDataLarchConvert sender{ui};
    std::vector<int> progress;
    std::vector<int64_t> sleeps;
};

TEST_F(DataLarchTest, AFileGoesInPaddedBlocksWithSectorAndBlockWaits)
{
    sender.FileName = WriteBin(home, "fw.bin", 600);
    sender.EraseTime = 120;
    sender.BlockDelay = 20;
    sender.SectorDelay = 1000;
    ASSERT_TRUE(sender.SendFile(0, 1, larch::AllReceivers, 0, 1, 0));
    const auto packets = larch.ReceiveAll();
    ASSERT_EQ(packets.size(), 4u);
    EXPECT_EQ(Head(packets[0]), std::make_tuple(0x35, 0x7FFF, 0, 0, 0));
    EXPECT_EQ(Head(packets[1]), std::make_tuple(0x34, 0x7FFF, 0, 0, 0));
    EXPECT_EQ(Head(packets[2]), std::make_tuple(0x34, 0x7FFF, 256, 0, 0));
    EXPECT_EQ(Head(packets[3]), std::make_tuple(0x34, 0x7FFF, 512, 0, 0));
    for (const auto& p : packets)
        ASSERT_EQ(p.size(), 782u);
    // The third block holds 600 - 512 = 88 file bytes after a 14-byte header, so file byte 599,
    // worth 98, is at 14 + 87.
    EXPECT_EQ(packets[3][14 + 87], static_cast<uint8_t>(599 % 251 + 1));
    EXPECT_EQ(packets[3][14 + 88], 0);  // padded with the fill byte
    // Erase 120 ms (two 50 ms slices and 20), then 1000 after the first block, 20 after the others.
    EXPECT_EQ(ui.Now, 120 + 1000 + 20 + 20);
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), sender.Progress());
}

TEST_F(DataLarchTest, RangesOfDevicesPortsAndReceivers)
{
    sender.FileName = WriteBin(home, "t.bin", 10);
    sender.EraseTime = 0;
    sender.StartCommand = 0x36;
    sender.DataCommand = 0x40;
    sender.FillByte = 0xFF;
    // Receivers 5..7 on the page are ids 4, 5, 6; two devices, two ports.
    ASSERT_TRUE(sender.SendFile(2, 2, 3, 4, 2, 1));
    const auto packets = larch.ReceiveAll();
    // Four start packets, one per device and port, then the one block for each device, port and
    // receiver: 2 * 2 * 3 = 12. Receivers change fastest: packets 4 and 6 share device 2 and port
    // 1.
    ASSERT_EQ(packets.size(), 4u + 2 * 2 * 3);
    EXPECT_EQ(Head(packets[0]), std::make_tuple(0x36, 0x7FFF, 0, 2, 1));
    EXPECT_EQ(Head(packets[3]), std::make_tuple(0x36, 0x7FFF, 0, 3, 2));
    EXPECT_EQ(Head(packets[4]), std::make_tuple(0x40, 4, 0, 2, 1));
    EXPECT_EQ(Head(packets[6]), std::make_tuple(0x40, 6, 0, 2, 1));
    EXPECT_EQ(Head(packets[15]), std::make_tuple(0x40, 6, 0, 3, 2));
    // The file has 10 bytes, so this is the first byte of padding.
    EXPECT_EQ(packets[4][14 + 10], 0xFF);

    // Device count 255: the one number 255.
    ASSERT_TRUE(sender.SendFile(0, 255, 1, 0, 1, 0));
    auto all = larch.ReceiveAll();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(std::get<3>(Head(all[1])), 255);
    // Device count 256 reaches every number instead of wrapping to none.
    ASSERT_TRUE(sender.SendFile(0, 256, 1, 0, 1, 0));
    EXPECT_EQ(larch.ReceiveAll().size(), 2u * 256);
    // Receiver ids stop below 0x7FFF.
    ASSERT_TRUE(sender.SendFile(0, 1, 10, 0x7FFD, 1, 0));
    all = larch.ReceiveAll();
    // Ten receivers from 0x7FFD on are asked for, but only 0x7FFD and 0x7FFE get the block.
    ASSERT_EQ(all.size(), 1u + 2);
    EXPECT_EQ(std::get<1>(Head(all[2])), 0x7FFE);
}

TEST_F(DataLarchTest, PreStartStopAndFailures)
{
    sender.FileName = WriteBin(home, "fw.bin", 600);
    sender.EraseTime = 0;
    sender.PreStart = true;
    // The stop comes with the first sleep and does not count as a failure: SendFile returns true
    // with just the first of three blocks sent.
    ui.OnSleep = [this] { sender.Stop = true; };
    ASSERT_TRUE(sender.SendFile(0, 1, 0x7FFF, 0, 1, 0));
    const auto packets = larch.ReceiveAll();
    ASSERT_EQ(packets.size(), 1u + 10 + 1);  // announce, ten start rounds, the first block
    EXPECT_EQ(packets[0][0], 0x36);
    EXPECT_EQ(packets[1][0], 0x35);
    EXPECT_EQ(packets[11][0], 0x34);

    sender.FileName = home.File("missing.bin");
    EXPECT_FALSE(sender.SendFile(0, 1, 0x7FFF, 0, 1, 0));
    EXPECT_TRUE(larch.ReceiveAll().empty());
}

TEST(LarchPage, ThePageSendsWithItsRangesAndReportsTheOutcome)
{
    TempHome home;
    LoopbackPeer larch;
    FakeSetupUI ui;
    TLarchPage page(ui, nullptr);
    page.Port = larch.Port;
    page.spnTime1->setValue(1);
    page.spnTime3->setValue(1);
    page.chkAllReceivers->setChecked(false);
    // The page counts receivers from 1 and the packets from 0, so 5 here is id 4 in the packet.
    page.spnReceiver->setValue(5);
    page.spnReceiverCount->setValue(3);
    page.edtTable->setText(WriteBin(home, "table.bin", 10));
    page.SendClick(true);
    auto packets = larch.ReceiveAll();
    ASSERT_EQ(packets.size(), 1u + 3);
    EXPECT_EQ(Head(packets[1]), std::make_tuple(0x40, 4, 0, 0, 0));
    ASSERT_EQ(ui.Boxes.size(), 1u);
    EXPECT_EQ(ui.Boxes[0].first, "发送成功");
    EXPECT_TRUE(page.btnSendTable->isEnabled());
    EXPECT_FALSE(page.Sending());

    // A file that cannot be read ends in the failure box. Boxes still holds the one from the first
    // send, hence two.
    page.edtFile->setText(home.File("missing.bin"));
    page.chkAllPorts->setChecked(true);
    page.SendClick(false);
    ASSERT_EQ(ui.Boxes.size(), 2u);
    EXPECT_EQ(ui.Boxes[1].first, "发送失败");
}
