#pragma once
// The raw data image of a Birch-family controller: reading it block by block (page 2, then the
// 96 blocks of page 1), writing it back, its ".DAT" files, and the mode broadcast the parameter
// dialog sends when its pages change.
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "BirchWire.h"

class ICommandUI;
class TLineUdp;

namespace birchdata {
inline constexpr int32_t ReplyWaitMs = 40;
inline constexpr int32_t SendsPerBlock = 3;
inline constexpr int32_t BadBlocksToStop = 2;
inline constexpr int32_t Page1Blocks = 96;
// What a read gives: the page-2 block and the blocks of page 1. A ".DAT" file holds no more.
inline constexpr size_t MaxImageBytes = birch::BlockBytes * (1 + Page1Blocks);
// Page 2's block starts with this little-endian word in front of its first 252 bytes.
inline constexpr uint32_t Page2Marker = 305;
inline constexpr int32_t ModePackets = 20;
}  // namespace birchdata

int32_t ReadBlockCount(uint8_t page);
// Moves the first 252 bytes of a 256-byte page-2 image up by four and puts the marker in front;
// other sizes stay as they are.
void FixPage2Image(QByteArray& image);

// A ".DAT" file: false with a message for a file that cannot be read or is larger than a read
// could make (writing it would reach past the controller's data).
bool LoadDatFile(const QString& fileName, QByteArray& image, QString& error);
bool SaveDatFile(const QString& fileName, const QByteArray& image);

// Where the data read and write go; tests point them at fake controllers.
struct TBirchEndpoints {
    uint16_t DevicePort = birch::Port;
    // The local port the controller answers to.
    uint16_t ReplyPort = birch::Port;
};

// Reads the data image over UDP. It waits in short sleeps of the command UI (fake time in tests),
// letting the message queue run, and never starts an event loop of its own.
class TBirchDataReader {
public:
    TBirchDataReader(ICommandUI& ui, TLineUdp& receiver, TBirchEndpoints endpoints = {});
    ~TBirchDataReader();

    // Page 2, then page 1, into a fresh image. False when the reply port cannot be bound.
    bool ReadAll(const QString& ip, QByteArray& image);
    // One page; blocks land at base + index * 256 of image. Stops after the second bad block.
    bool ReadPage(const QString& ip, uint8_t page, QByteArray& image);
    // The datagram handler: a 260-byte reply to the outstanding request fills its block.
    void DataReceived(std::span<const uint8_t> data);
    std::function<bool()> Aborted;
    int32_t BadBlocks() const { return m_bad; }

private:
    bool ReadBlock(const QString& ip, uint8_t page, uint8_t block);

    ICommandUI& m_ui;
    TLineUdp& m_receiver;
    TBirchEndpoints m_endpoints;
    QByteArray* m_image = nullptr;
    size_t m_base = 0;
    int32_t m_outstanding = -1;  // block index awaited, -1 none
    bool m_replied = false;
    int32_t m_bad = 0;
};

// Sends the image from offset in 773-byte packets; the first packet is followed by ClearRomms ms,
// the others by updateICms ms, abortable waits. False when a send failed or the wait was cut.
bool WriteControllerData(ICommandUI& ui, const std::function<bool()>& aborted, std::span<const uint8_t> image,
                         const QString& ip, size_t count, size_t offset, int32_t firstWaitMs, int32_t nextWaitMs,
                         uint16_t port = birch::Port);
// Twenty mode packets to 255.255.255.255; false when a send failed.
bool SendModeBroadcast(bool request, uint16_t port = birch::Port);
