#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "OutputTestUtil.h"
#include "BlockChecksum.h"
#include "SizeHeader.h"
#include "LzoCodec.h"
#include "HashCodec.h"
#include "CheckedBuffers.h"
#include "CompressStream.h"
#include "StreamTestUtil.h"
#include "VrLEDChipHelper.h"

namespace {

struct Codec {
    const char* name;
    int32_t (*encode)(const void*, int32_t, void*);
    int32_t (*decode)(const void*, int32_t, void*, int32_t);
    int64_t (*bound)(int64_t);
};
const Codec kCodecs[] = {{"A", LzoCompress, LzoDecompress, LzoBound},
                         {"B", HashCompress, HashDecompress, HashBound}};

std::vector<uint8_t> Encode(const Codec& c, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out(static_cast<size_t>(c.bound(static_cast<int64_t>(data.size()))));
    int32_t len = c.encode(data.data(), static_cast<int32_t>(data.size()), out.data());
    EXPECT_LE(len, static_cast<int64_t>(out.size())) << c.name;
    out.resize(static_cast<size_t>(len));
    return out;
}

// Decodes into a buffer of exactly the header's size, as the callers allocate, so that the
// sanitizers see any write beyond it. The result is the decoder's, the bytes its output.
struct Decoded {
    int32_t result;
    std::vector<uint8_t> bytes;
};
Decoded Decode(const Codec& c, const std::vector<uint8_t>& encoded)
{
    int32_t n = ReadSizeHeader(encoded.data(), static_cast<int32_t>(encoded.size()));
    // Never allocate what a damaged header claims beyond the cap.
    if (n < 0 || n > kMaxExpansion * static_cast<int64_t>(encoded.size()))
        n = 0;
    std::vector<uint8_t> out(static_cast<size_t>(n));
    int32_t r = c.decode(encoded.data(), static_cast<int32_t>(encoded.size()), out.data(), n);
    return {r, out};
}

std::vector<uint8_t> Str(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }

// The blocks of a compressed stream: the length field of each.
std::vector<int32_t> BlockLengths(TMemoryStream& m)
{
    std::vector<int32_t> lengths;
    int64_t pos = 0;
    while (pos + 4 <= m.Size()) {
        int32_t l;
        std::memcpy(&l, m.Memory() + pos, 4);
        lengths.push_back(l);
        pos += 4 + l;
    }
    return lengths;
}

// The inner stream after its three-byte prefix.
std::unique_ptr<TMemoryStream> Body(TMemoryStream& m)
{
    auto body = std::make_unique<TMemoryStream>();
    body->WriteBuffer(m.Memory() + 3, m.Size() - 3);
    return body;
}

}  // namespace

TEST(BlockChecksums, HandComputedVectors)
{
    const struct {
        const char* hex;
        uint32_t sum;
    } cases[] = {
        {"", 0},
        {"61 62 63", 0x62026261},
        {"01 00 00 00", 0x00020001},
        // Five words take the four-word rounds and the single-word rest; the empty tail still
        // counts once.
        {"01000000 01000000 01000000 01000000 01000000", 0x00140005},
        {"01000000 01000000 01000000 01000000 02", 0x00100006},
    };
    for (const auto& c : cases) {
        auto bytes = HexBytes(c.hex);
        EXPECT_EQ(BlockChecksum(bytes.data(), static_cast<int32_t>(bytes.size())), c.sum) << c.hex;
    }
    EXPECT_EQ(BlockChecksum(nullptr, 4), 0u);

    // In pieces of every alignment the sum is the same as at once.
    const auto data = RandomBytes(1001, 3);
    const uint32_t whole = BlockChecksum(data.data(), 1001);
    for (size_t first : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{998}, size_t{1000}}) {
        TBlockChecksum sum;
        sum.Add(data.data(), static_cast<int64_t>(first));
        sum.Add(data.data() + first, 1);
        sum.Add(data.data() + first + 1, static_cast<int64_t>(data.size() - first - 1));
        EXPECT_EQ(sum.Value(), whole) << first;
    }
}

TEST(SizeHeader, OneWordBelow32768TwoWordsFrom32768)
{
    const struct {
        int32_t n;
        const char* hex;
    } cases[] = {{0, "00 00"}, {32767, "FF 7F"}, {32768, "00 80 01 00"}, {0x7FFFFFFF, "FF FF FF FF"}};
    for (const auto& c : cases) {
        uint8_t buf[4] = {};
        int32_t len = WriteSizeHeader(buf, c.n);
        EXPECT_EQ(std::vector<uint8_t>(buf, buf + len), HexBytes(c.hex)) << c.n;
        EXPECT_EQ(ReadSizeHeader(buf, len), c.n);
    }
    auto shortLong = HexBytes("00 80 01");
    EXPECT_EQ(ReadSizeHeader(shortLong.data(), 3), -1);
    EXPECT_EQ(ReadSizeHeader(shortLong.data(), 1), -1);
}

TEST(CodecA, GoldenEncodings)
{
    const struct {
        std::vector<uint8_t> input;
        const char* hex;
    } cases[] = {
        {{}, "00 00"},
        {Str("X"), "01 00 12 58"},
        {Str("0123456789abc"), "0D 00 1E 30313233343536373839616263"},
        // Four literals, then a long reference 4 back over the other 16 bytes (M3, length 16).
        {Str("abcdabcdabcdabcdabcd"), "14 00 01 61626364 2E 0C 00"},
        // Nine literals, a reference of 8 at distance 9 (M2) with the last two literals folded
        // into its low bits.
        {Str("abcdefghiabcdefghXY"), "13 00 06 616263646566676869 E2 01 5859"},
        // Runs of two, three and no literals between references, each folded into the code
        // before it (E2: two, E7: three, E8: none), then the final run of ten.
        {Str("abcdefgh-abcdefgh+=abcdefgh*/%abcdefgh,abcdefgh."),
         "30 00 06 6162636465666768 2D E2 01 2B3D E7 01 2A2F25 E8 01 07 2C6162636465666768 2E"},
        // Runs of four and five literals between references, each behind a length byte (01, 02).
        {Str("The lamp, the lamp and the rack: the lamps."),
         "2B 00 0B 54686520 6C616D70 2C20 74686520 64 01 01 20616E64 90 01 02 7261636B3A 84 01 03 6C616D70732E"},
        // A run of 23 literals between references: a zero, then 23 - 18 (00 05).
        {Str("0123456789abcdefghijXYZ0123456789-ABCDEFGHIJKLMNOPQRSTUV0123456789abcdefghij"),
         "4C 00 00 05 30313233343536373839 6162636465666768696A 58595A 28 5800 "
         "00 05 2D4142434445464748494A4B4C4D4E4F50515253545556 28 80 00 28 DC 00"},
    };
    for (const auto& c : cases) {
        auto encoded = Encode(kCodecs[0], c.input);
        EXPECT_EQ(encoded, HexBytes(c.hex)) << c.hex;
        Decoded d = Decode(kCodecs[0], HexBytes(c.hex));
        EXPECT_EQ(d.result, static_cast<int32_t>(c.input.size())) << c.hex;
        EXPECT_EQ(d.bytes, c.input) << c.hex;
    }
}

TEST(CodecB, GoldenEncodings)
{
    const struct {
        std::vector<uint8_t> input;
        const char* hex;
    } cases[] = {
        {{}, "00 00"},
        // A run of one byte stays literal (distance 1); a control word follows the 32nd item.
        {std::vector<uint8_t>(40, 0),
         "28 00 00000000 0000000000000000000000000000000000000000000000000000000000000000 00000000"
         "0000000000000000"},
        // "abc" again after 4: item 4 is a reference of 3 (k = 1) under hash 0x457.
        {Str("abcXabcYYYYYYYYYYYYY"), "14 00 10000000 61626358 7145 59595959595959595959595959"},
        // A period of 4: one reference of 35 bytes (k = 33, so an extra byte 33 - 16).
        {Str("abcdabcdabcdabcdabcdabcdabcdabcdabcdabcd"), "28 00 10000000 61626364 7045 11 64"},
    };
    for (const auto& c : cases) {
        auto encoded = Encode(kCodecs[1], c.input);
        EXPECT_EQ(encoded, HexBytes(c.hex)) << c.hex;
        Decoded d = Decode(kCodecs[1], HexBytes(c.hex));
        EXPECT_EQ(d.result, static_cast<int32_t>(c.input.size())) << c.hex;
        EXPECT_EQ(d.bytes, c.input) << c.hex;
    }
    EXPECT_EQ(Encode(kCodecs[1], std::vector<uint8_t>(40, 0)).size(), 50u);
}

TEST(Codecs, RoundTrips)
{
    std::vector<std::vector<uint8_t>> inputs = {{}};
    for (size_t n = 1; n <= 14; ++n)
        inputs.push_back(RandomBytes(n, static_cast<uint32_t>(n)));
    inputs.push_back(RandomBytes(65536, 1));
    inputs.push_back(std::vector<uint8_t>(65536, 0));
    inputs.push_back(TextBytes(65536, 2));
    inputs.push_back(TextBytes(32767, 3));
    inputs.push_back(TextBytes(32768, 4));
    // A random block repeated: distances of 20000 and 50000 take the far reference forms.
    auto far = RandomBytes(20000, 5);
    inputs.push_back(Cat(Cat(far, RandomBytes(30000, 6)), far));
    inputs.push_back(Cat(far, far));
    // Long runs and repeats of every length: long length bytes, short distances.
    std::vector<uint8_t> runs;
    for (int len = 1; len < 700; len += 37)
        runs.insert(runs.end(), static_cast<size_t>(len), static_cast<uint8_t>(len));
    inputs.push_back(runs);
    inputs.push_back(TextBytes(300000, 7));

    for (const Codec& c : kCodecs) {
        for (const auto& input : inputs) {
            auto encoded = Encode(c, input);
            Decoded d = Decode(c, encoded);
            ASSERT_EQ(d.result, static_cast<int32_t>(input.size())) << c.name << " " << input.size();
            ASSERT_TRUE(d.bytes == input) << c.name << " " << input.size();
        }
    }
    // Text shrinks: the coders find their references.
    auto text = TextBytes(65536, 8);
    EXPECT_LT(Encode(kCodecs[0], text).size(), text.size() * 6 / 10);
    EXPECT_LT(Encode(kCodecs[1], text).size(), text.size() * 8 / 10);
}

// 65536 bytes in which no two positions start with the same two bytes (the order-2 de Bruijn
// sequence: every byte a alone, then every pair a, b with b > a), so no coder finds a reference.
std::vector<uint8_t> NoRepeats()
{
    std::vector<uint8_t> out;
    for (int a = 0; a < 256; ++a) {
        out.push_back(static_cast<uint8_t>(a));
        for (int b = a + 1; b < 256; ++b) {
            out.push_back(static_cast<uint8_t>(a));
            out.push_back(static_cast<uint8_t>(b));
        }
    }
    return out;
}

// Data that does not compress goes out as one literal run: the two-word header, the long-run
// code (0, then a zero byte for every 255 beyond 18, then the rest) and the bytes as they are.
// Decoding it is a single copy.
TEST(CodecA, DataWithoutRepeatsIsOneLiteralRun)
{
    const std::vector<uint8_t> data = NoRepeats();
    ASSERT_EQ(data.size(), 65536u);
    // 65536 - 18 = 65518 = 256 * 255 + 238.
    std::vector<uint8_t> expected = HexBytes("00 80 02 00 00");
    expected.insert(expected.end(), 256, 0x00);
    expected.push_back(0xEE);
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_TRUE(Encode(kCodecs[0], data) == expected);
    Decoded d = Decode(kCodecs[0], expected);
    EXPECT_EQ(d.result, 65536);
    EXPECT_TRUE(d.bytes == data);

    // The same as a block of the compressing stream: length, checksum, codes.
    TMemoryStream m;
    {
        TCompressStream s(&m, false);
        s.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
        s.Finish(0);
    }
    std::vector<uint8_t> block = HexBytes("0A 01 01 00");  // 65798 + 4
    uint8_t sum[4];
    const uint32_t checksum = BlockChecksum(expected.data(), static_cast<int32_t>(expected.size()));
    std::memcpy(sum, &checksum, 4);
    block.insert(block.end(), sum, sum + 4);
    block.insert(block.end(), expected.begin(), expected.end());
    EXPECT_TRUE(m.Bytes() == block);
    m.SetPosition(0);
    TCompressStream r(&m, false);
    std::vector<uint8_t> back(data.size());
    EXPECT_EQ(r.Read(back.data(), static_cast<int64_t>(back.size())), 65536);
    EXPECT_TRUE(back == data);
}

// Codec A stops searching every position once a window of 4096 bytes found almost no
// references, and searches fully again at the first repeat it meets. Compressible data keeps its
// codes: the lengths and checksums below are those of the full search.
TEST(CodecA, SearchGivesUpOnPackedDataOnly)
{
    auto picture = std::vector<uint8_t>(512 * 256 * 4);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<uint8_t>((i * 3) >> 5);
    std::vector<uint8_t> runs;
    for (int len = 1; len < 700; len += 37)
        runs.insert(runs.end(), static_cast<size_t>(len), static_cast<uint8_t>(len));
    const struct {
        const char* what;
        std::vector<uint8_t> input;
        int32_t length;
        uint32_t checksum;
    } same[] = {
        {"text 64K", TextBytes(65536, 8), 24084, 0x28A8D464},
        {"text 300K", TextBytes(300000, 7), 109184, 0xADC4194A},
        {"runs", runs, 112, 0xCC5D03F3},
        {"picture", picture, 5248, 0xAF8D0F54},
        {"zeros", std::vector<uint8_t>(200000, 0), 797, 0x16F6AD41},
    };
    for (const auto& c : same) {
        auto encoded = Encode(kCodecs[0], c.input);
        EXPECT_EQ(static_cast<int32_t>(encoded.size()), c.length) << c.what;
        EXPECT_EQ(BlockChecksum(encoded.data(), static_cast<int32_t>(encoded.size())), c.checksum) << c.what;
    }

    // Packed data, then text: the text after it is still found and coded.
    auto packed = RandomBytes(16384, 11);
    auto text = TextBytes(49152, 12);
    auto mixed = Encode(kCodecs[0], Cat(packed, text));
    EXPECT_LT(mixed.size(), packed.size() + Encode(kCodecs[0], text).size() * 11 / 10);
    // A packed block repeated 20000 bytes later: the sparse probes meet the repeat.
    auto far = RandomBytes(20000, 5);
    EXPECT_LT(Encode(kCodecs[0], Cat(far, far)).size(), 21000u);
    for (const auto& input : {Cat(packed, text), Cat(far, far), Cat(Cat(text, packed), text), RandomBytes(300000, 13)}) {
        Decoded d = Decode(kCodecs[0], Encode(kCodecs[0], input));
        ASSERT_EQ(d.result, static_cast<int32_t>(input.size()));
        ASSERT_TRUE(d.bytes == input);
    }
}

// The coder's codes where its choices turn: repeats at the ends of the near, middle and far
// distances, whole or with only three bytes equal (the second dictionary slot is tried), a
// repeat met by the sparse probes, inputs around the sizes where the search starts and stops,
// and past 64 KB. The lengths and checksums are those the coder gave when it took each choice by
// a branch: choosing by masks must not change a byte.
TEST(CodecA, CodesWhereTheSearchChoosesStayTheSame)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> inputs;
    // A random piece again after d bytes of text (full search throughout), whole or with its
    // fourth byte changed (a candidate of three equal bytes), then more text.
    for (size_t d : {2048u, 2049u, 2050u, 16384u, 16385u, 49151u, 49152u, 49153u}) {
        const auto piece = RandomBytes(300, static_cast<uint32_t>(d));
        auto changed = piece;
        changed[3] ^= 1;
        const auto gap = TextBytes(d - piece.size(), static_cast<uint32_t>(d + 1));
        const auto text = TextBytes(1000, static_cast<uint32_t>(d + 2));
        inputs.push_back({"again after " + std::to_string(d), Cat(Cat(Cat(piece, gap), piece), text)});
        inputs.push_back({"fourth byte differs after " + std::to_string(d), Cat(Cat(Cat(piece, gap), changed), text)});
    }
    // The same after packed data: found by the sparse probes.
    const auto piece = RandomBytes(300, 7);
    inputs.push_back({"again after 20000 packed", Cat(Cat(piece, RandomBytes(19700, 8)), piece)});
    for (size_t n :
         {14u, 15u, 16u, 17u, 18u, 19u, 20u, 21u, 22u, 23u, 24u, 25u, 31u, 32u, 33u, 100u, 65535u, 65536u, 65537u})
        inputs.push_back({"text " + std::to_string(n), TextBytes(n, static_cast<uint32_t>(n))});
    inputs.push_back({"text, packed, text", Cat(Cat(TextBytes(30000, 1), RandomBytes(5000, 2)), TextBytes(40000, 3))});
    const struct {
        const char* what;
        int32_t length;
        uint32_t checksum;
    } expected[] = {
        {"again after 2048", 1464, 0xADB80494},
        {"fourth byte differs after 2048", 1467, 0x8BE1C280},
        {"again after 2049", 1458, 0x08BABDDE},
        {"fourth byte differs after 2049", 1463, 0x8E8FA7DB},
        {"again after 2050", 1459, 0x8DABD935},
        {"fourth byte differs after 2050", 1464, 0x53193BBA},
        {"again after 16384", 6704, 0xDBB56177},
        {"fourth byte differs after 16384", 6709, 0xC3F7D7F4},
        {"again after 16385", 6700, 0x74B9A279},
        {"fourth byte differs after 16385", 6705, 0x33BF4DB3},
        {"again after 49151", 18751, 0xBBE9D200},
        {"fourth byte differs after 49151", 18756, 0xD9BC04E9},
        {"again after 49152", 18892, 0xB9EF7E80},
        {"fourth byte differs after 49152", 18892, 0xB88B7E81},
        {"again after 49153", 18948, 0xE53471D7},
        {"fourth byte differs after 49153", 18948, 0x993470D7},
        {"again after 20000 packed", 20092, 0x2129A4C4},
        {"text 14", 17, 0x0A02017C},
        {"text 15", 18, 0xF5F1A73C},
        {"text 16", 19, 0x82BAA175},
        {"text 17", 20, 0x0D22A728},
        {"text 18", 21, 0x9BF50FFC},
        {"text 19", 22, 0x0D4718A2},
        {"text 20", 23, 0x1A75C523},
        {"text 21", 24, 0xF499CC3E},
        {"text 22", 25, 0x8DA5DBA3},
        {"text 23", 26, 0x8E6A379D},
        {"text 24", 27, 0xCF188DAD},
        {"text 25", 28, 0x6D2B2E7A},
        {"text 31", 34, 0x1E557B1F},
        {"text 32", 35, 0xF322A449},
        {"text 33", 36, 0xC9B4D32F},
        {"text 100", 98, 0x26905F60},
        {"text 65535", 24094, 0xD69A1576},
        {"text 65536", 24101, 0x2277DFE7},
        {"text 65537", 24052, 0xA48776C9},
        {"text, packed, text", 30707, 0xFE269980},
    };
    ASSERT_EQ(inputs.size(), std::size(expected));
    for (size_t i = 0; i < inputs.size(); ++i) {
        const auto& [what, input] = inputs[i];
        ASSERT_EQ(what, expected[i].what);
        auto encoded = Encode(kCodecs[0], input);
        EXPECT_EQ(static_cast<int32_t>(encoded.size()), expected[i].length) << what;
        EXPECT_EQ(BlockChecksum(encoded.data(), static_cast<int32_t>(encoded.size())), expected[i].checksum) << what;
        Decoded d = Decode(kCodecs[0], encoded);
        EXPECT_EQ(d.result, static_cast<int32_t>(input.size())) << what;
        EXPECT_TRUE(d.bytes == input) << what;
    }
}

// Large inputs are stored when samples over all of them do not compress; one part worth coding
// is enough to code the whole.
TEST(CheckedBuffer, LargeDataThatDoesNotCompressIsStored)
{
    auto packed = RandomBytes(2 << 20, 21);
    auto tail = Cat(RandomBytes((2 << 20) - 65536, 22), TextBytes(65536, 23));
    const struct {
        const char* what;
        std::vector<uint8_t> input;
        bool stored;
    } cases[] = {
        {"packed", packed, true},
        {"text at the end", tail, false},
        {"text", TextBytes(2 << 20, 24), false},
        {"packed below the size", RandomBytes((1 << 20) - 1, 25), false},
    };
    for (const auto& c : cases) {
        const int32_t n = static_cast<int32_t>(c.input.size());
        EXPECT_EQ(LzoShouldStore(c.input.data(), n), c.stored) << c.what;
        std::vector<uint8_t> out;
        const int32_t len = CompressBufferChecked(c.input.data(), n, out);
        if (c.stored) {
            EXPECT_EQ(len, 4 + LzoStoredHeadLength(n) + n) << c.what;
            EXPECT_TRUE(std::equal(c.input.begin(), c.input.end(), out.end() - n)) << c.what;
        }
        std::vector<uint8_t> back;
        EXPECT_EQ(DecompressBufferChecked(out.data(), len, back), n) << c.what;
        EXPECT_TRUE(back == c.input) << c.what;
    }
    // Stored heads of the three lengths of the run code.
    const struct {
        int32_t n;
        const char* hex;
    } heads[] = {{1, "01 00 12"}, {238, "EE 00 FF"}, {239, "EF 00 00 DD"}, {273, "11 01 00 FF"}, {274, "12 01 00 00 01"}};
    for (const auto& h : heads) {
        std::vector<uint8_t> head(static_cast<size_t>(LzoStoredHeadLength(h.n)));
        WriteLzoStoredHead(head.data(), h.n);
        EXPECT_EQ(head, HexBytes(h.hex)) << h.n;
    }
}

TEST(Codecs, DamagedInputsAreRejected)
{
    const struct {
        int codec;
        const char* hex;
        const char* why;
    } cases[] = {
        {0, "", "no header"},
        {0, "05", "half a header"},
        {0, "00 80 01", "long header cut short"},
        {0, "05 00 16 61 62 63", "literal run past the input"},
        {0, "03 00 16 61 62 63 64 65", "more bytes than the header says"},
        {0, "05 00 12 61", "fewer bytes than the header says"},
        {0, "08 00 01 61 62 63 64 7C 01", "reference before the output's start"},
        {0, "08 00 01 61 62 63 64 01 00", "literal run where a reference must follow"},
        {0, "08 00 01 61 62 63 64 20", "long length cut short"},
        {0, "08 00 01 61 62 63 64 2E", "reference without its distance"},
        {0, "05 00 12 61 40", "reference with its distance cut off"},
        {0, "FF FF FF 7F 12 61", "a size beyond what the input could hold"},
        {0, "00 00 12 61", "data after an empty header"},
        {1, "03 00 01 00 00 00 01 10", "reference to an empty slot"},
        {1, "03 00 00 00 00 00 61 62", "fewer bytes than the header says"},
        {1, "01 00 00 00 00 00 61 62", "more bytes than the header says"},
        {1, "03 00 00 00", "control word cut short"},
        {1, "05 00 08 00 00 00 61 62 63 10", "reference without its word"},
        {1, "05 00 08 00 00 00 61 62 63 70 45", "reference without its length byte"},
    };
    for (const auto& c : cases) {
        Decoded d = Decode(kCodecs[c.codec], HexBytes(c.hex));
        EXPECT_EQ(d.result, -1) << kCodecs[c.codec].name << ": " << c.why;
    }
    // A header larger than the room given is refused before anything is written.
    auto x = HexBytes("01 00 12 58");
    EXPECT_EQ(LzoDecompress(x.data(), 4, nullptr, 0), -1);
}

// Every truncation and many random mutations of valid encodings: under the sanitizers nothing
// reads or writes out of bounds, and a decoder that reports success produced exactly its size.
TEST(Codecs, TruncatedAndMutatedInputsNeverOverrun)
{
    std::mt19937 rng(11);
    std::vector<std::vector<uint8_t>> samples = {TextBytes(3000, 1), RandomBytes(700, 2),
                                                 std::vector<uint8_t>(2000, 7), Str("abcdefghiabcdefghXY")};
    for (const Codec& c : kCodecs) {
        for (const auto& sample : samples) {
            auto encoded = Encode(c, sample);
            for (size_t len = 0; len < encoded.size(); ++len) {
                std::vector<uint8_t> cut(encoded.begin(), encoded.begin() + static_cast<std::ptrdiff_t>(len));
                Decoded d = Decode(c, cut);
                if (d.result >= 0) {
                    EXPECT_TRUE(d.bytes == sample) << c.name << " cut to " << len;
                }
            }
            for (int round = 0; round < 1500; ++round) {
                auto mutated = encoded;
                int flips = 1 + static_cast<int>(rng() % 4);
                for (int f = 0; f < flips; ++f)
                    mutated[rng() % mutated.size()] = static_cast<uint8_t>(rng());
                Decoded d = Decode(c, mutated);
                if (d.result >= 0) {
                    EXPECT_EQ(d.result, static_cast<int32_t>(d.bytes.size())) << c.name;
                }
            }
        }
    }
}

// Codec A's decoder takes its short references without most checks away from the ends of its
// input and output. Its answers to every truncation of a valid encoding and to every code byte
// set to values of each kind (literal runs, far and middle references, their long lengths, near
// references) are folded into one checksum per sample: the decoder that checked every code gave
// these, so the shortcut neither accepts nor rejects anything differently, nor decodes otherwise.
TEST(CodecA, DamagedInputsGetTheCheckedDecodersAnswers)
{
    const struct {
        size_t n;
        size_t cases;
        size_t accepted;
        uint32_t digest;
    } expected[] = {{60, 901, 722, 0xD0564027}, {400, 3976, 2744, 0xEA751389}, {3000, 18541, 8976, 0x5670DADC}};
    for (const auto& e : expected) {
        const auto sample = TextBytes(e.n, static_cast<uint32_t>(e.n));
        const auto encoded = Encode(kCodecs[0], sample);
        std::vector<int64_t> results;  // -1, or the checksum of what was decoded
        auto run = [&](const std::vector<uint8_t>& in) {
            Decoded d = Decode(kCodecs[0], in);
            results.push_back(d.result < 0 ? -1 : static_cast<int64_t>(BlockChecksum(d.bytes.data(), d.result)));
        };
        for (size_t len = 2; len <= encoded.size(); ++len)
            run(std::vector<uint8_t>(encoded.begin(), encoded.begin() + static_cast<std::ptrdiff_t>(len)));
        for (size_t p = 2; p < encoded.size(); ++p) {
            for (uint8_t v : {0x00, 0x01, 0x0F, 0x10, 0x11, 0x12, 0x1F, 0x20, 0x21, 0x3F, 0x40, 0x41, 0xE3, 0xFF}) {
                auto mutated = encoded;
                mutated[p] = v;
                run(mutated);
            }
        }
        EXPECT_EQ(results.size(), e.cases) << e.n;
        EXPECT_EQ(static_cast<size_t>(std::count_if(results.begin(), results.end(), [](int64_t r) { return r >= 0; })),
                  e.accepted)
            << e.n;
        EXPECT_EQ(BlockChecksum(results.data(), static_cast<int32_t>(results.size() * sizeof(int64_t))), e.digest)
            << e.n;
    }
}

TEST(CheckedBuffer, GoldenBytesAndClearFailures)
{
    std::vector<uint8_t> packed;
    EXPECT_EQ(CompressBufferChecked("X", 1, packed), 8);
    EXPECT_EQ(packed, HexBytes("01 00 10 58  01 00 12 58"));

    std::vector<uint8_t> out = {9, 9};
    EXPECT_EQ(DecompressBufferChecked(packed.data(), 8, out), 1);
    EXPECT_EQ(out, Str("X"));

    // An empty input produces nothing and leaves the buffer alone.
    std::vector<uint8_t> kept = {1, 2, 3};
    EXPECT_EQ(CompressBufferChecked("", 0, kept), 0);
    EXPECT_EQ(kept, Bytes({1, 2, 3}));

    // A wrong checksum, a block of four bytes or less, and damaged data are failures that leave
    // no earlier bytes behind to be mistaken for the result.
    auto badSum = packed;
    badSum[0] ^= 1;
    auto badData = HexBytes("00 00 00 00  05 00 12 58");
    uint32_t sum = BlockChecksum(badData.data() + 4, 4);
    std::memcpy(badData.data(), &sum, 4);
    for (const auto& bad : {badSum, Head(packed, 4), badData}) {
        out = {9, 9};
        EXPECT_EQ(DecompressBufferChecked(bad.data(), static_cast<int32_t>(bad.size()), out), -1);
        EXPECT_TRUE(out.empty());
    }

    auto big = TextBytes(200000, 3);
    ASSERT_GT(CompressBufferChecked(big.data(), static_cast<int32_t>(big.size()), packed), 0);
    EXPECT_EQ(DecompressBufferChecked(packed.data(), static_cast<int32_t>(packed.size()), out), 200000);
    EXPECT_TRUE(out == big);
}

TEST(CompressStream, OneByteGoldenBlock)
{
    TMemoryStream m;
    TCompressStream s(&m, false);
    s.WriteBuffer("X", 1);
    EXPECT_EQ(m.Size(), 0);
    s.Finish(0);
    EXPECT_EQ(std::vector<uint8_t>(m.Memory(), m.Memory() + m.Size()), HexBytes("08 00 00 00  01 00 10 58  01 00 12 58"));
    EXPECT_EQ(s.GetPosition(), 0);
    EXPECT_EQ(s.GetSize(), 0);
}

// Small writes gather into the block being filled: a record written field by field must not
// become one block, with eight bytes of framing, per field.
TEST(CompressStream, SmallWritesShareABlockAndReadBackWhole)
{
    TMemoryStream m;
    {
        TCompressStream s(&m, false);
        s.WriteBuffer("abcd", 4);
        s.WriteBuffer("e", 1);
    }
    EXPECT_EQ(BlockLengths(m).size(), 1u);
    m.SetPosition(0);
    TCompressStream r(&m, false);
    char buf[8] = {};
    EXPECT_EQ(r.Read(buf, 8), 5);
    EXPECT_EQ(std::string(buf, 5), "abcde");
}

TEST(CompressStream, BlocksReadAcrossInOneCall)
{
    TMemoryStream m;
    {
        TCompressStream s(&m, false);
        s.WriteBuffer("abcd", 4);
        s.FlushBlock();
        s.WriteBuffer("e", 1);  // a flushed block is never appended to
        s.FlushBlock();
        s.FlushBlock();  // nothing pending: nothing written
    }
    EXPECT_EQ(BlockLengths(m).size(), 2u);
    m.SetPosition(0);
    TCompressStream r(&m, false);
    char buf[5] = {};
    EXPECT_EQ(r.Read(buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "abcde");
}

TEST(CompressStream, LargeDataInFullBlocksBothCodecs)
{
    auto data = TextBytes(200000, 9);
    for (bool codecA : {true, false}) {
        TMemoryStream m;
        m.WriteBuffer("hdr", 3);  // the stream begins where the inner stream stands
        {
            TCompressStream s(&m, false);
            s.SetCodec(codecA);
            s.WriteBuffer(data.data(), 1000);
            s.WriteBuffer(data.data() + 1000, static_cast<int64_t>(data.size()) - 1000);
            EXPECT_EQ(BlockLengths(*Body(m)).size(), 3u) << codecA;  // full blocks only
            s.Finish(0);
        }
        EXPECT_EQ(BlockLengths(*Body(m)).size(), 4u) << codecA;  // 3 x 65536 + 3392
        m.SetPosition(3);

        TCompressStream r(&m, false);
        r.SetCodec(codecA);
        std::vector<uint8_t> back(data.size() + 10);
        EXPECT_EQ(r.Read(back.data(), static_cast<int64_t>(back.size())), static_cast<int64_t>(data.size()));
        back.resize(data.size());
        EXPECT_TRUE(back == data) << codecA;
    }
}

TEST(CompressStream, DamagedOrTruncatedBlocksEndTheData)
{
    auto data = TextBytes(150000, 4);
    TMemoryStream good;
    {
        TCompressStream s(&good, false);
        s.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
    }
    auto bytes = std::vector<uint8_t>(good.Memory(), good.Memory() + good.Size());
    auto lengths = BlockLengths(good);
    ASSERT_EQ(lengths.size(), 3u);
    size_t third = 8 + static_cast<size_t>(lengths[0]) + static_cast<size_t>(lengths[1]);

    auto readAll = [](std::vector<uint8_t> stored) {
        TMemoryStream m = StreamOf(stored);
        TCompressStream r(&m, false);
        std::vector<uint8_t> back(200000);
        return r.Read(back.data(), static_cast<int64_t>(back.size()));
    };
    // A file cut inside its third block gives the two blocks before it.
    EXPECT_EQ(readAll(Head(bytes, third + 100)), 2 * 65536);
    EXPECT_EQ(readAll(Head(bytes, third + 2)), 2 * 65536);
    auto badSum = bytes;
    badSum[third + 4] ^= 0x40;
    EXPECT_EQ(readAll(badSum), 2 * 65536);
    auto shortLength = bytes;
    shortLength[third] = 4;
    shortLength[third + 1] = shortLength[third + 2] = shortLength[third + 3] = 0;
    EXPECT_EQ(readAll(shortLength), 2 * 65536);
    auto hugeLength = bytes;
    hugeLength[third + 3] = 0x10;
    EXPECT_EQ(readAll(hugeLength), 2 * 65536);
    // A well-framed block whose header claims more than a block holds.
    std::vector<uint8_t> oversize = HexBytes("00 00 00 00  00 00 00 00  01 80 02 00 12 58");
    int32_t l = 10;
    std::memcpy(oversize.data(), &l, 4);
    uint32_t sum = BlockChecksum(oversize.data() + 8, 6);
    std::memcpy(oversize.data() + 4, &sum, 4);
    EXPECT_EQ(readAll(oversize), 0);

    std::mt19937 rng(3);
    for (int round = 0; round < 300; ++round) {
        auto mutated = bytes;
        mutated[rng() % mutated.size()] = static_cast<uint8_t>(rng());
        EXPECT_LE(readAll(mutated), 150000);
    }
}

TEST(CompressStream, FullDiskFailsFinishNotTheDestructor)
{
    auto data = RandomBytes(100000, 1);
    FullDiskStream disk(70000);
    {
        TCompressStream s(&disk, false);
        s.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));  // the first block fits
        EXPECT_THROW(s.Finish(0), EWriteError);
        // Once a block was lost, the stream keeps saying so.
        EXPECT_THROW(s.Finish(0), EWriteError);
    }
    FullDiskStream tiny(1000);
    {
        TCompressStream s(&tiny, false);
        EXPECT_THROW(s.WriteBuffer(data.data(), static_cast<int64_t>(data.size())), EWriteError);
    }
    FullDiskStream small(20);
    {
        TCompressStream s(&small, false);
        s.WriteBuffer(data.data(), 100);
        EXPECT_THROW(s.Finish(0), EWriteError);
    }
    EXPECT_NO_THROW({
        TCompressStream s(&small, false);
        s.WriteBuffer(data.data(), 100);
    });
}

TEST(CompressStream, RestartWritesPendingBytesAndNotifies)
{
    TMemoryStream m;
    TCompressStream s(&m, false);
    std::vector<std::pair<std::string, int32_t>> seen;
    s.OnRestart = [&](TStreamDecorator* sender, int32_t v) {
        EXPECT_EQ(sender, &s);
        seen.emplace_back("restart", v);
    };
    s.OnFinish = [&](TStreamDecorator*, int32_t v) { seen.emplace_back("finish", v); };
    s.WriteBuffer("abc", 3);
    s.Restart(7);
    EXPECT_EQ(BlockLengths(m).size(), 1u);
    s.WriteBuffer("de", 2);
    s.Finish(9);
    EXPECT_EQ(BlockLengths(m).size(), 2u);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int32_t>>{{"restart", 7}, {"finish", 9}}));

    m.SetPosition(0);
    TCompressStream r(&m, false);
    char buf[5];
    EXPECT_EQ(r.Read(buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "abcde");
}

TEST(CompressStream, SetSizeTrimsPendingBytes)
{
    TMemoryStream m;
    {
        TCompressStream s(&m, false);
        s.WriteBuffer("abcdef", 6);
        EXPECT_EQ(s.StreamSize(), 6);
        s.SetSize(4);  // the inner stream is still empty, so the limit is 4 from the block start
        EXPECT_EQ(s.StreamSize(), 4);
    }
    m.SetPosition(0);
    TCompressStream r(&m, false);
    char buf[8];
    EXPECT_EQ(r.Read(buf, 8), 4);
    EXPECT_EQ(std::string(buf, 4), "abcd");
}

// The layout editor's undo snapshot: the document written field by field through the stream and
// read back whole; small writes share blocks, so the snapshot is smaller than the record.
TEST(CompressStream, LayoutDocumentSnapshotRoundTrip)
{
    TLEDControlHelper fresh;
    TMemoryStream head;
    fresh.WriteHead(head);
    TLEDControlHelper doc;
    TMemoryStream record = StreamOf(Cat(Cat(Cat(head.Bytes(), HexBytes("02 00 00 00")), HexBytes(kControl)), MasterFixture()));
    doc.LoadFromStream(record);
    TMemoryStream plain;
    doc.SaveToStream(plain);

    TMemoryStream snapshot;
    {
        TCompressStream s(&snapshot, false);
        doc.SaveToStream(s);
        s.Finish(0);
    }
    EXPECT_EQ(BlockLengths(snapshot).size(), 1u);
    EXPECT_LT(snapshot.Size(), plain.Size());

    snapshot.SetPosition(0);
    TLEDControlHelper back;
    {
        TCompressStream s(&snapshot, false);
        back.LoadFromStream(s);
    }
    TMemoryStream again;
    back.SaveToStream(again);
    EXPECT_EQ(again.Bytes(), plain.Bytes());
    EXPECT_EQ(back.GetControlCount(), 2);
}

// The typed reads of counted data (strings, blobs) read through a compressing stream, which
// cannot tell its size or position.
TEST(CompressStream, TypedReadsOfCountedData)
{
    TMemoryStream m;
    TMemoryStream blob;
    blob.WriteBuffer("blob", 4);
    const QString longText(70000, QChar(u'\u4E2D'));  // spans blocks
    {
        TCompressStream s(&m, false);
        s.WriteWideString(QStringLiteral("Tessivox"));
        s.WriteInteger(7);
        s.WriteStream(blob);
        s.WriteWideString(longText);
        s.WriteInteger(8);
        s.Finish(0);
    }
    m.SetPosition(0);
    TCompressStream r(&m, false);
    QString text;
    int32_t value = 0;
    r.ReadWideString(text);
    EXPECT_EQ(text, QStringLiteral("Tessivox"));
    r.ReadInteger(value);
    EXPECT_EQ(value, 7);
    auto back = r.ReadStream();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back->Memory()), static_cast<size_t>(back->Size())), "blob");
    r.ReadWideString(text);
    EXPECT_TRUE(text == longText);
    r.ReadInteger(value);
    EXPECT_EQ(value, 8);

    // A count beyond the data reads empty and ends the data.
    TMemoryStream cut;
    {
        TCompressStream s(&cut, false);
        s.WriteInteger(1000);
        s.WriteBuffer("ab", 2);
    }
    cut.SetPosition(0);
    TCompressStream c(&cut, false);
    text = QStringLiteral("kept?");
    c.ReadWideString(text);
    EXPECT_TRUE(text.isEmpty());
    char rest;
    EXPECT_EQ(c.Read(&rest, 1), 0);
}
