#include "LEDControl.h"
#include "LEDDisplay.h"
#include "LEDText.h"

// Turns a kind number into a newly made display object, a separate one for each call, held by
// shared ownership. Numbers outside 1 to 8 give null, so callers must test the result.
ILEDDrawPtr CreateDisplayByKind(uint8_t kind)
{
    switch (kind) {
    case 1:
        return std::make_shared<TLEDDisplayMovie>();
    case 2:
        return std::make_shared<TLEDDisplaySWF>();
    case 3:
        return std::make_shared<TLEDDisplayBitmap>();
    case 4:
        return std::make_shared<TLEDFont>();
    case 5:
        return std::make_shared<TLEDVLCDisplayMovie>();
    case 6:
        return std::make_shared<TLEDHKNetCamera>();
    case 7:
        return std::make_shared<TLEDText>();
    case 8:
        return std::make_shared<TLEDTime>();
    default:
        return nullptr;
    }
}
