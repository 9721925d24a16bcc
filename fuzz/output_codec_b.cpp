// Codec B's decoder on outside input, and its round trip.
#include "FuzzCodec.h"
#include "HashCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzCodec(HashCompress, HashDecompress, HashBound, data, size);
    return 0;
}
