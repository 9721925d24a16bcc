/*
 * Pushes one file to the receivers in a single blocking call. SendFile loads and checks the file,
 * lists the target numbers, announces the transfer, waits out the erase time and then sends each
 * block to every listed device, port and receiver. SetProgress reports one scale from 0 to 100,
 * which EraseShare divides between the erase wait and the data.
 */
#include "DataSendUnit.h"

#include <QFileInfo>
#include <vector>

#include "CommandUI.h"
#include "Numbers.h"
#include "UdpSocketClient.h"
#include "UserFile.h"

TDataLarchConvert::TDataLarchConvert(ICommandUI& ui) : m_ui(ui) {}

// Repeated values are dropped, so OnProgress runs on changes. m_progress starts at -1, which lets
// the first 0 through, and it is stored before the call so that a handler reading Progress() sees
// the new value.
void TDataLarchConvert::SetProgress(int32_t Percent)
{
    if (Percent == m_progress)
        return;
    m_progress = Percent;
    if (OnProgress)
        OnProgress(Percent);
}

int32_t TDataLarchConvert::EraseShare(int32_t eraseTime, int32_t blocks, int32_t blockDelay, int32_t sectorDelay)
{
    // Worked in double so that the products cannot overflow. With 5000 ms of erasing, 1000 blocks
    // and delays of 5 and 3000 ms, the total is 5000 + 3 * 3000 + 5000 = 19000 and the share is
    // 26.
    const double total = double(eraseTime) + double(blocks / 256) * sectorDelay + double(blocks) * blockDelay;
    if (total <= 0)
        return 0;
    return static_cast<int32_t>(glimora::DelphiRound(double(eraseTime) * 100.0 / total));
}

void TDataLarchConvert::Wait(int32_t ms)
{
    // Nothing ends a wait early: the receivers need the whole time.
    WaitAbortable(m_ui, [] { return false; }, ms);
}

bool TDataLarchConvert::SendFile(int32_t FirstDevice, int32_t DeviceCount, int32_t ReceiverCount,
                                 int32_t FirstReceiver, int32_t PortCount, int32_t FirstPort)
{
    const QFileInfo info(FileName);
    if (FileName.isEmpty() || !info.isFile() || info.size() > larch::MaxFileBytes)
        return false;
    QByteArray file;
    if (!glimora::ReadWholeFile(FileName, file) || file.size() > larch::MaxFileBytes)
        return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.constData());
    const int32_t size = static_cast<int32_t>(file.size());
    // Rounded up, so 257 bytes make two blocks of 256. An empty file makes none: the start command
    // and the erase wait still happen, then the send succeeds.
    const int32_t blocks = (size + int32_t(larch::BlockBytes) - 1) / int32_t(larch::BlockBytes);

    TUdpSocketClient client;
    client.SetActive(true);
    client.SetBroadcast(true);
    client.Connect(RemoteHost, RemotePort);

    std::vector<uint8_t> devices;
    if (DeviceCount == larch::AllDevices)
        devices.push_back(larch::AllDevices);
    else
        for (int32_t d = FirstDevice; d < FirstDevice + DeviceCount && d <= 255; ++d)
            devices.push_back(static_cast<uint8_t>(d));
    std::vector<uint8_t> ports;
    for (int32_t p = FirstPort; p < FirstPort + PortCount && p <= 255; ++p)
        ports.push_back(static_cast<uint8_t>(p));
    std::vector<uint16_t> receivers;
    if (ReceiverCount >= larch::AllReceivers)
        receivers.push_back(larch::AllReceivers);
    else
        // Ids of 0x7FFF and above would mean every receiver or wrap on the wire.
        for (int32_t r = FirstReceiver; r < FirstReceiver + ReceiverCount && r < larch::AllReceivers; ++r)
            receivers.push_back(static_cast<uint16_t>(r));

    TLarchPacket packet{};
    const auto send = [&] { return client.Send(std::span<const uint8_t>(packet)) >= 0; };
    const auto commandRound = [&](uint8_t command) {
        for (uint8_t d : devices)
            for (uint8_t p : ports) {
                packet = {};
                packet[0] = command;
                BuildLarchFilePacket(packet, d, {}, 0, larch::AllReceivers, p);
                if (!send())
                    return false;
            }
        return true;
    };

    SetProgress(0);
    if (!commandRound(PreStart ? static_cast<uint8_t>(StartCommand + 1) : StartCommand))
        return false;

    const int32_t share = EraseShare(EraseTime, blocks, BlockDelay, SectorDelay);
    const int32_t steps = EraseTime / datasend::EraseSliceMs;
    for (int32_t k = 0; k < steps; ++k) {
        SetProgress(glimora::MulDiv(k, share, steps));
        Wait(datasend::EraseSliceMs);
    }
    // The slices cover whole multiples of 50 ms; this waits the rest. An EraseTime below 50 gives
    // no slices, so MulDiv is not called with zero steps.
    Wait(EraseTime % datasend::EraseSliceMs);

    if (PreStart)
        for (int round = 0; round < 10; ++round)
            if (!commandRound(StartCommand))
                return false;

    std::vector<uint8_t> block(larch::BlockBytes);
    for (int32_t index = 0; index < blocks; ++index) {
        const int32_t offset = index * int32_t(larch::BlockBytes);
        // Refilled each time so that a short last block ends in FillByte and not in bytes of the
        // block before.
        std::fill(block.begin(), block.end(), FillByte);
        const int32_t n = std::min<int32_t>(int32_t(larch::BlockBytes), size - offset);
        std::copy(bytes + offset, bytes + offset + n, block.begin());
        for (uint8_t d : devices)
            for (uint8_t p : ports)
                for (uint16_t r : receivers) {
                    packet = {};
                    packet[0] = DataCommand;
                    BuildLarchFilePacket(packet, d, block, offset, r, p);
                    if (!send())
                        return false;
                }
        // Read after the block has gone out to all targets, so that none of them is a block
        // behind.
        if (Stop)
            return true;
        // Offset 0 counts as a boundary too: the long pause follows the first block of each 64 KB
        // range.
        Wait(offset % 65536 == 0 ? SectorDelay : BlockDelay);
        SetProgress(share + glimora::MulDiv(index, 100 - share, blocks));
    }
    return true;
}
