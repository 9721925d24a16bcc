/*
 * Receives datagrams on three UDP sockets and turns those that pass the checks into playback
 * commands, clock changes, desk data or texts on the screen. The readyRead signal of a socket
 * leads to Drain, which reads what is pending and passes it, one datagram at a time, to that
 * socket's handler. The handlers take packets apart with the functions of glimora::remote and act
 * through the host, the system actions or two callbacks that may be unset. Single bytes on the
 * command port gather in m_reassembly across datagrams until they fill a record.
 */
#include "RemoteListeners.h"

#include <QNetworkDatagram>
#include <QRegularExpression>

#include "DebugUtils.h"
#include "Injectables.h"
#include "LEDView.h"
#include "MainSettings.h"
#include "RemoteHost.h"
#include "UdpSocketClient.h"
#include "sysTool.h"

using namespace glimora::remote;

namespace glimora::remote {

bool SenderAllowed(const QString& allowList, const QHostAddress& sender)
{
    const QStringList entries =
        allowList.split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts);
    if (entries.isEmpty())
        return true;
    // Senders reach an IPv4 socket as plain IPv4 or as IPv4-mapped IPv6.
    bool ok = false;
    // For a sender with no IPv4 form ok is false, and only the tolerant comparison below can
    // match.
    const quint32 v4 = sender.toIPv4Address(&ok);
    for (const QString& entry : entries) {
        const QHostAddress allowed(entry);
        if (allowed.isNull())
            continue;
        if (allowed.isEqual(sender, QHostAddress::TolerantConversion))
            return true;
        if (ok && allowed.protocol() == QAbstractSocket::IPv4Protocol && allowed.toIPv4Address() == v4)
            return true;
    }
    return false;
}

}  // namespace glimora::remote

TRemotePorts TRemotePorts::FromEnvironment()
{
    TRemotePorts ports;
    // s_addr is in network byte order, while QHostAddress takes the number in host order. The
    // ports keep their defaults.
    ports.Address = QHostAddress(ntohl(ListenAddress(0).sin_addr.s_addr));
    return ports;
}

TRemoteListeners::TRemoteListeners(IRemoteHost& host, TRemotePorts ports, std::shared_ptr<SystemActions> actions)
    : m_host(host), m_actions(std::move(actions)), m_ports(std::move(ports))
{
    connect(&udp1, &QUdpSocket::readyRead, this,
            [this] { Drain(udp1, kCommandBuffer, &TRemoteListeners::udp1DataReceived); });
    connect(&udpBTS, &QUdpSocket::readyRead, this,
            [this] { Drain(udpBTS, kBaseStationBuffer, &TRemoteListeners::udpBTSDataReceived); });
    connect(&udpApp, &QUdpSocket::readyRead, this,
            [this] { Drain(udpApp, kAppBuffer, &TRemoteListeners::udpAppDataReceived); });
}

TRemoteListeners::~TRemoteListeners()
{
    udp1.close();
    udpBTS.close();
    udpApp.close();
}

bool TRemoteListeners::Bind()
{
    bool all = true;
    auto bind = [&](QUdpSocket& socket, uint16_t port, const char* name) {
        // A socket that is already bound is left alone, so a repeated call tries only the others.
        if (socket.state() == QAbstractSocket::BoundState)
            return;
        if (!socket.bind(m_ports.Address, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
            XwLogger().Send(QStringLiteral("listener %1 on %2").arg(QLatin1String(name)).arg(port), socket.errorString());
            all = false;
        }
    };
    bind(udp1, m_ports.Command, "udp1");
    bind(udpBTS, m_ports.BaseStation, "udpBTS");
    bind(udpApp, m_ports.App, "udpApp");
    return all;
}

void TRemoteListeners::DetachBaseStation()
{
    // The flag also turns away a datagram that Drain has already read and direct calls of the
    // handler, which closing the socket would not.
    m_baseStationAttached = false;
    udpBTS.close();
}

void TRemoteListeners::Drain(QUdpSocket& socket, int bufferSize,
                             void (TRemoteListeners::*handler)(const QByteArray&, const QHostAddress&))
{
    // Qt does not emit readyRead again while a datagram is left unread, so one signal has to empty
    // the socket.
    while (socket.hasPendingDatagrams()) {
        // A datagram longer than the listener's buffer is cut to it.
        const QNetworkDatagram datagram = socket.receiveDatagram(bufferSize);
        if (!datagram.isValid())
            break;
        // Caught for each datagram: a failing one does not cost those behind it, and the exception
        // does not reach Qt's event loop.
        try {
            (this->*handler)(datagram.data(), datagram.senderAddress());
        } catch (...) {
            XwLogger().SendCaught(QStringLiteral("remote packet"));
        }
    }
}

// --- command port --------------------------------------------------------------------------------

void TRemoteListeners::udp1DataReceived(const QByteArray& data, const QHostAddress& from)
{
    if (!SenderAllowed(m_host.Settings().CommandAllowList, from))
        return;
    // A datagram of a record's size or more is read as one record from its start. A single byte
    // joins the earlier ones until AppendByte hands back a full buffer, which still has to pass
    // ReadCommandRecord. Other lengths, such as 5, are dropped and leave the gathered bytes as
    // they were.
    if (data.size() >= kCommandRecordSize) {
        if (const auto record = ReadCommandRecord(data))
            CarryOut(*record, false);
    } else if (data.size() == 1) {
        if (const auto bytes = m_reassembly.AppendByte(static_cast<uint8_t>(data[0])))
            if (const auto record = ReadCommandRecord(*bytes))
                CarryOut(*record, true);
    }
}

void TRemoteListeners::CarryOut(const TCommandRecord& record, bool gatheredBytes)
{
    // The program number counts from 1; as a signed index a huge number is negative and selects
    // nothing.
    const auto requested = static_cast<int32_t>(record.Argument - 1);
    // Argument 3 asks for index 2. Argument 0 names no program: ccPlay then starts playback
    // without selecting, and ccStopOrSelect stops it.
    switch (record.Command) {
    case ccPlay:
        if (record.Argument > 0) {
            // SelectRequestedProgram takes no index, so the number is stored first; playback
            // starts once the selection is made.
            m_host.SetRequestedProgram(requested);
            m_host.SelectRequestedProgram(false);
            m_host.SwitchPlaying(false);
            // The byte-wise senders expect their choice to survive a restart.
            if (gatheredBytes)
                m_host.SaveProgramFile();
        } else {
            m_host.SwitchPlaying(false);
        }
        break;
    case ccStopOrSelect:
        if (record.Argument > 0) {
            m_host.SetRequestedProgram(requested);
            m_host.SelectRequestedProgram(false);
        } else {
            m_host.SwitchPlaying(true);
        }
        break;
    default:
        break;
    }
}

// --- base-station port ---------------------------------------------------------------------------

void TRemoteListeners::udpBTSDataReceived(const QByteArray& data, const QHostAddress& from)
{
    if (!m_baseStationAttached || !SenderAllowed(m_host.Settings().TimeAllowList, from))
        return;
    const auto kind = BaseStationKind(data);
    // A packet without the marker has no kind and so matches neither value.
    if (kind == bkTime) {
        SetClockFromPacket(data);
    } else if (kind == bkDmx) {
        if (const auto desk = ReadDmxPacket(data); desk && OnDmxPacket)
            OnDmxPacket(*desk);
    }
}

// The result tells of a change, not of a valid packet: a good packet also gives false when the
// clock is close enough already.
bool TRemoteListeners::SetClockFromPacket(const QByteArray& data)
{
    const auto fields = ReadTimePacket(data);
    if (!fields)
        return false;
    const QDateTime packet = TimeFieldsToDateTime(*fields);
    if (!packet.isValid()) {
        XwLogger().Send(QStringLiteral("time packet"), QStringLiteral("not a date and time"));
        return false;
    }
    const QDateTime now = glimora::WallClock().Now();
    if (!ClockNeedsSetting(packet, now))
        return false;
    // Changing the clock moves schedules and timed programs: every change is logged.
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");
    XwLogger().Send(QStringLiteral("clock set"), now.toString(format) + QStringLiteral(" -> ") + packet.toString(format));
    return glimora::HostActionsOr(m_actions).SetLocalTime(packet);
}

// --- app port ------------------------------------------------------------------------------------

void TRemoteListeners::udpAppDataReceived(const QByteArray& data, const QHostAddress&)
{
    TLEDView* view = m_host.CurrentView();
    // App packets act only over playing content with no overlay up, so a new text does not cut off
    // one still on screen. The null test has to stand before MessageActive.
    if (!m_host.Settings().APPPlayed || !m_host.Playing() || !view || view->MessageActive())
        return;
    const auto type = CheckAppPacket(data);
    if (type == apShowOrder) {
        if (OnShowOrder)
            OnShowOrder();
    } else if (type == apShowText) {
        // An empty text is passed on like any other; a text whose stated length does not fit the
        // packet is dropped.
        if (const auto text = GetFontCommandText(data))
            ShowAppText(*text, RandomTextColor());
    }
}

// The drawn number is used directly as an index, so kAppTextColors must cover the whole range that
// the 7 allows.
TColor32 TRemoteListeners::RandomTextColor() { return kAppTextColors[glimora::Random().Next(7)]; }

void TRemoteListeners::ShowAppText(const QString& text, TColor32 color)
{
    // ShowText needs both the view and the play window; when either is missing the text is dropped
    // without a message.
    TLEDView* view = m_host.CurrentView();
    IPlayForm* form = m_host.PlayForm();
    if (view && form)
        view->ShowText(text, color, form, m_host.Settings().FontSize);
}
