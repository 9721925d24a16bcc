/*
 * Exercises one output port, TCom, and the port collection TComs, from the stored record to the
 * bytes sent out. The first tests read and write the settings block and node list, also cut short
 * or with damaged counts. The next ones follow the data path: a buffer is sized from the pixel
 * count, nodes pick colours from a frame, the colours are written in the port's order with an
 * optional white channel, and pin map and gamma then rework byte arrays. Captions, pixel codes and
 * the building of several ports come last.
 */
#include "VrLEDChipPorts.h"

#include <gtest/gtest.h>

#include <cstring>

#include "OutputTestUtil.h"
#include "TestSupport.h"

namespace {

// PixelCount 512, Selected 1, ColorOrder 2, ChipIndex 3, Invert 0, HasPins 0, WhitePosition 4,
// WhiteAlgorithm 1, ChipKey 0x0102030405060708, Enabled 1, WhiteMode 1, CopyMode 2, Option 9.
const char* kSettings35 =
    "23 00 00 00  00 02 00 00  01  02 00 00 00  03 00 00 00  00  00"
    "04 00 00 00  01 00 00 00  08 07 06 05 04 03 02 01  01  01  02  09";
// The same with the pin map 1, 0, 2.
const char* kSettingsPins =
    "33 00 00 00  00 02 00 00  01  02 00 00 00  03 00 00 00  00  01"
    "03 00 00 00  01 00 00 00  00 00 00 00  02 00 00 00"
    "04 00 00 00  01 00 00 00  08 07 06 05 04 03 02 01  01  01  02  09";
// One node at column 5, row 7.
const char* kOneNode =
    "01 00 00 00  1C 00 00 00  05 00 00 00  07 00 00 00  00 00 A0 40  00 00 E0 40"
    "00 00 70 42  00 00 A0 42  FF FF FF FF";

// Places the nodes in columns 0, 1, 2 and so on and leaves Row at its default. Tests that need
// every node on one pixel reset Column afterwards.
void AddNodes(TCom& c, int count)
{
    for (int i = 0; i < count; ++i) {
        auto n = TLnfData::Create();
        n->Column = i;
        c.Add(n);
    }
}

// Returns the settings block alone, with its leading size but without the node list that
// SaveToStream appends.
std::vector<uint8_t> Settings(const TCom& c)
{
    TMemoryStream s;
    c.WriteSettings(s);
    return s.Bytes();
}

}  // namespace

TEST(Com, NewPortDefaults)
{
    TCom c;
    EXPECT_EQ(c.Enabled, 1);
    EXPECT_EQ(c.Selected, 0);
    EXPECT_TRUE(c.OwnsObjects);
    EXPECT_EQ(c.WhitePosition, 0);
    EXPECT_EQ(c.PixelCount, 0);
    EXPECT_TRUE(c.Buffer.empty());
}

TEST(Com, SettingsBlockBytes)
{
    TCom c;
    c.PixelCount = 512;
    c.Selected = 1;
    c.ColorOrder = 2;
    c.ChipIndex = 3;
    c.WhitePosition = 4;
    c.WhiteAlgorithm = 1;
    c.ChipKey = 0x0102030405060708LL;
    c.WhiteMode = 1;
    c.CopyMode = 2;
    c.Option = 9;
    // Without pins the block holds the HasPins byte 0 and no pin count. With three pins it grows
    // by a 4-byte count and three 4-byte entries, from 35 to 51 bytes (0x33).
    EXPECT_EQ(Settings(c), HexBytes(kSettings35));
    // SetPins also raises HasPins, which the writer needs to include the map.
    c.SetPins({1, 0, 2});
    EXPECT_EQ(Settings(c), HexBytes(kSettingsPins));
}

TEST(Com, PortRecordReadsFixture)
{
    TMemoryStream s = StreamOf(Cat(HexBytes(kSettingsPins), HexBytes(kOneNode)));
    TCom c;
    c.LoadFromStream(s);
    EXPECT_EQ(s.Remaining(), 0);
    EXPECT_EQ(c.PixelCount, 512);
    EXPECT_EQ(c.Selected, 1);
    EXPECT_EQ(c.ColorOrder, 2);
    EXPECT_EQ(c.ChipIndex, 3);
    EXPECT_EQ(c.HasPins, 1);
    EXPECT_EQ(c.Pins, (TPinofArray{1, 0, 2}));
    EXPECT_EQ(c.WhitePosition, 4);
    EXPECT_EQ(c.WhiteAlgorithm, 1);
    EXPECT_EQ(c.ChipKey, 0x0102030405060708LL);
    EXPECT_EQ(c.WhiteMode, 1);
    EXPECT_EQ(c.CopyMode, 2);
    EXPECT_EQ(c.Option, 9);
    ASSERT_EQ(c.Count(), 1);
    EXPECT_TRUE(c.GetItem(0)->IsAt(5, 7));
    TMemoryStream out;
    c.SaveToStream(out);
    // Writing the port again must reproduce the input, which ties reader and writer to the same
    // layout.
    EXPECT_EQ(out.Bytes(), Cat(HexBytes(kSettingsPins), HexBytes(kOneNode)));
}

TEST(Com, ShortAndEmptySettingsBlocks)
{
    // An older 14-byte block: pixel count, selection, order, chip index, invert; the rest keeps
    // the values of a new port.
    TMemoryStream s = StreamOf(Cat(HexBytes("0E 00 00 00 00 04 00 00 00 05 00 00 00 07 00 00 00 01"),
                                   HexBytes("00 00 00 00")));
    TCom c;
    c.LoadFromStream(s);
    EXPECT_EQ(c.PixelCount, 1024);
    EXPECT_EQ(c.ColorOrder, 5);
    EXPECT_EQ(c.ChipIndex, 7);
    EXPECT_EQ(c.Invert, 1);
    EXPECT_EQ(c.Enabled, 1);
    EXPECT_EQ(c.HasPins, 0);
    // The four bytes after the short block, an empty node list, are used up too, so the next
    // record would start in the right place.
    EXPECT_EQ(s.Remaining(), 0);

    // Size 0 and negative: the node list follows at once.
    for (const char* size : {"00 00 00 00", "FF FF FF FF"}) {
        TMemoryStream t = StreamOf(Cat(HexBytes(size), HexBytes(kOneNode)));
        TCom d;
        d.LoadFromStream(t);
        EXPECT_EQ(d.Count(), 1);
        EXPECT_EQ(d.PixelCount, 0);
    }
}

TEST(Com, StoredPixelCountBeyondThePortRangeIsIgnored)
{
    // 0x7FFFFFFF pixels would size the port buffer at 6 GiB; 65535 is the largest count kept.
    for (auto [hex, expected] : {std::pair{"FF FF FF 7F", 0}, {"FF FF 00 00", 65535}, {"00 00 01 00", 0},
                                 {"FE FF FF FF", 0}}) {
        // A settings block of just 4 bytes, holding nothing but the pixel count, followed by an
        // empty node list.
        TMemoryStream s = StreamOf(Cat(Cat(HexBytes("04 00 00 00"), HexBytes(hex)), HexBytes("00 00 00 00")));
        TCom c;
        c.LoadFromStream(s);
        EXPECT_EQ(c.PixelCount, expected) << hex;
        c.AllocBuffer();
        // Rounding up to a multiple of 512 adds less than 512 bytes. For 65535 pixels, 196605
        // bytes become 196608.
        EXPECT_LE(c.Buffer.size(), 65535u * 3 + 512);
    }
}

TEST(Com, TruncatedPortRecordAtEveryOffset)
{
    const std::vector<uint8_t> full = Cat(HexBytes(kSettingsPins), HexBytes(kOneNode));
    for (size_t cut = 0; cut < full.size(); ++cut) {
        TMemoryStream s = StreamOf(std::vector<uint8_t>(full.begin(), full.begin() + cut));
        TCom c;
        c.LoadFromStream(s);
        EXPECT_EQ(s.Remaining(), 0) << cut;
        // 55 is the settings block with its size field, and 8 more bytes are node count and node
        // size. From there on the node exists even if its fields are cut off.
        EXPECT_EQ(c.Count(), cut >= 55 + 8 ? 1 : 0) << cut;
        // The pixel count is the first field, complete after 4 bytes of size and 4 of value.
        EXPECT_EQ(c.PixelCount, cut >= 8 ? 512 : 0) << cut;
        // The pins come whole or not at all.
        EXPECT_TRUE(c.Pins.empty() || c.Pins == (TPinofArray{1, 0, 2})) << cut;
        // Option is the last byte of the block, so it arrives with byte 55 and not before.
        EXPECT_EQ(c.Option, cut >= 55 ? 9 : 0) << cut;
    }
}

TEST(Com, HostilePinCountsLeaveNoMap)
{
    // The first count is far too large, the second multiplied by 4 would wrap to 0 in 32 bits, and
    // the third asks for 40 bytes where the block has 32 left.
    for (const char* count : {"FF FF FF 7F", "00 00 00 40", "0A 00 00 00"}) {
        std::vector<uint8_t> b = HexBytes(kSettingsPins);
        std::vector<uint8_t> c = HexBytes(count);
        // The pin count sits at offset 19: 4 bytes of block size and 15 bytes of settings up to
        // HasPins.
        std::memcpy(b.data() + 19, c.data(), 4);
        TMemoryStream s = StreamOf(Cat(b, HexBytes(kOneNode)));
        TCom port;
        port.LoadFromStream(s);
        EXPECT_TRUE(port.Pins.empty()) << count;
        EXPECT_EQ(port.ChipKey, 0) << count;  // fields after the damaged count keep their defaults
        EXPECT_EQ(port.Count(), 1) << count;  // the block size still delimits the settings
        TByteArray data{1, 2, 3, 4, 5, 6};
        port.ApplyPinMap(data);  // an empty map changes nothing
        EXPECT_EQ(data, (TByteArray{1, 2, 3, 4, 5, 6}));
    }
}

TEST(Com, BufferSizes)
{
    // Three bytes a pixel, rounded up to whole units of 512: 170 pixels need 510 bytes and get
    // 512, while 171 need 513 and get 1024. Zero and negative counts give no buffer.
    const std::pair<int, size_t> cases[] = {{512, 1536}, {100, 512}, {171, 1024}, {170, 512}, {0, 0}, {-5, 0},
                                            {1024, 3072}, {2048, 6144}};
    for (auto [pixels, bytes] : cases) {
        TCom c;
        c.PixelCount = pixels;
        c.EnsureBuffer();
        EXPECT_EQ(c.Buffer.size(), bytes) << pixels;
        // This holds for the counts 0 and -5 too: the new counts are 1000 and 995, yet the buffer
        // stays empty, so an empty buffer also counts as sized until FreeBuffer.
        c.PixelCount = pixels + 1000;
        c.EnsureBuffer();  // sized once until freed
        EXPECT_EQ(c.Buffer.size(), bytes) << pixels;
        c.FreeBuffer();
        c.EnsureBuffer();
        EXPECT_EQ(c.Buffer.size(), TCom::BufferSizeFor(pixels + 1000));
    }
}

TEST(Com, SampleFrameOrderAndInvert)
{
    TFrameData frame(2, 4);
    // The frame is created as rows by columns and SetPixel takes the row first, while the nodes
    // are addressed by column.
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 2; ++row)
            frame.SetPixel(row, col, 0x0000FF);  // pure red
    TCom c;
    AddNodes(c, 3);
    c.PixelCount = 100;
    c.ColorOrder = 2;
    c.SampleFrame(frame);
    ASSERT_EQ(c.Buffer.size(), 512u);
    // Order 2 writes green first, so pure red lands in the second byte of each pixel. Behind the
    // three nodes the buffer stays zero up to its 512 bytes.
    TByteArray expected(512, 0);
    for (int i = 0; i < 3; ++i)
        expected[static_cast<size_t>(i * 3 + 1)] = 255;
    EXPECT_EQ(c.Buffer, expected);

    c.Invert = 1;
    // Sampling again without freeing rewrites the node bytes in the existing buffer.
    c.SampleFrame(frame);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(c.Buffer[static_cast<size_t>(i * 3)], 255);
        EXPECT_EQ(c.Buffer[static_cast<size_t>(i * 3 + 1)], 0);
        EXPECT_EQ(c.Buffer[static_cast<size_t>(i * 3 + 2)], 255);
    }
    // Byte 9 is the first one behind the three nodes: inversion touches the sampled pixels, not
    // the padding.
    EXPECT_EQ(c.Buffer[9], 0);
}

TEST(Com, SampleFrameOutsideAndOverfullPorts)
{
    TFrameData frame(1, 1);
    frame.SetPixel(0, 0, 0x102030);
    TCom c;
    for (auto [col, row] : {std::pair{0, 0}, {5, 0}, {0, -1}, {-1, 0}}) {
        auto n = TLnfData::Create();
        n->Column = col;
        n->Row = row;
        c.Add(n);
    }
    c.PixelCount = 4;
    c.SampleFrame(frame);
    // Red is the low byte of the colour, so 0x102030 comes out as 30 20 10. The three nodes
    // outside the frame still take three zero bytes each, which keeps later nodes at their place
    // on the strip.
    EXPECT_EQ(HexString(c.Buffer.data(), 12), "30 20 10 00 00 00 00 00 00 00 00 00");

    // 200 nodes on a port of 1 pixel: the buffer is 512 bytes, 170 pixels fit, the rest is cut.
    TCom over;
    AddNodes(over, 200);
    for (const auto& n : over)
        n->Column = 0;
    over.PixelCount = 1;
    over.SampleFrame(frame);
    ASSERT_EQ(over.Buffer.size(), 512u);
    EXPECT_EQ(over.Buffer[169 * 3], 0x30);
    EXPECT_EQ(over.Buffer[510], 0);
}

TEST(Com, WriteRGBOrders)
{
    const TColor color = 0x332211;  // R 0x11, G 0x22, B 0x33
    // Orders 0 to 5 are RGB, RBG, GRB, GBR, BRG and BGR; 6 and the unknown 99 fall back to RGB.
    const std::pair<int, const char*> cases[] = {{0, "11 22 33"}, {1, "11 33 22"}, {2, "22 11 33"}, {3, "22 33 11"},
                                                 {4, "33 11 22"}, {5, "33 22 11"}, {6, "11 22 33"}, {99, "11 22 33"}};
    for (auto [order, bytes] : cases) {
        uint8_t buf[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        uint8_t* p = buf;
        TCom::WriteRGB(color, order, p);
        // The pointer is passed by reference and moves on by the bytes written, which lets callers
        // chain pixels. The fourth 0xEE shows that nothing is written past them.
        EXPECT_EQ(p, buf + 3);
        EXPECT_EQ(HexString(buf, 3), bytes) << order;
        EXPECT_EQ(buf[3], 0xEE);
    }
}

TEST(Com, WriteRGBW)
{
    struct Case {
        int algorithm, order, position;
        TColor color;
        const char* bytes;  // nullptr: nothing written
    };
    // Algorithm 0 takes the smallest component out of the colour and sends it as white. Algorithm
    // 1 uses white for pure greys, and 2 uses the fourth channel when red equals green and blue is
    // 0; one unit off, and the colour passes unchanged with white 0, as it does for the unknown 7.
    // The position counts from 1 and inserts white between the colours, which keep their order.
    const Case cases[] = {
        {0, 0, 4, 0x3264C8, "96 32 00 32"},  // 200, 100, 50 -> 150, 50, 0 and W 50
        {0, 0, 1, 0x3264C8, "32 96 32 00"},
        {0, 2, 2, 0x3264C8, "32 32 96 00"},  // G, W, R, B
        {0, 0, 3, 0x000000, "00 00 00 00"},
        {1, 0, 4, 0x505050, "00 00 00 50"},  // a grey goes to white
        {1, 0, 4, 0x505051, "51 50 50 00"},
        {2, 0, 4, 0x006060, "00 00 00 60"},  // a yellow goes to the fourth channel
        {2, 0, 4, 0x016060, "60 60 01 00"},
        {7, 0, 4, 0x3264C8, "C8 64 32 00"},
        {0, 0, 0, 0x3264C8, nullptr},
        {0, 0, 5, 0x3264C8, nullptr},
    };
    for (const Case& c : cases) {
        TCom port;
        port.WhiteAlgorithm = c.algorithm;
        port.WhitePosition = c.position;
        uint8_t buf[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        uint8_t* p = buf;
        port.WriteRGBW(c.color, c.order, p);
        if (!c.bytes) {
            // Positions outside 1 to 4 write nothing and leave the pointer in place.
            EXPECT_EQ(p, buf);
            continue;
        }
        EXPECT_EQ(p, buf + 4);
        EXPECT_EQ(HexString(buf, 4), c.bytes) << c.algorithm << " " << c.position;
    }
}

TEST(Com, SampleLayersKeepsNodeBytesTogetherAndDropsWhatDoesNotFit)
{
    TFrameData a(1, 2), b(1, 2);
    a.SetPixel(0, 0, 0x030201);
    a.SetPixel(0, 1, 0x060504);
    b.SetPixel(0, 0, 0x0000AA);
    b.SetPixel(0, 1, 0x0000BB);
    TCom c;
    AddNodes(c, 2);
    c.PixelCount = 1;
    c.WhitePosition = 4;
    c.WhiteAlgorithm = 9;  // colour unchanged, W 0
    // Each node gets its bytes from the layers in turn before the next node starts: three for
    // ptRGB, one red byte for ptRW and four for ptRGBW, so 8 per node.
    c.SampleLayers({&a, &b, &b}, {ptRGB, ptRW, ptRGBW});
    EXPECT_EQ(HexString(c.Buffer.data(), 16), "01 02 03 AA AA 00 00 00 04 05 06 BB BB 00 00 00");

    // 400 nodes of 8 bytes do not fit into 512 bytes: 64 whole nodes are written, no overrun.
    TCom many;
    AddNodes(many, 400);
    for (const auto& n : many)
        n->Column = 0;
    many.PixelCount = 1;
    many.WhitePosition = 1;
    many.SampleLayers({&a, &a}, {ptRGBW, ptRGBW});
    ASSERT_EQ(many.Buffer.size(), 512u);
    // Offset 504 is node 63, the last that fits. Its colour 1, 2, 3 gives up 1 as white, which
    // leaves 0, 1, 2 behind the leading W.
    EXPECT_EQ(HexString(many.Buffer.data() + 504, 8), "01 00 01 02 01 00 01 02");  // W 1 first
    // A layer without a frame and a node outside the frame read black.
    TCom outside;
    AddNodes(outside, 1);
    outside.GetItem(0)->Column = 9;
    outside.PixelCount = 1;
    outside.SampleLayers({&a, nullptr}, {ptRY, ptRGB});
    EXPECT_EQ(HexString(outside.Buffer.data(), 4), "00 00 00 00");
}

TEST(Com, PinMaps)
{
    struct Case {
        TPinofArray pins;
        TByteArray in;
        TByteArray out;
    };
    // Output place i takes byte pins[i] of its source group. A source group is as long as the
    // number of entries other than -1, an output group as long as the map. The array keeps its
    // length, and bytes behind the last whole output group stay as they were.
    const Case cases[] = {
        {{1, 0, 2}, {10, 20, 30, 40, 50, 60}, {20, 10, 30, 50, 40, 60}},
        {{0, 1, 2, -1}, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 0, 4, 5, 6, 0}},
        // A fourth place taking no byte: 3-byte groups spread into 4-byte groups, the last cut.
        {{0, 1, 2, -1}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 3, 0, 4, 5, 6, 0, 9, 10}},
        // Entries past the source group and entries below -1 take no byte.
        {{0, 7, -3}, {1, 2, 3, 4, 5, 6}, {1, 0, 0, 4, 0, 0}},
        // No entry used: every whole group becomes zeros.
        {{-1, -1}, {1, 2, 3}, {0, 0, 3}},
        {{}, {1, 2, 3}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        TCom port;
        port.SetPins(c.pins);
        EXPECT_EQ(port.HasPins, c.pins.empty() ? 0 : 1);
        TByteArray data = c.in;
        port.ApplyPinMap(data);
        EXPECT_EQ(data, c.out);
    }
    // The used-pin count follows a changed map.
    TCom port;
    port.SetPins({0, 1, 2, -1});
    TByteArray d{1, 2, 3, 4, 5, 6, 7, 8};
    port.ApplyPinMap(d);
    // The new map uses two pins, not three. A count kept from the first map would read groups of 3
    // and mix up the pairs.
    port.SetPins({1, 0});
    d = {1, 2, 3, 4};
    port.ApplyPinMap(d);
    EXPECT_EQ(d, (TByteArray{2, 1, 4, 3}));
    // Only -1 marks a place as unused. The -2 is counted, though as an entry below -1 it takes no
    // byte.
    EXPECT_EQ(CountUsedPins({0, -1, 5, -1, -2}), 3);
}

TEST(Com, PortGamma)
{
    EXPECT_EQ(PortGammaTable[0], 0);
    EXPECT_EQ(PortGammaTable[33], 1);
    EXPECT_EQ(PortGammaTable[128], 39);
    EXPECT_EQ(PortGammaTable[200], 133);
    EXPECT_EQ(PortGammaTable[255], 255);
    // Starts at 1 because each entry is compared with the one before; the table must not fall, or
    // a brighter input could come out darker.
    for (size_t i = 1; i < 256; ++i)
        EXPECT_GE(PortGammaTable[i], PortGammaTable[i - 1]);
    TCom c;
    TByteArray data{128, 255, 0};
    // Gamma is off on a new port, so the same data passes unchanged until the flag is set.
    c.ApplyGamma(data);
    EXPECT_EQ(data, (TByteArray{128, 255, 0}));
    c.Gamma = 1;
    c.ApplyGamma(data);
    EXPECT_EQ(data, (TByteArray{39, 255, 0}));
}

TEST(Com, Captions)
{
    struct Case {
        int nodes, order, white;
        const char* text;
    };
    // Order and white text are each preceded by a blank that stays when the text is empty, hence
    // the two blanks at the end of the second case. Order 0 has no name here, although WriteRGB
    // treats it like RGB.
    const Case cases[] = {
        {300, 2, 1, "端口1共300个点 GRB W"},
        {0, 0, 0, "端口1共0个点  "},
        {5, 6, 3, "端口1共5个点 RGB WY"},
        {5, 1, 2, "端口1共5个点 RBG FW"},
        {5, 2, 4, "端口1共5个点 GRB  (D 3)"},
        {5, 17, 4, "端口1共5个点   (D 2)"},
    };
    for (const Case& c : cases) {
        TCom port;
    AddNodes(port, c.nodes);
        port.Caption = "端口1";
        port.ColorOrder = c.order;
        port.WhiteMode = static_cast<uint8_t>(c.white);
        EXPECT_EQ(port.GetCaptionText(), QString::fromUtf8(c.text));
    }
}

// 512 is above the stored 300 and is still ignored, because the port already carries 512 nodes.
// The value 1024 exceeds that and is taken, and 100 cannot shrink it again.
TEST(Com, SetPixelCountOnlyGrows)
{
    TCom c;
    AddNodes(c, 512);
    c.PixelCount = 300;
    c.SetPixelCount(512);
    EXPECT_EQ(c.PixelCount, 300);
    c.SetPixelCount(1024);
    EXPECT_EQ(c.PixelCount, 1024);
    c.SetPixelCount(100);
    EXPECT_EQ(c.PixelCount, 1024);
}

TEST(Com, PixelCodes)
{
    struct Case {
        int order, white, copy, code;
    };
    // The code adds the colour order in the low digit, 0x10, 0x40 or 0x80 for white modes 1 to 3,
    // and the copy mode times 0x100. Order 3, white 2 and copy 1 give 0x03 + 0x40 + 0x100 = 0x143.
    // White mode 4 adds nothing.
    const Case cases[] = {{2, 0, 0, 0x02}, {2, 1, 0, 0x12}, {3, 2, 1, 0x143}, {5, 3, 2, 0x285}, {1, 4, 0, 0x01}};
    for (const Case& c : cases) {
        TCom port;
    AddNodes(port, 3);
        port.ColorOrder = c.order;
        port.WhiteMode = static_cast<uint8_t>(c.white);
        port.CopyMode = static_cast<uint8_t>(c.copy);
        port.GetItem(1)->PixelCode = 0x99;
        std::vector<int32_t> codes;
        BuildPixelCodes(port, false, codes);
        // A node with its own pixel code keeps it; the flag true in the next call forces the
        // port's code on all nodes.
        EXPECT_EQ(codes, (std::vector<int32_t>{c.code, 0x99, c.code}));
        // The vector still holds three codes from the first call, and the result has three again,
        // so the function replaces the content instead of appending.
        BuildPixelCodes(port, true, codes);
        EXPECT_EQ(codes, (std::vector<int32_t>{c.code, c.code, c.code}));
    }
}

TEST(Coms, BuildNamesAndSelection)
{
    TComs coms;
    coms.Build(0, 512, nullptr);
    EXPECT_EQ(coms.Count(), 0);
    coms.Build(3, 1024, nullptr);
    ASSERT_EQ(coms.Count(), 3);
    EXPECT_EQ(coms.PortCount, 3);
    EXPECT_EQ(coms.PixelsPerPort, 1024);
    for (int i = 0; i < 3; ++i) {
        TCom* c = coms.Get(i);
        EXPECT_EQ(c->Caption, QString("端口%1").arg(i + 1));
        EXPECT_EQ(c->Name, QString("p%1").arg(i + 1));
        EXPECT_EQ(c->PixelCount, 1024);
        EXPECT_EQ(c->Enabled, 1);
        // The first port starts out selected, while captions and names count from 1.
        EXPECT_EQ(c->Selected, i == 0 ? 1 : 0);
    }
    EXPECT_EQ(coms.Get(3), nullptr);
    coms.ClearSelection();
    EXPECT_EQ(coms.Get(0)->Selected, 0);

    TFrameData frame(1, 1);
    // The ports have no nodes, but sampling still sizes their buffers: 1024 pixels make 3072
    // bytes, and WriteBytes puts out all three.
    coms.SampleFrame(frame);
    TMemoryStream s;
    coms.WriteBytes(s);
    EXPECT_EQ(s.Size(), 3 * 3072);
    coms.FreeBuffers();
    EXPECT_TRUE(coms.Get(2)->Buffer.empty());

    TComList all;
    AppendComs(all, coms.Items());
    // Appending does not filter duplicates, so the second pass adds the same three pointers again
    // and index 4 is port 1.
    AppendComs(all, coms.Items());
    EXPECT_EQ(all.size(), 6u);
    EXPECT_EQ(all[4], coms.Get(1));
}
