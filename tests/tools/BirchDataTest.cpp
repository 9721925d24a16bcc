/*
 * Checks page block counts, the marker in page two, the size limit of DAT files, and reading and
 * writing a controller over loopback UDP. The read tests need no second thread: the reader sends a
 * request and sleeps on the fake UI's clock, the sleep hook lets FakeBirch take what has arrived,
 * and its replies go to the reader's reply port. Reply bytes are computed from the request, so a
 * block that lands in the wrong place shows.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "BirchData.h"
#include "SetupFakes.h"
#include "TestSupport.h"

// The request and mode packets are the family's (tests/output/families/birch).
TEST(BirchData, PagesAreReadInTheirBlockCounts)
{
    EXPECT_EQ(ReadBlockCount(1), 96);
    EXPECT_EQ(ReadBlockCount(2), 1);
}

TEST(BirchData, PageTwoGetsItsMarker)
{
    QByteArray page(256, '\0');
    for (int i = 0; i < 256; ++i)
        page[i] = static_cast<char>(i);
    // Four marker bytes go in front and the old content moves up by four, so its last four bytes
    // fall off and byte 255 now holds the old byte 251. An image of 300 bytes has to stay as it
    // was.
    FixPage2Image(page);
    EXPECT_EQ(HexString(reinterpret_cast<const uint8_t*>(page.constData()), 8), "31 01 00 00 00 01 02 03");
    EXPECT_EQ(static_cast<uint8_t>(page[255]), 251);
    QByteArray other(300, 'a');
    FixPage2Image(other);
    EXPECT_EQ(other, QByteArray(300, 'a'));
}

TEST(BirchData, DatFilesLargerThanAReadAreRefused)
{
    TempHome home;
    QByteArray image;
    QString error;
    // Exactly MaxImageBytes still loads and one byte more is refused. The image from this good
    // load is what the failed one must leave alone.
    ASSERT_TRUE(SaveDatFile(home.File("a.DAT"), QByteArray(birchdata::MaxImageBytes, 'z')));
    EXPECT_TRUE(LoadDatFile(home.File("a.DAT"), image, error));
    EXPECT_EQ(image.size(), static_cast<qsizetype>(birchdata::MaxImageBytes));
    QFile big(home.File("b.DAT"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(birchdata::MaxImageBytes + 1, 'z'));
    big.close();
    EXPECT_FALSE(LoadDatFile(home.File("b.DAT"), image, error));
    EXPECT_EQ(error, "文件格式错误");
    EXPECT_EQ(image.size(), static_cast<qsizetype>(birchdata::MaxImageBytes));  // kept
    EXPECT_FALSE(LoadDatFile(home.File("missing.DAT"), image, error));
}

namespace {
// A Birch controller on loopback: answers read requests in the sleeps of the virtual clock.
struct FakeBirch {
    LoopbackPeer Peer;
    uint16_t ReplyPort = 0;
    std::vector<std::vector<uint8_t>> Requests;
    // Whether to answer the n-th request (0-based); all by default.
    std::function<bool(size_t n, const std::vector<uint8_t>& request)> Answer;
    // Sent before each answer.
    std::vector<std::vector<uint8_t>> Noise;

    void Serve()
    {
        for (auto& r : Peer.ReceiveAll()) {
            // The request is recorded before Answer is asked, so its index is Requests.size() - 1
            // and unanswered requests count too.
            Requests.push_back(r);
            if (Answer && !Answer(Requests.size() - 1, r))
                continue;
            for (const auto& n : Noise)
                Peer.SendTo(ReplyPort, n);
            std::vector<uint8_t> reply(260, 0);
            reply[0] = 0x34;
            reply[3] = r[3];
            // For request byte 2 = 13 and block 1 the data begins at 13 * 16 + 1 = 209 and rises
            // by one per byte, wrapping at 256.
            for (int i = 0; i < 256; ++i)
                reply[4 + i] = static_cast<uint8_t>(r[2] * 16 + r[3] + i);
            Peer.SendTo(ReplyPort, reply);
        }
    }
};

uint8_t At(const QByteArray& a, qsizetype i) { return static_cast<uint8_t>(a[i]); }
}  // namespace

class BirchReadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        birch.ReplyPort = FreeUdpPort();
        endpoints.DevicePort = birch.Peer.Port;
        endpoints.ReplyPort = birch.ReplyPort;
        ui.OnSleep = [this] { birch.Serve(); };
    }
    FakeBirch birch;
    FakeSetupUI ui;
    TLineUdp udp;
    TBirchEndpoints endpoints;
};

TEST_F(BirchReadTest, AFullReadPlacesPageTwoThenTheBlocksOfPageOne)
{
    // Stray datagrams too short to be a reply arrive before every answer and are dropped.
    birch.Noise = {std::vector<uint8_t>(100, 0xEE), std::vector<uint8_t>(259, 0xEE)};
    TBirchDataReader reader(ui, udp, endpoints);
    QByteArray image;
    ASSERT_TRUE(reader.ReadAll("127.0.0.1", image));
    ASSERT_EQ(image.size(), 256 + 96 * 256);
    ASSERT_EQ(birch.Requests.size(), 97u);
    EXPECT_EQ(birch.Requests[0][2], 14);
    EXPECT_EQ(birch.Requests[1][2], 13);
    EXPECT_EQ(birch.Requests[96][3], 95);
    // After the four marker bytes comes the reply to request byte 14 and block 0, which starts at
    // 14 * 16 = 0xE0.
    EXPECT_EQ(HexString(reinterpret_cast<const uint8_t*>(image.constData()), 6), "31 01 00 00 E0 E1");
    for (int k : {0, 1, 50, 95}) {
        EXPECT_EQ(At(image, 256 + k * 256), static_cast<uint8_t>(13 * 16 + k)) << k;
        EXPECT_EQ(At(image, 256 + k * 256 + 255), static_cast<uint8_t>(13 * 16 + k + 255)) << k;
    }
}

TEST_F(BirchReadTest, AReplyLessReadStopsAfterTwoBadBlocks)
{
    birch.Answer = [](size_t, const std::vector<uint8_t>&) { return false; };
    TBirchDataReader reader(ui, udp, endpoints);
    QByteArray image;
    // A read without answers still returns true; the failure shows in BadBlocks and the empty
    // image.
    ASSERT_TRUE(reader.ReadPage("127.0.0.1", 1, image));
    EXPECT_EQ(birch.Requests.size(), 6u);  // three sends for each of two blocks
    EXPECT_EQ(reader.BadBlocks(), 2);
    EXPECT_TRUE(image.isEmpty());
    EXPECT_LE(ui.Now, 6 * (birchdata::ReplyWaitMs + 5));
}

TEST_F(BirchReadTest, AReplyOfAtLeastTheBlockSizeGivesItsBytesFourTo259)
{
    // Reply length -> whether the block is taken.
    const std::pair<size_t, bool> cases[] = {{0, false}, {4, false}, {259, false}, {260, true}, {261, true},
                                             {773, true}, {1400, true}};
    for (const auto& [size, taken] : cases) {
        std::vector<uint8_t> reply(size);
        for (size_t i = 0; i < size; ++i)
            reply[i] = static_cast<uint8_t>(i * 3 + 1);
        bool sent = false;
        // The hook sends its own reply to the first request and returns false, so Serve adds no
        // regular one. Later sends for the block stay unanswered.
        birch.Answer = [&](size_t, const std::vector<uint8_t>&) {
            if (!sent)
                birch.Peer.SendTo(birch.ReplyPort, reply);
            sent = true;
            return false;
        };
        birch.Requests.clear();
        TBirchDataReader reader(ui, udp, endpoints);
        QByteArray image;
        ASSERT_TRUE(reader.ReadPage("127.0.0.1", 2, image)) << size;
        if (!taken) {
            EXPECT_TRUE(image.isEmpty()) << size;
            EXPECT_EQ(reader.BadBlocks(), 1) << size;
            continue;
        }
        EXPECT_EQ(reader.BadBlocks(), 0) << size;
        ASSERT_EQ(image.size(), 256) << size;
        // Image byte 0 is reply byte 4, worth 4 * 3 + 1 = 13; image byte 255 is reply byte 259,
        // worth 778, which wraps to 10.
        for (int i : {0, 1, 128, 255})
            EXPECT_EQ(At(image, i), static_cast<uint8_t>((i + 4) * 3 + 1)) << size << " at " << i;
    }
}

TEST_F(BirchReadTest, AnswersAfterTheReadGoNowhere)
{
    {
        TBirchDataReader reader(ui, udp, endpoints);
        QByteArray image;
        ASSERT_TRUE(reader.ReadPage("127.0.0.1", 2, image));
        EXPECT_EQ(image.size(), 256);
    }
    // 260 bytes is a length the reader takes, so the datagram would not be dropped just for its
    // size.
    birch.Peer.SendTo(birch.ReplyPort, std::vector<uint8_t>(260, 1));
    udp.ReadPending();  // the reader is gone; its handler must be too
}

TEST_F(BirchReadTest, ALateAnswerDoesNotShiftTheBlocksAfterIt)
{
    // Block 1 is answered only on its third send and so counts as bad; the others at once. No
    // answer may land anywhere but in its own block.
    birch.Answer = [](size_t n, const std::vector<uint8_t>& r) { return r[3] != 1 || n == 3; };
    // Block 0 takes request 0 and the three sends of block 1 are requests 1 to 3, so n == 3 is the
    // last of them.
    TBirchDataReader reader(ui, udp, endpoints);
    QByteArray image;
    ASSERT_TRUE(reader.ReadPage("127.0.0.1", 1, image));
    EXPECT_EQ(reader.BadBlocks(), 1);
    // Block 1 counts as bad although its bytes are in place, so the image has all 96 blocks and
    // the loop checks that one too.
    ASSERT_EQ(image.size(), 96 * 256);
    for (int k = 0; k < 96; ++k)
        ASSERT_EQ(At(image, k * 256), static_cast<uint8_t>(13 * 16 + k)) << k;
}

TEST(BirchData, WritingSendsTheImageWithTheSettingsWaits)
{
    LoopbackPeer controller;
    FakeSetupUI ui;
    std::vector<uint8_t> image(256 + 300);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i);
    // The first packet of a call costs the 1500 ms wait and the next one 30 ms. The second call
    // sends the 300 bytes from 256 on, which take two packets.
    ASSERT_TRUE(WriteControllerData(ui, {}, image, "127.0.0.1", 256, 0, 1500, 30, controller.Port));
    EXPECT_EQ(ui.Now, 1500);
    ASSERT_TRUE(WriteControllerData(ui, {}, image, "127.0.0.1", image.size() - 256, 256, 1500, 30, controller.Port));
    EXPECT_EQ(ui.Now, 1500 + 1500 + 30);
    const auto packets = controller.ReceiveAll();
    ASSERT_EQ(packets.size(), 3u);
    for (const auto& p : packets)
        ASSERT_EQ(p.size(), 773u);
    EXPECT_EQ(packets[0][0], 0);
    EXPECT_EQ(packets[1][0], 0);  // byte 256 of the image
    EXPECT_EQ(packets[1][1], 1);
    EXPECT_EQ(packets[2][0], static_cast<uint8_t>(512));
    // The third packet starts at image byte 512, so the last byte, 555, lands at 555 - 512 = 43.
    EXPECT_EQ(packets[2][43], static_cast<uint8_t>(555));
    EXPECT_EQ(packets[2][44], 0);  // past the image
    EXPECT_EQ(packets[2][264], 0xA5);

    bool aborted = true;
    EXPECT_FALSE(WriteControllerData(ui, [&] { return aborted; }, image, "127.0.0.1", 256, 0, 1500, 30,
                                     controller.Port));
}
