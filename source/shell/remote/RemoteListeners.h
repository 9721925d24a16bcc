#pragma once
// The three UDP listeners of the main form: the command port (play, stop, select a program), the
// base-station port (setting the PC clock, DMX desk values) and the phone app's port (texts over
// the playing content, showing the current order). They listen for the whole run; datagrams are
// handled on the main thread.
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QUdpSocket>
#include <functional>
#include <memory>

#include "Bitmap32.h"
#include "RemotePackets.h"

class IRemoteHost;
class SystemActions;

// Where the listeners bind. The program binds every IPv4 interface on the fixed ports; tests bind
// loopback on ports the system picks (0).
struct TRemotePorts {
    QHostAddress Address = QHostAddress(QHostAddress::AnyIPv4);
    uint16_t Command = glimora::remote::kCommandPort;
    uint16_t BaseStation = glimora::remote::kBaseStationPort;
    uint16_t App = glimora::remote::kAppPort;

    // The fixed ports on every interface; with GLIMORA_UDP_REDIRECT=<ip> (test and CI runs, whose
    // traffic stays on that address) only on that address.
    static TRemotePorts FromEnvironment();
};

namespace glimora::remote {
// A list of IPv4 addresses separated by commas, semicolons or blanks. Empty text allows every
// sender; text that names no valid address allows none.
bool SenderAllowed(const QString& allowList, const QHostAddress& sender);
}  // namespace glimora::remote

class TRemoteListeners : public QObject {
public:
    // actions: where a time packet sets the clock; nullptr: the actions the program installed.
    explicit TRemoteListeners(IRemoteHost& host, TRemotePorts ports = {},
                              std::shared_ptr<SystemActions> actions = nullptr);
    ~TRemoteListeners() override;

    // Binds the three ports; a port that cannot be bound is logged and left silent. True when all
    // three listen.
    bool Bind();
    uint16_t CommandPort() const { return udp1.localPort(); }
    uint16_t BaseStationPort() const { return udpBTS.localPort(); }
    uint16_t AppPort() const { return udpApp.localPort(); }

    // Closing the main form stops the base-station port first, so no DMX packet arrives while
    // the form shuts down.
    void DetachBaseStation();

    // The three handlers; from is the sender's address.
    void udp1DataReceived(const QByteArray& data, const QHostAddress& from);
    void udpBTSDataReceived(const QByteArray& data, const QHostAddress& from);
    void udpAppDataReceived(const QByteArray& data, const QHostAddress& from);

    // Applies a time packet: the clock is set when it is more than 60 ms off. True when it was set.
    bool SetClockFromPacket(const QByteArray& data);
    // The app's text on the spare region of the screen.
    void ShowAppText(const QString& text, TColor32 color);
    static TColor32 RandomTextColor();

    // The DMX desk data (bytes from 5 on) of a DMX packet, and the app's request to show the
    // current order.
    std::function<void(const QByteArray& desk)> OnDmxPacket;
    std::function<void()> OnShowOrder;

    const glimora::remote::TCommandReassembly& Reassembly() const { return m_reassembly; }

private:
    void Drain(QUdpSocket& socket, int bufferSize,
               void (TRemoteListeners::*handler)(const QByteArray&, const QHostAddress&));
    void CarryOut(const glimora::remote::TCommandRecord& record, bool gatheredBytes);

    IRemoteHost& m_host;
    std::shared_ptr<SystemActions> m_actions;
    TRemotePorts m_ports;
    QUdpSocket udp1;
    QUdpSocket udpBTS;
    QUdpSocket udpApp;
    glimora::remote::TCommandReassembly m_reassembly;
    bool m_baseStationAttached = true;
};
