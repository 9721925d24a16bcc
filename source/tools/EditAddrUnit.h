#pragma once
// Writing DMX start addresses into pixel driver chips. The controller turns special UDP packets
// into each chip type's address-writing signal on its outputs; one writer class per chip type
// builds the codes and the packet sequence, the base class owns the transport, the pre-roll, the
// header, the chunking and the delays.
//
// A run happens on a worker thread: it never touches a widget, its delays sleep on the steady
// clock and spin only the last millisecond, and a stop request ends it between two packets.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <thread>
#include <vector>

class QObject;
class TUdpSocketClient;

namespace editaddr {
inline constexpr uint8_t PreRollCommand = 0x30;
inline constexpr int32_t PreRollPeriodMs = 40;
// The header's three bytes at D (0xFF or a value, a value, an index); codes follow them.
inline constexpr size_t HeaderBytes = 3;
inline constexpr uint8_t ChunkValue = 0xFF;
}  // namespace editaddr

// How address packets reach the controllers. The Birch transport broadcasts each packet once;
// the Maple subnet transport exchanges the first and third byte of every 3-byte group from D
// and sends the packet once per controller number.
struct TAddressTransport {
    QString Host;
    uint16_t Port = 0;
    size_t PacketSize = 0;
    uint8_t Command = 0;
    size_t IdAt = 0;    // target id, high byte first
    size_t DataAt = 0;  // D
    uint8_t PreRollAlt = 0;
    bool Subnet = false;
};
TAddressTransport BirchAddressTransport();
TAddressTransport SubnetAddressTransport();

// The writer's time. The program uses the steady clock; tests count virtual time.
class IWriterClock {
public:
    virtual ~IWriterClock() = default;
    virtual int64_t NowUs() = 0;
    virtual void SleepUs(int64_t us) = 0;
    // Busy-waits until NowUs() reaches the deadline.
    virtual void SpinUntil(int64_t deadlineUs) = 0;
};

class TSteadyWriterClock : public IWriterClock {
public:
    int64_t NowUs() override;
    void SleepUs(int64_t us) override;
    void SpinUntil(int64_t deadlineUs) override;
};

enum class TWriteResult { Done, Failed, Aborted, Refused };

class TCustomEditAddress {
public:
    TCustomEditAddress();
    virtual ~TCustomEditAddress();
    TCustomEditAddress(const TCustomEditAddress&) = delete;
    TCustomEditAddress& operator=(const TCustomEditAddress&) = delete;

    int32_t FirstDelay = 500, NextDelay = 200, ExtraDelay = 500;
    uint16_t TargetId = 0;
    std::vector<int32_t> ChannelsPerChip, ChipCounts;
    int32_t PreRollMs = 0;
    // Controller numbers each packet of the subnet transport goes to.
    int32_t ControllerCount = 1;

    void SetDelays(int32_t firstMs, int32_t nextMs, int32_t extraMs);
    void SetChannelGroups(std::vector<int32_t> channelsPerChip, std::vector<int32_t> chipCounts);
    // Switching the transport sets the controller count back to 1.
    void SelectTransport(bool subnet);
    const TAddressTransport& Transport() const { return m_transport; }
    // Where the packets go in place of the transport's own host and port.
    void SetDestination(const QString& host, uint16_t port);
    // Null: the steady clock.
    void SetClock(IWriterClock* clock) { m_clock = clock; }
    // Every datagram as it leaves.
    std::function<void(std::span<const uint8_t>)> OnSent;

    // Opens a broadcast client towards the transport's destination and writes the addresses.
    // Failed when a datagram could not be sent (nothing is sent after it), Aborted when stop was
    // requested, Refused when the chip type cannot work with these numbers.
    TWriteResult Run(uint16_t targetId, uint16_t start, uint16_t channels, std::stop_token stop = {});

    static uint8_t ReverseBits(uint8_t b);
    static uint8_t Sum8(std::span<const uint8_t> bytes);

protected:
    using TPacket = std::vector<uint8_t>;

    // The pre-roll; every chip class calls it first, then sends its own sequence.
    virtual void WriteAddresses(uint16_t start, uint16_t channels);
    virtual std::vector<uint8_t> EncodeAddress(uint16_t address, bool flag, bool extra);
    // False refuses the run before anything is sent.
    virtual bool Accepts(uint16_t start, uint16_t channels) const;

    TPacket NewPacket(uint8_t fill = 0) const { return TPacket(m_transport.PacketSize, fill); }
    size_t D() const { return m_transport.DataAt; }
    void PutTargetId(TPacket& packet, uint16_t id) const;
    void WriteHeader(TPacket& packet, uint8_t value, uint8_t index) const;
    std::vector<uint8_t> EncodeRange(uint16_t start, int32_t count, bool flag, size_t codeSize, uint16_t step);
    void SendChunks(std::span<const uint8_t> codes, size_t chunkSize);
    // An address packet through the transport (per controller in the subnet transport).
    void SendPacket(const TPacket& packet);
    // One datagram as built.
    void SendRaw(std::span<const uint8_t> packet);
    void DelayMs(int32_t ms);
    void SleepMs(int32_t ms);

private:
    void CheckStop();

    TAddressTransport m_transport;
    IWriterClock* m_clock = nullptr;
    TUdpSocketClient* m_client = nullptr;
    std::stop_token m_stop;
};

// Type 1..7: UCS512C, UCS512, SM1651X, 3H, AP-N, 3G, MHDMX; null for any other number. The Birch
// transport; the Ex variant starts with the subnet transport.
std::unique_ptr<TCustomEditAddress> CreateEditAddress(uint8_t chipType);
std::unique_ptr<TCustomEditAddress> CreateEditAddressEx(uint8_t chipType);

class TEA512C : public TCustomEditAddress {
protected:
    void WriteAddresses(uint16_t start, uint16_t channels) override;
    std::vector<uint8_t> EncodeAddress(uint16_t address, bool flag, bool extra) override;
};

class TEAUSC512 : public TCustomEditAddress {
protected:
    void WriteAddresses(uint16_t start, uint16_t channels) override;
    std::vector<uint8_t> EncodeAddress(uint16_t address, bool flag, bool extra) override;
};

class TEASM1561X : public TCustomEditAddress {
protected:
    void WriteAddresses(uint16_t start, uint16_t channels) override;
    std::vector<uint8_t> EncodeAddress(uint16_t address, bool flag, bool extra) override;
    bool Accepts(uint16_t start, uint16_t channels) const override;
};

class TEADMX3H : public TCustomEditAddress {
protected:
    void WriteAddresses(uint16_t start, uint16_t channels) override;
    std::vector<uint8_t> EncodeAddress(uint16_t address, bool flag, bool extra) override;

private:
    void SendChip(uint16_t address, int32_t& counter);
    int32_t m_channels = 0;
};

class TEAAP_N : public TCustomEditAddress {
protected:
    void WriteAddresses(uint16_t start, uint16_t channels) override;
    std::vector<uint8_t> EncodeAddress(uint16_t address, bool flag, bool extra) override;
};

class TEA3G : public TCustomEditAddress {
public:
    static std::vector<uint8_t> EncodeFixed();
    static std::vector<uint8_t> EncodeStart(uint16_t start, uint16_t channels);

protected:
    void WriteAddresses(uint16_t start, uint16_t channels) override;

private:
    // [0] command, id, [D..D+1] a 16-bit value high byte first, [D+2] a byte.
    void WriteHeader3G(TPacket& packet, uint16_t word, uint8_t value) const;
};

class TEAMHDMX : public TCustomEditAddress {
public:
    static constexpr size_t FrameSize = 200;
    static constexpr size_t PinMapAt = 6;
    static constexpr size_t MaxPinMap = 192;
    static constexpr int32_t SetupFrames = 10;
    static constexpr uint8_t ChipFrame = 0x12, ClosingFrame = 0x13;

    TEAMHDMX();
    uint8_t ChannelsPerChipOfPins = 3;
    uint8_t Flags = 8;
    std::vector<uint8_t> PinMap;
    int32_t ClosingFrames = 1;

    // Channels per chip at 16, flags at 17, pin count n at 18, the map from 32: min(n, 192,
    // size - 32) bytes. False (nothing changed) for a file that cannot be read, is too short for
    // its header, or gives 0 channels per chip.
    bool LoadPinFile(const QString& fileName);
    bool LoadPinBytes(std::span<const uint8_t> bytes);

    static std::vector<uint8_t> BuildFrame(uint8_t type, uint16_t address, uint8_t channels, uint8_t flags,
                                           std::span<const uint8_t> pinMap);
    // -(sum of the bytes) and 0xFF.
    static uint8_t NegSum(std::span<const uint8_t> bytes);

protected:
    void WriteAddresses(uint16_t start, uint16_t channels) override;
    bool Accepts(uint16_t start, uint16_t channels) const override;

private:
    void WriteHeaderMH(TPacket& packet, uint8_t index) const;
    void SendFrame(uint8_t index, const std::vector<uint8_t>& frame, int32_t delayMs);
};

// What one "编址" press runs: the writer of the chosen type, set up the way both dialogs set it.
struct TAddressRequest {
    uint8_t ChipType = 0;  // 1..7
    bool Subnet = false;
    int32_t Controllers = 1;
    uint16_t TargetId = 0, Start = 1, Channels = 3;
    int32_t FirstMs = 0, NextMs = 0, ExtraMs = 0, PreRollMs = 3000;
    QString PinFile;  // MHDMX
    std::vector<int32_t> ChannelsPerChip, ChipCounts;  // 3H and MHDMX
    // Empty host / port 0: the transport's own.
    QString Host;
    uint16_t Port = 0;
};

// The writer of a request, or null with the reason (an unknown type, an unusable pin file).
std::unique_ptr<TCustomEditAddress> MakeAddressWriter(const TAddressRequest& request, QString* error = nullptr);

// Runs one writer on a worker thread; the finish call comes back on the context's thread through
// its event loop. The context must own the job (or outlive it). Destroying the job (or Abort) asks the run to stop and waits for it, which
// takes at most one packet and one sleep slice.
class TAddressJob {
public:
    TAddressJob(std::unique_ptr<TCustomEditAddress> writer, uint16_t targetId, uint16_t start, uint16_t channels,
                QObject* context, std::function<void(TWriteResult)> onFinished);
    ~TAddressJob();
    void Abort();

private:
    std::unique_ptr<TCustomEditAddress> m_writer;
    std::jthread m_thread;
};
