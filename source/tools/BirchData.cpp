/*
 * Moves a controller's raw data image over UDP and to and from files. ReadAll fetches page 2, then
 * page 1, through ReadPage, which binds the reply port and installs DataReceived as the handler;
 * ReadBlock sends a request and pumps the receiver until the handler has copied the block.
 * m_outstanding and m_image tell the handler which block is awaited and where it goes, and are set
 * only while a page is being read. Writing and the mode broadcast wait for no replies.
 */
#include "BirchData.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

#include "CommandUI.h"
#include "LineUdp.h"
#include "ResourceStrings.h"
#include "UdpSocketClient.h"
#include "UserFile.h"

namespace {
const QString kBroadcast = QString::fromLatin1(birch::BroadcastHost);
// The reply wait is cut into slices so that the queue keeps running and a reply ends it early.
constexpr int32_t kWaitSliceMs = 5;
}  // namespace

int32_t ReadBlockCount(uint8_t page) { return page == 1 ? birchdata::Page1Blocks : 1; }

void FixPage2Image(QByteArray& image)
{
    if (image.size() != static_cast<qsizetype>(birch::BlockBytes))
        return;
    // Source and target overlap, so memmove is needed; the last four bytes drop out. The marker
    // 305 is 0x131 and is stored as the bytes 31 01 00 00.
    std::memmove(image.data() + 4, image.constData(), birch::BlockBytes - 4);
    const uint32_t v = birchdata::Page2Marker;
    for (int i = 0; i < 4; ++i)
        image[i] = static_cast<char>(v >> (8 * i));
}

bool LoadDatFile(const QString& fileName, QByteArray& image, QString& error)
{
    const QFileInfo info(fileName);
    if (!info.isFile() || info.size() > static_cast<qint64>(birchdata::MaxImageBytes)) {
        error = glimora::ResString(rs::SFileFormatError);
        return false;
    }
    QByteArray bytes;
    // The size is checked again because the file can grow between the query and the read.
    if (!glimora::ReadWholeFile(fileName, bytes) || bytes.size() > static_cast<qsizetype>(birchdata::MaxImageBytes)) {
        error = glimora::ResString(rs::SFileFormatError);
        return false;
    }
    image = bytes;
    return true;
}

bool SaveDatFile(const QString& fileName, const QByteArray& image) { return glimora::WriteWholeFile(fileName, image); }

// --- reading -------------------------------------------------------------------------------------

TBirchDataReader::TBirchDataReader(ICommandUI& ui, TLineUdp& receiver, TBirchEndpoints endpoints)
    : m_ui(ui), m_receiver(receiver), m_endpoints(endpoints)
{
}

TBirchDataReader::~TBirchDataReader() = default;

bool TBirchDataReader::ReadAll(const QString& ip, QByteArray& image)
{
    image.clear();
    if (!ReadPage(ip, 2, image))
        return false;
    // Has to come before page 1 is appended, since it changes only an image of exactly one block.
    FixPage2Image(image);
    return ReadPage(ip, 1, image);
}

// True means only that the reply port was bound, even after an abort or a stop for bad blocks.
// BadBlocks() tells of the losses and starts again from 0 with each page.
bool TBirchDataReader::ReadPage(const QString& ip, uint8_t page, QByteArray& image)
{
    // Without the port bound the replies would go nowhere and every block would count as bad.
    if (!m_receiver.Listen(m_endpoints.ReplyPort))
        return false;
    m_receiver.SetHandler([this](std::span<const uint8_t> data, uint32_t, uint16_t) { DataReceived(data); });
    m_image = &image;
    m_base = static_cast<size_t>(image.size());
    m_bad = 0;
    const int32_t blocks = ReadBlockCount(page);
    for (int32_t b = 0; b < blocks; ++b) {
        if (Aborted && Aborted())
            break;
        // Bad blocks need not follow one another: the second one anywhere in the page ends the
        // reading.
        if (!ReadBlock(ip, page, static_cast<uint8_t>(b)) && ++m_bad >= birchdata::BadBlocksToStop)
            break;
    }
    m_outstanding = -1;
    m_image = nullptr;
    // The receiver outlives this reader; a datagram arriving later must not reach it.
    m_receiver.SetHandler(nullptr);
    return true;
}

bool TBirchDataReader::ReadBlock(const QString& ip, uint8_t page, uint8_t block)
{
    TUdpSocketClient client;
    client.SetActive(true);
    client.Connect(ip, m_endpoints.DevicePort);
    const TBirchPacket request = BuildReadRequest(page, block);
    m_replied = false;
    int32_t sends = 0;
    while (!m_replied && sends < birchdata::SendsPerBlock) {
        ++sends;
        m_outstanding = block;
        if (client.Send(std::span<const uint8_t>(request)) < 0)
            break;
        // Polls at 0, 5, up to 40 ms of waiting: nine reads with eight sleeps between them, so a
        // reply that comes during the last sleep is still picked up.
        for (int32_t waited = 0; !m_replied; waited += kWaitSliceMs) {
            m_receiver.ReadPending();
            if (m_replied || waited >= birchdata::ReplyWaitMs)
                break;
            m_ui.Sleep(kWaitSliceMs);
            m_ui.ProcessMessages();
        }
    }
    m_outstanding = -1;
    return m_replied && sends < birchdata::SendsPerBlock;
}

void TBirchDataReader::DataReceived(std::span<const uint8_t> data)
{
    // A late answer to a request given up on, or anything too short to hold a block, would put
    // foreign bytes into the image. Controllers pad their replies differently, so a longer reply
    // counts too; its block is always at the same place.
    if (m_outstanding < 0 || !m_image || data.size() < birch::ReplySize)
        return;
    const size_t at = m_base + static_cast<size_t>(m_outstanding) * birch::BlockBytes;
    // Grows the image to the end of this block and fills skipped blocks with zeros. With a base of
    // 256, block 3 lands at 1024 and the image becomes at least 1280 bytes long.
    if (static_cast<size_t>(m_image->size()) < at + birch::BlockBytes)
        m_image->resize(static_cast<qsizetype>(at + birch::BlockBytes), '\0');
    std::memcpy(m_image->data() + at, data.data() + birch::ReplyDataOffset, birch::BlockBytes);
    m_replied = true;
    // Cleared so that a duplicate of the reply is ignored until the next request goes out.
    m_outstanding = -1;
}

// --- writing -------------------------------------------------------------------------------------

bool WriteControllerData(ICommandUI& ui, const std::function<bool()>& aborted, std::span<const uint8_t> image,
                         const QString& ip, size_t count, size_t offset, int32_t firstWaitMs, int32_t nextWaitMs,
                         uint16_t port)
{
    TUdpSocketClient client;
    client.SetActive(true);
    client.Connect(ip, port);
    const std::vector<TBirchPacket> packets = BuildWritePackets(image, count, offset);
    for (size_t k = 0; k < packets.size(); ++k) {
        // UDP gives no receipt, so success means sent, not stored. After a failure or an abort
        // midway the earlier packets have already gone out.
        if (client.Send(std::span<const uint8_t>(packets[k])) < 0)
            return false;
        // Calling an empty std::function would throw, so one that never aborts takes its place.
        // The wait follows the last packet too.
        if (!WaitAbortable(ui, aborted ? aborted : [] { return false; }, k == 0 ? firstWaitMs : nextWaitMs))
            return false;
    }
    return true;
}

bool SendModeBroadcast(bool request, uint16_t port)
{
    TUdpSocketClient client;
    client.SetActive(true);
    // Without this option the socket refuses to send to a broadcast address.
    client.SetBroadcast(true);
    const TBirchPacket packet = BuildModePacket(request);
    for (int32_t k = 0; k < birchdata::ModePackets; ++k)
        if (client.SendTo(std::span<const uint8_t>(packet), kBroadcast, 0, port) < 0)
            return false;
    return true;
}
