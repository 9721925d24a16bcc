#include "PlayWindow.h"
#include "RegionPlayers.h"

// The players of the content kinds register here as they are built.
std::unique_ptr<TRegionPlayer> CreateRegionPlayer(uint8_t kind)
{
    switch (kind) {
    case 2:
        return std::make_unique<TRegionSWF>();
    case 3:
        return std::make_unique<TRegionBitmap>();
    case 4:
        return std::make_unique<TRegionFont>();
    case 7:
        return std::make_unique<TRegionText>();
    case 8:
        return std::make_unique<TRegionTime>();
    default:
        return nullptr;
    }
}
