/*
 * Maps an item's kind number to a newly made region player that the caller owns. Kinds 1 to 8 each
 * have a class of their own; 0 and anything above 8 give null, which the caller must expect.
 */
#include "PlayWindow.h"
#include "RegionCamera.h"
#include "RegionMovie.h"
#include "RegionPlayers.h"
#include "RegionVLC.h"

// The players of the content kinds register here as they are built.
std::unique_ptr<TRegionPlayer> CreateRegionPlayer(uint8_t kind)
{
    switch (kind) {
    case 1:
        return std::make_unique<TRegionMovie>();
    case 2:
        return std::make_unique<TRegionSWF>();
    case 3:
        return std::make_unique<TRegionBitmap>();
    case 4:
        return std::make_unique<TRegionFont>();
    case 5:
        return std::make_unique<TRegionVLC>();
    case 6:
        return std::make_unique<TRegionNetCamera>();
    case 7:
        return std::make_unique<TRegionText>();
    case 8:
        return std::make_unique<TRegionTime>();
    default:
        return nullptr;
    }
}
