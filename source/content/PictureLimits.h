#pragma once
// Limits on pictures that come from outside (picture items, masks, order pictures): a picture is
// only decoded when its data holds together and its size fits a screen. A damaged or hostile file
// must never make the decoder allocate what its length fields claim.
#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QString>
#include <cstdint>

namespace glimora {

// No picture side beyond the largest LED screen (TLEDView::MaxScreenSide): anything larger is
// shrunk to the screen anyway, and only a damaged header claims it.
inline constexpr int32_t kMaxPictureSide = 16384;
// What the decoder may allocate for one picture (MB), set on every reader so that it does not
// depend on the library's default: 8192 x 8192 pixels in 32 bits.
inline constexpr int kPictureAllocationMB = 256;

// False when the data starts like a PNG but a chunk's length runs past the data's end (or the data
// ends inside a chunk's header) before the final chunk. Data that is no PNG passes.
bool PngChunksWithinData(const QByteArray& data);
// The same for the device's data from its position on; the position is left where it was.
bool PngChunksWithinDevice(QIODevice& device);

// False when the device's data from its position on is a BMP whose rows are stored plainly (not
// run-length coded) but which ends before the rows its header claims: the decoder would make the
// whole picture anyway and fill what is missing. Data that is no BMP passes; the position is left
// where it was.
bool BmpRowsWithinDevice(QIODevice& device);

// Decodes a picture held in memory, in Format (nullptr: whatever the data holds; a format named is
// the only one tried). A null image
// when the data is damaged as above, is no picture, or claims a side beyond kMaxPictureSide;
// nothing is allocated for the picture before those checks. Error gets the reason.
QImage ReadBoundedPicture(const QByteArray& data, const char* format = nullptr, QString* error = nullptr);
QImage ReadBoundedPicture(QIODevice& device, const QByteArray& format, QString* error = nullptr);
// The same for a file, in the format its name and content give; a file that cannot be read gives
// a null image too.
QImage ReadBoundedPictureFile(const QString& fileName, QString* error = nullptr);

}  // namespace glimora
