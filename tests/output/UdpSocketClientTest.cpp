/*
 * Exercises the UDP client on real sockets, with a receiver on the loopback interface to prove
 * what arrived and from which port. An environment variable redirects each destination to loopback
 * while the port is kept, so tests may name foreign hosts without sending to them. The tests
 * follow the life of a socket: host, port and blocking mode are set first, SetActive(true) opens
 * with them, and a failed send may close it again. Results are told apart throughout: a positive
 * count was sent, 0 is a lost packet, and -1 is an error or a closed socket.
 */
#include "UdpSocketClient.h"

#include "LoopbackReceiver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Sets the redirect for one test and puts the previous environment back, since the variable
// belongs to the whole process and would leak into later tests.
class UdpClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_old = qgetenv("GLIMORA_UDP_REDIRECT");
        // qgetenv gives an empty array both for an unset variable and for an empty one, so
        // presence is remembered separately.
        m_had = qEnvironmentVariableIsSet("GLIMORA_UDP_REDIRECT");
        qputenv("GLIMORA_UDP_REDIRECT", "127.0.0.1");
    }
    void TearDown() override
    {
        if (m_had)
            qputenv("GLIMORA_UDP_REDIRECT", m_old);
        else
            qunsetenv("GLIMORA_UDP_REDIRECT");
    }

    const std::vector<uint8_t> data{1, 2, 3, 4, 5};
    LoopbackReceiver rx;

private:
    QByteArray m_old;
    bool m_had = false;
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
    // Opening an open client does nothing. A reopened socket could get another handle and another
    // local port.
    c.SetActive(true);
    EXPECT_EQ(c.Handle(), handle);
    EXPECT_EQ(c.LocalHost, "127.0.0.1");
    // No local port was asked for, so the system picked one, and the open must read it back.
    EXPECT_NE(c.LocalPort, 0);

    EXPECT_EQ(c.Send(data), 5);
    uint16_t from = 0;
    EXPECT_EQ(rx.Receive(1000, &from), data);
    // The receiver sees the reported port as the source, so LocalPort is the socket's real name.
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
    // The redirect applies to the address on its way out, and the configured host text is left as
    // it was.
    EXPECT_EQ(c.RemoteHost, "192.0.2.7");
    EXPECT_EQ(c.Send(data), 5);
    EXPECT_EQ(rx.Receive(), data);

    const std::vector<uint8_t> b{9, 9};
    EXPECT_EQ(c.SendBroadcast(b), 2);
    EXPECT_EQ(rx.Receive(), b);
    EXPECT_EQ(c.RemoteHost, "255.255.255.255");  // later Sends go there too
    EXPECT_EQ(c.Send(data), 5);
    EXPECT_EQ(rx.Receive(), data);

    EXPECT_EQ(c.SendTo(b, "10.1.2.3", 0, rx.Port()), 2);
    EXPECT_EQ(rx.Receive(), b);
}

TEST_F(UdpClientTest, UnreadableRedirectStaysOnLoopback)
{
    // Text that cannot be parsed falls back to loopback. Ignoring it instead would let the packet
    // go to the real destination.
    qputenv("GLIMORA_UDP_REDIRECT", "not-an-address");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(rx.Port());
    ASSERT_TRUE(ParseIPv4("192.0.2.1", a.sin_addr));
    const sockaddr_in r = RedirectedAddress(a);
    EXPECT_EQ(ntohl(r.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(ntohs(r.sin_port), rx.Port());
}

// Short and hexadecimal forms, which the classic inet_aton accepts, are refused here, as are
// leading blanks and a fifth part.
TEST(Ipv4Text, OnlyTheStrictDottedFormParses)
{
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
    // A bad address given for a single send costs that send only, and the socket stays open for
    // the next.
    EXPECT_EQ(c.SendTo(data, "1.2.3", 0, rx.Port()), -1);
    EXPECT_EQ(c.SendTo(data, "", 0, rx.Port()), -1);
    EXPECT_TRUE(c.Active());
    EXPECT_TRUE(rx.Receive(50).empty());

    // A default destination that is no address: the send fails like one on a failed connect.
    c.Connect("host.invalid", rx.Port());
    // Unlike a failed SendTo, this failure closes the socket, because the default destination
    // itself is unusable.
    EXPECT_EQ(c.Send(data), -1);
    EXPECT_FALSE(c.Active());
}

TEST_F(UdpClientTest, ConnectWhileClosedChangesNothing)
{
    TUdpSocketClient c;
    c.Connect("127.0.0.1", 1234);
    EXPECT_EQ(c.RemoteHost, "");
    EXPECT_EQ(c.RemotePort, 0);
}

TEST_F(UdpClientTest, BroadcastOptionIsTouchedOnlyOnChange)
{
    TUdpSocketClient c;
    c.SetActive(true);
    ASSERT_TRUE(c.Active());
    // Asks the kernel rather than the client, so that the client's remembered flag and the real
    // option can be told apart.
    auto option = [&] {
        int v = -1;
        socklen_t len = sizeof v;
        getsockopt(c.Handle(), SOL_SOCKET, SO_BROADCAST, &v, &len);
        return v;
    };
    EXPECT_TRUE(c.Broadcast());  // on from the open, before any connect
    EXPECT_EQ(option(), 1);
    const int zero = 0;
    // Changed behind the client's back: if SetBroadcast(true) called setsockopt regardless, the
    // option would read 1 again.
    setsockopt(c.Handle(), SOL_SOCKET, SO_BROADCAST, &zero, sizeof zero);
    c.SetBroadcast(true);  // unchanged: the socket keeps what it has
    EXPECT_EQ(option(), 0);
    c.SetBroadcast(false);
    c.SetBroadcast(true);
    EXPECT_EQ(option(), 1);
}

// The blocking mode is applied when a socket is opened, so a change drops the current one and the
// caller has to open again.
TEST_F(UdpClientTest, BlockingChangeClosesAndAppliesAtTheNextOpen)
{
    TUdpSocketClient c;
    c.SetActive(true);
    ASSERT_TRUE(c.Active());
    EXPECT_EQ(fcntl(c.Handle(), F_GETFL) & O_NONBLOCK, 0);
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
    // An IPv4 datagram carries at most 65507 bytes of payload, so the system rejects 70000.
    const std::vector<uint8_t> huge(70000, 1);
    EXPECT_EQ(c.Send(huge), -1);
    EXPECT_FALSE(c.Active());
}

TEST_F(UdpClientTest, RefusedPortLosesPacketsNotTheSocket)
{
    uint16_t closedPort = 0;
    {
        // Borrows a free port and gives it up at the end of the scope, leaving a port where nobody
        // listens.
        LoopbackReceiver gone;
        closedPort = gone.Port();
    }
    TUdpSocketClient c;
    c.RemoteHost = "127.0.0.1";
    c.RemotePort = closedPort;
    c.SetActive(true);
    int lost = 0;
    // A refusal comes back from the peer after the packet has left and shows up on a later call,
    // so one send would not be enough to see it.
    for (int i = 0; i < 4; ++i) {
        const int r = c.Send(data);
        EXPECT_NE(r, -1);
        lost += r == 0;
    }
    EXPECT_GT(lost, 0);  // the refusals were seen
    EXPECT_TRUE(c.Active());
}

TEST_F(UdpClientTest, SendManyKeepsOrderAndSurvivesRefusals)
{
    std::vector<std::vector<uint8_t>> datagrams;
    std::vector<std::span<const uint8_t>> spans;
    // The index goes into the first two bytes, low byte first, so datagram 149 is {149, 0, 7} and
    // any swap or loss shows.
    for (int i = 0; i < 150; ++i)
        datagrams.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 7});
    // The spans only view the datagrams, which therefore have to outlive the sends below.
    for (const auto& d : datagrams)
        spans.emplace_back(d);
    TUdpSocketClient c;
    c.RemoteHost = "10.9.8.7";  // redirected, port kept
    c.RemotePort = rx.Port();
    c.SetActive(true);
    // The result counts datagrams, not bytes.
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
    c.RemotePort = closedPort;
    c.SetActive(true);
    // Refusals may cost some datagrams, so only progress is required. Repeating the batch lets
    // refusals from one round meet the next.
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(c.SendMany(spans), 0);
    EXPECT_TRUE(c.Active());
}

TEST_F(UdpClientTest, BindsTheLocalPort)
{
    uint16_t port = 0;
    {
        // The port is released before the client binds it; while this receiver lived, the bind
        // would fail.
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
    EXPECT_TRUE(c.BindLocal() == false);  // already bound
    uint16_t from = 0;
    EXPECT_EQ(c.Send(data), 5);
    EXPECT_EQ(rx.Receive(1000, &from), data);
    EXPECT_EQ(from, port);
}

}  // namespace
