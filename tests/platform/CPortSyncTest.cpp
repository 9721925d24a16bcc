// The serial port layer over a pseudo-terminal: opening by device path, the two open errors the
// messages are chosen by, whole writes, reads that gather a reply, and a write the line does not
// take in time.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "CPortSync.h"
#include "PtyPair.h"
#include "TestSupport.h"

TEST(CPortSync, OpenErrorsNameTheCause)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    QTemporaryDir dir;
    struct Case {
        const char* what;
        QString name;
        int32_t error;
    } cases[] = {
        {"missing device", dir.filePath("ttyUSB9"), SerialNoPortError},
        {"Windows name", QStringLiteral("COM99"), SerialNoPortError},
        {"no name", QString(), SerialNoPortError},
    };
    for (const Case& c : cases) {
        TComPortSync port(57600);
        port.SetPortName(c.name);
        EXPECT_FALSE(port.Open()) << c.what;
        EXPECT_FALSE(port.IsOpen()) << c.what;
        EXPECT_EQ(port.LastError(), c.error) << c.what;
        port.ClearLastError();
        EXPECT_EQ(port.LastError(), 0);
    }

    // A port another program holds is in use; once it lets go, it opens.
    TComPortSync first(57600), second(57600);
    first.SetPortName(pty.SlavePath());
    second.SetPortName(pty.SlavePath());
    ASSERT_TRUE(first.Open());
    EXPECT_FALSE(second.Open());
    EXPECT_EQ(second.LastError(), SerialInUseError);
    first.Close();
    EXPECT_TRUE(second.Open());
    EXPECT_EQ(second.LastError(), 0);
}

TEST(CPortSync, PortNamesMeanDevices)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/dev/ttyUSB0", "/dev/ttyUSB0"}, {" /dev/pts/7 ", "/dev/pts/7"}, {"COM1", "/dev/ttyS0"},
        {" com3", "/dev/ttyS2"},          {"Com 12", "/dev/ttyS11"},     {"com0", "com0"},
        {"com", "com"},                   {"com3x", "com3x"},            {"com-2", "com-2"},
        {"ttyUSB1", "ttyUSB1"},           {"", ""},
    };
    for (const auto& [name, device] : cases)
        EXPECT_EQ(SerialDeviceName(QString::fromUtf8(name)), QString::fromUtf8(device)) << name;
}

TEST(CPortSync, WritesWholeAndReadsAReply)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    TComPortSync port(115200);
    port.SetPortName(pty.SlavePath());
    EXPECT_FALSE(port.WriteSync(HexBytes("01"), 100));  // closed
    EXPECT_TRUE(port.Read(16, 0).isEmpty());
    ASSERT_TRUE(port.Open());

    const std::vector<uint8_t> frame = HexBytes("71 78 6A 01 00 02 EE EE 00");
    ASSERT_TRUE(port.WriteSync(frame, port.WriteTimeoutFor(frame.size())));
    EXPECT_EQ(pty.TakeAtLeast(frame.size()), frame);

    pty.Write("\r\n+CCLK: \"18/06/08\"\r\nOK\r\n");
    EXPECT_EQ(port.Read(1024, 200), QByteArray("\r\n+CCLK: \"18/06/08\"\r\nOK\r\n"));
    pty.Write("0123456789");
    EXPECT_EQ(port.Read(4, 200), QByteArray("0123"));  // no more than asked
    EXPECT_EQ(port.Read(100, 200), QByteArray("456789"));
    EXPECT_TRUE(port.Read(100, 30).isEmpty());  // silence
}

TEST(CPortSync, AWriteTheLineDoesNotTakeFails)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    TComPortSync port(57600);
    port.SetPortName(pty.SlavePath());
    ASSERT_TRUE(port.Open());
    // Nobody reads the other end: the line fills up and a write no longer goes out in time.
    const std::vector<uint8_t> block(4096, 0x55);
    bool failed = false;
    for (int i = 0; i < 256 && !failed; ++i)
        failed = !port.WriteSync(block, 50);
    EXPECT_TRUE(failed);
    // What was written before is on the line; the unfinished block is not queued for later.
    const size_t before = pty.Take().size();
    EXPECT_GT(before, 0u);
    EXPECT_TRUE(pty.TakeAtLeast(1, 100).empty());
    EXPECT_EQ(port.WriteTimeoutFor(1545), 2 * 268 + 200);  // 1545 bytes of 10 bits at 57600 baud
}
