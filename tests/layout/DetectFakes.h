#pragma once
// Stand-ins for the network and the timer of the detection and monitor exchanges: a controller
// as a datagram socket on the loopback, and a timer the test fires by hand. The layout editor's
// and the monitors' tests share them.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "ProbePoll.h"

// A controller on the loopback: a datagram socket bound to 127.0.0.x, answering from its own
// address.
struct TFakeNode {
    using TBytes = std::vector<uint8_t>;
    int fd = -1;
    uint16_t port = 0;

    explicit TFakeNode(const char* ip, uint16_t wanted = 0)
    {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(wanted);
        inet_pton(AF_INET, ip, &a.sin_addr);
        // Room for a whole wake-up burst, which arrives before the test reads any of it.
        const int buffer = 4 << 20;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << ip;
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~TFakeNode() { ::close(fd); }
    TFakeNode(const TFakeNode&) = delete;
    TFakeNode& operator=(const TFakeNode&) = delete;

    // Everything that arrives within waitMs of the first datagram and then with no gap longer
    // than quietMs; nothing after waitMs.
    std::vector<TBytes> Receive(int waitMs = 100, int quietMs = 20)
    {
        std::vector<TBytes> got;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0)
            return got;
        for (;;) {
            TBytes b(2048);
            const ssize_t n = ::recv(fd, b.data(), b.size(), 0);
            if (n < 0) {
                if (::poll(&p, 1, quietMs) <= 0)
                    break;
                continue;
            }
            b.resize(static_cast<size_t>(n));
            got.push_back(std::move(b));
        }
        return got;
    }
    void SendTo(uint16_t toPort, const TBytes& data) const
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(toPort);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
};

struct TFakeTimer : IDetectTimer {
    int armed = -1;
    int starts = 0;
    void Start(int ms) override
    {
        armed = ms;
        ++starts;
    }
    void Stop() override { armed = -1; }
    void Fire()
    {
        ASSERT_GE(armed, 0);
        armed = -1;
        OnTimeout();
    }
};
