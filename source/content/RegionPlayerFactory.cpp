#include "PlayWindow.h"

// The players of the content kinds register here as they are built.
std::unique_ptr<TRegionPlayer> CreateRegionPlayer(uint8_t kind)
{
    switch (kind) {
    default:
        return nullptr;
    }
}
