// The interactive floor end to end: the main form plays a Birch layout with the feature on, the
// queries reach a fake controller on 127.0.0.1, its reply comes back to the layout editor's
// shared receiver, and the next packets carry the colour on the lit cells' LEDs.
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "../output/PipelineFakes.h"
#include "BlueToothUnit.h"
#include "BirchPattern.h"
#include "LEDDisplay.h"
#include "Line.h"
#include "LineUdp.h"
#include "MainFrm.h"
#include "MainFrmShell.h"
#include "MainFrmTestUtil.h"
#include "MessageBoxes.h"
#include "OutputPipeline.h"
#include "ProgramTree.h"
#include "TestSupport.h"

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 16;

using namespace mainfrmtest;

class BlueToothPlayTest : public TMainFrmFixture {};

// A network master with two sub-controllers of eight ports each; lamp i of port p (counted over
// both) sits at column i, row p.
void SaveTwoControllerWiring(const QString& fileName)
{
    TLineFrame wiring;
    wiring.SetCanvasSize(kWidth, kHeight, false);
    auto master = std::make_unique<TMasterControl>();
    master->SetModel(19);
    for (int s = 0; s < 2; ++s) {
        auto* sub = new TSDFenControl;
        sub->SetLayout(8, 1024, false);
        sub->Coms().Clear();
        sub->Coms().Build(8, 1024, sub);
        sub->SetMaster(master.get());
        for (int p = 0; p < 8; ++p)
            for (int i = 0; i < kWidth; ++i) {
                auto node = TLnfData::Create();
                node->Column = i;
                node->Row = s * 8 + p;
                sub->Coms().Get(p)->Add(node);
            }
    }
    wiring.FDocument->AddControl(std::move(master));
    wiring.SaveConfig(fileName);
}

// A controller at 192.168.1.<host> reporting word in group 0.
std::vector<uint8_t> Reply(uint8_t host, uint8_t word)
{
    std::vector<uint8_t> reply(94, 0);
    reply[0] = 54;
    reply[7] = word;
    reply[90] = 192, reply[91] = 168, reply[92] = 1, reply[93] = host;
    return reply;
}

void SendTo(uint16_t port, const std::vector<uint8_t>& bytes)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    close(fd);
}

TEST_F(BlueToothPlayTest, AReplyLightsItsCellsInTheNextPackets)
{
    if (qgetenv("GLIMORA_UDP_REDIRECT") != "127.0.0.1")
        GTEST_SKIP() << "sends only with GLIMORA_UDP_REDIRECT=127.0.0.1";
    PortListener rx(birch::Port);
    GLIMORA_REQUIRE_PORT(rx.Bound(), birch::Port);
    SaveTwoControllerWiring(home.File("Tessivox.cfg"));
    WriteIni("[Main]\nBlueToothed=1\nBlueToothColor=-65536\nBlueToothSendCount=5\nUltrasoniced=1\n"
             "UltrasonicCom=99\n[Newsculpt]\nIP=192.168.1.100\n");
    QImage black(kWidth, kHeight, QImage::Format_RGB32);
    black.fill(Qt::black);
    const QString picture = home.File("black.bmp");
    ASSERT_TRUE(black.save(picture));

    TMainFrm form;
    EXPECT_EQ(form.BlueToothReplyPort, 60000) << "where the controllers answer";
    form.BlueToothReplyPort = 0;  // a free port here; the fake controller answers there
    TMainFrmShell& shell = *form.Shell();
    form.SetScreenSize(kWidth, kHeight);
    TProgramTree* tree = shell.Tree();
    tree->tv1->setCurrentItem(tree->tv1->topLevelItem(0));
    tree->ChooseFiles = [&](const QString&) { return QStringList{picture}; };
    tree->AddMediaFilesCommand(2);
    birchpattern::HoldStill(TProgramTree::NodeData(tree->tv1->topLevelItem(0)->child(0)->child(0)));

    shell.PlayPauseClick();
    ASSERT_TRUE(form.Playing);
    ASSERT_TRUE(shell.Output().Running()) << shell.Output().LastError().toStdString();
    // Bluetooth and the distance sensors both hook the frame, the floor first.
    EXPECT_EQ(form.CurrentView()->OnFrame.Count(), 2u);
    EXPECT_EQ(form.BlueTooth().ControllerCount(), 2);
    const uint16_t replyPort = glimora::SharedLineUdp().LocalPort();
    ASSERT_NE(replyPort, 0);

    // Frames are put together from their slices; a query (marker, zeros) is answered at once.
    const auto query = BuildBlueToothQuery();
    std::vector<uint8_t> frame(static_cast<size_t>((kWidth * kHeight * 3 + 6143) / 6144 * 6144), 0);
    int queries = 0;
    bool answered = false, lit = false;
    const auto started = birchpattern::Clock::now();
    while (!lit && birchpattern::Clock::now() - started < std::chrono::seconds(10)) {
        QCoreApplication::processEvents();
        const PortListener::Datagram d = rx.Receive(5);
        if (d.Bytes.size() != birch::PacketSize)
            continue;
        if (std::equal(query.begin(), query.end(), d.Bytes.begin())) {
            ++queries;
            if (!answered) {
                SendTo(replyPort, Reply(101, 0xF0));  // group 0: cells 0-4 of the second controller
                answered = true;
            }
            continue;
        }
        if (d.Bytes[0] != birch::DataCommand)
            continue;
        const size_t slice = (size_t(d.Bytes[1]) << 8) | d.Bytes[2];
        if ((slice + 1) * birch::SliceBytes > frame.size())
            continue;
        std::copy_n(d.Bytes.begin() + birch::DataOffset, birch::SliceBytes, frame.begin() + slice * birch::SliceBytes);
        // Row 8 (port 8, the second controller's first) red, the rows around it dark.
        auto rgb = [&](int x, int y) {
            const size_t at = static_cast<size_t>(y * kWidth + x) * 3;
            return std::array<int, 3>{frame[at], frame[at + 1], frame[at + 2]};
        };
        bool all = true;
        for (int x = 0; x < kWidth && all; ++x) {
            const auto c = rgb(x, 8);
            all = c[0] > 200 && c[1] == 0 && c[2] == 0 && rgb(x, 7)[0] == 0 && rgb(x, 9)[0] == 0;
        }
        lit = all;
    }
    EXPECT_TRUE(answered) << "no query came";
    EXPECT_TRUE(lit) << "the cells' LEDs never carried the colour";
    EXPECT_GE(queries, 1);

    // Stop: the reply handler is gone, later replies light nothing.
    shell.StopClick();
    EXPECT_FALSE(form.Playing);
    SendTo(replyPort, Reply(100, 0xFF));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(form.BlueTooth().Level(0), 0);
    form.close();
    EXPECT_TRUE(boxes.empty());
}

TEST(BlueToothQuery, WithTheFirstSentFrameAndThenEveryFifth)
{
    if (qgetenv("GLIMORA_UDP_REDIRECT") != "127.0.0.1")
        GTEST_SKIP() << "sends only with GLIMORA_UDP_REDIRECT=127.0.0.1";
    PortListener rx(bluetooth::QueryPort);
    GLIMORA_REQUIRE_PORT(rx.Bound(), bluetooth::QueryPort);
    TSendData sender;
    TBlueToothQuery q;
    q.SetPeriod(5);
    q.SetTargets(0xC0A80164, 2);
    const auto query = BuildBlueToothQuery();
    std::vector<int> rounds;
    for (int frame = 0; frame < 12; ++frame) {
        q.Refresh(sender);
        const std::vector<PortListener::Datagram> got = rx.Drain(30);
        if (got.empty())
            continue;
        rounds.push_back(frame);
        EXPECT_EQ(got.size(), 2u) << "one query per controller";
        for (const auto& d : got)
            EXPECT_TRUE(std::equal(query.begin(), query.end(), d.Bytes.begin(), d.Bytes.end()));
    }
    EXPECT_EQ(rounds, (std::vector<int>{0, 5, 10}));

    // 0 leaves the period, a negative one counts as 1; no address, no queries.
    q.SetPeriod(0);
    EXPECT_EQ(q.Period(), 5);
    q.SetPeriod(-2);
    EXPECT_EQ(q.Period(), 1);
    q.SetTargets(0, 2);
    q.Refresh(sender);
    EXPECT_TRUE(rx.Drain(30).empty());
}

}  // namespace
