/*
 * Runs the power and port status monitors against controllers played by UDP sockets on loopback
 * addresses. A redirect sends every query to one inbox, so the tests ask the query object which
 * unit it means and answer in that unit's place. Replies arrive through the Qt event loop, while
 * timeouts come only from a fake timer that the tests fire by hand. Each exchange therefore goes
 * in order: read the inbox, answer, pump events, then fire the timer if nothing moved on. The
 * redirect is an environment variable and stays set for the tests that follow.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <optional>
#include <set>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "../layout/DetectFakes.h"
#include "../output/families/birch/BirchReplies.h"
#include "LineUdp.h"
#include "MonitorQuery.h"
#include "MonitorReplies.h"
#include "PowerUnit.h"
#include "SetupFakes.h"
#include "StatusMapleUnit.h"
#include "VrLEDChipControls.h"

namespace {

using Bytes = std::vector<uint8_t>;

using FakeTimer = TFakeTimer;

// The controllers' inbox, or a controller answering from its own address.
struct Node : TFakeNode {
    using TFakeNode::TFakeNode;
    std::vector<Bytes> Receive() { return TFakeNode::Receive(50, 5); }
};

// Returns when done holds or the time is up, without telling which, so callers check the result
// themselves. A condition that is always false turns it into a plain wait, used to show that a
// packet changes nothing.
void Pump(int ms, const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && !done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// With GLIMORA_SHOT_DIR set (a run under Xvfb), the window as the operator would see it.
void SaveShot(QWidget& window, const char* name)
{
    const QByteArray dir = qgetenv("GLIMORA_SHOT_DIR");
    if (dir.isEmpty())
        return;
    window.resize(1200, 520);
    window.show();
    Pump(300, [] { return false; });
    window.grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

Bytes StatusReply(const Bytes& state)
{
    // Four fixed bytes come first; the state bytes follow from offset 4.
    Bytes r{0xC9, 0xA3, 0x17, 0x5D};
    r.insert(r.end(), state.begin(), state.end());
    return r;
}

void AddMaster(TLEDControlHelper& doc, uint8_t model, int subs)
{
    auto master = std::make_unique<TMasterControl>();
    master->ModelCode = model;
    for (int i = 0; i < subs; ++i) {
        auto* sub = new TSDFenControl;
        sub->SetLayout(4, 512, false);
        // The units are attached while master still points to the object; after the move below it
        // is null.
        sub->SetMaster(master.get());
    }
    doc.AddControl(std::move(master));
}

}  // namespace

TEST(PowerMonitor, FieldsAreBigEndianAndShownAsTheGridWantsThem)
{
    Bytes r = PowerReply();
    // Supply 2: every field.
    const size_t s = 3 + 50;
    // Most values are in 1/1024 units: 12800 / 1024 = 12.50 and 972 / 1024 = 0.949, shown as 0.95.
    // The hours, 1234, are shown as they are.
    const uint32_t values[] = {12800, 2560, 0, 0, 1234, 30720, 31744, 225280, 1434, 51200, 972, 4096, 35840};
    const size_t offsets[] = {0, 4, 8, 12, 14, 18, 22, 26, 30, 34, 38, 42, 46};
    for (size_t i = 0; i < 13; ++i)
        PutBE(r, s + offsets[i], values[i], i == 3 ? 2 : 4);
    // Both alarms were written as 0 above. Big-endian order puts the low byte last, at 8 + 3 = 11
    // for the four-byte field and 12 + 1 = 13 for the two-byte one.
    r[s + 11] = 1;  // alarm 1
    r[s + 13] = 2;  // alarm 2
    // The checksum leaves out byte 0, starts from 0x5E and is stored inverted. It covers the
    // fields just changed, so it is worked out after the last of them.
    uint8_t sum = 0x5E;
    for (size_t i = 1; i <= 152; ++i)
        sum = uint8_t(sum + r[i]);
    r[153] = uint8_t(~sum);
    const auto powers = ReadPowerReply(r);
    ASSERT_TRUE(powers);
    EXPECT_EQ(PowerFieldTexts((*powers)[1]),
              (QStringList{"12.50", "2.50", "报警", "报警", "1234小时", "30.00", "31.00", "220.00", "1.40", "50.00",
                           "0.95", "4.00", "35.00"}));
    // A controller without a reply shows zeros but both alarms, so it cannot be taken for a
    // healthy one.
    EXPECT_EQ(PowerFieldTexts(NoReplyPowers()[2]),
              (QStringList{"0.00", "0.00", "报警", "报警", "0小时", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00",
                           "0.00"}));
    // Supply 1 was not changed and must not pick up the alarms of its neighbour.
    EXPECT_EQ(PowerFieldTexts((*powers)[0])[2], "正常");
}

namespace {

// The power monitor over a fake timer, with controllers at 127.0.0.x behind the inbox that
// every query reaches (the redirect keeps the port).
struct PowerNet {
    QTemporaryDir dir;
    FakeSetupHost host;
    FakeTimer timer;
    // The form keeps using the host and the timer, so both are declared before it and destroyed
    // after it.
    TPowerFrm form{host, &timer};
    Node inbox{"127.0.0.1"};
    // A controller answers only if its address is listed here and asleep is false; the first wake
    // packet clears asleep for all of them.
    std::set<QString> present;
    bool asleep = false;
    QStringList asked;
    int wakePackets = 0;

    // Controllers of model 21: send mode 4, one query each.
    PowerNet(const QString& base, int controllers, int32_t model = 21)
    {
        ::setenv("GLIMORA_UDP_REDIRECT", "127.0.0.1", 1);
        // The first address comes from the settings, so they are in place before any query starts.
        host.Ini = std::make_unique<TIniFile>(dir.filePath("power.ini"));
        host.Ini->WriteString("Newsculpt", "IP", base);
        for (int i = 0; i < controllers; ++i) {
            auto c = std::make_unique<TSDControl>();
            c->ModelCode = uint8_t(model);
            host.Doc.AddControl(std::move(c));
        }
        // Port 0 lets the system choose a free port; Answer reads the real one from the host.
        form.Query->ListenPort = 0;
        form.Query->DevicePort = inbox.port;
    }
    void Answer(const QString& from, const Bytes& reply = PowerReply())
    {
        // The query compares the sender's address, so the reply has to leave from a socket bound
        // to the controller's own address.
        Node node(from.toLatin1().constData());
        node.SendTo(host.Udp.LocalPort(), reply);
    }
    void Run()
    {
        form.RunQuery();
        // The limit of 100 rounds ends a query that never finishes, and the check after the loop
        // then fails.
        for (int guard = 0; form.Query->Busy() && guard < 100; ++guard) {
            bool answered = false;
            for (const Bytes& p : inbox.Receive()) {
                EXPECT_EQ(p.size(), 773u);
                if (p[0] == 0x30) {
                    ++wakePackets;
                    asleep = false;
                    continue;
                }
                EXPECT_EQ(p[0], 0x36);
                // Every packet lands in the same inbox, so the intended address can only be
                // learned from the query object.
                const QString at = form.Query->QueriedAddress();
                asked << at;
                if (present.count(at) && !asleep) {
                    Answer(at);
                    answered = true;
                }
            }
            // The reply is still waiting in the socket here. The count is taken before events are
            // pumped, so a timer started while handling the reply is noticed.
            const int starts = timer.starts;
            if (answered)
                Pump(1000, [&] { return timer.starts != starts || !form.Query->Busy(); });
            // Only an unanswered query is timed out. Firing after a new start would end the next
            // query's window before its packet was read.
            if (form.Query->Busy() && timer.starts == starts)
                timer.Fire();
        }
        EXPECT_FALSE(form.Query->Busy());
    }
    // Per entry: answered (true) or a no-reply entry.
    std::vector<bool> Answered() const
    {
        std::vector<bool> a;
        for (const auto& p : form.Query->Powers)
            a.push_back(!(p == NoReplyPowers()));
        return a;
    }
};

}  // namespace

TEST(PowerMonitor, ASilentFirstControllerBringsTheWakeBurstAndTheWait)
{
    PowerNet net("127.0.0.2", 3);
    net.present = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};
    net.asleep = true;
    net.form.RunQuery();
    // The probe of the first address goes unanswered.
    ASSERT_EQ(net.inbox.Receive().size(), 1u);
    // Without a reply to the probe, the timeout sends the wake packets and starts the long wait.
    net.timer.Fire();
    const auto burst = net.inbox.Receive();
    ASSERT_EQ(burst.size(), 200u);
    Bytes wake(773, 0);
    wake[0] = 0x30;
    EXPECT_EQ(burst.front(), wake);
    EXPECT_EQ(burst.back(), wake);
    EXPECT_EQ(net.timer.armed, 3000);
    net.asleep = false;
    // The end of the wait sends the first query that counts.
    net.timer.Fire();
    net.asked.clear();
    // Now every controller answers its first query.
    for (int guard = 0; net.form.Query->Busy() && guard < 20; ++guard) {
        for (const Bytes& p : net.inbox.Receive())
            if (p[0] == 0x36)
                net.Answer(net.form.Query->QueriedAddress());
        // Each round adds one entry, so round 0 waits for one entry and round 1 for two.
        Pump(1000, [&] { return net.form.Query->Powers.size() > size_t(guard) || !net.form.Query->Busy(); });
    }
    EXPECT_EQ(net.Answered(), (std::vector<bool>{true, true, true}));
    // Three supplies for each of three controllers make 9 rows; row 4 is the second supply of the
    // second controller.
    EXPECT_EQ(net.form.strngrd1->rowCount(), 9);
    EXPECT_EQ(net.form.strngrd1->item(4, 1)->text(), "控制器2");
    EXPECT_EQ(net.form.strngrd1->item(4, 2)->text(), "第2台电源");
    EXPECT_EQ(net.form.strngrd1->item(4, 3)->text(), "12.00");
    EXPECT_EQ(net.form.strngrd1->item(4, 5)->text(), "正常");
}

TEST(PowerMonitor, TwoSilentControllersLeaveTheRestUnasked)
{
    PowerNet net("127.0.0.2", 5);
    // The last two controllers are present, yet two silent ones in a row end the asking and they
    // are entered as not replying.
    net.present = {"127.0.0.2", "127.0.0.5", "127.0.0.6"};
    net.Run();
    // The probe answered (dropped), then .2 answers, .3 and .4 stay silent three times each.
    EXPECT_EQ(net.asked, (QStringList{"127.0.0.2", "127.0.0.2", "127.0.0.3", "127.0.0.3", "127.0.0.3", "127.0.0.4",
                                      "127.0.0.4", "127.0.0.4"}));
    // The probe was answered, so no wake packets were needed.
    EXPECT_EQ(net.wakePackets, 0);
    EXPECT_EQ(net.Answered(), (std::vector<bool>{true, false, false, false, false}));
    // No-reply rows show every alarm, in red.
    QTableWidget& g = *net.form.strngrd1;
    ASSERT_EQ(g.rowCount(), 15);
    EXPECT_EQ(g.item(14, 6)->text(), "报警");
    EXPECT_EQ(g.item(14, 6)->background().color(), QColor(Qt::red));
    // Successive controllers alternate shades: rows 4..6 (numbers) light blue.
    EXPECT_EQ(g.item(3, 0)->background().color(), QColor(0x80, 0x80, 0xFF));
    EXPECT_EQ(g.item(0, 0)->background().style(), Qt::NoBrush);
    SaveShot(net.form, "power");
}

TEST(PowerMonitor, OnlyTheAddressAskedCountsInsideItsWindow)
{
    PowerNet net("127.0.0.2", 2);
    net.form.RunQuery();
    ASSERT_EQ(net.inbox.Receive().size(), 1u);
    // Another controller's answer, then one after the window, are not the probe's answer.
    net.Answer("127.0.0.3");
    Pump(200, [] { return false; });
    // The timer still holds the probe's window: the stray reply was seen, as the next line shows,
    // but it did not move the query on.
    EXPECT_EQ(net.timer.armed, 40);
    EXPECT_TRUE(net.form.Query->ReplySeen);
    net.timer.Fire();  // burst and wait
    // Empties the inbox of the wake packets, so that the next count finds only the query.
    net.inbox.Receive();
    net.Answer("127.0.0.2");
    Pump(200, [] { return false; });
    // The address was right, but during the wait no query was open and the reply is dropped.
    EXPECT_TRUE(net.form.Query->Powers.empty());
    net.timer.Fire();
    ASSERT_EQ(net.inbox.Receive().size(), 1u);
    net.Answer("127.0.0.2");
    Pump(1000, [&] { return !net.form.Query->Powers.empty(); });
    EXPECT_EQ(net.form.Query->Powers.size(), 1u);
    // The second controller's query is still open, so it is stopped before the sockets and the
    // form go away.
    net.form.Query->Cancel();
}

TEST(PowerMonitor, TheLayoutDecidesHowManyAreAsked)
{
    {  // .250 with ten controllers: .250 .. .254 only.
        PowerNet net("127.0.0.250", 10);
        net.present = {"127.0.0.250", "127.0.0.251", "127.0.0.252", "127.0.0.253", "127.0.0.254"};
        net.Run();
        // Six queries for five controllers: the first address is asked twice, once as the probe
        // and once for its values.
        EXPECT_EQ(net.asked, (QStringList{"127.0.0.250", "127.0.0.250", "127.0.0.251", "127.0.0.252", "127.0.0.253",
                                          "127.0.0.254"}));
        // Addresses beyond the last one get no entry at all, not even one without a reply.
        EXPECT_EQ(net.form.Query->Powers.size(), 5u);
    }
    for (int32_t model : {8 /* mode 3 */, 25 /* mode 9 */}) {
        PowerNet net("127.0.0.2", 0);
        AddMaster(net.host.Doc, uint8_t(model), 2);
        ASSERT_EQ(TPowerQuery::UnitCount(&net.host.Doc), 0) << net.host.Doc.GetOutputMode();
        net.form.RunQuery();
        EXPECT_FALSE(net.form.Query->Busy());
        EXPECT_TRUE(net.inbox.Receive().empty());
        EXPECT_EQ(net.form.strngrd1->rowCount(), 0);
        // Three label columns and the 13 fields of a supply; the header is there even when nothing
        // can be asked.
        EXPECT_EQ(net.form.strngrd1->columnCount(), 16);
        EXPECT_EQ(net.form.strngrd1->horizontalHeaderItem(15)->text(), "环境温度");
    }
}

// Reading the reports is the Aspen family's (tests/output/families/aspen).
TEST(PortStatusMonitor, ReportsAreShownAsTheGridWantsThem)
{
    // Only 1 counts as a working port; 0 and 2 are both shown as damaged. The 245 is in tenths and
    // becomes 24.50.
    EXPECT_EQ(StatusFieldTexts(TStateMaple{{1, 1, 0, 1, 1, 1, 1, 2}, 35, 245, 10000}),
              (QStringList{"正常", "正常", "损坏", "正常", "正常", "正常", "正常", "损坏", "35", "24.50", "10000"}));
}

TEST(PortStatusMonitor, QueriesEveryReceiverAfterTheWakeUp)
{
    ::setenv("GLIMORA_UDP_REDIRECT", "127.0.0.1", 1);
    FakeSetupHost host;
    FakeTimer timer;
    TStatusMapleFrm form(host, &timer);
    Node inbox("127.0.0.1");
    form.Query->ListenPort = 0;
    form.Query->DevicePort = inbox.port;
    AddMaster(host.Doc, 25, 4);
    ASSERT_EQ(host.Doc.GetOutputMode(), 9);

    form.btnQuery->click();
    const auto wake = inbox.Receive();
    ASSERT_EQ(wake.size(), 21u);
    for (size_t k = 0; k < 21; ++k) {
        Bytes p(779, 0);
        // Twenty packets alternate between the two first bytes, starting with 0x0F at even k, and
        // a single 0x42 packet closes the sequence.
        p[0] = k == 20 ? 0x42 : (k % 2 == 0 ? 0x0F : 0x30);
        p[1] = k == 20 ? 0xFF : 0;
        ASSERT_EQ(wake[k], p) << k;
    }
    EXPECT_EQ(timer.armed, 1000);
    // A report before any query is outstanding counts for nothing.
    Node receiver("127.0.0.1");
    receiver.SendTo(host.Udp.LocalPort(), StatusReply({1, 1, 1, 1, 1, 1, 1, 1, 20, 240, 0, 0}));
    Pump(200, [] { return false; });
    EXPECT_TRUE(form.Query->States.empty());
    timer.Fire();

    // Receivers 1 and 3 answer, 2 and 4 stay silent: 4 is still asked (only one silent before it).
    std::vector<int> asked;
    for (int guard = 0; form.Query->Busy() && guard < 40; ++guard) {
        bool answered = false;
        for (const Bytes& p : inbox.Receive()) {
            EXPECT_EQ(p[0], 0x41);
            asked.push_back(p[1]);
            // The receiver's number is in the packet itself, so it can be checked against the one
            // the query is waiting for.
            EXPECT_EQ(p[1], form.Query->QueriedNumber());
            if (p[1] % 2 == 1) {
                // The number is sent back as the first value after the ports, which ties a row to
                // its receiver. The last two bytes are little-endian: 0x2C, 0x01 is 300.
                receiver.SendTo(host.Udp.LocalPort(), StatusReply({1, 1, 0, 1, 1, 1, 1, 2, p[1], 245, 0x2C, 0x01}));
                answered = true;
            }
        }
        const int starts = timer.starts;
        if (answered)
            Pump(1000, [&] { return timer.starts != starts || !form.Query->Busy(); });
        if (form.Query->Busy() && timer.starts == starts)
            timer.Fire();
    }
    // A silent receiver is asked three times. The answer from 3 breaks the run of silence, so 4
    // still gets its turns.
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 2, 2, 3, 4, 4, 4}));
    QTableWidget& g = *form.sgState;
    ASSERT_EQ(g.rowCount(), 4);
    QStringList row2;
    for (int c = 0; c < 12; ++c)
        row2 << g.item(2, c)->text();
    EXPECT_EQ(row2, (QStringList{"3", "正常", "正常", "损坏", "正常", "正常", "正常", "正常", "损坏", "3", "24.50", "300"}));
    // Receiver 2 stayed silent; its row shows damaged ports and zeros.
    EXPECT_EQ(g.item(1, 1)->text(), "损坏");
    EXPECT_EQ(g.item(1, 10)->text(), "0.00");
    EXPECT_EQ(g.horizontalHeaderItem(1)->text(), "端口1");
    EXPECT_EQ(g.horizontalHeaderItem(11)->text(), "电流 (mA)");
    SaveShot(form, "portstatus");
}

TEST(PortStatusMonitor, OtherSendModesShowTheHeaderOnlyAndSamplesNeedNoQuery)
{
    ::setenv("GLIMORA_UDP_REDIRECT", "127.0.0.1", 1);
    FakeSetupHost host;
    FakeTimer timer;
    TStatusMapleFrm form(host, &timer);
    Node inbox("127.0.0.1");
    form.Query->ListenPort = 0;
    form.Query->DevicePort = inbox.port;
    AddMaster(host.Doc, 30, 4);
    ASSERT_NE(host.Doc.GetOutputMode(), 9);
    // The sample rows appear without any packet; the query below must then clear them although
    // this send mode cannot be asked.
    form.btnRandom->click();
    ASSERT_EQ(form.sgState->rowCount(), 10);
    EXPECT_EQ(form.sgState->item(9, 8)->text(), "正常");
    form.btnQuery->click();
    EXPECT_FALSE(form.Query->Busy());
    EXPECT_EQ(form.sgState->rowCount(), 0);
    EXPECT_TRUE(inbox.Receive().empty());
}
