#include "LEDControl.h"

// The content item classes register here as they are built.
ILEDDrawPtr CreateDisplayByKind(uint8_t kind)
{
    switch (kind) {
    default:
        return nullptr;
    }
}
