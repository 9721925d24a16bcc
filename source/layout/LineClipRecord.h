#pragma once
// The layout editor's clipboard record: the copied points grouped by the port they came from, so
// that a paste puts each group on its own port again, also in another running copy of the
// program. The record arrives from the clipboard, that is from outside: the reader checks every
// count against the bytes present and every position against the stated bounds, and a record it
// refuses yields nothing.
#include <QPoint>
#include <cstdint>
#include <vector>

#include "LnfHelperUnit.h"

struct TClipRecord {
    // Kind of the layout editor's blocks on the clipboard.
    static constexpr uint16_t LayoutKind = 1;
    static constexpr int32_t HeaderSize = 8;
    // A copied block wider or taller than any canvas the editor opens is damage.
    static constexpr int32_t MaxSide = 1 << 20;
    // Ports a pasted group may lie behind the first: each one beyond the document's end adds a
    // controller, so a damaged offset must not ask for millions of them.
    static constexpr int32_t MaxPortOffset = 4096;

    TRect Bounds;                            // grid bounds of the points, right and bottom exclusive
    std::vector<std::vector<QPoint>> Paths;  // per source port, its points in port order, from the block's corner
    std::vector<int32_t> Ports;              // per path, its port relative to the first one's
    std::vector<TLnfDataPtr> Points;         // every copied node, for the pointer preview

    std::vector<uint8_t> Write() const;
    // False, leaving this record as it was, when the bytes are not a sound record.
    bool Read(const uint8_t* data, size_t size);
};

// The clipboard block: kind (16 bits), 0 (16 bits), the data's length (32 bits), the data.
std::vector<uint8_t> MakeClipBlock(uint16_t kind, const std::vector<uint8_t>& data);
// The data of a block of kind; false for another kind or a length the block does not hold.
bool ClipBlockData(const uint8_t* block, size_t size, uint16_t kind, const uint8_t*& data, size_t& length);
