#include <gtest/gtest.h>

#include "TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "ArtNet.h"
#include "DetectFakes.h"
#include "EditingFixture.h"
#include "LineDetect.h"
#include "LineDetectBinding.h"
#include "LineModelBar.h"
#include "LineForm.h"
#include "LineUdp.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::span<const uint8_t> View(const Bytes& b) { return {b.data(), b.size()}; }

void Pump(int ms, const std::function<bool()>& done = [] { return false; })
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && !done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// An ArtPollReply laid out as the Art-Net protocol defines it (239 bytes): ID, OpCode, the
// node's IPv4 address, port 6454, firmware version, net and sub-net, OEM code, UBEA, status,
// ESTA code, short name, long name ... all else zero.
Bytes ArtPollReply(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t opCode = 0x2100, size_t size = 239)
{
    Bytes r(239, 0);
    const char id[] = "Art-Net";
    std::copy(id, id + 8, r.begin());
    r[8] = opCode & 0xFF;
    r[9] = opCode >> 8;
    r[10] = a, r[11] = b, r[12] = c, r[13] = d;
    r[14] = 0x36, r[15] = 0x19;  // port 6454, little-endian
    r[17] = 1;                   // firmware version, low byte
    r[23] = 0xD0;                // status 1
    const char name[] = "Pixel node";
    std::copy(name, name + sizeof name, r.begin() + 26);
    r[173] = 1;  // one port
    r.resize(size);
    return r;
}

struct TDetectFixture : TEditingFixture {
    TLineUdp udp;
    TFakeTimer timer;
    TLineDetector detector{frame, udp, timer};
    int busyChanges = 0;
    int highlights = 0;

    TDetectFixture()
    {
        // Whatever the runner set, nothing here may leave the loopback.
        ::setenv("GLIMORA_UDP_REDIRECT", "127.0.0.1", 1);
        frame.FDocument->Clear();
        frame.FCurrentPort = nullptr;
        detector.ArtNetListenPort = 0;
        detector.ProbeListenPort = 0;
        detector.OnBusyChanged = [this](bool) { ++busyChanges; };
        detector.OnHighlight = [this] { ++highlights; };
    }
    void AddControllers(int32_t family, int32_t format, int count)
    {
        frame.FModelFamily = family;
        frame.FPortFormat = format;
        frame.SetPortSizeMode(0);
        for (int i = 0; i < count; ++i)
            AddControllerOfCurrentModel(frame);
    }
    std::vector<uint8_t> States(const std::vector<TLEDControl*>& units) const
    {
        std::vector<uint8_t> s;
        for (const TLEDControl* u : units)
            s.push_back(u->LinkState);
        return s;
    }
    std::vector<TLEDControl*> Controllers() const
    {
        std::vector<TLEDControl*> c;
        for (int32_t i = 0; i < frame.FDocument->GetControlCount(); ++i)
            c.push_back(frame.FDocument->GetControl(i));
        return c;
    }
};

// Runs the running probe to its end: every datagram reaching inbox goes to onPacket (true when
// it answered); an answer is given time to arrive, else the reply window expires.
void Drive(TDetectFixture& f, TFakeNode& inbox, const std::function<bool(const Bytes&)>& onPacket)
{
    for (int guard = 0; f.detector.Busy() && guard < 100; ++guard) {
        bool answered = false;
        for (const Bytes& p : inbox.Receive(200))
            answered = onPacket(p) || answered;
        const int starts = f.timer.starts;
        if (answered)
            Pump(1000, [&] { return f.timer.starts != starts || !f.detector.Busy(); });
        if (f.detector.Busy() && f.timer.starts == starts)
            f.timer.Fire();
    }
    EXPECT_FALSE(f.detector.Busy());
}

// ---------------------------------------------------------------------------------------------

TEST(ArtNet, PollIsByteExact)
{
    const Bytes expected{'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x20, 0, 14, 2, 16};
    const auto poll = BuildArtPoll();
    EXPECT_EQ(Bytes(poll.begin(), poll.end()), expected);
    EXPECT_EQ(GetArtNetOpCode(poll), 0x2000);
    EXPECT_EQ(ReverseBytes32(0xC0A8010Cu), 0x0C01A8C0u);
}

TEST(ArtNet, PollReplyAcceptance)
{
    Bytes wrongId = ArtPollReply(10, 0, 0, 1);
    wrongId[4] = 'n';
    const struct {
        const char* what;
        Bytes packet;
        bool accepted;
        uint32_t address;
    } cases[] = {
        {"full reply", ArtPollReply(192, 168, 1, 12), true, 0xC0A8010Cu},
        {"15 bytes", ArtPollReply(10, 1, 2, 3, 0x2100, 15), true, 0x0A010203u},
        {"14 bytes", ArtPollReply(10, 1, 2, 3, 0x2100, 14), false, 0},
        {"a poll's OpCode", ArtPollReply(10, 1, 2, 3, 0x2000), false, 0},
        {"OpCode big-endian", ArtPollReply(10, 1, 2, 3, 0x0021), false, 0},
        {"another ID", wrongId, false, 0},
        {"empty", Bytes{}, false, 0},
    };
    for (const auto& c : cases) {
        uint32_t address = 0;
        EXPECT_EQ(ParseArtPollReply(View(c.packet), address), c.accepted) << c.what;
        EXPECT_EQ(address, c.address) << c.what;
    }
    // The ID alone, or the ID with part of the OpCode, carries no OpCode.
    for (size_t n : {7u, 8u, 9u})
        EXPECT_EQ(GetArtNetOpCode(std::span<const uint8_t>(ArtPollReply(1, 2, 3, 4).data(), n)), 0) << n;
}

// ---------------------------------------------------------------------------------------------

TEST(LineDetect, ArtNetRepliesAddAControllerAndAreAssignedInAscendingOrder)
{
    TDetectFixture f;
    f.AddControllers(1, 0, 2);
    f.frame.FModelFamily = 2;
    TFakeNode node("127.0.0.1");
    f.detector.ArtNetPort = node.port;
    f.frame.FDocument->GetControl(0)->LinkState = 1;

    f.detector.Detect();
    ASSERT_EQ(f.detector.Exchange(), TLineDetector::TExchange::ArtNet);
    EXPECT_EQ(f.timer.armed, TLineDetector::ArtNetWaitMs);
    EXPECT_EQ(f.frame.FDocument->GetControl(0)->LinkState, 0);
    const auto polls = node.Receive(1000);
    ASSERT_EQ(polls.size(), 1u);
    const auto poll = BuildArtPoll();
    EXPECT_EQ(polls[0], Bytes(poll.begin(), poll.end()));

    // Three nodes answer, one twice; a short reply and a poll are no answers.
    const uint16_t to = f.udp.LocalPort();
    TFakeNode n12("127.0.0.12"), n3("127.0.0.3"), n7("127.0.0.7"), other("127.0.0.9");
    n12.SendTo(to, ArtPollReply(192, 168, 1, 12));
    n3.SendTo(to, ArtPollReply(192, 168, 1, 3));
    n7.SendTo(to, ArtPollReply(192, 168, 1, 7));
    n3.SendTo(to, ArtPollReply(192, 168, 1, 3));
    other.SendTo(to, ArtPollReply(192, 168, 1, 1, 0x2100, 14));
    other.SendTo(to, ArtPollReply(192, 168, 1, 2, 0x2000));
    Pump(2000, [&] { return f.frame.FFoundAddresses.size() >= 4; });
    Pump(50);
    ASSERT_EQ(f.frame.FFoundAddresses.size(), 4u);
    f.timer.Fire();

    EXPECT_FALSE(f.detector.Busy());
    EXPECT_EQ(f.frame.FModelFamily, 2);
    ASSERT_EQ(f.frame.FDocument->GetControlCount(), 3);
    QStringList addresses;
    for (TLEDControl* c : f.Controllers())
        addresses << dynamic_cast<TMasterControl*>(c)->GetAddressText();
    EXPECT_EQ(addresses, QStringList({"192.168.1.3", "192.168.1.7", "192.168.1.12"}));
    EXPECT_GT(f.view.treeRebuilds, 0);

    // A reply after the window belongs to no detection.
    n3.SendTo(to, ArtPollReply(10, 0, 0, 1));
    Pump(100);
    EXPECT_EQ(f.frame.FFoundAddresses.size(), 3u);
}

TEST(LineDetect, ArtNetPollGoesToPort6454)
{
    TDetectFixture f;
    f.frame.FModelFamily = 2;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(6454);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    GLIMORA_REQUIRE_PORT(free, 6454);
    TFakeNode node("127.0.0.1", 6454);
    f.detector.Detect();
    const auto polls = node.Receive(1000);
    ASSERT_EQ(polls.size(), 1u);
    EXPECT_EQ(polls[0].size(), artnet::PollSize);
    // The node answers from the Art-Net port, as a real one does.
    node.SendTo(f.udp.LocalPort(), ArtPollReply(192, 168, 1, 12));
    Pump(1000, [&] { return !f.frame.FFoundAddresses.empty(); });
    f.timer.Fire();
    EXPECT_EQ(f.frame.FFoundAddresses, std::vector<uint32_t>{0xC0A8010Cu});
}

// A capture file as a network tap writes it: the classic pcap header (microsecond times,
// Ethernet link type), then every datagram as an Ethernet frame carrying IPv4 and UDP from and to
// port 6454 on the loopback address. The IPv4 header checksum is filled in so a dissector that
// checks it finds nothing to complain about; the UDP checksum is 0 (not computed).
QByteArray CaptureFile(const std::vector<Bytes>& datagrams)
{
    QByteArray out;
    auto le16 = [&](uint32_t v) { out.append(char(v & 0xFF)).append(char(v >> 8 & 0xFF)); };
    auto le32 = [&](uint32_t v) { le16(v & 0xFFFF), le16(v >> 16); };
    le32(0xA1B2C3D4u), le16(2), le16(4), le32(0), le32(0), le32(65535), le32(1);
    for (const Bytes& d : datagrams) {
        const auto udpLength = static_cast<uint16_t>(8 + d.size());
        const auto ipLength = static_cast<uint16_t>(20 + udpLength);
        Bytes ip{0x45, 0, uint8_t(ipLength >> 8), uint8_t(ipLength), 0, 1, 0, 0, 64, 17, 0, 0, 127, 0, 0, 1, 127, 0, 0, 1};
        uint32_t sum = 0;
        for (size_t i = 0; i < ip.size(); i += 2)
            sum += uint32_t(ip[i]) << 8 | ip[i + 1];
        while (sum >> 16)
            sum = (sum & 0xFFFF) + (sum >> 16);
        ip[10] = uint8_t(~sum >> 8), ip[11] = uint8_t(~sum);
        const Bytes udp{0x19, 0x36, 0x19, 0x36, uint8_t(udpLength >> 8), uint8_t(udpLength), 0, 0};
        QByteArray frame(12, '\0');
        frame.append("\x08\x00", 2);
        for (const Bytes* part : std::initializer_list<const Bytes*>{&ip, &udp, &d})
            frame.append(reinterpret_cast<const char*>(part->data()), static_cast<qsizetype>(part->size()));
        le32(0), le32(0), le32(static_cast<uint32_t>(frame.size())), le32(static_cast<uint32_t>(frame.size()));
        out.append(frame);
    }
    return out;
}

// An independent decoder of the protocol (tshark, when the machine has it) reads the poll the
// detection puts on the wire and a reply laid out as the protocol defines it; the reply is one our
// reader accepts. A poll cut short shows that a malformed packet would be noticed.
TEST(ArtNet, AnIndependentDecoderReadsOurPollAndTheReplyWeAccept)
{
    const QString tshark = QStandardPaths::findExecutable(QStringLiteral("tshark"));
    if (tshark.isEmpty())
        GTEST_SKIP() << "tshark is not installed";

    TDetectFixture f;
    f.frame.FModelFamily = 2;
    TFakeNode node("127.0.0.1");
    f.detector.ArtNetPort = node.port;
    f.detector.Detect();
    const auto sent = node.Receive(1000);
    f.detector.Cancel();
    ASSERT_EQ(sent.size(), 1u);
    const Bytes reply = ArtPollReply(192, 168, 1, 12);
    uint32_t address = 0;
    ASSERT_TRUE(ParseArtPollReply(View(reply), address));
    EXPECT_EQ(address, 0xC0A8010Cu);

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("detect.pcap")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(CaptureFile({sent[0], reply, Bytes(sent[0].begin(), sent[0].begin() + 12)}));
    file.close();

    QProcess p;
    // Its preferences and recent files go to the test's folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    p.setProcessEnvironment(env);
    const QStringList fields{"artnet.header.id",           "artnet.header.opcode",        "artnet.header.protver",
                             "artnet.poll.talktome",       "artnet.poll.diag_priority",   "artnet.poll_reply.ip_address",
                             "artnet.poll_reply.port_nr",  "artnet.poll_reply.short_name", "_ws.expert.severity"};
    QStringList args{"-n", "-r", file.fileName(), "-o", "ip.check_checksum:TRUE", "-T", "fields", "-E", "separator=|"};
    for (const QString& field : fields)
        args << "-e" << field;
    p.start(tshark, args);
    ASSERT_TRUE(p.waitForFinished(60000)) << p.errorString().toStdString();
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // ID, OpCode, version, TalkToMe, priority, address, port, short name, problems found.
    const QStringList expected{
        "Art-Net|0x2000|14|0x02|16||||",
        "Art-Net|0x2100||||192.168.1.12|6454|Pixel node|",
    };
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.mid(0, 2), expected);
    EXPECT_FALSE(lines[2].section('|', -1).isEmpty()) << "the short poll: " << lines[2].toStdString();
}

TEST(LineDetect, ArtNetAddressesSortAsUnsignedAndSilenceChangesNothing)
{
    TDetectFixture f;
    f.AddControllers(1, 0, 2);
    f.frame.FModelFamily = 2;
    TFakeNode node("127.0.0.1");
    f.detector.ArtNetPort = node.port;

    f.detector.Detect();
    f.timer.Fire();
    EXPECT_EQ(f.frame.FDocument->GetControlCount(), 2);
    EXPECT_EQ(dynamic_cast<TMasterControl*>(f.frame.FDocument->GetControl(0))->GetAddressText(), QString());

    // 192.x is negative as a signed number; it still comes after 10.x.
    f.detector.Detect();
    f.detector.ArtPollReplyReceived(View(ArtPollReply(192, 168, 0, 5)));
    f.detector.ArtPollReplyReceived(View(ArtPollReply(10, 0, 0, 5)));
    f.timer.Fire();
    EXPECT_EQ(dynamic_cast<TMasterControl*>(f.frame.FDocument->GetControl(0))->GetAddressText(), "10.0.0.5");
    EXPECT_EQ(dynamic_cast<TMasterControl*>(f.frame.FDocument->GetControl(1))->GetAddressText(), "192.168.0.5");
}

// The controllers behind the port-61166 probe: every datagram reaches the inbox (the redirect
// keeps the port); a present controller answers from its own address.
struct TBirchNetwork {
    TDetectFixture& f;
    TFakeNode inbox{"127.0.0.1"};
    std::set<QString> present;
    bool asleep = false;
    int wakePackets = 0;
    QStringList probed;
    QString lateFrom;  // holds this controller's answers until another is probed
    bool holding = false;

    explicit TBirchNetwork(TDetectFixture& fixture) : f(fixture)
    {
        f.detector.BirchPort = inbox.port;
        f.detector.BaseAddress = [] { return QStringLiteral("127.0.0.2"); };
    }
    void Answer(const QString& from)
    {
        TFakeNode node(from.toLatin1().constData());
        node.SendTo(f.udp.LocalPort(), Bytes{'4', 1, 2, 3, 4, 5});
    }
    void Run()
    {
        f.detector.Detect();
        Drive(f, inbox, [this](const Bytes& p) {
            EXPECT_EQ(p.size(), 773u);
            if (p[0] == 55) {
                ++wakePackets;
                asleep = false;
                return false;
            }
            EXPECT_EQ(p[0], 52);
            const QString at = f.detector.ProbedAddress();
            probed << at;
            if (holding && at != lateFrom) {
                Answer(lateFrom);
                holding = false;
                Pump(100);
            }
            if (at == lateFrom) {
                holding = true;
                return false;
            }
            if (!present.count(at) || asleep)
                return false;
            Answer(at);
            return true;
        });
    }
};

TEST(LineDetect, ProbeByAddressStopsAfterTwoSilentAddresses)
{
    TDetectFixture f;
    f.AddControllers(7, 1, 4);
    ASSERT_EQ(f.frame.FDocument->GetOutputMode(), 4);
    TBirchNetwork net(f);
    net.present = {"127.0.0.2", "127.0.0.5"};
    net.Run();

    EXPECT_EQ(net.probed, QStringList({"127.0.0.2", "127.0.0.2", "127.0.0.3", "127.0.0.3", "127.0.0.3",
                                       "127.0.0.4", "127.0.0.4", "127.0.0.4"}));
    EXPECT_EQ(net.wakePackets, 0);
    EXPECT_EQ(f.detector.Results(), (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(f.States(f.Controllers()), (std::vector<uint8_t>{1, 2, 2, 2}));
    EXPECT_EQ(f.highlights, 1);
    EXPECT_EQ(f.busyChanges, 2);
}

TEST(LineDetect, ProbeByAddressWakesSleepingControllers)
{
    TDetectFixture f;
    f.AddControllers(7, 1, 2);
    TBirchNetwork net(f);
    net.present = {"127.0.0.2", "127.0.0.3"};
    net.asleep = true;
    net.Run();

    EXPECT_EQ(net.wakePackets, TLineDetector::WakePackets);
    EXPECT_EQ(net.probed, QStringList({"127.0.0.2", "127.0.0.2", "127.0.0.3"}));
    EXPECT_EQ(f.States(f.Controllers()), (std::vector<uint8_t>{1, 1}));
}

TEST(LineDetect, ALateReplyCountsForNoUnit)
{
    TDetectFixture f;
    f.AddControllers(7, 1, 3);
    TBirchNetwork net(f);
    // .2 answers only once .3 is being asked; .3 itself is silent.
    net.lateFrom = "127.0.0.2";
    net.present = {"127.0.0.4"};
    net.Run();

    EXPECT_EQ(net.probed.count("127.0.0.3"), 3);
    EXPECT_EQ(net.probed.count("127.0.0.4"), 0);
    EXPECT_EQ(f.States(f.Controllers()), (std::vector<uint8_t>{2, 2, 2}));
}

TEST(LineDetect, ProbeWritesNothingIntoControllersFreedMeanwhile)
{
    TDetectFixture f;
    f.AddControllers(7, 1, 3);
    TBirchNetwork net(f);
    net.present = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};
    f.detector.Detect();
    TLEDControl* gone = f.frame.FDocument->GetControl(1);
    f.frame.FCurrentPort = nullptr;
    f.frame.FDocument->RemoveControl(gone);
    f.detector.Cancel();
    // Same again, the controller going while the probe runs.
    f.AddControllers(7, 1, 1);
    f.detector.BaseAddress = [] { return QStringLiteral("127.0.0.2"); };
    f.detector.Detect();
    f.frame.FCurrentPort = nullptr;
    f.frame.FDocument->RemoveControl(f.frame.FDocument->GetControl(1));
    Drive(f, net.inbox, [&](const Bytes& p) {
        if (p[0] != 52 || f.detector.ProbedAddress().isEmpty())
            return false;
        net.Answer(f.detector.ProbedAddress());
        return true;
    });
    EXPECT_EQ(f.States(f.Controllers()), (std::vector<uint8_t>{1, 1}));
}

TEST(LineDetect, ProbeControllersNeedsABaseAddress)
{
    TDetectFixture f;
    f.AddControllers(7, 1, 2);
    f.frame.FDocument->GetControl(0)->LinkState = 1;
    f.detector.Detect();
    EXPECT_FALSE(f.detector.Busy());
    EXPECT_EQ(f.timer.armed, -1);
    EXPECT_EQ(f.States(f.Controllers()), (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(f.highlights, 0);
}

TEST(LineDetect, SubControllerProbeOnPort50000)
{
    TDetectFixture f;
    f.AddControllers(8, 1, 3);
    ASSERT_EQ(f.frame.FDocument->GetOutputMode(), 9);
    auto* master = dynamic_cast<TMasterControl*>(f.frame.FDocument->GetControl(0));
    ASSERT_EQ(master->SubCount(), 3);
    TFakeNode inbox("127.0.0.1");
    f.detector.AspenPort = inbox.port;
    const std::set<int> present{1, 3};
    std::vector<int> asked;
    int opening = 0;

    f.detector.Detect();
    Drive(f, inbox, [&](const Bytes& p) {
        EXPECT_EQ(p.size(), 779u);
        if (p[0] == 15) {
            ++opening;
            return false;
        }
        EXPECT_EQ(p[0], 54);
        asked.push_back(p[1]);
        if (!present.count(p[1]))
            return false;
        inbox.SendTo(f.udp.LocalPort(), Bytes{0x36, p[1], 0});
        return true;
    });
    EXPECT_EQ(opening, TLineDetector::OpeningPackets);
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 2, 2, 3}));
    std::vector<TLEDControl*> subs(master->Subs().begin(), master->Subs().end());
    EXPECT_EQ(f.States(subs), (std::vector<uint8_t>{1, 2, 1}));
    EXPECT_EQ(f.highlights, 1);

    // An answer when no window is open only signals the reply event.
    f.frame.FReplyEvent.ResetEvent();
    f.detector.AspenReplyReceived(View(Bytes{1, 1, 1}));
    EXPECT_TRUE(f.frame.FReplyEvent.IsSet());
    EXPECT_EQ(f.States(subs), (std::vector<uint8_t>{1, 2, 1}));
}

// The form's detection on real timers: silent sub-controllers are marked after their tries, with
// the hourglass shown meanwhile and the tree's highlight on at the end.
TEST(LineDetect, FormDetectionRunsOnQtTimers)
{
    ::setenv("GLIMORA_UDP_REDIRECT", "127.0.0.1", 1);
    TLineFrame frame;
    frame.FModelFamily = 8;
    frame.FPortFormat = 1;
    frame.SetCanvasSize(20, 20, false);
    AddControllerOfCurrentModel(frame);
    AddControllerOfCurrentModel(frame);
    TLineFrameForm form(frame);
    // The form's own detection, started by its "检测" button.
    ASSERT_NE(form.Detection, nullptr);
    TLineDetection& detection = *form.Detection;
    TFakeNode inbox("127.0.0.1");
    detection.Detector().AspenPort = inbox.port;
    detection.Detector().ProbeListenPort = 0;

    ASSERT_TRUE(form.ModelBar->btn7->isEnabled());
    form.ModelBar->btn7->click();
    ASSERT_TRUE(detection.Detector().Busy());
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    Pump(3000, [&] { return !detection.Detector().Busy(); });
    ASSERT_FALSE(detection.Detector().Busy());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(form.Tree().Highlight());
    auto* master = dynamic_cast<TMasterControl*>(frame.FDocument->GetControl(0));
    ASSERT_EQ(master->SubCount(), 2);
    EXPECT_EQ(master->Sub(0)->LinkState, 2);
    EXPECT_EQ(master->Sub(1)->LinkState, 2);
    // Ten opening packets and three tries per sub-controller.
    EXPECT_EQ(inbox.Receive(100).size(), 16u);
}

}  // namespace
