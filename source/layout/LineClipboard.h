#pragma once
// The clipboard transport of the layout editor: blocks of a private format that every running
// copy of the program knows, so that points copied in one copy paste in another.
#include <QString>
#include <cstdint>
#include <vector>

// The private clipboard format.
extern const QString SLayoutClipboardFormat;

// Puts a block (kind, 0, length, data) on the clipboard.
void PutClipboardBuffer(uint16_t kind, const std::vector<uint8_t>& data);
// True when the clipboard holds the private format with a block of kind.
bool HasClipboardKind(uint16_t kind);
// The data of the block of kind on the clipboard; false (data untouched) when there is none or
// its length is not what the block holds.
bool GetClipboardData(uint16_t kind, std::vector<uint8_t>& data);
