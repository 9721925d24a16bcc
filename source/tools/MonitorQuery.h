#pragma once
// The queries of the power and port-status monitors. Each runs as a small state machine on the
// owner's thread: it sends, arms its timer and returns; replies come in through the layout
// editor's shared receiver and time-outs through the timer, so nothing waits inside a handler.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "AspenWire.h"
#include "MonitorReplies.h"
#include "ProbePoll.h"

class TLEDControlHelper;
class TLineUdp;
class TUdpSocketClient;

// What both monitors' queries share: the receiver they bind, the poll, the sending client while
// a query runs, and the busy and finished signals.
class TMonitorQuery {
public:
    TMonitorQuery(TLineUdp& udp, IDetectTimer& timer);
    virtual ~TMonitorQuery();
    TMonitorQuery(const TMonitorQuery&) = delete;
    TMonitorQuery& operator=(const TMonitorQuery&) = delete;

    // After the second silent unit the rest get a no-reply entry without being asked.
    static constexpr int SilentUnitsToStop = 2;

    uint16_t ListenPort = 60000;
    // A checked reply arrived since the query began.
    bool ReplySeen = false;
    // On while a query runs (the hourglass).
    std::function<void(bool busy)> OnBusyChanged;
    std::function<void()> OnFinished;

    void Cancel();
    bool Busy() const { return m_poll.Busy(); }

protected:
    // Points the shared receiver at port ListenPort and the handler.
    void Bind(std::function<void(std::span<const uint8_t>, uint32_t)> handler);
    // A blocking broadcast client: a burst that fills the send buffer waits for room instead of
    // losing the rest of its packets.
    void OpenClient();
    void Finish();

    TLineUdp& m_udp;
    TProbePoll m_poll;
    std::unique_ptr<TUdpSocketClient> m_client;
};

// The power query of the Birch-family controllers at consecutive addresses.
class TPowerQuery : public TMonitorQuery {
public:
    TPowerQuery(TLineUdp& udp, IDetectTimer& timer);

    uint16_t DevicePort = birch::Port;
    QString WakeTarget = QStringLiteral("255.255.255.255");
    // One entry per controller in address order.
    std::vector<TBirchPowers> Powers;

    // How many controllers a layout's query asks: send modes 4 and 5 its controllers, 2 and 6
    // the sub-controllers of its first controller, others none.
    static int32_t UnitCount(const TLEDControlHelper* document);
    // Binds the receiver, then asks count controllers from baseIP on (at most up to .254).
    void Start(const QString& baseIP, int32_t count);
    // The address asked now; empty between queries.
    QString QueriedAddress() const;
    void ReplyReceived(std::span<const uint8_t> data, uint32_t fromAddress);

private:
    QStringList m_addresses;
};

// The port-status query of the receivers behind an Aspen master, by number.
class TPortStatusQuery : public TMonitorQuery {
public:
    TPortStatusQuery(TLineUdp& udp, IDetectTimer& timer);

    uint16_t DevicePort = aspen::Port;
    QString Target = QStringLiteral("192.168.1.255");
    std::vector<TStateMaple> States;

    // Send mode 9 with a controller: the sub-controllers of the first; otherwise none.
    static int32_t UnitCount(const TLEDControlHelper* document);
    void Start(int32_t count);
    // 1-based number of the receiver asked now; 0 between queries.
    int32_t QueriedNumber() const;
    void ReplyReceived(std::span<const uint8_t> data);
};
