#pragma once
// Byte-fixture helpers shared by the controller model tests.
#include <cstdint>
#include <vector>

#include "Streams.h"
#include "TestSupport.h"

inline TMemoryStream StreamOf(const std::vector<uint8_t>& bytes)
{
    TMemoryStream s;
    if (!bytes.empty())
        s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    s.SetPosition(0);
    return s;
}

inline std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// n bytes, byte i being i * mul + 1.
inline std::vector<uint8_t> Pattern(size_t n, int mul = 7)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i * mul + 1);
    return v;
}

inline std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t from, size_t n)
{
    return std::vector<uint8_t>(v.begin() + static_cast<std::ptrdiff_t>(from),
                                v.begin() + static_cast<std::ptrdiff_t>(from + n));
}

// v zero-filled to size bytes.
inline std::vector<uint8_t> Padded(std::vector<uint8_t> v, size_t size)
{
    v.resize(size, 0);
    return v;
}

inline std::vector<uint8_t> Head(const std::vector<uint8_t>& bytes, size_t count)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

// Controller records written by hand from the record layout; used by the controller and the
// document tests.
// A stand-alone controller of model 2 (one port of 1024), colour order 2, chip index 5; its port
// as built, without nodes.
inline const char* const kControl =
    "01 01 00 19 00 00 00"
    "02 00  02 00 00 00  00  05 00 00 00  00  00 00 00 00 00 00 00 00  01 00 00 00 00"
    "01 00 00 00  01 00 00 00"
    "23 00 00 00  00 04 00 00  01  00 00 00 00  00 00 00 00  00  00  00 00 00 00  00 00 00 00"
    "00 00 00 00 00 00 00 00  01 00 00 00  00 00 00 00";

// One sub-controller of model 2 with one port of 1024 holding one node at (5, 7).
inline const char* const kSub =
    "01 01 00 19 00 00 00"
    "02 00  00 00 00 00  00  00 00 00 00  00  00 00 00 00 00 00 00 00  01 00 00 00 00"
    "01 00 00 00  01 00 00 00"
    "23 00 00 00  00 04 00 00  01  00 00 00 00  00 00 00 00  00  00  00 00 00 00  00 00 00 00"
    "00 00 00 00 00 00 00 00  01 00 00 00"
    "01 00 00 00  1C 00 00 00  05 00 00 00  07 00 00 00  00 00 A0 40  00 00 E0 40"
    "00 00 70 42  00 00 A0 42  FF FF FF FF";

// A master of model 8 at 192.168.1.10, number 33, with two such sub-controllers.
inline const char* const kMasterHead =
    "03 01 00 1E 00 00 00"
    "08 00  00 00 00 00  00  00 00 00 00  00  00 00 00 00 00 00 00 00  00 00 00 00 00  01  C0 A8 01 0A"
    "21 00 00 00  02 00 00 00";

inline std::vector<uint8_t> MasterFixture()
{
    return Cat(Cat(HexBytes(kMasterHead), HexBytes(kSub)), HexBytes(kSub));
}

