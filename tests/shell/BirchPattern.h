#pragma once
// A 64 x 32 test picture and the wait for its first Birch slice on a loopback listener.
#include <QCoreApplication>
#include <QImage>
#include <chrono>
#include <string>

#include "../output/PipelineFakes.h"
#include "Convert.h"
#include "LEDDisplay.h"
#include "TestSupport.h"

namespace birchpattern {

using Clock = std::chrono::steady_clock;

inline TColor32 PixelAt(int x, int y)
{
    return Color32(static_cast<uint8_t>(4 * x + 1), static_cast<uint8_t>(7 * y + 3), static_cast<uint8_t>(x ^ y));
}

// False when the picture could not be written.
inline bool WritePicture(const QString& fileName)
{
    QImage picture(64, 32, QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            picture.setPixel(x, y, PixelAt(x, y));
    return picture.save(fileName);
}

// Shows a picture item at once and holds it: no transitions.
inline void HoldStill(const ILEDDrawPtr& item)
{
    auto bitmap = Supports<IBitmapDisplay>(item);
    if (!bitmap)
        return;
    TDisplayBmpRec rec = bitmap->GetDisplayRec();
    rec.EnterEffect = 0;
    rec.ExitEffect = 0;
    rec.HoldBeats = 1000;
    rec.FitMode = 1;
    bitmap->SetDisplayRec(rec);
}

// Waits (events running) up to ten seconds from started for a first slice of a Birch frame that
// carries the first 256 canvas pixels in raster order as R, G, B. Empty when one came, else what
// was seen instead.
inline std::string AwaitPicture(PortListener& rx, Clock::time_point started)
{
    std::vector<uint8_t> expected;
    for (int p = 0; p < 256; ++p) {
        const TColor32 c = PixelAt(p % 64, p / 64);
        expected.insert(expected.end(), {RedComponent(c), GreenComponent(c), BlueComponent(c)});
    }
    int packets = 0;
    std::vector<uint8_t> last;
    while (Clock::now() - started < std::chrono::seconds(10)) {
        QCoreApplication::processEvents();
        PortListener::Datagram d = rx.Receive(5);
        const bool firstSlice = d.Bytes.size() == birch::PacketSize && d.Bytes[0] == birch::DataCommand &&
                                d.Bytes[1] == 0 && d.Bytes[2] == 0;
        if (!firstSlice)
            continue;
        ++packets;
        last = d.Bytes;
        if (std::equal(expected.begin(), expected.end(), d.Bytes.begin() + static_cast<std::ptrdiff_t>(birch::DataOffset)))
            return {};
    }
    return "none of " + std::to_string(packets) + " first slices carried the picture, last " +
           HexString(last.data(), std::min<size_t>(last.size(), 32)).toStdString();
}

}  // namespace birchpattern
