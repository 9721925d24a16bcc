/*
 * Sends real datagrams from the UDP client to a receiver on loopback and checks what arrives, what
 * the calls return and whether the socket stays open. A redirect, set for each fixture test, turns
 * every destination into loopback but keeps its port, so broadcast and foreign addresses can be
 * used without leaving the machine. Send results fall into three kinds: a count for success, 0 for
 * a lost packet with the socket kept, and -1 for a failure. Options such as blocking and
 * segmentation are set before the socket is opened.
 */
#include "UdpSocketClient.h"

#include "LoopbackReceiver.h"
#include "TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

class UdpClientTest : public ::testing::Test {
protected:
    const std::vector<uint8_t> data{1, 2, 3, 4, 5};
    LoopbackReceiver rx;

private:
    // Last, so that it is set after the other members are made and put back before they go.
    RedirectTo m_redirect{"127.0.0.1"};
};

TEST_F(UdpClientTest, OpensOnceAndReportsItsLocalName)
{
    TUdpSocketClient c;
    EXPECT_TRUE(c.Blocking());
    EXPECT_FALSE(c.Active());
    c.SetActive(false);  // closed: nothing happens
    c.RemoteHost = "127.0.0.1";
    c.RemotePort = rx.Port();
    c.SetActive(true);
    ASSERT_TRUE(c.Active());
    const int handle = c.Handle();
    // Activating an open client must not replace its socket, or the local port would change under
    // the receiver.
    c.SetActive(true);
    EXPECT_EQ(c.Handle(), handle);
    // Opening fills in the local name, with a port the system picked as none was asked for.
    EXPECT_EQ(c.LocalHost, "127.0.0.1");
    EXPECT_NE(c.LocalPort, 0);

    EXPECT_EQ(c.Send(data), 5);
    uint16_t from = 0;
    EXPECT_EQ(rx.Receive(1000, &from), data);
    // The sender's port seen by the receiver proves that LocalPort is the socket's real one.
    EXPECT_EQ(from, c.LocalPort);

    c.SetActive(false);
    EXPECT_FALSE(c.Active());
    EXPECT_EQ(c.Handle(), -1);
    EXPECT_EQ(c.Send(data), -1);  // closed
}

TEST_F(UdpClientTest, RedirectKeepsThePortForEveryDestination)
{
    TUdpSocketClient c;
    c.RemoteHost = "192.0.2.7";  // documentation range; the redirect sends it to loopback
    c.RemotePort = rx.Port();
    c.SetActive(true);
    ASSERT_TRUE(c.Active());
    EXPECT_EQ(c.RemoteHost, "192.0.2.7");
    EXPECT_EQ(c.Send(data), 5);
    EXPECT_EQ(rx.Receive(), data);

    const std::vector<uint8_t> b{9, 9};
    EXPECT_EQ(c.SendBroadcast(b), 2);
    EXPECT_EQ(rx.Receive(), b);
    EXPECT_EQ(c.RemoteHost, "255.255.255.255");  // later Sends go there too
    EXPECT_EQ(c.Send(data), 5);
    EXPECT_EQ(rx.Receive(), data);

    // The port must be the receiver's own, since the redirect swaps only the address.
    EXPECT_EQ(c.SendTo(b, "10.1.2.3", 0, rx.Port()), 2);
    EXPECT_EQ(rx.Receive(), b);
}

TEST_F(UdpClientTest, UnreadableRedirectStaysOnLoopback)
{
    // A redirect that cannot be parsed must not switch redirection off, or the packet would go to
    // the real destination.
    qputenv("GLIMORA_UDP_REDIRECT", "not-an-address");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(rx.Port());
    ASSERT_TRUE(ParseIPv4("192.0.2.1", a.sin_addr));
    const sockaddr_in r = RedirectedAddress(a);
    // INADDR_LOOPBACK is in host byte order, so the address is converted before the comparison.
    EXPECT_EQ(ntohl(r.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(ntohs(r.sin_port), rx.Port());
}

TEST(Ipv4Text, OnlyTheStrictDottedFormParses)
{
    // The C library's inet_aton would accept "1.2.3" and "0x7f.0.0.1"; here four plain decimal
    // parts are required, with no blank before them.
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"192.168.1.10", true}, {"255.255.255.255", true}, {"0.0.0.0", true},  {"1.2.3", false},
        {"0x7f.0.0.1", false},  {"256.1.1.1", false},      {"", false},        {"a.b.c.d", false},
        {" 1.2.3.4", false},    {"1.2.3.4.5", false},
    };
    for (const auto& c : cases) {
        in_addr a{};
        EXPECT_EQ(ParseIPv4(c.text, a), c.ok) << c.text;
    }
}

TEST_F(UdpClientTest, BadAddressTextFailsTheSendOnly)
{
    TUdpSocketClient c;
    c.SetActive(true);
    ASSERT_TRUE(c.Active());
    // A bad address given for one call costs that call only; the socket stays open for the next.
    EXPECT_EQ(c.SendTo(data, "1.2.3", 0, rx.Port()), -1);
    EXPECT_EQ(c.SendTo(data, "", 0, rx.Port()), -1);
    EXPECT_TRUE(c.Active());
    EXPECT_TRUE(rx.Receive(50).empty());

    // A default destination that is no address: the send fails like one on a failed connect.
    c.Connect("host.invalid", rx.Port());
    // A bad default destination goes further than a bad SendTo address: the send fails and the
    // client closes.
    EXPECT_EQ(c.Send(data), -1);
    EXPECT_FALSE(c.Active());
}

TEST_F(UdpClientTest, ConnectWhileClosedChangesNothing)
{
    TUdpSocketClient c;
    c.Connect("127.0.0.1", 1234);
    // Nothing is remembered for a later open, so the destination has to be set through the fields
    // or after activation.
    EXPECT_EQ(c.RemoteHost, "");
    EXPECT_EQ(c.RemotePort, 0);
}

TEST_F(UdpClientTest, BroadcastOptionIsTouchedOnlyOnChange)
{
    TUdpSocketClient c;
    c.SetActive(true);
    ASSERT_TRUE(c.Active());
    // Asks the kernel rather than the client, so that the two can be told apart.
    auto option = [&] {
        int v = -1;
        socklen_t len = sizeof v;
        getsockopt(c.Handle(), SOL_SOCKET, SO_BROADCAST, &v, &len);
        return v;
    };
    EXPECT_TRUE(c.Broadcast());  // on from the open, before any connect
    EXPECT_EQ(option(), 1);
    const int zero = 0;
    // Clears the option behind the client's back. Its own flag still says on, so a needless
    // setsockopt call in the next step would show as 1.
    setsockopt(c.Handle(), SOL_SOCKET, SO_BROADCAST, &zero, sizeof zero);
    c.SetBroadcast(true);  // unchanged: the socket keeps what it has
    EXPECT_EQ(option(), 0);
    // Off and on again are two real changes, and the second brings the kernel's option back to 1.
    c.SetBroadcast(false);
    c.SetBroadcast(true);
    EXPECT_EQ(option(), 1);
}

TEST_F(UdpClientTest, BlockingChangeClosesAndAppliesAtTheNextOpen)
{
    TUdpSocketClient c;
    c.SetActive(true);
    ASSERT_TRUE(c.Active());
    EXPECT_EQ(fcntl(c.Handle(), F_GETFL) & O_NONBLOCK, 0);
    // The new mode is not applied to the open socket: the client closes, and the caller has to
    // activate it again.
    c.SetBlocking(false);
    EXPECT_FALSE(c.Active());
    c.SetActive(true);
    EXPECT_NE(fcntl(c.Handle(), F_GETFL) & O_NONBLOCK, 0);
}

TEST_F(UdpClientTest, OversizeDatagramFailsAndCloses)
{
    TUdpSocketClient c;
    c.RemoteHost = "127.0.0.1";
    c.RemotePort = rx.Port();
    c.SetActive(true);
    // An IPv4 datagram carries at most 65,507 bytes of data, so the system rejects this one.
    const std::vector<uint8_t> huge(70000, 1);
    EXPECT_EQ(c.Send(huge), -1);
    EXPECT_FALSE(c.Active());
}

TEST_F(UdpClientTest, RefusedPortLosesPacketsNotTheSocket)
{
    uint16_t closedPort = 0;
    {
        // The receiver lives only for this scope. Afterwards nothing listens on its port, and a
        // datagram sent there is refused.
        LoopbackReceiver gone;
        closedPort = gone.Port();
    }
    TUdpSocketClient c;
    c.RemoteHost = "127.0.0.1";
    c.RemotePort = closedPort;
    c.SetActive(true);
    int lost = 0;
    // Linux reports a refusal on a later call on the socket, not on the send that caused it, so
    // one send would not be enough to see it.
    for (int i = 0; i < 4; ++i) {
        const int r = c.Send(data);
        EXPECT_NE(r, -1);
        // 0 counts as lost; -1, excluded above, would mean that the socket had failed.
        lost += r == 0;
    }
    EXPECT_GT(lost, 0);  // the refusals were seen
    EXPECT_TRUE(c.Active());
}

TEST_F(UdpClientTest, SendManyKeepsOrderAndSurvivesRefusals)
{
    std::vector<std::vector<uint8_t>> datagrams;
    std::vector<std::span<const uint8_t>> spans;
    for (int i = 0; i < 150; ++i)
        datagrams.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 7});
    // The spans only point into datagrams, which must therefore stay unchanged until the last
    // SendMany.
    for (const auto& d : datagrams)
        spans.emplace_back(d);
    TUdpSocketClient c;
    c.RemoteHost = "10.9.8.7";  // redirected, port kept
    c.RemotePort = rx.Port();
    c.SetActive(true);
    // All 150 are sent before the first is read; the receiver's buffer holds them, and each
    // carries its number so that a swap is noticed.
    EXPECT_EQ(c.SendMany(spans), 150);
    for (const auto& d : datagrams)
        ASSERT_EQ(rx.Receive(), d);

    uint16_t closedPort = 0;
    {
        LoopbackReceiver gone;
        closedPort = gone.Port();
    }
    c.SetActive(false);
    EXPECT_EQ(c.SendMany(spans), -1);
    // Changed while the client is closed, so that the next open takes up the new port.
    c.RemotePort = closedPort;
    c.SetActive(true);
    // Refusals may cost some datagrams, so any count above zero will do. Repeating the batch lets
    // refusals from one round surface in the next.
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(c.SendMany(spans), 0);
    EXPECT_TRUE(c.Active());
}

// Segmented sends and sendmmsg put the same datagrams on the wire: every one arrives, in order
// and byte for byte, whatever the mix of sizes, with segmentation on and off. A socket that
// refuses segmentation (here through SO_NO_CHECK, which the kernel will not segment) loses
// nothing and goes on through sendmmsg.
TEST_F(UdpClientTest, SegmentedAndPlainSendsDeliverTheSameDatagrams)
{
    // The whole batch waits unread in the receiver's buffer. The largest is 5 * 30000 + 2 * 9000 =
    // 168,000 bytes.
    const int big = 1 << 20;  // the system caps it; enough for the largest batch below
    setsockopt(rx.Handle(), SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    struct Case {
        const char* name;
        std::vector<size_t> sizes;
    };
    // Expands pairs of count and size: {3, 300} becomes three datagrams of 300 bytes.
    auto repeat = [](std::initializer_list<std::pair<size_t, size_t>> parts) {
        std::vector<size_t> sizes;
        for (auto [count, size] : parts)
            sizes.insert(sizes.end(), count, size);
        return sizes;
    };
    // One send holds at most 65,507 bytes: 84 datagrams of 773, so 140 need more than one, and
    // only two of 30000. A segmented send cuts equal pieces of which just the last may be shorter,
    // which is why a change of size matters.
    const Case cases[] = {
        {"frame packets, runs longer than one send", repeat({{140, 773}})},
        {"a shorter datagram ends a run", repeat({{70, 300}, {1, 120}, {3, 300}, {1, 299}})},
        {"sizes that change every datagram", {40, 40, 41, 7, 7, 7, 300, 1, 2, 1, 1, 90}},
        {"one datagram", {773}},
        {"runs limited by the datagram byte limit", repeat({{5, 30000}, {2, 9000}})},
    };
    enum class Mode { On, Off, Refused };
    // Carries on through all datagrams. The sequence repeats after 256 steps, so a 773-byte
    // datagram starts 5 steps on from the one before, and swapped neighbours differ.
    uint8_t seed = 0;
    for (const Case& c : cases) {
        for (Mode mode : {Mode::On, Mode::Off, Mode::Refused}) {
            SCOPED_TRACE(::testing::Message() << c.name << " mode " << static_cast<int>(mode));
            std::vector<std::vector<uint8_t>> datagrams;
            for (size_t size : c.sizes) {
                std::vector<uint8_t> d(size);
                for (uint8_t& b : d)
                    b = seed = static_cast<uint8_t>(seed * 5 + 7);
                datagrams.push_back(std::move(d));
            }
            std::vector<std::span<const uint8_t>> spans(datagrams.begin(), datagrams.end());
            TUdpSocketClient client;
            client.RemoteHost = "255.255.255.255";  // redirected to loopback, port kept
            client.RemotePort = rx.Port();
            client.SetSegmentation(mode != Mode::Off);
            client.SetActive(true);
            // The option needs an open socket, so it is set after activation and before the first
            // send.
            if (mode == Mode::Refused) {
                const int on = 1;
                ASSERT_EQ(setsockopt(client.Handle(), SOL_SOCKET, SO_NO_CHECK, &on, sizeof on), 0);
            }
            EXPECT_EQ(client.SendMany(spans), static_cast<int>(spans.size()));
            for (size_t i = 0; i < datagrams.size(); ++i)
                ASSERT_EQ(rx.Receive(), datagrams[i]) << "datagram " << i;
            // Nothing may arrive twice, as it would if the fallback sent again what had already
            // gone out.
            EXPECT_TRUE(rx.Receive(20).empty());
            EXPECT_TRUE(client.Active());
            // A single datagram has nothing to be segmented with, so no segmented send is tried
            // and none can be refused.
            const bool runs = c.sizes.size() > 1;
            switch (mode) {
            case Mode::On:
                // Kernels before 4.18 refuse; then the fallback carried the frame.
                if (runs && !client.SegmentationRefused())
                    EXPECT_GT(client.SegmentedSends(), 0);
                break;
            case Mode::Off:
                EXPECT_EQ(client.SegmentedSends(), 0);
                EXPECT_FALSE(client.SegmentationRefused());
                break;
            case Mode::Refused:
                EXPECT_EQ(client.SegmentedSends(), 0);
                EXPECT_EQ(client.SegmentationRefused(), runs);
                break;
            }
        }
    }
}

TEST_F(UdpClientTest, BindsTheLocalPort)
{
    uint16_t port = 0;
    {
        // Finds a free port and releases it at the end of the scope, so that the client can bind
        // it.
        LoopbackReceiver tmp;
        port = tmp.Port();
    }
    TUdpSocketClient c;
    c.LocalHost = "127.0.0.1";
    c.LocalPort = port;
    c.RemoteHost = "127.0.0.1";
    c.RemotePort = rx.Port();
    c.SetActive(true);
    EXPECT_EQ(c.LocalPort, port);
    // A second bind on an open client reports false and leaves the port as it is, as the send
    // below shows.
    EXPECT_TRUE(c.BindLocal() == false);  // already bound
    uint16_t from = 0;
    EXPECT_EQ(c.Send(data), 5);
    EXPECT_EQ(rx.Receive(1000, &from), data);
    EXPECT_EQ(from, port);
}

}  // namespace
