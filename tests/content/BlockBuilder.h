#pragma once
// Builds stored blocks field by field, in the order a test spells out, for byte fixtures.
#include <QString>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Streams.h"

class BlockBuilder {
public:
    BlockBuilder& I32(int32_t v) { return Put(&v, 4); }
    BlockBuilder& U32(uint32_t v) { return Put(&v, 4); }
    BlockBuilder& U8(uint8_t v) { return Put(&v, 1); }
    BlockBuilder& F32(float v) { return Put(&v, 4); }
    BlockBuilder& F64(double v) { return Put(&v, 8); }
    BlockBuilder& Rect(int32_t l, int32_t t, int32_t r, int32_t b) { return I32(l).I32(t).I32(r).I32(b); }
    BlockBuilder& Str(const QString& s)
    {
        I32(static_cast<int32_t>(s.size()));
        return Put(s.utf16(), s.size() * 2);
    }
    BlockBuilder& Raw(const std::vector<uint8_t>& b) { return Put(b.data(), b.size()); }
    // A length-prefixed block holding the other builder's bytes.
    BlockBuilder& Block(const BlockBuilder& inner)
    {
        I32(static_cast<int32_t>(inner.bytes.size()));
        return Raw(inner.bytes);
    }
    // The tag of a node followed by its block.
    BlockBuilder& Entry(uint32_t tag, const BlockBuilder& inner) { return U32(tag).Block(inner); }

    void To(TMemoryStream& m) const
    {
        m.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        m.SetPosition(0);
    }

    std::vector<uint8_t> bytes;

private:
    BlockBuilder& Put(const void* p, size_t n)
    {
        auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
        return *this;
    }
};

inline std::vector<uint8_t> StreamBytes(TMemoryStream& m) { return {m.Memory(), m.Memory() + m.Size()}; }
