/*
 * Turns a start address and a channel count into the timed packet sequences that give seven kinds
 * of chip their addresses. Run opens the socket, puts client, clock and stop token into members
 * and calls the virtual WriteAddresses. Each override calls the base version first for the
 * pre-roll, then encodes its codes and passes them through SendPacket and DelayMs. A stop or a
 * failed send is thrown as TRunStopped and caught in Run. MakeAddressWriter sets a writer up in
 * the needed order, and TAddressJob runs it on a thread of its own.
 */
#include "EditAddrUnit.h"

#include <QMetaObject>
#include <QObject>
#include <algorithm>
#include <chrono>

#include "AspenWire.h"
#include "BirchWire.h"
#include "DebugUtils.h"
#include "PinUnit.h"
#include "ResourceStrings.h"
#include "UdpSocketClient.h"
#include "UserFile.h"

namespace {

// Thrown inside a run to leave the sequence between two packets.
struct TRunStopped {
    TWriteResult Result;
};

// A sleep longer than this is cut into slices so that a stop request is seen in time.
constexpr int64_t kSleepSliceUs = 50'000;
// The last stretch of a delay is spun: a sleep may overshoot by the scheduler's tick.
constexpr int64_t kSpinUs = 1'000;

}  // namespace

TAddressTransport BirchAddressTransport()
{
    return {QString::fromLatin1(birch::BroadcastHost), birch::Port, birch::PacketSize, birch::AddressCommand,
            birch::AddressIdAt, birch::AddressDataAt, birch::AddressPreRollAlt, false};
}

TAddressTransport SubnetAddressTransport()
{
    return {QString::fromLatin1(aspen::SyncHost), aspen::Port, aspen::PacketSize, aspen::AddressCommand,
            aspen::AddressIdAt, aspen::AddressDataAt, aspen::AddressPreRollAlt, true};
}

int64_t TSteadyWriterClock::NowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void TSteadyWriterClock::SleepUs(int64_t us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

void TSteadyWriterClock::SpinUntil(int64_t deadlineUs)
{
    while (NowUs() < deadlineUs)
        std::this_thread::yield();
}

// --- base ------------------------------------------------------------------------------------

TCustomEditAddress::TCustomEditAddress() : m_transport(BirchAddressTransport()) {}

TCustomEditAddress::~TCustomEditAddress() = default;

void TCustomEditAddress::SetDelays(int32_t firstMs, int32_t nextMs, int32_t extraMs)
{
    FirstDelay = firstMs;
    NextDelay = nextMs;
    ExtraDelay = extraMs;
}

void TCustomEditAddress::SetChannelGroups(std::vector<int32_t> channelsPerChip, std::vector<int32_t> chipCounts)
{
    ChannelsPerChip = std::move(channelsPerChip);
    ChipCounts = std::move(chipCounts);
}

// Replaces the whole transport and resets ControllerCount, so a destination or a controller count
// has to be set after this call.
void TCustomEditAddress::SelectTransport(bool subnet)
{
    const TAddressTransport t = subnet ? SubnetAddressTransport() : BirchAddressTransport();
    m_transport = t;
    ControllerCount = 1;
}

void TCustomEditAddress::SetDestination(const QString& host, uint16_t port)
{
    if (!host.isEmpty())
        m_transport.Host = host;
    if (port != 0)
        m_transport.Port = port;
}

// Takes bits from the low end and pushes them in from the right, so the first one ends up on top:
// 0x34 becomes 0x2C.
uint8_t TCustomEditAddress::ReverseBits(uint8_t b)
{
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        r = static_cast<uint8_t>((r << 1) | ((b >> i) & 1));
    return r;
}

uint8_t TCustomEditAddress::Sum8(std::span<const uint8_t> bytes)
{
    uint8_t s = 0;
    for (uint8_t b : bytes)
        s = static_cast<uint8_t>(s + b);
    return s;
}

bool TCustomEditAddress::Accepts(uint16_t, uint16_t) const { return true; }

std::vector<uint8_t> TCustomEditAddress::EncodeAddress(uint16_t, bool, bool) { return {}; }

TWriteResult TCustomEditAddress::Run(uint16_t targetId, uint16_t start, uint16_t channels, std::stop_token stop)
{
    if (!Accepts(start, channels))
        return TWriteResult::Refused;
    TSteadyWriterClock steady;
    // A clock supplied from outside stays in use; without one, the local steady clock serves this
    // run. That clock and the client live on this stack frame, so the members pointing to them are
    // put back before the return.
    IWriterClock* const given = m_clock;
    if (!m_clock)
        m_clock = &steady;
    TUdpSocketClient client;
    client.SetActive(true);
    client.SetBroadcast(true);
    client.Connect(m_transport.Host, m_transport.Port);
    m_client = &client;
    m_stop = std::move(stop);
    TargetId = targetId;
    TWriteResult result = TWriteResult::Done;
    try {
        if (!client.Active())
            throw TRunStopped{TWriteResult::Failed};
        WriteAddresses(start, channels);
    } catch (const TRunStopped& stopped) {
        result = stopped.Result;
    }
    m_client = nullptr;
    m_stop = {};
    m_clock = given;
    return result;
}

void TCustomEditAddress::CheckStop()
{
    if (m_stop.stop_requested())
        throw TRunStopped{TWriteResult::Aborted};
}

// The packets of all writers leave through here. It looks for a stop first, which is why a run
// ends between packets and not within one. OnSent sees a packet after it was sent, on the thread
// that runs the writer.
void TCustomEditAddress::SendRaw(std::span<const uint8_t> packet)
{
    CheckStop();
    // A send that fails closes the client; whatever follows would silently go nowhere.
    if (!m_client->Active() || m_client->Send(packet) < 0)
        throw TRunStopped{TWriteResult::Failed};
    if (OnSent)
        OnSent(packet);
}

void TCustomEditAddress::SendPacket(const TPacket& packet)
{
    if (!m_transport.Subnet) {
        SendRaw(packet);
        return;
    }
    // On the subnet route the first and third byte of each group of three are swapped from D()
    // onwards, header included: FF 20 00 goes out as 00 20 FF. One copy per controller follows,
    // numbered from 1 in byte 1. The caller's delay then runs once, after the last copy.
    TPacket copy = packet;
    for (size_t g = D(); g + 2 < copy.size(); g += 3)
        std::swap(copy[g], copy[g + 2]);
    for (int32_t k = 1; k <= ControllerCount; ++k) {
        copy[1] = static_cast<uint8_t>(k);
        copy[2] = 1;
        XwLogger().SendMemoryAsHex(QStringLiteral("EditAddress"), copy.data(), static_cast<uint32_t>(copy.size()));
        SendRaw(copy);
    }
}

void TCustomEditAddress::SleepMs(int32_t ms)
{
    // The end time is fixed up front, so slices that oversleep do not add up. 120 ms is slept as
    // 50, 50 and 20, with a stop check before each.
    const int64_t deadline = m_clock->NowUs() + int64_t(ms) * 1000;
    for (int64_t left = deadline - m_clock->NowUs(); left > 0; left = deadline - m_clock->NowUs()) {
        CheckStop();
        m_clock->SleepUs(std::min(left, kSleepSliceUs));
    }
    CheckStop();
}

// Like SleepMs, but it sleeps to 1 ms before the end and spins the rest: 120 ms is 50, 50 and 19
// asleep and 1 spinning. Negative values count as 0.
void TCustomEditAddress::DelayMs(int32_t ms)
{
    const int64_t deadline = m_clock->NowUs() + int64_t(std::max(ms, 0)) * 1000;
    for (int64_t left = deadline - m_clock->NowUs(); left > kSpinUs; left = deadline - m_clock->NowUs()) {
        CheckStop();
        m_clock->SleepUs(std::min(left - kSpinUs, kSleepSliceUs));
    }
    m_clock->SpinUntil(deadline);
    CheckStop();
}

void TCustomEditAddress::PutTargetId(TPacket& packet, uint16_t id) const
{
    packet[m_transport.IdAt] = static_cast<uint8_t>(id >> 8);
    packet[m_transport.IdAt + 1] = static_cast<uint8_t>(id);
}

void TCustomEditAddress::WriteHeader(TPacket& packet, uint8_t value, uint8_t index) const
{
    packet[0] = m_transport.Command;
    PutTargetId(packet, TargetId);
    packet[D()] = 0xFF;
    packet[D() + 1] = value;
    packet[D() + 2] = index;
}

// Sends the pre-roll, which the overrides run before their own packets. It uses SendRaw, so
// neither the byte swap nor the controller copies apply. A remainder below one period is dropped
// by the division.
void TCustomEditAddress::WriteAddresses(uint16_t, uint16_t)
{
    if (PreRollMs <= 0)
        return;
    TPacket packet = NewPacket();
    packet[0] = editaddr::PreRollCommand;
    SendRaw(packet);
    const int32_t rounds = PreRollMs / editaddr::PreRollPeriodMs;
    for (int32_t r = 0; r < rounds; ++r) {
        SendRaw(packet);
        // Set after the send, so it takes effect in the next round: the first three packets,
        // counting the one before the loop, carry PreRollCommand, and from then on PreRollAlt and
        // PreRollCommand alternate.
        packet[0] = (r % 2 == 1) ? m_transport.PreRollAlt : editaddr::PreRollCommand;
        SleepMs(editaddr::PreRollPeriodMs);
    }
}

std::vector<uint8_t> TCustomEditAddress::EncodeRange(uint16_t start, int32_t count, bool flag, size_t codeSize,
                                                     uint16_t step)
{
    // Each code gets a fixed slot of codeSize bytes: a shorter one is padded with zeros, a longer
    // one cut. A count of zero or less gives an empty result, and addresses wrap at 16 bits.
    std::vector<uint8_t> codes(static_cast<size_t>(std::max(count, 0)) * codeSize, 0);
    for (int32_t i = 0; i < count; ++i) {
        const auto code = EncodeAddress(static_cast<uint16_t>(start + step * i), flag, true);
        std::copy_n(code.begin(), std::min(code.size(), codeSize), codes.begin() + static_cast<ptrdiff_t>(i * codeSize));
    }
    return codes;
}

void TCustomEditAddress::SendChunks(std::span<const uint8_t> codes, size_t chunkSize)
{
    // The callers' chunk sizes are whole multiples of their code sizes, so no code is split
    // between packets. 512 codes of 8 bytes are 4096 bytes, which at 688 makes five full packets
    // and one of 656. A list shorter than one chunk goes out with NextDelay, not FirstDelay.
    const size_t full = codes.size() / chunkSize;
    const auto send = [&](size_t index, std::span<const uint8_t> chunk, int32_t delay) {
        TPacket packet = NewPacket();
        WriteHeader(packet, editaddr::ChunkValue, static_cast<uint8_t>(index));
        std::copy(chunk.begin(), chunk.end(), packet.begin() + static_cast<ptrdiff_t>(D() + editaddr::HeaderBytes));
        SendPacket(packet);
        DelayMs(delay);
    };
    for (size_t i = 0; i < full; ++i)
        send(i, codes.subspan(i * chunkSize, chunkSize), i == 0 ? FirstDelay : NextDelay);
    if (codes.size() % chunkSize != 0)
        send(full, codes.subspan(full * chunkSize), NextDelay);
}

// --- UCS512C and UCS512 ----------------------------------------------------------------------

namespace {

// One chip per start address up to the end of the universe. A start beyond it (the count as a
// 16-bit number wraps) writes the full 512; 513, where the count is exactly 0, does the same
// rather than nothing, so every start past the universe behaves alike.
int32_t UcsChipCount(uint16_t start) { return start >= 513 ? 512 : std::min(513 - int32_t(start), 512); }

std::vector<uint8_t> Reversed(std::vector<uint8_t> code)
{
    for (uint8_t& b : code)
        b = TCustomEditAddress::ReverseBits(b);
    return code;
}

std::vector<uint8_t> UcsTail(uint16_t a, bool flag)
{
    // The address is cut into two 6-bit halves, each with its own top bits: 100 (0x64) gives 0x81
    // and 0x64. Values above 12 bits lose their upper part.
    return {0xAC, static_cast<uint8_t>(flag ? 0x80 : 0xC0), static_cast<uint8_t>(0x80 | ((a >> 6) & 0x3F)),
            static_cast<uint8_t>(0x40 | (a & 0x3F))};
}

}  // namespace

std::vector<uint8_t> TEA512C::EncodeAddress(uint16_t address, bool flag, bool)
{
    // Four fixed bytes, then the tail; the bit order within all eight is reversed, so 0xAA leaves
    // as 0x55.
    std::vector<uint8_t> code{0xAA, 0xF0, 0x34, 0x55};
    const auto tail = UcsTail(address, flag);
    code.insert(code.end(), tail.begin(), tail.end());
    return Reversed(code);
}

void TEA512C::WriteAddresses(uint16_t start, uint16_t channels)
{
    TCustomEditAddress::WriteAddresses(start, channels);
    // The whole range is sent twice, with flag set and then clear. Addresses count from 0 here, so
    // start 1 becomes 0; with 3 channels the 512 codes run 0, 3, 6 up to 1533.
    for (bool flag : {true, false})
        SendChunks(EncodeRange(static_cast<uint16_t>(start - 1), UcsChipCount(start), flag, 8, channels), 688);
}

std::vector<uint8_t> TEAUSC512::EncodeAddress(uint16_t address, bool flag, bool)
{
    return Reversed(UcsTail(address, flag));
}

void TEAUSC512::WriteAddresses(uint16_t start, uint16_t channels)
{
    TCustomEditAddress::WriteAddresses(start, channels);
    // The same two passes as in TEA512C, with 4-byte codes: 684 bytes hold 171 of them, so 512
    // codes take three packets.
    for (bool flag : {true, false})
        SendChunks(EncodeRange(static_cast<uint16_t>(start - 1), UcsChipCount(start), flag, 4, channels), 684);
}

// --- SM1651X ---------------------------------------------------------------------------------

bool TEASM1561X::Accepts(uint16_t, uint16_t channels) const { return channels != 0; }

std::vector<uint8_t> TEASM1561X::EncodeAddress(uint16_t address, bool flag, bool)
{
    // Bit 15 is set when bit 11 is clear. Address 1 becomes 0x3001, then 0xB001, and is sent low
    // byte first as 01 B0, followed by D2 in the first pass and 2D in the second.
    uint16_t w = address | 0x3000;
    if ((w & 0x800) == 0)
        w |= 0x8000;
    return {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(flag ? 0xD2 : 0x2D)};
}

void TEASM1561X::WriteAddresses(uint16_t start, uint16_t channels)
{
    TCustomEditAddress::WriteAddresses(start, channels);
    // Accepts has refused zero channels, so the division is defined. Start 31 with 3 channels
    // gives q = 10 and 245 codes. There are at most 255, and they go into one packet without
    // SendChunks.
    const int32_t q = start / channels;
    const int32_t count = q <= 255 ? 255 - q : 255;
    for (int index = 0; index < 2; ++index) {
        const bool flag = index == 0;
        TPacket packet = NewPacket();
        WriteHeader(packet, editaddr::ChunkValue, static_cast<uint8_t>(index));
        // Overwrites the first two header bytes with the low bytes of start and channels, so it
        // has to follow WriteHeader; the index stays.
        packet[D()] = static_cast<uint8_t>(start);
        packet[D() + 1] = static_cast<uint8_t>(channels);
        const auto codes = EncodeRange(start, count, flag, 3, channels);
        std::copy(codes.begin(), codes.end(), packet.begin() + static_cast<ptrdiff_t>(D() + editaddr::HeaderBytes));
        SendPacket(packet);
        DelayMs(flag ? FirstDelay : NextDelay);
    }
}

// --- 3H --------------------------------------------------------------------------------------

namespace {
constexpr int32_t k3HLastAddress = 1536;
constexpr int32_t kMHLastAddress = 6144;
}  // namespace

std::vector<uint8_t> TEADMX3H::EncodeAddress(uint16_t address, bool, bool)
{
    // m_channels has to be set before this is called. The check byte is the low byte of the sum of
    // the first seven: address 1 with 3 channels gives F1 + 01 + 03 = F5.
    std::vector<uint8_t> code{0xF1, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
                              static_cast<uint8_t>(m_channels), 0, 0, 0, 0, 0};
    code[8] = Sum8(std::span<const uint8_t>(code).first(7));
    return code;
}

void TEADMX3H::SendChip(uint16_t address, int32_t& counter)
{
    const auto code = EncodeAddress(address, true, true);
    TPacket packet = NewPacket();
    // Index 0 and 1 belong to the setup packets, so chips start at 2. The byte wraps: the chip
    // with counter 254 gets 0 again.
    WriteHeader(packet, static_cast<uint8_t>(code.size()), static_cast<uint8_t>(counter + 2));
    std::copy(code.begin(), code.end(), packet.begin() + static_cast<ptrdiff_t>(D() + editaddr::HeaderBytes));
    SendPacket(packet);
    DelayMs(NextDelay);
    ++counter;
}

void TEADMX3H::WriteAddresses(uint16_t start, uint16_t channels)
{
    TCustomEditAddress::WriteAddresses(start, channels);
    const auto setup = [&](uint8_t index, int32_t delay) {
        TPacket packet = NewPacket();
        WriteHeader(packet, 2, index);
        packet[D() + 3] = 0xE1;
        packet[D() + 4] = 0x89;
        SendPacket(packet);
        DelayMs(delay);
    };
    setup(0, NextDelay);
    setup(0, NextDelay);
    setup(1, FirstDelay);

    int32_t counter = 0;
    if (ChannelsPerChip.empty()) {
        const int32_t count = start == 0 ? 512 : 513 - int32_t(start);
        m_channels = channels;
        for (int32_t i = 0; i < count; ++i)
            SendChip(static_cast<uint16_t>(start + channels * i), counter);
    } else {
        int32_t a = start;
        const size_t groups = std::min(ChannelsPerChip.size(), ChipCounts.size());
        // A chip is sent while its address plus width stays within the limit. From start 1, a
        // group of two chips with 3 channels and one of a single chip with 4 give the addresses 1,
        // 4 and 7. When a group no longer fits, a narrower one after it still may.
        for (size_t g = 0; g < groups && a <= k3HLastAddress; ++g) {
            m_channels = ChannelsPerChip[g];
            for (int32_t j = 0; j < ChipCounts[g] && a + m_channels <= k3HLastAddress; ++j) {
                SendChip(static_cast<uint16_t>(a), counter);
                a += m_channels;
            }
        }
    }
    // The closing index follows the chip count of a run without groups, whatever ran.
    TPacket packet = NewPacket();
    // Start 1 gives 514, which is 2 as a byte: the index after that of the last of 512 chips.
    WriteHeader(packet, 1, static_cast<uint8_t>(513 - int32_t(start) + 2));
    packet[D() + 3] = 0xC1;
    SendPacket(packet);
    DelayMs(NextDelay);
}

// --- AP-N ------------------------------------------------------------------------------------

std::vector<uint8_t> TEAAP_N::EncodeAddress(uint16_t address, bool, bool)
{
    // The upper nibble of the second byte is the complement of its lower one, and both address
    // bytes are bit-reversed. Address 0x0123 gives 23 and E1, sent as C4 87, then 4B unreversed.
    const uint16_t h = address >> 8;
    return {ReverseBits(static_cast<uint8_t>(address)), ReverseBits(static_cast<uint8_t>((~h << 4) | (h & 0x0F))),
            0x4B};
}

void TEAAP_N::WriteAddresses(uint16_t start, uint16_t channels)
{
    TCustomEditAddress::WriteAddresses(start, channels);
    // Start 1 gives 765 codes, which fill three packets of 255. Starts outside 1 to 766 take the
    // full 765 as well.
    const int32_t count = start > 0 && start < 767 ? 766 - start : 765;
    SendChunks(EncodeRange(start, count, true, 3, channels), 765);
}

// --- 3G --------------------------------------------------------------------------------------

std::vector<uint8_t> TEA3G::EncodeFixed()
{
    std::vector<uint8_t> c{0x65, 0xC3, 0x0F, 0x63, 0x50, 0x06, 0xA3, 0xF5, 0, 0x3C};
    c[8] = Sum8(std::span<const uint8_t>(c).first(8));
    return c;
}

// The same frame as EncodeFixed with start and channels in it, high byte first. Start 1 with 3
// channels gives the check byte 0x2B. Unlike in the two 512 writers, the start is sent as given,
// not less one.
std::vector<uint8_t> TEA3G::EncodeStart(uint16_t start, uint16_t channels)
{
    std::vector<uint8_t> c{0x65,
                           0xC3,
                           static_cast<uint8_t>(start >> 8),
                           static_cast<uint8_t>(start),
                           static_cast<uint8_t>(channels >> 8),
                           static_cast<uint8_t>(channels),
                           0xFF,
                           0x00,
                           0,
                           0x3C};
    c[8] = Sum8(std::span<const uint8_t>(c).first(8));
    return c;
}

void TEA3G::WriteHeader3G(TPacket& packet, uint16_t word, uint8_t value) const
{
    packet[0] = Transport().Command;
    PutTargetId(packet, TargetId);
    packet[D()] = static_cast<uint8_t>(word >> 8);
    packet[D() + 1] = static_cast<uint8_t>(word);
    packet[D() + 2] = value;
}

// The chips are not addressed one by one: a single command carries start and channels, between two
// fixed ones. ExtraDelay follows the 0x33 packet.
void TEA3G::WriteAddresses(uint16_t start, uint16_t channels)
{
    TCustomEditAddress::WriteAddresses(start, channels);
    TPacket packet = NewPacket();
    WriteHeader3G(packet, 10, 100);
    SendPacket(packet);
    DelayMs(FirstDelay);

    packet = NewPacket(0x33);
    WriteHeader3G(packet, 1536, 28);
    packet[D() + 3] = 0;
    SendPacket(packet);
    DelayMs(ExtraDelay);

    packet = NewPacket();
    WriteHeader3G(packet, 10, 1);
    for (const auto& command : {EncodeFixed(), EncodeStart(start, channels), EncodeFixed()}) {
        // The three commands are equally long, so each one covers the one before it in the reused
        // packet.
        std::copy(command.begin(), command.end(), packet.begin() + static_cast<ptrdiff_t>(D() + editaddr::HeaderBytes));
        SendPacket(packet);
        DelayMs(NextDelay);
    }
}

// --- MHDMX -----------------------------------------------------------------------------------

TEAMHDMX::TEAMHDMX() : PinMap(MaxPinMap, 0xFF)
{
    PinMap[0] = 0, PinMap[1] = 1, PinMap[2] = 2;
}

bool TEAMHDMX::LoadPinBytes(std::span<const uint8_t> bytes)
{
    constexpr size_t channelsAt = TPinFile::NameSize, flagsAt = channelsAt + 1, countAt = channelsAt + 2;
    constexpr size_t mapAt = TPinFile::MapOffset;
    // Checked before any member changes, so refused bytes leave the writer as it was. Zero
    // channels are refused because WriteAddresses divides by them.
    if (bytes.size() <= countAt || bytes[channelsAt] == 0)
        return false;
    ChannelsPerChipOfPins = bytes[channelsAt];
    Flags = bytes[flagsAt];
    const size_t n = bytes[countAt];
    const size_t room = bytes.size() > mapAt ? bytes.size() - mapAt : 0;
    const size_t take = std::min({n, MaxPinMap, room});
    if (n > 0)
        PinMap.assign(bytes.begin() + mapAt, bytes.begin() + static_cast<ptrdiff_t>(mapAt + take));
    else
        PinMap.clear();
    return true;
}

bool TEAMHDMX::LoadPinFile(const QString& fileName)
{
    QByteArray bytes;
    if (!glimora::ReadWholeFile(fileName, bytes))
        return false;
    return LoadPinBytes({reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())});
}

uint8_t TEAMHDMX::NegSum(std::span<const uint8_t> bytes) { return static_cast<uint8_t>(-Sum8(bytes)); }

std::vector<uint8_t> TEAMHDMX::BuildFrame(uint8_t type, uint16_t address, uint8_t channels, uint8_t flags,
                                          std::span<const uint8_t> pinMap)
{
    std::vector<uint8_t> f(FrameSize, 0);
    f[0] = 0xE1;
    f[1] = type;
    f[2] = static_cast<uint8_t>(address >> 8);
    f[3] = static_cast<uint8_t>(address);
    f[4] = channels;
    f[5] = flags;
    std::copy_n(pinMap.begin(), std::min(pinMap.size(), MaxPinMap), f.begin() + PinMapAt);
    const std::span<const uint8_t> all(f);
    // The order matters, since the second check covers the first one. As bytes 0 to 198 then sum
    // to zero, byte 199 comes out equal to byte 0, which is 0xE1.
    f[198] = NegSum(all.first(198));
    f[199] = NegSum(all.subspan(1, 198));
    return f;
}

bool TEAMHDMX::Accepts(uint16_t, uint16_t) const { return ChannelsPerChipOfPins != 0; }

void TEAMHDMX::WriteHeaderMH(TPacket& packet, uint8_t index) const
{
    packet[0] = Transport().Command;
    // Sent to the fixed id 0x00FE; this writer does not use the TargetId of the run.
    PutTargetId(packet, 0x00FE);
    packet[D()] = 0;
    packet[D() + 1] = 0;
    packet[D() + 2] = index;
}

void TEAMHDMX::SendFrame(uint8_t index, const std::vector<uint8_t>& frame, int32_t delayMs)
{
    TPacket packet = NewPacket();
    WriteHeaderMH(packet, index);
    std::copy(frame.begin(), frame.end(), packet.begin() + static_cast<ptrdiff_t>(D() + editaddr::HeaderBytes));
    SendPacket(packet);
    DelayMs(delayMs);
}

void TEAMHDMX::WriteAddresses(uint16_t start, uint16_t channels)
{
    TCustomEditAddress::WriteAddresses(start, channels);
    const uint8_t ch = ChannelsPerChipOfPins;
    // Setup frames carry address 1 and an empty pin map under index 0; chip frames use index 1.
    // The chip width comes from the pin file, not from the channels argument.
    for (int32_t i = 0; i < SetupFrames; ++i)
        SendFrame(0, BuildFrame(ChipFrame, 1, ch, Flags, {}), FirstDelay);

    const auto chip = [&](int32_t address, int32_t channelsOfChip) {
        SendFrame(1, BuildFrame(ChipFrame, static_cast<uint16_t>(address), static_cast<uint8_t>(channelsOfChip), Flags, PinMap),
                  NextDelay);
    };
    if (ChannelsPerChip.empty()) {
        // Start 1 with 3 channels gives 2048 / 3 = 682 chips, the last one at address 2044.
        const int32_t chips = std::min((2049 - int32_t(start)) / ch, 2048);
        for (int32_t i = 0; i < chips; ++i)
            chip(start + ch * i, ch);
    } else {
        int32_t a = start;
        const size_t groups = std::min(ChannelsPerChip.size(), ChipCounts.size());
        for (size_t g = 0; g < groups && a <= kMHLastAddress; ++g) {
            const int32_t width = ChannelsPerChip[g];
            for (int32_t j = 0; j < ChipCounts[g] && a + width <= kMHLastAddress; ++j) {
                XwLogger().SendInteger(QStringLiteral("addr"), a);
                chip(a, width);
                a += width;
            }
        }
        // Three more chips of the pin file's width follow from wherever the groups ended, each ch
        // further on.
        for (int k = 0; k < 3; ++k) {
            XwLogger().SendInteger(QStringLiteral("addr"), a);
            chip(a, ch);
            a += ch;
        }
    }

    for (int32_t c = 0; c < ClosingFrames; ++c) {
        // The check bytes are those of the empty frame; the counting bytes come after them.
        std::vector<uint8_t> frame = BuildFrame(ClosingFrame, 0, 0, 0, {});
        for (size_t j = 0; j < MaxPinMap; ++j)
            frame[PinMapAt + j] = static_cast<uint8_t>(j + 1);
        TPacket packet = NewPacket();
        WriteHeaderMH(packet, 1);
        // Chip frames use index 1 too; this byte, 0 in them, sets the closing frame apart. It has
        // to follow WriteHeaderMH, which clears it.
        packet[D() + 1] = 0xFF;
        std::copy(frame.begin(), frame.end(), packet.begin() + static_cast<ptrdiff_t>(D() + editaddr::HeaderBytes));
        SendPacket(packet);
        DelayMs(NextDelay);
    }
}

// --- factories and the job -------------------------------------------------------------------

std::unique_ptr<TCustomEditAddress> CreateEditAddress(uint8_t chipType)
{
    // The numbers are those WriterChipType of the page returns. An unknown one gives null, which
    // both callers here check.
    switch (chipType) {
    case 1: return std::make_unique<TEA512C>();
    case 2: return std::make_unique<TEAUSC512>();
    case 3: return std::make_unique<TEASM1561X>();
    case 4: return std::make_unique<TEADMX3H>();
    case 5: return std::make_unique<TEAAP_N>();
    case 6: return std::make_unique<TEA3G>();
    case 7: return std::make_unique<TEAMHDMX>();
    default: return nullptr;
    }
}

std::unique_ptr<TCustomEditAddress> CreateEditAddressEx(uint8_t chipType)
{
    auto writer = CreateEditAddress(chipType);
    if (writer)
        writer->SelectTransport(true);
    return writer;
}

// Null without an error text means an unknown chip type; null with one means that the pin file was
// not accepted. The pin file is read here, so a bad one is reported before a thread or a socket
// exists.
std::unique_ptr<TCustomEditAddress> MakeAddressWriter(const TAddressRequest& request, QString* error)
{
    auto writer = request.Subnet ? CreateEditAddressEx(request.ChipType) : CreateEditAddress(request.ChipType);
    if (!writer)
        return nullptr;
    writer->PreRollMs = request.PreRollMs;
    writer->SetDelays(request.FirstMs, request.NextMs, request.ExtraMs);
    if (auto* mh = dynamic_cast<TEAMHDMX*>(writer.get()); mh && !mh->LoadPinFile(request.PinFile)) {
        if (error)
            *error = glimora::ResString(rs::SFileFormatError);
        return nullptr;
    }
    if (request.ChipType == 4 || request.ChipType == 7)
        writer->SetChannelGroups(request.ChannelsPerChip, request.ChipCounts);
    // Comes after SelectTransport, which sets the count to 1. SetDestination follows for the same
    // reason: it changes the host and port of the transport chosen above.
    if (request.Subnet)
        writer->ControllerCount = request.Controllers;
    writer->SetDestination(request.Host, request.Port);
    return writer;
}

TAddressJob::TAddressJob(std::unique_ptr<TCustomEditAddress> writer, uint16_t targetId, uint16_t start,
                         uint16_t channels, QObject* context, std::function<void(TWriteResult)> onFinished)
    : m_writer(std::move(writer))
{
    // The context owns the job and so outlives the thread; a call posted to it just before it
    // goes away is dropped with its other events.
    m_thread = std::jthread([this, targetId, start, channels, context, done = std::move(onFinished)](std::stop_token stop) {
        const TWriteResult result = m_writer->Run(targetId, start, channels, stop);
        // Queued, so done runs on the context's thread. Called directly it would run on this one,
        // and a handler that destroys the job, as the page's does, would make the thread join
        // itself.
        if (context && done)
            QMetaObject::invokeMethod(context, [done, result] { done(result); }, Qt::QueuedConnection);
    });
}

TAddressJob::~TAddressJob() { Abort(); }

// Asks for a stop and waits for the thread. A writer in a delay notices the request after about
// one 50 ms slice. A second call finds the thread no longer joinable and does nothing.
void TAddressJob::Abort()
{
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
}
