/*
 * Builds small documents of a master, a sub-controller, ports and nodes, and checks the tables
 * derived from them: points, pixel counts, port and node codes, byte totals and channel maps. One
 * test passes points, counts and codes on to TConvertDataAlder and reads its stream, which shows
 * that the three tables agree with each other. The helpers below build the document; tests then
 * change port modes, nodes or grid size in place and build the tables again, since a table built
 * earlier does not follow such changes.
 */
#include <gtest/gtest.h>

#include "ConvertTestUtil.h"
#include "ConvertWiring.h"
#include "OutputTestUtil.h"
#include "VrLEDChipHelper.h"

// ----- wiring ----------------------------------------------------------------------------------

namespace {

// Clearing before Build makes the port list come from Build alone, with the given number of ports
// and pixels. The sub-controller is attached to its master last, when its ports are complete.
TSDFenControl* AddSub(TMasterControl& m, int ports, int pixels)
{
    auto* sub = new TSDFenControl;
    sub->SetLayout(ports, pixels, false);
    sub->Coms().Clear();
    sub->Coms().Build(ports, pixels, sub);
    sub->SetMaster(&m);
    return sub;
}

// Node i sits in column i of one row, so an expected point can be read off the node's index.
// Nothing limits n to the canvas width: 600 nodes run far beyond 100 columns.
void AddNodes(TCom& com, int n, int row = 0)
{
    for (int i = 0; i < n; ++i) {
        auto node = TLnfData::Create();
        node->Column = i;
        node->Row = row;
        com.Add(node);
    }
}

// A network master with one sub-controller of two 512-pixel ports on a 100 x 10 canvas.
std::unique_ptr<TLEDControlHelper> MasterDoc(uint8_t model = 8)
{
    auto doc = std::make_unique<TLEDControlHelper>();
    doc->GridWidth = 100;
    doc->GridHeight = 10;
    auto m = std::make_unique<TMasterControl>();
    m->SetModel(model);
    // With 0 here BuildNodeCodes returns nothing; the codes test switches it to 1.
    m->SubsFromZero = 0;
    AddSub(*m, 2, 512);
    doc->AddControl(std::move(m));
    return doc;
}

TCom& Port(TLEDControlHelper& doc, int c, int p) { return *doc.GetControl(c)->GetComs()[static_cast<size_t>(p)]; }

}  // namespace

TEST(ConvertWiring, PointsLimitedByWhiteAndCopyModes)
{
    auto doc = MasterDoc();
    TCom& a = Port(*doc, 0, 0);
    TCom& b = Port(*doc, 0, 1);
    AddNodes(a, 600);
    a.WhiteMode = 1;
    AddNodes(b, 300, 2);
    b.CopyMode = 1;
    // Port a has 512 * 3 = 1536 bytes, room for 384 four-byte pixels, so 216 of its 600 nodes are
    // cut. Port b stores each node followed by its copy, so 256 nodes fill its 512 points and node
    // 3 lands at indices 6 and 7.
    TArrayofArrayOfArrayOfPoint pts = BuildMasterPoints(*doc, 1.0f);
    ASSERT_EQ(pts.size(), 1u);
    ASSERT_EQ(pts[0].size(), 2u);
    EXPECT_EQ(pts[0][0].size(), 384u);
    ASSERT_EQ(pts[0][1].size(), 512u);
    // Node 3 at (3, 2) and its copy at Round(3 * 1) + Round(100 / 2).
    EXPECT_EQ(pts[0][1][6], QPoint(3, 2));
    EXPECT_EQ(pts[0][1][7], QPoint(53, 2));

    // Copy mode 2 shifts down instead of sideways: half of the grid height 10 is 5, and x stays.
    b.CopyMode = 2;
    pts = BuildMasterPoints(*doc, 1.0f);
    EXPECT_EQ(pts[0][1][7], QPoint(3, 2 + 5));

    // A copy scale that places no copy pixel leaves the port without points: it stays black.
    pts = BuildMasterPoints(*doc, -1.0f);
    EXPECT_TRUE(pts[0][1].empty());
    EXPECT_EQ(pts[0][0].size(), 384u);

    // Converting the 600-node white port writes 384 four-byte pixels.
    TBitmap32 frame(600, 1);
    frame.Clear(Color32(9, 8, 7));
    TConvertDataAlder conv;
    ASSERT_TRUE(conv.SetMapping(BuildMasterPoints(*doc, 1.0f), BuildMasterCounts(*doc), false));
    conv.PortCodes = BuildPortCodes(*doc);
    EXPECT_EQ(conv.PortCodes, (TArrayofArrayofInteger{{0x10, 0x80}}));
    conv.ConvertFrame(frame);
    const std::vector<uint8_t> bytes = StreamBytes(conv);
    // White is the smallest channel, 7, which leaves 2, 1, 0. Byte 1535 is the white of the last
    // pixel, 384 * 4 - 1.
    EXPECT_EQ(Head(bytes, 4), Bytes({2, 1, 0, 7}));
    EXPECT_EQ(bytes[1535], 7);
}

TEST(ConvertWiring, CodesCountsAndBytes)
{
    auto doc = MasterDoc(8);
    TCom& a = Port(*doc, 0, 0);
    TCom& b = Port(*doc, 0, 1);
    a.ColorOrder = 2;
    a.WhiteMode = 4;
    b.ColorOrder = 5;
    b.WhiteMode = 2;
    b.CopyMode = 1;
    AddNodes(a, 2);
    // 0x22 is white mode 4 as 0x20 plus order 2; 0x145 is white mode 2 as 0x100, the copy bit 0x40
    // and order 5. The plain codes drop both orders and the 0x20.
    EXPECT_EQ(BuildPortCodes(*doc), (TArrayofArrayofInteger{{0x22, 0x145}}));
    EXPECT_EQ(BuildPlainPortCodes(*doc), (TArrayofArrayofInteger{{0x00, 0x140}}));
    EXPECT_EQ(BuildMasterCounts(*doc), (TArrayofArrayofInteger{{512, 512}}));
    EXPECT_EQ(BuildPlainCounts(*doc), (TArrayofArrayofInteger{{512, 512}}));
    EXPECT_EQ(GetControllerBytes(*doc), (std::vector<int32_t>{3072}));
    EXPECT_EQ(GetPortsPerSub(*doc), 2);

    // Node codes only for a master counting its sub-controllers from zero, and only when a node
    // has a code of its own.
    EXPECT_TRUE(BuildNodeCodes(*doc).empty());
    dynamic_cast<TMasterControl*>(doc->GetControl(0))->SubsFromZero = 1;
    EXPECT_TRUE(BuildNodeCodes(*doc).empty());
    a.GetItem(1)->PixelCode = 0x13;
    // Node 0 has no code of its own and gets the port's order 2 without its 0x20 bit; node 1 keeps
    // 0x13. The port without nodes still has an empty list, so port indices match.
    EXPECT_EQ(BuildNodeCodes(*doc), (TArrayofArrayofArrayofInteger{{{0x02, 0x13}, {}}}));

    doc->GridWidth = 65;
    doc->GridHeight = 32;
    EXPECT_EQ(BuildBirchCounts(*doc), (TArrayofArrayofInteger{std::vector<int32_t>(8, 512)}));
}

TEST(ConvertWiring, LarchGroups)
{
    TArrayofArrayOfArrayOfPoint pts = {{RowPoints(3), RowPoints(5), RowPoints(2), RowPoints(1), RowPoints(7)}};
    // Each port takes the largest count in its group of two: 3 and 5 become 5 and 5, 2 and 1
    // become 2 and 2, and the lone 7 stays. Group size 0 leaves the counts as they are.
    EXPECT_EQ(GroupPortCounts(pts, 2), (TArrayofArrayofInteger{{5, 5, 2, 2, 7}}));
    EXPECT_EQ(GroupPortCounts(pts, 0), (TArrayofArrayofInteger{{3, 5, 2, 1, 7}}));
    const TArrayofArrayofInteger counts = GroupPortCounts(pts, 2);
    // 5 + 5 + 2 + 2 + 7 is 21 pixels of three bytes. The totals per group leave out the last port,
    // whose group is incomplete.
    EXPECT_EQ(SumControllerBytes(counts), (std::vector<int32_t>{63}));
    EXPECT_EQ(GroupPixelTotals(counts, 2), (TArrayofArrayofInteger{{10, 4}}));
    EXPECT_EQ(GroupPixelTotals(counts, 0), (TArrayofArrayofInteger{{}}));
    QString message;
    EXPECT_FALSE(CheckPortsPerSub(0, &message));
    EXPECT_FALSE(message.isEmpty());
    EXPECT_TRUE(CheckPortsPerSub(4, &message));

    TLEDControlHelper empty;
    EXPECT_EQ(GetPortsPerSub(empty), 0);
}

TEST(ConvertWiring, ChannelMapsAreCopied)
{
    TRGBDatas maps;
    auto d = std::make_unique<TRGBData>();
    d->PixelCount = 2;
    d->PinBytes = {0, 1, 2, 3};
    d->Order = QStringLiteral("RGBw");
    d->Name = QStringLiteral("m");
    maps.Add(std::move(d));
    // No white flag is set on the source; the copy is expected to have one for an order with a w.
    const TChannelMaps copy = BuildChannelMaps(maps);
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy[0].PixelCount, 2);
    EXPECT_EQ(copy[0].PinBytes, Bytes({0, 1, 2, 3}));
    EXPECT_TRUE(copy[0].White);
}

// Pins count four channels per pixel; source pixels without white take three bytes.
TEST(ConvertWiring, PinsBecomeBytePositionsOfTheGroup)
{
    struct Case {
        std::vector<uint8_t> pins;
        bool white;
        std::vector<uint8_t> positions;
    };
    // Pin p belongs to pixel p / 4 and channel p % 4. Without white its position is p / 4 * 3 + p
    // % 4, so 254 gives 63 * 3 + 2 = 191, and channel 3 gives 255. With white the pins stay
    // unchanged.
    const Case cases[] = {
        {{0, 1, 2, 4, 5, 6}, false, {0, 1, 2, 3, 4, 5}},        // R1G1B1R2G2B2
        {{6, 5, 4, 2, 1, 0}, false, {5, 4, 3, 2, 1, 0}},        // B2G2R2B1G1R1
        {{0, 255, 1, 2}, false, {0, 255, 1, 2}},                // R1XG1B1
        {{3, 7, 0}, false, {255, 255, 0}},                      // white pins without white read nothing
        {{0, 1, 2, 3, 4, 5, 6, 7}, true, {0, 1, 2, 3, 4, 5, 6, 7}},
        {{252, 255}, true, {252, 255}},
        {{252, 254}, false, {189, 191}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChannelBytePositions(c.pins, c.white), c.positions) << c.white << ' ' << int(c.pins[0]);
}
