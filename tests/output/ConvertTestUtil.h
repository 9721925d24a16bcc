#pragma once
// Frames and stream checks shared by the converter tests.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "Convert.h"
#include "OutputTestUtil.h"

// A frame of one row holding the given pixels.
inline TBitmap32 Row(std::initializer_list<TColor32> pixels)
{
    TBitmap32 f(static_cast<int>(pixels.size()), 1);
    int x = 0;
    for (TColor32 p : pixels)
        f.SetPixel(x++, 0, p);
    return f;
}

inline std::vector<uint8_t> StreamBytes(const TConvertData& c)
{
    return std::vector<uint8_t>(c.Stream().Memory(), c.Stream().Memory() + c.Stream().Size());
}

inline TPointList RowPoints(int n)
{
    TPointList p;
    for (int i = 0; i < n; ++i)
        p.emplace_back(i, 0);
    return p;
}

// The stream starts with Prefix and is zero after it.
inline void ExpectPrefixThenZero(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& prefix, const char* name)
{
    ASSERT_GE(bytes.size(), prefix.size()) << name;
    EXPECT_EQ(Head(bytes, prefix.size()), prefix) << name;
    for (size_t i = prefix.size(); i < bytes.size(); ++i)
        if (bytes[i] != 0) {
            ADD_FAILURE() << name << ": byte " << i << " is " << int(bytes[i]);
            return;
        }
}
