#pragma once
// A datagram receiver on 127.0.0.1 for the tests that send through real sockets.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

// A datagram receiver on 127.0.0.1 with a free port.
class LoopbackReceiver {
public:
    LoopbackReceiver()
    {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~LoopbackReceiver() { close(m_fd); }
    uint16_t Port() const { return m_port; }
    int Handle() const { return m_fd; }

    // The next datagram, or nothing after waitMs.
    std::vector<uint8_t> Receive(int waitMs = 1000, uint16_t* fromPort = nullptr)
    {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, waitMs) != 1)
            return {};
        std::vector<uint8_t> buf(70000);
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = recvfrom(m_fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (fromPort)
            *fromPort = ntohs(from.sin_port);
        buf.resize(n < 0 ? 0 : static_cast<size_t>(n));
        return buf;
    }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};
