#include "MonitorQuery.h"

#include <arpa/inet.h>

#include "LineUdp.h"
#include "SendMode.h"
#include "UdpSocketClient.h"
#include "VrLEDChipControls.h"
#include "VrLEDChipHelper.h"
#include "sysTool.h"

namespace {

uint32_t AddressOf(const QString& text)
{
    in_addr a{};
    return ParseIPv4(text, a) ? ntohl(a.s_addr) : 0;
}

int32_t SubCountOfFirst(const TLEDControlHelper& doc)
{
    if (doc.GetControlCount() == 0)
        return 0;
    const auto* master = dynamic_cast<const TMasterControl*>(doc.GetControl(0));
    return master ? master->SubCount() : 0;
}

}  // namespace

// --- shared ---------------------------------------------------------------------------------

TMonitorQuery::TMonitorQuery(TLineUdp& udp, IDetectTimer& timer) : m_udp(udp), m_poll(timer)
{
    m_poll.OnFinished = [this] { Finish(); };
}

TMonitorQuery::~TMonitorQuery()
{
    // Whoever listens is going away with us.
    OnBusyChanged = nullptr;
    OnFinished = nullptr;
    Cancel();
    // The receiver outlives us and keeps the last handler set.
    m_udp.SetHandler(nullptr);
}

void TMonitorQuery::Cancel()
{
    if (!Busy())
        return;
    m_poll.Cancel();
    Finish();
}

void TMonitorQuery::Bind(std::function<void(std::span<const uint8_t>, uint32_t)> handler)
{
    ReplySeen = false;
    m_udp.Listen(ListenPort);
    m_udp.SetHandler([handler = std::move(handler)](std::span<const uint8_t> data, uint32_t from, uint16_t) {
        handler(data, from);
    });
}

void TMonitorQuery::OpenClient()
{
    m_client = std::make_unique<TUdpSocketClient>();
    m_client->SetBlocking(true);
    m_client->Open();
    m_client->SetBroadcast(true);
    if (OnBusyChanged)
        OnBusyChanged(true);
}

void TMonitorQuery::Finish()
{
    const bool wasBusy = m_client != nullptr;
    m_client.reset();
    if (wasBusy && OnBusyChanged)
        OnBusyChanged(false);
    if (OnFinished)
        OnFinished();
}

// --- power -----------------------------------------------------------------------------------

TPowerQuery::TPowerQuery(TLineUdp& udp, IDetectTimer& timer) : TMonitorQuery(udp, timer)
{
    m_poll.SendQuery = [this](size_t unit) {
        const QString& address = m_addresses.at(static_cast<qsizetype>(unit));
        if (!m_client->Active())
            m_client->Open();
        if (m_client->RemoteHost != address || m_client->RemotePort != DevicePort)
            m_client->Connect(address, DevicePort);
        const auto packet = BuildPowerPacket(birch::power::QueryCommand);
        m_client->Send(std::span<const uint8_t>(packet));
    };
    m_poll.SendWake = [this] {
        const auto wake = BuildPowerPacket(birch::power::WakeCommand);
        for (int32_t i = 0; i < powerwire::WakePackets; ++i)
            m_client->SendTo(std::span<const uint8_t>(wake), WakeTarget, 0, DevicePort);
    };
    m_poll.OnProbeAnswered = [this] { Powers.clear(); };
    m_poll.OnSilent = [this](size_t) { Powers.push_back(NoReplyPowers()); };
}

int32_t TPowerQuery::UnitCount(const TLEDControlHelper* document)
{
    if (!document)
        return 0;
    switch (TSendMode(document->GetOutputMode()).PolledUnits()) {
    case TPolledUnits::EveryController: return document->GetControlCount();
    case TPolledUnits::SubsOfFirst: return SubCountOfFirst(*document);
    case TPolledUnits::None: return 0;
    }
    return 0;
}

void TPowerQuery::Start(const QString& baseIP, int32_t count)
{
    if (Busy())
        return;
    Powers.clear();
    Bind([this](std::span<const uint8_t> data, uint32_t from) { ReplyReceived(data, from); });
    m_addresses = baseIP.isEmpty() || count <= 0 ? QStringList() : GetIPRange(baseIP, count);
    if (m_addresses.isEmpty()) {
        Finish();
        return;
    }
    OpenClient();
    m_poll.Start(static_cast<size_t>(m_addresses.size()), {.Wake = TProbePoll::TWake::WhenProbeSilent,
                                                            .WakeWaitMs = powerwire::WakeWaitMs,
                                                            .SlowUnitsToStop = SilentUnitsToStop});
}

QString TPowerQuery::QueriedAddress() const
{
    return m_poll.WindowOpen() ? m_addresses.at(static_cast<qsizetype>(m_poll.Unit())) : QString();
}

void TPowerQuery::ReplyReceived(std::span<const uint8_t> data, uint32_t fromAddress)
{
    if (!PowerChecksumOk(data))
        return;
    ReplySeen = true;
    const auto powers = ReadPowerReply(data);
    // Only the controller asked, and only inside its window: a late answer of the one before
    // must not stand in for this one's.
    if (!powers || !m_poll.WindowOpen() || fromAddress != AddressOf(QueriedAddress()))
        return;
    Powers.push_back(*powers);
    m_poll.Answered();
}

// --- port status -----------------------------------------------------------------------------

TPortStatusQuery::TPortStatusQuery(TLineUdp& udp, IDetectTimer& timer) : TMonitorQuery(udp, timer)
{
    m_poll.SendQuery = [this](size_t unit) {
        if (!m_client->Active()) {
            m_client->Open();
            m_client->Connect(Target, DevicePort);
        }
        const auto packet = BuildStatusPacket(aspen::status::QueryCommand, static_cast<uint8_t>(unit + 1));
        m_client->Send(std::span<const uint8_t>(packet));
    };
    m_poll.SendWake = [this] {
        for (int32_t i = 0; i < statuswire::WakePackets; ++i) {
            const uint8_t command = i % 2 == 0 ? aspen::status::WakeCommandA : aspen::status::WakeCommandB;
            const auto wake = BuildStatusPacket(command, 0);
            m_client->Send(std::span<const uint8_t>(wake));
        }
        const auto announce = BuildStatusPacket(aspen::status::AnnounceCommand, aspen::status::AnnounceAll);
        m_client->Send(std::span<const uint8_t>(announce));
    };
    m_poll.OnSilent = [this](size_t) { States.push_back(NoReplyState()); };
}

int32_t TPortStatusQuery::UnitCount(const TLEDControlHelper* document)
{
    return document && TSendMode(document->GetOutputMode()).ReportsPortStatus() ? SubCountOfFirst(*document) : 0;
}

void TPortStatusQuery::Start(int32_t count)
{
    if (Busy())
        return;
    States.clear();
    Bind([this](std::span<const uint8_t> data, uint32_t) { ReplyReceived(data); });
    if (count <= 0) {
        Finish();
        return;
    }
    OpenClient();
    m_client->Connect(Target, DevicePort);
    m_poll.Start(static_cast<size_t>(count),
                 {.Wake = TProbePoll::TWake::First, .WakeWaitMs = statuswire::WakeWaitMs, .SlowUnitsToStop = SilentUnitsToStop});
}

int32_t TPortStatusQuery::QueriedNumber() const
{
    return m_poll.WindowOpen() ? static_cast<int32_t>(m_poll.Unit()) + 1 : 0;
}

void TPortStatusQuery::ReplyReceived(std::span<const uint8_t> data)
{
    if (!IsStatusReply(data))
        return;
    ReplySeen = true;
    const auto state = ReadStatusReply(data);
    // A report counts only while a query is outstanding; it carries no number of its own.
    if (!state || !m_poll.WindowOpen())
        return;
    States.push_back(*state);
    m_poll.Answered();
}
