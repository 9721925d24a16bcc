#pragma once
// Frame conversion and frame senders.
//
// A converter turns one frame of the LED canvas into the byte layout of a controller family: a
// region per port, controller after controller. A sender takes that layout, cuts it into the
// family's packets and sends them over UDP at the family's pace. Converter and sender agree on
// where every controller's bytes lie through one region table (TOutputRegions), so a port size
// the family cannot place is refused before anything runs instead of shifting every later port.
//
// The families' wire formats are in <Family>Wire.h (shared parts in WireFormats.h), the wiring
// extraction that feeds converter and sender in ConvertWiring.h. Family converters are
// implemented in Convert<Family>.cpp, the senders in ConvertSenders.cpp. A family's wire format,
// converter and start sit together in families/<family>/.
#include <QPoint>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "AlderWire.h"
#include "AspenWire.h"
#include "Bitmap32.h"
#include "BirchWire.h"
#include "CedarWire.h"
#include "LarchWire.h"
#include "Streams.h"
#include "UdpSocketClient.h"

class SystemActions;

// ---------------------------------------------------------------------------------------------
// Wiring arrays: per controller, per port.

using TPointList = std::vector<QPoint>;
using TArrayofArrayOfArrayOfPoint = std::vector<std::vector<TPointList>>;
using TArrayofArrayofArrayofInteger = std::vector<std::vector<std::vector<int32_t>>>;
using TArrayofArrayofInteger = std::vector<std::vector<int32_t>>;

// ---------------------------------------------------------------------------------------------
// Pixel writers and pixel codes.

// Writes one pixel (0xAARRGGBB) as 3 or 4 bytes at Dest; entries 0..5 R,G,B in colour order c,
// 6..11 the same followed by W, 12..17 W first. W is the smallest channel and is taken out of
// the colour bytes of the 4-byte writers.
using TPixelWriter = void (*)(TColor32 Pixel, uint8_t* Dest);
inline constexpr int PixelWriterCount = 18;
extern const std::array<TPixelWriter, PixelWriterCount> PixelWriters;
constexpr int PixelWriterWidth(int Entry) { return Entry < 6 ? 3 : 4; }

enum class TCodeKind { Plain, WhiteLast, WhiteFirst, ChannelMap, CopyWhiteLast, CopyWhiteFirst, TwoChannel, None };
TCodeKind PixelCodeKind(int32_t Code);
// The colour order in the low four bits; anything above 5 is 0.
int32_t PixelCodeOrder(int32_t Code);

// One custom channel mapping, copied from the layout document when output starts so that the
// editor can change its own list while frames are converted.
struct TChannelMap {
    int32_t PixelCount = 1;         // source pixels per group
    std::vector<uint8_t> PinBytes;  // per output byte the source byte of the group, 255 for none
    bool White = false;             // source pixels are taken as R,G,B,W
    static constexpr uint8_t NoPin = 255;
};
using TChannelMaps = std::vector<TChannelMap>;

// One byte per entry of Map.PinBytes: Source[pin], or 0 for 255 and for pins past Source; Dest
// moves on by the length of PinBytes.
void MapPixelChannels(std::span<const uint8_t> Source, uint8_t*& Dest, const TChannelMap& Map);

// ---------------------------------------------------------------------------------------------
// Gamma tables and small helpers.

extern const std::array<uint8_t, 256> OutputGammaTable;
using TGammaTable16 = std::array<uint16_t, 256>;
// Gamma values from files are held to this range; below 1.1 (and anything unreadable) the
// tables are linear.
inline constexpr float MaxGammaValue = 10.0f;
void BuildGammaTable(TGammaTable16& Table, float Gamma);
void BuildFloorGammaTable(uint16_t Floor, TGammaTable16& Table, float Gamma);

int32_t ScalePerMille(int32_t Value, int32_t Size, int32_t Scale);
// Round(Coord * Scale) + Round(Size / (1 + Scale)); false when the scale gives no usable
// coordinate (not finite, 1 + Scale = 0, out of range).
bool CopyCoordinate(int32_t Coord, int32_t Size, float Scale, int32_t& Result);

// The whole bitmap as raw R,G,B in raster order, padded with zeros to whole blocks of 2048
// pixels; nothing when either argument is missing.
void BitmapToRGBStream(const TBitmap32* Bitmap, TStream* Stream);

// ---------------------------------------------------------------------------------------------
// The region table.

// Pixels of the slot a port takes in the frame: Exact gives its count; otherwise a whole slot
// of 512 (counts up to 512) or 1024 (a count of exactly 1024). -1 for a count that has no slot
// (513..1023, above 1024, negative), which the families' controllers cannot take.
int32_t PortSlotPixels(int32_t Count, bool Exact);

struct TPortRegion {
    int64_t Offset = 0;  // first byte in the frame
    int32_t Count = 0;   // pixels the port may write
    int32_t Slot = 0;    // pixels the region holds (>= Count)
    int64_t Bytes() const { return static_cast<int64_t>(Slot) * 3; }
};

class TOutputRegions {
public:
    // False, with a message for the user, when a port count has no slot; the table is then
    // empty.
    bool Build(const TArrayofArrayofInteger& Counts, bool Exact, QString* Message = nullptr);

    int32_t ControllerCount() const { return static_cast<int32_t>(m_ports.size()); }
    const std::vector<TPortRegion>& Ports(int32_t Controller) const { return m_ports[static_cast<size_t>(Controller)]; }
    std::vector<int32_t> ControllerBytes() const;
    int64_t TotalBytes() const { return m_total; }

private:
    std::vector<std::vector<TPortRegion>> m_ports;
    int64_t m_total = 0;
};

// ---------------------------------------------------------------------------------------------
// Converters.

class TConvertData {
public:
    TConvertData();
    virtual ~TConvertData();
    TConvertData(const TConvertData&) = delete;
    TConvertData& operator=(const TConvertData&) = delete;

    // Keeps the wiring and sizes the output stream to the region table. Points may be empty
    // (Birch). False, with a message, for a port count the layout cannot place.
    bool SetMapping(TArrayofArrayOfArrayOfPoint Points, TArrayofArrayofInteger Counts, bool Exact,
                    QString* Message = nullptr);
    int64_t GetPixelTotal() const;
    virtual void ConvertFrame(const TBitmap32& Frame);
    void ApplyGamma();
    // From any thread: every later conversion stops at the next port (Birch: next row) and
    // leaves the rest of the frame black. Never cleared.
    void Blackout() { m_blank.store(true, std::memory_order_relaxed); }
    bool Blank() const { return m_blank.load(std::memory_order_relaxed); }

    TMemoryStream& Stream() { return m_stream; }
    const TMemoryStream& Stream() const { return m_stream; }
    const TOutputRegions& Regions() const { return m_regions; }
    // The bytes of each controller in the converted frame: what the sender's Setup takes.
    std::vector<int32_t> ControllerBytes() const { return m_regions.ControllerBytes(); }
    const TArrayofArrayOfArrayOfPoint& Points() const { return m_points; }
    const TArrayofArrayofInteger& Counts() const { return m_counts; }

    TArrayofArrayofInteger PortCodes;         // per controller and port
    TArrayofArrayofArrayofInteger NodeCodes;  // per node; empty when every node uses its port's
    int32_t Scale = 1000;                     // thousandths, for the old-network copy pixels
    bool Gamma = false;

protected:
    // Points of a port; empty when the wiring has none for it.
    const TPointList& PortPoints(size_t Controller, size_t Port) const;
    int32_t PortCode(size_t Controller, size_t Port) const;
    void ZeroStream();
    void LogConvertTime(int64_t StartNs) const;
    // Walks every port that has points and a whole region in the stream, controller after
    // controller; stops at the first port after a blackout. F(controller, port, region, points,
    // first byte of the region).
    template <typename F>
    void ForEachPort(F f);

    TMemoryStream m_stream;
    TArrayofArrayOfArrayOfPoint m_points;
    TArrayofArrayofInteger m_counts;
    TOutputRegions m_regions;

private:
    std::atomic<bool> m_blank{false};
};

template <typename F>
void TConvertData::ForEachPort(F f)
{
    uint8_t* const base = m_stream.Memory();
    const int64_t streamSize = m_stream.Size();
    for (int32_t c = 0; c < m_regions.ControllerCount(); ++c) {
        const auto& regions = m_regions.Ports(c);
        for (size_t p = 0; p < regions.size(); ++p) {
            if (Blank())
                return;
            const TPortRegion& region = regions[p];
            const TPointList& pts = PortPoints(static_cast<size_t>(c), p);
            if (pts.empty() || region.Offset + region.Bytes() > streamSize)
                continue;
            f(static_cast<size_t>(c), p, region, pts, base + region.Offset);
        }
    }
}

// The network masters: Alder, and through it Aspen and Larch (ConvertAlder.cpp).
class TConvertDataAlder : public TConvertData {
public:
    void ConvertFrame(const TBitmap32& Frame) override;
    TChannelMaps ChannelMaps;

private:
    void ConvertByPort(const TBitmap32& Frame);
    void ConvertByNode(const TBitmap32& Frame);
    void ConvertChannelMap(const TBitmap32& Frame, const TPointList& Points, const TPortRegion& Region,
                           int32_t Order, uint8_t* Dest);
    void ZeroUpTo(int64_t End);
    std::vector<uint8_t> m_scratch;
    int64_t m_zeroed = 0;  // the stream is clear below this offset
};

class TConvertDataAspen : public TConvertDataAlder {};
class TConvertDataLarch : public TConvertDataAlder {};

// The Birch raster (ConvertBirch.cpp): every pixel of the canvas in raster order, R,G,B.
class TConvertDataBirch : public TConvertData {
public:
    void ConvertFrame(const TBitmap32& Frame) override;
};

// The old-network Birch mode: the flat port list as one controller, R,G,B per point, with a
// computed copy pixel for copy-mode ports.
class TConvertDataBirchOldNet : public TConvertData {
public:
    void ConvertFrame(const TBitmap32& Frame) override;
};

// Busy-waits on the monotonic clock; a few hundred microseconds are too short for a sleep.
void DelayMicroseconds(int32_t Microseconds);

// ---------------------------------------------------------------------------------------------
// Senders.

// Where a sender's packets go instead of its sockets; tests record them here. Socket is -1 for
// the default socket, else the controller's (or interface's) index.
class TPacketSink {
public:
    virtual ~TPacketSink() = default;
    virtual void Packet(int Socket, const QString& Host, uint16_t Port, std::span<const uint8_t> Bytes) = 0;
};

class TSendData {
public:
    TSendData();
    virtual ~TSendData();
    TSendData(const TSendData&) = delete;
    TSendData& operator=(const TSendData&) = delete;

    virtual void Clear();
    virtual void Setup(int32_t ControllerCount, const std::vector<int32_t>& ControllerBytes, const QStringList* Hosts);
    virtual void SetTarget(uint16_t Port, const QString& Host);
    // Conversion thread: one pending frame; a newer one replaces it before it was sent.
    void PutFrame(std::span<const uint8_t> Frame);
    void PutFrame(const TMemoryStream& Stream)
    {
        PutFrame(std::span<const uint8_t>(Stream.Memory(), static_cast<size_t>(Stream.Size())));
    }
    // Sending thread: one cycle. The frame goes out first, so that it leaves at the cycle's tick
    // whatever the work; PrepareNext then readies the next frame's packets.
    void Send();
    virtual void SendFrame();
    virtual void PrepareNext() {}
    virtual void SendIdle() {}
    // Main thread, after Brightness changed.
    virtual void BrightnessChanged() {}
    void Blackout() { m_blank.store(true, std::memory_order_relaxed); }
    void Suspend() { m_suspend.store(true, std::memory_order_relaxed); }
    bool Blank() const { return m_blank.load(std::memory_order_relaxed); }
    bool Suspended() const { return m_suspend.load(std::memory_order_relaxed); }

    std::function<void(TSendData*)> OnSent;
    TArrayofArrayofInteger ChipCodes;  // per controller, the chip-code bytes
    std::atomic<uint8_t> Brightness{0};

    // nullptr sends through the sockets again.
    void SetPacketSink(TPacketSink* Sink) { m_sink = Sink; }
    TUdpSocketClient& DefaultSocket() { return m_socket; }
    // A controller's (or, for Birch on several networks, an interface's) socket; nullptr outside.
    TUdpSocketClient* Socket(int32_t Index)
    {
        return Index >= 0 && static_cast<size_t>(Index) < m_sockets.size() ? m_sockets[static_cast<size_t>(Index)].get()
                                                                           : nullptr;
    }
    const std::vector<uint8_t>& SendStream() const { return m_sendStream; }
    int32_t ControllerCount() const { return m_controllerCount; }
    const std::vector<int32_t>& ControllerBytes() const { return m_controllerBytes; }
    const QStringList& Hosts() const { return m_hosts; }
    // Sends that failed (the socket closed) and sockets opened again after such a failure.
    int64_t SendErrors() const { return m_sendErrors; }
    int64_t Reopens() const { return m_reopens; }

protected:
    // The parts of the base SendFrame: a socket closed by a failed send is opened again; the
    // newest pending frame becomes the send stream (true when there was one).
    void ReopenDefaultSocket();
    bool TakePendingFrame();
    // The bytes of controller c in the send stream, cut to what the stream holds.
    std::span<uint8_t> ControllerSlice(int32_t Controller);
    int Transmit(TUdpSocketClient& Socket, int Index, std::span<const uint8_t> Bytes);
    int TransmitTo(TUdpSocketClient& Socket, int Index, std::span<const uint8_t> Bytes, const QString& Host,
                   uint16_t Port);
    // One socket per host at Port; a closed one is opened again at every frame.
    void CreateSockets(uint16_t Port);
    void ReopenSockets(std::vector<std::unique_ptr<TUdpSocketClient>>& Sockets);
    void LogSendTime(int64_t StartNs) const;
    // Sizes the send stream to all controllers' bytes; the largest controller's block count.
    int32_t SplitStream(int32_t BlockBytes);

    TUdpSocketClient m_socket;
    int32_t m_controllerCount = 0;
    QStringList m_hosts;
    std::vector<int32_t> m_controllerBytes;
    std::vector<int64_t> m_controllerOffsets;
    std::vector<uint8_t> m_packet;
    std::vector<uint8_t> m_sendStream;
    std::vector<std::unique_ptr<TUdpSocketClient>> m_sockets;  // per controller or interface
    TPacketSink* m_sink = nullptr;
    int64_t m_sendErrors = 0;
    int64_t m_reopens = 0;

private:
    std::mutex m_pendingLock;
    std::vector<uint8_t> m_pending;
    bool m_newFrame = false;
    std::atomic<bool> m_blank{false};
    std::atomic<bool> m_suspend{false};
    bool m_defaultOpened = false;
};

class TSendDataAlder : public TSendData {
public:
    void Clear() override;
    void Setup(int32_t ControllerCount, const std::vector<int32_t>& ControllerBytes, const QStringList* Hosts) override;
    void SendFrame() override;
    void BrightnessChanged() override;

    // Values below 1 become the default.
    void SetPassWait(int32_t Microseconds);
    int32_t PassWait() const { return m_passWait; }
    uint16_t Port = alder::Port;
    int32_t FrameCounter() const { return m_frameCounter; }
    uint8_t FirstChipCode() const { return m_firstChipCode; }
    int32_t LargestBlockCount() const { return m_largestBlocks; }

    void SendSetup();
    void SendData(bool Force);
    void SendBlank();

private:
    int32_t BlockCount(int32_t Controller) const;

    int32_t m_largestBlocks = 0;
    std::atomic<bool> m_setupDone{false};
    int m_setupCounter = 0;
    uint8_t m_firstChipCode = 0;
    int32_t m_frameCounter = 0;
    int32_t m_passWait = alder::DefaultPassWait;
};

class TSendDataBirch : public TSendData {
public:
    // Actions: where the machine's interfaces are read (null: the installed actions).
    explicit TSendDataBirch(std::shared_ptr<SystemActions> Actions = nullptr) : m_actions(std::move(Actions)) {}
    void Clear() override;
    void Setup(int32_t ControllerCount, const std::vector<int32_t>& ControllerBytes, const QStringList* Hosts) override;
    void SetTarget(uint16_t Port, const QString& Host) override;
    // The packets prepared in the cycle before (or, in the first cycle and after a blackout,
    // those of the newest frame) go out at once; PrepareNext builds those of the frame handed
    // over since. A frame is therefore sent one cycle after its hand-over, at the tick.
    void SendFrame() override;
    void PrepareNext() override;
    void SendIdle() override;

    // Builds and sends the send stream now.
    void SendData(bool Force);
    void SendBlank();

    struct TChannel {
        float Gamma = 1.0f;
        uint8_t Maximum = 255;
        uint16_t Floor = 0;
    };
    std::array<TChannel, 3> Channels;  // R, G, B
    const std::vector<uint8_t>& ColourTable() const { return m_colourTable; }
    int ChannelIndex() const { return m_channel; }
    bool MultiInterface() const { return m_multi; }

private:
    void WriteColourChannel(const TChannel& Channel);
    void SendPacket(std::span<const uint8_t> Bytes);
    // The data packets of the send stream into m_prepared.
    void Prepare();
    void TransmitPrepared(bool Force);
    void SendBatch(size_t First, size_t Count);

    std::shared_ptr<SystemActions> m_actions;
    int m_channel = 0;
    std::vector<uint8_t> m_colourTable;
    size_t m_tablePos = 0;
    std::vector<uint8_t> m_prepared;  // whole packets, back to back
    size_t m_preparedCount = 0;
    bool m_preparedValid = false;
    std::vector<std::span<const uint8_t>> m_datagrams;
    bool m_multi = false;
    bool m_hasTarget = false;
};

class TCustomSendDataAspen : public TSendData {
public:
    explicit TCustomSendDataAspen(size_t PacketSize = aspen::PacketSize, uint16_t FamilyPort = aspen::Port);
    void Clear() override;
    void Setup(int32_t ControllerCount, const std::vector<int32_t>& ControllerBytes, const QStringList* Hosts) override;
    void SendFrame() override;
    virtual void SendPortData(bool Force) = 0;
    void SendBlank();
    void SendSync();

    uint8_t GetPortValue(int32_t Controller, int32_t Index) const;
    // 512 or 1024 for Aspen; sets the ports per group.
    void SetPortSize(int32_t Value);
    int32_t PortSize() const { return m_portSize; }
    int32_t PortsPerGroup() const { return m_portsPerGroup; }

    QString SyncHost = QString::fromLatin1(aspen::SyncHost);
    uint16_t FamilyPort;
    uint8_t DefaultPortValue = 0;

protected:
    size_t m_packetSize;
    int32_t m_largestBlocks = 0;
    int32_t m_portSize = 0;
    int32_t m_portsPerGroup = 16;
    int32_t m_syncCounter = 0;
};

class TSendDataAspen : public TCustomSendDataAspen {
public:
    TSendDataAspen() : TCustomSendDataAspen(aspen::PacketSize, aspen::Port) {}
    void SendPortData(bool Force) override;

private:
    std::vector<int32_t> m_packetCounts;
};

class TSendDataLarch : public TCustomSendDataAspen {
public:
    TSendDataLarch() : TCustomSendDataAspen(larch::PacketSize, larch::Port) {}
    void SendPortData(bool Force) override;

    int32_t PortsPerSub = 0;
    TArrayofArrayofInteger PixelsPerGroup;  // per controller
};

// Builds the command packets of the controller commands (CedarWire.h) and sends nothing; the setting bytes
// are its TCedarParams.
class TCedarPacketBuilder : public TSendData, public TCedarParams {
public:
    uint16_t Word1 = 0;
    uint16_t Word2 = 0;

    using TPacket = TCedarPacket;
    static TPacket BuildIPPacket(const QString& IP) { return BuildCedarIPPacket(IP); }
    static TPacket BuildMappingPacket(uint8_t Block, std::span<const uint8_t> Data)
    {
        return BuildCedarMappingPacket(Block, Data);
    }
    TPacket BuildParamPacket(const QString&, std::span<const uint8_t> Data) const
    {
        return BuildCedarParamPacket(*this, Data);
    }
};
