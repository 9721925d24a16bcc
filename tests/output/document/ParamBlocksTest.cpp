// Parameter and mapping blocks, byte for byte against tables written by hand from the block
// layouts.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "ControlFixtures.h"
#include "OutputTestUtil.h"
#include "ParamBlocks.h"
#include "VrLEDChipHelper.h"

namespace {

void AddNode(TCom* com, int32_t column, int32_t row)
{
    auto node = TLnfData::Create();
    node->Column = column;
    node->Row = row;
    com->Add(node);
}

// Three stand-alone model-21 controllers on a 100 x 50 canvas; port 0 of the first holds nodes at
// (3, 2) and (4, 2), port 1 of the third one at (0, 49).
void ThreeModel21(TLEDControlHelper& doc)
{
    doc.SetGridSize(100, 50, false);
    for (int i = 0; i < 3; ++i)
        doc.AddControl(Plain(21));
    AddNode(doc.GetControl(0)->GetComs()[0], 3, 2);
    AddNode(doc.GetControl(0)->GetComs()[0], 4, 2);
    AddNode(doc.GetControl(2)->GetComs()[1], 0, 49);
}

std::vector<uint8_t> Params(int32_t index)
{
    std::vector<uint8_t> bytes;
    BuildRGBParams(index, bytes);
    return bytes;
}

}  // namespace

TEST(ParamBlocks, ChannelOrderBytes)
{
    const struct {
        int32_t index;
        const char* bytes;
    } cases[] = {
        {0, "00 02 01 00  00  00 01 02 04 05 06 08 09 0A 0C 0D 0E 10 11 12 14 15 16 18 19 1A 1C 1D 1E"},
        {3, "03 01 00 02  00  01 02 00 05 06 04 09 0A 08 0D 0E 0C 11 12 10 15 16 14 19 1A 18 1D 1E 1C"},
        {6, "10 02 01 00  01  00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17"},
        {9, "13 01 00 02  01  01 02 00 03 05 06 04 07 09 0A 08 0B 0D 0E 0C 0F 11 12 10 13 15 16 14 17"},
        {11, "15 00 01 02  01  02 01 00 03 06 05 04 07 0A 09 08 0B 0E 0D 0C 0F 12 11 10 13 16 15 14 17"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexString(Params(c.index).data(), 29), HexString(HexBytes(c.bytes).data(), 29)) << c.index;
    // Any other index is index 0.
    EXPECT_EQ(Params(12), Params(0));
    EXPECT_EQ(Params(-1), Params(0));

    const struct {
        int32_t order, white, index;
    } lists[] = {{0, 0, 0}, {5, 0, 5}, {6, 0, 0}, {-1, 1, 6}, {2, 1, 8}, {5, 2, 11}};
    for (const auto& l : lists)
        EXPECT_EQ(ParamOrderIndex(l.order, l.white), l.index) << l.order << " " << l.white;
}

TEST(ParamBlocks, UnitsByFirstController)
{
    TLEDControlHelper doc;
    EXPECT_TRUE(ParamUnits(doc, true).empty());
    doc.AddControl(Plain(23));
    doc.AddControl(Plain(21));
    EXPECT_TRUE(ParamUnits(doc, false).empty());  // model 23 takes mapping bytes only
    EXPECT_EQ(ParamUnits(doc, true).size(), 2u);

    TLEDControlHelper birch;
    birch.AddControl(Plain(2));
    EXPECT_TRUE(ParamUnits(birch, true).empty());

    TLEDControlHelper master;
    auto m = std::make_unique<TMasterControl>();
    m->SetModel(19);
    for (int i = 0; i < 2; ++i) {
        auto* sub = new TSDFenControl;
        sub->SetModel(22);
        sub->SetMaster(m.get());
    }
    TSDFenControl* second = m->Sub(1);
    master.AddControl(std::move(m));
    const auto units = ParamUnits(master, false);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[1], second);
}

TEST(ParamBlocks, ParamFileOfThreeModel21Controllers)
{
    TLEDControlHelper doc;
    ThreeModel21(doc);
    TParamSettings s;
    s.BaseAddress = "192.168.1.20";
    s.ChannelOrderIndex = 2;  // GRB
    const TBlockBytes file = BuildParamFile(doc, s);
    ASSERT_TRUE(file.Ok()) << file.Error.toStdString();
    ASSERT_EQ(file.Bytes.size(), (3 + 144) * 512u);

    // First parameter record: address last part first, command 49, the order byte, Value2 10,
    // Value1 255 three times, the 29 bytes of GRB, and the trailer: 3 units, (0, 0), (100, 50).
    const std::vector<uint8_t> first =
        Padded(Cat(Cat(HexBytes("14 01 A8 C0  31 01 00 00  02 0A 00 00 00 00 00  FF FF FF"), Params(2)),
                   Cat(std::vector<uint8_t>(502 - 47, 0), HexBytes("00 03  00 00  00 00  00 64  00 32"))),
               512);
    EXPECT_EQ(Slice(file.Bytes, 0, 512), first);
    // The others carry their own address and no trailer.
    std::vector<uint8_t> third = first;
    third[0] = 0x16;
    std::fill(third.begin() + 502, third.end(), 0);
    EXPECT_EQ(Slice(file.Bytes, 1024, 512), third);

    // Mapping records, block-major: record 3 + 3b + u is block b of unit u.
    auto record = [&](int b, int u) { return Slice(file.Bytes, (3 + 3 * b + u) * 512, 512); };
    std::vector<uint8_t> b0u0 = Padded(HexBytes("14 01 A8 C0  32 01 00 00  00 00 CB  00 00 CC"), 264);
    std::fill(b0u0.begin() + 14, b0u0.end(), 0xFF);
    EXPECT_EQ(record(0, 0), Padded(b0u0, 512));
    // Port 1 of the third unit starts at byte 1536: block 6, record bytes 8.. hold its node.
    std::vector<uint8_t> b6u2 = Padded(HexBytes("16 01 A8 C0  32 01 00 06  00 13 24"), 264);
    std::fill(b6u2.begin() + 11, b6u2.end(), 0xFF);
    EXPECT_EQ(record(6, 2), Padded(b6u2, 512));
    std::vector<uint8_t> last = Padded(HexBytes("15 01 A8 C0  32 01 00 2F"), 264);
    std::fill(last.begin() + 8, last.end(), 0xFF);
    EXPECT_EQ(record(47, 1), Padded(last, 512));
}

TEST(ParamBlocks, AddressRangeAndFileWrites)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("para.par");
    TParamSettings s;
    s.BaseAddress = "192.168.1.250";
    TLEDControlHelper five;
    for (int i = 0; i < 5; ++i)
        five.AddControl(Plain(21));
    EXPECT_TRUE(BuildParamBlock(five, s, 0, 255, 10, 0).Ok());
    EXPECT_EQ(SaveParamFile(five, s, path), QString());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    f.close();
    const TBlockBytes built = BuildParamFile(five, s);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), built.Bytes);

    // A sixth unit would be at .256: nothing is built and the file keeps its bytes.
    five.AddControl(Plain(21));
    for (const TBlockBytes& b : {BuildParamBlock(five, s, 0, 255, 10, 0), BuildMappingStream(five, s)}) {
        EXPECT_EQ(b.Error, SIPMaxStr);
        EXPECT_TRUE(b.Bytes.empty());
    }
    EXPECT_EQ(SaveParamFile(five, s, path), SIPMaxStr);
    EXPECT_EQ(QFile(path).size(), written.size());

    // No units: the builders give nothing and the export fails rather than write an empty file.
    TLEDControlHelper none;
    none.AddControl(Plain(2));
    EXPECT_TRUE(BuildParamFile(none, s).Ok());
    EXPECT_TRUE(BuildParamFile(none, s).Bytes.empty());
    EXPECT_EQ(SaveParamFile(none, s, dir.filePath("empty.par")), SNoParamUnits);
    EXPECT_FALSE(QFile::exists(dir.filePath("empty.par")));

    // Data that would run into the trailer is refused.
    TLEDControlHelper one;
    one.AddControl(Plain(22));
    s.BaseAddress = "10.0.0.1";
    EXPECT_TRUE(BuildDataBlocks(one, s, 0, 1, 2, std::vector<uint8_t>(484, 7), 0).Ok());
    EXPECT_EQ(BuildDataBlocks(one, s, 0, 1, 2, std::vector<uint8_t>(485, 7), 0).Error, SParamDataError);
    // Without data byte 8 is 2.
    EXPECT_EQ(BuildDataBlocks(one, s, 0, 1, 2, {}, 0).Bytes[8], 2);
}

TEST(ParamBlocks, MappingOfACopyModePort)
{
    TLEDControlHelper doc;
    doc.SetGridSize(20, 4, false);
    doc.AddControl(Plain(21));
    TCom* port = doc.GetControl(0)->GetComs()[0];
    port->PixelCount = 10;
    port->CopyMode = 1;
    for (int c = 0; c < 10; ++c)
        AddNode(port, c, 0);
    const TBlockBytes m = BuildMappingData(doc, 1.0);
    ASSERT_TRUE(m.Ok());
    ASSERT_EQ(m.Bytes.size(), 12288u);
    // Five pairs: node k at k, its copy half the width further.
    const std::vector<uint8_t> pairs = HexBytes(
        "00 00 00 00 00 0A  00 00 01 00 00 0B  00 00 02 00 00 0C  00 00 03 00 00 0D  00 00 04 00 00 0E");
    EXPECT_EQ(Slice(m.Bytes, 0, 30), pairs);
    EXPECT_TRUE(std::all_of(m.Bytes.begin() + 30, m.Bytes.end(), [](uint8_t b) { return b == 0xFF; }));

    // A copy scale that places no copy builds nothing.
    EXPECT_EQ(BuildMappingData(doc, -1.0).Error, SMappingError);
}

TEST(ParamBlocks, MappingStaysInsideItsPortsAndUnits)
{
    TLEDControlHelper doc;
    doc.SetGridSize(1000, 10, false);
    doc.AddControl(Plain(21));
    doc.AddControl(Plain(22));  // 8 ports of 1024 would need twice the first unit's 12288 bytes
    for (int i = 0; i < 600; ++i)
        AddNode(doc.GetControl(0)->GetComs()[0], i, 0);
    for (TCom* com : doc.GetControl(1)->GetComs())
        for (int i = 0; i < 1024; ++i)
            AddNode(com, i, 1);
    const TBlockBytes m = BuildMappingData(doc, 1.0);
    ASSERT_TRUE(m.Ok());
    ASSERT_EQ(m.Bytes.size(), 2 * 12288u);
    // Port 0 holds 512 pixels; its 88 further nodes do not spill into port 1.
    EXPECT_EQ(Slice(m.Bytes, 511 * 3, 3), HexBytes("00 01 FF"));
    EXPECT_EQ(Slice(m.Bytes, 512 * 3, 3), HexBytes("FF FF FF"));
    // The second unit's four ports of 1024 fill its block, the rest is dropped.
    EXPECT_EQ(Slice(m.Bytes, 2 * 12288 - 3, 3), HexBytes("00 07 E7"));  // row 1, column 1023
}

TEST(ParamBlocks, PortOrderAndIdentityMappings)
{
    TLEDControlHelper doc;
    auto c = std::make_unique<TSDControl>();
    c->Coms().Build(2, 4, c.get());
    c->Coms().Get(1)->CopyMode = 1;
    TCom* first = c->Coms().Get(0);
    doc.AddControl(std::move(c));
    EXPECT_TRUE(BuildPortOrderMapping(doc, 1.0).Bytes.empty());  // no port holds a node
    AddNode(first, 0, 0);
    const TBlockBytes order = BuildPortOrderMapping(doc, 1.0);
    ASSERT_TRUE(order.Ok());
    // Port 0: 0..3; port 1 in copy mode: 4 and its copy 6, 5 and 7.
    EXPECT_EQ(order.Bytes, HexBytes("000000 000001 000002 000003  000004 000006 000005 000007"));

    const TBlockBytes small = BuildIdentityMapping(3, 2, true);
    ASSERT_EQ(small.Bytes.size(), 12288u);
    EXPECT_EQ(Slice(small.Bytes, 0, 21), HexBytes("000000 000001 000002 000003 000004 000005 FFFFFF"));
    const TBlockBytes large = BuildIdentityMapping(64, 65, false);  // 4160 pixels: two units
    ASSERT_EQ(large.Bytes.size(), 2 * 24576u);
    EXPECT_EQ(Slice(large.Bytes, 4159 * 3, 6), HexBytes("00 10 3F FF FF FF"));
    EXPECT_TRUE(BuildIdentityMapping(0, 5, true).Bytes.empty());
    EXPECT_EQ(BuildIdentityMapping(5000, 5000, true).Error, SMappingError);  // past 24-bit indices
}

TEST(ParamBlocks, MirrorIndex)
{
    const struct {
        int32_t mode, col, gridH, gridW, row;
        double scale;
        int32_t index;
    } cases[] = {
        {1, 3, 10, 100, 2, 1.0, 253},
        {0, 3, 10, 100, 2, 1.0, 203},
        {0, 3, 10, 100, 2, 0.5, 203},
        {2, 3, 10, 100, 2, 1.0, 703},
        {1, 3, 10, 101, 2, 1.0, 255},  // 101 div 2
        // Scaled(v, n) = Round(v * S) + Round(n / (S + 1)), halves to even.
        {1, 3, 10, 100, 2, 0.5, 269},  // 200 + 2 + 67
        {2, 3, 10, 100, 2, 0.5, 803},  // 3 + 100 * (1 + 7)
        {1, 5, 10, 100, 0, 3.0, 40},   // 15 + 25
        {3, 3, 10, 100, 2, 1.0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MirrorIndex(c.mode, c.col, c.gridH, c.gridW, c.row, c.scale), c.index) << c.mode << " " << c.scale;
    EXPECT_FALSE(MirrorIndex(1, 3, 10, 100, 2, -1.0).has_value());

    uint8_t b[3];
    PutInt24BE(0x12345678, b);
    EXPECT_EQ(HexString(b, 3), "34 56 78");
}

TEST(ParamBlocks, ResolveUnitIP)
{
    TLEDControlHelper doc;
    for (int i = 0; i < 3; ++i)
        doc.AddControl(Plain(21));
    EXPECT_EQ(ResolveUnitIP(&doc, "192.168.1.30"), "192.168.1.30");
    doc.GetControl(0)->Enabled = 0;
    doc.GetControl(1)->Enabled = 0;
    EXPECT_EQ(ResolveUnitIP(&doc, "192.168.1.30"), "192.168.1.32");
    EXPECT_EQ(ResolveUnitIP(&doc, "not an address"), "not an address");
    EXPECT_EQ(ResolveUnitIP(nullptr, "10.0.0.1"), "10.0.0.1");
}
