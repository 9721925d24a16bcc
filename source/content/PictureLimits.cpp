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
    if (!PngChunksWithinDevice(device)) {
        if (error)
            *error = QStringLiteral("damaged PNG: a chunk runs past the end of the data");
        return {};
    }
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
        if (!PngChunksWithinDevice(file)) {
            if (error)
                *error = QStringLiteral("damaged PNG: a chunk runs past the end of the file");
            return {};
        }
    }
    // Read by name, so that the reader picks the format by the name's extension and the content
    // as it always did.
    QImageReader reader(fileName);
    return ReadBounded(reader, error);
}

}  // namespace glimora
