// Drawings as they arrive from any CAD program: the whole path from the text to LEDs in wiring
// order and controller records.
#include <cstdint>

#include "DxfReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TDXF dxf;
    QString error;
    if (!dxf.LoadFromBytes(reinterpret_cast<const char*>(data), size, error)) {
        if (error.isEmpty())
            __builtin_trap();
        return 0;
    }
    std::vector<TDxfEntityPoints> entities;
    if (!dxf.ExtractEntityPoints(entities, error)) {
        if (error.isEmpty())
            __builtin_trap();
        return 0;
    }
    TDXFExtractData extract;
    extract.KeepDuplicatePoints = size & 1;
    extract.KeepDuplicateSegments = size & 2;
    dxf.Classify(entities, extract);
    if (extract.Labels.size() != extract.LabelPositions.size() || extract.Texts.size() != extract.TextPositions.size())
        __builtin_trap();
    const TFloatPointList sorted = TDXF::MStringsSort(extract.Labels, extract.LabelPositions);
    TDXF::AlignChains(extract.Chains, sorted);
    const TDataManager manager = TDXF::BuildDataManager(extract.Labels);
    (void)manager.GetPortCount();
    TDXF::ValidateLabels(extract.Labels);
    const float pitch = TDXF::ComputeGridPitch(extract.Leds, size & 4, extract.Radius);
    dxf.ThroughCentres = size & 8;
    const auto ordered = dxf.OrderLeds(extract.Chains, extract.Leds, extract.Radius, pitch, pitch);
    size_t taken = 0;
    for (const auto& list : ordered)
        taken += list.size();
    if (taken > extract.Leds.size())  // every LED goes to one chain at most
        __builtin_trap();
    return 0;
}
