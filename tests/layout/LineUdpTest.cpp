#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "LineUdp.h"
#include "TestSupport.h"

namespace {

// True when a plain socket (without address reuse) can bind Address:Port, i.e. no listener
// covers that address on the port.
bool CanBind(const char* address, uint16_t port)
{
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &a.sin_addr);
    const bool bound = ::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return bound;
}

}  // namespace

// The reply listener binds the redirect address like the program's other listeners, so a test or
// CI run never listens on the machine's real interfaces; without a redirect it binds them all.
TEST(LineUdp, TheReplyListenerBindsTheRedirectAddressWhenOneIsSet)
{
    {
        RedirectTo redirect("127.0.0.2");
        TLineUdp udp;
        ASSERT_TRUE(udp.Listen(0));
        ASSERT_NE(udp.LocalPort(), 0);
        EXPECT_TRUE(CanBind("127.0.0.1", udp.LocalPort()));
        EXPECT_FALSE(CanBind("127.0.0.2", udp.LocalPort()));
    }
    {
        RedirectTo redirect(nullptr);
        TLineUdp udp;
        ASSERT_TRUE(udp.Listen(0));
        EXPECT_FALSE(CanBind("127.0.0.1", udp.LocalPort()));
        EXPECT_FALSE(CanBind("127.0.0.2", udp.LocalPort()));
    }
}
