// Codec A's decoder on outside input, and its round trip.
#include "FuzzCodec.h"
#include "LzoCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzCodec(LzoCompress, LzoDecompress, LzoBound, data, size);
    return 0;
}
