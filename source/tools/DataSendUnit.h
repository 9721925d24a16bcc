#pragma once
// Sends a file (a firmware image or a parameter table) through Larch devices to the Holly
// receivers on their ports, by UDP broadcast: a start command, a wait while the receivers erase
// their memory, then the file in 256-byte blocks with pauses at block and 64 KB boundaries.
// There are no acknowledgements; the waits let the message queue run so that the dialog can set
// the stop flag.
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

#include "LarchWire.h"

class ICommandUI;

namespace datasend {
inline constexpr int32_t EraseSliceMs = 50;
}  // namespace datasend

class TDataLarchConvert {
public:
    explicit TDataLarchConvert(ICommandUI& ui);

    QString RemoteHost = QStringLiteral("192.168.1.255");
    uint16_t RemotePort = larch::Port;
    std::function<void(int32_t percent)> OnProgress;
    int32_t EraseTime = 5000;
    int32_t BlockDelay = 5;
    int32_t SectorDelay = 3000;
    QString FileName;
    // Set from outside; the send ends after the current block.
    std::atomic<bool> Stop{false};
    uint8_t StartCommand = larch::FileStartCommand;
    uint8_t DataCommand = larch::FileDataCommand;
    uint8_t FillByte = 0x00;
    bool PreStart = false;

    // Device, port and receiver numbers are 0-based. A device count of 255 means every device (the
    // number 255, one round). Receiver ids run from FirstReceiver while below 0x7FFF; a count of
    // 0x7FFF or more sends the one id 0x7FFF. False when the file is missing or too large for the
    // offsets, or when a datagram could not be sent; a stop counts as success.
    bool SendFile(int32_t FirstDevice, int32_t DeviceCount, int32_t ReceiverCount, int32_t FirstReceiver,
                  int32_t PortCount, int32_t FirstPort);
    void SetProgress(int32_t Percent);
    int32_t Progress() const { return m_progress; }
    // Percent of the whole send spent erasing.
    static int32_t EraseShare(int32_t eraseTime, int32_t blocks, int32_t blockDelay, int32_t sectorDelay);

private:
    void Wait(int32_t ms);

    ICommandUI& m_ui;
    int32_t m_progress = -1;
};
