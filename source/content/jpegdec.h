#pragma once
// Our own baseline JPEG decoder: sequential Huffman-coded (SOF0/SOF1), grey or three-component
// YCbCr, one interleaved scan. Chroma is upsampled inside the inverse transform, so no separate
// filter pass runs. Anything else (progressive, arithmetic, lossless, partial scans) is refused.
#include <QImage>

#include <cstdint>
#include <memory>

// Result codes of JpegDecodeContext.
enum TJpegResult : uint8_t {
    jrDataEnded = 0,  // data ended before EOI, a segment overran, or the entropy data is invalid
    jrNoMemory = 1,   // the pixel buffer could not be reserved
    jrDecoded = 2,    // EOI reached after a complete scan
    jrUnsupported = 5 // marker, frame or scan header outside the supported subset
};

// Pictures above this many pixels, or with a side beyond glimora::kMaxPictureSide, are refused
// before anything is allocated.
constexpr int64_t kJpegMaxPixels = 100'000'000;

// One decode's state; defined in jpegdec.cpp. Decodes share no writable state.
struct TJpegContext;

// Decodes use wider vector instructions where the processor has them; both ways give the same
// pixels. Passing false keeps later decodes on the plain code (for comparing the two). Returns
// whether this processor has the wider instructions at all.
bool JpegUseWideVectors(bool use);

void JpegFreeContext(TJpegContext* Context);

struct TJpegContextDeleter {
    void operator()(TJpegContext* Context) const { JpegFreeContext(Context); }
};
using TJpegContextPtr = std::unique_ptr<TJpegContext, TJpegContextDeleter>;

// Decodes Data into a fresh context. Context is set only when the result is jrDecoded.
TJpegResult JpegDecodeContext(const void* Data, int32_t Size, TJpegContextPtr& Context);

// Hands the decoded pixels over as an RGB32 picture of the frame's width and height (its
// bytesPerLine may exceed width * 4: the buffer keeps the MCU padding). The context keeps no
// pixels afterwards; a second call gives nullptr.
std::unique_ptr<QImage> JpegContextToBitmap(TJpegContext& Context);

// Width x height RGB32 picture, or nullptr when the data cannot be decoded.
std::unique_ptr<QImage> DecodeJpeg(const void* data, int32_t size);
