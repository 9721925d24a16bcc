// The frame senders of the unit Convert.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>

#include "Convert.h"
#include "ConvertPixels.h"
#include "DebugUtils.h"
#include "Numbers.h"
#include "sysTool.h"

namespace {

// Every family sizes the packet buffer before it sends; until then it holds a Birch data
// packet's header and slice.
constexpr size_t kFirstPacketBytes = birch::DataOffset + birch::SliceBytes;
static_assert(kFirstPacketBytes == 771);

// Called in a catch block: the caught exception's text.
QString CaughtErrorText()
{
    // Rethrows the exception in flight to learn its type, so this works only while a handler is
    // active; a bare throw with none ends the program through std::terminate.
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// A send that failed with an exception drops what it had not sent yet; the sending thread goes
// on with the next cycle, so only the debug log tells.
void LogDropped(const QString& What)
{
    XwLogger().Send(QStringLiteral("Send"), QStringLiteral("%1 dropped: %2").arg(What, CaughtErrorText()));
}

}  // namespace

// Spins on the steady clock instead of sleeping, so the wait is not stretched to a scheduler tick,
// but the calling thread keeps a core busy for its length. Zero or less returns at once.
void DelayMicroseconds(int32_t Microseconds)
{
    if (Microseconds <= 0)
        return;
    const auto target = std::chrono::steady_clock::now() + std::chrono::microseconds(Microseconds);
    while (std::chrono::steady_clock::now() < target) {
    }
}

// ----- base sender -----------------------------------------------------------------------------

TSendData::TSendData() : m_packet(kFirstPacketBytes, 0) {}

TSendData::~TSendData() = default;

// The lock covers the pending frame alone, which PutFrame may fill from another thread. The send
// stream and the sockets are dropped without it, so this must not run during a Send.
void TSendData::Clear()
{
    {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        m_pending.clear();
        m_pending.shrink_to_fit();
        m_newFrame = false;
    }
    m_sendStream.clear();
    m_sendStream.shrink_to_fit();
    m_sockets.clear();
}

// Lays the controllers end to end in the stream: each offset is the sum of the sizes before it.
// Missing sizes count as 0, surplus ones are cut, negative ones become 0. Four controllers with
// sizes 300, -5 and 200 get sizes 300, 0, 200, 0 and offsets 0, 300, 300, 500. The send stream
// ends up empty, so a family that needs it sized calls SplitStream afterwards.
void TSendData::Setup(int32_t ControllerCount, const std::vector<int32_t>& ControllerBytes, const QStringList* Hosts)
{
    m_controllerCount = std::max(ControllerCount, 0);
    m_controllerBytes = ControllerBytes;
    m_controllerBytes.resize(static_cast<size_t>(m_controllerCount), 0);
    m_controllerOffsets.assign(m_controllerBytes.size(), 0);
    int64_t offset = 0;
    for (size_t c = 0; c < m_controllerBytes.size(); ++c) {
        m_controllerBytes[c] = std::max(m_controllerBytes[c], 0);
        m_controllerOffsets[c] = offset;
        offset += m_controllerBytes[c];
    }
    // A null Hosts keeps the host list of the last Setup.
    if (Hosts)
        m_hosts = *Hosts;
    m_sendStream.clear();
}

// The socket is closed before its addresses change and opened with the new ones; the broadcast
// option comes after the opening.
void TSendData::SetTarget(uint16_t Port, const QString& Host)
{
    m_socket.SetActive(false);
    m_socket.LocalHost.clear();
    m_socket.LocalPort = 0;
    m_socket.RemoteHost = Host;
    m_socket.RemotePort = Port;
    m_socket.SetActive(true);
    m_socket.SetBroadcast(true);
    // If this opening failed, the first later one in ReopenDefaultSocket is not counted as a
    // reopening.
    m_defaultOpened = m_socket.Active();
}

// Copies the frame and replaces one not yet taken, so a slow sender skips to the newest frame and
// no queue builds up. It holds only the pending lock, never waiting for packets to go out.
void TSendData::PutFrame(std::span<const uint8_t> Frame)
{
    std::lock_guard<std::mutex> lock(m_pendingLock);
    m_pending.assign(Frame.begin(), Frame.end());
    m_newFrame = true;
}

// One cycle of the sending thread. PrepareNext comes last, so its work delays neither this cycle's
// packets nor the callback, and a frame that OnSent puts can already be picked up for the next
// cycle.
void TSendData::Send()
{
    SendFrame();
    SendIdle();
    if (OnSent)
        OnSent(this);
    PrepareNext();
}

// The part common to the families: it readies the socket and the stream but transmits nothing.
// Overrides call it first, or call its two steps themselves as Birch does.
void TSendData::SendFrame()
{
    ReopenDefaultSocket();
    TakePendingFrame();
}

void TSendData::ReopenDefaultSocket()
{
    // A socket closed by a failed send is opened again for this frame; the blank flag stays, so
    // a stopped output keeps sending black.
    if (!m_socket.Active()) {
        if (m_defaultOpened) {
            ++m_reopens;
            XwLogger().Send(QStringLiteral("Send"), QStringLiteral("default socket reopened"));
        }
        m_socket.SetActive(true);
        m_defaultOpened = true;
        // The broadcast flag outlives the closed socket, so it is switched off and on to be
        // applied to the one just opened.
        if (m_socket.Broadcast()) {
            m_socket.SetBroadcast(false);
            m_socket.SetBroadcast(true);
        }
    }
}

// False means nothing new came and the stream is left alone, so the next send repeats the last
// frame, or black if a blackout has overwritten it.
bool TSendData::TakePendingFrame()
{
    std::lock_guard<std::mutex> lock(m_pendingLock);
    if (!m_newFrame)
        return false;
    // The buffers trade places: the frame goes out without a copy, and the old buffer is reused
    // by the next PutFrame.
    m_sendStream.swap(m_pending);
    m_newFrame = false;
    return true;
}

// A view into the send stream, clipped to its present length, because PutFrame accepts a frame of
// another size than Setup planned. With two controllers of 300 bytes and a stream of 450, the
// slices are 0 to 300 and 300 to 450. The view goes stale once the stream is swapped or resized.
std::span<uint8_t> TSendData::ControllerSlice(int32_t Controller)
{
    if (Controller < 0 || static_cast<size_t>(Controller) >= m_controllerBytes.size())
        return {};
    const int64_t size = static_cast<int64_t>(m_sendStream.size());
    const int64_t begin = std::min(m_controllerOffsets[static_cast<size_t>(Controller)], size);
    const int64_t end = std::min(begin + m_controllerBytes[static_cast<size_t>(Controller)], size);
    return {m_sendStream.data() + begin, static_cast<size_t>(end - begin)};
}

// A sink takes the packet in place of the network and counts as a full send. Otherwise a negative
// result adds to the error count and is handed back; nothing is retried. Index tells the sink
// which socket was meant, -1 being the default one.
int TSendData::Transmit(TUdpSocketClient& Socket, int Index, std::span<const uint8_t> Bytes)
{
    if (m_sink) {
        m_sink->Packet(Index, Socket.RemoteHost, Socket.RemotePort, Bytes);
        return static_cast<int>(Bytes.size());
    }
    const int r = Socket.Send(Bytes);
    if (r < 0)
        ++m_sendErrors;
    return r;
}

int TSendData::TransmitTo(TUdpSocketClient& Socket, int Index, std::span<const uint8_t> Bytes, const QString& Host,
                          uint16_t Port)
{
    if (m_sink) {
        m_sink->Packet(Index, Host, Port, Bytes);
        return static_cast<int>(Bytes.size());
    }
    const int r = Socket.SendTo(Bytes, Host, 0, Port);
    if (r < 0)
        ++m_sendErrors;
    return r;
}

// Socket c belongs to controller c. With fewer hosts than controllers the list is shorter, which
// is why the senders loop to the smaller of the two counts.
void TSendData::CreateSockets(uint16_t Port)
{
    m_sockets.clear();
    for (int32_t c = 0; c < m_controllerCount && c < m_hosts.size(); ++c) {
        auto s = std::make_unique<TUdpSocketClient>();
        s->RemoteHost = m_hosts[c];
        s->RemotePort = Port;
        s->SetActive(true);
        m_sockets.push_back(std::move(s));
    }
}

void TSendData::ReopenSockets(std::vector<std::unique_ptr<TUdpSocketClient>>& Sockets)
{
    for (auto& s : Sockets) {
        if (s->Active())
            continue;
        ++m_reopens;
        XwLogger().Send(QStringLiteral("Send"), QStringLiteral("socket to %1 reopened").arg(s->RemoteHost));
        s->SetActive(true);
    }
}

// Sizes the stream to the sum of all controllers, all black, and returns the largest controller's
// whole blocks; a remainder is not counted. Sizes 250 and 120 with blocks of 100 give a stream of
// 370 bytes and a result of 2.
int32_t TSendData::SplitStream(int32_t BlockBytes)
{
    int64_t total = 0;
    int32_t largest = 0;
    for (int32_t b : m_controllerBytes) {
        total += b;
        largest = std::max(largest, b);
    }
    m_sendStream.assign(static_cast<size_t>(total), 0);
    return largest / BlockBytes;
}

void TSendData::LogSendTime(int64_t StartNs) const
{
    TXwCodeSiteLogger& log = XwLogger();
    // Asked first so that no text is formatted when logging is off. The time is written in
    // milliseconds.
    if (log.Enabled())
        log.WriteLine(QStringLiteral("Send"), QString::number((convert::NowNs() - StartNs) / 1e6, 'f', 3));
}

// ----- Alder -----------------------------------------------------------------------------------

void TSendDataAlder::Clear()
{
    TSendData::Clear();
    m_largestBlocks = 0;
}

void TSendDataAlder::Setup(int32_t ControllerCount, const std::vector<int32_t>& ControllerBytes,
                           const QStringList* Hosts)
{
    TSendData::Setup(ControllerCount, ControllerBytes, Hosts);
    // Must follow the base Setup, which sets the sizes this adds up and empties the stream this
    // fills.
    m_largestBlocks = SplitStream(alder::BlockBytes);
    if (Hosts)
        CreateSockets(Port);
    m_setupCounter = 0;
    m_setupDone = false;
    m_frameCounter = 0;
}

// Anything below 1 selects the default, so the wait between passes cannot be switched off here.
void TSendDataAlder::SetPassWait(int32_t Microseconds)
{
    m_passWait = Microseconds < 1 ? alder::DefaultPassWait : Microseconds;
}

int32_t TSendDataAlder::BlockCount(int32_t Controller) const
{
    return m_controllerBytes[static_cast<size_t>(Controller)] / alder::BlockBytes;
}

// Sockets are reopened before the setup packets need them. The frame number moves on only after
// the data, so the packets of one frame share it; after 65535 it returns to 0.
void TSendDataAlder::SendFrame()
{
    const int64_t start = convert::NowNs();
    TSendData::SendFrame();
    ReopenSockets(m_sockets);
    SendSetup();
    if (Blank())
        SendBlank();
    else
        SendData(false);
    m_frameCounter = (m_frameCounter + 1) & 0xFFFF;
    LogSendTime(start);
}

// Brightness travels in the setup packet, so a change has to start the setup packets again.
void TSendDataAlder::BrightnessChanged()
{
    m_setupDone = false;
}

// Sends each controller its setup packet in SetupFrames successive frames, then stops until Setup
// or BrightnessChanged asks again. UDP gives no receipt, so the repeats cover a lost packet.
void TSendDataAlder::SendSetup()
{
    if (m_setupDone)
        return;
    std::array<uint8_t, alder::SetupSize> packet;
    std::vector<uint8_t> further;
    for (size_t c = 0; c < m_sockets.size(); ++c) {
        const std::vector<int32_t> codes = c < ChipCodes.size() ? ChipCodes[c] : std::vector<int32_t>{};
        // The first chip code has a field of its own and the others follow as a list; a controller
        // without codes sends 0 and an empty list.
        const uint8_t first = codes.empty() ? 0 : static_cast<uint8_t>(codes[0]);
        further.clear();
        for (size_t i = 1; i < codes.size(); ++i)
            further.push_back(static_cast<uint8_t>(codes[i]));
        m_firstChipCode = first;
        const size_t dropped =
            BuildAlderSetupPacket(false, first, alder::SetupKind, Brightness,
                                  static_cast<uint8_t>(BlockCount(static_cast<int32_t>(c))), further, packet);
        // Logged in the first round only, otherwise the repeats would write the same line again.
        if (dropped > 0 && m_setupCounter == 0)
            XwLogger().Send(QStringLiteral("Send"), QStringLiteral("controller %1: %2 chip codes do not fit the setup packet")
                                                        .arg(c + 1)
                                                        .arg(dropped));
        Transmit(*m_sockets[c], static_cast<int>(c), packet);
    }
    if (++m_setupCounter >= alder::SetupFrames) {
        m_setupDone = true;
        m_setupCounter = 0;
    }
}

// Each pass sends one block of each controller taking part, in two halves, then waits. A blackout
// that starts between passes ends a content frame there; Force lets the black frame itself
// through.
void TSendDataAlder::SendData(bool Force)
{
    const int32_t largest = m_largestBlocks;
    m_packet.resize(alder::DataSize);
    std::span<uint8_t, alder::DataSize> packet(m_packet.data(), alder::DataSize);
    const int32_t controllers = std::min<int32_t>(m_controllerCount, static_cast<int32_t>(m_sockets.size()));
    for (int32_t t = 0; t < largest; ++t) {
        if (controllers == 0 || (Blank() && !Force))
            return;
        for (int32_t c = 0; c < controllers; ++c) {
            // Smaller controllers start later so that all finish in the same pass. With a largest
            // count of 4, a controller of 2 blocks sits out passes 0 and 1 and sends its blocks 0
            // and 1 in passes 2 and 3.
            const int32_t first = largest - BlockCount(c);
            if (t < first)
                continue;
            const int32_t block = t - first;
            const std::span<const uint8_t> bytes = ControllerSlice(c);
            for (size_t half = 0; half < 2; ++half) {
                const size_t begin = static_cast<size_t>(block) * alder::BlockBytes + half * alder::SliceBytes;
                // A stream shorter than planned has no bytes for this half, so no packet goes out;
                // a half cut short is sent with what remains.
                if (begin >= bytes.size())
                    continue;
                const size_t n = std::min(alder::SliceBytes, bytes.size() - begin);
                BuildAlderDataPacket(static_cast<uint8_t>(block), static_cast<uint16_t>(m_frameCounter),
                                     bytes.subspan(begin, n), packet);
                Transmit(*m_sockets[static_cast<size_t>(c)], c, packet);
            }
        }
        DelayMicroseconds(m_passWait);
    }
}

// Overwrites the stream itself, so output stays black after the blackout until a new frame is put.
// Force is needed because Blank() is still true here.
void TSendDataAlder::SendBlank()
{
    std::fill(m_sendStream.begin(), m_sendStream.end(), 0);
    m_frameCounter = (m_frameCounter + 1) & 0xFFFF;
    SendData(true);
}

// ----- Birch -----------------------------------------------------------------------------------

void TSendDataBirch::Clear()
{
    TSendData::Clear();
    m_colourTable.clear();
    m_tablePos = 0;
    m_prepared.clear();
    m_preparedCount = 0;
    m_preparedValid = false;
}

// Packets prepared from the old layout are dropped. The stream stays empty until the first frame
// arrives, and SendData and SendIdle send nothing while it is.
void TSendDataBirch::Setup(int32_t ControllerCount, const std::vector<int32_t>& ControllerBytes,
                           const QStringList* Hosts)
{
    TSendData::Setup(ControllerCount, ControllerBytes, Hosts);
    m_preparedCount = 0;
    m_preparedValid = false;
    m_channel = 0;
    m_colourTable.clear();
    for (const TChannel& ch : Channels)
        WriteColourChannel(ch);
    m_tablePos = 0;
}

// Appends one channel's gamma table, each entry scaled by Maximum / 255 and written as a zero
// byte, the high byte and the low byte. Entry 65535 with Maximum 128 becomes 32896, so the bytes
// are 0, 0x80, 0x80. A gamma below 1 is raised to 1.
void TSendDataBirch::WriteColourChannel(const TChannel& Channel)
{
    TGammaTable16 table;
    BuildFloorGammaTable(static_cast<uint16_t>((Channel.Floor * 256) & 0xFFFF), table, std::max(Channel.Gamma, 1.0f));
    for (uint16_t entry : table) {
        const int32_t v = glimora::MulDiv(entry, Channel.Maximum, 255);
        m_colourTable.push_back(0);
        m_colourTable.push_back(static_cast<uint8_t>(v >> 8));
        m_colourTable.push_back(static_cast<uint8_t>(v));
    }
}

// Chooses the route for SendPacket and SendBatch: with one local address or none the default
// socket, with two or more a socket per address. Until this has run, m_hasTarget holds back data
// and colour packets.
void TSendDataBirch::SetTarget(uint16_t Port, const QString& Host)
{
    QStringList addresses;
    GetLocalInterfaces(glimora::HostActionsOr(m_actions), addresses);
    m_sockets.clear();
    m_multi = addresses.size() >= 2;
    m_hasTarget = true;
    if (!m_multi) {
        TSendData::SetTarget(Port, Host);
        return;
    }
    // With two networks a broadcast leaves through one interface only, so every interface gets
    // a socket bound to its own address.
    for (const QString& local : addresses) {
        auto s = std::make_unique<TUdpSocketClient>();
        s->LocalHost = local;
        s->LocalPort = 0;
        s->RemoteHost = Host;
        s->RemotePort = Port;
        s->SetActive(true);
        if (Host == QLatin1String(birch::BroadcastHost))
            s->SetBroadcast(true);
        m_sockets.push_back(std::move(s));
    }
}

void TSendDataBirch::SendPacket(std::span<const uint8_t> Bytes)
{
    if (!m_multi) {
        Transmit(m_socket, -1, Bytes);
        return;
    }
    for (size_t i = 0; i < m_sockets.size(); ++i)
        Transmit(*m_sockets[i], static_cast<int>(i), Bytes);
}

// Normally transmits the packets that PrepareNext built at the end of the last cycle, so the frame
// leaves without building time. A frame put after that step waits one cycle more. Only when
// nothing valid is prepared, as in the first cycle, is the frame taken and built here.
void TSendDataBirch::SendFrame()
{
    ReopenDefaultSocket();
    ReopenSockets(m_sockets);
    if (Suspended()) {
        TakePendingFrame();
        return;
    }
    if (Blank()) {
        // Black at once, never a content frame prepared before the blackout.
        TakePendingFrame();
        SendBlank();
        // The prepared packets are black now; marking them invalid makes the first frame after the
        // blackout be built from the stream.
        m_preparedValid = false;
        return;
    }
    if (!m_preparedValid) {
        TakePendingFrame();
        Prepare();
    }
    TransmitPrepared(false);
}

// TakePendingFrame has to stand first in the condition: behind the other test it would be skipped
// whenever the packets are invalid, and the old stream would be prepared.
void TSendDataBirch::PrepareNext()
{
    if (Blank() || Suspended())
        return;
    // Without a new frame the packets prepared stay those of the send stream.
    if (TakePendingFrame() || !m_preparedValid)
        Prepare();
}

// Cuts the stream into whole slices and builds one packet for each, numbered from 0 and stored
// back to back. A 1080p frame of 6,220,800 bytes in slices of 768 gives 8,100 packets. Bytes after
// the last whole slice are not sent.
void TSendDataBirch::Prepare()
{
    const size_t n = m_sendStream.size() / birch::SliceBytes;
    m_prepared.resize(n * birch::PacketSize);
    const std::span<const uint8_t> stream(m_sendStream);
    for (size_t i = 0; i < n; ++i) {
        std::span<uint8_t, birch::PacketSize> packet(m_prepared.data() + i * birch::PacketSize, birch::PacketSize);
        BuildBirchDataPacket(static_cast<uint16_t>(i), stream.subspan(i * birch::SliceBytes, birch::SliceBytes), packet);
    }
    m_preparedCount = n;
    m_preparedValid = true;
}

// Builds and sends from the present stream at once, ignoring what was prepared before.
void TSendDataBirch::SendData(bool Force)
{
    if (m_sendStream.empty() || !m_hasTarget)
        return;
    Prepare();
    TransmitPrepared(Force);
}

void TSendDataBirch::TransmitPrepared(bool Force)
{
    if (m_preparedCount == 0 || !m_hasTarget)
        return;
    try {
        // A frame leaves in batches, in as few system calls as the socket allows (a 1080p frame
        // is 8,100 packets); a blackout between batches ends a content frame early.
        constexpr size_t kBatch = 1024;
        // For 8,100 packets this makes seven batches of 1,024 and a last one of 932.
        for (size_t first = 0; first < m_preparedCount; first += kBatch) {
            if (Blank() && !Force)
                break;
            SendBatch(first, std::min(kBatch, m_preparedCount - first));
        }
    } catch (...) {
        // A failing network must never stop the sending thread.
        LogDropped(QStringLiteral("Birch frame"));
    }
}

// The datagrams are views into m_prepared, which must not be resized until they are sent. A sink
// gets the same packets one by one.
void TSendDataBirch::SendBatch(size_t First, size_t Count)
{
    auto packet = [&](size_t i) {
        return std::span<const uint8_t>(m_prepared.data() + (First + i) * birch::PacketSize, birch::PacketSize);
    };
    if (m_sink) {
        for (size_t i = 0; i < Count; ++i)
            SendPacket(packet(i));
        return;
    }
    m_datagrams.clear();
    for (size_t i = 0; i < Count; ++i)
        m_datagrams.push_back(packet(i));
    auto send = [&](TUdpSocketClient& socket) {
        // A failed call adds one error for the whole batch, not one per packet.
        if (socket.SendMany(m_datagrams) < 0)
            ++m_sendErrors;
    };
    if (!m_multi)
        send(m_socket);
    else
        for (auto& socket : m_sockets)
            send(*socket);
}

void TSendDataBirch::SendBlank()
{
    std::fill(m_sendStream.begin(), m_sendStream.end(), 0);
    SendData(true);
}

// Sends one slice of the colour table per cycle and starts over at its end. A table of 2,304 bytes
// goes out from 0, 768 and 1,536, then from 0 again.
void TSendDataBirch::SendIdle()
{
    // With several interfaces the packet leaves through m_sockets, yet the default socket must be
    // open as well; SendFrame reopens it earlier in the cycle.
    if (m_sendStream.empty() || !m_socket.Active() || !m_hasTarget || m_colourTable.empty())
        return;
    try {
        m_packet.resize(birch::PacketSize);
        std::span<uint8_t, birch::PacketSize> packet(m_packet.data(), birch::PacketSize);
        if (m_tablePos + birch::SliceBytes > m_colourTable.size())
            m_tablePos = 0;
        BuildBirchColourPacket(Brightness, m_channel,
                               std::span<const uint8_t>(m_colourTable).subspan(m_tablePos, birch::SliceBytes), packet);
        // Channel and position move on before the send, so a packet dropped by an exception is not
        // repeated until the table comes round.
        m_channel = (m_channel + 1) % 3;
        m_tablePos += birch::SliceBytes;
        if (m_tablePos >= m_colourTable.size())
            m_tablePos = 0;
        SendPacket(packet);
    } catch (...) {
        LogDropped(QStringLiteral("Birch colour-table packet"));
    }
}

// ----- Aspen and Larch -------------------------------------------------------------------------

TCustomSendDataAspen::TCustomSendDataAspen(size_t PacketSize, uint16_t FamilyPort_)
    : FamilyPort(FamilyPort_), m_packetSize(PacketSize)
{
}

void TCustomSendDataAspen::Clear()
{
    TSendData::Clear();
    m_largestBlocks = 0;
}

void TCustomSendDataAspen::Setup(int32_t ControllerCount, const std::vector<int32_t>& ControllerBytes,
                                 const QStringList* Hosts)
{
    TSendData::Setup(ControllerCount, ControllerBytes, Hosts);
    m_largestBlocks = SplitStream(alder::BlockBytes);
    if (Hosts)
        CreateSockets(FamilyPort);
    m_syncCounter = 0;
}

// The group size steers SendPortData of Aspen: it sets the group number and how far the packet
// count runs, to 15 for groups of 8 and to 31 for groups of 16.
void TCustomSendDataAspen::SetPortSize(int32_t Value)
{
    m_portSize = Value;
    m_portsPerGroup = Value == 512 ? 8 : 16;
}

// Falls back to DefaultPortValue when either index lies outside the lists, so short or empty chip
// code lists are allowed.
uint8_t TCustomSendDataAspen::GetPortValue(int32_t Controller, int32_t Index) const
{
    if (Controller >= 0 && static_cast<size_t>(Controller) < ChipCodes.size() && Index >= 0 &&
        static_cast<size_t>(Index) < ChipCodes[static_cast<size_t>(Controller)].size())
        return static_cast<uint8_t>(ChipCodes[static_cast<size_t>(Controller)][static_cast<size_t>(Index)]);
    return DefaultPortValue;
}

// The sync packet follows the data, and it goes out even when a blackout has cut the data short.
void TCustomSendDataAspen::SendFrame()
{
    const int64_t start = convert::NowNs();
    TSendData::SendFrame();
    ReopenSockets(m_sockets);
    if (Blank())
        SendBlank();
    else
        SendPortData(false);
    SendSync();
    LogSendTime(start);
}

void TCustomSendDataAspen::SendBlank()
{
    std::fill(m_sendStream.begin(), m_sendStream.end(), 0);
    SendPortData(true);
}

void TCustomSendDataAspen::SendSync()
{
    if (m_sockets.empty())
        return;
    // The shared buffer may still hold the last data packet, so it is sized and zeroed anew.
    m_packet.assign(m_packetSize, 0);
    BuildSyncPacket(m_portSize, Brightness, m_packet);
    // One packet serves all controllers: it borrows the first socket but goes to SyncHost, not to
    // that socket's own host.
    TransmitTo(*m_sockets.front(), 0, m_packet, SyncHost, FamilyPort);
}

// Uses the same late start as Alder's SendData, so controllers with fewer blocks finish together
// with the largest. There is no wait between passes.
void TSendDataAspen::SendPortData(bool Force)
{
    const int32_t g = m_portsPerGroup;
    const int32_t largest = m_largestBlocks;
    const int32_t controllers = std::min<int32_t>(m_controllerCount, static_cast<int32_t>(m_sockets.size()));
    m_packetCounts.assign(static_cast<size_t>(controllers), 0);
    m_packet.resize(aspen::PacketSize);
    std::span<uint8_t, aspen::PacketSize> packet(m_packet.data(), aspen::PacketSize);
    for (int32_t t = 0; t < largest; ++t) {
        if (controllers == 0 || (Blank() && !Force))
            return;
        for (int32_t c = 0; c < controllers; ++c) {
            const int32_t blocks = m_controllerBytes[static_cast<size_t>(c)] / alder::BlockBytes;
            const int32_t first = largest - blocks;
            if (t < first)
                continue;
            const std::span<const uint8_t> bytes = ControllerSlice(c);
            // Groups follow the pass, not the controller's own block, and are numbered from 1.
            // With 8 ports to a group, pass 17 is group 3 and its port value is read at index 2.
            const uint8_t group = static_cast<uint8_t>(t / g + 1);
            const uint8_t value = GetPortValue(c, t / g);
            int32_t& count = m_packetCounts[static_cast<size_t>(c)];
            for (size_t half = 0; half < 2; ++half) {
                const size_t begin = static_cast<size_t>(t - first) * alder::BlockBytes + half * aspen::SliceBytes;
                if (begin >= bytes.size())
                    continue;
                const size_t n = std::min(aspen::SliceBytes, bytes.size() - begin);
                BuildAspenDataPacket(group, AspenFlags(count, half == 1), static_cast<uint16_t>(m_portSize), value,
                                     bytes.subspan(begin, n), packet);
                Transmit(*m_sockets[static_cast<size_t>(c)], c, packet);
                // Two halves per block make 2 * g packets to a group, after which the count
                // returns to 0. Only packets sent are counted.
                count = (count + 1) % (2 * g);
            }
        }
    }
}

// Goes controller by controller and group by group, cutting each group into slices. Packet numbers
// restart at 0 for each controller and run on across its groups; an empty group is skipped but
// keeps its place in the group numbering.
void TSendDataLarch::SendPortData(bool Force)
{
    const int32_t controllers = std::min<int32_t>(m_controllerCount, static_cast<int32_t>(m_sockets.size()));
    // Without sub-controllers there is no group size to announce; the start refuses such a
    // layout, and nothing is sent here either.
    if (PortsPerSub < 1)
        return;
    m_packet.resize(larch::PacketSize);
    std::span<uint8_t, larch::PacketSize> packet(m_packet.data(), larch::PacketSize);
    for (int32_t c = 0; c < controllers; ++c) {
        const std::span<const uint8_t> bytes = ControllerSlice(c);
        size_t pos = 0;
        uint16_t number = 0;
        const std::vector<int32_t> groups =
            static_cast<size_t>(c) < PixelsPerGroup.size() ? PixelsPerGroup[static_cast<size_t>(c)] : std::vector<int32_t>{};
        for (size_t j = 0; j < groups.size(); ++j) {
            const int32_t pixels = groups[j];
            if (pixels <= 0)
                continue;
            if (Blank() && !Force)
                return;
            // The position is clipped before the subtraction, which is unsigned and would wrap. At
            // position 600 of 750 bytes, a group of 100 pixels wants 300 bytes and gets 150; the
            // next one starts at 900 and gets none.
            const size_t groupBytes = std::min(static_cast<size_t>(pixels) * 3, bytes.size() - std::min(pos, bytes.size()));
            const std::span<const uint8_t> group = bytes.subspan(std::min(pos, bytes.size()), groupBytes);
            pos += static_cast<size_t>(pixels) * 3;
            // Rounded up, so a last partial slice counts: with 400 pixels to a slice, 900 pixels
            // would make 3 slices, the last of 100.
            const int32_t slices = (pixels + larch::PixelsPerSlice - 1) / larch::PixelsPerSlice;
            for (int32_t s = 0; s < slices; ++s) {
                const size_t begin = static_cast<size_t>(s) * larch::PixelsPerSlice * 3;
                const size_t want = static_cast<size_t>(std::min(larch::PixelsPerSlice, pixels - s * larch::PixelsPerSlice)) * 3;
                // A slice beyond the end of the stream is still sent, with empty data, so the
                // number of packets does not depend on the stream's length.
                const std::span<const uint8_t> data =
                    begin < group.size() ? group.subspan(begin, std::min(want, group.size() - begin))
                                         : std::span<const uint8_t>{};
                TLarchSlice slice;
                slice.Group = static_cast<uint16_t>(j);
                slice.Slice = static_cast<uint8_t>(s);
                slice.PortsPerSub = static_cast<uint8_t>(PortsPerSub);
                // The check of PortsPerSub at the top keeps this from dividing by zero; a
                // remainder is dropped.
                slice.PixelsPerPort = static_cast<uint16_t>(pixels / PortsPerSub);
                slice.PortValue = GetPortValue(c, static_cast<int32_t>(j));
                slice.Controller = c;
                slice.Packet = number++;
                BuildLarchDataPacket(slice, data, packet);
                Transmit(*m_sockets[static_cast<size_t>(c)], c, packet);
            }
        }
    }
}
