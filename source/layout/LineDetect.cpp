/*
 * Finds out which controllers on the network answer and records it in the document. Detect picks
 * one of three exchanges by model family; Begin resets the shared state and installs the receive
 * handler, and from then on the timer and incoming packets drive the steps. Art-Net collects
 * replies for a fixed time, while the two probes ask one unit after another through SendTry,
 * TryAnswered, TimedOut and NextUnit. FinishArtNet or FinishProbe writes the outcome, and End
 * resets the state before the final callbacks run.
 */
#include "LineDetect.h"

#include <QTimer>
#include <arpa/inet.h>
#include <algorithm>

#include "ArtNet.h"
#include "LineGrid.h"
#include "LineUdp.h"
#include "SendMode.h"
#include "UdpSocketClient.h"

TQtDetectTimer::TQtDetectTimer() : m_timer(std::make_unique<QTimer>())
{
    m_timer->setSingleShot(true);
    // OnTimeout is read when the timer fires, so it can be set or cleared after construction.
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] {
        if (OnTimeout)
            OnTimeout();
    });
}

TQtDetectTimer::~TQtDetectTimer() = default;

void TQtDetectTimer::Start(int ms) { m_timer->start(ms); }

void TQtDetectTimer::Stop() { m_timer->stop(); }

namespace {

QString AddressText(uint32_t a)
{
    return QStringLiteral("%1.%2.%3.%4").arg(a >> 24).arg((a >> 16) & 0xFF).arg((a >> 8) & 0xFF).arg(a & 0xFF);
}

// Host byte order, so the last number of the address is the low byte; 0 when the text does not
// parse.
uint32_t AddressOf(const QString& text)
{
    in_addr a{};
    return ParseIPv4(text, a) ? ntohl(a.s_addr) : 0;
}

std::vector<TLEDControl*> SubsOfFirstController(const TLEDControlHelper& doc)
{
    std::vector<TLEDControl*> subs;
    if (doc.GetControlCount() > 0)
        if (const auto* master = dynamic_cast<const TMasterControl*>(doc.GetControl(0)))
            subs.assign(master->Subs().begin(), master->Subs().end());
    return subs;
}

// The span borrows the vector's bytes. A temporary may be passed within a call such as
// Send(Bytes(...)), but the span must not be kept beyond that statement.
std::span<const uint8_t> Bytes(const std::vector<uint8_t>& v) { return {v.data(), v.size()}; }

}  // namespace

TLineDetector::TLineDetector(TLineFrame& frame, TLineUdp& udp, IDetectTimer& timer)
    : AddController(AddControllerOfCurrentModel), m_frame(frame), m_udp(udp), m_timer(timer)
{
    m_timer.OnTimeout = [this] { TimedOut(); };
}

TLineDetector::~TLineDetector()
{
    // The timer is only borrowed and may live on, so the callback that captures this is taken out.
    m_timer.OnTimeout = nullptr;
    m_timer.Stop();
    // The receiver outlives us and keeps the last handler set; ours must not call into a freed
    // detector.
    m_udp.SetHandler(nullptr);
}

void TLineDetector::Detect()
{
    if (Busy())
        return;
    switch (m_frame.FModelFamily) {
    case 2: DetectArtNetControllers(); break;
    case 8: ProbeSubControllers(); break;
    default: ProbeControllers(); break;
    }
}

QString TLineDetector::ProbedAddress() const
{
    // Empty during the wake-up wait, when no single address is being asked.
    return m_exchange == TExchange::Controllers && m_step != TStep::WakeWait ? AddressText(m_probed) : QString();
}

bool TLineDetector::Begin(TExchange exchange, uint16_t listenPort, TLineUdp::TDataHandler handler)
{
    if (Busy())
        return false;
    m_udp.Listen(listenPort);
    m_udp.SetHandler(std::move(handler));
    m_frame.FDocument->ClearControlStates();
    m_exchange = exchange;
    m_step = TStep::Idle;
    m_windowOpen = false;
    m_units.clear();
    m_addresses.clear();
    m_results.clear();
    m_unit = 0;
    m_try = 0;
    m_slowUnits = 0;
    m_probed = 0;
    return true;
}

void TLineDetector::End()
{
    // The kind is kept for OnFinished, since the state is back to idle before that call and its
    // handler may start a new exchange. The receive handler stays installed, so packets can still
    // arrive with no exchange under way.
    const TExchange done = m_exchange;
    m_timer.Stop();
    m_client.reset();
    m_exchange = TExchange::None;
    m_step = TStep::Idle;
    m_windowOpen = false;
    SetBusy(false);
    if (OnFinished)
        OnFinished(done);
}

void TLineDetector::Cancel()
{
    if (!Busy())
        return;
    // No states are written and OnResult is not called; OnFinished still is, if set.
    m_units.clear();
    End();
}

void TLineDetector::SetBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (OnBusyChanged)
        OnBusyChanged(busy);
}

// --- Art-Net ---------------------------------------------------------------------------------

void TLineDetector::DetectArtNetControllers()
{
    if (!Begin(TExchange::ArtNet, ArtNetListenPort,
               [this](std::span<const uint8_t> data, uint32_t, uint16_t) { ArtPollReplyReceived(data); }))
        return;
    m_client = std::make_unique<TUdpSocketClient>();
    m_client->RemoteHost = ArtNetTarget;
    m_client->RemotePort = ArtNetPort;
    m_client->Open();
    m_client->SetBroadcast(true);
    m_frame.FFoundAddresses.clear();
    const auto poll = BuildArtPoll();
    m_client->Send(std::span<const uint8_t>(poll.data(), poll.size()));
    m_step = TStep::Collect;
    m_timer.Start(ArtNetWaitMs);
}

void TLineDetector::ArtPollReplyReceived(std::span<const uint8_t> data)
{
    uint32_t address = 0;
    // Replies after the poll window belong to no detection.
    if (m_exchange == TExchange::ArtNet && m_step == TStep::Collect && ParseArtPollReply(data, address))
        m_frame.FFoundAddresses.push_back(address);
}

void TLineDetector::FinishArtNet()
{
    std::vector<uint32_t>& found = m_frame.FFoundAddresses;
    // A node answers once per poll it sees, and may see it on more than one interface; the
    // order is that of the addresses as the network writes them (192.168.x above 10.x).
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    if (!found.empty()) {
        TLEDControlHelper& doc = *m_frame.FDocument;
        while (doc.GetControlCount() < static_cast<int32_t>(found.size())) {
            const int32_t before = doc.GetControlCount();
            // AddController runs with family 1 in force; family 2 is put back afterwards, so the
            // next Detect takes the Art-Net path again.
            m_frame.FModelFamily = 1;
            if (AddController)
                AddController(m_frame);
            m_frame.FModelFamily = 2;
            if (doc.GetControlCount() == before)
                break;  // nothing this family can add
        }
        // When fewer controllers could be added than nodes answered, the surplus addresses are
        // dropped; when the document has more, the rest keep their own.
        const size_t n = std::min(found.size(), static_cast<size_t>(doc.GetControlCount()));
        for (size_t i = 0; i < n; ++i)
            if (auto* master = dynamic_cast<TMasterControl*>(doc.GetControl(static_cast<int32_t>(i))))
                master->SetAddress(static_cast<int32_t>(ReverseBytes32(found[i])));
        if (m_frame.View())
            m_frame.View()->RebuildTree();
    }
    // Counted before End, because a handler called there may start a new detection, which empties
    // the list. The -1 passed below stands where the probes give the number of units asked.
    const auto answered = static_cast<int32_t>(found.size());
    End();
    if (OnResult)
        OnResult(answered, -1);
}

// --- probes ----------------------------------------------------------------------------------

void TLineDetector::ProbeSubControllers()
{
    if (!Begin(TExchange::SubControllers, ProbeListenPort,
               [this](std::span<const uint8_t> data, uint32_t, uint16_t) { AspenReplyReceived(data); }))
        return;
    const TLEDControlHelper& doc = *m_frame.FDocument;
    std::vector<TLEDControl*> units;
    if (TSendMode(doc.GetOutputMode()).IsAspen())
        units = SubsOfFirstController(doc);
    // With nothing to ask, the exchange still ends in the usual way: OnFinished, then OnResult
    // with 0 of 0.
    if (units.empty()) {
        End();
        if (OnResult)
            OnResult(0, 0);
        return;
    }
    StartByNumber(std::move(units));
}

void TLineDetector::ProbeControllers()
{
    if (!Begin(TExchange::Controllers, ProbeListenPort,
               [this](std::span<const uint8_t> data, uint32_t from, uint16_t) { BirchReplyReceived(data, from); }))
        return;
    const QString base = BaseAddress ? BaseAddress() : QString();
    const TLEDControlHelper& doc = *m_frame.FDocument;
    std::vector<TLEDControl*> units;
    switch (TSendMode(doc.GetOutputMode()).PolledUnits()) {
    case TPolledUnits::SubsOfFirst: units = SubsOfFirstController(doc); break;
    case TPolledUnits::EveryController:
        for (int32_t i = 0; i < doc.GetControlCount(); ++i)
            units.push_back(doc.GetControl(i));
        break;
    case TPolledUnits::None: break;
    }
    if (base.isEmpty() || units.empty()) {
        End();
        if (OnResult)
            OnResult(0, 0);
        return;
    }
    StartByAddress(base, std::move(units));
}

// Units are told apart by a number in the probe and not by address. The opening packets carry
// number 0, and SendTry then asks for m_unit + 1, so the first unit is number 1.
void TLineDetector::StartByNumber(std::vector<TLEDControl*> units)
{
    m_units = std::move(units);
    m_results.assign(m_units.size(), 0);
    m_client = std::make_unique<TUdpSocketClient>();
    m_client->SetBlocking(true);
    m_client->Open();
    m_client->SetBroadcast(true);
    const auto opening = BuildAspenProbe(0);
    for (int i = 0; i < OpeningPackets; ++i)
        m_client->SendTo(Bytes(opening), AspenTarget, 0, AspenPort);
    SetBusy(true);
    m_step = TStep::Try;
    m_unit = 0;
    m_try = 0;
    SendTry();
}

void TLineDetector::StartByAddress(const QString& base, std::vector<TLEDControl*> units)
{
    m_units = std::move(units);
    m_results.assign(m_units.size(), 0);
    // Consecutive addresses from the base, ending at the last address of its subnet.
    const auto list = MakeIPList(base, static_cast<int32_t>(m_units.size()));
    if (list) {
        const uint32_t first = AddressOf(base);
        for (int32_t i = 0; i < list->size(); ++i) {
            // With a base ending in 250 and 10 units, i runs from 0 to 5 and at most six addresses
            // are kept. The other four units are never asked and end up as not answering.
            if ((first & 0xFF) + static_cast<uint32_t>(i) > 255)
                break;
            m_addresses << list->at(i);
        }
    }
    m_client = std::make_unique<TUdpSocketClient>();
    m_client->SetBlocking(false);
    m_client->Open();
    m_client->SetBroadcast(true);
    SetBusy(true);
    if (m_addresses.isEmpty()) {
        FinishProbe();
        return;
    }
    m_unit = 0;
    m_try = 0;
    m_step = TStep::FirstTry;
    SendTry();
}

void TLineDetector::SendTry()
{
    // Counts the requests sent to the current unit, this one included, so it is 1 after the first.
    ++m_try;
    // Cleared before the request goes out, so that an answer arriving at once still counts
    // and one left over from the previous request never does.
    m_frame.FReplyEvent.ResetEvent();
    if (!m_client->Active())
        m_client->Open();
    if (m_exchange == TExchange::Controllers) {
        const QString& address = m_addresses.at(static_cast<qsizetype>(m_unit));
        m_probed = AddressOf(address);
        // A retry to the same address keeps the connection it has.
        if (m_client->RemoteHost != address || m_client->RemotePort != BirchPort)
            m_client->Connect(address, BirchPort);
        m_client->Send(Bytes(BuildBirchProbe(false)));
    } else {
        m_client->SendTo(Bytes(BuildAspenProbe(static_cast<uint8_t>(m_unit + 1))), AspenTarget, 0, AspenPort);
    }
    m_windowOpen = true;
    m_timer.Start(ReplyWindowMs);
}

void TLineDetector::BirchReplyReceived(std::span<const uint8_t> data, uint32_t fromAddress)
{
    if (!IsBirchProbeReply(data))
        return;
    // Only the unit asked, and only while its window is open: a late answer from the previous
    // unit must not be taken for this one's.
    if (m_exchange == TExchange::Controllers && m_windowOpen && fromAddress == m_probed) {
        m_frame.FReplyEvent.SetEvent();
        TryAnswered();
    } else if (m_exchange == TExchange::None) {
        // The handler outlasts the exchange; a reply that comes after it only sets the event.
        m_frame.FReplyEvent.SetEvent();
    }
}

void TLineDetector::AspenReplyReceived(std::span<const uint8_t> data)
{
    if (!IsAspenProbeReply(data))
        return;
    if (m_exchange == TExchange::SubControllers && m_windowOpen) {
        m_frame.FReplyEvent.SetEvent();
        TryAnswered();
    } else if (m_exchange == TExchange::None) {
        m_frame.FReplyEvent.SetEvent();
    }
}

void TLineDetector::TryAnswered()
{
    m_windowOpen = false;
    m_timer.Stop();
    if (m_step == TStep::FirstTry) {
        // Awake already: straight on to the regular pass, first unit included.
        m_step = TStep::Try;
        // The answer to the first try is not recorded in m_results: the first unit has to answer
        // again, with a full set of tries.
        m_try = 0;
        SendTry();
        return;
    }
    NextUnit(true);
}

void TLineDetector::TimedOut()
{
    switch (m_step) {
    case TStep::Collect: FinishArtNet(); return;
    case TStep::FirstTry: {
        // Stays closed through the wake-up wait, so answers to the burst are not taken for a
        // unit's reply.
        m_windowOpen = false;
        // Controllers that sleep answer only after the wake-up burst and some quiet time.
        const auto wake = BuildBirchProbe(true);
        for (int i = 0; i < WakePackets; ++i)
            m_client->SendTo(Bytes(wake), WakeTarget, 0, BirchPort);
        m_step = TStep::WakeWait;
        m_timer.Start(WakeWaitMs);
        return;
    }
    case TStep::WakeWait:
        m_step = TStep::Try;
        m_try = 0;
        SendTry();
        return;
    case TStep::Try:
        m_windowOpen = false;
        // m_try already includes the request that just timed out, so a unit gets Tries requests in
        // all before it is given up.
        if (m_try < Tries)
            SendTry();
        else
            NextUnit(false);
        return;
    case TStep::Idle: return;
    }
}

void TLineDetector::NextUnit(bool answered)
{
    if (answered)
        m_results[m_unit] = 1;
    // A controller is slow when it stayed silent or answered only on the last try; in the latter
    // case its result is already recorded above. The count runs over the whole exchange without a
    // reset, and reaching SlowUnitsToStop ends it early, with the units not yet asked left at
    // result 0.
    if (m_exchange == TExchange::Controllers && (!answered || m_try >= Tries) && ++m_slowUnits >= SlowUnitsToStop) {
        FinishProbe();
        return;
    }
    ++m_unit;
    m_try = 0;
    // There may be fewer addresses than units, so the controllers' pass is bounded by the
    // addresses.
    const size_t count = m_exchange == TExchange::Controllers ? static_cast<size_t>(m_addresses.size()) : m_units.size();
    if (m_unit >= count) {
        FinishProbe();
        return;
    }
    SendTry();
}

// Compares pointers and never reads through unit, which may have been deleted while the probe ran.
// Sub-controllers are looked up in their masters.
bool TLineDetector::StillInDocument(const TLEDControl* unit) const
{
    const TLEDControlHelper& doc = *m_frame.FDocument;
    for (int32_t i = 0; i < doc.GetControlCount(); ++i) {
        const TLEDControl* c = doc.GetControl(i);
        if (c == unit)
            return true;
        if (const auto* master = dynamic_cast<const TMasterControl*>(c)) {
            const auto& subs = master->Subs();
            if (std::find(subs.begin(), subs.end(), unit) != subs.end())
                return true;
        }
    }
    return false;
}

// Sets LinkState to 1 for a unit that answered and to 2 for one that did not, including units left
// unasked by an early stop. With results 1, 0, 1 the states are 1, 2, 1 and OnResult gets 2 of 3.
void TLineDetector::FinishProbe()
{
    m_frame.FDocument->ClearControlStates();
    // The document may have changed while we waited: only units still in it get a state.
    for (size_t i = 0; i < m_units.size(); ++i)
        if (StillInDocument(m_units[i]))
            m_units[i]->LinkState = m_results[i] ? 1 : 2;
    m_units.clear();
    // Both numbers are taken before End, since OnFinished may start an exchange that clears
    // m_results.
    const auto answered = static_cast<int32_t>(std::count(m_results.begin(), m_results.end(), uint8_t{1}));
    const auto asked = static_cast<int32_t>(m_results.size());
    End();
    if (OnHighlight)
        OnHighlight();
    if (OnResult)
        OnResult(answered, asked);
}
