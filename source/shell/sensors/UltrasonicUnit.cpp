/*
 * Turns distance frames from a serial port into picture sequences drawn over the output. Bytes go
 * through ReceiveData and the reader into m_current; Draw compares those readings with the bounds
 * to start an idle area and moves a playing area on by one picture per call. SetFolder keeps the
 * pictures compressed in memory, so Draw unpacks each one as it is needed. A port that fails or
 * does not open is retried through the single-shot m_reopen while m_active is set.
 */
#include "UltrasonicUnit.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <cstring>

#include "Resamplers.h"
#include "CheckedBuffers.h"

using namespace ultrasonic;

namespace {
constexpr int32_t kLargestSide = 16384;
}  // namespace

std::optional<TUltrasonicReadings> TUltrasonicReader::Feed(const QByteArray& Piece)
{
    const std::optional<QByteArray> frame = m_frames.FeedFrame(Piece);
    if (!frame || frame->size() < FrameBytes)
        return std::nullopt;
    // Skips the three header bytes. Values come high byte first, so 0x01 0x2C reads as 300.
    const auto* b = reinterpret_cast<const uint8_t*>(frame->constData()) + 3;
    return TUltrasonicReadings{(b[0] << 8) | b[1], (b[2] << 8) | b[3]};
}

TUltrasonic::TUltrasonic() : m_port(Baud)
{
    m_port.SetPortName(QStringLiteral("com3"));
    m_port.SetReceiveHandler([this](const QByteArray& data) { ReceiveData(data); });
    m_reopen.setSingleShot(true);
    m_reopen.setInterval(ReopenDelayMs);
    QObject::connect(&m_reopen, &QTimer::timeout, [this] { Reopen(); });
}

TUltrasonic::~TUltrasonic()
{
    // The timer and the handlers call into this object, so they are silenced before the port
    // closes and the members go away.
    m_reopen.stop();
    m_port.SetErrorHandler({});
    m_port.SetReceiveHandler({});
    m_port.Close();
}

void TUltrasonic::SetPortName(const QString& Name)
{
    if (Name == m_port.PortName())
        return;
    const bool active = m_active;
    SetActive(false);
    m_port.SetPortName(Name);
    SetActive(active);
}

void TUltrasonic::SetActive(bool Value)
{
    // Set before the port is touched, because PortFailed schedules a reopen only while m_active is
    // true.
    m_active = Value;
    m_reopen.stop();
    if (!Value) {
        m_port.SetErrorHandler({});
        m_port.Close();
        return;
    }
    m_port.SetErrorHandler([this] { PortFailed(); });
    // A fresh reader drops a half frame left from before, which would otherwise be joined to the
    // first new bytes.
    m_reader = TUltrasonicReader();
    if (!m_port.Open())
        m_reopen.start();
}

void TUltrasonic::PortFailed()
{
    // Closed here, opened again only after the delay: a device that keeps failing must not keep
    // the main thread busy reopening it.
    m_port.Close();
    // Starting the timer again would push the pending attempt back, so repeated errors leave it
    // alone.
    if (m_active && !m_reopen.isActive())
        m_reopen.start();
}

void TUltrasonic::Reopen()
{
    if (!m_active || m_port.IsOpen())
        return;
    m_reader = TUltrasonicReader();
    if (!m_port.Open())
        m_reopen.start();
}

void TUltrasonic::ReceiveData(const QByteArray& Data)
{
    if (const std::optional<TUltrasonicReadings> r = m_reader.Feed(Data)) {
        m_previous = m_current;
        m_current = *r;
    }
}

void TUltrasonic::SetFolder(const QString& FileName)
{
    if (FileName == m_folderFile)
        return;
    const QFileInfo info(FileName);
    if (FileName.isEmpty() || !info.isFile())
        return;
    // Noted only after the checks, so a file that is missing now can be tried again under the same
    // name; until then the old pictures stay.
    m_folderFile = FileName;
    m_pictures.clear();
    const QStringList names = info.dir().entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    TBitmap32 picture;
    for (const QString& name : names) {
        // A picture that does not read ends the loading with what was read so far.
        const QImage image(info.dir().filePath(name), "PNG");
        if (image.isNull())
            break;
        picture.AssignImage(image);
        TPicture p{picture.Width(), picture.Height(), {}};
        if (CompressBufferChecked(picture.Bits(), static_cast<int32_t>(picture.ByteCount()), p.Packed) <= 0)
            break;
        m_pictures.push_back(std::move(p));
    }
}

void TUltrasonic::Draw(TBitmap32& Bitmap)
{
    if (!m_current)
        return;
    bool needed = false;
    for (int32_t i = 0; i < AreaCount && !needed; ++i) {
        int32_t& position = m_positions[static_cast<size_t>(i)];
        const int32_t reading = (*m_current)[static_cast<size_t>(i)];
        if (position >= 0) {
            needed = true;
        } else if (reading > m_min && reading < m_max && position == -1) {
            position = 0;
            needed = true;
        }
    }
    if (!needed)
        return;
    for (int32_t i = 0; i < AreaCount; ++i) {
        int32_t& position = m_positions[static_cast<size_t>(i)];
        if (position < 0)
            continue;
        // With three pictures the fourth call ends the run. Clearing the reading keeps an old
        // distance from starting the sequence again before a new frame arrives, as long as m_min
        // is not negative.
        if (position >= PictureCount()) {
            position = -1;
            (*m_current)[static_cast<size_t>(i)] = 0;
            continue;
        }
        const TPicture& p = m_pictures[static_cast<size_t>(position)];
        // Moved on before the checks below, so an area that cannot be drawn still reaches the end
        // and goes idle.
        ++position;
        // Areas come from the settings file: one no screen could show is not drawn.
        if (i >= static_cast<int32_t>(m_areas.size()) || m_areas[static_cast<size_t>(i)].isEmpty() ||
            m_areas[static_cast<size_t>(i)].width() > kLargestSide || m_areas[static_cast<size_t>(i)].height() > kLargestSide)
            continue;
        m_picture.SetSize(p.Width, p.Height);
        std::vector<uint8_t> bytes;
        // The memcpy below copies bytes.size() bytes, so a larger result would overrun m_picture
        // and a smaller one would leave old pixels in it.
        if (DecompressBufferChecked(p.Packed.data(), static_cast<int32_t>(p.Packed.size()), bytes) !=
            static_cast<int32_t>(m_picture.ByteCount()))
            continue;
        std::memcpy(m_picture.Bits(), bytes.data(), bytes.size());
        const QRect& area = m_areas[static_cast<size_t>(i)];
        m_stretched.SetSize(area.width(), area.height());
        m_stretched.Resampler = rkNearest;
        m_picture.DrawMode = dmOpaque;
        StretchTransfer(m_stretched, m_picture);
        m_stretched.DrawMode = dmBlend;
        Bitmap.Draw(area.left(), area.top(), m_stretched);
    }
}
