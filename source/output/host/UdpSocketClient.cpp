#include "UdpSocketClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/udp.h>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

#include "DebugUtils.h"
#include "TextCodec.h"

bool ParseIPv4(const QString& Host, in_addr& Address)
{
    // inet_pton takes only the strict dotted form: "1.2.3" or "0x7f.1" would otherwise name
    // some other host, and unreadable text must never become 255.255.255.255.
    const QByteArray text = glimora::UnicodeToGbk(Host);
    return !text.isEmpty() && inet_pton(AF_INET, text.constData(), &Address) == 1;
}

sockaddr_in RedirectedAddress(const sockaddr_in& Address)
{
    const char* target = std::getenv("GLIMORA_UDP_REDIRECT");
    if (!target || !*target)
        return Address;
    sockaddr_in result = Address;
    if (inet_pton(AF_INET, target, &result.sin_addr) != 1)
        result.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return result;
}

sockaddr_in ListenAddress(uint16_t Port)
{
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(Port);
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    return RedirectedAddress(any);
}

namespace {

bool MakeAddress(const QString& Host, uint16_t Port, sockaddr_in& Address)
{
    Address = sockaddr_in{};
    Address.sin_family = AF_INET;
    Address.sin_port = htons(Port);
    return ParseIPv4(Host, Address.sin_addr);
}

// The kernel takes at most 64 segments in one send (later kernels more), and the whole run must
// fit one IPv4 datagram's payload.
constexpr size_t kMaxSegments = 64;
constexpr size_t kMaxSegmentedBytes = 65507;

// Answers to a segmented send that mean this socket, route or kernel cannot segment: the
// datagrams were not sent and go out through sendmmsg instead.
bool SegmentationRefusal(int error)
{
    return error == EINVAL || error == EIO || error == ENOPROTOOPT || error == EOPNOTSUPP || error == EMSGSIZE;
}

bool Transient(int error)
{
    // A refused port (an ICMP answer to an earlier datagram) or a full queue loses this one
    // datagram; the next frame should go out on the same socket.
    return error == ECONNREFUSED || error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS;
}

}  // namespace

TUdpSocketClient::~TUdpSocketClient()
{
    Close();
}

void TUdpSocketClient::SetActive(bool Value)
{
    if (Value == m_active)
        return;
    if (Value)
        Open();
    else
        Close();
}

void TUdpSocketClient::SetBlocking(bool Value)
{
    if (Value == m_blocking)
        return;
    Close();
    m_blocking = Value;
}

void TUdpSocketClient::SetBroadcast(bool Value)
{
    if (Value == m_broadcast)
        return;
    if (m_socket >= 0) {
        const int on = Value ? 1 : 0;
        setsockopt(m_socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    }
    m_broadcast = Value;
}

void TUdpSocketClient::Open()
{
    if (m_active)
        return;
    m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    m_active = m_socket >= 0;
    if (!m_active)
        return;
    if (!m_blocking) {
        const int flags = fcntl(m_socket, F_GETFL, 0);
        fcntl(m_socket, F_SETFL, flags | O_NONBLOCK);
    }
    // Linux refuses to connect to a broadcast address without SO_BROADCAST, so it is on before
    // any connect; SetBroadcast can still turn it off.
    const int on = 1;
    setsockopt(m_socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    m_broadcast = true;
    BindLocal();
    Connect(RemoteHost, RemotePort);
    ReadLocalName(LocalHost, LocalPort);
}

bool TUdpSocketClient::BindLocal()
{
    if (!m_active)
        return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(LocalPort);
    if (LocalHost.isEmpty())
        local.sin_addr.s_addr = htonl(INADDR_ANY);
    else if (!ParseIPv4(LocalHost, local.sin_addr))
        return false;
    return bind(m_socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

void TUdpSocketClient::Connect(const QString& Host, uint16_t Port)
{
    if (!m_active)
        return;
    RemoteHost = Host;
    RemotePort = Port;
    sockaddr_in address;
    m_hasDestination = MakeAddress(Host, Port, address);
    if (!m_hasDestination)
        return;
    m_destination = address;
    // Connecting lets the system pick the local address that ReadLocalName reports; sends still
    // name their destination, so the result does not matter.
    const sockaddr_in target = RedirectedAddress(address);
    ::connect(m_socket, reinterpret_cast<const sockaddr*>(&target), sizeof target);
}

void TUdpSocketClient::ReadLocalName(QString& Host, uint16_t& Port)
{
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (m_socket < 0 || getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &len) != 0) {
        Host.clear();
        Port = 0;
        return;
    }
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
    Host = QString::fromLatin1(text);
    Port = ntohs(local.sin_port);
}

void TUdpSocketClient::Close()
{
    if (!m_active)
        return;
    ::close(m_socket);
    m_socket = -1;
    m_active = false;
    m_hasDestination = false;
}

int TUdpSocketClient::SendRaw(std::span<const uint8_t> Data, const sockaddr_in& Address, int Flags)
{
    if (!m_active)
        return -1;
    const sockaddr_in target = RedirectedAddress(Address);
    const ssize_t sent = ::sendto(m_socket, Data.data(), Data.size(), Flags | MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&target), sizeof target);
    if (sent < 0 && Transient(errno))
        return 0;
    return CheckResult(sent < 0 ? -1 : static_cast<int>(sent));
}

int TUdpSocketClient::Send(std::span<const uint8_t> Data, int Flags)
{
    if (!m_active)
        return -1;
    if (!m_hasDestination)
        return CheckResult(-1);
    return SendRaw(Data, m_destination, Flags);
}

size_t TUdpSocketClient::SegmentRun(std::span<const std::span<const uint8_t>> Datagrams) const
{
    if (!m_segmentation || m_segmentRefused || Datagrams.empty())
        return 0;
    const size_t size = Datagrams[0].size();
    if (size == 0)
        return 0;
    const size_t limit = std::min(kMaxSegments, kMaxSegmentedBytes / size);
    size_t run = 1;
    while (run < Datagrams.size() && run < limit && Datagrams[run].size() == size)
        ++run;
    // A shorter datagram may end the run: the kernel cuts the last segment short.
    if (run < Datagrams.size() && run < limit && Datagrams[run].size() > 0 && Datagrams[run].size() < size)
        ++run;
    return run >= 2 ? run : 0;
}

TUdpSocketClient::TRunResult TUdpSocketClient::SendSegmented(std::span<const std::span<const uint8_t>> Run,
                                                             sockaddr_in& Target, int Flags)
{
    iovec iov[kMaxSegments];
    for (size_t i = 0; i < Run.size(); ++i)
        iov[i] = {const_cast<uint8_t*>(Run[i].data()), Run[i].size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(uint16_t))] = {};
    msghdr msg{};
    msg.msg_name = &Target;
    msg.msg_namelen = sizeof Target;
    msg.msg_iov = iov;
    msg.msg_iovlen = Run.size();
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* cm = CMSG_FIRSTHDR(&msg);
    cm->cmsg_level = SOL_UDP;
    cm->cmsg_type = UDP_SEGMENT;
    cm->cmsg_len = CMSG_LEN(sizeof(uint16_t));
    const uint16_t segment = static_cast<uint16_t>(Run[0].size());
    std::memcpy(CMSG_DATA(cm), &segment, sizeof segment);
    // A refusal reported for an earlier datagram (ICMP) comes back from this call without
    // anything being sent: one retry sends the run.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::sendmsg(m_socket, &msg, Flags | MSG_NOSIGNAL) >= 0) {
            ++m_segmentedSends;
            return TRunResult::Sent;
        }
        if (errno == ECONNREFUSED && attempt == 0)
            continue;
        if (SegmentationRefusal(errno))
            return TRunResult::Refused;
        return Transient(errno) ? TRunResult::Lost : TRunResult::Failed;
    }
    return TRunResult::Lost;
}

int TUdpSocketClient::SendMany(std::span<const std::span<const uint8_t>> Datagrams, int Flags)
{
    if (!m_active)
        return -1;
    if (!m_hasDestination)
        return CheckResult(-1);
    sockaddr_in target = RedirectedAddress(m_destination);
    constexpr size_t kChunk = 64;
    iovec iov[kChunk];
    mmsghdr msgs[kChunk];
    size_t done = 0;
    while (done < Datagrams.size()) {
        const std::span<const std::span<const uint8_t>> rest = Datagrams.subspan(done);
        if (const size_t run = SegmentRun(rest)) {
            switch (SendSegmented(rest.first(run), target, Flags)) {
            case TRunResult::Sent:
            case TRunResult::Lost:  // lost as a whole, as sendmmsg loses single datagrams
                done += run;
                continue;
            case TRunResult::Failed:
                return CheckResult(-1);
            case TRunResult::Refused: {
                const QString reason = QString::fromLocal8Bit(std::strerror(errno));
                m_segmentRefused = true;
                XwLogger().Send(QStringLiteral("Send"),
                                QStringLiteral("segmented UDP sends refused (%1); sendmmsg from now on").arg(reason));
                break;
            }
            }
        }
        // Up to the next run that a segmented send would take.
        size_t n = std::min(kChunk, rest.size());
        if (m_segmentation && !m_segmentRefused)
            for (size_t i = 1; i < n; ++i)
                if (SegmentRun(rest.subspan(i))) {
                    n = i;
                    break;
                }
        for (size_t i = 0; i < n; ++i) {
            const std::span<const uint8_t> d = rest[i];
            iov[i] = {const_cast<uint8_t*>(d.data()), d.size()};
            msgs[i] = {};
            msgs[i].msg_hdr.msg_name = &target;
            msgs[i].msg_hdr.msg_namelen = sizeof target;
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
        }
        const int sent = ::sendmmsg(m_socket, msgs, static_cast<unsigned>(n), Flags | MSG_NOSIGNAL);
        if (sent > 0) {
            done += static_cast<size_t>(sent);
        } else if (sent < 0 && Transient(errno)) {
            ++done;  // this datagram is lost, as with Send; the rest still go
        } else {
            return CheckResult(-1);
        }
    }
    return static_cast<int>(done);
}

int TUdpSocketClient::SendTo(std::span<const uint8_t> Data, const QString& Host, int Flags, uint16_t Port)
{
    sockaddr_in address;
    if (!MakeAddress(Host, Port, address))
        return -1;
    return SendToAddr(Data, address, Flags);
}

int TUdpSocketClient::SendToAddr(std::span<const uint8_t> Data, const sockaddr_in& Address, int Flags)
{
    return SendRaw(Data, Address, Flags);
}

int TUdpSocketClient::SendBroadcast(std::span<const uint8_t> Data, int Flags)
{
    Connect(QStringLiteral("255.255.255.255"), RemotePort);
    return Send(Data, Flags);
}

int TUdpSocketClient::CheckResult(int Res)
{
    if (Res == -1)
        SetActive(false);
    return Res;
}
