#pragma once
// SCU wiring images: controllers, ports and point lists in grid coordinates. "SCU7" and "SCU8"
// are read, "SCU7" is written. Files come from other programs, so the reader checks every length
// against the bytes that are there and returns nothing from a truncated file.
#include <QPoint>
#include <cstdint>
#include <span>
#include <vector>

using TScuPort = std::vector<QPoint>;

// The wiring as the file holds it: per controller block the points of its ports in wiring order.
struct TScuImage {
    bool Version8 = false;
    uint16_t Width = 0;   // columns
    uint16_t Height = 0;  // rows
    std::vector<std::vector<TScuPort>> Controllers;
};

// False when the magic is neither "SCU7" nor "SCU8", the file holds no controller or the data
// ends before its blocks do.
bool ReadScuImage(std::span<const uint8_t> data, TScuImage& image);
// "SCU7" with one block per controller; portSize is the word every block carries (512 or 1024).
std::vector<uint8_t> WriteScuImage(const TScuImage& image, uint16_t portSize);
