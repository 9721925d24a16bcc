#include "PictureLimits.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QtEndian>
#include <cstring>

#include "LEDView.h"

static_assert(glimora::kMaxPictureSide == TLEDView::MaxScreenSide, "a picture is bounded by the screen");

namespace glimora {

bool PngChunksWithinData(const QByteArray& data)
{
    QByteArray copy = data;  // QBuffer wants a mutable array; the copy shares the bytes
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return PngChunksWithinDevice(buffer);
}

bool PngChunksWithinDevice(QIODevice& device)
{
    static const char kPngSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    const qint64 start = device.pos();
    const qint64 size = device.size() - start;
    if (size < 8 || device.peek(8) != QByteArray::fromRawData(kPngSignature, 8))
        return true;
    // Each chunk is length (4), type (4), body, CRC (4). The walk reads only the chunk headers and
    // seeks over the bodies: the lengths are what the decoder would trust before it allocates.
    bool whole = true;
    qint64 pos = 8;
    while (pos < size) {
        char header[8];
        if (size - pos < 8 || !device.seek(start + pos) || device.read(header, 8) != 8) {
            whole = false;
            break;
        }
        const qint64 length = qFromBigEndian<uint32_t>(header);
        if (length + 12 > size - pos) {
            whole = false;
            break;
        }
        pos += length + 12;
        if (memcmp(header + 4, "IEND", 4) == 0)
            break;
    }
    device.seek(start);
    return whole;
}

bool BmpRowsWithinDevice(QIODevice& device)
{
    // File header (14 bytes: "BM", file size, reserved, offset of the rows), then the info
    // header, whose first field is its own size: 12 for the old core header with 16-bit sides,
    // 40 or more for the later ones with 32-bit sides and a compression field.
    const QByteArray head = device.peek(34);
    if (head.size() < 18 || !head.startsWith("BM"))
        return true;
    const auto* p = reinterpret_cast<const uchar*>(head.constData());
    const qint64 offset = qFromLittleEndian<uint32_t>(p + 10);
    const uint32_t infoSize = qFromLittleEndian<uint32_t>(p + 14);
    qint64 width = 0;
    qint64 height = 0;
    uint32_t bits = 0;
    uint32_t compression = 0;
    if (infoSize == 12 && head.size() >= 26) {
        width = qFromLittleEndian<int16_t>(p + 18);
        height = qFromLittleEndian<int16_t>(p + 20);
        bits = qFromLittleEndian<uint16_t>(p + 24);
    } else if (infoSize >= 40 && head.size() >= 34) {
        width = qFromLittleEndian<int32_t>(p + 18);
        height = qFromLittleEndian<int32_t>(p + 22);
        bits = qFromLittleEndian<uint16_t>(p + 28);
        compression = qFromLittleEndian<uint32_t>(p + 30);
    } else {
        return true;  // a header the decoder refuses itself
    }
    // Run-length coded rows (1, 2) may describe a large picture in a few bytes; embedded JPEG or
    // PNG data (4, 5) is the embedded decoder's to check. Plain rows (0) and rows with colour
    // masks (3, 6) take a fixed number of bytes each, padded to four.
    if (compression != 0 && compression != 3 && compression != 6)
        return true;
    height = height < 0 ? -height : height;
    // Sides beyond any screen are the size check's to refuse; within them the sums below stay
    // far inside 64 bits.
    if (width <= 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide || bits == 0 || bits > 64)
        return true;
    const qint64 rowBytes = (width * bits + 31) / 32 * 4;
    // The last row's padding is often left out by writers.
    const qint64 needed = offset + rowBytes * (height - 1) + (width * bits + 7) / 8;
    return device.size() - device.pos() >= needed;
}

namespace {

QImage ReadBounded(QImageReader& reader, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return QImage();
    };
    reader.setAllocationLimit(kPictureAllocationMB);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide))
        return fail(QStringLiteral("picture of %1 x %2 pixels is larger than any screen")
                        .arg(size.width())
                        .arg(size.height()));
    QImage image = reader.read();
    if (image.isNull())
        return fail(reader.errorString());
    // A reader that could not tell the size beforehand is held to the same bound afterwards.
    if (image.width() > kMaxPictureSide || image.height() > kMaxPictureSide)
        return fail(QStringLiteral("picture is larger than any screen"));
    return image;
}

// The structure checks every picture passes before a decoder sees it; source names the input in
// the message ("data", "file").
bool PictureStructureWithin(QIODevice& device, const char* source, QString* error)
{
    if (!PngChunksWithinDevice(device)) {
        if (error)
            *error = QStringLiteral("damaged PNG: a chunk runs past the end of the %1").arg(QLatin1String(source));
        return false;
    }
    if (!BmpRowsWithinDevice(device)) {
        if (error)
            *error = QStringLiteral("damaged BMP: the %1 ends before the rows its header claims").arg(QLatin1String(source));
        return false;
    }
    return true;
}

}  // namespace

QImage ReadBoundedPicture(const QByteArray& data, const char* format, QString* error)
{
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return ReadBoundedPicture(buffer, format ? QByteArray(format) : QByteArray(), error);
}

QImage ReadBoundedPicture(QIODevice& device, const QByteArray& format, QString* error)
{
    if (!PictureStructureWithin(device, "data", error))
        return {};
    QImageReader reader(&device, format);
    return ReadBounded(reader, error);
}

QImage ReadBoundedPictureFile(const QString& fileName, QString* error)
{
    {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly)) {
            if (error)
                *error = file.errorString();
            return {};
        }
        if (!PictureStructureWithin(file, "file", error))
            return {};
    }
    // Read by name, so that the reader picks the format by the name's extension and the content
    // as it always did.
    QImageReader reader(fileName);
    return ReadBounded(reader, error);
}

}  // namespace glimora
