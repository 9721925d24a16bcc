/*
 * Checks the byte layout of the packets exchanged with a control console, then drives a real
 * TConsoleLink against a console simulated on a loopback socket. The packet tests compare built
 * bytes and parsed results with fixed tables. The link tests share a fixture whose Connect plays
 * the handshake: the program says hello, the console answers "ok", and the program list and a
 * status follow. After that a test sends console packets and watches both the frames coming back
 * and the state of the fake host. Frames pile up in one vector, so a test clears it before the
 * step whose answer it wants to see.
 */
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "ConsoleLink.h"
#include "ConsolePackets.h"
#include "FakeRemoteHost.h"
#include "MessageBoxes.h"
#include "RemoteTestUtil.h"
#include "TestSupport.h"

using namespace glimora::console;

namespace {

using remotetest::Hex;
using remotetest::Settle;
using remotetest::SpinUntil;

// "QXJ", then "PC-01" zero-filled to 24 bytes.
const char* kHead = "51 58 4a 50 43 2d 30 31 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";

TEST(ConsolePackets, ProgramPacketsAreByteExact)
{
    const TClientData data("PC-01");
    // A status is 3, the state, then the program as two big-endian bytes: program 300 in state 1
    // gives 03 01 01 2c. A program list is 2, a two-byte count, then the names. That makes 30
    // bytes up to the count, 6 for "a.mp4" with its end byte, and 9 for the second name, whose two
    // Chinese characters take two bytes each.
    const struct {
        QByteArray packet;
        QByteArray expected;
        int size;
    } cases[] = {
        {data.BuildHello(), Hex(kHead) + Hex("00 61 70 70 6c 79"), 33},
        {data.BuildBye(), Hex(kHead) + Hex("63 63"), 29},
        {data.BuildStatus(2, 4), Hex(kHead) + Hex("03 04 00 02"), 31},
        {data.BuildStatus(300, 1), Hex(kHead) + Hex("03 01 01 2c"), 31},
        // The names in GBK, each followed by a byte 1.
        {data.BuildProgramList({"a.mp4", "视频.avi"}),
         Hex(kHead) + Hex("02 00 02 61 2e 6d 70 34 01 ca d3 c6 b5 2e 61 76 69 01"), 30 + 6 + 9},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.packet, c.expected) << c.packet.toHex(' ').toStdString();
        EXPECT_EQ(c.packet.size(), c.size);
    }
    // The frame prefix is a four-byte little-endian length that counts the packet alone, unlike
    // the big-endian numbers inside a packet.
    EXPECT_EQ(TClientData::Frame(Hex("61 62")), Hex("02 00 00 00 61 62"));
    // The host name in GBK, cut to 24 bytes without splitting a character; none leaves 24 zero bytes.
    const struct {
        const char* host;
        const char* bytes;
    } hosts[] = {
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 51 52 53 54 55 56 57 58"},
        {"演播室", "d1 dd b2 a5 ca d2 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"演播室演播室演播室演播室X", "d1 dd b2 a5 ca d2 d1 dd b2 a5 ca d2 d1 dd b2 a5 ca d2 d1 dd b2 a5 ca d2"},
        {"A演播室演播室演播室演播室", "41 d1 dd b2 a5 ca d2 d1 dd b2 a5 ca d2 d1 dd b2 a5 ca d2 d1 dd b2 a5 00"},
        {"", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
    };
    for (const auto& h : hosts) {
        // The third name fills all 24 bytes with twelve characters, so only the X is lost. The
        // leading A of the fourth makes it 25 bytes: its last character would be cut in half, so
        // it is dropped whole and the final byte stays zero.
        const QByteArray bye = TClientData(QString::fromUtf8(h.host)).BuildBye();
        EXPECT_EQ(bye.size(), 29) << h.host;
        EXPECT_EQ(bye.mid(3, 24), Hex(h.bytes)) << h.host;
    }
}

TEST(ConsolePackets, FramesAreCheckedBeforeTheyAreRead)
{
    // Four length bytes come first, then the payload. With length 2 one payload byte is not
    // enough, while a third byte is left for the next frame. Length 0 is a valid empty frame, and
    // a bad length is refused from the prefix alone, without waiting for its payload.
    const struct {
        QByteArray bytes;
        TConsoleFrameReader::TResult result;
        QByteArray frame;
    } cases[] = {
        {Hex("02 00 00"), TConsoleFrameReader::TResult::NeedMore, {}},
        {Hex("02 00 00 00 61"), TConsoleFrameReader::TResult::NeedMore, {}},
        {Hex("02 00 00 00 61 62 63"), TConsoleFrameReader::TResult::Frame, "ab"},
        {Hex("00 00 00 00"), TConsoleFrameReader::TResult::Frame, ""},
        {Hex("ff ff ff ff 61"), TConsoleFrameReader::TResult::Broken, {}},          // negative
        {Hex("01 00 10 00"), TConsoleFrameReader::TResult::Broken, {}},             // 1 MiB + 1
        {Hex("00 00 10 00"), TConsoleFrameReader::TResult::NeedMore, {}},           // 1 MiB may come
    };
    for (const auto& c : cases) {
        // Each case needs a fresh reader, since bytes left over from one would be taken as the
        // start of the next. The frame must stay empty unless a whole one was read.
        TConsoleFrameReader reader;
        reader.Append(c.bytes);
        QByteArray frame;
        EXPECT_EQ(reader.Next(frame), c.result) << c.bytes.toHex().toStdString();
        EXPECT_EQ(frame, c.frame);
    }
}

TEST(ConsolePackets, ConsolePacketsAndFileNames)
{
    auto command = ReadConsolePacket(BuildConsoleCommand(8, 3));
    ASSERT_TRUE(command);
    EXPECT_EQ(command->Kind, TConsolePacket::TKind::Command);
    EXPECT_EQ(command->Code, 8);
    EXPECT_EQ(command->Program, 3);
    // Codes are signed, so a negative one must survive the round trip.
    EXPECT_EQ(ReadConsolePacket(BuildConsoleCommand(-2))->Code, -2);
    auto start = ReadConsolePacket(BuildConsoleFileStart(70000, "视频.mp4"));
    ASSERT_TRUE(start);
    EXPECT_EQ(start->FileSize, 70000u);
    EXPECT_EQ(start->FileName, "视频.mp4");
    // A file start cut off in its fields, an unknown first byte and an empty packet give no result
    // instead of a half-filled one.
    EXPECT_FALSE(ReadConsolePacket(BuildConsoleFileStart(1, "long-name.mp4").left(10)));
    EXPECT_FALSE(ReadConsolePacket(Hex("09 01")));
    EXPECT_FALSE(ReadConsolePacket(QByteArray()));

    // Only the part after the last slash or backslash counts, on every platform, so a sent path
    // cannot choose the folder. An empty result means refused: a name starting with a dot, one
    // whose last extension is not a video's, or no name at all. The extension's case does not
    // matter and is kept.
    const struct {
        const char* sent;
        const char* stored;
    } names[] = {
        {"clip.mp4", "clip.mp4"},
        {"../../home/user/.profile.mp4", ""},
        {"../../x/clip.AVI", "clip.AVI"},
        {"C:\\media\\show.mov", "show.mov"},
        {"run.sh", ""},
        {"clip.mp4.exe", ""},
        {"..", ""},
        {"dir/", ""},
        {"", ""},
    };
    for (const auto& n : names)
        EXPECT_EQ(AcceptedFileName(QString::fromUtf8(n.sent)), QString::fromUtf8(n.stored)) << n.sent;
}

// A console on loopback: accepts one link and reads the program's frames.
class TestConsole {
public:
    TestConsole()
    {
        // Port 0 lets the system pick a free port, so test runs do not collide; Port() tells which
        // one it was.
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            // The server owns the socket. A later connection replaces the pointer, and Send then
            // goes to the new one.
            peer = server.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, [this] {
                reader.Append(peer->readAll());
                QByteArray f;
                // One read may bring several frames or only part of one, so every complete frame
                // is taken out and the rest waits in the reader.
                while (reader.Next(f) == TConsoleFrameReader::TResult::Frame)
                    frames.push_back(f);
            });
        });
    }
    uint16_t Port() const { return server.serverPort(); }
    // Needs an accepted connection, as peer is null before the first. Waiting for the hello frame
    // guarantees that.
    void Send(const QByteArray& packet) { peer->write(TClientData::Frame(packet)); }
    // Spins the event loop until n frames are held in total, counting those from earlier steps
    // that were not cleared.
    bool WaitFrames(size_t n) { return SpinUntil([&] { return frames.size() >= n; }); }

    QTcpServer server;
    QTcpSocket* peer = nullptr;
    TConsoleFrameReader reader;
    std::vector<QByteArray> frames;
};

class ConsoleLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Message boxes are recorded and answered at once; a real one would block the test run.
        glimora::SetMessageBoxHook([this](const QString& text, const QString& caption) {
            boxes << caption + ": " + text;
            return QMessageBox::Ok;
        });
        host.AddProgram("A");
        host.AddProgram("B");
        host.AddProgram("C");
        host.Select(0);
        link = std::make_unique<TConsoleLink>(host);
        link->Packets() = TClientData("PC-01");
        link->MediaFolder = home.File("AVI");
    }
    void TearDown() override
    {
        // The link goes first, while the hook still catches whatever it may show on closing. The
        // hook must be gone before the fixture it points into.
        link.reset();
        glimora::SetMessageBoxHook(nullptr);
    }
    // Connects and answers the hello; the console then holds hello, list and status.
    void Connect()
    {
        bool result = false, finished = false;
        link->ConnectConsoleAsync("127.0.0.1", console.Port(), [&](bool ok) {
            result = ok;
            finished = true;
        });
        // The hello proves that the console has accepted the connection, so there is a peer to
        // answer through.
        ASSERT_TRUE(console.WaitFrames(1));
        console.Send("ok");
        ASSERT_TRUE(SpinUntil([&] { return finished; }));
        ASSERT_TRUE(result);
        ASSERT_TRUE(console.WaitFrames(3));
    }
    // The state is an int so that 0xFB, the byte form of -5, can be written as it stands; the cast
    // keeps the low byte.
    QByteArray Status(int program, int state) { return link->Packets().BuildStatus(program, static_cast<uint8_t>(state)); }

    TempHome home;
    FakeRemoteHost host;
    TestConsole console;
    std::unique_ptr<TConsoleLink> link;
    QStringList boxes;
};

TEST_F(ConsoleLink, HelloThenProgramListAndStatus)
{
    EXPECT_EQ(link->HelloTimeoutMs, 5000);
    Connect();
    EXPECT_TRUE(link->Connected());
    EXPECT_EQ(console.frames[0], link->Packets().BuildHello());
    // The list is empty although the host has programs A, B and C; a received video does appear in
    // it later. The status counts programs from 1, so index 0 is sent as 1.
    EXPECT_EQ(console.frames[1], link->Packets().BuildProgramList({}));
    EXPECT_EQ(console.frames[2], Status(1, 0));
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(ConsoleLink, ASilentConsoleTimesOut)
{
    link->HelloTimeoutMs = 150;
    // The result starts as true, so a false afterwards can only come from the callback.
    bool finished = false, result = true;
    link->ConnectConsoleAsync("127.0.0.1", console.Port(), [&](bool ok) {
        finished = true;
        result = ok;
    });
    ASSERT_TRUE(SpinUntil([&] { return finished; }));
    EXPECT_FALSE(result);
    EXPECT_FALSE(link->Connected());
    EXPECT_EQ(boxes, QStringList{"警告: 连接控制台超时"});
}

TEST_F(ConsoleLink, NoConsoleListening)
{
    // Read before closing, because a closed server reports port 0.
    const uint16_t port = console.Port();
    console.server.close();
    host.shell.Settings.ConsolePort = port;
    EXPECT_FALSE(link->ConnectConsole("127.0.0.1"));
    EXPECT_EQ(boxes, QStringList{"警告: 无法连接控制台"});
}

TEST_F(ConsoleLink, CommandsAreCarriedOutAndAcknowledged)
{
    Connect();
    // The steps run on one connection and build on each other. Programs are numbered from 1 on the
    // wire and from 0 in the host, so command 8 with program 2 leads to index 1 and is
    // acknowledged as program 2, state 1. Command 7 selects without an acknowledgement, pausing
    // leaves Playing true, and -5 changes nothing but comes back as its low byte, 0xFB.
    const struct {
        QByteArray command;
        int32_t index;
        bool playing;
        bool paused;
        std::optional<QByteArray> ack;
    } steps[] = {
        {BuildConsoleCommand(8, 2), 1, true, false, Status(2, 1)},  // select the second and play
        {BuildConsoleCommand(4), 1, true, true, Status(2, 4)},      // pause
        {BuildConsoleCommand(7, 3), 2, false, false, std::nullopt}, // select the third, stopped
        {BuildConsoleCommand(1), 2, true, false, Status(3, 1)},
        {BuildConsoleCommand(0), 2, false, false, Status(3, 0)},
        {BuildConsoleCommand(3), 2, false, false, Status(3, 3)},
        {BuildConsoleCommand(-5), 2, false, false, Status(3, 0xFB)},
        {BuildConsoleCommand(9), 2, false, false, std::nullopt},
    };
    for (const auto& s : steps) {
        console.frames.clear();
        console.Send(s.command);
        if (s.ack) {
            // The acknowledgement is searched for among all frames, since others may arrive before
            // it.
            ASSERT_TRUE(SpinUntil([&] {
                return std::find(console.frames.begin(), console.frames.end(), *s.ack) != console.frames.end();
            })) << s.command.toHex().toStdString();
        } else {
            // Absence cannot be waited for, so a status sent by mistake gets 150 ms to arrive.
            Settle(150);
            // Byte 27 is the first after the head and gives the packet's kind, 3 for a status.
            // Frames of other kinds are allowed here.
            for (const QByteArray& f : console.frames)
                EXPECT_NE(f.at(27), 3) << "unexpected status for " << s.command.toHex().toStdString();
        }
        EXPECT_EQ(host.CurrentIndex(), s.index) << s.command.toHex().toStdString();
        EXPECT_EQ(host.Playing(), s.playing) << s.command.toHex().toStdString();
        EXPECT_EQ(host.Paused(), s.paused) << s.command.toHex().toStdString();
    }
}

TEST_F(ConsoleLink, StatusCarriesTheCurrentProgramAndState)
{
    Connect();
    host.shell.playback.SelectProgram(1);
    host.shell.playback.SetPlaying(true, false, true);
    host.shell.playback.SetPaused(true, false);
    console.frames.clear();
    link->ReportToConsole();
    ASSERT_TRUE(console.WaitFrames(1));
    // Index 1 is sent as program 2, and pausing turns the state into 4.
    EXPECT_EQ(console.frames[0], Status(2, 4));
    // No current program: the count stands in.
    host.shell.tree.CurrentItem = nullptr;
    console.frames.clear();
    link->ReportToConsole();
    ASSERT_TRUE(console.WaitFrames(1));
    EXPECT_EQ(console.frames[0], Status(3, 4));
}

TEST_F(ConsoleLink, AFileFromTheConsoleBecomesAProgramOnce)
{
    Connect();
    const QByteArray video("0123456789");
    // Ten bytes are announced and arrive as 4 and 6, so the file is complete only with the second
    // data packet.
    auto sendFile = [&](const char* name) {
        console.Send(BuildConsoleFileStart(10, QString::fromUtf8(name)));
        console.Send(BuildConsoleFileData(video.left(4)));
        console.Send(BuildConsoleFileData(video.mid(4)));
    };
    sendFile("../../elsewhere/clip.mp4");
    ASSERT_TRUE(SpinUntil([&] { return host.Log.contains("add video " + home.File("AVI/clip.mp4")); }));
    QFile stored(home.File("AVI/clip.mp4"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), video);
    EXPECT_FALSE(QFile::exists(home.File("elsewhere/clip.mp4")));
    EXPECT_TRUE(link->PendingFile.isEmpty());
    // The console hears the new list.
    ASSERT_TRUE(SpinUntil([&] {
        // Only the video is named, although the view now holds it beside the three programs from
        // SetUp.
        return std::find(console.frames.begin(), console.frames.end(),
                         link->Packets().BuildProgramList({"clip.mp4"})) != console.frames.end();
    }));
    ASSERT_EQ(host.CurrentView()->GetItemCount(), 4);

    // The same name again adds nothing and sends nothing; the earlier file is kept aside.
    host.Log.clear();
    console.frames.clear();
    sendFile("clip.mp4");
    // The backup is the one visible sign that the second transfer has ended, as nothing is logged
    // or sent for it.
    ASSERT_TRUE(SpinUntil([&] { return QFile::exists(home.File("AVI/clip.mp4.bak")); }));
    Settle(150);
    EXPECT_TRUE(host.Log.isEmpty());
    EXPECT_TRUE(console.frames.empty());
    EXPECT_EQ(host.CurrentView()->GetItemCount(), 4);

    // Other files are refused, and an unfinished one never appears.
    console.Send(BuildConsoleFileStart(4, "run.sh"));
    // Data after a refused start must go nowhere. The next file announces 100 bytes and gets 4, so
    // it stays unfinished.
    console.Send(BuildConsoleFileData("abcd"));
    console.Send(BuildConsoleFileStart(100, "part.mp4"));
    console.Send(BuildConsoleFileData("abcd"));
    Settle(150);
    // Destroying the link ends the open transfer, so the folder listing also shows that no partial
    // file is left behind.
    link.reset();
    EXPECT_EQ(QDir(home.File("AVI")).entryList(QDir::Files), (QStringList{"clip.mp4", "clip.mp4.bak"}));
}

TEST_F(ConsoleLink, GoodbyeStopsPlaying)
{
    Connect();
    host.shell.playback.SetPlaying(true, false, true);
    console.frames.clear();
    EXPECT_TRUE(link->DisconnectConsole());
    EXPECT_FALSE(link->Connected());
    EXPECT_FALSE(host.Playing());
    ASSERT_TRUE(console.WaitFrames(1));
    EXPECT_EQ(console.frames[0], link->Packets().BuildBye());
    // Disconnecting again without a connection still counts as success.
    EXPECT_TRUE(link->DisconnectConsole());
}

TEST_F(ConsoleLink, ABrokenLengthClosesTheLink)
{
    for (const char* length : {"ff ff ff ff", "01 00 10 00"}) {
        Connect();
        // Written raw, because Send would put a valid length in front.
        console.peer->write(Hex(length));
        ASSERT_TRUE(SpinUntil([&] { return !link->Connected(); })) << length;
        // Old frames would satisfy the wait for the hello in the next Connect at once, and "ok"
        // would go to the closed connection.
        console.frames.clear();
        console.reader.Clear();
    }
}

}  // namespace
