#include "LineUdp.h"

#include <QSocketNotifier>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "UdpSocketClient.h"

namespace {

std::unique_ptr<TLineUdp>& SharedSlot()
{
    static std::unique_ptr<TLineUdp> udp;
    return udp;
}

}  // namespace

namespace glimora {

TLineUdp& SharedLineUdp()
{
    if (!SharedSlot())
        SharedSlot() = std::make_unique<TLineUdp>();
    return *SharedSlot();
}

void ReleaseSharedLineUdp() { SharedSlot().reset(); }

}  // namespace glimora

TLineUdp::TLineUdp(QObject* parent) : QObject(parent) {}

TLineUdp::~TLineUdp() { Close(); }

void TLineUdp::Close()
{
    m_notifier.reset();
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
}

bool TLineUdp::Listen(uint16_t port)
{
    if (m_socket >= 0 && port != 0 && port == m_port)
        return true;
    Close();
    m_port = port;
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    const int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in local = ListenAddress(port);
    if (::bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ::close(s);
        return false;
    }
    socklen_t len = sizeof local;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&local), &len) == 0)
        m_port = ntohs(local.sin_port);
    m_socket = s;
    m_notifier = std::make_unique<QSocketNotifier>(static_cast<qintptr>(s), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { ReadPending(); });
    return true;
}

void TLineUdp::ReadPending()
{
    // The largest datagram any controller sends is well below this; longer ones are cut, and
    // every reader checks lengths anyway.
    std::vector<uint8_t> buffer(2048);
    while (m_socket >= 0) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(m_socket, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;  // nothing more waiting, or an error report the next read clears
        }
        if (m_handler) {
            // A copy: the handler may replace itself or move the port while it runs.
            const TDataHandler handler = m_handler;
            handler(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n)), ntohl(from.sin_addr.s_addr),
                    ntohs(from.sin_port));
        }
    }
}
