#pragma once
// A small UDP client over one POSIX datagram socket: an optional local binding, a default
// destination, and the broadcast option. It never receives.
//
// Every destination passes through the redirect policy: with GLIMORA_UDP_REDIRECT=<ip> in the
// environment every datagram, broadcasts included, goes to that address with its port kept, so
// tests and CI never send to a real network.
#include <QByteArray>
#include <QString>
#include <netinet/in.h>
#include <cstdint>
#include <span>

// Parses dotted IPv4 text (four decimal parts 0..255); false for anything else.
bool ParseIPv4(const QString& Host, in_addr& Address);
// The address to send to in place of Address: the redirect target when one is set. A redirect
// that is set but unreadable falls back to 127.0.0.1, never to the real destination.
sockaddr_in RedirectedAddress(const sockaddr_in& Address);
// The address a listener binds on Port: every IPv4 interface, or only the redirect target when
// one is set (test and CI runs, whose traffic stays on that address).
sockaddr_in ListenAddress(uint16_t Port);

class TUdpSocketClient {
public:
    TUdpSocketClient() = default;
    ~TUdpSocketClient();
    TUdpSocketClient(const TUdpSocketClient&) = delete;
    TUdpSocketClient& operator=(const TUdpSocketClient&) = delete;

    QString LocalHost;        // empty: any
    uint16_t LocalPort = 0;   // 0: any
    QString RemoteHost;
    uint16_t RemotePort = 0;

    bool Active() const { return m_active; }
    void SetActive(bool Value);
    bool Blocking() const { return m_blocking; }
    // A change closes the socket; the next open applies it.
    void SetBlocking(bool Value);
    bool Broadcast() const { return m_broadcast; }
    void SetBroadcast(bool Value);
    int Handle() const { return m_socket; }

    void Open();
    bool BindLocal();
    // Only while active: stores Host:Port as the default destination and connects to it.
    void Connect(const QString& Host, uint16_t Port);
    void ReadLocalName(QString& Host, uint16_t& Port);
    void Close();

    // The result is the byte count, 0 for a datagram the network dropped (a refused port, a full
    // buffer: the socket stays open), or -1. A failed send closes the socket; SendTo with host
    // text that is not IPv4 only fails (-1) and keeps it. Send without a readable default
    // destination fails and closes, as any send on a socket whose connect failed.
    int Send(std::span<const uint8_t> Data, int Flags = 0);
    int SendTo(std::span<const uint8_t> Data, const QString& Host, int Flags, uint16_t Port);
    int SendToAddr(std::span<const uint8_t> Data, const sockaddr_in& Address, int Flags = 0);
    // Every datagram to the default destination, in as few system calls as the kernel allows,
    // which is what lets one thread fill a fast link with small frame packets: a run of
    // datagrams of one size (its last one may be shorter) leaves as one segmented send
    // (UDP_SEGMENT), anything else through sendmmsg. The datagrams on the wire are the same
    // either way. The number handed to the system (datagrams the network dropped included, as
    // with Send), or -1 as Send.
    int SendMany(std::span<const std::span<const uint8_t>> Datagrams, int Flags = 0);
    // Segmented sends are tried while this is on (the default); a socket whose kernel or route
    // refuses them falls back to sendmmsg for good, without losing the datagrams of the refusal.
    bool Segmentation() const { return m_segmentation; }
    void SetSegmentation(bool Value) { m_segmentation = Value; }
    bool SegmentationRefused() const { return m_segmentRefused; }
    // Segmented system calls made since the socket was created.
    int64_t SegmentedSends() const { return m_segmentedSends; }
    // Makes 255.255.255.255 at RemotePort the default destination, then sends to it.
    int SendBroadcast(std::span<const uint8_t> Data, int Flags = 0);

    int Send(const QByteArray& Data, int Flags = 0) { return Send(AsBytes(Data), Flags); }
    int SendTo(const QByteArray& Data, const QString& Host, int Flags, uint16_t Port)
    {
        return SendTo(AsBytes(Data), Host, Flags, Port);
    }
    int SendBroadcast(const QByteArray& Data, int Flags = 0) { return SendBroadcast(AsBytes(Data), Flags); }

    // -1 closes the socket.
    int CheckResult(int Res);

private:
    static std::span<const uint8_t> AsBytes(const QByteArray& a)
    {
        return {reinterpret_cast<const uint8_t*>(a.constData()), static_cast<size_t>(a.size())};
    }
    int SendRaw(std::span<const uint8_t> Data, const sockaddr_in& Address, int Flags);
    enum class TRunResult { Sent, Lost, Refused, Failed };
    TRunResult SendSegmented(std::span<const std::span<const uint8_t>> Run, sockaddr_in& Target, int Flags);
    // The datagrams of one run of equal size that a segmented send can take from the front.
    size_t SegmentRun(std::span<const std::span<const uint8_t>> Datagrams) const;

    bool m_active = false;
    bool m_blocking = true;
    bool m_broadcast = false;
    int m_socket = -1;
    bool m_hasDestination = false;
    sockaddr_in m_destination{};
    bool m_segmentation = true;
    bool m_segmentRefused = false;  // kept across reopening: the kernel and route stay the same
    int64_t m_segmentedSends = 0;
};
