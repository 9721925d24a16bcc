/*
 * Places points, pending blocks and whole chains on the grid and checks which port receives them.
 * TEditingFixture holds the frame, the placement object and a view that collects messages; tests
 * set the frame's fields first, then place, then read ports and messages. When the current port is
 * full the walk goes on to a later port, adds a controller if the model family allows one, and
 * otherwise ends with a message.
 */
#include <gtest/gtest.h>

#include "EditingFixture.h"

namespace {

// Fills cells row by row: with width 30, index 31 goes to (1, 1). A failed ASSERT here leaves only
// this helper, not the calling test.
void FillRow(TEditingFixture& e, int count, int width)
{
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(e.place.PlaceGridPoint(i % width, i / width), TPlaceResult::Placed) << i;
}

TEST(LineGrid, ThreeHundredAndFirstPointGoesToTheNextPort)
{
    TEditingFixture e(30, 20);
    e.frame.FPortLimit = 300;
    // Indexes 0 to 299 fill port 0; index 300, at (0, 10), is the first to go to port 1, which
    // also takes over the selection mark.
    FillRow(e, 301, 30);
    EXPECT_EQ(e.Port(0)->Count(), 300);
    EXPECT_EQ(e.Port(1)->Count(), 1);
    EXPECT_EQ(e.frame.FCurrentPort, e.Port(1));
    EXPECT_EQ(e.Port(0)->Selected, 0);
    EXPECT_EQ(e.Port(1)->Selected, 1);
}

TEST(LineGrid, PastTheLastPortAControllerIsAdded)
{
    TEditingFixture e(30, 20);
    e.frame.FPortLimit = 100;
    // Four ports of 100 take 400 points, so the last one needs port 4, the first of an added
    // controller.
    FillRow(e, 401, 30);
    ASSERT_EQ(e.frame.FDocument->GetControlCount(), 2);
    EXPECT_EQ(e.frame.FDocument->GetControl(1)->ModelCode, 3);
    EXPECT_EQ(e.frame.FCurrentPort, e.Port(4));
    EXPECT_EQ(e.Port(4)->Count(), 1);
}

TEST(LineGrid, PastAMastersLastPortASubControllerIsAdded)
{
    TEditingFixture e(30, 20);
    e.frame.FDocument->Clear();
    // Reset along with the document, so that placement does not start from a port of the cleared
    // one.
    e.frame.FCurrentPort = nullptr;
    e.frame.FModelFamily = 5;
    e.frame.FPortFormat = 1;
    e.place.AddDefaultController();
    e.frame.FPortLimit = 10;
    // The first unit's eight ports take 80 points at 10 each; point 81 brings a second unit under
    // the same master instead of a second master.
    FillRow(e, 81, 30);
    ASSERT_EQ(e.frame.FDocument->GetControlCount(), 1);
    auto* master = dynamic_cast<TMasterControl*>(e.frame.FDocument->GetControl(0));
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->ModelCode, 19);
    ASSERT_EQ(master->SubCount(), 2);
    EXPECT_EQ(master->Sub(1)->ModelCode, 21);
    EXPECT_EQ(e.frame.FCurrentPort, master->Sub(1)->Coms().Get(0));
}

TEST(LineGrid, LimitBoxCapsTheTripledPlacement)
{
    TEditingFixture e(30, 20);
    e.frame.FPortLimit = 200;
    e.frame.FLayoutHeader.Bytes[TLayoutHeader::Placement] = 7;
    EXPECT_EQ(e.place.PortCapacity(*e.Port(0)), 200);
    // Capped at 200, the points split 200 + 200 + 1. With the limit at 0 the cap is gone and the
    // capacity reads 1536, three times 512.
    FillRow(e, 401, 30);
    EXPECT_EQ(e.Port(0)->Count(), 200);
    EXPECT_EQ(e.Port(1)->Count(), 200);
    EXPECT_EQ(e.Port(2)->Count(), 1);
    e.frame.FPortLimit = 0;
    EXPECT_EQ(e.place.PortCapacity(*e.Port(0)), 1536);
}

TEST(LineGrid, PlacementStopsWhenNoControllerCanBeAdded)
{
    TEditingFixture e(30, 20);
    e.frame.FPortLimit = 2;
    e.frame.FModelFamily = 4;  // adds nothing
    // Eight points at two a port fill all four ports exactly, so only the next placement has to
    // look for a new controller.
    FillRow(e, 8, 30);
    EXPECT_EQ(e.place.PlaceGridPoint(9, 9), TPlaceResult::NoPort);
    EXPECT_EQ(e.PortCount(), 4);
    EXPECT_EQ(e.view.messages, QStringList{QStringLiteral("警告|没有能放下1个点的端口")});
}

TEST(LineGrid, PlacementRefusesOccupiedAndNegativeCells)
{
    TEditingFixture e;
    EXPECT_EQ(e.place.PlaceGridPoint(2, 2), TPlaceResult::Placed);
    EXPECT_EQ(e.place.PlaceGridPoint(2, 2), TPlaceResult::Skipped);
    EXPECT_EQ(e.place.PlaceGridPoint(-1, 2), TPlaceResult::Skipped);
    // With unique points off, the cell that was refused above takes a second point.
    e.frame.SetUniquePoints(false);
    EXPECT_EQ(e.place.PlaceGridPoint(2, 2), TPlaceResult::Placed);
    EXPECT_EQ(TEditingFixture::Nodes(*e.Port(0)), QStringLiteral("(2,2) (2,2)"));
}

TEST(LineGrid, GridOrders)
{
    // Corners count 0 top left, 1 top right, 2 bottom left, 3 bottom right, with rows growing
    // downwards. byRows walks along rows first, and snake reverses every other line: 2 x 3 from
    // corner 1 goes (1,0) (0,0), then back (0,1) (1,1).
    struct Case {
        int cols, rows;
        bool snake, byRows;
        int corner;
        const char* order;
    } cases[] = {
        {3, 2, true, true, 0, "(0,0) (1,0) (2,0) (2,1) (1,1) (0,1)"},
        {3, 2, false, false, 3, "(2,1) (2,0) (1,1) (1,0) (0,1) (0,0)"},
        {3, 2, true, false, 1, "(2,0) (2,1) (1,1) (1,0) (0,0) (0,1)"},
        {1, 3, true, false, 3, "(0,2) (0,1) (0,0)"},
        {3, 1, true, true, 2, "(0,0) (1,0) (2,0)"},
        {2, 2, false, true, 3, "(1,1) (0,1) (1,0) (0,0)"},
        {2, 3, true, true, 1, "(1,0) (0,0) (0,1) (1,1) (1,2) (0,2)"},
        {2, 2, false, false, 2, "(0,1) (0,0) (1,1) (1,0)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TEditingFixture::Path(TLinePlacement::GridOrder(c.cols, c.rows, c.snake, c.byRows, c.corner)),
                  QString::fromLatin1(c.order))
            << c.cols << "x" << c.rows << " corner " << c.corner;
}

TEST(LineGrid, QuarterTurnsOfAPendingBlock)
{
    TEditingFixture e;
    e.place.FillGrid(3, 2, true, true, 0);
    ASSERT_TRUE(e.frame.FBlockPending);
    EXPECT_EQ(e.frame.FBlockBounds, (TRect{0, 0, 3, 2}));
    const QString shape = TEditingFixture::Nodes(e.frame.FBlock);
    const QString path = TEditingFixture::Path(e.frame.FBlockPath);

    // A turn maps (x, y) to (-y, x), so (2, 1) becomes (-1, 2). The bounds exclude their right and
    // bottom edge, and the path is shifted back to start at column 0.
    e.place.TurnBlock();
    // Turned clockwise about the first node, which stays at the pointer.
    EXPECT_EQ(TEditingFixture::Nodes(e.frame.FBlock), QStringLiteral("(0,0) (0,1) (0,2) (-1,2) (-1,1) (-1,0)"));
    EXPECT_EQ(e.frame.FBlockBounds, (TRect{-1, 0, 1, 3}));
    EXPECT_EQ(TEditingFixture::Path(e.frame.FBlockPath), QStringLiteral("(1,0) (1,1) (1,2) (0,2) (0,1) (0,0)"));
    EXPECT_EQ(e.frame.FBlock.GetItem(3)->ViewX, -10.0f);
    for (int i = 0; i < 3; ++i)
        e.place.TurnBlock();
    // Four quarter turns make a full circle: the turn count wraps to 0 and nodes, path and bounds
    // are back as they were.
    EXPECT_EQ(e.frame.FBlockTurns, 0);
    EXPECT_EQ(TEditingFixture::Nodes(e.frame.FBlock), shape);
    EXPECT_EQ(TEditingFixture::Path(e.frame.FBlockPath), path);
    EXPECT_EQ(e.frame.FBlockBounds, (TRect{0, 0, 3, 2}));
}

TEST(LineGrid, BlockPlacementAtThePointer)
{
    TEditingFixture e(10, 10);
    e.place.FillGrid(2, 2, true, true, 0);
    e.place.PlaceBlockAt({40.0f, 30.0f});  // node (3, 2)
    EXPECT_EQ(TEditingFixture::Nodes(*e.Port(0)), QStringLiteral("(3,2) (4,2) (4,3) (3,3)"));
    // The whole block costs one undo snapshot, not one for each point.
    EXPECT_EQ(e.frame.FUndoList.size(), 1u);
    EXPECT_TRUE(e.frame.FSelection.IsEmpty());
    EXPECT_EQ(e.Port(0)->GetItem(0)->Selected, 0);
    // This position is node (9, 9), so a 2 x 2 block would need column and row 10 of a 10 x 10
    // grid. A refused block stays pending for another try.
    e.place.PlaceBlockAt({100.0f, 100.0f});  // would stick out at the right and bottom
    e.place.PlaceBlockAt({40.0f, 30.0f});    // the cells are taken
    EXPECT_EQ(e.Port(0)->Count(), 4);
    EXPECT_TRUE(e.frame.FBlockPending);
}

TEST(LineGrid, OneBlockPerPortSkipsPortsHoldingPoints)
{
    TEditingFixture e(20, 20);
    e.frame.FPointsPerBlock = 16;
    e.place.PlaceGridPoint(19, 19);  // port 0 holds a point
    e.place.FillGrid(4, 4, true, true, 0);
    // The blocks start at nodes (0, 0) and (5, 0) and do not overlap. Each takes an empty port of
    // its own, so port 0 with its single point is passed over.
    e.place.PlaceBlockAt({10.0f, 10.0f});
    e.place.PlaceBlockAt({60.0f, 10.0f});
    EXPECT_EQ(e.Port(0)->Count(), 1);
    EXPECT_EQ(e.Port(1)->Count(), 16);
    EXPECT_EQ(e.Port(2)->Count(), 16);
    EXPECT_EQ(e.frame.FCurrentPort, e.Port(2));
}

TEST(LineGrid, BlockLimitMessages)
{
    struct Case {
        int sizeMode;
        const char* message;
    } cases[] = {
        {1, "警告|放置点数600大于端口限制像素点数512"},
        {0, "警告|放置点数600大于端口内像素点数512"},
    };
    for (const Case& c : cases) {
        TEditingFixture e(30, 20, c.sizeMode);
        e.frame.FPortLimit = 512;
        // 30 x 20 gives 600 points against 512. The size mode decides whether the message blames
        // the limit or the port itself, and nothing is placed.
        e.place.FillGrid(30, 20, true, true, 0);
        e.place.PlaceBlockAt({10.0f, 10.0f});
        EXPECT_EQ(e.view.messages, QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(e.frame.FDocument->GetNodeCount(), 0);
    }
}

TEST(LineGrid, BlockPlacementStopsWhenAddedPortsAreTooSmall)
{
    // 1024-point ports, but the editor now adds controllers of 512-point ports.
    TEditingFixture e(40, 40, 1);
    // The four existing ports hold 500 points each, and 500 + 600 is more than 1024. The one
    // controller added has 512-point ports, too small as well, so the search ends there.
    e.frame.SetPortSizeMode(0);
    e.frame.FPortLimit = 1024;
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 500; ++i)
            e.Port(p)->Add(TLnfData::Create());
    e.place.FillGrid(30, 20, true, true, 0);
    e.place.PlaceBlockAt({10.0f, 10.0f});
    EXPECT_EQ(e.view.messages, QStringList{QStringLiteral("警告|没有能放下600个点的端口")});
    EXPECT_EQ(e.frame.FDocument->GetControlCount(), 2);
}

TEST(LineGrid, ChainsGoToPortsLongEnough)
{
    TEditingFixture e(100, 100, 0);
    e.frame.FDocument->Clear();
    e.frame.FCurrentPort = nullptr;
    // Coordinates round half to even, so 1.5 and 2.5 both give 2. The node keeps X as 1.5, while
    // ViewX follows the cell: (2 + 1) * 10 = 30.
    e.place.AssignChainsToPorts({{{1.5f, 2.5f}, {2.0f, 2.0f}}, {{5.0f, 5.0f}}});
    ASSERT_EQ(e.PortCount(), 4);
    EXPECT_EQ(TEditingFixture::Nodes(*e.Port(0)), QStringLiteral("(2,2) (2,2)"));
    EXPECT_EQ(e.Port(0)->GetItem(0)->X, 1.5f);
    EXPECT_EQ(e.Port(0)->GetItem(0)->ViewX, 30.0f);
    EXPECT_EQ(TEditingFixture::Nodes(*e.Port(1)), QStringLiteral("(5,5)"));

    // A model that adds no controller ends the walk with a message instead of adding forever.
    e.frame.FModelFamily = 4;
    // Six chains are more than four ports can take one by one, and the missing port is reported
    // once.
    std::vector<std::vector<TFloatPoint>> many(6, std::vector<TFloatPoint>{{9.0f, 9.0f}});
    e.place.AssignChainsToPorts(many);
    EXPECT_EQ(e.view.messages, QStringList{QStringLiteral("警告|没有能放下1个点的端口")});
    EXPECT_EQ(e.PortCount(), 4);
    e.view.messages.clear();

    std::vector<TFloatPoint> tooLong(1025, TFloatPoint{0, 0});
    e.place.AssignChainsToPorts({tooLong});
    EXPECT_EQ(e.view.messages, QStringList{QStringLiteral("警告|端口点数大于1024")});
}

}  // namespace
